/*
 * Pins the text form of the draw log: how floats are shortened, how the records of one frame
 * become lines, and which frames are written at all. The float forms are tested first because the
 * lines are built from them, with snprintf as a second opinion. The frame tests make records by
 * hand and mostly compare the whole text, since a texture, state or viewport line appears only
 * when it differs from the one before. The range test calls fmt_draw_frame repeatedly on one
 * DrawLog, whose frame counters carry over between calls.
 */
#include <yvex_out/drawfmt.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

#include <yvex_testkit/drawlist.hpp>

namespace {

using namespace yvex_out;
using yvex_testkit::screen_quad;

// The short form has at most n decimals, with trailing zeros and a bare point removed. A negative
// that rounds to zero loses its sign: -0.001 at two decimals is -0.00 and ends as 0.
TEST(DrawFmt, FloatShort) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x;
    int n;
    const char* want;
  };
  // Rounding works on the exact value of the float, not on the decimal in the source. For the same
  // reason -3e12f prints as -3000000053248, the nearest value a float can hold.
  const Case cases[] = {
      {0.125f, 2, "0.12"},      // a tie goes to the even digit
      {0.375f, 2, "0.38"},
      {1.5f, 2, "1.5"},
      {-0.001f, 2, "0"},
      {-0.0f, 2, "0"},
      {640.0f, 2, "640"},
      {0.015f, 2, "0.01"},      // the float lies just below the half
      {-0.005f, 2, "0"},
      {-1.23456f, 4, "-1.2346"},
      {123.456f, 5, "123.456"},
      {0.1f, 5, "0.1"},
      {2.5f, 0, "2"},
      {1e-30f, 5, "0"},
      {1e-45f, 4, "0"},          // the smallest subnormal
      {4294967296.0f, 2, "4294967296"},
      {1e10f, 2, "10000000000"},  // beyond the exact path
      {-3e12f, 4, "-3000000053248"},
      {inf, 2, "inf"},
      {-inf, 2, "-inf"},
      {std::nanf(""), 2, "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt_float_short(c.x, c.n), c.want) << c.x << " with " << c.n;
  }
}

