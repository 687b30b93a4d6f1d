/*
 * Paints touch controls over a black frame and checks fill, rim and lit colours, the label rules,
 * and extreme control sizes. The pixel tests attach a pass, give it a frame and render; a frame is
 * used up by one render, so each picture needs a new one. The size test skips the renderer and
 * drives an ImGui frame by hand.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <limits>

#include "yvex_app/input/overlay/touch_overlay_pass.hpp"
#include "yvex_testkit/render.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
using tk::Pixel;
using K = TouchControlKind;

namespace {

yvex_render::RgbaImage touch_frame(yvex_render::Gfx& gfx) {
  auto list = tk::frame_list();
  tk::end_frame(list);
  return yvex_render::render_to_target(gfx, list, std::pair{640u, 480u});
}

// One control of radius 47 at the centre of the image, so (320, 240 + 35) is inside it and (320 +
// 47, 240) is on its rim.
TouchOverlayFrame one_control(K kind, bool lit, float opacity = 0.5f) {
  TouchOverlayFrame f;
  f.controls.push_back({TouchRect{320, 240, 47, 47, 1, kind}, lit});
  f.opacity = opacity;
  f.label_mode = 1;
  return f;
}

TouchOverlayPass& attach(yvex_render::Gfx& gfx) {
  auto pass = std::make_unique<TouchOverlayPass>(UiLanguage::English);
  auto& ref = *pass;
  gfx.touch_overlay_pass = std::move(pass);
  return ref;
}

}  // namespace

TEST(TouchOverlayPass, ButtonsAreFilledOutlinedAndLitInTheAccent) {
  YVEX_NEED_GFX(gfx);
  auto& pass = attach(*gfx);
  pass.frame = one_control(K::Shot, false);
  auto img = touch_frame(*gfx);
  // Below the label: white at alpha 22 over black; the rim white at alpha 102 over that fill.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 320, 240 + 35), Pixel{22, 22, 22, 255}, 1));
  // The white rim adds 102 and lets 153/255 of the fill through: 102 + 13 = 115. The brighter of
  // two neighbouring pixels is taken because the smoothed edge may fall on either.
  EXPECT_NEAR(std::max(tk::pixel_at(img, 320 + 46, 240).r, tk::pixel_at(img, 320 + 47, 240).r), 102 + 22 * 153 / 255, 4);
  pass.frame = one_control(K::Shot, true);
  img = touch_frame(*gfx);
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 320, 240 + 35), Pixel{89, 42, 56, 255}, 2));
  // A frame is painted once: the next redraw without one paints nothing.
  img = touch_frame(*gfx);
  EXPECT_EQ(tk::pixel_at(img, 320, 240 + 35), (Pixel{0, 0, 0, 255}));
}

TEST(TouchOverlayPass, TheMoveAreaIsNeverPainted) {
  YVEX_NEED_GFX(gfx);
  auto& pass = attach(*gfx);
  // Lit and at full opacity, the case in which a painted control would be easiest to see.
  pass.frame = one_control(K::Move, true, 1);
  const auto img = touch_frame(*gfx);
  EXPECT_EQ(tk::pixel_at(img, 320, 240), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(tk::pixel_at(img, 320 + 47, 240), (Pixel{0, 0, 0, 255}));
}

TEST(TouchOverlayPass, LabelSizesAndTexts) {
  // Both middle results fit 0.42 of the radius: 47.25 gives 19.8 and 25.2 gives 10.6. By that
  // ratio 5 would give 2.1 and 200 would give 84, so they are held at 8 and 28.
  EXPECT_NEAR(touch_label_size(15 * 6.3f / 2), 19.8f, 0.05f);
  EXPECT_NEAR(touch_label_size(8 * 6.3f / 2), 10.6f, 0.05f);
  EXPECT_FLOAT_EQ(touch_label_size(5), 8);
  EXPECT_FLOAT_EQ(touch_label_size(200), 28);
  // The second argument is the label mode: it renames the Shot button in all three modes, and Bomb
  // in mode 0 only.
  EXPECT_EQ(touch_label_key(K::Shot, 0), "touch_ok");
  EXPECT_EQ(touch_label_key(K::Bomb, 0), "touch_back");
  EXPECT_EQ(touch_label_key(K::Shot, 1), "touch_shot");
  EXPECT_EQ(touch_label_key(K::Shot, 2), "touch_next");
  EXPECT_EQ(touch_label_key(K::Bomb, 2), "touch_bomb");
  // The empty key means that the control has no label.
  EXPECT_EQ(touch_label_key(K::Move, 1), "");
}

TEST(TouchOverlayPass, ControlsOfAnySizePaintWithoutFault) {
  // A layout may ask for sizes far past the toolkit's circle tables (beyond the int range).
  OverlayGui gui = new_overlay_gui(UiLanguage::English, false);
  ImGui::SetCurrentContext(gui.context.get());
  // ImGui needs a display size before NewFrame, and no window supplies one here.
  ImGui::GetIO().DisplaySize = ImVec2(640, 480);
  ImGui::NewFrame();
  TouchOverlayFrame f;
  for (float r : {3e30f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}) {
    f.controls.push_back({TouchRect{320, 240, r, r, 1, K::Shot}, false});
    f.controls.push_back({TouchRect{320, 240, r, r, 1, K::Stick}, true});
  }
  draw_touch_controls(f, *ImGui::GetForegroundDrawList(), UiLanguage::English);
  ImGui::Render();
  // Bad sizes must not stop the drawing; some vertices still have to come out.
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  // The context dies with gui at the end of the test, so ImGui must not keep pointing to it.
  ImGui::SetCurrentContext(nullptr);
}
