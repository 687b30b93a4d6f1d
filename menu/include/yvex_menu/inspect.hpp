#pragma once
// The inspection API tests read a window through: elements found by accessible id or test name,
// and what each draws. Pointer events are injected with `Window::dispatch` at logical positions;
// the work counters are `counters()`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_menu/element.hpp"

namespace yvex::menu {

// The first element in drawing order whose accessible id (or test name) is `id`; null if none.
Element* find_by_id(Element& root, std::string_view id);
Element* find_by_name(Element& root, std::string_view name);
std::vector<Element*> find_all_by_name(Element& root, std::string_view name);

// Whether the element and every ancestor is visible.
bool shown(const Element& e);
// The product of the opacities of the element and its ancestors.
float effective_opacity(const Element& e);

struct ElementLook {
  Rect rect;  // window rectangle, logical pixels
  bool shown = false;
  float opacity = 1;
  std::optional<Brush> brush;  // rectangles
  std::optional<std::string> text;  // texts
  std::optional<Family> family;
  std::optional<float> size;
  LayoutInfo info_h, info_v;
};
ElementLook look(const Element& e);

}  // namespace yvex::menu
