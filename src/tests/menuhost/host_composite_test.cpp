/*
 * Draws the menu overlay over a cleared picture on a real device and checks pixels, cached
 * objects, log lines and timings. The window is synced to a size first; then a frame clears the
 * target and records the overlay pass in the same encoder. The overlay is rendered again only when
 * a redraw is asked for or its target changes, and is otherwise just composited. Counters live in
 * the menu's render state, while timings gather in pass_stats, which the tests reach without going
 * through the rig.
 */
#include <gtest/gtest.h>

#include "menuhost_rig.hpp"
#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/portmenu/transition.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"

namespace {

using menuhost_rig::HostRig;
using namespace yvex;
namespace gpu = yvex_render::gpu;

// Keeps the texture next to its view because the read back needs the texture itself, while the
// overlay pass takes only the target.
struct CompositeTarget {
  std::shared_ptr<gpu::Texture> texture;
  OverlayTarget target;
};

CompositeTarget composite_target(gpu::Device& device, std::uint32_t w, std::uint32_t h,
                                 gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm) {
  CompositeTarget t;
  // Drawing into the texture needs the attachment usage, and reading its pixels back needs the
  // copy usage.
  t.texture = device.create_texture(
      {"composite test", w, h, format, gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  t.target = OverlayTarget{gpu::create_view(t.texture), w, h, format};
  return t;
}

// One frame: the picture cleared to `fill`, the overlay pass over it; the encoder is submitted.
void composite_frame(HostRig& rig, const CompositeTarget& t, gpu::Color fill = {0, 0, 1, 1}) {
  // Submits its encoder at the end, so a test that wants to read the picture back in the same
  // encoder has to record the frame itself.
  auto e = rig.gfx->device->create_command_encoder();
  gpu::RenderPassDesc clear;
  clear.label = "picture";
  clear.color = {t.target.view, gpu::LoadOp::Clear, fill};
  // A pass with no draws still performs its clear. It is recorded before the overlay, which would
  // otherwise be wiped out.
  e.begin_render_pass(clear).end();
  render_declarative_overlay(rig.menu->render_state, t.target, e);
  rig.gfx->queue->submit(e.finish());
}

TEST(MenuComposite, AHalfTransparentOverlayIsBlendedOverThePictureTopLeftFirst) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  // Window and target are both 8 × 8 at scale 1, so one unit of the square is one pixel.
  sync_declarative_window(rig.root(), *rig.menu->window_adapter, 8, 8, 1);
  rig.root().screen.set(2);  // neither screen: the square alone over the picture
  auto& square = rig.root().window_element().add<menu::RectElement>();
  square.width.set(2);
  square.height.set(2);
  square.brush.set(menu::solid(menu::argb(0x80FF0000)));  // red at alpha 128
  rig.root().update();
  auto t = composite_target(*rig.gfx->device, 8, 8);
  auto e = rig.gfx->device->create_command_encoder();
  gpu::RenderPassDesc clear;
  clear.label = "picture";
  clear.color = {t.target.view, gpu::LoadOp::Clear, {0, 0, 1, 1}};
  e.begin_render_pass(clear).end();
  render_declarative_overlay(rig.menu->render_state, t.target, e);
  // Takes the still open encoder, which is why this test does not go through composite_frame.
  const auto img = yvex_render::read_back_chunked(*rig.gfx, e, t.texture);
  // Premultiplied "over": (128, 0, 0, 128) + (0, 0, 255, 255) × (1 - 128/255).
  const yvex_testkit::Pixel over{128, 0, 127, 255};
  // Blue becomes 255 × (1 - 128/255) = 127. The tolerance of 2 leaves room for rounding in the two
  // drawing steps.
  EXPECT_TRUE(yvex_testkit::near(yvex_testkit::pixel_at(img, 0, 0), over, 2));
  EXPECT_TRUE(yvex_testkit::near(yvex_testkit::pixel_at(img, 1, 1), over, 2));
  const yvex_testkit::Pixel blue{0, 0, 255, 255};
  EXPECT_EQ(yvex_testkit::pixel_at(img, 3, 3), blue);
  // This corner and the next one would be covered if the overlay were flipped vertically or
  // mirrored. Where the overlay is empty the picture has to stay exactly as it was.
  EXPECT_EQ(yvex_testkit::pixel_at(img, 0, 7), blue);
  EXPECT_EQ(yvex_testkit::pixel_at(img, 7, 0), blue);
}

TEST(MenuComposite, RendersOnlyWhenAskedAndCachesByFormatAndSize) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  yvex_testkit::LogCapture log;
  MenuRenderState& rs = rig.menu->render_state;
  rs.current = {"card", std::nullopt};
  sync_declarative_window(rig.root(), *rig.menu->window_adapter, 16, 16, 1);
  auto t = composite_target(*rig.gfx->device, 16, 16);
  composite_frame(rig, t);
  EXPECT_EQ(rs.render_count, 1u);
  EXPECT_TRUE(log.contains("screen card tab -1 (view), render 0"));
  EXPECT_TRUE(log.contains("pipelines +0 shaders +0 textures +0"));
  const auto pipeline = rs.pipeline;
  const auto overlay = rs.overlay;
  // An idle frame: one composite of the old overlay, no render.
  composite_frame(rig, t);
  EXPECT_EQ(rs.render_count, 1u);
  // Composites count every frame but renders only the real ones, so two frames with one render
  // give 2 and 1.
  EXPECT_EQ(rs.window.composites, 2u);
  EXPECT_EQ(rs.window.renders, 1u);
  // A resize recreates the overlay only, and renders.
  auto bigger = composite_target(*rig.gfx->device, 24, 16);
  // The synced window is still 16 × 16; the wider target alone forces the new overlay. The
  // pipeline depends on the format only and stays.
  composite_frame(rig, bigger);
  EXPECT_EQ(rs.pipeline, pipeline);
  EXPECT_NE(rs.overlay, overlay);
  EXPECT_EQ(rs.render_count, 2u);
  // Another surface format: pipeline and overlay both.
  auto bgra = composite_target(*rig.gfx->device, 24, 16, gpu::TextureFormat::Bgra8Unorm);
  const auto overlay2 = rs.overlay;
  composite_frame(rig, bgra);
  EXPECT_NE(rs.pipeline, pipeline);
  EXPECT_NE(rs.overlay, overlay2);
  EXPECT_EQ(rs.pipeline_format, gpu::TextureFormat::Bgra8Unorm);
}

TEST(MenuComposite, TheRenderWordFollowsTheScreenAndTab) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  MenuRenderState& rs = rig.menu->render_state;
  sync_declarative_window(rig.root(), *rig.menu->window_adapter, 8, 8, 1);
  auto t = composite_target(*rig.gfx->device, 8, 8);
  struct Step {
    MenuScreenLabel screen;
    const char* word;
  };
  // Each step is judged against the one before, so the order matters: another screen gives "view",
  // another tab of the same screen "tab", and the same screen and tab again "change".
  const Step steps[] = {{{"card", std::nullopt}, "view"},
                        {{"settings", 0}, "view"},
                        {{"settings", 1}, "tab"},
                        {{"settings", 1}, "change"},
                        {{"confirm", std::nullopt}, "view"}};
  for (const Step& s : steps) {
    // A new capture for each step, so a word logged by an earlier step cannot satisfy the check.
    yvex_testkit::LogCapture log;
    rs.current = s.screen;
    // Renders after the first are logged only when slow: the word is checked on a slow render.
    rs.render_count = 0;
    // Nothing else changes in the window between steps, so without this the frame would only
    // composite and log no word.
    rig.menu->window_adapter->needs_redraw = true;
    composite_frame(rig, t);
    EXPECT_TRUE(log.contains(fmt::format("({})", s.word))) << s.screen.label << " " << s.word;
  }
}

