#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <yvex/fatal.hpp>
#include <yvex_out/drawfmt.hpp>
#include <yvex_render/gfx.hpp>
#include <yvex_testkit/render.hpp>

namespace yr = yvex_render;
namespace yo = yvex_out;
namespace tk = yvex_testkit;
using tk::Pixel;
using tk::rgba;
using yo::DrawCmd;

namespace {

constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};

#define NEED_GFX(g, ...) \
  auto g = tk::headless_gfx(__VA_ARGS__); \
  ASSERT_NE(g, nullptr) << "no EGL device"

void push(yo::DrawList& l, DrawCmd::Payload p) { yo::push_cmd(l, DrawCmd{std::move(p)}); }

void add_pixels(yo::DrawList& l, std::uint32_t slot, std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px) {
  yo::queue_job(l, yo::TextureJob::Pixels{yo::SharedBytes::adopt(std::move(px)), slot, w, h});
}

DrawCmd::TexturedRect textured(std::uint32_t slot, float x, float y, float w, float h, std::uint8_t blend = 0,
                               std::uint32_t colour = 0xFFFFFFFFu) {
  return DrawCmd::TexturedRect{slot, x, y, w, h, 0, 0, 1, 1, colour, blend};
}

// Horizontal run of covered (red-channel) pixels along row y.
std::pair<int, int> red_span(const yr::RgbaImage& img, std::uint32_t y) {
  int first = -1, last = -1;
  for (std::uint32_t x = 0; x < img.width; ++x) {
    if (tk::pixel_at(img, x, y).r > 128) {
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x);
    }
  }
  return {first, last};
}

}  // namespace

TEST(GfxDraw, SolidRectanglesFollowTheHalfPixelRule) {
  NEED_GFX(gfx);
  struct Case {
    const char* what;
    DrawCmd::Payload cmd;
    std::pair<int, int> columns;  // covered pixel columns along row 20
  };
  const std::uint32_t red = rgba(255, 0, 0);
  const Case cases[] = {
      // Tags 11 and 3 move by half a pixel, 4 and 12 do not.
      {"solid rect", DrawCmd::SolidRect{10.2f, 10, 20, 20, red}, {11, 30}},
      {"textured rect", textured(0, 10.2f, 10, 20, 20, 0, red), {10, 29}},
      {"solid quad", DrawCmd::SolidQuad{{{{10.2f, 10}, {30.2f, 10}, {30.2f, 30}, {10.2f, 30}}}, red, 0}, {10, 29}},
      // Edges through pixel centres: the top-left pixel is in, the bottom-right one out.
      {"tie", DrawCmd::SolidRect{10, 10, 20, 20, red}, {10, 29}},
  };
  // Each frame clears the screen first, as the game does: the picture before stays otherwise.
  for (const auto& c : cases) {
    auto list = tk::frame_list();
    push(list, DrawCmd::Clear{rgba(0, 0, 0)});
    push(list, c.cmd);
    auto img = tk::draw_and_read(*gfx, list);
    EXPECT_EQ(red_span(img, 20), c.columns) << c.what;
  }
  // The tie case vertically: rows 10..29.
  auto list = tk::frame_list();
  push(list, DrawCmd::Clear{rgba(0, 0, 0)});
  push(list, DrawCmd::SolidRect{10, 10, 20, 20, red});
  auto img = tk::draw_and_read(*gfx, list);
  EXPECT_EQ(tk::pixel_at(img, 20, 9), kBlack);
  EXPECT_EQ(tk::pixel_at(img, 20, 10), kRed);
  EXPECT_EQ(tk::pixel_at(img, 20, 29), kRed);
  EXPECT_EQ(tk::pixel_at(img, 20, 30), kBlack);
}

TEST(GfxDraw, BlendingModesScissorAndFog) {
  NEED_GFX(gfx);
  auto list = tk::frame_list();
  // A grey background, then half-transparent red in both modes.
  push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(100, 100, 100)});
  push(list, textured(0, 0, 0, 100, 100, 0, rgba(255, 0, 0, 128)));
  push(list, textured(0, 100, 0, 100, 100, 1, rgba(255, 0, 0, 128)));
  // The viewport clips: only its inside of the full-screen blue fill is drawn.
  push(list, DrawCmd::Viewport{300, 300, 40, 30});
  push(list, DrawCmd::FillViewport{rgba(0, 0, 255)});
  push(list, DrawCmd::Viewport{0, 0, 0, 480});
  push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(0, 255, 0)});  // skipped: empty scissor
  push(list, DrawCmd::Viewport{0, 0, 640, 480});
  // Fog: factor 1 keeps the colour, 0 gives the fog colour, 2 is clamped to 1.
  for (auto [x, fog] : {std::pair{400.0f, 1.0f}, {450.0f, 0.0f}, {500.0f, 2.0f}}) {
    auto v = tk::rect_strip(x, 0, 40, 40, rgba(255, 255, 255));
    for (auto& vert : v) {
      vert.fog = fog;
      vert.fog_colour = rgba(0, 200, 0);
    }
    push(list, DrawCmd::ColourStrip{v, 0, 0});
  }
  auto img = tk::draw_and_read(*gfx, list);
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 50, 50), {178, 50, 50, 255}, 2));   // alpha blend
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 150, 50), {228, 100, 100, 255}, 2));  // additive
  EXPECT_EQ(tk::pixel_at(img, 320, 315), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(tk::pixel_at(img, 290, 315), (Pixel{100, 100, 100, 255}));
  EXPECT_EQ(tk::pixel_at(img, 320, 340), (Pixel{100, 100, 100, 255}));
  EXPECT_EQ(tk::pixel_at(img, 420, 20), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(tk::pixel_at(img, 470, 20), (Pixel{0, 200, 0, 255}));
  EXPECT_EQ(tk::pixel_at(img, 520, 20), (Pixel{255, 255, 255, 255}));
}

TEST(GfxDraw, NearlyTransparentFragmentsWriteNothingAndClearsKeepTheirKind) {
  NEED_GFX(gfx);
  auto list = tk::frame_list();
  push(list, DrawCmd::SolidRect{0, 0, 100, 100, rgba(0, 0, 200)});
  push(list, textured(0, 0, 0, 50, 100, 0, rgba(255, 0, 0, 3)));   // discarded
  push(list, textured(0, 50, 0, 50, 100, 0, rgba(255, 0, 0, 4)));  // drawn
  // A clear of depth only leaves the colour; a clear with colour paints the viewport.
  push(list, DrawCmd::Viewport{200, 0, 50, 50});
  push(list, DrawCmd::Clear{std::nullopt});
  push(list, DrawCmd::Viewport{300, 0, 50, 50});
  push(list, DrawCmd::Clear{rgba(0, 90, 0)});
  auto img = tk::draw_and_read(*gfx, list);
  EXPECT_EQ(tk::pixel_at(img, 25, 50), (Pixel{0, 0, 200, 255}));
  EXPECT_NE(tk::pixel_at(img, 75, 50), (Pixel{0, 0, 200, 255}));
  EXPECT_EQ(tk::pixel_at(img, 225, 25), kBlack);
  EXPECT_EQ(tk::pixel_at(img, 325, 25), (Pixel{0, 90, 0, 255}));
}

namespace {

// Texels of varied colour: alpha 255 everywhere, or `alpha` at one texel.
std::vector<std::uint8_t> varied_texels(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 255);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < px.size(); ++i) {
    x = x * 1103515245u + 12345u;
    if (i % 4 != 3) px[i] = static_cast<std::uint8_t>(x >> 24);
  }
  px[3] = alpha;
  return px;
}

// The same picture each time: a clear and translucent draws over it.
yo::DrawList prelude_frame() {
  auto list = tk::frame_list();
  push(list, DrawCmd::Clear{rgba(20, 40, 60)});
  push(list, textured(0, 0, 0, 640, 240, 0, rgba(250, 10, 90, 77)));
  push(list, textured(0, 100.5f, 50, 300, 400, 1, rgba(30, 200, 10, 140)));
  push(list, textured(2, 33.25f, 17.75f, 500, 300, 0, rgba(255, 255, 255, 200)));
  return list;
}

