/*
 * Draws the whole card screen through a GPU renderer and checks single pixels of the overlay and
 * side layouts. The expected colours are computed on the CPU by the helpers below, which
 * premultiply and blend as the canvas does, while the sample positions come from the screen's own
 * layout. Unlike the panel rig, CardRig::set_layout only writes the property, so each test must
 * call update before it renders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <yvex_testkit/render.hpp>

#include "card_screen_rig.hpp"
#include "menu_gpu_rig.hpp"
#include "yvex_menu/card_decorations.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using card_screen_rig::CardRig;
using card_screen_rig::layout_of_mode;

namespace {

using CardPixel = std::array<int, 4>;

// A colour of #AARRGGBB premultiplied, as the canvas holds it.
CardPixel card_premul(std::uint32_t argb_value) {
  Color c = argb(argb_value);
  // At alpha 128 a channel of 200 becomes 200 × 128 / 255, rounded to 100; alpha itself stays as
  // it is.
  auto p = [&](std::uint8_t v) { return static_cast<int>(std::lround(v * c.a / 255.0)); };
  return {p(c.r), p(c.g), p(c.b), c.a};
}

// Premultiplied "over".
CardPixel card_over(CardPixel src, CardPixel dst) {
  CardPixel out{};
  // Alpha goes through the same formula as the colours: 90 over 100 gives 90 + 100 × 165 / 255,
  // rounded to 155.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(std::lround(src[i] + dst[i] * (1 - src[3] / 255.0)));
  return out;
}

// Every channel, alpha included, must be within the tolerance on its own; differences are not
// summed.
bool card_near(CardPixel a, CardPixel b, int tolerance = 2) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

std::string card_text(CardPixel p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

}  // namespace

TEST(CardScreenRender, OverlayShadowOverTheShade) {
  menu_gpu_rig::DeviceRenderer gpu;
  ASSERT_TRUE(gpu.open()) << "no EGL device";
  CardRig rig(nullptr, true);
  rig.set_layout(layout_of_mode(1));
  rig.update();
  auto pic = menu_gpu_rig::render(*gpu.dev, *gpu.renderer, rig.menu.window());
  ASSERT_EQ(pic.px.size(), 1280u * 720u * 4u);
  pic.save("card_screen_overlay.png");
  const CardLayout l = rig.screen().layout.get();
  const CardPixel shade = card_premul(kFieldShadeColor);
  const CardPixel flat = card_over(card_premul(kPanelShadowInner), shade);
  float cx = l.overlay_box_x + l.overlay_box_width / 2, cy = l.overlay_top + l.overlay_list_height / 2;
  // Half the box's diagonal, so the corners lie at the full radius. The samples below reach at
  // most 0.4 of it, the diagonal one about 0.396.
  float radius = std::hypot(l.overlay_box_width / 2, l.overlay_list_height / 2);
  // Inside 45 % of the radius the shadow is flat over the shade.
  for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{0.4f, 0.0f}, std::pair{0.0f, -0.4f}, std::pair{-0.28f, 0.28f}}) {
    CardPixel p = pic.at(cx + dx * radius, cy + dy * radius);
    EXPECT_TRUE(card_near(p, flat)) << dx << " " << dy << ": " << card_text(p) << " want " << card_text(flat);
  }
  // At the shadow's corners the shade alone.
  for (auto [x, y] : {std::pair{l.overlay_box_x + 1, l.overlay_top + 1},
                      std::pair{l.overlay_box_x + l.overlay_box_width - 2, l.overlay_top + l.overlay_list_height - 2}}) {
    // These points lie a pixel or so inside the corners, where a trace of the gradient may remain,
    // hence the wider tolerance.
    EXPECT_TRUE(card_near(pic.at(x, y), shade, 3)) << card_text(pic.at(x, y));
  }
  // Outside the play field nothing of the screen: no backdrop in this layout.
  EXPECT_EQ(pic.at(l.playfield_x - 5, 300), (CardPixel{0, 0, 0, 0}));
}

TEST(CardScreenRender, SideFillLinesAndTheRightAlignedTitle) {
  menu_gpu_rig::DeviceRenderer gpu;
  ASSERT_TRUE(gpu.open()) << "no EGL device";
  CardRig rig(nullptr, true);
  rig.set_layout(layout_of_mode(0));
  rig.card().title.set("Paused");
  // A hidden text where nothing else draws: it must not show.
  rig.card().confirm_question.set(std::string(200, 'W'));
  rig.update();
  auto pic = menu_gpu_rig::render(*gpu.dev, *gpu.renderer, rig.menu.window());
  ASSERT_EQ(pic.px.size(), 1280u * 720u * 4u);
  pic.save("card_screen_side.png");
  CardScreen& s = rig.screen();
  const CardLayout l = s.layout.get();
  const CardPixel fill{0x17, 0x0C, 0x0D, 255};
  EXPECT_EQ(pic.at(l.game_right, 300), (CardPixel{0x5A, 0x40, 0x38, 255}));
  EXPECT_EQ(pic.at(l.game_right + 3, 300), (CardPixel{0x33, 0x22, 0x1F, 255}));
  // Ten pixels in is past both edge lines, which start at 0 and 3.
  EXPECT_EQ(pic.at(l.game_right + 10, 300), fill);
  // Left of the game view's edge only the backdrop, the hidden texts never drawn.
  const CardPixel backdrop = card_premul(kCardBackdrop);
  int off = 0;
  for (float y = 0; y < 60; ++y) {
    // The hidden texts are centred across the window, so this span crosses their column; every
    // third pixel is enough to meet wide glyphs.
    for (float x = 300; x < 900; x += 3) off += card_near(pic.at(x, y), backdrop, 1) ? 0 : 1;
  }
  EXPECT_EQ(off, 0);

  // The title: bright glyphs with a black ring, right-aligned in the text column.
  float top = s.title_block_y.get(), bottom = top + s.title->height.get();
  // If no title pixel is found, right stays at -1 and the check against the column's edge fails.
  float right = -1, left = 1e9f;
  int bright = 0, ring = 0;
  for (float y = top; y < bottom; ++y) {
    // Starts beyond the two edge lines, which would otherwise count as title pixels and pull left
    // to the border.
    for (float x = l.game_right + 5; x < 1280; ++x) {
      CardPixel p = pic.at(x, y);
      if (p == fill) continue;
      right = std::max(right, x);
      left = std::min(left, x);
      bright += p[0] > 0xE0 ? 1 : 0;
      // The fill's red is 0x17, so a limit of 0x08 keeps plain background out of the ring count.
      ring += p[0] < 0x08 && p[3] == 255 ? 1 : 0;
    }
  }
  EXPECT_GT(bright, 20);
  EXPECT_GT(ring, 20);
  float column_right = l.panel_x + l.panel_width;
  EXPECT_NEAR(right, column_right, 4);
  // A title aligned to the left would begin near panel_x and fail here, even if it were long
  // enough to reach the right edge.
  EXPECT_GT(left, l.panel_x + l.panel_width / 3);
}
