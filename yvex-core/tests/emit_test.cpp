/*
 * Checks the drawing functions by reading back the commands they append to a DrawList: sprites,
 * strips, rectangles, texts, percentages and circles. The fixture gives each test a fresh list and
 * one running sprite centred at (100, 100), and converts clip coordinates back to pixels of a 640
 * by 480 screen. Commands pile up in the list over several calls in a test, so indexes and counts
 * include the earlier ones, viewport commands too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anm_fixture.hpp"
#include "yvex_core/emit.hpp"

namespace {

using namespace anm_fixture;
using yvex_out::DrawCmd;
using yvex_testkit::af;
using yvex_testkit::ai;

struct Emit : ::testing::Test {
  Sprites s;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  AnmVm vm;
  void SetUp() override {
    s.load({AnmAsm().op(3, {ai(0)}).op(20).code()});
    vm = s.start();
    vm.pos = Vec3f{100, 100, 0};
  }
  // Throws if the command is missing or is not a quad, so a wrong payload fails the test instead
  // of being misread.
  const DrawCmd::VertexQuad& quad(std::size_t i = 0) { return std::get<DrawCmd::VertexQuad>(list.commands.at(i).payload); }
  // The pixel x of a vertex.
  static float px(const yvex_out::DrawVertex& v) { return (v.x + 1.0f) * 320.0f; }
  // Clip y points up and pixel y down: 1 is row 0 and -1 is row 480.
  static float py(const yvex_out::DrawVertex& v) { return (1.0f - v.y) * 240.0f; }
};

TEST_F(Emit, AnUnrotatedSpriteIsSnappedAndATinyRotationIsNot) {
  vm.pos = Vec3f{100.3f, 100.6f, 0};
  emit_anm_vm(s.anm, list, vm, 2, 0.5f, Vec2f{});
  const auto& q = quad();
  EXPECT_FLOAT_EQ(px(q.vertices[0]), 84.0f);  // rint(100.3 − 16)
  EXPECT_FLOAT_EQ(py(q.vertices[0]), 93.0f);  // rint(100.6 − 8)
  EXPECT_FLOAT_EQ(q.vertices[0].z, 0.5f);
  EXPECT_EQ(q.vertices[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(q.depth_write, 1);
  EXPECT_FLOAT_EQ(q.vertices[3].u, 0.5f);
  EXPECT_FLOAT_EQ(q.vertices[3].v, 0.25f);
  // Far too small to see, but not zero, and so the edge is no longer rounded: it stays at 84.3 and
  // gains half a pixel.
  vm.rotation.z = 1e-6f;
  emit_anm_vm(s.anm, list, vm, 2, 0.5f, Vec2f{});
  EXPECT_NEAR(px(quad(1).vertices[0]), 84.3f + 0.5f, 1e-3);
}

TEST_F(Emit, AMirroredSpriteSwapsItsLeftAndRightEdges) {
  vm.scale.x = -1;
  emit_anm_vm(s.anm, list, vm, 1, 0, Vec2f{});
  EXPECT_GT(px(quad().vertices[0]), px(quad().vertices[1]));
}

TEST_F(Emit, CullingKeepsAQuadTouchingTheViewportEdge) {
  yvex_out::push_cmd_viewport(list, 0, 0, 200, 480);
  // Preset to a different blend so that the test can tell whether the sprite was processed: a
  // drawn one sets 0, a culled one leaves 1.
  list.last_blend = 1;
  vm.pos.x = 200 + 16 - 0.5f;  // unsnapped left edge − 0.5 = 200
  emit_anm_vm(s.anm, list, vm, 1, 0, Vec2f{});
  EXPECT_EQ(list.commands.size(), 2u);
  EXPECT_EQ(list.last_blend, 0);
  list.last_blend = 1;
  vm.pos.x += 1;
  emit_anm_vm(s.anm, list, vm, 1, 0, Vec2f{});
  EXPECT_EQ(list.commands.size(), 2u);
  EXPECT_EQ(list.last_blend, 1);
}

TEST_F(Emit, HiddenOrSpritelessVmsDrawNothing) {
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type. Each change is made to a copy, so one cause at a time is tested.
  for (auto change : {+[](AnmVm& v) { v.flags &= ~anm_flag::kLive; }, +[](AnmVm& v) { v.colour &= 0x00FFFFFF; },
                      +[](AnmVm& v) { v.sprite = 2; }, +[](AnmVm& v) { v.slot = 25; }}) {
    AnmVm v = vm;
    change(v);
    emit_anm_vm(s.anm, list, v, 0, 0, Vec2f{});
  }
  // Here the sprite itself is drawable; it is mode 6 that yields nothing.
  emit_anm_vm(s.anm, list, vm, 6, 0, Vec2f{});
  EXPECT_TRUE(list.commands.empty());
}

TEST_F(Emit, ModulationAndTintMultiplyByHalfSteps) {
  // Each channel is a · b >> 7, so 0x80 leaves a colour as it is.
  EXPECT_EQ(modulate_colour(0x80FF4010, 0x80808080), 0x80FF4010u);
  // The alpha product 255 · 255 >> 7 = 508 is capped at 255 and does not wrap.
  EXPECT_EQ(modulate_colour(0xFF808080, 0xFFFF0040), 0xFFFF0040u);
  EXPECT_EQ(modulate_colour(0xFFFFFFFF, kTimeStopTint), 0xFFFF1F1Fu);
  s.anm.colour_modulation = 1;
  s.anm.global_colour = 0x80404040;
  vm.colour = 0xFF8000FF;  // red 128, blue 255
  emit_vm_tinted(s.anm, list, vm, 0, 0, 1, 0x80808080);
  // Vertex bytes red, green, blue, alpha: red 128·64 >> 7, blue 255·64 >> 7.
  EXPECT_EQ(quad().vertices[0].colour, 0xFF7F0040u);
  EXPECT_EQ(vm.flags & anm_flag::kColour2, 0u);
}

TEST_F(Emit, BlendModesTwoAndThreeKeepTheListsBlend) {
  list.last_blend = 1;
  // Puts 2 into the sprite's blend field; the quad must still carry the 1 already set in the list.
  vm.flags |= 2u << anm_flag::kBlendShift;
  emit_anm_vm(s.anm, list, vm, 0, 0, Vec2f{});
  EXPECT_EQ(quad().blend, 1);
}

TEST_F(Emit, StripsMakeAQuadPerPairOfPointPairs) {
  std::vector<StripPoint> points;
  for (int i = 0; i < 6; ++i) points.push_back(StripPoint{float(i), float(i), 0, 0, 0x1FF});
  std::vector<std::size_t> quads;
  // Two points form an edge and neighbouring edges share a quad, giving n / 2 - 1 quads; the odd
  // fifth point is ignored.
  for (std::size_t n : {4, 5, 6}) {
    list.commands.clear();
    emit_vm_strip(s.anm, list, vm, std::span(points).first(n));
    quads.push_back(list.commands.size());
  }
  EXPECT_EQ(quads, (std::vector<std::size_t>{1, 1, 2}));
  EXPECT_EQ(quad().vertices[0].colour >> 24, 0xFFu);
  // The second quad starts at point 2, the edge it shares with the first, plus half a pixel.
  EXPECT_FLOAT_EQ(px(quad(1).vertices[0]), 2.5f);
}

TEST_F(Emit, TheDefaultCameraPutsTheGroundPlaneOnTheViewport) {
  const Mat4 m = default_camera(384, 448);
  // On the plane z = 0 the camera maps units to pixels one to one, so the viewport's corner is
  // simply added: 100 + 32 and 50 + 16.
  const auto p = project_point(m, {32, 16, 384, 448}, Vec3f{100, 50, 0});
  EXPECT_NEAR(p.x, 132, 0.01);
  EXPECT_NEAR(p.y, 66, 0.01);
  EXPECT_GE(p.depth, 0);
  EXPECT_LE(p.depth, 1);
  update_vm_matrix(s.anm, vm, 5);
  emit_anm_vm(s.anm, list, vm, 5, 0, Vec2f{});
  ASSERT_EQ(list.commands.size(), 1u);
  // The projected sprite covers the usual area: left edge 100 - 16 + 0.5, bottom edge 100 + 8 +
  // 0.5.
  EXPECT_NEAR(px(quad().vertices[0]), 84.5f, 0.01);
  EXPECT_NEAR(py(quad().vertices[3]), 108.5f, 0.01);
}

TEST_F(Emit, FadeRectsAndFlaggedRecords) {
  // An alpha above 255 becomes fully opaque and does not wrap to 300 - 256 = 44.
  emit_fade_rect(list, 300);
  EXPECT_EQ(list.commands[0].payload, (DrawCmd::Payload{DrawCmd::SolidRect{32, 16, 384, 448, 0xFFFFFFFF}}));
  struct Part {
    AnmVm vm;
    std::int32_t in_use = 0;
  };
  std::vector<Part> parts{{vm, 1}, {vm, 0}, {vm, 1}};
  // The member pointers tell the function where each record keeps its sprite and its flag; the
  // middle record is not in use and is skipped.
  emit_flagged_vms(std::span<const Part>(parts), &Part::vm, &Part::in_use, s.anm, list, 2);
  EXPECT_EQ(list.commands.size(), 2u);
  EXPECT_THROW(emit_flagged_vms(std::span<const Part>(parts), &Part::vm, &Part::in_use, s.anm, list, 4), yvex::Panic);
}

TEST_F(Emit, ScreenTextsDrawGlyphsOfSlotOneAndStepOverTheRest) {
  Sprites font;
  std::vector<std::array<float, 4>> glyphs;
  for (int i = 0; i < 200; ++i) glyphs.push_back({0, 0, 8, 16});
  font.data = yvex_testkit::game_data_of({{"ascii.anm", yvex_testkit::anm_file(64, 64, {255, 255, 255, 255}, glyphs, {})}});
  ASSERT_TRUE(load_anm_slot(s.anm, s.draw, *font.data, nullptr, 1, "ascii.anm").ok());
  ScreenText t;
  t.text = "A B\nC";
  t.x = 10;
  t.y = 20;
  t.advance = 8;
  t.colour = 0xFF0000FF;
  emit_screen_texts(s.anm, list, std::span(&t, 1));
  ASSERT_EQ(list.commands.size(), 4u);  // viewport, A, B, C
  // A stands at 10. The space draws no quad but still advances the pen by 8, which puts B at 26.
  EXPECT_FLOAT_EQ(px(quad(2).vertices[0]), 26.0f);
  EXPECT_FLOAT_EQ(py(quad(3).vertices[0]), 36.0f);
  EXPECT_EQ(quad(1).vertices[0].colour, 0xFF0000FFu);
}

// A percentage as text: digits, '.', '%', '-', and a lower-case mark for the small decimals.
std::string percentage_text(float fraction) {
  std::string out;
  for (const NumberGlyph& g : percentage_glyphs(fraction)) {
    // Whatever is not a digit, percent sign or point prints as a minus, so an unexpected glyph
    // shows up in the text.
    const char c = g.glyph <= 9 ? static_cast<char>('0' + g.glyph)
                   : g.glyph == kGlyphPercent ? '%'
                   : g.glyph == kGlyphPoint   ? '.'
                                              : '-';
    out += c;
    if (g.small) out += 's';
  }
  return out;
}

TEST(Percentage, TwoDecimalsWithOneOrTwoIntegerDigitsAndACapAtAHundred) {
  // Values beyond one in either direction stop at 100 percent, and NaN counts as zero.
  const std::pair<float, const char*> cases[] = {
      {0.1234f, "12.3s4s%"}, {0.05f, "5.0s0s%"},   {0.0004f, "0.0s4s%"},      {1.5f, "100.0s0s%"},
      {-0.25f, "-25.0s0s%"}, {1.0f, "100.0s0s%"},  {-1e10f, "-100.0s0s%"},    {std::nanf(""), "0.0s0s%"},
  };
  for (const auto& [f, text] : cases) EXPECT_EQ(percentage_text(f), text) << f;
  const std::vector<NumberGlyph> g = percentage_glyphs(-0.25f);
  std::vector<float> advances;
  for (const NumberGlyph& x : g) advances.push_back(x.advance);
  // In order: minus, 2, 5, point, two small zeros, percent. The point and the first decimal
  // advance by 5, the others by 7, and the last glyph by nothing.
  EXPECT_EQ(advances, (std::vector<float>{7, 7, 7, 5, 5, 7, 0}));
}

TEST_F(Emit, APercentageIsCentredOnXWithSmallDecimalsTwoPixelsLower) {
  std::vector<std::array<float, 4>> sprites;
  // Sprite i starts at texture column i, which lets sprite_of below recover the sprite number from
  // a quad's u.
  for (int i = 0; i < 149; ++i) sprites.push_back({static_cast<float>(i), 0, 8, 16});
  Sprites digits;
  digits.data = yvex_testkit::game_data_of(
      {{"digits.anm", yvex_testkit::anm_file(256, 16, {255, 255, 255, 255}, sprites, {AnmAsm().op(3, {ai(0)}).op(20).code()})}});
  ASSERT_TRUE(load_anm_slot(s.anm, s.draw, *digits.data, nullptr, 2, "digits.anm").ok());
  PercentageSet set;
  start_anm_vm(s.anm, s.rng, set.digits, 2, 0);
  set.values = {0.0f, 0.05f, 0.0f, 0.0f};
  emit_number(s.anm, set, list, NumberPlacement{1, 100, 50, 0xFF00FF00});
  ASSERT_EQ(list.commands.size(), 5u);  // 5 . 0 0 %
  const auto sprite_of = [&](std::size_t i) { return std::lround(quad(i).vertices[0].u * 256.0f) - 136; };
  EXPECT_EQ(sprite_of(0), 5);
  EXPECT_EQ(sprite_of(1), kGlyphPoint);
  EXPECT_EQ(sprite_of(4), kGlyphPercent);
  EXPECT_FLOAT_EQ(px(quad(0).vertices[0]), 86.0f);  // pen 100 − 10, half width 4
  // Decimals are drawn at 0.8 of the 8 by 16 glyph. The left edge 102 - 3.2 = 98.8 snaps to 99,
  // and the top edge 45.6 to 46.
  EXPECT_FLOAT_EQ(px(quad(2).vertices[0]), 99.0f);  // pen 102, half width 3.2
  EXPECT_FLOAT_EQ(py(quad(2).vertices[0]), 46.0f);  // 52 − 6.4
  EXPECT_FLOAT_EQ(py(quad(0).vertices[0]), 42.0f);
  EXPECT_EQ(quad(0).vertices[0].colour, vertex_colour(0xFF00FF00));
  // The smaller scale of the decimals must not remain on the shared digit sprite, or the next
  // number would start small.
  EXPECT_EQ(set.digits.scale.x, 1.0f);
  EXPECT_THROW(emit_number(s.anm, set, list, NumberPlacement{4, 0, 0, 0}), yvex::Panic);
}

TEST_F(Emit, AHalfPieCoversTheRightHalfFromTwelveToSixOClock) {
  emit_circle(list, 100, 200, 50, 0.25f, 0x80FF0000, 0.5f);
  ASSERT_EQ(list.commands.size(), 1u);
  const auto& fan = std::get<DrawCmd::Fan>(list.commands[0].payload);
  // The centre plus 63 rim points, which makes 62 steps: point 1 is the top, point 63 the bottom,
  // and point 32 lies 31 steps on, exactly halfway.
  ASSERT_EQ(fan.vertices.size(), 64u);
  EXPECT_EQ(fan.blend, 0);
  EXPECT_FLOAT_EQ(px(fan.vertices[0]), 100.5f);
  EXPECT_FLOAT_EQ(py(fan.vertices[0]), 200.5f);
  EXPECT_EQ(fan.vertices[0].colour, vertex_colour(0x80FF0000));
  for (const auto& v : fan.vertices) {
    EXPECT_GE(px(v), 100.5f - 1e-3f);
    EXPECT_FLOAT_EQ(v.z, 0.25f);
  }
  EXPECT_NEAR(py(fan.vertices[1]), 150.5f, 1e-3);
  EXPECT_NEAR(py(fan.vertices[63]), 250.5f, 1e-2);
  EXPECT_NEAR(px(fan.vertices[32]), 150.5f, 0.5);  // a quarter turn: 3 o'clock
  list.suppress = true;
  emit_circle(list, 0, 0, 1, 0, 0, 1);
  EXPECT_EQ(list.commands.size(), 1u);
}

}  // namespace
