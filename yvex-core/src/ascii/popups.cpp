// The value popups of the play-field overlay (the two rings the items write into, cleared at a
// stage's start) and the boss markers the enemy side moves.
#include "yvex_core/ascii.hpp"

namespace yvex_core {
namespace {

void fill_popup(ValuePopup& p, float x, float y, std::int32_t value, std::uint32_t colour) {
  p.digits = value_popup_digits(value);
  // The offsets turn play-field coordinates into screen ones; the field starts at (32, 16).
  p.x = x + 32.0f;
  p.y = y + 16.0f;
  p.colour = colour;
  p.timer = kFreshClock;
}

}  // namespace

PopupGlyphs value_popup_digits(std::int32_t value) {
  PopupGlyphs g;
  // Any negative value is shown as the single minus glyph, without digits.
  if (value < 0) {
    g.codes[g.size++] = kPopupMinusGlyph;
    return g;
  }
  auto v = static_cast<std::uint32_t>(value);
  // Digits are stored units first, so 305 becomes 5, 0, 3. Zero yields one digit, and the largest
  // value needs ten codes.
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
  // Both kinds share one array: small popups use the first kSmallValuePopups entries, big ones
  // those after it. Separate cursors keep one kind from overwriting the other.
  fill_popup(overlay.value_popups.at(kSmallValuePopups + i), x, y, value, colour);
}

// Emptying the digits is what retires an entry. The cursors of the two value rings go back to 0;
// score_cursor stays where it is.
void clear_popup_rings(FieldOverlay& overlay) {
  for (auto& p : overlay.value_popups) p.digits = {};
  for (auto& p : overlay.score_popups) p.digits = {};
  overlay.value_cursor = 0;
  overlay.big_value_cursor = 0;
}

void show_boss_marker(FieldOverlay& overlay, std::uint32_t boss_index) {
  if (boss_index < overlay.marker_sprites.size()) overlay.marker_sprites[boss_index].pending_interrupt = 1;
}

void hide_boss_marker(FieldOverlay& overlay, std::uint32_t boss_index) {
  if (boss_index >= overlay.marker_sprites.size()) return;
  AnmVm& vm = overlay.marker_sprites[boss_index];
  vm.pending_interrupt = 2;
  // The x of -999 lies outside the range draw_pass1 draws, so the marker stays hidden until it is
  // placed again.
  vm.pos = Vec3f{-999.0f, -999.0f, 0.0f};
}

void place_boss_marker(FieldOverlay& overlay, std::uint32_t boss_index, float x, std::uint8_t mode) {
  if (boss_index >= overlay.marker_sprites.size()) return;
  // x is a screen position; draw_pass1 takes 32 off before comparing it with the player.
  overlay.marker_sprites[boss_index].pos = Vec3f{x, 472.0f, 0.0f};
  if (boss_index < overlay.marker_modes.size()) overlay.marker_modes[boss_index] = mode;
}

}  // namespace yvex_core
