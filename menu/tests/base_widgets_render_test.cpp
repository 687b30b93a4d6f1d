/*
 * Draws a window of base widgets on a GPU device and checks single pixels of the picture read
 * back. The widgets are mounted at fixed positions, one update follows, then the window is
 * rendered, and only then are pixels sampled, so the expected coordinates follow from the x, y,
 * width and height set before. Colours are compared as premultiplied RGBA, where a pixel nothing
 * has drawn on is all zeros.
 */
#include <gtest/gtest.h>

#include "base_widget_rig.hpp"
#include "menu_gpu_rig.hpp"
#include "yvex_menu/focus_frame.hpp"
#include "yvex_menu/glyph_badge.hpp"
#include "yvex_menu/renderer.hpp"
#include "yvex_menu/value_editor.hpp"

using namespace yvex::menu;
using base_widget_rig::entry_of;
using base_widget_rig::Rig;

namespace {

// The tolerance is inclusive and applies to each channel by itself, alpha included; 0 demands
// exact equality.
bool widget_near(std::array<int, 4> got, std::array<int, 4> want, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  }
  return true;
}

// A colour with an alpha as the canvas holds it: premultiplied.
std::array<int, 4> widget_premultiplied(std::uint32_t aarrggbb) {
  int a = static_cast<int>(aarrggbb >> 24);
  // Scales a channel by alpha and rounds to nearest. For 0x29CAC2D1 alpha is 41, so red is 202 *
  // 41 / 255 = 32.5, plus 0.5 and cut to 32; the whole result is {32, 31, 34, 41}.
  auto c = [&](int shift) { return static_cast<int>(((aarrggbb >> shift) & 0xFF) * a / 255.0 + 0.5); };
  return {c(16), c(8), c(0), a};
}

}  // namespace

