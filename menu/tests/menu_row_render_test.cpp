#include <gtest/gtest.h>

#include "list_widget_rig.hpp"
#include "menu_gpu_rig.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using base_widget_rig::Rig;

namespace {

bool list_pixel_near(std::array<int, 4> got, std::uint32_t rrggbb, int tolerance) {
  int want[4] = {static_cast<int>(rrggbb >> 16 & 0xFF), static_cast<int>(rrggbb >> 8 & 0xFF),
                 static_cast<int>(rrggbb & 0xFF), 255};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  }
  return true;
}

struct PixelCount {
  int bright = 0, dark = 0, ink = 0;
};

// Label-bright, outline-dark and any pixels off the lit frame's colour inside a rectangle.
PixelCount count_pixels(const menu_gpu_rig::Picture& pic, int x0, int y0, int x1, int y1) {
  PixelCount c;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      auto p = pic.at(static_cast<float>(x), static_cast<float>(y));
      if (list_pixel_near(p, 0xFCFCFC, 12)) ++c.bright;
      if (p[3] > 240 && p[0] < 30 && p[1] < 20 && p[2] < 20) ++c.dark;
      if (!list_pixel_near(p, 0x2C181B, 2)) ++c.ink;
    }
  }
  return c;
}

}  // namespace

TEST(ListWidgetsRender, ACurrentRowAndAShieldedOneUnderThePointer) {
  auto dev = menu_gpu_rig::open_device();
  ASSERT_TRUE(dev.has_value()) << "no EGL device";
  auto renderer = MenuRenderer::create(dev->device, dev->queue);
  ASSERT_TRUE(renderer.ok());
  Rig rig;
  const MenuEntry touch = list_widget_rig::row_entry(2, "Touch layout", {"Touch layout"});
  auto& lit = list_widget_rig::mounted_row(rig, touch, 100);
  lit.current.set(true);
  auto& shielded = list_widget_rig::mounted_row(rig, touch, 200);
  shielded.number.set(2);
  shielded.shielded.set(true);
  // The prompt under them, for the eye.
  list_widget_rig::mounted_prompt(rig, 300, 200);
  rig.update();

  auto pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  pic.save("list_widgets.png");
  // The selected frame and its 4 px bar at the left, 20 % to 80 % down the row.
  EXPECT_TRUE(list_pixel_near(pic.at(20, 105), 0x2C181B, 2));
  EXPECT_TRUE(list_pixel_near(pic.at(470, 150), 0x2C181B, 2));
  EXPECT_TRUE(list_pixel_near(pic.at(0, 130), 0xCAC2D1, 2));
  EXPECT_TRUE(list_pixel_near(pic.at(3, 130), 0xCAC2D1, 2));
  EXPECT_TRUE(list_pixel_near(pic.at(5, 130), 0x2C181B, 2));  // edges are smoothed over one pixel
  EXPECT_TRUE(list_pixel_near(pic.at(2, 110), 0x2C181B, 2));
  // The outlined label inside the label column, the chevron inside the last font size.
  PixelCount column = count_pixels(pic, 40, 102, 420, 158);
  EXPECT_GT(column.bright, 20);
  EXPECT_GT(column.dark, 20);
  // Nothing between the bar and the column, nothing after the content box.
  EXPECT_EQ(count_pixels(pic, 6, 100, 40, 160).ink + count_pixels(pic, 440, 100, 480, 160).ink, 0);
  // The chevron's light strokes, and nothing of the label, in the last font size.
  PixelCount chevron = count_pixels(pic, 420, 102, 440, 158);
  EXPECT_GT(chevron.ink, 5);
  EXPECT_EQ(chevron.bright + chevron.dark, 0);
  bool chevron_colour = false;
  for (int y = 102; y < 158; ++y) {
    for (int x = 420; x < 440; ++x) chevron_colour |= list_pixel_near(pic.at(x, y), 0x9A93A6, 12);
  }
  EXPECT_TRUE(chevron_colour);
  // Shielded under a resting pointer in pointer mode: no hover fill; without the shield, one.
  rig.style().input_mode.set(1);
  rig.move(460, 230);
  rig.update();
  pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  EXPECT_EQ(pic.at(460, 205)[3], 0);
  EXPECT_FALSE(shielded.hovered.get());
  shielded.shielded.set(false);
  rig.update();
  pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  ASSERT_FALSE(pic.px.empty());
  EXPECT_TRUE(list_pixel_near(pic.at(460, 205), 0x2C181B, 2));
}