// The picture of the frame before as a full-screen quad (as the HUD draws it), then quads of
// an opaque slot: filtered at fractional places and sizes, wrapped, turned, tinted, fogged,
// written into depth and tested against it.
yo::DrawList opaque_quads_frame() {
  auto list = tk::frame_list();
  yo::queue_job(list, yo::TextureJob::ScreenSlot{yo::SharedBytes{}, 3});
  push(list, DrawCmd::SlotAt{3, 0, 0});
  push(list, DrawCmd::TexturedRect{1, 10.3f, 20.6f, 301.7f, 155.1f, -0.3f, 0.2f, 2.6f, 1.9f, rgba(200, 150, 90), 0});
  push(list, DrawCmd::TexturedQuad{1, {{{400, 30}, {630, 90}, {570, 300}, {350, 240}}},
                                   {{{0.1f, 0.05f}, {0.93f, 0.1f}, {0.8f, 0.97f}, {0.02f, 0.9f}}}, rgba(255, 255, 255), 0});
  auto fogged = tk::rect_strip(50.5f, 250.25f, 260, 200, rgba(255, 220, 180));
  for (std::size_t i = 0; i < fogged.size(); ++i) {
    fogged[i].fog = 0.25f * static_cast<float>(i);
    fogged[i].fog_colour = rgba(0, 90, 200);
    fogged[i].z = 0.2f;
    fogged[i].u = static_cast<float>(i & 1);
    fogged[i].v = static_cast<float>(i >> 1);
  }
  push(list, DrawCmd::VertexQuad{fogged, 1, 0, 1});
  push(list, DrawCmd::DepthTest{1});
  auto behind = tk::rect_strip(150.5f, 300.5f, 300, 150, rgba(255, 255, 255));
  for (auto& v : behind) v.z = 0.6f;
  behind[1].u = behind[3].u = 1;
  behind[2].v = behind[3].v = 1;
  push(list, DrawCmd::VertexQuad{behind, 1, 0, 0});
  return list;
}

}  // namespace

// A slot whose texels are all opaque, drawn with opaque corners, is drawn without the alpha test
// and blending, and so is the picture copied from an opaque game target: the pixels are those
// of the alpha-tested, blended pipelines, in the plain and the snapping variant.
TEST(GfxDraw, OpaqueTexelsDrawWithoutAlphaTestOrBlendingToTheSamePixels) {
  for (std::uint32_t scale : {1u, 2u}) {
    NEED_GFX(gfx);
    gfx->render_scale_setting = {false, scale};
    auto uploads = tk::frame_list();
    add_pixels(uploads, 1, 37, 23, varied_texels(37, 23));
    add_pixels(uploads, 2, 5, 4, varied_texels(5, 4, 254));
    tk::draw_and_read(*gfx, uploads);
    ASSERT_TRUE(gfx->slots[1].opaque);
    EXPECT_FALSE(gfx->slots[2].opaque);
    auto prelude = prelude_frame();
    tk::draw_and_read(*gfx, prelude);
    auto frame = opaque_quads_frame();
    const auto fast = tk::draw_and_read(*gfx, frame);
    ASSERT_TRUE(gfx->slots[3].opaque);
    // The same frames through the alpha-tested, blended pipelines.
    prelude = prelude_frame();
    tk::draw_and_read(*gfx, prelude);
    gfx->slots[1].opaque = false;
    gfx->pipelines.game_target_opaque = false;
    frame = opaque_quads_frame();
    const auto tested = tk::draw_and_read(*gfx, frame);
    EXPECT_FALSE(gfx->slots[3].opaque);
    ASSERT_EQ(fast.width, 640 * scale);
    EXPECT_TRUE(fast.pixels == tested.pixels) << "scale " << scale;
  }
}