TEST(MenuComposite, SlowRendersAreLoggedAndSixtyMakeASummary) {
  struct Case {
    std::uint32_t nth;
    std::uint64_t us;
    bool logged;
  };
  // The first render is logged however fast it is. Later ones have to be slow: 9,000 µs is logged
  // and 8,000 µs is not.
  for (const Case& c : {Case{0, 10, true}, Case{1, 9'000, true}, Case{1, 8'000, false}, Case{5, 100, false}}) {
    EXPECT_EQ(render_is_logged(c.nth, c.us), c.logged) << c.nth << " " << c.us;
  }
  HostRig rig;
  ASSERT_TRUE(rig.open());
  sync_declarative_window(rig.root(), *rig.menu->window_adapter, 8, 8, 1);
  auto t = composite_target(*rig.gfx->device, 8, 8);
  yvex_testkit::LogCapture log;
  for (int i = 0; i < 61; ++i) {
    rig.menu->window_adapter->needs_redraw = true;
    composite_frame(rig, t);
    if (i == 58) {
      // At i = 58 there have been 59 renders, one short of a summary.
      EXPECT_FALSE(log.contains("menu renders: 60 renders"));
    }
  }
  EXPECT_EQ(log.count("menu renders: 60 renders"), 1u);
  EXPECT_TRUE(log.contains("60 composites"));
  // The summary at the 60th render starts a new window, so the 61st is the only one counted in it.
  // The list of render times below is not cut by summaries and holds all 61.
  EXPECT_EQ(rig.menu->render_state.window.renders, 1u);
  EXPECT_EQ(pass_stats().render_us.size(), 61u);
}

