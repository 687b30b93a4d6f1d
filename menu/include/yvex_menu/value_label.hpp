#pragma once
// `ValueLabel`: the value beside a slider track. A row packed against its right edge (spacing
// 3 px) of the number (`value.text`, sans, right-aligned, #FCFCFC while `highlighted`, else
// #C4BCCB; max(`ui-scale` × 10, 24) px in large metrics, else max(`ui-scale` × 13, 22)) and,
// while `value.suffix` is not empty, the dimmer unit after it (#9A93A6, sans, max(`ui-scale` ×
// 8, 16) px in large metrics, else max(`ui-scale` × 11, 16)). Both texts are plain (no outline),
// as tall as the label, never shrunk below their full width. The unit is a conditional cell: with
// an empty suffix there is neither its element nor its cell.
#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

// Makes a conditional's instance a row cell holding `child` at its origin: the instance offers
// the child's cell infos to the row.
void bind_instance_cell(Element& instance, const Element& child);

class ValueLabel final : public HBox {
 public:
  explicit ValueLabel(ComponentLink link);
  Property<MenuEntry> value;
  Property<bool> highlighted{false};
  MenuText& number() { return *number_; }
  // The unit text while it exists, else null.
  MenuText* unit() const;

 private:
  ComponentLink link_;
  MenuText* number_ = nullptr;
  Conditional* unit_slot_ = nullptr;
};

}  // namespace yvex::menu
