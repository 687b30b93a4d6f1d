/*
 * Gives the menu's texts their default look and binds their measured size, an id built from it,
 * and the accessible fields. The two cell functions turn those measurements into layout answers.
 */
#include "yvex_menu/menu_text.hpp"

#include <cmath>

namespace yvex::menu {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

MenuText::MenuText(ComponentLink link) : link_(std::move(link)) {
  valign.set(VAlign::Center);
  halign.set(HAlign::Start);
  overflow.set(Overflow::Clip);
  family.bind([this] { return serif.get() ? Family::Serif : Family::Sans; });
  outline.bind([this] { return outlined.get(); });
  color.bind([this] { return link_.shared->metrics.foreground.get().from; });
  // Rounded up so that the text fits a whole-pixel width: 100.2 becomes 101.
  text_width.bind([this] { return std::ceil(finite_or_zero(link_.shared->measured_width(*this))); });
  text_height.bind([this] { return finite_or_zero(link_.shared->measured_height(*this)); });
  text_id.bind([this] {
    return measurement_id(wrap.get() == Wrap::Word, size.get(), serif.get(), text_width.get(), text_height.get());
  });
  accessible_role.set(kRoleText);
  accessible_id.bind([this] { return text_id.get(); });
  accessible_label.bind([this] { return text.get(); });
}

void read_as_text(TextElement& probe) {
  probe.accessible_role.set(kRoleText);
  probe.accessible_label.bind([&probe] { return probe.text.get(); });
}

// The minimum is rounded up like text_width, so a fraction cannot put it above the preferred
// width.
LayoutInfo text_cell_h(const MenuText& text, float stretch) {
  return {std::ceil(finite_or_zero(text.minimum_width.get())), text.text_width.get(), kNoMaximum, stretch};
}

// Only the preferred height is replaced; minimum, maximum and stretch stay the element's own.
LayoutInfo text_cell_v(const MenuText& text) {
  LayoutInfo own = text.own_info(true);
  own.preferred = text.text_height.get();
  return own;
}

}  // namespace yvex::menu
