#pragma once
// `GlyphBadge`: one key or button glyph as a small keycap, 1.5 × `size` high. An ordinary glyph
// ("Esc", "LB") is an outlined box (1 px #6C6474, radius 3) at least as wide as high with the
// text centred in #ECE6F0; a `badge` glyph (a circled pad button) a filled #ECE6F0 circle
// 1.5 × `size` across with the letter in #170C0D. The two texts "↑↓" and "←→" draw no text but
// `GlyphArrows`, a conditional pair of stroked `LineArrow`s (#ECE6F0) centred in a 2.2 × `size`
// wide box. The glyph text is plain sans.
#include <cstdint>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/records.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kBadgeFill = 0xECE6F0, kBadgeLetter = 0x170C0D, kBadgeBorder = 0x6C6474;

// The stroked arrow pointing left (0), right (1), up (2) or down (any other direction).
const char* line_arrow_path(std::int32_t direction);
// Whether a glyph text is one of the two arrow pairs.
bool glyph_shows_arrows(const std::string& text);

class LineArrow final : public PathElement {
 public:
  LineArrow();
  Property<std::int32_t> direction{0};
  Property<Color> tint;  // transparent until set
};

class GlyphBadge;

// The arrow pair: a row as wide as the badge (spacing 2, centred) of two 0.85 × `size` cells,
// each holding its arrow centred vertically in the badge's height.
class GlyphArrows final : public HBox {
 public:
  explicit GlyphArrows(const GlyphBadge& badge);
  LineArrow& first() { return *first_; }
  LineArrow& second() { return *second_; }

 private:
  LineArrow* first_ = nullptr;
  LineArrow* second_ = nullptr;
};

class GlyphBadge final : public RectElement {
 public:
  explicit GlyphBadge(ComponentLink link);
  Property<HintPiece> glyph;
  Property<float> size{0};
  Property<bool> arrows;                          // out
  Property<float> badge_width, badge_height;      // out; the element's width and height follow
  Property<float> text_width, text_height;        // out: the glyph text's box
  MenuText& text() { return *text_; }
  // The arrow pair while it exists, else null.
  GlyphArrows* arrow_pair() const;

 private:
  ComponentLink link_;
  MenuText* text_ = nullptr;
  Conditional* arrows_slot_ = nullptr;
};

}  // namespace yvex::menu
