#include "yvex_menu/window.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace yvex::menu {

namespace {

thread_local std::unique_ptr<Platform> t_platform;

struct Timer {
  std::chrono::milliseconds due;
  std::function<void()> fn;
};
thread_local std::vector<Timer> t_timers;

// Sizes settle in a few rounds (a width decides a wrapped text's height, which decides its
// box); a layout that keeps changing beyond this is left as it stands until the next pass.
constexpr int kMaxLayoutRounds = 8;
constexpr int kMaxPassRounds = 4;

std::chrono::milliseconds clock_now() {
  return t_platform ? t_platform->now() : std::chrono::milliseconds{0};
}

bool finite_point(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

std::string PlatformError::display() const {
  switch (kind) {
    case Kind::AlreadyInstalled: return "a platform is already installed on this thread";
    case Kind::NoPlatform: return "no platform is installed on this thread";
    case Kind::AdapterFailed: return fmt::format("the window adapter could not be made: {}", detail);
    case Kind::NoFonts: return "no font is registered with the window";
  }
  return "platform error";
}

std::string WindowError::display() const {
  switch (kind) {
    case Kind::BadScale: return "the window's scale factor is not a positive number";
    case Kind::BadPosition: return "a pointer position is not a number";
  }
  return "window error";
}

yvex::Result<void, PlatformError> install_platform(std::unique_ptr<Platform> platform) {
  if (t_platform) return yvex::err(PlatformError{PlatformError::Kind::AlreadyInstalled, {}});
  if (!platform) return yvex::err(PlatformError{PlatformError::Kind::NoPlatform, {}});
  t_platform = std::move(platform);
  return {};
}

Platform* installed_platform() { return t_platform.get(); }
void uninstall_platform_for_test() {
  t_platform.reset();
  t_timers.clear();
}

void start_single_shot(std::function<void()> fn) { t_timers.push_back({clock_now(), std::move(fn)}); }

std::optional<std::chrono::milliseconds> next_timer_due() {
  if (t_timers.empty()) return std::nullopt;
  auto due = t_timers.front().due;
  for (const auto& t : t_timers) due = std::min(due, t.due);
  return due;
}

std::size_t run_due_timers() {
  auto now = clock_now();
  std::vector<Timer> due;
  for (auto it = t_timers.begin(); it != t_timers.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = t_timers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& t : due) t.fn();
  return due.size();
}

Window::Window(GlyphMetrics* metrics) : measurer_(metrics != nullptr ? *metrics : fonts_) {
  root_.owner_ = this;
  root_.window_.bind([r = &root_] { return r->owner_; });
}

Window::~Window() {
  root_.clear_children();
}

void Window::set_adapter(std::unique_ptr<WindowAdapter> adapter) {
  adapter_ = std::move(adapter);
  if (adapter_) (void)set_size(adapter_->physical_width(), adapter_->physical_height(), adapter_->scale_factor());
}

yvex::Result<void, WindowError> Window::set_size(std::uint32_t w, std::uint32_t h, float scale) {
  if (!std::isfinite(scale) || scale <= 0) return yvex::err(WindowError{WindowError::Kind::BadScale});
  scale_ = scale;
  physical_w_ = w;
  physical_h_ = h;
  root_.width.set(static_cast<float>(w) / scale);
  root_.height.set(static_cast<float>(h) / scale);
  if (adapter_) adapter_->request_redraw();
  return {};
}

void Window::forget(const Element& e) const {
  if (forget_) forget_(e);
}

TouchArea* Window::pressed_area() const {
  auto p = grab_.lock();
  return p ? static_cast<TouchArea*>(*p) : nullptr;
}

template <class F>
void Window::visit_marked(Element& e, std::uint8_t self, const F& visit) {
  const auto below = static_cast<std::uint8_t>(self << 1);
  const auto either = static_cast<std::uint8_t>(self | below);
  // Cleared first: what the visits ask for from here on marks the element again.
  const bool asked = (e.visits_ & self) != 0;
  e.visits_ &= static_cast<std::uint8_t>(~either);
  if (asked) visit(e);
  // By index: the visit may add children (instances of instances).
  for (std::size_t i = 0; i < e.children().size(); ++i) {
    Element& c = *e.children()[i];
    if ((c.visits_ & either) != 0) visit_marked(c, self, visit);
  }
  // Marked again meanwhile: from below, by a visit, perhaps only of children already visited.
  // The mark stays while a child still asks.
  if ((e.visits_ & below) == 0) return;
  for (const auto& c : e.children()) {
    if ((c->visits_ & either) != 0) return;
  }
  e.visits_ &= static_cast<std::uint8_t>(~below);
}

bool Window::run_layout() {
  bool changed = false;
  for (int round = 0; round < kMaxLayoutRounds; ++round) {
    // Nothing asked: nothing would change.
    if ((root_.visits_ & (Element::kLayoutSelf | Element::kLayoutBelow)) == 0) break;
    auto before = counters().value_changes;
    visit_marked(root_, Element::kLayoutSelf, [](Element& e) {
      if (e.kind() == ElementKind::Box) {
        auto& box = static_cast<BoxElement&>(e);
        // An unchanged solution leaves the cells where the last one put them.
        const auto& rects = box.placement_solution();
        if (box.applied == rects && box.applied_structure == structure_changes()) return;
        box.applied = rects;
        box.applied_structure = structure_changes();
        // The cells in the order `cells` gives them, without gathering them first (outside
        // any binding, so nothing is tracked either way).
        std::size_t i = 0;
        auto place = [&](Element& cell) {
          if (i >= rects.size()) return;
          cell.x.set(rects[i].x);
          cell.y.set(rects[i].y);
          cell.width.set(rects[i].w);
          cell.height.set(rects[i].h);
          ++i;
        };
        for (const auto& c : box.children()) {
          if (!c->transparent()) {
            place(*c);
            continue;
          }
          for (const auto& inst : c->children()) place(*inst);
        }
      } else if (e.kind() == ElementKind::ScrollArea) {
        static_cast<ScrollArea&>(e).clamp_viewport_watched();
      }
    });
    if (counters().value_changes == before) break;
    changed = true;
  }
  return changed;
}

bool Window::update() {
  bool changed = false;
  for (int round = 0; round < kMaxPassRounds; ++round) {
    bool structure = false;
    visit_marked(root_, Element::kUpdateSelf, [&](Element& e) { structure |= e.update_children(); });
    changed |= structure;
    run_layout();
    if (Watcher::run_pending() == 0 && !structure) break;
  }
  if (counters().value_changes != seen_changes_) changed = true;
  if (changed && pointer_in_) rehover();
  seen_changes_ = counters().value_changes;
  if (changed && adapter_) adapter_->request_redraw();
  return changed;
}

yvex::Result<void, WindowError> Window::dispatch(const WindowEvent& event) {
  auto bad = [] { return yvex::Result<void, WindowError>(yvex::err(WindowError{WindowError::Kind::BadPosition})); };
  if (auto* m = std::get_if<PointerMoved>(&event)) {
    if (!finite_point(m->x, m->y)) return bad();
    pointer_moved(m->x, m->y);
  } else if (auto* p = std::get_if<PointerPressed>(&event)) {
    if (!finite_point(p->x, p->y)) return bad();
    pointer_pressed(p->x, p->y, p->button);
  } else if (auto* r = std::get_if<PointerReleased>(&event)) {
    if (!finite_point(r->x, r->y)) return bad();
    pointer_released(r->x, r->y, r->button);
  } else if (std::get_if<PointerExited>(&event)) {
    pointer_exited();
  } else if (auto* s = std::get_if<PointerScrolled>(&event)) {
    if (!finite_point(s->x, s->y) || !finite_point(s->dx, s->dy)) return bad();
    pointer_scrolled(s->x, s->y, s->dx, s->dy);
  } else if (auto* z = std::get_if<Resized>(&event)) {
    YVEX_CHECK(set_size(z->physical_width, z->physical_height, z->scale));
    // The geometry under a resting pointer changed.
    run_layout();
    if (pointer_in_) rehover();
  }
  return {};
}

void Window::hit_stack(float px, float py, std::vector<Element*>& out) const {
  out.clear();
  struct Visit {
    float px, py;
    std::vector<Element*>& out;
    void operator()(Element& e, float ox, float oy, std::optional<Rect> clip) const {
      if (!e.visible.get()) return;
      if (!e.transparent()) {
        ox += e.x.get();
        oy += e.y.get();
      }
      Rect r{ox, oy, e.width.get(), e.height.get()};
      if (e.kind() == ElementKind::Clip || e.kind() == ElementKind::ScrollArea) {
        if (!(r.w > 0) || !(r.h > 0)) return;  // a zero-size clip hides its subtree
        Rect c = r;
        if (clip) {
          float x0 = std::max(c.x, clip->x), y0 = std::max(c.y, clip->y);
          float x1 = std::min(c.x + c.w, clip->x + clip->w), y1 = std::min(c.y + c.h, clip->y + clip->h);
          c = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
        }
        clip = c;
      }
      if (clip && !clip->contains(px, py)) return;
      if ((e.kind() == ElementKind::TouchArea || e.kind() == ElementKind::ScrollArea) && r.contains(px, py)) {
        out.push_back(&e);
      }
      for (const auto& c : e.children()) (*this)(*c, ox, oy, clip);
    }
  };
  Visit{px, py, out}(const_cast<Element&>(static_cast<const Element&>(root_)), 0, 0, std::nullopt);
  std::reverse(out.begin(), out.end());  // topmost (last drawn) first
}

void Window::rehover() {
  std::vector<Element*> stack;
  if (pointer_in_) hit_stack(px_, py_, stack);
  std::vector<TouchArea*> now;
  for (Element* e : stack) {
    if (e->kind() != ElementKind::TouchArea) continue;
    auto* t = static_cast<TouchArea*>(e);
    if (!t->enabled.get()) continue;
    now.push_back(t);
    if (!t->has_handlers()) break;
  }
  for (auto& w : hovered_) {
    if (auto p = w.lock()) {
      auto* t = static_cast<TouchArea*>(*p);
      if (std::find(now.begin(), now.end(), t) == now.end()) t->has_hover.set(false);
    }
  }
  hovered_.clear();
  for (TouchArea* t : now) {
    t->has_hover.set(true);
    Rect r = window_rect(*t);
    t->mouse_x.set(px_ - r.x);
    t->mouse_y.set(py_ - r.y);
    hovered_.push_back(t->weak());
  }
}

void Window::cancel_press() {
  if (TouchArea* t = pressed_area()) {
    grab_.reset();
    t->pressed.set(false);
    t->pointer_event(static_cast<std::int32_t>(PointerKind::Cancel));
  }
}

void Window::pointer_moved(float x, float y) {
  px_ = x;
  py_ = y;
  pointer_in_ = true;
  if (auto s = drag_scroll_.lock()) {
    auto* area = static_cast<ScrollArea*>(*s);
    float dx = x - press_x_, dy = y - press_y_;
    if (!dragging_ && std::abs(dy) > kDragThreshold && std::abs(dy) > std::abs(dx)) {
      // A vertical drag takes the press over from the child; a horizontal one stays with it.
      dragging_ = true;
      cancel_press();
    }
    if (dragging_) {
      area->viewport_y.set(std::clamp(drag_vy_ + dy, -area->max_scroll_y(), 0.0f));
    }
  }
  if (TouchArea* t = pressed_area()) {
    Rect r = window_rect(*t);
    t->mouse_x.set(x - r.x);
    t->mouse_y.set(y - r.y);
    t->moved();
    t->pointer_event(static_cast<std::int32_t>(PointerKind::Move));
  }
  rehover();
}

void Window::pointer_pressed(float x, float y, PointerButton b) {
  px_ = x;
  py_ = y;
  pointer_in_ = true;
  if (b != PointerButton::Primary) return;
  std::vector<Element*> stack;
  hit_stack(x, y, stack);
  for (Element* e : stack) {
    if (e->kind() == ElementKind::ScrollArea) {
      auto* s = static_cast<ScrollArea*>(e);
      if (s->interactive.get() && s->drag_enabled.get()) {
        drag_scroll_ = s->weak();
        dragging_ = false;
        press_x_ = x;
        press_y_ = y;
        drag_vy_ = s->viewport_y.get();
        break;
      }
    }
  }
  for (Element* e : stack) {
    if (e->kind() != ElementKind::TouchArea) continue;
    auto* t = static_cast<TouchArea*>(e);
    if (!t->enabled.get()) continue;
    grab_ = t->weak();
    Rect r = window_rect(*t);
    t->pressed_x.set(x - r.x);
    t->pressed_y.set(y - r.y);
    t->mouse_x.set(x - r.x);
    t->mouse_y.set(y - r.y);
    t->pressed.set(true);
    t->pointer_event(static_cast<std::int32_t>(PointerKind::Down));
    break;
  }
  rehover();
}

void Window::pointer_released(float x, float y, PointerButton b) {
  px_ = x;
  py_ = y;
  if (b != PointerButton::Primary) return;
  if (TouchArea* t = pressed_area()) {
    grab_.reset();
    // A click reads where it was released, also when no move came there first.
    Rect r = window_rect(*t);
    t->mouse_x.set(x - r.x);
    t->mouse_y.set(y - r.y);
    t->pressed.set(false);
    t->pointer_event(static_cast<std::int32_t>(PointerKind::Up));
    if (window_rect(*t).contains(x, y)) t->clicked();
  }
  drag_scroll_.reset();
  dragging_ = false;
  rehover();
}

void Window::pointer_exited() {
  // An exit during a press is a cancel: no click follows.
  cancel_press();
  drag_scroll_.reset();
  dragging_ = false;
  pointer_in_ = false;
  rehover();
}

void Window::pointer_scrolled(float x, float y, float dx, float dy) {
  px_ = x;
  py_ = y;
  pointer_in_ = true;
  std::vector<Element*> stack;
  hit_stack(x, y, stack);
  for (Element* e : stack) {
    if (e->kind() != ElementKind::ScrollArea) continue;
    auto* s = static_cast<ScrollArea*>(e);
    if (!s->interactive.get()) continue;
    s->scroll_by(dx, dy);
    break;
  }
  // The content moved under the resting pointer.
  run_layout();
  rehover();
}

}  // namespace yvex::menu