// Unlike the short form, this one keeps the sign of a negative zero, while a NaN loses its sign.
TEST(DrawFmt, FloatG) {
  struct Case {
    float x;
    const char* want;
  };
  // Six significant digits are kept, and the exponent form starts where %g starts it: 123456 stays
  // plain and 1e6 becomes 1e+06; 0.0001 stays plain and 0.00001 becomes 1e-05.
  const Case cases[] = {
      {1234567.0f, "1.23457e+06"}, {0.0001f, "0.0001"}, {0.00001f, "1e-05"},
      {100.0f, "100"},             {-0.0f, "-0"},       {0.0f, "0"},
      {123456.0f, "123456"},       {1e6f, "1e+06"},     {0.5f, "0.5"},
      {-2.5e-7f, "-2.5e-07"},      {3.4e38f, "3.4e+38"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {-std::nanf(""), "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_float_g(c.x), c.want) << c.x;
}

// C's printf is the reference of both float forms: %.Nf with the zeros cut, and %g.
std::string c_fixed(float x, int n) {
  // Large enough for the widest case: a float has up to 39 digits before the point, plus a sign,
  // the point and the few decimals asked for.
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*f", n, static_cast<double>(x));
  std::string out = buf;
  // Zeros may be cut only behind a point; without this test 640 printed with no decimals would
  // shrink to 64.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out == "-0" ? "0" : out;
}
std::string c_general(float x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(x));
  return buf;
}

TEST(DrawFmt, FloatsAgreeWithPrintf) {
  std::vector<float> values = {0.005f, 0.015f, 0.025f, 2.5f, 0.5f, 1.0f / 3.0f, 319.5f, -0.5f,
                               99999.5f, 999999.5f, 1e-4f, 9.99999e-5f, 123456.5f, 1e9f, 8589934592.0f,
                               -1e-40f, -0.0f, 1e-45f, 0.00005f, 0.000005f, 12345.678f};
  // Screen coordinates and texture coordinates as the dump meets them, plus a spread of magnitudes.
  std::uint32_t seed = 12345;
  // The seed is fixed and unsigned arithmetic wraps in a defined way, so every run tests the same
  // values.
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Dropping 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives a value from
    // 0 up to but not including 1.
    const float unit = static_cast<float>(seed >> 8) / 16777216.0f;
    const int exponent = static_cast<int>(seed % 48) - 24;
    values.push_back((seed & 1) ? -std::ldexp(unit, exponent) : std::ldexp(unit, exponent));
    // Gives multiples of 0.005 from -0.5 to 639.5. For example 25601 / 200 - 0.5 = 127.505, which
    // sits near a rounding tie at two decimals.
    values.push_back(std::round(unit * 128000.0f) / 200.0f - 0.5f);  // halves of hundredths
  }
  for (const float x : values) {
    // ASSERT ends the test at the first mismatch, so one wrong rule does not report thousands of
    // values.
    for (const int n : {2, 4, 5}) ASSERT_EQ(fmt_float_short(x, n), c_fixed(x, n)) << x << " with " << n;
    ASSERT_EQ(fmt_float_g(x), c_general(x)) << x;
  }
}

DrawLogQuad textured_quad(float x, float y, std::uint32_t colour) {
  DrawLogQuad q;
  q.viewport = {32, 16, 384, 448};
  q.vertices = screen_quad(x, y, 32, 16, colour);
  q.slot = 5;
  q.textured = true;
  q.label = SharedBytes::copy_of("face.png");
  q.label_a = 64;
  q.label_b = 32;
  return q;
}

// Formats one frame into a fresh log. It relies on the default sink being the vector of strings,
// as std::get throws for any other; a frame that was not written gives an empty string.
std::string one_frame(std::vector<DrawLogRecord> records, DrawFrameInfo info = {}) {
  DrawLog log;
  fmt_draw_frame(log, info, records);
  const auto& texts = std::get<std::vector<std::string>>(log.sink);
  return texts.empty() ? std::string() : texts.front();
}

TEST(DrawFmt, RepeatedStateLinesAreWrittenOnce) {
  DrawFrameInfo info;
  info.scene = 2;
  info.game_frame = 100;
  info.game_flags = 2;
  info.stage_value = 3;
  info.game_counter = 7;
  info.input_word = 0xab;
  // The second quad adds just its R line, because its texture, state and viewport lines equal the
  // last ones written. An R line holds corners, not sizes: a 32 by 16 quad at 10 20 ends at 42 36.
  // The lowest and third colour bytes trade places, so 0xff400000 prints as ff000040.
  const std::string want =
      "F 1 2 1 100 3 7 00ab 2\n"
      "T face.png 64 32\n"
      "S blend=alpha atest=ge4 ztest=always zwrite=0 c=tex*col a=tex*col\n"
      "V 32 16 384 448\n"
      "R 10 20 42 36 0 0 1 1 ff000040\n"
      "R 50 20 82 36 0 0 1 1 ff000040\n";
  EXPECT_EQ(one_frame({textured_quad(10, 20, 0xff400000), textured_quad(50, 20, 0xff400000)}, info), want);
}

TEST(DrawFmt, ClearsFansCopiesAndQuadLines) {
  // With 1 in the third field the line is "C tz" and prints the last colour with its bytes
  // swapped; with 0, as below, it is "C z" and prints the second field unchanged.
  DrawLogClear clear{{32, 16, 384, 448}, 0xff000000, 1, 0xff400000};
  DrawLogClear depth{{0, 0, 640, 480}, 0x12345678, 0, 0};
  DrawLogQuad fogged = textured_quad(0, 0, 0x70ffffff);
  // Without a label the slot number stands in, in hex, and both label sizes print as 0 although
  // label_a and label_b are still set.
  fogged.label = {};
  fogged.slot = 0x1f;
  fogged.additive = true;
  fogged.depth_test = true;
  fogged.depth_write = true;
  fogged.state = RenderState{1, 0.5f, 1234567.0f, 0x10, 0x20, 0x30, 0};
  // One depth shared by all four corners still fits the short R form, which then ends with that
  // depth.
  for (auto& v : fogged.vertices) {
    v.z = 0.25f;
  }
  DrawLogQuad plain;
  plain.viewport = {0, 0, 640, 480};
  plain.vertices = screen_quad(0, 0, 640, 480, 0xff000000, false);
  DrawLogQuad turned = textured_quad(0, 0, 0xffffffff);
  turned.viewport = plain.viewport;
  // With u swapped on two corners the texture no longer maps upright onto the rectangle, so the
  // quad needs the Q form, which lists every corner.
  std::swap(turned.vertices[1].u, turned.vertices[2].u);
  DrawLogFan fan{{}, {0, 0, 640, 480}, 0};
  fan.vertices.resize(3);
  // Fan vertices range from -1 to 1 with y upwards and are printed as pixels: x = 1 becomes 1 *
  // 320 + 319.5 = 639.5, and y = -1 becomes 239.5 + 240 = 479.5.
  fan.vertices[1].x = 1;
  fan.vertices[2].y = -1;
  DrawLogBlit copy{"screen", "?a", 32, 16, 384, 448, 0, 0};

  // The last number of the F line counts quads, not records: 3 out of seven here. The depth clear
  // already wrote the full-screen viewport, so the records after it need no V line.
  const std::string want =
      "F 1 0 1 0 -1 0 0000 3\n"
      "V 32 16 384 448\n"
      "C tz ff000040\n"
      "T ?1f 0 0\n"
      "S blend=add atest=ge4 ztest=le zwrite=1 c=tex*col a=tex*col fog=ff102030,0.5,1.23457e+06\n"
      "R 0 0 32 16 0 0 1 1 70ffffff 0.25\n"
      "V 0 0 640 480\n"
      "C z 12345678\n"
      "T -\n"
      "S blend=alpha atest=ge4 ztest=always zwrite=0 c=col a=col\n"
      "Q 0 0 0 1 - - ff000000 640 0 0 1 - - ff000000 0 480 0 1 - - ff000000 640 480 0 1 - - ff000000\n"
      "T face.png 64 32\n"
      "S blend=alpha atest=ge4 ztest=always zwrite=0 c=tex*col a=tex*col\n"
      "Q 0 0 0 1 0 0 ffffffff 32 0 0 1 0 0 ffffffff 0 16 0 1 1 1 ffffffff 32 16 0 1 1 1 ffffffff\n"
      "T -\n"
      "S blend=alpha atest=ge4 ztest=always zwrite=0 c=col a=col\n"
      "P fan 3 319.5 239.5 0 1 - - 00000000 639.5 239.5 0 1 - - 00000000 319.5 479.5 0 1 - - 00000000\n"
      "K screen ?a 32 16 384 448 0 0\n";
  DrawFrameInfo info;
  info.stage_value = 9;  // not shown: no game is running
  info.game_counter = 9;
  EXPECT_EQ(one_frame({clear, fogged, depth, plain, turned, fan, copy}, info), want);
  EXPECT_EQ(capture_slot_name(SharedBytes{}, 0xa), "?a");
  EXPECT_EQ(capture_slot_name(SharedBytes::copy_of("title.png"), 3), "title.png");
}

TEST(DrawFmt, FanAfterTexturedQuadRepeatsTextureAndState) {
  DrawLogFan fan{std::vector<DrawVertex>(3), {32, 16, 384, 448}, 1};
  const std::string text = one_frame({textured_quad(0, 0, 0xffffffff), fan});
  // No V line stands between the quad and the fan, as both use the same viewport. The texture and
  // state lines must return because a fan draws without a texture.
  EXPECT_NE(text.find("R 0 0 32 16 0 0 1 1 ffffffff\nT -\nS blend=add atest=ge4 ztest=always zwrite=0 "
                      "c=col a=col\nP fan 3 "),
            std::string::npos)
      << text;
}

TEST(DrawFmt, RangesScenesAndSinks) {
  std::vector<std::string> written;
  DrawLog log;
  // The text arrives as a view, so the writer copies it into its own strings.
  log.sink = DrawLogWriter([&](std::string_view t) { written.emplace_back(t); });
  log.from = 2;
  log.to = 3;
  log.range_mode = 0;  // draw-log frames
  DrawFrameInfo title;
  title.scene = 1;
  // Both ends of the range count: of four frames the second and third are written, yet all four
  // advance the counter.
  for (int i = 0; i < 4; ++i) fmt_draw_frame(log, title, {});
  DrawFrameInfo game = title;
  game.scene = 2;
  fmt_draw_frame(log, game, {});
  EXPECT_EQ(log.frame, 5u);
  // A change of scene restarts the count of frames within the scene, while log.frame goes on.
  EXPECT_EQ(log.scene_frames, 1u);
  const std::vector<std::string> want = {"F 2 1 2 0 -1 0 0000 0\n", "F 3 1 3 0 -1 0 0000 0\n"};
  EXPECT_EQ(written, want);

  DrawLog by_game;
  by_game.from = 10;
  by_game.to = 10;
  by_game.range_mode = 1;
  game.game_counter = 10;
  // Although skipped, this frame is counted, which is why the next one is written as frame 2 of
  // the log and of its scene.
  fmt_draw_frame(by_game, game, {});  // no game running: bit 1 clear
  game.game_flags = 2;
  fmt_draw_frame(by_game, game, {});
  game.game_counter = 11;
  fmt_draw_frame(by_game, game, {});
  const auto& texts = std::get<std::vector<std::string>>(by_game.sink);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "F 2 2 2 0 0 10 0000 0\n");
}

// The last line written is held by the caller in last, and a new line is compared with that one
// alone.
TEST(DrawFmt, PushUniqueLine) {
  std::string out;
  std::string last;
  push_unique_line(out, last, "V 0 0 1 1");
  push_unique_line(out, last, "V 0 0 1 1");
  push_unique_line(out, last, "V 0 0 2 1");
  EXPECT_EQ(out, "V 0 0 1 1\nV 0 0 2 1\n");
  // Viewport numbers use the short form with two decimals, so 640.004 becomes 640. Tiny
  // differences therefore do not start a new V line.
  EXPECT_EQ(fmt_viewport_line(0.125f, -0.0f, 640.004f, 480.5f), "V 0.12 0 640 480.5");
}

}  // namespace
