#include <gtest/gtest.h>

#include <cmath>

#include "menu_gpu_rig.hpp"
#include "settings_screen_rig.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
namespace ssr = settings_screen_rig;

namespace {

// `over` premultiplied onto an opaque `under`, both 0xAARRGGBB.
std::array<int, 4> settings_blend(std::uint32_t over, std::uint32_t under, float layer_opacity = 1) {
  const double a = ((over >> 24) & 0xFF) / 255.0 * layer_opacity;
  auto c = [&](int shift) {
    return static_cast<int>(std::lround(((over >> shift) & 0xFF) * a + ((under >> shift) & 0xFF) * (1 - a)));
  };
  return {c(16), c(8), c(0), 255};
}

void expect_settings_pixel(const menu_gpu_rig::Picture& pic, float x, float y, std::array<int, 4> want, int tolerance = 2) {
  auto got = pic.at(x, y);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i], want[i], tolerance) << "at " << x << "," << y << " channel " << i;
  }
}

constexpr std::uint32_t kGamePicture = 0xFF40A060;

}  // namespace

TEST(SettingsScreenRender, BackdropPanelEdgesSeparatorAndAFadedRowAsOneLayer) {
  auto dev = menu_gpu_rig::open_device();
  ASSERT_TRUE(dev.has_value()) << "no EGL device";
  auto renderer = MenuRenderer::create(dev->device, dev->queue);
  ASSERT_TRUE(renderer.ok());
  ssr::SettingsRig rig(10, 0);  // the build's fonts
  // A known picture under the menu in place of the game.
  rig.menu.window_element().brush.set(solid(argb(kGamePicture)));
  rig.state().row_texts.set(ssr::texts({"Master volume", "Screen mode", "Text speed"}));
  rig.set_rows({ssr::setting("Master volume", 1), ssr::setting("Screen mode", 0, {"Window", "Full"}),
                ssr::setting("Text speed", 2), ssr::reset_line()});
  auto pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  pic.save("settings_screen.png");
  expect_settings_pixel(pic, 100, 100, settings_blend(kSettingsBackdrop, kGamePicture));
  expect_settings_pixel(pic, 510, 650, settings_blend(kSettingsPanel, kGamePicture));
  // The two edge lines at + 0 and + 3 (the renderer softens a 1 px line's neighbours).
  expect_settings_pixel(pic, 500, 650, settings_blend(kPanelEdge, kGamePicture));
  expect_settings_pixel(pic, 503, 650, settings_blend(kPanelEdgeInner, kGamePicture));
  const float reset_top = rig.rect(rig.row(3)).y;
  ASSERT_EQ(reset_top, std::floor(reset_top));
  expect_settings_pixel(pic, 700, reset_top, settings_blend(kRowSeparator, kSettingsPanel));
  expect_settings_pixel(pic, 700, reset_top + 3, settings_blend(kSettingsPanel, kGamePicture));
  expect_settings_pixel(pic, 700, reset_top - 3, settings_blend(kSettingsPanel, kGamePicture));
  const auto under_bar = pic.at(502, 650);  // the panel with the edge lines' soft sides

  // Row 0 lit and scrolled so that 80 % of it shows: drawn as one layer at about a third.
  std::vector<MenuEntry> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(ssr::setting("Row " + std::to_string(i), 1));
  rows.push_back(ssr::reset_line());
  rig.state().current_row.set(0);
  rig.set_rows(rows);
  const float h = rig.rect(rig.row(0)).h;
  rig.state().list_viewport_y.set(-0.2f * h);
  rig.update();
  ASSERT_NEAR(rig.row(0).visible_fraction.get(), 0.8f, 1e-5);
  ASSERT_NEAR(rig.row(0).opacity.get(), 1.0f / 3, 1e-4);
  ASSERT_NE(rig.row(0).frame().bar(), nullptr);
  pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  pic.save("settings_screen_faded.png");
  const float mid = rig.screen().list_top() + 0.3f * h;
  expect_settings_pixel(pic, 520, mid, settings_blend(0xFF000000 | kFrameLit, kSettingsPanel, 1.0f / 3));
  // The accent bar over the frame: the layer's own pixel (the bar) faded once over what lies
  // beneath, not the frame and the bar each faded on their own.
  const Rect bar = rig.rect(*rig.row(0).frame().bar());
  ASSERT_EQ(bar.x, 500);
  const std::uint32_t under = 0xFF000000u | static_cast<std::uint32_t>(under_bar[0] << 16 | under_bar[1] << 8 | under_bar[2]);
  expect_settings_pixel(pic, 502, mid, settings_blend(0xFF000000 | kFocusBar, under, 1.0f / 3), 1);
}
