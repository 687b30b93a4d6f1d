#pragma once
// The state one `PortMenu` shares with every component instance of its tree: the four globals,
// the menu window (made on first need) and a weak link back to the root; the text measurements
// every component lays out with; and the component base with its teardown and fatal rules.
//
// The window is made by whichever comes first: the root's construction when a platform is
// already installed, the host's explicit request, the first measurement, or a component asking
// for it with `create`. Making it needs the installed platform; without one, a vanished root or
// a second creation from inside the first, the program stops (a broken invariant).
//
// Teardown: a component is destroyed by whoever owns it (its conditional, its repeater, the
// root's screen switch, the root's drop). While its tree is in the window, the runtime tells the
// window of every element first so that the renderer lets go of what it cached; a tree that
// never reached a window is freed without that. The counted link to the shared block goes last,
// and with the root's the block lets go of the globals and the window.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <yvex_render/text.hpp>

#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/window.hpp"

namespace yvex::menu {

// The menu's two embedded font files, as bytes the caller keeps alive.
struct MenuFonts {
  yvex_render::FontBytes sans;   // "Noto Sans CJK JP", registered as weight 400
  yvex_render::FontBytes serif;  // "Noto Serif CJK JP", registered as weight 600
};
inline constexpr std::uint16_t kSansWeight = 400;
// Our serif subset is cut from the Bold face; it is the family's only face, registered at the
// weight the texts ask for, so every serif request finds it.
inline constexpr std::uint16_t kSerifWeight = 600;

struct MenuShared {
  MenuShared();
  ~MenuShared();
  MenuShared(const MenuShared&) = delete;
  MenuShared& operator=(const MenuShared&) = delete;

  // The globals, in their creation order.
  CardScreenState card;
  SettingsScreenState settings;
  MenuStyle style;
  MenuMetrics metrics;

  // The root's element tree (its weak link), the fonts and the root's attach step, set by the
  // root at construction.
  std::weak_ptr<Element*> root;
  MenuFonts fonts;
  std::function<void(Window&)> attach_root;

  // The window, made now if needed; stops the program when it cannot be made.
  Window& window();
  // The window if it exists (a tracked read: bindings follow its arrival).
  Window* window_if_exists() const;
  // For the component base's window question: with `create` the first, else the second.
  Window* window(bool create) { return create ? &window() : window_if_exists(); }
  // Registers the two fonts with the window (making it); harmless when done before. A font that
  // cannot be registered stops the program.
  void register_fonts();

  // Measurements of a text element's own settings on the menu window, logical pixels, rounded
  // up: its one-line width, its minimum width, its height at `width` (its own width when none).
  float measured_width(const TextElement& text);
  float minimum_width(const TextElement& text);
  float measured_height(const TextElement& text, std::optional<float> width = std::nullopt);

 private:
  std::unique_ptr<Window> window_;
  Property<Window*> slot_{nullptr};
  bool creating_ = false;
};

// The accessible id of a measured text: "t|" + "w"/"n" (word wrap or not) + "|" + size + "|" +
// "s"/"n" (serif or not) + "|" + width + "|" + height, numbers in their shortest form.
std::string measurement_id(bool word_wrap, float size, bool serif, float width, float height);

// What every component instance holds: the counted link to the shared block and a weak link to
// the instance that contains it.
struct ComponentLink {
  std::shared_ptr<MenuShared> shared;
  std::weak_ptr<Element*> container;
};

// A dynamic child reads its embedder `E` through the embedder's weak link: once the embedder is
// gone a read gives the neutral value of its type (0, false, empty) and a call does nothing.
template <class E, class F>
auto read_embedder(const std::weak_ptr<Element*>& link, F read) {
  using T = std::decay_t<decltype(read(std::declval<E&>()))>;
  return read_through<T>(link, [&read](Element& e) { return read(static_cast<E&>(e)); });
}
template <class E, class F>
void call_embedder(const std::weak_ptr<Element*>& link, F call) {
  if (auto p = link.lock()) call(static_cast<E&>(**p));
}

// The first element of a conditional's instance as `T`, or null while there is none (a tracked
// read: bindings follow the instance's coming and going).
template <class T>
T* instance_child(const Conditional& slot) {
  Element* inst = slot.instance();
  if (inst == nullptr || inst->children().empty()) return nullptr;
  return static_cast<T*>(inst->children().front().get());
}

// The base of the menu's composite components. Its window question is answered with the shared
// window; it has none of its own.
class Component : public Element {
 public:
  explicit Component(ComponentLink link) : link_(std::move(link)) {}
  MenuShared& shared() const { return *link_.shared; }
  const std::shared_ptr<MenuShared>& shared_handle() const { return link_.shared; }
  const std::weak_ptr<Element*>& container() const { return link_.container; }
  Window* menu_window(bool create) const { return link_.shared->window(create); }
  // The link a child component gets.
  ComponentLink child_link() const { return {link_.shared, weak()}; }

 private:
  ComponentLink link_;
};

// The fatal paths of the element trees: a dynamic child the tree does not have, a plain element
// asked for where a dynamic one stands, an embedding request. Each stops the program.
[[noreturn]] void invalid_dynamic_index(std::size_t index);
[[noreturn]] void plain_element_on_dynamic();
[[noreturn]] void embedding_unsupported();

}  // namespace yvex::menu
