#pragma once
// Buttons shared by the GUI screens (touch layout editor, port menu, launcher): their text
// colours by style and the ellipsis rule that keeps Latin and Cyrillic labels legible in fonts
// without the ellipsis glyph.
#include <cstdint>
#include <string>
#include <string_view>

namespace yvex {

inline constexpr std::uint8_t kButtonStyles = 6;

// The opaque text colour of a button style as the toolkit's colour word; an unknown style
// takes style 0.
std::uint32_t button_text_color(std::uint8_t style);

// A button of the current window whose text goes through `fix_ellipsis`, drawn in the style's
// text colour; answers whether it was pressed.
bool styled_button(std::string_view text, std::uint8_t style);

// Without "…" the text as it is. Otherwise each "…" that starts the text or follows an ASCII
// or Cyrillic letter (U+0410..U+044F, U+0401, U+0451) becomes "..."; everything else, such as
// the ellipsis of a Japanese text, is kept.
std::string fix_ellipsis(std::string_view text);

}  // namespace yvex
