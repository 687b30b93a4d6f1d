/*
 * Renders the settings screen over a known flat colour and compares single pixels with the
 * header's colour constants. The element rectangles from the rig say where to look, and the
 * helpers measure how far a pixel is from the expected colour. The test draws the panel header
 * first, then switches the same rig to the wide layout and draws the side strip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "menu_gpu_rig.hpp"
#include "settings_screen_rig.hpp"
#include "yvex_menu/renderer.hpp"
#include "yvex_menu/settings_header.hpp"

using namespace yvex::menu;
namespace ssr = settings_screen_rig;

namespace {

// Opaque ARGB painted behind the whole screen, so the result of dimming it can be calculated.
constexpr std::uint32_t kHeaderGamePicture = 0xFF40A060;

// The largest difference in any one channel, from 0 to 255. Alpha is ignored on both sides: (250,
// 252, 255) against 0xFCFCFC gives 3.
int colour_distance(const std::array<int, 4>& got, std::uint32_t rrggbb) {
  const int r = (rrggbb >> 16) & 0xFF, g = (rrggbb >> 8) & 0xFF, b = rrggbb & 0xFF;
  return std::max({std::abs(got[0] - r), std::abs(got[1] - g), std::abs(got[2] - b)});
}

// The pixel of a rectangle (window pixels) nearest to a colour, and how far it is from it.
int nearest_in(const menu_gpu_rig::Picture& pic, Rect r, std::uint32_t rrggbb) {
  // Above any real distance, so a rectangle that is empty or wholly outside the picture returns
  // 1000 and fails every "at most" check.
  int best = 1000;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(pic.w) || y >= static_cast<int>(pic.h)) continue;
      best = std::min(best, colour_distance(pic.at(static_cast<float>(x), static_cast<float>(y)), rrggbb));
    }
  }
  return best;
}

// Source-over blending onto an opaque colour, returned as RGBA. 0x80000000 over 0xFF40A060 has a =
// 128 / 255 and gives (32, 80, 48).
std::array<int, 4> header_blend(std::uint32_t over, std::uint32_t under) {
  const double a = ((over >> 24) & 0xFF) / 255.0;
  auto c = [&](int shift) {
    return static_cast<int>(std::lround(((over >> shift) & 0xFF) * a + ((under >> shift) & 0xFF) * (1 - a)));
  };
  return {c(16), c(8), c(0), 255};
}

void write_page(ssr::SettingsRig& rig) {
  SettingsScreenState& st = rig.state();
  st.heading.set("Settings");
  st.caption.set("Port options");
  st.paused_title.set("Paused");
  st.back_glyph.set("X");
  st.prev_tab_glyph.set("Q");
  st.next_tab_glyph.set("E");
  st.device_line.set("Keyboard");
  st.tabs.set(ssr::texts({"Sound", "Video", "Input"}));
  st.current_tab.set(1);
  st.current_row.set(0);
  rig.state().row_texts.set(ssr::texts({"Volume"}));
  rig.set_rows({ssr::setting("Volume", 1), ssr::reset_line()});
}

}  // namespace

TEST(SettingsHeaderRender, TabsUnderlineBackBadgeAndTheSideStrip) {
  auto dev = menu_gpu_rig::open_device();
  ASSERT_TRUE(dev.has_value()) << "no EGL device";
  auto renderer = MenuRenderer::create(dev->device, dev->queue);
  ASSERT_TRUE(renderer.ok());
  ssr::SettingsRig rig(10, 0);  // the build's fonts
  rig.menu.window_element().brush.set(solid(argb(kHeaderGamePicture)));
  write_page(rig);
  // This header and its tab buttons exist only in the panel layout, so everything read through
  // them comes before the switch to wide targets.
  PanelHeader& top = *rig.screen().panel_header();
  auto pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  pic.save("settings_header.png");

  auto tabs = top.tabs().buttons();
  ASSERT_EQ(tabs.size(), 3u);
  // The selected tab: its underline 2 px high at h − 6, under a #FCFCFC label.
  const Rect tab = rig.rect(*tabs[1]), line = rig.rect(tabs[1]->underline());
  EXPECT_FLOAT_EQ(line.y, tab.y + tab.h - 6);
  EXPECT_FLOAT_EQ(line.h, 2);
  // Rounding up skips a row the line covers only in part. A line from 100.4 to 102.4 is sampled at
  // row 101, and row 104, three further down, is clear of it.
  const float line_row = std::ceil(line.y);
  EXPECT_LE(colour_distance(pic.at(line.x + line.w / 2, line_row), kTabUnderline), 2);
  EXPECT_GT(colour_distance(pic.at(line.x + line.w / 2, line_row + 3), kTabUnderline), 40);
  // Glyph edges are blended with the panel, so the closest pixel in the label's box is judged
  // instead of a fixed point.
  EXPECT_LE(nearest_in(pic, rig.rect(tabs[1]->text()), kTabSelected), 3);
  // An unselected label in the dim colour, and no underline under it.
  EXPECT_LE(nearest_in(pic, rig.rect(tabs[0]->text()), kTabUnselected), 3);
  // The check before this one finds the dim colour in the same box, which shows that the box holds
  // pixels at all.
  EXPECT_GT(nearest_in(pic, rig.rect(tabs[0]->text()), kTabSelected), 30);
  const Rect dim_line = rig.rect(tabs[0]->underline());
  // The underline element still has a rectangle here, but the pixel inside it must show the bare
  // panel.
  EXPECT_LE(colour_distance(pic.at(dim_line.x + dim_line.w / 2, std::ceil(dim_line.y)), kSettingsPanel & 0xFFFFFF), 2);
  // The back badge's 1 px border left of the back label.
  ASSERT_NE(top.back().badge(), nullptr);
  const Rect badge = rig.rect(*top.back().badge()), label = rig.rect(top.back().text());
  EXPECT_LT(badge.x + badge.w, label.x);
  // A 3 × 3 patch around the left edge at mid height finds the border even when the badge starts
  // at a fractional x.
  EXPECT_LE(nearest_in(pic, Rect{badge.x - 1, badge.y + badge.h / 2 - 1, 3, 3}, kBadgeBorder), 12);

  // The side strip: #170C0D up to game-x with the edge line at game-x − 1, the dimmed game after.
  SettingsLayout wide = ssr::wide_page();
  wide.game_x = 400;
  wide.left_margin = 20;
  wide.side_width = 344;
  record_property_set(rig.state().layout, wide);
  // The layout and the style change together before one update, which replaces the panel header
  // with the side header.
  rig.style().wide_targets.set(true);
  rig.update();
  ASSERT_NE(rig.screen().side_header(), nullptr);
  pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  pic.save("settings_side_header.png");
  // The column ends at 20 + 344 = 364, so x = 395 shows plain strip with no text over it.
  EXPECT_LE(colour_distance(pic.at(395, 600), kHeaderBackground & 0xFFFFFF), 2);
  EXPECT_LE(colour_distance(pic.at(399, 600), kHeaderEdge & 0xFFFFFF), 2);
  const auto dimmed = header_blend(kSettingsBackdrop, kHeaderGamePicture);
  const auto after = pic.at(402, 600);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], dimmed[i], 2) << i;
}