TEST(MenuComposite, GpuTimesArriveThroughTheReadBackWithoutWaiting) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  // Timestamps are an optional device feature; without them there is no clock to test.
  if (!rig.gfx->device->has_timestamp_query()) GTEST_SKIP() << "no timestamp queries";
  MenuRenderState& rs = rig.menu->render_state;
  ASSERT_TRUE(rs.clock);
  sync_declarative_window(rig.root(), *rig.menu->window_adapter, 8, 8, 1);
  auto t = composite_target(*rig.gfx->device, 8, 8);
  composite_frame(rig, t);
  EXPECT_EQ(*rs.clock->state, GpuClock::kPending);
  // Later frames poll without waiting until the stamps are read; at most one measurement flies.
  for (int i = 0; i < 200 && pass_stats().gpu_us.empty(); ++i) {
    rig.menu->window_adapter->needs_redraw = true;
    composite_frame(rig, t);
  }
  EXPECT_FALSE(pass_stats().gpu_us.empty());
  EXPECT_FALSE(pass_stats().gpu_reason);
}

TEST(MenuComposite, ADeviceWithoutTimestampsGetsNoClockAndAReason) {
  auto instance = gpu::Instance::create({});
  ASSERT_TRUE(instance.ok());
  auto adapter = instance.value()->request_adapter({});
  ASSERT_TRUE(adapter.ok());
  gpu::DeviceDesc desc;
  // Left out of the device request on purpose, so the path without a clock is tested even where
  // the adapter has timestamps.
  desc.timestamp_query = false;
  desc.limits = gpu::downlevel_limits_with_textures_of(adapter.value()->limits());
  auto dq = adapter.value()->request_device(desc);
  ASSERT_TRUE(dq.ok());
  auto made = create_declarative_menu({instance.value(), dq.value().first, dq.value().second}, 0);
  ASSERT_TRUE(made.ok()) << made.error().display();
  EXPECT_FALSE(made.value()->render_state.clock);
  // Checked before the statistics are logged, because logging takes the record and the reason with
  // it.
  EXPECT_EQ(pass_stats().gpu_reason, std::optional<std::string>("the adapter has no TIMESTAMP_QUERY"));
  yvex_testkit::LogCapture log;
  // Gives the statistics one pass to report on before they are logged.
  record_pass_sample(MonoClock::now());
  (void)log_declarative_pass("card", MonoClock::now());
  log_declarative_statistics();
  EXPECT_TRUE(log.contains("gpu: no times (the adapter has no TIMESTAMP_QUERY)"));
  EXPECT_FALSE(pass_stats().gpu_reason);  // the record was taken
}

}  // namespace