// A clear of a viewport on whole pixels sets exactly the viewport's pixels (colour when it has
// one, depth always) and the draws after keep their own masks; quads whose corners are all fully
// transparent draw nothing, and the quads around them in one batch still do.
TEST(GfxDraw, ClearsCoverTheirViewportExactlyAndUnseenQuadsLeaveTheirNeighbours) {
  NEED_GFX(gfx);
  auto at_depth = [](std::uint32_t colour, float z) {
    auto v = tk::rect_strip(0, 0, 640, 480, colour);
    for (auto& vert : v) vert.z = z;
    return v;
  };
  constexpr std::uint16_t kDepthTested = 0x100;
  auto list = tk::frame_list();
  push(list, DrawCmd::Clear{rgba(0, 0, 0)});
  push(list, DrawCmd::ColourStrip{at_depth(rgba(255, 0, 0), 0.0f), kDepthTested, 1});
  push(list, DrawCmd::Viewport{100, 100, 50, 40});
  push(list, DrawCmd::Clear{std::nullopt});
  push(list, DrawCmd::Viewport{0, 0, 640, 480});
  // Behind the red: it shows only where the depth was cleared.
  push(list, DrawCmd::ColourStrip{at_depth(rgba(0, 255, 0), 0.5f), kDepthTested, 0});
  push(list, DrawCmd::Viewport{300, 300, 20, 10});
  push(list, DrawCmd::Clear{rgba(10, 20, 250, 128)});
  push(list, DrawCmd::Viewport{0, 0, 640, 480});
  for (auto [x, alpha] : {std::pair{400.0f, 255}, {430.0f, 0}, {460.0f, 255}}) {
    push(list, textured(0, x, 0, 20, 20, 0, rgba(255, 255, 0, static_cast<std::uint8_t>(alpha))));
  }
  auto img = tk::draw_and_read(*gfx, list);
  constexpr Pixel kGreen{0, 255, 0, 255}, kBlue{10, 20, 250, 128}, kYellow{255, 255, 0, 255};
  struct Probe {
    std::uint32_t x, y;
    Pixel want;
  };
  const Probe probes[] = {
      {99, 120, kRed},  {100, 120, kGreen}, {149, 120, kGreen}, {150, 120, kRed},  {120, 99, kRed},
      {120, 100, kGreen}, {120, 139, kGreen}, {120, 140, kRed},  {299, 305, kRed},  {300, 305, kBlue},
      {319, 305, kBlue}, {320, 305, kRed},  {310, 299, kRed},  {310, 309, kBlue}, {310, 310, kRed},
      {410, 10, kYellow}, {440, 10, kRed},  {470, 10, kYellow},
  };
  for (const auto& p : probes) EXPECT_EQ(tk::pixel_at(img, p.x, p.y), p.want) << p.x << "," << p.y;

  // A frame that starts with a clear of depth alone (as the game's frames do): the pass's own
  // clear already holds, and the draws test against it.
  list = tk::frame_list();
  push(list, DrawCmd::Viewport{32, 16, 384, 448});
  push(list, DrawCmd::Clear{std::nullopt});
  push(list, DrawCmd::Viewport{0, 0, 640, 480});
  push(list, DrawCmd::ColourStrip{at_depth(rgba(0, 0, 255), 0.5f), kDepthTested, 1});
  push(list, DrawCmd::ColourStrip{at_depth(rgba(255, 255, 255), 0.7f), kDepthTested, 0});
  img = tk::draw_and_read(*gfx, list);
  EXPECT_EQ(tk::pixel_at(img, 100, 100), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(tk::pixel_at(img, 600, 400), (Pixel{0, 0, 255, 255}));
}

TEST(GfxEncode, NeighboursShareBatches) {
  yr::Gfx gfx;  // encoding alone needs no device
  gfx.slots.resize(2);
  gfx.slots[1].width = gfx.slots[1].height = 8;
  struct Case {
    const char* what;
    std::vector<DrawCmd::Payload> cmds;
    std::size_t batches, vertices, indices;
  };
  DrawCmd::Fan fan4{{tk::vertex(0, 0, 0), tk::vertex(10, 0, 0), tk::vertex(10, 10, 0), tk::vertex(0, 10, 0)}, 0};
  DrawCmd::Fan fan2{{tk::vertex(0, 0, 0), tk::vertex(10, 0, 0)}, 0};
  const Case cases[] = {
      {"same slot and key", {textured(1, 0, 0, 8, 8), textured(1, 8, 0, 8, 8)}, 1, 8, 12},
      {"viewport change", {textured(1, 0, 0, 8, 8), DrawCmd::Viewport{0, 0, 320, 240}, textured(1, 8, 0, 8, 8)}, 2, 8, 12},
      {"same viewport", {textured(1, 0, 0, 8, 8), DrawCmd::Viewport{0, 0, 640, 480}, textured(1, 8, 0, 8, 8)}, 1, 8, 12},
      {"blend change", {textured(1, 0, 0, 8, 8), textured(1, 8, 0, 8, 8, 1)}, 2, 8, 12},
      {"slot change", {textured(1, 0, 0, 8, 8), textured(0, 8, 0, 8, 8)}, 2, 8, 12},
      {"fan of four", {fan4}, 1, 8, 12},
      {"fan of two", {fan2}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    yr::reset_frame_state(gfx);
    for (auto cmd : c.cmds) {
      DrawCmd d{cmd};
      yr::draw_command(gfx, d);
    }
    EXPECT_EQ(gfx.batches.size(), c.batches) << c.what;
    EXPECT_EQ(gfx.vertices.size(), c.vertices) << c.what;
    EXPECT_EQ(gfx.indices.size(), c.indices) << c.what;
  }
  EXPECT_EQ(yr::pipeline_index({1, 1, 1, 0}), 7u);
  EXPECT_EQ(yr::pipeline_index({0, 0, 1, 1}), 8u);
  EXPECT_EQ(yr::pipeline_index({0, 0, 1, 2}), 9u);
  EXPECT_FALSE(yr::batch_scissor({0, 0, 0, 480}).has_value());
  EXPECT_FALSE(yr::batch_scissor({NAN, 0, NAN, 480}).has_value());
  auto s = yr::batch_scissor({-5, 10.5f, 700, 20});
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->x, 0u);
  EXPECT_EQ(s->y, 11u);
  EXPECT_EQ(s->width, 640u);
  EXPECT_EQ(s->height, 20u);
}

TEST(GfxEncode, DrawLogRecordsWhatThePassDrew) {
  yr::Gfx gfx;
  gfx.slots.resize(2);
  gfx.slots[1].texture = std::make_shared<yr::gpu::Texture>();  // live, never drawn here
  gfx.slots[1].width = 32;
  gfx.slots[1].height = 16;
  gfx.slots[1].label = yo::SharedBytes::copy_of(std::string_view("face.png"));
  gfx.start_capture();
  std::vector<DrawCmd::Payload> cmds = {
      textured(1, 0, 0, 8, 8),
      DrawCmd::Clear{std::nullopt},
      DrawCmd::ClearDepth{0x12345678u},
      DrawCmd::SlotAt{1, -3, 4},
      DrawCmd::Fan{{tk::vertex(0, 0, 0), tk::vertex(1, 0, 0), tk::vertex(1, 1, 0), tk::vertex(0, 1, 0)}, 1},
  };
  for (auto c : cmds) {
    DrawCmd d{c};
    yr::draw_command(gfx, d);
  }
  const auto& log = *gfx.draw_log;
  ASSERT_EQ(log.size(), 5u);
  const auto& q = std::get<yo::DrawLogQuad>(log[0]);
  EXPECT_TRUE(q.textured);
  EXPECT_EQ(q.label, gfx.slots[1].label);
  // Stored in strip order although pushed in perimeter order.
  EXPECT_EQ(q.vertices[2].y, tk::vertex(0, 8, 0).y);
  EXPECT_EQ(q.vertices[2].x, tk::vertex(0, 8, 0).x);
  EXPECT_EQ(std::get<yo::DrawLogClear>(log[1]), (yo::DrawLogClear{{0, 0, 640, 480}, 0xFF000000u, 0, 0}));
  EXPECT_EQ(std::get<yo::DrawLogClear>(log[2]).word, 0x12345678u);
  EXPECT_EQ(std::get<yo::DrawLogBlit>(log[3]), (yo::DrawLogBlit{"face.png", "screen", 0, 0, 32, 16, 0, 4}));
  EXPECT_EQ(std::get<yo::DrawLogFan>(log[4]).vertices.size(), 4u);
  EXPECT_EQ(yo::draw_log_kind(log[4]), 4u);
  // The records read back as the text dump.
  EXPECT_EQ(yo::fmt_frame_text(1, 1, yo::DrawFrameInfo{}, log),
            "F 1 0 1 0 -1 0 0000 1\n"
            "T face.png 0 0\n"
            "S blend=alpha atest=ge4 ztest=always zwrite=0 c=tex*col a=tex*col\n"
            "V 0 0 640 480\n"
            "R -0.5 -0.5 7.5 7.5 0 0 1 1 ffffffff\n"
            "C z ff000000\n"
            "C z 12345678\n"
            "K face.png screen 0 0 32 16 0 4\n"
            "T -\n"
            "S blend=add atest=ge4 ztest=always zwrite=0 c=col a=col\n"
            "P fan 4 -0.5 -0.5 0 1 - - 00000000 0.5 -0.5 0 1 - - 00000000 0.5 0.5 0 1 - - 00000000 "
            "-0.5 0.5 0 1 - - 00000000\n");
  // Freed slots are a broken invariant.
  gfx.slots[1] = yr::GpuSlot{};
  DrawCmd freed{DrawCmd::SlotAt{1, 0, 0}};
  EXPECT_THROW(yr::draw_command(gfx, freed), yvex::Panic);
}

TEST(GfxFrame, CapturesBelongToTheFrameBeforeItsEnd) {
  NEED_GFX(gfx);
  auto list = tk::frame_list();
  push(list, DrawCmd::SolidRect{0, 0, 10, 10, rgba(1, 2, 3)});
  EXPECT_TRUE(gfx->render_and_take_captures(list).empty());  // no capture started
  gfx->start_capture();
  push(list, DrawCmd::SolidRect{0, 0, 10, 10, rgba(1, 2, 3)});
  EXPECT_EQ(gfx->render_and_take_captures(list).size(), 1u);
  tk::end_frame(list);
  EXPECT_TRUE(gfx->render_and_take_captures(list).empty());
  // The two quads of the frame without an end were drawn by this end of frame.
  auto img = yr::read_back_now(*gfx);
  EXPECT_EQ(tk::pixel_at(img, 5, 5), (Pixel{1, 2, 3, 255}));
  EXPECT_TRUE(gfx->vertices.empty());
  // A job positioned beyond the last command still runs.
  list.texture_jobs.push_back(yo::TextureJob{99, yo::TextureJob::Pixels{{}, 5, 2, 2}});
  gfx->render_frame(list);
  EXPECT_TRUE(gfx->slots.at(5).live());

  // Jobs out of position order: each runs before the first command at or after its position;
  // those beyond the last command run afterwards in list order. Two commands each time.
  struct Order {
    std::array<std::uint64_t, 2> at;  // of a green job, then a blue one, both for slot 6
    std::uint8_t expect_blue;
  };
  const Order orders[] = {{{1, 0}, 0}, {{0, 1}, 255}, {{10, 8}, 255}, {{8, 10}, 255}, {{5, 1}, 0}};
  for (const auto& o : orders) {
    push(list, DrawCmd::DepthTest{0});
    push(list, DrawCmd::DepthTest{0});
    list.texture_jobs.push_back(yo::TextureJob{o.at[0], yo::TextureJob::Pixels{
        yo::SharedBytes::adopt(tk::solid_rgba(1, 1, {0, 255, 0, 255})), 6, 1, 1}});
    list.texture_jobs.push_back(yo::TextureJob{o.at[1], yo::TextureJob::Pixels{
        yo::SharedBytes::adopt(tk::solid_rgba(1, 1, {0, 0, 255, 255})), 6, 1, 1}});
    gfx->render_frame(list);
    EXPECT_EQ(tk::pixel_at(tk::read_slot(*gfx, 6), 0, 0).b, o.expect_blue) << o.at[0] << "," << o.at[1];
  }
}

// The step into the next stage: a frame that only lays a half-black rectangle over the screen
// dims the picture before it, and the copy of the whole screen that the loading screen then
// shows is that dimmed picture (it was black: every frame started from a cleared screen).
TEST(GfxFrame, AFrameWithoutAClearDrawsOverThePictureBefore) {
  NEED_GFX(gfx);
  auto list = tk::frame_list();
  push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(200, 100, 40)});
  tk::end_frame(list);
  gfx->render_frame(list);
  push(list, DrawCmd::SolidRect{0, 0, 640, 480, 0x80000000u});
  tk::end_frame(list);
  gfx->render_frame(list);
  const Pixel dimmed = tk::pixel_at(yr::read_back_now(*gfx), 320, 240);
  EXPECT_NEAR(dimmed.r, 100, 2);
  EXPECT_NEAR(dimmed.g, 50, 2);
  EXPECT_NEAR(dimmed.b, 20, 2);
  yo::queue_job(list, yo::TextureJob::ScreenSlot{yo::SharedBytes{}, 7});
  push(list, DrawCmd::SlotAt{7, 0, 0});
  tk::end_frame(list);
  gfx->render_frame(list);
  EXPECT_EQ(tk::pixel_at(tk::read_slot(*gfx, 7), 320, 240), dimmed);
  EXPECT_EQ(tk::pixel_at(yr::read_back_now(*gfx), 320, 240), dimmed);
}

