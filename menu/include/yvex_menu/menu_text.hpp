#pragma once
// `MenuText`: the menu's shared text. A text element with the menu's base look (vertically
// centred, start-aligned, clipped, the serif family unless `serif` is cleared, a 1 px black
// outline outside the glyphs unless `outlined` is cleared, the colour of
// `MenuMetrics.foreground` until the embedder binds its own) and three outputs: `text_width`
// (its one-line width, rounded up to a whole pixel), `text_height` (its height at its own width,
// so a wrapped text reports the lines it has now) and `text_id` ("t|" + "w"/"n" + "|" + size +
// "|" + "s"/"n" + "|" + width + "|" + height). The embedder may replace any binding right after
// construction. Measurements run only when the text or a font setting changes.
#include <cstdint>

#include "yvex_menu/element.hpp"
#include "yvex_menu/menu_shared.hpp"

namespace yvex::menu {

// Accessible roles the menu's elements carry (nothing reads them back).
inline constexpr std::uint8_t kRoleNone = 0, kRoleText = 1, kRoleButton = 2;

class MenuText final : public TextElement {
 public:
  explicit MenuText(ComponentLink link);
  Property<bool> serif{true};
  Property<bool> outlined{true};
  Property<float> text_width, text_height;
  Property<std::string> text_id;
  const ComponentLink& link() const { return link_; }

 private:
  ComponentLink link_;
};

// A measuring probe: never seen, it still reads to accessibility as a text with its own words
// (and no id of its own), like any text.
void read_as_text(TextElement& probe);

// Layout infos built from a text's measurements: along the row its minimum width as the
// measurer gives it for the text's mode (the ellipsis width for an eliding text), rounded up,
// preferred `text_width`, no maximum, the given stretch; across it the text's own info with
// `text_height` as the preferred height.
LayoutInfo text_cell_h(const MenuText& text, float stretch);
LayoutInfo text_cell_v(const MenuText& text);

// A length that is NaN or infinite counts as 0.
float finite_or_zero(float v);

}  // namespace yvex::menu
