#include "yvex_menu/element.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <span>

#include "yvex_menu/window.hpp"

namespace yvex::menu {

namespace {

thread_local std::uint64_t t_structure_changes = 0;

// Every element of a subtree is in its parent's window: asking each one would run the window
// links of elements that never needed theirs, on their way out.
void forget_subtree(const Element& e, Window* w) {
  if (w == nullptr) return;
  w->forget(e);
  for (const auto& c : e.children()) forget_subtree(*c, w);
}

// A short list on the stack: a box's cells and their infos are gathered on every solve, and
// most boxes have a handful; longer lists go to the heap.
template <class T, std::size_t N>
class ShortList {
 public:
  void push_back(const T& v) {
    if (heap_.empty() && size_ < N) {
      inline_[size_++] = v;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_, inline_ + size_);
    heap_.push_back(v);
    ++size_;
  }
  const T* data() const { return heap_.empty() ? inline_ : heap_.data(); }
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  std::span<const T> span() const { return {data(), size_}; }

 private:
  T inline_[N];
  std::vector<T> heap_;
  std::size_t size_ = 0;
};

using BoxCells = ShortList<Element*, 16>;
using BoxInfos = ShortList<LayoutInfo, 16>;

// The cells of a box, with the same tracked reads as `BoxElement::cells`.
void gather_cells(const BoxElement& box, BoxCells& out) {
  box.structure_version();
  for (const auto& c : box.children()) {
    if (c->transparent()) {
      c->structure_version();
      for (const auto& inst : c->children()) out.push_back(inst.get());
    } else {
      out.push_back(c.get());
    }
  }
}

void cell_infos(const BoxCells& cells, bool vertical, BoxInfos& out) {
  for (std::size_t i = 0; i < cells.size(); ++i) out.push_back(cells[i]->cell_info(vertical));
}

}  // namespace

std::uint64_t structure_changes() { return t_structure_changes; }

Color rgb(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}
Color argb(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
          static_cast<std::uint8_t>(v >> 24)};
}

void PassWatch::sources_changed() {
  if (pass_ == Pass::Update) {
    owner_.request_update_visit();
  } else {
    owner_.request_layout_visit();
  }
}

void Element::request_visit(std::uint8_t self) {
  visits_ |= self;
  if (parent_ != nullptr) parent_->mark_below(static_cast<std::uint8_t>(self << 1));
}

void Element::mark_below(std::uint8_t below) {
  // An ancestor marked already has its own ancestors marked.
  for (Element* p = this; p != nullptr && (p->visits_ & below) != below; p = p->parent_) p->visits_ |= below;
}

Element::Element(ElementKind kind) : kind_(kind) {}

void Element::bind_window() {
  window_.bind([this] { return parent_ != nullptr ? parent_->window() : owner_; });
}

Element::~Element() {
  // Children go first, while their parent is still whole.
  children_.clear();
}

Element& Element::adopt(std::unique_ptr<Element> child) {
  child->parent_ = this;
  Element& ref = *child;
  // Room for a few at once: most parents hold a handful, and growing one by one costs more.
  if (children_.capacity() == 0) children_.reserve(4);
  children_.push_back(std::move(child));
  // Wakes the subtree's window links, and the boxes counting cells. A link never made has no
  // reader below it (a read makes the links up to the top), and one still waiting to be read has
  // no reader left to wake.
  if (ref.window_.bound() && !ref.window_.dirty()) ref.bind_window();
  bump_structure();
  ++t_structure_changes;
  // A new element gets its first visit of the update pass (it may make instances of its own);
  // a new box or scroll area its first layout visit; and whatever its subtree asked for while
  // it was being built comes along.
  ref.visits_ |= kUpdateSelf;
  if (ref.kind_ == ElementKind::Box || ref.kind_ == ElementKind::ScrollArea) ref.visits_ |= kLayoutSelf;
  std::uint8_t below = kUpdateBelow;
  if ((ref.visits_ & (kLayoutSelf | kLayoutBelow)) != 0) below |= kLayoutBelow;
  mark_below(below);
  // A parent's own step may compare its children with what it wants (a conditional's instance).
  request_update_visit();
  return ref;
}

void Element::clear_children() { drop_children_from(*this, 0); }