TEST(GfxSlots, CapturesCopiesAndWritesOnABgraTarget) {
  NEED_GFX(gfx, yr::gpu::TextureFormat::Bgra8Unorm);
  tk::LogCapture logs;
  auto list = tk::frame_list();
  push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(10, 20, 30)});
  push(list, DrawCmd::SolidRect{100, 100, 20, 20, rgba(200, 0, 0)});
  auto picture = tk::draw_and_read(*gfx, list);
  EXPECT_EQ(tk::pixel_at(picture, 105, 105), (Pixel{200, 0, 0, 255}));
  // Kind 3 copies the whole BGRA picture into an RGBA slot, kind 4 a part of it.
  add_pixels(list, 2, 64, 64, tk::solid_rgba(64, 64, {0, 0, 0, 0}));
  yo::queue_job(list, yo::TextureJob::ScreenSlot{yo::SharedBytes::copy_of(std::string_view("shot")), 1});
  yo::queue_job(list, yo::TextureJob::FrameCapture{100, 100, 20, 20, 8, 8, 20, 20, 2});
  gfx->render_frame(list);
  EXPECT_FALSE(logs.contains("gpu error"));
  auto whole = tk::read_slot(*gfx, 1);
  ASSERT_EQ(whole.width, 640u);
  EXPECT_EQ(tk::pixel_at(whole, 105, 105), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(tk::pixel_at(whole, 5, 5), (Pixel{10, 20, 30, 255}));
  EXPECT_EQ(yr::slot_label(gfx->slots, 1), "shot");
  auto part = tk::read_slot(*gfx, 2);
  EXPECT_EQ(tk::pixel_at(part, 10, 10), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(tk::pixel_at(part, 4, 4), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(tk::pixel_at(part, 30, 30), (Pixel{0, 0, 0, 0}));

  // Kind 7 within one slot with overlapping rectangles copies the region as it was.
  std::vector<std::uint8_t> stripes(8 * 1 * 4);
  for (std::uint8_t x = 0; x < 8; ++x) stripes[x * 4] = static_cast<std::uint8_t>(x * 10), stripes[x * 4 + 3] = 255;
  add_pixels(list, 3, 8, 1, stripes);
  yo::queue_job(list, yo::TextureJob::SlotCopy{0, 0, 2, 0, 6, 1, 3, 3});
  // Kind 6 writes a rectangle; a buffer that is too short reads as transparent.
  add_pixels(list, 4, 4, 4, tk::solid_rgba(4, 4, {9, 9, 9, 255}));
  yo::queue_job(list, yo::TextureJob::PixelRect{std::vector<std::uint8_t>(4 * 2 + 4, 77), 4, 1, 1, 2, 2});
  // Rectangles that miss the slot leave no patch to repeat.
  yo::queue_job(list, yo::TextureJob::PixelRect{std::vector<std::uint8_t>(16, 1), 4, 4, 0, 2, 2});
  yo::queue_job(list, yo::TextureJob::PixelRect{{}, 4, 0, 0, 0, 3});
  gfx->render_frame(list);
  EXPECT_EQ(gfx->slot_sources[4]->patches.size(), 1u);
  auto copied = tk::read_slot(*gfx, 3);
  std::vector<int> reds;
  for (std::uint32_t x = 0; x < 8; ++x) reds.push_back(tk::pixel_at(copied, x, 0).r);
  EXPECT_EQ(reds, (std::vector<int>{0, 10, 0, 10, 20, 30, 40, 50}));
  auto written = tk::read_slot(*gfx, 4);
  EXPECT_EQ(tk::pixel_at(written, 0, 0), (Pixel{9, 9, 9, 255}));
  EXPECT_EQ(tk::pixel_at(written, 1, 1), (Pixel{77, 77, 77, 77}));
  EXPECT_EQ(tk::pixel_at(written, 1, 2), (Pixel{77, 77, 77, 77}));
  EXPECT_EQ(tk::pixel_at(written, 2, 2), (Pixel{0, 0, 0, 0}));

  // A windowed renderer between surfaces draws no frames, so its stale picture is not
  // captured; the draw log still records the capture.
  gfx->headless = false;
  gfx->start_capture();
  yo::queue_job(list, yo::TextureJob::FrameCapture{0, 0, 20, 20, 0, 0, 20, 20, 2});
  auto log = gfx->render_and_take_captures(list);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::get<yo::DrawLogBlit>(log[0]).source, "screen");
  EXPECT_EQ(tk::pixel_at(tk::read_slot(*gfx, 2), 5, 5), (Pixel{0, 0, 0, 0}));
  gfx->headless = true;
}

TEST(GfxSlots, BadSizesAndBuffersFromDataAreContained) {
  NEED_GFX(gfx);
  tk::LogCapture logs;
  auto list = tk::frame_list();
  auto max = gfx->device->limits().max_texture_dimension_2d;
  add_pixels(list, 1, 4, 4, std::vector<std::uint8_t>(10, 200));  // short: padded
  yo::queue_job(list, yo::TextureJob::Pixels{{}, 2, 0, 16});
  yo::queue_job(list, yo::TextureJob::Pixels{{}, 3, max + 1, 4});
  yo::queue_job(list, yo::TextureJob::Pixels{{}, 7, max, max});  // within the side limit, too much memory
  std::vector<std::uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
  yo::queue_job(list, yo::TextureJob::EncodedImage{yo::SharedBytes::adopt(junk), 4, 8, 8, 0});
  auto png = tk::encode_png(16, 16, tk::solid_rgba(16, 16, {0, 255, 0, 255}));
  yo::queue_job(list, yo::TextureJob::EncodedImage{yo::SharedBytes::copy_of(png), 5, 8, 8, 0});
  yo::queue_job(list, yo::TextureJob::EncodedImage{yo::SharedBytes::copy_of(png), 6, 8, 8, 1});
  std::vector<std::uint8_t> bad_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1};
  yo::queue_job(list, yo::TextureJob::EncodedImage{yo::SharedBytes::adopt(bad_jpeg), 8, 8, 8, 0});
  auto jpeg = tk::encode_jpeg(8, 8, tk::solid_rgba(8, 8, {200, 40, 40, 255}));
  yo::queue_job(list, yo::TextureJob::EncodedImage{yo::SharedBytes::copy_of(jpeg), 9, 8, 8, 0});
  // Header sizes far beyond any texture, with a broken image, a pack image to resize and a
  // pack image to place 1:1: refused without allocating for them.
  const std::uint32_t huge = 0x40000000u;
  yo::queue_job(list, yo::TextureJob::EncodedImage{yo::SharedBytes::adopt(junk), 10, huge, huge, 0});
  yo::queue_job(list, yo::TextureJob::EncodedImage{yo::SharedBytes::copy_of(png), 11, huge, huge, 1});
  yo::queue_job(list, yo::TextureJob::AnmWithPackImage{{}, {}, yo::SharedBytes::copy_of(png), 12, huge, 3});
  yo::queue_job(list, yo::TextureJob::Free{1234});
  yo::queue_job(list, yo::TextureJob::Pixels{{}, 0xFFFFFFF0u, 4, 4});  // a wild slot number
  yo::queue_job(list, yo::TextureJob::PixelRect{{}, 999, 0, 0, 5, 5});
  push(list, textured(1, 0, 0, 4, 4));
  auto img = tk::draw_and_read(*gfx, list);
  EXPECT_FALSE(logs.contains("gpu error"));
  auto padded = tk::read_slot(*gfx, 1);
  EXPECT_EQ(tk::pixel_at(padded, 0, 0), (Pixel{200, 200, 200, 200}));
  EXPECT_EQ(tk::pixel_at(padded, 3, 3), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(logs.count("refused"), 7u);
  EXPECT_EQ(gfx->slots[12].width, 1u);
  EXPECT_LT(gfx->slots.size(), 100u);
  EXPECT_EQ(gfx->slots[2].width, 1u);
  EXPECT_EQ(gfx->slots[3].width, 1u);
  EXPECT_EQ(gfx->slots[7].width, 1u);
  EXPECT_EQ(gfx->generation, 0u);
  EXPECT_TRUE(logs.contains("image decode failed: "));
  EXPECT_TRUE(logs.contains("image decode failed: jpeg: "));
  EXPECT_TRUE(tk::near(tk::pixel_at(tk::read_slot(*gfx, 9), 3, 3), {200, 40, 40, 255}, 3));
  EXPECT_TRUE(logs.contains("image 16x16 != header 8x8"));
  EXPECT_EQ(tk::pixel_at(tk::read_slot(*gfx, 5), 4, 4), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(tk::pixel_at(tk::read_slot(*gfx, 6), 4, 4), (Pixel{0, 255, 0, 255}));  // pack image reduced
}

TEST(GfxSlots, PackImagesLeaveTransparentSpritesToTheGame) {
  NEED_GFX(gfx);
  tk::LogCapture logs;
  auto base = tk::solid_rgba(8, 8, {0, 0, 255, 255});
  // The pack image, twice the size, is opaque red in its left quarter and transparent elsewhere.
  std::vector<std::uint8_t> pack(16 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 4; ++x) pack[(y * 16 + x) * 4] = 255, pack[(y * 16 + x) * 4 + 3] = 255;
  // The last rectangle reaches outside the texture and is ignored.
  auto sprites = std::make_shared<const std::vector<yo::TexelRect>>(
      std::vector<yo::TexelRect>{{0, 0, 4, 8}, {4, 0, 4, 8}, {6, 6, 4, 4}});
  auto list = tk::frame_list();
  yo::queue_job(list, yo::TextureJob::AnmWithPackImage{yo::SharedBytes::adopt(base), sprites,
                                                       yo::SharedBytes::adopt(tk::encode_png(16, 16, pack)), 1, 8, 8});
  auto odd = tk::encode_png(3, 2, tk::solid_rgba(3, 2, {0, 255, 0, 255}));
  yo::queue_job(list, yo::TextureJob::AnmWithPackImage{yo::SharedBytes::adopt(tk::solid_rgba(4, 4, {0, 0, 255, 255})),
                                                       nullptr, yo::SharedBytes::adopt(odd), 2, 4, 4});
  tk::draw_and_read(*gfx, list);
  auto merged = tk::read_slot(*gfx, 1);
  EXPECT_EQ(tk::pixel_at(merged, 0, 1), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(tk::pixel_at(merged, 6, 1), (Pixel{0, 0, 255, 255}));
  EXPECT_TRUE(logs.contains("pack image 3x2 placed 1:1 on a 4x4 texture"));
  auto placed = tk::read_slot(*gfx, 2);
  EXPECT_EQ(tk::pixel_at(placed, 2, 1), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(tk::pixel_at(placed, 3, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(tk::pixel_at(placed, 0, 2), (Pixel{0, 0, 0, 0}));
}

namespace {
int g_layouts = 0;
void count_layout(yr::Gfx&, const yr::TextRun&) { ++g_layouts; }
}  // namespace

TEST(GfxScale, RenderScaleChangeKeepsThePictureAndRemakesTextSlots) {
  NEED_GFX(gfx);
  gfx->layout_text = count_layout;
  auto list = tk::frame_list();
  add_pixels(list, 1, 4, 4, tk::solid_rgba(4, 4, {0, 0, 255, 255}));
  add_pixels(list, 2, 4, 4, {});
  yo::TextureJob::Text text;
  text.slot = 2;
  text.bitmap_width = 4;
  text.line_height = 4;
  yo::queue_job(list, text);
  push(list, DrawCmd::SolidRect{0, 0, 320, 480, rgba(200, 0, 0)});
  tk::draw_and_read(*gfx, list);
  EXPECT_EQ(g_layouts, 1);
  gfx->render_scale_setting = {false, 2};
  // The new target starts as the old picture, scaled; this frame draws nothing over it.
  auto enc = gfx->device->create_command_encoder();
  gfx->render_scale = 1;
  yr::encode_draw_list(*gfx, enc);  // changes the scale, then clears for the (empty) frame
  EXPECT_EQ(gfx->render_scale, 2u);
  EXPECT_EQ(gfx->pipelines.game_target->desc.width, 1280u);
  EXPECT_EQ(gfx->slots[1].scale, 1u);
  EXPECT_EQ(gfx->slots[2].scale, 2u);
  EXPECT_EQ(g_layouts, 2);
  ASSERT_TRUE(gfx->pipelines.snap_pipelines.has_value());
  EXPECT_EQ(gfx->pipelines.snap_pipelines->first, 2u);
  // Drawing at scale 2 through the snapping pipelines; the snapshot is the 640 × 480 picture.
  push(list, DrawCmd::SolidRect{0, 0, 320, 480, rgba(200, 0, 0)});
  push(list, textured(1, 400, 0, 8, 8));
  tk::draw_and_read(*gfx, list);
  auto snap = yr::snapshot_frame(*gfx, std::nullopt);
  gfx->device->poll(true);
  auto img = yr::snapshot_pixels(snap);
  ASSERT_EQ(img.width, 640u);
  EXPECT_EQ(tk::pixel_at(img, 100, 100), (Pixel{200, 0, 0, 255}));
  EXPECT_EQ(tk::pixel_at(img, 403, 3), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(tk::pixel_at(img, 500, 100), kBlack);
}

TEST(GfxScale, DownscaleAveragesItsBlocksAndStaysInsideItsSource) {
  NEED_GFX(gfx);
  // A 6 × 3 texture: two 3 × 3 blocks whose averages are known, and a bright column beyond
  // the source rectangle's right edge that must not leak in.
  std::vector<std::uint8_t> px(7 * 3 * 4, 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) {
      auto* p = &px[(y * 7 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x < 3 ? (y * 3 + x) * 10 : x < 6 ? 90 : 255);
      p[3] = 255;
    }
  }
  auto list = tk::frame_list();
  add_pixels(list, 1, 7, 3, px);
  add_pixels(list, 2, 2, 1, {});
  tk::draw_and_read(*gfx, list);
  auto enc = gfx->device->create_command_encoder();
  yr::encode_downscale_pass(gfx->pipelines, *gfx->device, enc,
                            yr::texture_bind_group(*gfx, gfx->slots[1].texture, gfx->pipelines.nearest_sampler),
                            gfx->slots[2].texture, {0, 0, 6, 3}, {0, 0, 2, 1});
  gfx->queue->submit(enc.finish());
  auto out = tk::read_slot(*gfx, 2);
  EXPECT_TRUE(tk::near(tk::pixel_at(out, 0, 0), {40, 0, 0, 255}, 1));
  EXPECT_TRUE(tk::near(tk::pixel_at(out, 1, 0), {90, 0, 0, 255}, 1));
}

TEST(GfxPost, ColourFiltersBrightnessAndSnapshotRows) {
  NEED_GFX(gfx, yr::gpu::TextureFormat::Bgra8Unorm);
  auto list = tk::frame_list();
  push(list, DrawCmd::SolidRect{0, 0, 640, 240, rgba(255, 0, 0)});
  push(list, DrawCmd::SolidRect{0, 240, 640, 240, rgba(191, 191, 191)});  // 0.75 grey
  tk::draw_and_read(*gfx, list);
  struct Case {
    std::uint8_t filter;
    float brightness;
    Pixel top, bottom;
  };
  const Case cases[] = {
      {0, 1.0f, {255, 0, 0, 255}, {191, 191, 191, 255}},
      {1, 1.0f, {255, 122, 152, 255}, {191, 191, 191, 255}},  // protan red (1, 0.478897, 0.597282)
      {4, 1.0f, {255, 0, 0, 255}, {223, 223, 223, 255}},      // high contrast: 0.75 → 0.875
      {0, 2.0f, {255, 0, 0, 255}, {221, 221, 221, 255}},      // exponent 0.5
  };
  for (const auto& c : cases) {
    gfx->color_filter = c.filter;
    gfx->brightness = c.brightness;
    auto snap = yr::snapshot_frame(*gfx, std::pair{1366u, 100u});
    EXPECT_EQ(snap.pitch, 5632u);
    EXPECT_TRUE(snap.bgra);
    gfx->device->poll(true);
    ASSERT_EQ(snap.status->load(), 1);
    auto img = yr::snapshot_pixels(snap);
    // Fitted into 1366 × 100: a 133 × 100 picture in the middle, black bars at the sides.
    EXPECT_EQ(tk::pixel_at(img, 10, 50), kBlack);
    EXPECT_TRUE(tk::near(tk::pixel_at(img, 683, 10), c.top)) << int(c.filter);
    EXPECT_TRUE(tk::near(tk::pixel_at(img, 683, 90), c.bottom)) << int(c.filter);
  }
  // The unprocessed picture reads back in RGBA order with its first row on top.
  gfx->color_filter = 1;
  auto snap = yr::snapshot_frame(*gfx, std::nullopt);
  gfx->device->poll(true);
  auto img = yr::snapshot_pixels(snap);
  EXPECT_EQ(snap.pitch, 2560u);
  EXPECT_EQ(tk::pixel_at(img, 0, 0), kRed);
  EXPECT_EQ(tk::pixel_at(img, 0, 479), (Pixel{191, 191, 191, 255}));
}

TEST(GfxPost, ScaleFiltersOnATwiceEnlargedPicture) {
  NEED_GFX(gfx);
  // Alternate black and white columns, one game pixel each.
  auto list = tk::frame_list();
  add_pixels(list, 1, 2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
  push(list, DrawCmd::TexturedRect{1, 0, 0, 640, 480, 0, 0, 320, 1, 0xFFFFFFFFu, 0});
  tk::draw_and_read(*gfx, list);
  struct Case {
    std::uint8_t filter;
    std::array<int, 4> reds;  // screen columns 0..3: game columns 0, 0, 1, 1
  };
  // Smooth blends across every texel; sharp keeps each texel flat over its 2 × 2 pixels.
  const Case cases[] = {{0, {0, 64, 191, 191}}, {1, {0, 0, 255, 255}}, {2, {0, 0, 255, 255}}};
  for (const auto& c : cases) {
    gfx->scale_filter = c.filter;
    auto snap = yr::snapshot_frame(*gfx, std::pair{1280u, 960u});
    gfx->device->poll(true);
    auto img = yr::snapshot_pixels(snap);
    for (std::uint32_t x = 1; x < 4; ++x) {
      EXPECT_NEAR(tk::pixel_at(img, x, 100).r, c.reds[x], 2) << int(c.filter) << " column " << x;
    }
  }
}

TEST(GfxPost, FilterMatricesAndFitting) {
  auto protan = yr::color_filter_params(1);
  const std::array<float, 4> m1{0.478897f, 0.476911f, 0.044192f, 0}, m2{0.597282f, -0.688692f, 1.091410f, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(protan.m0[i], i == 0 ? 1.0f : 0.0f, 1e-6f);
    EXPECT_NEAR(protan.m1[i], m1[i], 2e-6f);
    EXPECT_NEAR(protan.m2[i], m2[i], 2e-6f);
  }
  // The filters on known colours (computed as the shader does, before the clamp).
  struct Mapped {
    std::uint8_t filter;
    std::array<float, 3> in, out;
  };
  const Mapped mapped[] = {
      {1, {1, 0, 0}, {1, 0.478897f, 0.597282f}},
      {4, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {4, {0.75f, 0.75f, 0.75f}, {0.875f, 0.875f, 0.875f}},
      {0, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f}},
  };
  for (const auto& m : mapped) {
    auto p = yr::color_filter_params(m.filter);
    const std::array<float, 4>* rows[3] = {&p.m0, &p.m1, &p.m2};
    for (int i = 0; i < 3; ++i) {
      float v = p.off[i];
      for (int j = 0; j < 3; ++j) v += (*rows[i])[j] * m.in[j];
      EXPECT_NEAR(v, m.out[i], 2e-6f) << int(m.filter) << " channel " << i;
    }
  }
  // When the colour pass runs and what it is told: sharp sampling, texels per screen pixel at
  // the render scale, and the exponent 1 / brightness.
  struct Post {
    std::uint8_t scale_filter, color_filter;
    float brightness;
    std::uint32_t render_scale;
    bool color_work;
    std::array<float, 4> p;
  };
  const Post posts[] = {
      {0, 0, 1.0f, 1, false, {0, 2, 2, 1}},
      {2, 0, 1.0f, 1, false, {0, 2, 2, 1}},
      {1, 0, 1.0f, 1, true, {1, 2, 2, 1}},
      {1, 0, 1.0f, 2, true, {1, 1, 1, 1}},
      {0, 3, 1.0f, 1, true, {0, 2, 2, 1}},
      {0, 0, 2.0f, 1, true, {0, 2, 2, 0.5f}},
      {0, 0, 0.5f, 1, true, {0, 2, 2, 2}},
      {0, 0, NAN, 1, true, {0, 2, 2, NAN}},
  };
  for (const auto& c : posts) {
    yr::Gfx g;
    g.scale_filter = c.scale_filter;
    g.color_filter = c.color_filter;
    g.brightness = c.brightness;
    g.render_scale = c.render_scale;
    EXPECT_EQ(yr::needs_color_work(g), c.color_work) << c.brightness;
    auto p = yr::post_pass_params(g, {0, 0, 1280, 960}).p;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], c.p[i]) << i;
    if (std::isnan(c.p[3])) {
      EXPECT_TRUE(std::isnan(p[3]));
    } else {
      EXPECT_EQ(p[3], c.p[3]);
    }
  }
  // Sub-samples per axis of the downscale: the reduction ratio rounded up.
  struct Reduce {
    yr::Rect src, dst;
    float n;
  };
  const Reduce reductions[] = {
      {{0, 0, 1920, 1440}, {0, 0, 640, 480}, 3},
      {{0, 0, 640, 480}, {0, 0, 640, 480}, 1},
      {{0, 0, 1000, 480}, {0, 0, 640, 480}, 2},
      {{0, 0, 640, 480}, {0, 0, 1280, 960}, 1},
  };
  for (const auto& r : reductions) EXPECT_EQ(yr::downscale_samples(r.src, r.dst), r.n) << r.src.width;
  auto tritan = yr::color_filter_params(3);
  EXPECT_NEAR(tritan.m2[2], 1.821245f, 2e-6f);
  auto deutan = yr::color_filter_params(2);
  EXPECT_NEAR(deutan.m1[1], 0.725047f, 2e-6f);

  struct Fit {
    std::uint32_t w, h;
    std::array<std::uint32_t, 4> margins;
    bool integer;
    yr::GameViewport expect;
  };
  const Fit fits[] = {
      {1280, 960, {}, false, {0, 0, 1280, 960}},
      {1920, 1080, {}, false, {240, 0, 1440, 1080}},
      {1920, 1080, {}, true, {320, 60, 1280, 960}},
      {600, 400, {}, true, {33, 0, 533, 400}},
      {0, 0, {}, false, {0, 0, 1, 1}},
      {100, 100, {500, 500, 500, 500}, false, {99, 99, 1, 1}},
  };
  for (const auto& f : fits) {
    EXPECT_EQ(yr::fit_picture(f.w, f.h, f.margins, f.integer), f.expect) << f.w << "x" << f.h;
  }
  yr::Gfx gfx;
  gfx.render_scale_setting = {true, 0};
  EXPECT_EQ(yr::effective_render_scale(gfx), 1u);  // auto without a window
  gfx.surface = yr::SurfaceBinding{};
  for (auto [w, h, n] : {std::tuple{1920u, 1080u, 2u}, {3840u, 2160u, 3u}, {1000u, 700u, 1u}}) {
    gfx.surface_config.width = w;
    gfx.surface_config.height = h;
    EXPECT_EQ(yr::effective_render_scale(gfx), n) << w;
  }
  gfx.render_scale_setting = {false, 7};
  EXPECT_EQ(yr::effective_render_scale(gfx), 3u);
}

TEST(GfxSlots, ResamplingAndLabels) {
  std::vector<std::uint8_t> one = {10, 20, 30, 40};
  EXPECT_EQ(yr::resample_rgba(one, 1, 1, 1, 2), (std::vector<std::uint8_t>{10, 20, 30, 40, 10, 20, 30, 40,
                                                                             10, 20, 30, 40, 10, 20, 30, 40}));
  std::vector<std::uint8_t> nine;
  for (int i = 0; i < 9; ++i) nine.insert(nine.end(), {static_cast<std::uint8_t>(i), 0, 0, 255});
  EXPECT_EQ(yr::resample_rgba(nine, 1, 1, 3, 1), (std::vector<std::uint8_t>{4, 0, 0, 255}));
  // Missing bytes count as zero pixels.
  EXPECT_EQ(yr::resample_rgba(std::vector<std::uint8_t>(4, 200), 2, 1, 1, 2).size(), 4u * 4 * 2);
  std::vector<yr::GpuSlot> slots(27);
  EXPECT_EQ(yr::slot_label(slots, 26), "?1a");
  EXPECT_EQ(yr::slot_label(slots, 0), "?0");
  EXPECT_EQ(yr::slot_label(slots, 500), "?1f4");
}

namespace {

struct CountingPass : yr::OverlayPass {
  int* runs;
  int* releases;
  CountingPass(int* r, int* l) : runs(r), releases(l) {}
  void run(const yr::OverlayContext&, yr::gpu::CommandEncoder&) override { ++*runs; }
  const std::type_info& as_any() const override { return typeid(CountingPass); }
  void release() override { ++*releases; }
};

}  // namespace

TEST(GfxRecovery, ALostDeviceIsRebuiltWithEverySlot) {
  NEED_GFX(gfx);
  tk::LogCapture logs;
  int runs = 0, releases = 0;
  gfx->touch_overlay_pass = std::make_unique<CountingPass>(&runs, &releases);
  gfx->hitbox_pass = std::make_unique<CountingPass>(&runs, &releases);
  auto list = tk::frame_list();
  add_pixels(list, 1, 4, 4, tk::solid_rgba(4, 4, {0, 0, 255, 255}));
  add_pixels(list, 2, 4, 4, tk::solid_rgba(4, 4, {0, 255, 0, 255}));
  add_pixels(list, 3, 4, 4, {});
  yo::queue_job(list, yo::TextureJob::PixelRect{tk::solid_rgba(2, 2, {255, 255, 0, 255}), 1, 2, 2, 2, 2});
  yo::queue_job(list, yo::TextureJob::SlotCopy{0, 0, 0, 0, 2, 2, 2, 3});
  add_pixels(list, 4, 4, 4, {});
  yo::queue_job(list, yo::TextureJob::Free{4});
  tk::draw_and_read(*gfx, list);
  auto before = std::array{tk::read_slot(*gfx, 1), tk::read_slot(*gfx, 2), tk::read_slot(*gfx, 3)};
  auto old_device = gfx->device;

  old_device->lose_for_test();
  EXPECT_TRUE(logs.contains("device lost (Destroyed): "));
  push(list, textured(1, 0, 0, 4, 4));
  tk::draw_and_read(*gfx, list);
  EXPECT_TRUE(logs.contains("device rebuilt (generation 1)"));
  EXPECT_EQ(gfx->generation, 1u);
  EXPECT_NE(gfx->device, old_device);
  EXPECT_EQ(releases, 2);
  EXPECT_FALSE(gfx->slots[4].live());
  for (std::uint32_t s = 1; s <= 3; ++s) {
    EXPECT_EQ(tk::read_slot(*gfx, s).pixels, before[s - 1].pixels) << "slot " << s;
  }
  EXPECT_EQ(tk::pixel_at(tk::read_slot(*gfx, 1), 3, 3), (Pixel{255, 255, 0, 255}));
  EXPECT_EQ(tk::pixel_at(tk::read_slot(*gfx, 3), 1, 1), (Pixel{0, 255, 0, 255}));
  // Out of memory also leads to a rebuild; validation errors only log.
  gfx->device->report(yr::gpu::ErrorKind::Validation, "bad thing");
  EXPECT_TRUE(logs.contains("gpu error: bad thing"));
  EXPECT_FALSE(gfx->device_lost->load());
  gfx->device->report(yr::gpu::ErrorKind::OutOfMemory, "oom");
  EXPECT_TRUE(logs.contains("gpu error: Out of Memory"));
  gfx->render_frame(list);
  EXPECT_EQ(gfx->generation, 2u);
  // The debug device loss destroys the device at its frame; the next frame recovers.
  gfx->debug_device_loss = gfx->frame_counter + 2;
  yr::force_device_loss(*gfx);
  EXPECT_FALSE(logs.contains("forcing a device loss"));
  yr::force_device_loss(*gfx);
  EXPECT_TRUE(logs.contains("forcing a device loss"));
  EXPECT_TRUE(gfx->device_lost->load());
  gfx->render_frame(list);
  EXPECT_EQ(gfx->generation, 3u);
  // Without a surface nothing is presented again, and the passes stay attached.
  EXPECT_FALSE(yr::redraw_last_frame(*gfx));
  EXPECT_NE(gfx->touch_overlay_pass, nullptr);
  EXPECT_NE(gfx->hitbox_pass, nullptr);
  EXPECT_EQ(runs, 0);
}

TEST(GfxReadback, HeadlessRendersGiveTheFrame) {
  NEED_GFX(gfx);
  int runs = 0, releases = 0;
  gfx->port_hud_pass = std::make_unique<CountingPass>(&runs, &releases);
  auto list = tk::frame_list();
  push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(0, 0, 180)});
  tk::end_frame(list);
  auto game = yr::render_to_target(*gfx, list, std::nullopt);
  EXPECT_EQ(game.width, 640u);
  EXPECT_EQ(tk::pixel_at(game, 320, 240), (Pixel{0, 0, 180, 255}));
  // A list without an end of frame is drawn by the render itself.
  push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(0, 180, 0)});
  auto boxed = yr::render_to_target(*gfx, list, std::pair{800u, 480u});
  EXPECT_EQ(boxed.width, 800u);
  EXPECT_EQ(tk::pixel_at(boxed, 10, 240), kBlack);
  EXPECT_EQ(tk::pixel_at(boxed, 400, 240), (Pixel{0, 180, 0, 255}));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(gfx->vertices.empty());
  EXPECT_EQ(tk::pixel_at(yr::read_back_now(*gfx), 5, 5), (Pixel{0, 180, 0, 255}));
  auto overlaid = yr::render_overlaid_frame(*gfx);
  EXPECT_EQ(overlaid.width, 640u);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(yr::readback_pitch(1366), 5632u);
  // A headless renderer has no window; a resize only changes the stored size.
  auto bound = yr::bind_window_surface(*gfx, nullptr);
  ASSERT_FALSE(bound.ok());
  EXPECT_EQ(bound.error().display(), "headless device has no window surface");
  yr::resize_surface(*gfx, 0, 600);
  EXPECT_EQ(gfx->surface_config.height, 480u);
  yr::resize_surface(*gfx, 1024, 768);
  EXPECT_EQ(gfx->surface_config.width, 1024u);
  EXPECT_FALSE(gfx->surface.has_value());
}

TEST(GfxFrame, TextOverrideDropsTheLoadedFont) {
  yr::Gfx gfx;
  const std::uint8_t path[] = {'a', '.', 't', 't', 'f'};
  gfx.dialogue_font = std::shared_ptr<yr::DialogueFont>(reinterpret_cast<yr::DialogueFont*>(&gfx), [](auto*) {});
  gfx.set_text_override(std::span<const std::uint8_t>(path));
  EXPECT_EQ(gfx.font_path, std::vector<std::uint8_t>(path, path + 5));
  EXPECT_EQ(gfx.dialogue_font, nullptr);
  gfx.set_text_override(std::nullopt);
  EXPECT_FALSE(gfx.font_path.has_value());
  EXPECT_EQ(yo::sink_as<yr::Gfx>(gfx), &gfx);
}

TEST(GfxScale, SnappingVariantAtScaleTwo) {
  NEED_GFX(gfx);
  gfx->render_scale_setting = {false, 2};
  auto list = tk::frame_list();
  // A black and a white texel: drawn 1:1 each covers two target pixels flatly; magnified 2×
  // the sampling is plainly bilinear.
  add_pixels(list, 1, 2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
  push(list, textured(1, 100, 100, 2, 1));
  push(list, textured(1, 200, 100, 4, 2));
  // Half-pixel edges snap back onto the grid: this rectangle covers logical pixels 10..29.
  push(list, DrawCmd::SolidRect{10, 10, 20, 20, rgba(255, 0, 0)});
  tk::end_frame(list);
  gfx->render_frame(list);
  auto img = yr::read_back_now(*gfx);
  ASSERT_EQ(img.width, 1280u);
  std::vector<int> sharp, soft;
  for (std::uint32_t x = 200; x < 204; ++x) sharp.push_back(tk::pixel_at(img, x, 200).r);
  for (std::uint32_t x = 400; x < 408; ++x) soft.push_back(tk::pixel_at(img, x, 201).r);
  EXPECT_EQ(sharp, (std::vector<int>{0, 0, 255, 255}));
  EXPECT_GT(soft[0], 0);  // blends with the repeated white edge texel
  EXPECT_LT(soft[0], 255);
  EXPECT_EQ(tk::pixel_at(img, 19, 40).r, 0);
  EXPECT_EQ(tk::pixel_at(img, 20, 40).r, 255);
  EXPECT_EQ(tk::pixel_at(img, 59, 40).r, 255);
  EXPECT_EQ(tk::pixel_at(img, 60, 40).r, 0);
}

TEST(GfxStartup, SurfaceChoices) {
  using F = yr::gpu::TextureFormat;
  EXPECT_EQ(yr::choose_surface_format({F::Bgra8UnormSrgb, F::Bgra8Unorm}), F::Bgra8Unorm);
  EXPECT_EQ(yr::choose_surface_format({F::Rgba8UnormSrgb, F::Bgra8UnormSrgb}), F::Rgba8UnormSrgb);
  EXPECT_EQ(yr::present_mode_for(true), yr::gpu::PresentMode::AutoVsync);
  EXPECT_EQ(yr::present_mode_for(false), yr::gpu::PresentMode::AutoNoVsync);
  yr::Gfx gfx;
  EXPECT_FALSE(yr::needs_color_work(gfx));
  gfx.scale_filter = 1;
  EXPECT_TRUE(yr::needs_color_work(gfx));
  gfx.scale_filter = 2;
  gfx.brightness = NAN;
  EXPECT_TRUE(yr::needs_color_work(gfx));
}

TEST(GfxStartup, HeadlessRenderersRunOnTheirOwnThreads) {
  std::array<Pixel, 2> seen{};
  std::array<std::thread, 2> threads;
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&seen, i] {
      auto gfx = tk::headless_gfx();
      if (!gfx) return;
      auto list = tk::frame_list();
      push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(static_cast<std::uint8_t>(50 + i), 0, 0)});
      seen[i] = tk::pixel_at(tk::draw_and_read(*gfx, list), 100, 100);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen[0], (Pixel{50, 0, 0, 255}));
  EXPECT_EQ(seen[1], (Pixel{51, 0, 0, 255}));
}

