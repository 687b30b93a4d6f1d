#include <gtest/gtest.h>

#include <cmath>

#include "yvex_app/portmenu/menu_layout.hpp"

namespace {

using yvex::compute_menu_layout;
using yvex::LayoutKind;

TEST(MenuLayout, WideWindowGetsTheRightPanel) {
  const auto l = compute_menu_layout(1920, 1080, {0, 0, 0, 0}, 1, false, false);
  EXPECT_EQ(l.kind, LayoutKind::RightPanel);
  EXPECT_EQ(l.insets[2], 480u);  // the panel
  EXPECT_EQ(l.game_x, 0);
  EXPECT_EQ(l.game_width, 1440);
  EXPECT_EQ(l.game_height, 1080);
  EXPECT_FLOAT_EQ(l.menu_scale, 1);
}

TEST(MenuLayout, PortraitAndLowWindowsGetTheOverlay) {
  EXPECT_EQ(compute_menu_layout(1080, 1920, {0, 0, 0, 0}, 1, false, false).kind, LayoutKind::Overlay);
  EXPECT_EQ(compute_menu_layout(800, 800, {0, 0, 0, 0}, 1, false, false).kind, LayoutKind::Overlay);
  // 640 × 480 at scale 1: the menu unit is 0.6 pixels, so 480 pixels are 800 units, but the
  // panel leaves the picture too small.
  const auto small = compute_menu_layout(640, 480, {0, 0, 0, 0}, 1, false, false);
  EXPECT_EQ(small.kind, LayoutKind::Overlay);
  EXPECT_EQ(small.game_width, 640);
  // A height below 600 menu units.
  EXPECT_EQ(compute_menu_layout(2400, 340, {0, 0, 0, 0}, 1, false, false).kind, LayoutKind::Overlay);
}

TEST(MenuLayout, TouchOnAWideScreenGetsSidePanels) {
  const auto l = compute_menu_layout(2400, 1080, {0, 0, 0, 0}, 1, false, true);
  EXPECT_EQ(l.kind, LayoutKind::SidePanels);
  EXPECT_TRUE(l.touch);
  EXPECT_GE(l.game_x, 0);
  EXPECT_LE(l.game_x + l.game_width, 2400);
}

TEST(MenuLayout, IntegerScaleNeverRoundsToNothing) {
  const auto l = compute_menu_layout(400, 300, {0, 0, 0, 0}, 1, true, false);
  EXPECT_GT(l.game_width, 0);
  const auto big = compute_menu_layout(1500, 1100, {0, 0, 0, 0}, 1, true, false);
  EXPECT_EQ(std::fmod(big.game_width, 640.0f), 0.0f);
}

TEST(MenuLayout, BadGeometryGivesAFiniteLayout) {
  struct Case {
    std::uint32_t w, h;
    std::array<std::uint32_t, 4> insets;
    float scale;
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0, 0}, 1},
      {640, 480, {5000, 5000, 5000, 5000}, 1},
      {640, 480, {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX}, 1},
      {1920, 1080, {0, 0, 0, 0}, NAN},
      {1920, 1080, {0, 0, 0, 0}, 0},
      {1920, 1080, {0, 0, 0, 0}, -INFINITY},
  };
  for (const auto& c : cases) {
    for (bool touch : {false, true}) {
      const auto l = compute_menu_layout(c.w, c.h, c.insets, c.scale, false, touch);
      EXPECT_TRUE(std::isfinite(l.game_x) && std::isfinite(l.game_y)) << c.w << "x" << c.h;
      EXPECT_GE(l.game_width, 1) << c.w << "x" << c.h;
      EXPECT_GE(l.game_height, 1) << c.w << "x" << c.h;
      EXPECT_TRUE(std::isfinite(l.menu_scale) && l.menu_scale > 0);
      EXPECT_TRUE(std::isfinite(l.pixels_per_point) && l.pixels_per_point > 0);
      EXPECT_TRUE(std::isfinite(yvex::menu_zoom(l)) && yvex::menu_zoom(l) > 0);
    }
  }
}

}  // namespace