void drop_children_from(Element& parent, std::size_t first) {
  auto& kids = const_cast<ChildList&>(parent.children());
  if (first >= kids.size()) return;
  Window* w = parent.window();
  for (std::size_t i = first; i < kids.size(); ++i) forget_subtree(*kids[i], w);
  // Dropped from the end, so that earlier siblings keep their places while later ones go.
  while (kids.size() > first) kids.pop_back();
  parent.bump_structure();
  ++t_structure_changes;
  parent.request_update_visit();
}

LayoutInfo Element::cell_info(bool vertical) const {
  const auto& o = vertical ? cell_v.get() : cell_h.get();
  if (o) return *o;
  return own_info(vertical);
}

float Element::height_for_width(float) const { return sanitize(own_info(true)).preferred; }

Rect window_rect(const Element& e) {
  Rect r{0, 0, e.width.get(), e.height.get()};
  for (const Element* p = &e; p != nullptr; p = p->parent()) {
    if (p->transparent()) continue;
    r.x += p->x.get();
    r.y += p->y.get();
  }
  return r;
}

// ---- text -----------------------------------------------------------------------------------

TextElement::TextElement() : Element(ElementKind::Text) {
  one_line_width.bind([this] {
    Window* w = window();
    return w == nullptr ? 0.0f : w->measurer().one_line_width(text.get(), style());
  });
  minimum_width.bind([this] {
    Window* w = window();
    return w == nullptr ? 0.0f : w->measurer().min_width(text.get(), style());
  });
  height_at_width.bind([this] {
    Window* w = window();
    if (w == nullptr) return 0.0f;
    TextStyle s = style();
    // Only wrapped text depends on its width.
    float at = s.wrap == Wrap::Word ? width.get() : 0.0f;
    return w->measurer().height_at(text.get(), s, at);
  });
}

LayoutInfo TextElement::own_info(bool vertical) const {
  if (vertical) {
    float h = height_at_width.get();
    return {h, h, kNoMaximum, 1};
  }
  return {minimum_width.get(), one_line_width.get(), kNoMaximum, 1};
}

float TextElement::height_for_width(float w) const {
  Window* win = window();
  if (win == nullptr) return 0;
  return win->measurer().height_at(text.get(), style(), w);
}

// ---- paths ----------------------------------------------------------------------------------

std::vector<std::vector<std::array<float, 2>>> parse_path(const std::string& s, std::vector<bool>* closed) {
  std::vector<std::vector<std::array<float, 2>>> out;
  if (closed) closed->clear();
  std::size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ',')) ++i;
  };
  auto number = [&](float& v) {
    skip();
    if (i >= s.size()) return false;
    const char* begin = s.c_str() + i;
    char* end = nullptr;
    v = std::strtof(begin, &end);
    if (end == begin || !std::isfinite(v)) return false;
    i += static_cast<std::size_t>(end - begin);
    return true;
  };
  for (;;) {
    skip();
    if (i >= s.size()) break;
    char c = s[i++];
    if (c == 'M' || c == 'L') {
      std::array<float, 2> p{};
      if (!number(p[0]) || !number(p[1])) break;
      if (c == 'M' || out.empty()) {
        out.emplace_back();
        if (closed) closed->push_back(false);
      }
      out.back().push_back(p);
    } else if (c == 'Z') {
      if (closed && !closed->empty()) closed->back() = true;
    } else {
      break;
    }
  }
  return out;
}

// ---- boxes ----------------------------------------------------------------------------------

BoxElement::BoxElement(bool v) : Element(ElementKind::Box), vertical(v) {
  auto combine = [this](bool axis_vertical) {
    BoxCells cs;
    gather_cells(*this, cs);
    BoxInfos infos;
    cell_infos(cs, axis_vertical, infos);
    Padding p = padding.get();
    float lead = axis_vertical ? p.top : p.left, trail = axis_vertical ? p.bottom : p.right;
    if (axis_vertical == vertical) return combine_along(infos.span(), spacing.get(), lead, trail);
    return combine_across(infos.span(), lead, trail);
  };
  combined_h_.bind([combine] { return combine(false); });
  combined_v_.bind([combine] { return combine(true); });
  solution.bind([this] {
    ++counters().layout_solves;
    BoxCells cs;
    gather_cells(*this, cs);
    Padding p = padding.get();
    float inner_w = sane_length(width.get()) - p.left - p.right;
    float inner_h = sane_length(height.get()) - p.top - p.bottom;
    BoxInfos along, across;
    cell_infos(cs, vertical, along);
    cell_infos(cs, !vertical, across);
    auto spans = solve_along(along.span(), vertical ? inner_h : inner_w, spacing.get(), align.get());
    std::vector<Rect> rects(cs.size());
    for (std::size_t i = 0; i < cs.size(); ++i) {
      Span1 a = spans[i];
      Span1 c = solve_across(across[i], vertical ? inner_w : inner_h, cross_align.get());
      rects[i] = vertical ? Rect{p.left + c.pos, p.top + a.pos, c.size, a.size}
                          : Rect{p.left + a.pos, p.top + c.pos, a.size, c.size};
    }
    return rects;
  });
}

