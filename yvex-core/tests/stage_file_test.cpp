/*
 * Builds stage files in memory with a writer, parses them and compares the result with the input.
 * Failure cases either change the writer's input or patch the finished bytes, and check the kind,
 * position and text of the error. The last tests cover the pure functions of the stage camera:
 * easing, curve weights, matrices and fog colour.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "yvex_core/stage.hpp"
#include "yvex_testkit/byte_writer.hpp"
#include "yvex_testkit/std_writer.hpp"

namespace yc = yvex_core;
namespace tk = yvex_testkit;
namespace yf = yvex_formats;

namespace {

// The shared starting file: two objects, three usable quads and one to be skipped, two instances
// and a two-line script. Tests copy it and change one thing, so new content here shifts the counts
// and offsets they expect.
tk::StdInput two_objects() {
  tk::StdInput in;
  in.music = {"bgm1", "Stage Theme", "", "boss"};
  tk::StdObjectInput a;
  a.id = 7;
  a.layer = 2;
  a.corner = {-10, -20, -30};
  a.size = {20, 40, 60};
  // A quad is given as type, record size, script and floats. Size 0 asks the writer for the type's
  // natural size.
  a.quads.push_back({0, 0, 3, {1, 2, 3, 64, 32}});
  a.quads.push_back({5, 12, 0, {}});  // skipped by its size
  a.quads.push_back({1, 0, -4, {0, 0, 0, 0, 0, 100, 16}});
  tk::StdObjectInput b;
  b.layer = 1;
  b.quads.push_back({0, 0, 9, {}});
  in.objects = {a, b};
  in.instances = {{1, 5, 6, 7}, {0, -1, -2, -3}};
  // Script times are 0 and 30; the writer adds the end record itself, with the opcode set below.
  in.script = {tk::std_float_op(0, 0, 1.5f, 2.5f, 3.5f), {30, 3, 0, 0, 0}};
  in.end_opcode = 9;
  return in;
}

}  // namespace

TEST(StageFile, ParsesEveryPart) {
  const auto d = yc::parse_std(tk::write_std(two_objects()));
  ASSERT_TRUE(d.ok()) << d.error().display();
  EXPECT_EQ(d->music[0], "bgm1");
  EXPECT_EQ(d->music[1], "Stage Theme");
  EXPECT_EQ(d->music[2], "");
  ASSERT_EQ(d->objects.size(), 2u);
  const auto& a = d->objects[0];
  EXPECT_EQ(a.id, 7);
  EXPECT_EQ(a.layer, 2);
  EXPECT_EQ(a.box_y, -20.0f);
  EXPECT_EQ(a.size_z, 60.0f);
  // Three quads were written, but the one of type 5 is stepped over and takes no sprite number.
  ASSERT_EQ(a.quads.size(), 2u);
  EXPECT_EQ(a.quads[0], (yc::StageQuad{0, 1, 2, 3, 64, 32, 0, 0, 0, 3}));
  // Sprite 1, not 2: numbers go to kept quads only. The script is signed, so −4 survives.
  EXPECT_EQ(a.quads[1], (yc::StageQuad{1, 0, 0, 0, 0, 0, 100, 16, 1, -4}));
  // Quads are numbered across objects in file order.
  EXPECT_EQ(d->objects[1].quads.at(0).sprite, 2u);
  EXPECT_EQ(d->quad_count, 3u);
  ASSERT_EQ(d->instances.size(), 2u);
  EXPECT_EQ(d->instances[0], (yc::StageInstance{1, 5, 6, 7}));
  ASSERT_EQ(d->script.size(), 3u);
  // Instruction parameters are kept as raw 32 bits, so a float parameter is compared by its bit
  // pattern.
  EXPECT_EQ(d->script[0].a, std::bit_cast<std::int32_t>(1.5f));
  EXPECT_EQ(d->script[1].opcode, 3);
  // The end record, with time −1, stays in the script as its last instruction.
  EXPECT_EQ(d->script[2], (yc::StageInstruction{-1, 0, 0, 0, 9}));
}

TEST(StageFile, MusicTextOfAFullFieldAndInvalidBytes) {
  auto in = two_objects();
  // A name of 128 bytes fills its field and leaves no room for a terminator, so the reader has to
  // stop at the end of the field.
  in.music[0] = std::string(128, 'm');
  // The literal is split because a hex escape takes every hex digit that follows, and 'b' is one.
  // The lone 0xff byte is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
  in.music[1] = std::string("a\xff" "b");
  const auto d = yc::parse_std(tk::write_std(in));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->music[0], std::string(128, 'm'));
  EXPECT_EQ(d->music[1], "a\xEF\xBF\xBD" "b");
}

TEST(StageFile, HeaderQuadCountAboveTheQuadsRead) {
  auto in = two_objects();
  // The larger of the header's count and the quads actually read wins: 10 beats 3, and 3 beats −5.
  in.quad_count = 10;
  EXPECT_EQ(yc::parse_std(tk::write_std(in))->quad_count, 10u);
  in.quad_count = -5;
  EXPECT_EQ(yc::parse_std(tk::write_std(in))->quad_count, 3u);
}

TEST(StageFile, NoObjectsThenAnyInstanceFails) {
  // A negative object count behaves like 0: the file parses with no objects, and object_count
  // reads 0.
  for (std::int16_t count : {std::int16_t{0}, std::int16_t{-3}}) {
    auto in = two_objects();
    in.object_count = count;
    in.instances = {{0, 0, 0, 0}};
    const auto d = yc::parse_std(tk::write_std(in));
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().display(), "std: instance of object 0");
    in.instances.clear();
    const auto empty = yc::parse_std(tk::write_std(in));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->objects.empty());
    EXPECT_EQ(empty->object_count, 0);
  }
  auto in = two_objects();
  // With two objects the valid indices are 0 and 1, so 2 is the first that must fail.
  in.instances = {{2, 0, 0, 0}};
  EXPECT_EQ(yc::parse_std(tk::write_std(in)).error(), yf::StdError::instance(2));
}

TEST(StageFile, QuadRecordSizeBelowFour) {
  // The parser moves from quad to quad by the record size, so a size of 0 would never advance and
  // −2 would go backwards. Sizes below 4 must therefore be refused before they are used.
  for (std::int16_t size : {std::int16_t{3}, std::int16_t{0}, std::int16_t{-2}}) {
    auto in = two_objects();
    in.objects[1].quads[0] = {7, size, 0, {}};
    auto bytes = tk::write_std(in);
    if (size == 0) {
      // The writer's 0 means "natural size": poke a real 0 into the record.
      const std::uint32_t obj = bytes[1172] | (bytes[1173] << 8) | (bytes[1174] << 16) | (bytes[1175] << 24);
      // The table of object offsets starts at byte 1168, so the entry at 1172 belongs to the
      // second object. Its first quad record lies 28 bytes into the object, with the 16-bit size
      // at byte 2 of the record.
      bytes[obj + 28 + 2] = 0;
      bytes[obj + 28 + 3] = 0;
    }
    const auto d = yc::parse_std(bytes);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().kind, yf::StdError::Kind::QuadSize);
    EXPECT_EQ(d.error().size, size);
    const std::uint32_t obj = bytes[1172] | (bytes[1173] << 8) | (bytes[1174] << 16) | (bytes[1175] << 24);
    // The error gives the start of the quad record, not the position of its size field.
    EXPECT_EQ(d.error().display(), fmt::format("std: quad record size {} at {:#x}", size, obj + 28));
  }
}

TEST(StageFile, EveryCutFailsAsReadPastEnd) {
  const auto whole = tk::write_std(two_objects());
  // Tries each shorter length of the file. The failing read must start less than 4 bytes before
  // the cut or beyond it, which shows that no earlier check gave up too soon.
  for (std::size_t len = 0; len < whole.size(); ++len) {
    const auto d = yc::parse_std(std::span(whole).first(len));
    if (d.ok()) continue;  // only the tail padding of the end record may go
    EXPECT_EQ(d.error().kind, yf::StdError::Kind::Truncated) << len;
    EXPECT_GT(d.error().read.at + 4, len);  // no read is wider than 4 bytes
  }
  // The last 20 bytes are the end record. Without them its first read starts exactly at the new
  // end, which fixes the reported offset.
  const auto cut = yc::parse_std(std::span(whole).first(whole.size() - 20));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().display(), fmt::format("std: read past end at {:#x}", whole.size() - 20));
  auto in = two_objects();
  // Only the end record stops the script, so a file without one is read until the data runs out.
  in.end_record = false;
  EXPECT_EQ(yc::parse_std(tk::write_std(in)).error().kind, yf::StdError::Kind::Truncated);
}

TEST(StageFile, FileNames) {
  // Index 0 names stage 1 while 6 and 8 name their own number; the fourth stage is split in two,
  // which takes up the difference. Indices 3 and 4 share one background file.
  EXPECT_EQ(yc::stage_file_name(4, false), "stage4b.std");
  EXPECT_EQ(yc::stage_background_name(4), "stg4abg.anm");
  EXPECT_EQ(yc::stage_background_name(3), "stg4abg.anm");
  EXPECT_EQ(yc::stage_file_name(6, true), "stage6_s.std");
  EXPECT_EQ(yc::stage_background_name(6), "stg6bg.anm");
  EXPECT_EQ(yc::stage_file_name(0, false), "stage1.std");
  EXPECT_EQ(yc::stage_file_name(8, false), "stage8.std");
}

TEST(StageFile, ObjectsSharingQuadsAreCapped) {
  // Objects whose offsets all name one long quad list would otherwise multiply it.
  tk::StdInput in;
  in.objects.assign(20, tk::StdObjectInput{});
  in.objects[0].quads.assign(2000, tk::StdQuadInput{0, 0, 0, {}});
  auto bytes = tk::write_std(in);
  ASSERT_TRUE(yc::parse_std(bytes).ok());
  for (std::size_t k = 1; k < 20; ++k) {
    // Copies the first object's offset over the other nineteen. Each object then reads the same
    // 2000 quads: sixteen make 32000, and the seventeenth passes the limit of 32767.
    for (std::size_t b = 0; b < 4; ++b) bytes[1168 + 4 * k + b] = bytes[1168 + b];
  }
  const auto d = yc::parse_std(bytes);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().kind, yf::StdError::Kind::TooManyQuads);
  // rfind with position 0 tests for a prefix, which leaves the exact offset in the message open.
  EXPECT_EQ(d.error().display().rfind("std: more than 32767 quads at 0x", 0), 0u);
}

TEST(StageCamera, EaseAndCurveWeights) {
  struct Case {
    std::int32_t mode;
    float half;
  };
  // Modes 1 to 3 slow down at the end as 1 − (1 − t)^n with n = 2, 3, 4; modes 4 to 6 start slowly
  // as t^n. Other modes are linear. Powers of one half are exact in a float, so plain equality
  // works.
  for (const Case& k : {Case{1, 0.75f}, Case{2, 0.875f}, Case{3, 0.9375f}, Case{4, 0.25f}, Case{5, 0.125f},
                        Case{6, 0.0625f}, Case{7, 0.5f}, Case{0, 0.5f}, Case{99, 0.5f}}) {
    EXPECT_EQ(yc::stage_ease(k.mode, 0.5f), k.half) << k.mode;
    EXPECT_EQ(yc::stage_ease(k.mode, 0.0f), 0.0f) << k.mode;
    EXPECT_EQ(yc::stage_ease(k.mode, 1.0f), 1.0f) << k.mode;
  }
  // The weights belong to start point, end point, start tangent and end tangent. At both ends the
  // tangents weigh 0, so the curve passes through its points.
  EXPECT_EQ(yc::stage_hermite(0.0f), (std::array<float, 4>{1, 0, 0, 0}));
  EXPECT_EQ(yc::stage_hermite(0.5f), (std::array<float, 4>{0.5f, 0.5f, 0.125f, -0.125f}));
  EXPECT_EQ(yc::stage_hermite(1.0f), (std::array<float, 4>{0, 1, 0, 0}));
}

TEST(StageCamera, ViewMatrixOfAKnownCamera) {
  yc::StageCamera cam;
  cam.eye = {0, 0, -100};
  cam.look = {0, 0, 1};
  cam.up = {0, 1, 0};
  cam.fov = 1.5707964f;  // 90 degrees: ys = 1
  const auto m = yc::stage_view_matrix(cam, {});
  // Looking down +z with +y up: s = up × f = (1, 0, 0), u = (0, 1, 0).
  EXPECT_EQ(m.view, (yc::Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 100, 1}));
  EXPECT_FLOAT_EQ(m.projection[5], 1.0f);
  // 0.857 is the width-to-height ratio 384/448.
  EXPECT_FLOAT_EQ(m.projection[0], 1.0f / 0.85714287f);
  EXPECT_EQ(m.projection[10], 1.0169492f);
  EXPECT_EQ(m.projection[11], 1.0f);
  // Elements 10 and 14 together fix the depth range: 1800/1770 = 1.0169492 and −30 · 1800/1770 =
  // −30.508476, so near is 30 and far is 1800.
  EXPECT_EQ(m.projection[14], -30.508476f);
  EXPECT_EQ(m.projection[15], 0.0f);
}

TEST(StageCamera, DegenerateCameraKeepsTheLastMatrices) {
  yc::StageCamera cam;  // the look vector starts at (0, 0, 0)
  EXPECT_EQ(yc::stage_view_matrix(cam, {}), yc::StageMatrices{});
  cam.look = {0, 0, 1};
  const auto good = yc::stage_view_matrix(cam, {});
  cam.up = {0, 0, 5};  // along the look: no side vector
  // With up parallel to look the cross product is zero and cannot be normalised, so the matrices
  // passed in come back unchanged. A NaN in the look vector ends the same way.
  EXPECT_EQ(yc::stage_view_matrix(cam, good), good);
  cam.up = {0, 1, 0};
  cam.look = {0, 0, std::nanf("")};
  EXPECT_EQ(yc::stage_view_matrix(cam, good), good);
}

TEST(StageCamera, FogColourBytesMoveApartAndTruncate) {
  EXPECT_EQ(yc::stage_fog_colour(0xFF000000u, 0x00FF8040u, 0.0f), 0xFF000000u);
  EXPECT_EQ(yc::stage_fog_colour(0xFF000000u, 0x00FF8040u, 1.0f), 0x00FF8040u);
  // 255 · 0.5 = 127.5 → 127; 0x80 · 0.5 = 64; 0x40 · 0.5 = 32; 255 − 127.5 = 127.5 → 127.
  EXPECT_EQ(yc::stage_fog_colour(0xFF000000u, 0x00FF8040u, 0.5f), 0x7F7F4020u);
  // Past the ends the bytes clamp.
  EXPECT_EQ(yc::stage_fog_colour(0x00000000u, 0xFFFFFFFFu, 2.0f), 0xFFFFFFFFu);
  // 128 + (255 − 128) · −2 = −126, which clamps to 0 instead of wrapping round to a bright value.
  EXPECT_EQ(yc::stage_fog_colour(0x80808080u, 0xFFFFFFFFu, -2.0f), 0x00000000u);
}
