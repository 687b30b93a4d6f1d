/*
 * Renders small windows through MenuRenderer on a GPU device, reads the canvas back, and checks
 * single pixels against positions worked out by hand. Each test opens its own device and renderer
 * through the macro, builds elements under a window's root, and calls update before rendering so
 * that the picture has current values. Pixels come back with premultiplied alpha, so half-opaque
 * white reads 128 in all four channels. A failed render gives a picture of size 0, which the tests
 * check for before they look at pixels.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <yvex/file.hpp>
#include <yvex_render/gpu.hpp>

#include "menu_gpu_rig.hpp"
#include "yvex_menu/renderer.hpp"
#include "yvex_menu/window.hpp"

using namespace yvex::menu;
namespace gpu = yvex_render::gpu;

namespace {

// The renderer is declared after the device so that it is destroyed first. The device's error list
// is shared, and a test that expects it to be empty reads it after drawing.
struct RenderRig {
  menu_gpu_rig::Device gpu;
  std::unique_ptr<MenuRenderer> renderer;
  const std::vector<gpu::GpuError>& errors() const { return *gpu.errors; }
};

// Null means that either the device or the renderer could not be made.
std::unique_ptr<RenderRig> render_rig() {
  auto d = menu_gpu_rig::open_device();
  if (!d) return nullptr;
  auto r = MenuRenderer::create(d->device, d->queue);
  if (!r.ok()) return nullptr;
  auto rig = std::make_unique<RenderRig>();
  rig->gpu = *d;
  rig->renderer = std::move(r).value();
  return rig;
}

struct RenderPixels {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  // Four bytes per pixel, row by row: (30, 25) in a picture 200 wide starts at byte 20120. The
  // position is not checked, so x and y must lie inside the picture. The channels are returned as
  // ints so that they can be subtracted without wrapping.
  std::array<int, 4> at(std::uint32_t x, std::uint32_t y) const {
    std::size_t o = (static_cast<std::size_t>(y) * w + x) * 4;
    return {rgba[o], rgba[o + 1], rgba[o + 2], rgba[o + 3]};
  }
};

RenderPixels render_and_read(RenderRig& rig, Window& w) {
  auto canvas = rig.renderer->make_canvas(w.physical_width(), w.physical_height());
  RenderPixels px;
  // Returning early leaves the width and height at 0, as does an empty read below.
  if (!rig.renderer->render(w, gpu::create_view(canvas)).ok()) return px;
  px.rgba = menu_gpu_rig::read_canvas(rig.gpu, canvas);
  if (px.rgba.empty()) return px;
  px.w = canvas->desc.width;
  px.h = canvas->desc.height;
  return px;
}

// The tolerance applies to each channel separately and leaves room for rounding on the GPU.
bool render_near(std::array<int, 4> a, std::array<int, 4> b, int tol = 3) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > tol) return false;
  }
  return true;
}

RectElement& render_rect(Element& parent, Rect r, Brush b) {
  auto& e = parent.add<RectElement>();
  e.x.set(r.x);
  e.y.set(r.y);
  e.width.set(r.w);
  e.height.set(r.h);
  e.brush.set(b);
  return e;
}

// A macro because a fatal assertion returns from the function it stands in, which has to be the
// test itself. It also declares the rig under the given name.
#define NEED_MENU_RENDERER(rig) \
  auto rig = render_rig();      \
  ASSERT_NE(rig, nullptr) << "no EGL device"

}  // namespace

TEST(MenuRenderer, RectanglesBordersClipsAndGradients) {
  NEED_MENU_RENDERER(rig);
  Window w;
  ASSERT_TRUE(w.set_size(200, 100, 1).ok());
  auto& box = render_rect(w.root(), {10, 10, 40, 30}, solid(rgb(0x0000FF)));
  box.border_width.set(1);
  box.border_color.set(rgb(0xFF0000));
  box.radius.set(6);
  auto& clip = w.root().add<ClipElement>();
  // The clip covers x from 60 to 80 while its child reaches 120, so a pixel at 70 is green and one
  // at 85 is empty.
  clip.x.set(60);
  clip.width.set(20);
  clip.height.set(20);
  render_rect(clip, {0, 0, 60, 60}, solid(rgb(0x00FF00)));
  render_rect(w.root(), {100, 0, 40, 40}, {Brush::Kind::Radial, rgb(0xFFFFFF), rgb(0x000000)});
  render_rect(w.root(), {150, 0, 40, 10}, {Brush::Kind::Linear, rgb(0x000000), rgb(0xFFFFFF)});
  auto& half = render_rect(w.root(), {10, 60, 20, 20}, solid(rgb(0xFFFFFF)));
  half.opacity.set(0.5f);
  // Taken as an absolute width this would cover x from 35 to 40, which is why the pixel at 37 is
  // checked.
  render_rect(w.root(), {40, 60, -5, 20}, solid(rgb(0xFFFFFF)));  // negative: nothing
  w.update();
  auto px = render_and_read(*rig, w);
  ASSERT_EQ(px.w, 200u);
  EXPECT_TRUE(render_near(px.at(30, 25), {0, 0, 255, 255}));      // fill
  EXPECT_TRUE(render_near(px.at(30, 10), {255, 0, 0, 255}));      // 1 px border at the top
  EXPECT_TRUE(render_near(px.at(10, 10), {0, 0, 0, 0}));          // the rounded corner is empty
  EXPECT_TRUE(render_near(px.at(70, 10), {0, 255, 0, 255}));      // inside the clip
  EXPECT_TRUE(render_near(px.at(85, 10), {0, 0, 0, 0}));          // cut by it
  EXPECT_TRUE(render_near(px.at(120, 20), {255, 255, 255, 255}));  // radial centre: flat
  auto corner = px.at(101, 1);
  EXPECT_LT(corner[0], 40);  // near the corner: the outer colour
  EXPECT_LT(px.at(151, 5)[0], 20);
  EXPECT_GT(px.at(188, 5)[0], 230);
  EXPECT_TRUE(render_near(px.at(20, 70), {128, 128, 128, 128}));  // premultiplied half white
  EXPECT_TRUE(render_near(px.at(37, 70), {0, 0, 0, 0}));
  EXPECT_TRUE(rig->errors().empty());
}

TEST(MenuRenderer, LayersAreExactOverOutlinedTextAndGlyphsStayInsideTheirBox) {
  NEED_MENU_RENDERER(rig);
  auto font = menu_gpu_rig::font(YVEX_MENU_SANS_FONT);
  ASSERT_NE(font, nullptr);
  Window w;
  ASSERT_TRUE(w.fonts().register_font(Family::Sans, 400, font).ok());
  ASSERT_TRUE(w.set_size(200, 60, 1).ok());
  auto& group = w.root().add<Element>();
  group.width.set(200);
  group.height.set(60);
  auto& t = group.add<TextElement>();
  t.text.set("HHH");
  t.size.set(40);
  t.color.set(rgb(0xFFFFFF));
  t.outline.set(true);
  t.x.set(10);
  // Bound to its own measured size, the element's box is exactly what the measurement claims, so
  // any ink outside it means that the glyphs or their outline were measured too small.
  t.width.bind([&] { return t.one_line_width.get(); });
  t.height.bind([&] { return t.height_at_width.get(); });
  w.update();
  auto full = render_and_read(*rig, w);
  ASSERT_EQ(full.w, 200u);
  // Glyph pixels: white inside, black rings round them, nothing outside the measured box.
  int white = 0, black = 0, outside = 0;
  Rect box = window_rect(t);
  for (std::uint32_t y = 0; y < full.h; ++y) {
    for (std::uint32_t x = 0; x < full.w; ++x) {
      auto p = full.at(x, y);
      if (p[3] == 0) continue;
      if (!box.contains(static_cast<float>(x), static_cast<float>(y))) ++outside;
      if (p[3] == 255 && p[0] == 255) ++white;
      if (p[3] >= 200 && p[0] < 60) ++black;
    }
  }
  EXPECT_GT(white, 50);
  EXPECT_GT(black, 50);
  EXPECT_EQ(outside, 0);
  // At 0.3 as one layer every covered pixel is the full picture times 0.3: where the ring and
  // the fill overlap no darker mix shows through.
  group.opacity.set(0.3f);
  w.update();
  auto layered = render_and_read(*rig, w);
  int off = 0;
  for (std::uint32_t y = 0; y < full.h; ++y) {
    for (std::uint32_t x = 0; x < full.w; ++x) {
      auto a = full.at(x, y), b = layered.at(x, y);
      for (int i = 0; i < 4; ++i) {
        // Both pictures are rounded to whole bytes, so a difference of up to 2 is accepted.
        if (std::abs(a[i] * 0.3 - b[i]) > 2) ++off;
      }
    }
  }
  EXPECT_EQ(off, 0);
  EXPECT_TRUE(rig->errors().empty());
}

TEST(MenuRenderer, AStrokedArrowIsOneAndAHalfPixelsWide) {
  NEED_MENU_RENDERER(rig);
  Window w;
  ASSERT_TRUE(w.set_size(100, 100, 1).ok());
  auto& p = w.root().add<PathElement>();
  p.width.set(100);
  p.height.set(100);
  // One path unit is 10 px here, so the shaft runs along y = 50 from x = 20 to x = 80.
  p.commands.set("M 2 5 L 8 5 M 6 3 L 8 5 L 6 7");
  p.stroked.set(true);
  p.color.set(rgb(0xFFFFFF));
  w.update();
  auto px = render_and_read(*rig, w);
  ASSERT_EQ(px.h, 100u);
  int covered = 0;
  // Column 40 crosses the shaft well before the head begins at x = 60. A stroke 1.5 px wide
  // centred on y = 50 reaches from 49.25 to 50.75 and touches two rows.
  for (std::uint32_t y = 45; y < 56; ++y) covered += px.at(40, y)[3] > 0;
  EXPECT_GE(covered, 1);
  EXPECT_LE(covered, 2);
  EXPECT_EQ(px.at(40, 40)[3], 0);  // no fill
  EXPECT_EQ(px.at(10, 50)[3], 0);  // butt cap: nothing before the start at x = 20
}

TEST(MenuRenderer, ConcavePathsKeepTheirNotchAndRoundedRadialGradientsTheirCorners) {
  NEED_MENU_RENDERER(rig);
  Window w;
  ASSERT_TRUE(w.set_size(200, 100, 1).ok());
  // An arrowhead with a notch at its back: a fan from the first corner would fill the notch.
  auto& p = w.root().add<PathElement>();
  p.width.set(100);
  p.height.set(100);
  // At 10 px to the unit the notch's tip is at (40, 50), so (20, 50) lies in the open part behind
  // it. At x = 10 the upper wing runs from y = 5 to y = 12.5, which holds the pixel at (10, 8).
  p.commands.set("M 0 0 L 10 5 L 0 10 L 4 5 Z");
  p.color.set(rgb(0xFFFFFF));
  auto& round = render_rect(w.root(), {120, 20, 60, 60}, {Brush::Kind::Radial, rgb(0xFFFFFF), rgb(0x000000)});
  round.radius.set(20);
  w.update();
  auto px = render_and_read(*rig, w);
  ASSERT_EQ(px.w, 200u);
  EXPECT_EQ(px.at(20, 50)[3], 0);                                   // inside the notch
  EXPECT_TRUE(render_near(px.at(60, 50), {255, 255, 255, 255}));    // the filled head
  EXPECT_TRUE(render_near(px.at(10, 8), {255, 255, 255, 255}));     // the upper wing
  // The slanted edge y = x / 2 is anti-aliased: some pixel along it is partly covered.
  int partial = 0;
  // The edge crosses column 40 at y = 20, and the rows looked at are 14 to 25.
  for (std::uint32_t y = 0; y < 12; ++y) {
    const int a = px.at(40, y + 14)[3];
    partial += a > 10 && a < 245;
  }
  EXPECT_GE(partial, 1);
  // The corner's circle has its centre at (140, 40) and a radius of 20. This pixel is about 25
  // away from that centre and so outside, while (128, 28) is about 16 away and inside.
  EXPECT_EQ(px.at(122, 22)[3], 0);                                  // the rounded corner stays empty
  EXPECT_TRUE(render_near(px.at(150, 50), {255, 255, 255, 255}));   // the flat centre
  EXPECT_EQ(px.at(150, 21)[3], 255);                                // the straight edge is covered
  // Just inside the corner the gradient's own value there: 0.73 of the way out, about 125.
  EXPECT_NEAR(px.at(128, 28)[0], 125, 15);
  EXPECT_TRUE(rig->errors().empty());
}

TEST(MenuRenderer, AnElidingTextGivenExactlyItsWidthStaysWholeAtAFractionalScale) {
  NEED_MENU_RENDERER(rig);
  auto font = menu_gpu_rig::font(YVEX_MENU_SANS_FONT);
  ASSERT_NE(font, nullptr);
  constexpr float kScale = 0.6f;
  // A text whose whole-pixel width comes back from the pixels a hair under itself.
  auto picture = [&](std::string_view text, Overflow overflow, float* width) {
    Window w;
    EXPECT_TRUE(w.fonts().register_font(Family::Sans, 400, font).ok());
    EXPECT_TRUE(w.set_size(300, 40, kScale).ok());
    auto& t = w.root().add<TextElement>();
    t.text.set(std::string(text));
    t.size.set(20);
    t.color.set(rgb(0xFFFFFF));
    t.overflow.set(overflow);
    t.width.bind([&] { return t.one_line_width.get(); });
    t.height.set(40);
    w.update();
    *width = t.width.get();
    return render_and_read(*rig, w).rgba;
  };
  bool tried = false;
  // Tries "H" followed by up to 23 x's until a width shows the rounding loss.
  for (std::string text = "H"; text.size() <= 24 && !tried; text += "x") {
    float width = 0;
    const auto whole = picture(text, Overflow::Clip, &width);
    // Volatile makes the product and the quotient happen at run time in plain float steps, so the
    // loss is not folded away or hidden by extra precision.
    volatile float s = kScale;
    const volatile float pixels = width * s;
    // A width that survives multiplying and dividing by the scale cannot show the problem, so that
    // text is skipped.
    if (!(pixels / s < width)) continue;
    tried = true;
    // The two pictures must match byte for byte: an ellipsis, or a single lost letter, would make
    // them differ.
    EXPECT_EQ(picture(text, Overflow::Elide, &width), whole) << text;
  }
  // Without this the test would pass without comparing anything if no length had a width that
  // shrinks.
  EXPECT_TRUE(tried);
  EXPECT_TRUE(rig->errors().empty());
}
