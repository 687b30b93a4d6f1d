/*
 * Searches an element tree by accessible id or test name and takes a snapshot of one element's
 * look. Searches visit a parent before its children, in child order, so a single find returns the
 * first match, or null when none exists. Hidden elements are found too.
 */
#include "yvex_menu/inspect.hpp"

namespace yvex::menu {

namespace {

template <class F>
Element* find_first(Element& e, const F& match) {
  if (match(e)) return &e;
  for (const auto& c : e.children()) {
    if (Element* hit = find_first(*c, match)) return hit;
  }
  return nullptr;
}

void collect(Element& e, std::string_view name, std::vector<Element*>& out) {
  if (e.test_name == name) out.push_back(&e);
  for (const auto& c : e.children()) collect(*c, name, out);
}

}  // namespace

Element* find_by_id(Element& root, std::string_view id) {
  return find_first(root, [&](Element& e) { return e.accessible_id.get() == id; });
}

Element* find_by_name(Element& root, std::string_view name) {
  return find_first(root, [&](Element& e) { return e.test_name == name; });
}

std::vector<Element*> find_all_by_name(Element& root, std::string_view name) {
  std::vector<Element*> out;
  collect(root, name, out);
  return out;
}

// A single invisible ancestor is enough to hide the element.
bool shown(const Element& e) {
  for (const Element* p = &e; p != nullptr; p = p->parent()) {
    if (!p->visible.get()) return false;
  }
  return true;
}

// Opacities multiply up to the root: 0.5 inside 0.5 gives 0.25.
float effective_opacity(const Element& e) {
  float o = 1;
  for (const Element* p = &e; p != nullptr; p = p->parent()) o *= p->opacity.get();
  return o;
}

ElementLook look(const Element& e) {
  ElementLook l;
  l.rect = window_rect(e);
  l.shown = shown(e);
  l.opacity = effective_opacity(e);
  l.info_h = e.cell_info(false);
  l.info_v = e.cell_info(true);
  // Checking the kind first is what makes the cast valid; for other kinds the brush stays at its
  // default.
  if (e.kind() == ElementKind::Rect) l.brush = static_cast<const RectElement&>(e).brush.get();
  if (e.kind() == ElementKind::Text) {
    const auto& t = static_cast<const TextElement&>(e);
    l.text = t.text.get();
    l.family = t.family.get();
    l.size = t.size.get();
  }
  return l;
}

}  // namespace yvex::menu
