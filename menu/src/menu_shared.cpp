/*
 * Creates the menu's window on first need and lets the menu's texts be measured through it, so
 * asking for a text's width can be what brings the window into being. A flag catches a second
 * entry while creation is under way. Setup failures are fatal, not returned to the caller.
 */
#include "yvex_menu/menu_shared.hpp"

#include <yvex/fatal.hpp>

namespace yvex::menu {

MenuShared::MenuShared() = default;

MenuShared::~MenuShared() {
  // The window's tree goes before the globals it binds to.
  if (window_) window_->root().clear_children();
}

// Reads the slot property, not window_, so a binding that found no window is evaluated again once
// window() sets the slot.
Window* MenuShared::window_if_exists() const { return slot_.get(); }

Window& MenuShared::window() {
  if (window_) return *window_;
  if (creating_) fatal("reentrant init");
  Platform* platform = installed_platform();
  if (platform == nullptr) {
    fatal("declarative menu: the menu window is needed before the host installed its platform: " +
          PlatformError{PlatformError::Kind::NoPlatform, {}}.display());
  }
  if (root.expired()) fatal("declarative menu: the menu window is needed after its root was dropped");
  creating_ = true;
  // The destructor clears the flag on every way out of the function, exceptions included.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{creating_};
  auto adapter = platform->create_window_adapter();
  if (!adapter.ok()) fatal("declarative menu: " + adapter.error().display());
  auto made = std::make_unique<Window>(adapter.value()->glyph_metrics());
  made->set_adapter(std::move(adapter).value());
  // Pointer and focus state start empty in a new window; the root becomes its content.
  if (attach_root) attach_root(*made);
  made->adapter()->request_redraw();
  if (window_) fatal("reentrant init");
  // Must come before register_fonts(), which calls window() itself and would otherwise run into
  // the creation guard.
  window_ = std::move(made);
  slot_.set(window_.get());
  register_fonts();
  // The window's own properties are brought up to date once the event loop runs.
  start_single_shot([weak = std::weak_ptr<Element*>(root)] {
    auto r = weak.lock();
    if (!r) return;
    if (Window* w = (*r)->window()) w->update();
  });
  return *window_;
}

void MenuShared::register_fonts() {
  Window& w = window();
  auto sans = w.fonts().register_font(Family::Sans, kSansWeight, fonts.sans);
  if (!sans.ok()) fatal("declarative menu: the sans font cannot be registered: " + sans.error().display());
  auto serif = w.fonts().register_font(Family::Serif, kSerifWeight, fonts.serif);
  if (!serif.ok()) fatal("declarative menu: the serif font cannot be registered: " + serif.error().display());
}

float MenuShared::measured_width(const TextElement& text) {
  TextStyle s = text.style();
  return window().measurer().one_line_width(text.text.get(), s);
}

float MenuShared::minimum_width(const TextElement& text) {
  TextStyle s = text.style();
  return window().measurer().min_width(text.text.get(), s);
}

// The width matters only to word-wrapped text; other wrap modes are measured with 0. Without an
// argument the element's current width is used.
float MenuShared::measured_height(const TextElement& text, std::optional<float> width) {
  TextStyle s = text.style();
  float at = width ? *width : text.width.get();
  return window().measurer().height_at(text.text.get(), s, s.wrap == Wrap::Word ? sane_length(at) : 0.0f);
}

// Word-wrapped serif text of size 18 measuring 120 by 24 gives "t|w|18|s|120|24".
std::string measurement_id(bool word_wrap, float size, bool serif, float width, float height) {
  std::string id = "t|";
  id += word_wrap ? "w" : "n";
  id += "|";
  id += format_number(size);
  id += serif ? "|s|" : "|n|";
  id += format_number(width);
  id += "|";
  id += format_number(height);
  return id;
}

void invalid_dynamic_index(std::size_t index) {
  fatal("declarative menu: invalid dynamic child index " + std::to_string(index));
}

void plain_element_on_dynamic() { fatal("declarative menu: a plain element was asked for on a dynamic element"); }

void embedding_unsupported() { fatal("declarative menu: not implemented: embedding a component tree into another is unsupported"); }

}  // namespace yvex::menu
