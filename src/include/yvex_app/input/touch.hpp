#pragma once
// The on-screen touch control layout, its built-in default and its text form.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yvex {

enum class TouchControlKind : std::uint8_t {
  Move = 0,
  Stick = 1,
  Shot = 2,
  Bomb = 3,
  Focus = 4,
  Pause = 5,
  Skip = 6,
  Auto = 7,
  Menu = 8,
};

// Names in the text form, indexed by kind value.
inline constexpr std::string_view kTouchControlNames[9] = {"move",  "stick", "shot", "bomb", "focus",
                                                           "pause", "skip",  "auto", "menu"};

struct TouchControl {
  float x = 0;        // centre, fraction of the screen width
  float y = 0;        // centre, fraction of the screen height
  float w = 0;        // move: fraction of the width; others: diameter in millimetres
  float h = 0;        // move: fraction of the height; others: kept, equal to w by default
  float opacity = 1;  // 0..1
  TouchControlKind kind = TouchControlKind::Move;
  bool visible = true;
};

struct TouchLayout {
  std::vector<TouchControl> landscape;
  std::vector<TouchControl> portrait;
};

TouchLayout default_touch_layout();
// The default, mirrored for the left-hand button side.
TouchLayout side_default_layout(bool left);
// x := round((1 − x) × 10000) / 10000 for every control, ties away from zero.
void mirror_layout(TouchLayout& layout);
// Controls joined by ";", each "name,x,y,w,h,opacity,visible" with shortest round-trip numbers.
std::string touch_control_text(std::span<const TouchControl> controls);
// The empty text for the side's default, else "L:{}|P:{}".
std::string touch_layout_text(const TouchLayout& layout, bool left);

// Shortest decimal that reads back as the same 32-bit float, never with an exponent.
std::string shortest_f32_text(float v);

}  // namespace yvex
