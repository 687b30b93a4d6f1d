/*
 * Builds the menu's root with one slot for the card screen and one for the settings screen, and
 * moves that tree into the window when it is created. On window passes each slot compares the
 * shared screen property with its own number, then creates, updates or releases its screen. Slots
 * hold the shared block weakly while PortMenu owns it, and teardown follows a fixed order. Host
 * size changes enter through sync_window_size().
 */
#include "yvex_menu/port_menu.hpp"

#include <cmath>

#include <yvex/fatal.hpp>

namespace yvex::menu {

namespace {

// What an empty screen maker makes: a screen that draws nothing.
class BlankScreen final : public MenuScreen {
 public:
  using MenuScreen::MenuScreen;
};

// An empty maker still yields a screen, because update_children() uses the instance right after
// creation.
std::unique_ptr<MenuScreen> make_screen(const ScreenMaker& maker, ComponentLink link) {
  if (maker) return maker(std::move(link));
  return std::make_unique<BlankScreen>(std::move(link));
}

}  // namespace

// ---- slots ---------------------------------------------------------------------------------------

ScreenSlot::ScreenSlot(Which w, const Property<std::int32_t>& screen, ScreenMaker maker, std::shared_ptr<MenuShared> shared,
                       std::weak_ptr<Element*> root)
    : Element(ElementKind::Conditional), which(w), screen_(screen), maker_(std::move(maker)), shared_(shared),
      root_(std::move(root)) {}

ScreenSlot::~ScreenSlot() { handlers_.clear(); }

MenuScreen* ScreenSlot::instance() const {
  return children().empty() ? nullptr : static_cast<MenuScreen*>(children().front().get());
}

// The handlers watch properties that belong to the screen, so they must go before it does.
void ScreenSlot::release() {
  handlers_.clear();
  clear_children();
}

// The screen is adopted before its init step, so that step already runs inside the tree. A failed
// step is fatal, which leaves no half-made screen in use.
void ScreenSlot::create() {
  auto shared = shared_.lock();
  if (!shared) fatal("declarative menu: a screen slot outlived its menu");
  ++counters().instance_creations;
  auto& screen = static_cast<MenuScreen&>(adopt(make_screen(maker_, {shared, root_})));
  // Keeps the reads of the steps below from becoming dependencies of a binding that happens to be
  // evaluating.
  UntrackedScope untracked;
  auto step = screen.init();
  if (!step.ok()) fatal("declarative menu: a screen's init step failed: " + step.error());
  if (which == Which::Card) {
    auto bindings = screen.init_bindings();
    if (!bindings.ok()) fatal("declarative menu: the card screen's binding step failed: " + bindings.error());
  }
  screen.width.bind([root = root_] { return read_through<float>(root, [](Element& r) { return r.width.get(); }); });
  screen.height.bind([root = root_] { return read_through<float>(root, [](Element& r) { return r.height.get(); }); });
  if (which == Which::Settings) {
    SettingsScreenState& state = shared->settings;
    // A null pointer means the screen offers nothing to watch, and no handler is made.
    if (const Property<float>* viewport = screen.watched_viewport_y()) {
      handlers_.push_back(std::make_unique<ChangeHandler<float>>(
          *viewport, [&state](const float&) { state.scroll_offset.set(-state.list_viewport_y.get()); }));
    }
    if (const Property<float>* height = screen.watched_list_height()) {
      handlers_.push_back(
          std::make_unique<ChangeHandler<float>>(*height, [&state](const float& h) { state.list_height.set(h); }));
    }
  }
}

bool ScreenSlot::update_children() {
  if (updating_) fatal("declarative menu: a screen slot was reached again during its own update");
  updating_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{updating_};
  // The screen's own pass runs on every pass of the window, whatever changed.
  request_update_visit();
  bool want;
  {
    UntrackedScope untracked;
    // Value 0 selects the card and 1 the settings; with another value both slots release their
    // screens.
    want = screen_.get() == (which == Which::Card ? 0 : 1);
  }
  bool changed = false;
  // A new screen gets its first update pass below, within the same call.
  if (want && instance() == nullptr) {
    create();
    changed = true;
  }
  if (want) {
    // The |= still runs the pass when changed is already true; a short-circuiting || would skip it
    // for a new screen.
    changed |= instance()->update_pass();
  } else if (instance() != nullptr) {
    release();
    changed = true;
  }
  return changed;
}

// ---- the root --------------------------------------------------------------------------------------

PortMenu::PortMenu(MenuFonts fonts, PortMenuScreens screens) {
  shared_ = std::make_shared<MenuShared>();
  // The globals are members of the block, made in their order; each gets its back link, then
  // its initial values and default bindings.
  MenuGlobal* globals[] = {&shared_->card, &shared_->settings, &shared_->style, &shared_->metrics};
  for (MenuGlobal* g : globals) g->shared = shared_;
  shared_->card.apply_initial_values();
  shared_->settings.apply_initial_values();
  shared_->style.install_bindings();
  shared_->metrics.install_bindings();
  shared_->fonts = std::move(fonts);

  // detached_ owns the root until attach() hands it to the window; root_ stays a plain pointer to
  // the same element throughout.
  detached_ = std::make_unique<RectElement>();
  root_ = detached_.get();
  root_->test_name = "port-menu";
  shared_->root = root_->weak();
  shared_->attach_root = [this](Window& w) { attach(w); };
  root_->brush.set(solid(argb(kWindowBackground)));
  // The card is added first, matching the indices of dynamic_child(): 0 for the card, 1 for the
  // settings.
  card_slot_ = &root_->add<ScreenSlot>(ScreenSlot::Which::Card, screen, std::move(screens.card), shared_, root_->weak());
  settings_slot_ =
      &root_->add<ScreenSlot>(ScreenSlot::Which::Settings, screen, std::move(screens.settings), shared_, root_->weak());
  // With a platform at hand the window and its fonts come now; otherwise at the first need.
  if (installed_platform() != nullptr) shared_->register_fonts();
}

// Called while the window is still being made, hence the parameter instead of window(). Afterwards
// detached_ is empty, so this can run only once.
void PortMenu::attach(Window& w) {
  Element& window_root = w.root();
  root_->width.bind([&window_root] { return window_root.width.get(); });
  root_->height.bind([&window_root] { return window_root.height.get(); });
  window_root.adopt(std::move(detached_));
}

PortMenu::~PortMenu() {
  // The slots go first, card then settings (the window, when there is one, hears of every
  // element on the way), then the window element; the block lets the window go last.
  card_slot_->release();
  settings_slot_->release();
  if (Window* w = shared_->window_if_exists()) {
    w->root().clear_children();
  } else {
    detached_.reset();
  }
  // The callback captures this object, and the block can live on if something else still holds it.
  shared_->attach_root = nullptr;
  shared_.reset();
}

ScreenSlot& PortMenu::dynamic_child(std::size_t index) {
  if (index == 0) return *card_slot_;
  if (index == 1) return *settings_slot_;
  invalid_dynamic_index(index);
}

MenuScreen* PortMenu::card_screen() const { return card_slot_->instance(); }
MenuScreen* PortMenu::settings_screen() const { return settings_slot_->instance(); }

// Returns the messages for a changed size, or none when nothing changed. A surface of 1920 by 1080
// at scale 1.5 gives a scale message, then a resize to 1280 by 720.
std::vector<WindowSizeMessage> PortMenu::sync_window_size(std::uint32_t physical_width, std::uint32_t physical_height,
                                                          float scale) {
  std::vector<WindowSizeMessage> sent;
  // Rejected before anything is stored, so a zero, negative or non-finite scale leaves the
  // remembered size untouched.
  if (!std::isfinite(scale) || scale <= 0) return sent;
  if (physical_width == sent_w_ && physical_height == sent_h_ && scale == sent_scale_) return sent;
  sent_w_ = physical_width;
  sent_h_ = physical_height;
  sent_scale_ = scale;
  float lw = static_cast<float>(physical_width) / scale, lh = static_cast<float>(physical_height) / scale;
  sent.push_back({WindowSizeMessage::Kind::ScaleFactor, scale, 0, 0});
  sent.push_back({WindowSizeMessage::Kind::Resize, scale, lw, lh});
  // This creates the window if there is none yet, so a platform must be installed by the first
  // accepted call.
  Window& w = window();
  // The scale first (the size in physical pixels stays), then the new logical size.
  (void)w.dispatch(Resized{w.physical_width(), w.physical_height(), scale});
  (void)w.dispatch(Resized{physical_width, physical_height, scale});
  return sent;
}

}  // namespace yvex::menu