TEST(BaseWidgetsRender, ShapesTextsAndFillsLandOnTheirPixels) {
  auto dev = menu_gpu_rig::open_device();
  ASSERT_TRUE(dev.has_value()) << "no EGL device";
  auto renderer = MenuRenderer::create(dev->device, dev->queue);
  ASSERT_TRUE(renderer.ok());
  Rig rig;
  rig.style().large_metrics.set(true);
  auto& tri = rig.mount<TriangleIcon>();
  tri.x.set(100);
  tri.y.set(100);
  tri.tint.set(rgb(0xFCFCFC));
  auto& arrow = rig.mount<LineArrow>();
  arrow.direction.set(1);
  arrow.tint.set(rgb(0xECE6F0));
  arrow.x.set(200);
  arrow.y.set(100);
  arrow.width.set(20);
  arrow.height.set(20);
  auto& glyph = rig.mount<MenuText>(rig.link());
  glyph.serif.set(false);
  glyph.text.set("I");
  glyph.size.set(64);
  glyph.color.set(rgb(0xFFFFFF));
  glyph.x.set(300);
  glyph.y.set(80);
  glyph.width.set(100);
  glyph.height.set(100);
  auto& frame = rig.mount<FocusFrame>(rig.link());
  frame.x.set(100);
  frame.y.set(300);
  frame.width.set(200);
  frame.height.set(40);
  frame.hovered.set(true);
  frame.soft_fill.set(true);
  auto& cap = rig.mount<GlyphBadge>(rig.link());
  cap.x.set(400);
  cap.y.set(300);
  cap.size.set(20);
  cap.glyph.set(HintPiece{"Esc", false});
  auto& bar = rig.mount<TrackBar>();
  bar.x.set(600);
  bar.y.set(300);
  bar.width.set(200);
  bar.height.set(40);
  bar.highlighted.set(true);
  MenuEntry half = entry_of(1);
  // Half of the 200 px bar puts the knob's centre at x = 600 + 100 = 700, the point sampled at the
  // end.
  half.fraction = 0.5f;
  bar.value.set(half);
  // The whole family side by side, for the eye.
  float row_y = 400;
  for (std::int32_t kind : {0, 1, 2}) {
    for (bool stepper : {false, true}) {
      // Only kind 0 is shown both ways, which gives four editors at y 400, 464, 528 and 592.
      if (kind != 0 && stepper) continue;
      auto& e = rig.mount<ValueEditor>(rig.link());
      MenuEntry v = entry_of(kind, {"Off", "Player", "All"}, 1);
      v.text = "80";
      v.suffix = "%";
      v.fraction = 0.8f;
      v.plain_value = "English";
      e.value.set(v);
      e.stepper.set(stepper);
      e.highlighted.set(kind == 1);
      e.font_size.set(20);
      e.x.set(100);
      e.y.set(row_y);
      e.width.set(520);
      e.height.set(48);
      row_y += 64;
    }
  }
  auto& pair = rig.mount<GlyphBadge>(rig.link());
  pair.x.set(700);
  pair.y.set(420);
  pair.size.set(20);
  pair.glyph.set(HintPiece{"\xE2\x86\x91\xE2\x86\x93", false});
  auto& circle = rig.mount<GlyphBadge>(rig.link());
  circle.x.set(760);
  circle.y.set(420);
  circle.size.set(20);
  circle.glyph.set(HintPiece{"A", true});
  rig.update();

  auto pic = menu_gpu_rig::render(*dev, *renderer.value(), rig.menu.window());
  // Four bytes per pixel. An empty picture would satisfy this equation too, hence the separate
  // check that follows.
  ASSERT_EQ(pic.px.size(), static_cast<std::size_t>(pic.w) * pic.h * 4);
  ASSERT_FALSE(pic.px.empty());
  // Saved before the pixel checks, so the picture is there to look at when one of them fails.
  pic.save("base_widgets.png");

  // The left triangle: solid inside, nothing beyond its upright edge or above its slope.
  EXPECT_TRUE(widget_near(pic.at(110, 107), {252, 252, 252, 255}, 2));
  EXPECT_TRUE(widget_near(pic.at(102, 101), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(widget_near(pic.at(114, 107), {0, 0, 0, 0}, 0));
  // The stroked arrow covers its shaft, not its box's corners.
  EXPECT_GT(pic.at(205, 109)[3] + pic.at(205, 110)[3], 200);
  for (auto [x, y] : {std::pair{200, 100}, std::pair{219, 100}, std::pair{200, 119}, std::pair{219, 119}}) {
    EXPECT_EQ(pic.at(x, y)[3], 0) << x << "," << y;
  }
  // The outlined stem: white inside, black just outside its left edge, no black inside.
  int mid = 130, first_white = -1, last_white = -1;
  for (int x = 300; x < 400; ++x) {
    auto p = pic.at(x, mid);
    // Only nearly opaque, nearly white pixels count, which leaves the blended edge out of the
    // stem's range.
    if (p[3] > 240 && p[0] > 240) {
      if (first_white < 0) first_white = x;
      last_white = x;
    }
  }
  // Fails when no white was found (-1), and keeps the two pixels read to the left within the
  // scanned range.
  ASSERT_GT(first_white, 301);
  bool black_outside = false;
  for (int x = first_white - 2; x < first_white; ++x) {
    auto p = pic.at(x, mid);
    // Alpha has to be tested as well, because a transparent pixel also has a red of 0.
    black_outside |= p[3] > 120 && p[0] < 80;
  }
  EXPECT_TRUE(black_outside);
  for (int x = first_white; x <= last_white; ++x) EXPECT_GT(pic.at(x, mid)[0], 200) << x;
  // The soft frame's two ends.
  EXPECT_TRUE(widget_near(pic.at(100, 320), widget_premultiplied(0x29CAC2D1), 3));
  EXPECT_TRUE(widget_near(pic.at(299, 320), widget_premultiplied(0x0ACAC2D1), 3));
  // The keycap's 1 px border and its empty inside.
  EXPECT_TRUE(widget_near(pic.at(400, 315), {0x6C, 0x64, 0x74, 255}, 24));
  EXPECT_LT(pic.at(402, 315)[3], 60);
  // The round knob: full at its centre, nothing at the corners of its box.
  EXPECT_TRUE(widget_near(pic.at(700, 320), {0xCA, 0xC2, 0xD1, 255}, 2));
  EXPECT_TRUE(widget_near(pic.at(700, 313), {0xCA, 0xC2, 0xD1, 255}, 2));
  // 692 to 707 by 312 to 327 is a 16 px square about the centre (700, 320).
  EXPECT_EQ(pic.at(692, 312)[3], 0);
  EXPECT_EQ(pic.at(707, 327)[3], 0);
}