const std::vector<Rect>& BoxElement::placement_solution() {
  const std::vector<Rect>* rects = nullptr;
  placement_watch_.read([&] { rects = &solution.get(); });
  return *rects;
}

std::vector<Element*> BoxElement::cells() const {
  BoxCells cs;
  gather_cells(*this, cs);
  return {cs.data(), cs.data() + cs.size()};
}

LayoutInfo BoxElement::own_info(bool axis_vertical) const {
  return axis_vertical ? combined_v_.get() : combined_h_.get();
}

float BoxElement::height_for_width(float w) const {
  BoxCells cs;
  gather_cells(*this, cs);
  Padding p = padding.get();
  float inner = sane_length(w) - p.left - p.right;
  double h = 0;
  if (vertical) {
    for (std::size_t i = 0; i < cs.size(); ++i) {
      Span1 across = solve_across(cs[i]->cell_info(false), inner, cross_align.get());
      h += cs[i]->height_for_width(across.size);
    }
    if (cs.size() != 0) h += spacing.get() * static_cast<double>(cs.size() - 1);
  } else {
    BoxInfos infos;
    cell_infos(cs, false, infos);
    auto spans = solve_along(infos.span(), inner, spacing.get(), align.get());
    for (std::size_t i = 0; i < cs.size(); ++i) h = std::max<double>(h, cs[i]->height_for_width(spans[i].size));
  }
  return sane_length(static_cast<float>(h + p.top + p.bottom));
}

// ---- scroll areas -----------------------------------------------------------------------------

ScrollArea::ScrollArea() : Element(ElementKind::ScrollArea) {
  content_ = &add<VBox>();
  content_->align.set(Align::Start);
  content_->x.bind([this] { return viewport_x.get(); });
  content_->y.bind([this] { return viewport_y.get(); });
  content_->width.bind([this] { return width.get(); });
  content_->height.bind([this] { return content_->own_info(true).preferred; });
}

float ScrollArea::max_scroll_y() const { return std::max(0.0f, content_->height.get() - sane_length(height.get())); }
float ScrollArea::max_scroll_x() const { return std::max(0.0f, content_->width.get() - sane_length(width.get())); }

bool ScrollArea::scroll_by(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  float vx = std::clamp(viewport_x.get() + dx, -max_scroll_x(), 0.0f);
  float vy = std::clamp(viewport_y.get() + dy, -max_scroll_y(), 0.0f);
  bool moved = vx != viewport_x.get() || vy != viewport_y.get();
  if (vx != viewport_x.get()) viewport_x.set(vx);
  if (vy != viewport_y.get()) viewport_y.set(vy);
  return moved;
}

void ScrollArea::clamp_viewport() {
  float vx = viewport_x.get(), vy = viewport_y.get();
  float cx = std::isfinite(vx) ? std::clamp(vx, -max_scroll_x(), 0.0f) : 0.0f;
  float cy = std::isfinite(vy) ? std::clamp(vy, -max_scroll_y(), 0.0f) : 0.0f;
  if (cx != vx) viewport_x.set(cx);
  if (cy != vy) viewport_y.set(cy);
}

void ScrollArea::clamp_viewport_watched() {
  clamp_watch_.read([this] { clamp_viewport(); });
}

// ---- conditional children ---------------------------------------------------------------------

Element* Conditional::instance() const {
  if (!present_.get()) return nullptr;
  return children().empty() ? nullptr : children().front().get();
}

bool Conditional::update_children() {
  bool want = false;
  condition_watch_.read([&] { want = condition.get(); });
  bool have = !children().empty();
  if (want == have) return false;
  if (want) {
    ++counters().instance_creations;
    auto& inst = adopt(std::make_unique<Element>(ElementKind::Instance));
    UntrackedScope untracked;
    factory_(inst);
  } else {
    clear_children();
  }
  present_.set(want);
  return true;
}

}  // namespace yvex::menu
