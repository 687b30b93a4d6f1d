// The value popups of the play-field overlay: the two rings the items write into, and the
// clearing of every popup at a stage's start.
#include "yvex_core/ascii.hpp"

namespace yvex_core {
namespace {

void fill_popup(ValuePopup& p, float x, float y, std::int32_t value, std::uint32_t colour) {
  p.digits = value_popup_digits(value);
  p.x = x + 32.0f;
  p.y = y + 16.0f;
  p.colour = colour;
  p.timer = kFreshClock;
}

}  // namespace

PopupGlyphs value_popup_digits(std::int32_t value) {
  PopupGlyphs g;
  if (value < 0) {
    g.codes[g.size++] = kPopupMinusGlyph;
    return g;
  }
  auto v = static_cast<std::uint32_t>(value);
  do {
    g.codes[g.size++] = static_cast<std::uint8_t>(v % 10);
    v /= 10;
  } while (v != 0);
  return g;
}

void push_value_popup(FieldOverlay& overlay, float x, float y, std::int32_t value, std::uint32_t colour) {
  const std::uint64_t i = overlay.value_cursor % kSmallValuePopups;
  overlay.value_cursor = (i + 1) % kSmallValuePopups;
  fill_popup(overlay.value_popups.at(i), x, y, value, colour);
}

void push_big_value_popup(FieldOverlay& overlay, float x, float y, std::int32_t value, std::uint32_t colour) {
  const std::uint64_t i = overlay.big_value_cursor % kBigValuePopups;
  overlay.big_value_cursor = (i + 1) % kBigValuePopups;
  fill_popup(overlay.value_popups.at(kSmallValuePopups + i), x, y, value, colour);
}

void clear_popup_rings(FieldOverlay& overlay) {
  for (auto& p : overlay.value_popups) p.digits = {};
  for (auto& p : overlay.score_popups) p.digits = {};
  overlay.value_cursor = 0;
  overlay.big_value_cursor = 0;
}

}  // namespace yvex_core
