#include "yvex_app/input/overlay/gui_widgets.hpp"

#include <imgui.h>

#include <array>

#include "yvex_app/input/overlay/overlay_gui.hpp"

namespace yvex {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr std::array<Rgb, kButtonStyles> kStyleText{{
    {252, 252, 252}, {196, 188, 203}, {236, 192, 195}, {52, 198, 250}, {237, 225, 239}, {245, 225, 239},
}};

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The code point at `i` and its length in bytes; a broken sequence counts as one byte that is
// no character of any script (it is copied as it is).
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size() || b >= 0xF8) return {kNoCharacter, 1};
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return {kNoCharacter, 1};
    c = (c << 6) | (t & 0x3F);
  }
  return {c, n};
}

bool takes_plain_ellipsis(char32_t previous) {
  return previous < 0x80 || (previous >= 0x410 && previous <= 0x44F) || previous == 0x401 || previous == 0x451;
}

}  // namespace

std::uint32_t button_text_color(std::uint8_t style) {
  const Rgb c = kStyleText[style < kButtonStyles ? style : 0];
  return gui_color(c.r, c.g, c.b, 255);
}

bool styled_button(std::string_view text, std::uint8_t style) {
  const std::string label = fix_ellipsis(text);
  ImGui::PushStyleColor(ImGuiCol_Text, button_text_color(style));
  const bool pressed = ImGui::Button(label.c_str());
  ImGui::PopStyleColor();
  return pressed;
}

std::string fix_ellipsis(std::string_view text) {
  if (text.find(kEllipsis) == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  // The start of the text counts as a plain letter before it.
  char32_t previous = 'a';
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, n] = decode(text, i);
    if (c == 0x2026 && takes_plain_ellipsis(previous)) {
      out += "...";
    } else {
      out.append(text.substr(i, n));
    }
    previous = c;
    i += n;
  }
  return out;
}

}  // namespace yvex
