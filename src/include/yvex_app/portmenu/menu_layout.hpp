#pragma once
// Where the port menu goes beside or over the game picture: a pure function of the window's
// size, its safe-area insets, its scale factor, integer scaling and the touch flag.
#include <array>
#include <cstdint>

namespace yvex {

enum class LayoutKind : std::uint8_t { RightPanel = 0, Overlay = 1, SidePanels = 2 };

struct MenuLayout {
  std::array<std::uint32_t, 4> insets{};  // left, top, right, bottom of the game picture's area, pixels
  float game_x = 0, game_y = 0, game_width = 0, game_height = 0;  // pixels
  float menu_scale = 1;    // pixels per menu unit
  float window_scale = 1;  // the window's scale factor
  float pixels_per_point = 1;
  LayoutKind kind = LayoutKind::Overlay;
  bool touch = false;
};

// Never fails: a 0 × 0 window, insets wider than the window and a scale of 0 or NaN give a finite
// layout with at least one pixel of picture.
MenuLayout compute_menu_layout(std::uint32_t width, std::uint32_t height, const std::array<std::uint32_t, 4>& insets,
                               float scale_factor, bool integer_scale, bool touch);
// The toolkit zoom: menu scale ÷ window scale (1 when that is not a positive finite number).
float menu_zoom(const MenuLayout& layout);

}  // namespace yvex
