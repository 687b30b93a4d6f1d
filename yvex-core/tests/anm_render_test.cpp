// A synthetic sprite file through the viewer, calc, draw and emission, drawn by the renderer.
#include <gtest/gtest.h>

#include "anm_fixture.hpp"
#include "yvex_core/anmdebug.hpp"
#include "yvex_testkit/render.hpp"

namespace {

using namespace anm_fixture;
using yvex_testkit::af;
using yvex_testkit::ai;
using yvex_testkit::Pixel;

// The script moves the sprite from (100, 100) to (300, 200) in 20 frames, then from time 20 fades
// it to alpha 128 in 5 more. Thirty frames leave both finished.
TEST(AnmRender, TheViewerMovesAndFadesASpriteOnScreen) {
  auto gfx = yvex_testkit::headless_gfx();
  ASSERT_NE(gfx, nullptr) << "no EGL device";
  const auto script = AnmAsm()
                          .op(3, {ai(0)})
                          .op(6, {af(100), af(100), af(0)})
                          .op(17, {af(300), af(200), af(0), ai(20)})
                          .at(20)
                          .op(15, {ai(128), ai(5)})
                          .op(20)
                          .code();
  World w;
  w.draw_list = yvex_testkit::frame_list();
  w.content.game_data =
      yvex_testkit::game_data_of({{"moving.anm", yvex_testkit::anm_file(32, 32, {255, 0, 0, 255}, {{0, 0, 32, 32}}, {script})}});
  ASSERT_TRUE(new_anm_debug_viewer(w, "moving.anm:0").ok());
  yvex_render::RgbaImage image;
  for (int frame = 1; frame <= 30; ++frame) {
    // Calc goes first, so that each draw shows the state of its own frame.
    run_task_list(w, false);
    run_task_list(w, true);
    if (frame < 30) {
      yvex_testkit::end_frame(w.draw_list);
      gfx->render_frame(w.draw_list);
    } else {
      image = yvex_testkit::draw_and_read(*gfx, w.draw_list);
    }
  }
  const AnmVm& vm = w.state.anm_debug->vms.at(0);
  EXPECT_EQ(vm.pos, (Vec3f{300, 200, 0}));
  EXPECT_EQ(vm_alpha(vm), 128);
  const Pixel bg = yvex_testkit::pixel_at(image, 600, 400);
  EXPECT_EQ(yvex_testkit::pixel_at(image, 100, 100), bg);  // the sprite has left its start
  // Blends with alpha 128 of 255, and the added 127 rounds to the nearest whole number: a sprite
  // value of 0 over a background of 32 gives (0 + 4064 + 127) / 255 = 16.
  const auto mix = [](int sprite, int back) { return (sprite * 128 + back * 127 + 127) / 255; };
  const Pixel want{mix(255, bg.r), mix(0, bg.g), mix(0, bg.b), 255};
  EXPECT_TRUE(yvex_testkit::near(yvex_testkit::pixel_at(image, 300, 200), want, 3))
      << yvex_testkit::pixel_at(image, 300, 200).r << " " << want.r;
  // The 32 × 32 sprite is centred on (300, 200) and spans 284 to 316 across, so (285, 185) lies
  // just inside its corner and x = 320 lies outside.
  EXPECT_TRUE(yvex_testkit::near(yvex_testkit::pixel_at(image, 285, 185), want, 3));
  EXPECT_EQ(yvex_testkit::pixel_at(image, 320, 200), bg);
}

}  // namespace
