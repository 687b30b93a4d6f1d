/*
 * Sets up a right-aligned, word-wrapped sans text whose preferred size comes from the shared
 * measuring calls. The accessible id is built from the font size and both measured lengths, so it
 * follows every change in them.
 */
#include "yvex_menu/help_text.hpp"

namespace yvex::menu {

HelpText::HelpText(ComponentLink link) : link_(std::move(link)) {
  // The fixed look; the embedding component binds the rest.
  color.set(rgb(kHelpTextColor));
  family.set(Family::Sans);
  halign.set(HAlign::Right);
  valign.set(VAlign::Top);
  wrap.set(Wrap::Word);
  size.set(0);
  accessible_role.set(1);
  accessible_label.bind([this] { return text.get(); });
  preferred_width.bind([this] { return link_.shared->measured_width(*this); });
  preferred_height.bind([this] { return link_.shared->measured_height(*this); });
  accessible_id.bind([this] {
    return measurement_id(true, size.get(), false, preferred_width.get(), preferred_height.get());
  });
}

}  // namespace yvex::menu