TEST(GfxSlots, SourcesForgetWhatIsOverwritten) {
  std::vector<std::optional<yr::SlotSource>> sources(2);
  sources[1].emplace();
  auto run = [](std::uint32_t top, std::uint32_t width, std::uint32_t height) {
    yr::TextRun r;
    r.top = top;
    r.bitmap_width = width;
    r.line_height = height;
    return r;
  };
  sources[1]->text_runs = {run(0, 100, 16), run(16, 100, 16), run(32, 100, 16)};
  yr::trim_text_runs(sources, 1, {0, 0, 0, 0});  // x + width = 0: nothing
  EXPECT_EQ(sources[1]->text_runs.size(), 3u);
  yr::trim_text_runs(sources, 1, {10, 20, 5, 5});  // overlaps the second band only
  ASSERT_EQ(sources[1]->text_runs.size(), 2u);
  EXPECT_EQ(sources[1]->text_runs[1].top, 32u);
  yr::trim_text_runs(sources, 1, {100, 0, 5, 100});  // right of every band
  EXPECT_EQ(sources[1]->text_runs.size(), 2u);

  yr::add_source_patch(sources, 1, yr::PixelPatch{{}, 1, {2, 2, 2, 2}});
  yr::add_source_patch(sources, 1, yr::CopyPatch{0, 0, 0, {10, 10, 4, 4}});
  yr::add_source_patch(sources, 1, yr::PixelPatch{{}, 1, {0, 0, 8, 8}});  // covers the first
  ASSERT_EQ(sources[1]->patches.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<yr::CopyPatch>(sources[1]->patches[0]));
  yr::add_source_patch(sources, 0, yr::PixelPatch{});  // no source: dropped
  EXPECT_FALSE(sources[0].has_value());
}

