/*
 * Renders the HUD pass over a plain grey picture and checks single pixels against blends worked
 * out by hand, along with the geometry of the input panel. Each test builds a view, attaches a
 * pass that owns it and renders a 640 by 480 frame. A uniform background makes the expected
 * colours simple to compute: white shows dark boxes, black shows light marks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "yvex_testkit/render.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
using tk::Pixel;

namespace {

// The reference is taken before the pointer is moved and stays valid while gfx owns the pass.
// Attaching again replaces the pass, so a reference from an earlier call must not be used
// afterwards.
PortHudPass& attach(yvex_render::Gfx& gfx, PortHudView view) {
  auto pass = std::make_unique<PortHudPass>(UiLanguage::English);
  pass->view = std::move(view);
  auto& ref = *pass;
  gfx.port_hud_pass = std::move(pass);
  return ref;
}

// The game picture filled with one grey level, the HUD over it.
yvex_render::RgbaImage hud_frame(yvex_render::Gfx& gfx, std::uint8_t grey) {
  auto list = tk::frame_list();
  yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::SolidRect{0, 0, 640, 480, tk::rgba(grey, grey, grey)}});
  tk::end_frame(list);
  return yvex_render::render_to_target(gfx, list, std::pair{640u, 480u});
}

// Corner 0 is the top left, where the pixel positions used below lie. The area matches the frame,
// so panel coordinates equal image coordinates.
PortHudView input_view(float opacity, std::uint16_t keys) {
  PortHudView v;
  v.input_corner = 0;
  v.input_opacity = opacity;
  v.input_keys = keys;
  v.area = {0, 0, 640, 480};
  return v;
}

// Upper bounds are exclusive; an empty rectangle gives 0.
int max_red(const yvex_render::RgbaImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  int m = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) m = std::max(m, tk::pixel_at(img, x, y).r);
  return m;
}

}  // namespace

TEST(PortHudPass, TheInputPanelFollowsTheAreaHeight) {
  EXPECT_EQ(input_panel_rect(0, {0, 0, 640, 480}), (std::array<float, 4>{7.5f, 7.5f, 144, 51}));
  // The unit stops growing at 36 and shrinking at 10, which keeps the panel usable for very tall
  // or very small areas.
  EXPECT_FLOAT_EQ(input_display_unit(2000), 36);
  EXPECT_FLOAT_EQ(input_display_unit(100), 10);
  // Corner 3 is the bottom right, and the area's own offset is added: x is 10 + 640 - 144 - 7.5 =
  // 498.5 and y is 20 + 480 - 51 - 7.5 = 441.5.
  const auto br = input_panel_rect(3, {10, 20, 640, 480});
  EXPECT_FLOAT_EQ(br[0], 10 + 640 - 144 - 7.5f);
  EXPECT_FLOAT_EQ(br[1], 20 + 480 - 51 - 7.5f);
}

TEST(PortHudPass, HeldKeysLightTheirArrowAndBox) {
  YVEX_NEED_GFX(gfx);
  // Bit 1 is SHOT and bit 16 is up, so one arrow and one box light while their neighbours serve as
  // the unlit comparison.
  attach(*gfx, input_view(1, 1 | 16));
  const auto img = hud_frame(*gfx, 255);
  // The panel: black at alpha 140 over white.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 149, 33), Pixel{115, 115, 115, 255}, 2));
  // The up arrow lit in the accent at alpha 229 over the panel; the down arrow unlit.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 33, 19), Pixel{241, 120, 155, 255}, 3));
  // Unlit parts are slightly lighter than the panel: 140 against 115.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 33, 47), Pixel{140, 140, 140, 255}, 3));
  // SHOT lit, BOMB not.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 70, 16), Pixel{241, 120, 155, 255}, 3));
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 114, 16), Pixel{140, 140, 140, 255}, 3));
  // Outside the panel the picture is untouched.
  EXPECT_EQ(tk::pixel_at(img, 300, 200), (Pixel{255, 255, 255, 255}));
}

// SHOT is held here, yet its box stays black, so opacity zero removes the lit fill as well. The
// labels keep a minimum alpha of 0.4: 255 * 0.4 is 102, and the limit of 103 allows one step of
// rounding.
TEST(PortHudPass, AtOpacityZeroOnlyTheLabelsShow) {
  YVEX_NEED_GFX(gfx);
  attach(*gfx, input_view(0, 1));
  const auto img = hud_frame(*gfx, 0);
  EXPECT_EQ(tk::pixel_at(img, 149, 33), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(tk::pixel_at(img, 70, 16), (Pixel{0, 0, 0, 255}));
  const int label = max_red(img, 64, 12, 104, 32);  // the SHOT box
  EXPECT_GT(label, 40);
  EXPECT_LE(label, 103);  // white at alpha 0.4
}

TEST(PortHudPass, TheNowPlayingToastMovesBelowTheInputPanel) {
  YVEX_NEED_GFX(gfx);
  // Finds the toast by walking down column 17 until the colour of its box appears, and returns
  // that row, or -1 if there is none.
  const auto toast_top = [&](std::uint8_t corner) {
    PortHudView v = input_view(1, 0);
    v.input_corner = corner;
    v.now_playing = "Now playing: A";
    attach(*gfx, v);
    const auto img = hud_frame(*gfx, 255);
    for (std::uint32_t y = 0; y < 200; ++y) {
      // The panel covers rows 7.5 to 58.5 in corner 0, so the search skips down to row 61 and
      // cannot mistake the panel for the toast.
      if (y > 60 || corner != 0) {
        if (tk::near(tk::pixel_at(img, 17, y), Pixel{85, 85, 85, 255}, 3)) return static_cast<int>(y);
      }
    }
    return -1;
  };
  const int alone = toast_top(kInputDisplayOff);
  const int below = toast_top(0);
  // A missing toast would give -1 and make the difference below meaningless.
  ASSERT_GE(alone, 0);
  EXPECT_NEAR(below - alone, 63, 1);
}

TEST(PortHudPass, ThePauseButtonShowsPlayWhilePaused) {
  YVEX_NEED_GFX(gfx);
  PortHudView v;
  v.area = {0, 0, 640, 480};
  v.buttons = layout_transport_bar({640, 480, 1, {}});
  // Button 1 is the pause toggle. The 200-wide bar is centred in 640, so it starts at x 220.
  const auto& pause = (*v.buttons)[1];
  const auto cx = static_cast<std::uint32_t>(pause.x + pause.width / 2);
  const auto cy = static_cast<std::uint32_t>(pause.y + pause.height / 2);
  v.paused = true;
  attach(*gfx, v);
  EXPECT_GT(tk::pixel_at(hud_frame(*gfx, 0), cx - 2, cy).r, 200);  // the play triangle
  v.paused = false;
  attach(*gfx, v);
  const auto running = hud_frame(*gfx, 0);
  // The centre must be dark while running, whereas the play triangle covers it when paused; this
  // tells the two symbols apart.
  EXPECT_LT(tk::pixel_at(running, cx, cy).r, 80);  // between the two bars
  EXPECT_GT(tk::pixel_at(running, cx + 4, cy).r, 200);
}

TEST(PortHudPass, AnEmptyViewDrawsNothing) {
  YVEX_NEED_GFX(gfx);
  auto& pass = attach(*gfx, PortHudView{});
  hud_frame(*gfx, 0);
  // An empty view must return before a renderer is created. The same pass then gets a message and
  // creates one on its next frame.
  EXPECT_FALSE(pass.gui.renderer);
  pass.view.save_failure = "Could not save score.dat: disk full";
  const auto img = hud_frame(*gfx, 0);
  EXPECT_TRUE(pass.gui.renderer);
  // The dark red box sits 1.5 sizes above the bottom, centred.
  EXPECT_GT(tk::pixel_at(img, 320, 480 - 30).r, 60);
}
