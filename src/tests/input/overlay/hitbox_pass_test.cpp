/*
 * Lays hitbox shapes over an otherwise empty frame and reads back single pixels to check where the
 * pass draws and in what colour. Tests that go through the renderer put a pass into its slot with
 * attach, then call frame to run it. The pass creates its GUI renderer when it first has something
 * to draw, so pass.gui.renderer tells whether a run drew. The format test runs a pass by hand, and
 * the last two tests need no GPU.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "yvex_app/input/overlay/hitbox_pass.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
using tk::Pixel;

namespace {

// Corners run clockwise from the top left, with y pointing down: square(100, 100, 20, kind) spans
// 90 to 110 on both axes.
HitboxShape square(float x, float y, float side, std::uint8_t kind) {
  const float h = side / 2;
  return {{{{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}}}, kind};
}

// The returned reference is valid as long as gfx keeps this pass in its slot; a second attach
// would destroy the pass behind it.
HitboxPass& attach(yvex_render::Gfx& gfx, std::vector<HitboxShape> shapes, HitboxMode mode = HitboxMode::All) {
  auto pass = std::make_unique<HitboxPass>(mode);
  pass->shapes = std::move(shapes);
  auto& ref = *pass;
  gfx.hitbox_pass = std::move(pass);
  return ref;
}

yvex_render::RgbaImage frame(yvex_render::Gfx& gfx, std::uint32_t w = 640, std::uint32_t h = 480) {
  auto list = tk::frame_list();
  tk::end_frame(list);
  return yvex_render::render_to_target(gfx, list, std::pair{w, h});
}

}  // namespace

TEST(HitboxPass, BulletsAreFilledAndOutlinedOverThePlayField) {
  YVEX_NEED_GFX(gfx);
  attach(*gfx, {square(100, 100, 20, hitbox_kind::kBullet)});
  const auto img = frame(*gfx);
  // Play field (100, 100) is window (132, 116); the fill is red at alpha 70 over black.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 132, 116), Pixel{70, 11, 11, 255}, 2)) << tk::pixel_at(img, 132, 116).r;
  // The box's edges at 90 and 110 land on window x = 122 and 142, so the next sample, x = 150, is
  // 8 pixels outside.
  EXPECT_GT(tk::pixel_at(img, 122, 116).r, 150);  // the outline on the left edge
  EXPECT_EQ(tk::pixel_at(img, 150, 116), (Pixel{0, 0, 0, 255}));
}

TEST(HitboxPass, ShapesAreClippedToTheShiftedPlayField) {
  YVEX_NEED_GFX(gfx);
  gfx->safe_area = {100, 100, 0, 0};
  // Boxes reaching past the play field's left and top edges, and one in the HUD column.
  attach(*gfx, {square(0, 200, 40, hitbox_kind::kBullet), square(200, 0, 40, hitbox_kind::kBullet),
                square(420, 200, 40, hitbox_kind::kBullet)});
  const auto img = frame(*gfx, 740, 580);
  // The picture starts at (100, 100): the play field at 132..516 × 116..564 (window).
  EXPECT_GT(tk::pixel_at(img, 140, 316).r, 40);
  // The first box covers window x from 112 to 152, so without clipping this pixel would be red.
  // The same goes for y = 110 in the second box and x = 540 in the third.
  EXPECT_EQ(tk::pixel_at(img, 125, 316), (Pixel{0, 0, 0, 255}));
  EXPECT_GT(tk::pixel_at(img, 332, 120).r, 40);
  EXPECT_EQ(tk::pixel_at(img, 332, 110), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(tk::pixel_at(img, 540, 316), (Pixel{0, 0, 0, 255}));
}

TEST(HitboxPass, ThePlayersCircleGrowsWithTheScaleOnly) {
  YVEX_NEED_GFX(gfx);
  attach(*gfx, {square(200, 300, 4, hitbox_kind::kPlayer)}, HitboxMode::Player);
  // The circle's line lies on the edge between two pixels: the brighter of the two shows it.
  const auto ring = [](const yvex_render::RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    return std::max(tk::pixel_at(img, x - 1, y).r, tk::pixel_at(img, x, y).r);
  };
  // The centre is half of (200 + 32, 300 + 16), which is (116, 158); at scale 2 it is (464, 632).
  auto img = frame(*gfx, 320, 240);  // scale ½: radius stays 6
  EXPECT_GT(ring(img, 116 + 6, 158), 100);
  EXPECT_LT(ring(img, 116 + 9, 158), 20);
  img = frame(*gfx, 1280, 960);  // scale 2: radius 12
  EXPECT_GT(ring(img, 464 + 12, 632), 100);
  EXPECT_EQ(tk::pixel_at(img, 464 + 8, 632), (Pixel{0, 0, 0, 255}));
}

TEST(HitboxPass, NothingToShowRecordsNothing) {
  YVEX_NEED_GFX(gfx);
  auto& pass = attach(*gfx, {});
  frame(*gfx);
  EXPECT_FALSE(pass.gui.renderer);
  pass.shapes = {square(100, 100, 20, hitbox_kind::kBullet)};
  pass.mode = HitboxMode::Off;
  frame(*gfx);
  EXPECT_FALSE(pass.gui.renderer);
}

TEST(HitboxPass, AfterReleaseTheNextRunDrawsAgain) {
  YVEX_NEED_GFX(gfx);
  auto& pass = attach(*gfx, {square(100, 100, 20, hitbox_kind::kBullet)});
  frame(*gfx);
  ASSERT_TRUE(pass.gui.renderer);
  pass.release();
  EXPECT_FALSE(pass.gui.renderer);
  // The shapes are not set again: they must survive both a run and release().
  const auto img = frame(*gfx);
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 132, 116), Pixel{70, 11, 11, 255}, 2));
}

TEST(HitboxPass, AFormatChangeRebuildsTheRenderer) {
  YVEX_NEED_GFX(gfx);
  // One pass serves both rounds, so the second finds a renderer built for the other format and has
  // to replace it.
  HitboxPass pass(HitboxMode::All);
  pass.shapes = {square(100, 100, 20, hitbox_kind::kBullet)};
  namespace gpu = yvex_render::gpu;
  for (auto format : {gpu::TextureFormat::Rgba8Unorm, gpu::TextureFormat::Bgra8Unorm}) {
    auto t = gfx->device->create_texture({"target", 64, 64, format, gpu::TextureUsage::RenderAttachment});
    yvex_render::OverlayContext ctx{gfx->device, gfx->queue, gpu::create_view(t), 64, 64, 0, 0, 64, 48, format};
    auto enc = gfx->device->create_command_encoder();
    pass.run(ctx, enc);
    gfx->queue->submit(enc.finish());
    ASSERT_TRUE(pass.gui.renderer);
    EXPECT_EQ(pass.gui.renderer->format(), format);
  }
}

TEST(HitboxPass, AFullFrameOfBulletsPassesTheSixteenBitIndexLimit) {
  YVEX_NEED_GFX(gfx);
  std::vector<HitboxShape> shapes;
  // The grid of 60 columns and 100 rows ends near y = 418, so the last shape, from 420 to 440,
  // overlaps none of it.
  for (int i = 0; i < 6000; ++i) shapes.push_back(square(20 + (i % 60) * 6, 20 + (i / 60) * 4, 3, hitbox_kind::kBullet));
  shapes.push_back(square(300, 430, 20, hitbox_kind::kBullet));
  auto& pass = attach(*gfx, std::move(shapes));
  const auto img = frame(*gfx);
  ASSERT_TRUE(pass.gui.renderer);
  EXPECT_GT(pass.gui.renderer->vertex_capacity(), 65535u);
  // The last shape, drawn from far beyond the 65,535th vertex, lands where it belongs.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 332, 446), Pixel{70, 11, 11, 255}, 2));
}

TEST(HitboxPass, F3CyclesTheModes) {
  HitboxPass pass(HitboxMode::Off);
  tk::LogCapture log;
  pass.shapes = {square(1, 1, 1, 0)};
  for (int i = 0; i < 3; ++i) cycle_hitbox_mode(pass);
  EXPECT_EQ(pass.mode, HitboxMode::Off);
  EXPECT_TRUE(pass.shapes.empty());
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"hitboxes: player", "hitboxes: all", "hitboxes: off"}));
}

TEST(HitboxPass, PremultipliedColoursBecomeStraightAlpha) {
  // Each channel is multiplied by 255 / alpha: 11 × 255 / 70 gives 40. Zero alpha must yield zero,
  // not a division by zero.
  EXPECT_EQ(gui_color(70, 11, 11, 70), IM_COL32(255, 40, 40, 70));
  EXPECT_EQ(gui_color(110, 110, 110, 110), IM_COL32(255, 255, 255, 110));
  EXPECT_EQ(gui_color(0, 0, 0, 0), IM_COL32(0, 0, 0, 0));
}