namespace {

std::vector<std::uint8_t> without_alpha(const yr::RgbaImage& img) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) rgb.insert(rgb.end(), &img.pixels[i], &img.pixels[i + 3]);
  return rgb;
}

}  // namespace

// The export's read-back gives the one-off read-back's bytes without the alpha, on either
// byte order, frame after frame through its kept buffer, and with the overlays as the
// overlaid frame has them.
TEST(GfxReadback, RgbReadBackIsTheRgbaPictureWithoutItsAlpha) {
  for (auto format : {yr::gpu::TextureFormat::Rgba8Unorm, yr::gpu::TextureFormat::Bgra8Unorm}) {
    NEED_GFX(gfx, format);
    int runs = 0, releases = 0;
    gfx->port_hud_pass = std::make_unique<CountingPass>(&runs, &releases);
    yr::FrameReader reader;
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t frame = 0; frame < 2; ++frame) {
      auto list = tk::frame_list();
      push(list, DrawCmd::SolidRect{0, 0, 640, 480, rgba(10, 20, static_cast<std::uint8_t>(30 + frame))});
      // Edges off the four-pixel groups, and a colour whose channels all differ.
      push(list, DrawCmd::SolidRect{101, 50, 7, 13, rgba(200, 1, 77)});
      push(list, DrawCmd::SolidRect{637, 470, 3, 10, rgba(3, 250, 128)});
      tk::end_frame(list);
      gfx->render_frame(list);
      const auto size = yr::read_back_rgb(*gfx, reader, false, rgb);
      EXPECT_EQ(size.width, 640u);
      EXPECT_EQ(size.height, 480u);
      EXPECT_EQ(rgb, without_alpha(yr::read_back_now(*gfx))) << int(frame);
      yr::read_back_rgb(*gfx, reader, true, rgb);
      EXPECT_EQ(rgb, without_alpha(yr::render_overlaid_frame(*gfx))) << int(frame);
    }
    EXPECT_EQ(runs, 4);
  }
}

TEST(GfxReadback, RowsToRgbKeepsEveryWidthAndDropsThePadding) {
  for (std::uint32_t width : {1u, 3u, 4u, 5u, 8u, 9u}) {
    const std::uint32_t height = 3, pitch = 256;
    std::vector<std::uint8_t> rows(pitch * height);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (bool bgra : {false, true}) {
      std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3), expected;
      yr::rows_to_rgb(rows, width, height, pitch, bgra, rgb);
      for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
          const std::uint8_t* p = &rows[y * pitch + x * 4];
          expected.insert(expected.end(), {p[bgra ? 2 : 0], p[1], p[bgra ? 0 : 2]});
        }
      }
      EXPECT_EQ(rgb, expected) << width << (bgra ? " bgra" : " rgba");
    }
  }
}
