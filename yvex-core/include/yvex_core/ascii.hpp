#pragma once
// The ASCII/text manager.
#include <array>
#include <cstdint>
#include <vector>

#include "yvex_core/anmvm.hpp"

namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct AsciiManager {
  bool operator==(const AsciiManager&) const = default;
};

// The glyph codes of a popup's number, least significant digit first; none = a free entry.
struct PopupGlyphs {
  std::array<std::uint8_t, 24> codes{};
  std::uint8_t size = 0;
  bool empty() const { return size == 0; }
  bool operator==(const PopupGlyphs&) const = default;
};

// A number that rises from a collected item; the ASCII manager ages and draws it.
struct ValuePopup {
  PopupGlyphs digits;
  float x = 0, y = 0;  // screen coordinates
  std::uint32_t colour = 0;  // 0xAARRGGBB
  FrameClock timer;
  bool operator==(const ValuePopup&) const = default;
};

inline constexpr std::size_t kSmallValuePopups = 720, kBigValuePopups = 3;
inline constexpr std::size_t kValuePopups = kSmallValuePopups + kBigValuePopups;
// The glyph of a minus sign in a popup.
inline constexpr std::uint8_t kPopupMinusGlyph = 10;

// The play-field overlay: the popups shared by the play-field objects and the ASCII manager.
struct FieldOverlay {
  // Entries 0..719 are the small ring, 720..722 the big one.
  std::vector<ValuePopup> value_popups = std::vector<ValuePopup>(kValuePopups);
  std::uint64_t value_cursor = 0;      // 0..719
  std::uint64_t big_value_cursor = 0;  // 0..2
  // The gauge bar: its sprites and its place (1 shown, 2 moved aside, 3 back).
  std::vector<AnmVm> gauge_sprites;
  std::int32_t gauge_state = 0;
  bool operator==(const FieldOverlay&) const = default;
};

// The glyphs of a value popup: a negative value is the single minus glyph.
PopupGlyphs value_popup_digits(std::int32_t value);
// The next entry of the small ring (or the big one) shows `value` at the item's place.
void push_value_popup(FieldOverlay& overlay, float x, float y, std::int32_t value, std::uint32_t colour);
void push_big_value_popup(FieldOverlay& overlay, float x, float y, std::int32_t value, std::uint32_t colour);

}  // namespace yvex_core
