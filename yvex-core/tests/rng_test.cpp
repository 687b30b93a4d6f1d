/*
 * Pins down the number generator, the mapping of pad input to keys, and the state words kept for
 * each frame. The generator is a 16-bit state that every draw replaces and returns, with two call
 * counters beside it, and wider values are built from two draws. The expected values are exact,
 * down to the bits of a float, so a change in arithmetic or in the order of draws shows up at
 * once.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>

#include "yvex_core/game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

TEST(GameRng, DrawsFollowTheGamesSequence) {
  GameRng rng;
  EXPECT_EQ(rng_next(rng), 0xc374);
  // Each draw is rotate-left-2 of ((state ^ 0x9630) - 0x6553).
  std::uint16_t s = 0xc374;
  for (int i = 0; i < 1000; ++i) {
    const auto t = static_cast<std::uint16_t>((s ^ 0x9630) - 0x6553);
    // Shifting left pushes the top two bits out of the 16-bit range and the right shift brings
    // them back at the bottom. From 0xc374, the xor gives 0x5544, the subtraction wraps to 0xeff1,
    // and the rotation yields 0xbfc7.
    s = static_cast<std::uint16_t>(t << 2 | t >> 14);
    ASSERT_EQ(rng_next(rng), s);
  }
  EXPECT_EQ(rng.total_calls, 1001u);
  EXPECT_EQ(rng.stage_calls, 1001u);
}

TEST(GameRng, GoldenDrawsAndFractions) {
  struct Case {
    std::uint16_t seed;
    std::array<std::uint16_t, 4> draws;
    std::uint32_t fraction_bits;  // the unit fraction of the first two draws
  };
  // For seed 0 the first two draws join to 0xc374bfc7, and scaling by 2^-32 rounds that to 24
  // significant bits, 0xc374c0, hence the float bits 0x3f4374c0. Seed 0xf363 draws zero first, so
  // from then on it repeats the sequence of seed 0.
  for (const Case c : {Case{0x0000, {0xc374, 0xbfc7, 0x1293, 0x7d40}, 0x3f4374c0},
                       Case{0x0001, {0xc378, 0xbfd7, 0x1253, 0x7c40}, 0x3f4378c0},
                       Case{0x1234, {0x7ac4, 0x1e86, 0x8d8c, 0xd9a6}, 0x3ef5883d},
                       Case{0xffff, {0x11f0, 0x89b4, 0xe8c6, 0x668c}, 0x3d8f844e},
                       Case{0xf363, {0x0000, 0xc374, 0xbfc7, 0x1293}, 0x37437400}}) {
    GameRng rng;
    rng.state = c.seed;
    for (std::uint16_t want : c.draws) EXPECT_EQ(rng_next(rng), want) << c.seed;
    // Rewinds to the seed, so the fraction is made from the same first two draws as the list.
    rng.state = c.seed;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rng_next_unit(rng)), c.fraction_bits) << c.seed;
  }
}

TEST(GameRng, DerivedDrawsUseTwoDrawsHighHalfFirst) {
  GameRng a, b;
  a.state = b.state = 0x1234;
  // Declarators in one declaration are evaluated from left to right, so the high half is certain
  // to be drawn first.
  const std::uint32_t hi = rng_next(b), lo = rng_next(b);
  EXPECT_EQ(rng_next_u32(a), hi << 16 | lo);
  yvex_testkit::RngDrawCounter count(a);
  const float f = rng_next_unit(a);
  EXPECT_EQ(count.draws(), 2u);
  EXPECT_GE(f, 0.0f);
  // The upper bound is inclusive, because a value such as 0xffffffff rounds up to 2^32 as a float
  // and then scales to exactly 1.
  EXPECT_LE(f, 1.0f);
  GameRng c;
  c.state = 0x1234;
  (void)rng_next_u32(c);
  EXPECT_EQ(f, static_cast<float>(rng_next_u32(c)) * 0x1p-32f);
}

TEST(GameRng, CountersWrapAndTraceRecordsEachDraw) {
  GameRng rng;
  rng.total_calls = 0xffffffff;
  rng.stage_calls = 0xffffffff;
  rng_next(rng);
  EXPECT_EQ(rng.total_calls, 0u);
  EXPECT_EQ(rng.stage_calls, 0u);
  // Tracing starts after one draw has been made, so the two draws that follow are the only ones
  // recorded.
  rng.trace.emplace();
  rng_next(rng);
  rng_next(rng);
  ASSERT_EQ(rng.trace->size(), 2u);
  EXPECT_FALSE((*rng.trace)[0].empty());
}

// Skipped draws leave the generator and its counters as drawing them one by one does, also
// past the length of the state's cycle and across the counters' wrap.
TEST(GameRng, SkippingDrawsEqualsDrawingThem) {
  // A 16-bit state has 65536 values, so 0x10001 draws exceed any possible cycle. The counter
  // starts 16 short of wrapping: 5 draws stay below the wrap, and 0x10001 draws carry it round to
  // 0xfff1.
  for (const std::uint64_t n : {0ull, 5ull, 0x10001ull, 1000003ull}) {
    GameRng skipped;
    skipped.state = 0x1234;
    skipped.total_calls = 0xFFFFFFF0u;
    GameRng drawn = skipped;
    rng_skip(skipped, n);
    for (std::uint64_t k = 0; k < n; ++k) rng_next(drawn);
    EXPECT_EQ(skipped, drawn) << n;
  }
}

TEST(PadMapping, ButtonsAndStick) {
  GameConfig map = default_game_config(false);
  std::uint16_t hold = 0;
  struct Case {
    InputState in;
    std::uint16_t want;
  };
  map.pad_buttons[5] = 31;  // down on button 31
  // The stick must pass 600 to count, so 600 gives nothing and 601 gives a direction, with
  // negative y meaning up. With all buttons down, the other three directions stay clear because
  // just down was given a button above.
  for (const Case c : {
           Case{{0, 0, 0b11111, 0}, keys::kShot | keys::kBomb | keys::kFocus | keys::kSkip | keys::kPause},
           Case{{600, -600, 0, 0}, 0},
           Case{{601, -601, 0, 0}, keys::kRight | keys::kUp},
           Case{{-601, 601, 0, 0}, keys::kLeft | keys::kDown},
           Case{{0, 0, 1u << 31, 0}, keys::kDown},
           Case{{0, 0, 0xffffffffu, 0}, 0x1ff & ~(keys::kUp | keys::kLeft | keys::kRight)},
       }) {
    EXPECT_EQ(map_pad_input(map, c.in, hold), c.want) << c.in.buttons << " " << c.in.stick_x;
  }
  EXPECT_EQ(hold, 0);
}

TEST(PadMapping, AutomaticFocusFromHoldingShot) {
  GameConfig map = default_game_config(false);
  map.auto_focus = 1;
  std::uint16_t hold = 0;
  const InputState shot{0, 0, 1, 0}, none{};
  // The hold count rises by one for each frame with shot down, and focus joins in once it reaches
  // 10.
  for (int frame = 1; frame <= 12; ++frame) {
    const bool focus = map_pad_input(map, shot, hold) & keys::kFocus;
    EXPECT_EQ(focus, frame >= 10) << frame;
    EXPECT_EQ(hold, frame);
  }
  // Letting go does not end focus at once: the count drops from 12 to 2 and focus lasts this
  // frame, then the next frame clears both.
  EXPECT_TRUE(map_pad_input(map, none, hold) & keys::kFocus);
  EXPECT_EQ(hold, 2);
  EXPECT_FALSE(map_pad_input(map, none, hold) & keys::kFocus);
  EXPECT_EQ(hold, 0);
  hold = 25;
  EXPECT_TRUE(map_pad_input(map, shot, hold) & keys::kFocus);
  EXPECT_EQ(hold, 25);
}

TEST(FrameHistory, SnapshotOutsideAGameAndHistoryWords) {
  WorldState s;
  s.rng.state = 0xbeef;
  s.rng.total_calls = 7;
  s.game_flags = 0x2;
  s.current_scene = 2;
  s.run_value1 = -3;
  s.input.held_keys = 0x11;
  s.stage_index = 4;
  const StateSnapshot snap = take_state_snapshot(s);
  EXPECT_EQ(snap.values[3], 0xbeefu);
  EXPECT_EQ(snap.values[4], 7u);
  EXPECT_EQ(snap.values[1], static_cast<std::uint64_t>(-3));
  for (int i = 5; i <= 17; ++i) EXPECT_EQ(snap.values[i], 0u);

  // Without a history nothing changes, not even the posted values.
  s.menu_post = {true, 4, 5};
  append_frame_history(s);
  EXPECT_TRUE(s.menu_post.posted);

  s.score_record.frame_history.emplace();
  // Word 25 is expected to hold this index plus one, yet the index itself stays at 9 after both
  // appends, so appending does not advance it.
  s.score_record.frame_history->running_index = 9;
  append_frame_history(s);
  append_frame_history(s);
  const auto& e = s.score_record.frame_history->entries;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].words[1], static_cast<std::uint64_t>(-3));
  EXPECT_EQ(e[0].words[22], static_cast<std::uint64_t>(-1));
  EXPECT_EQ(e[0].words[25], 10u);
  EXPECT_EQ(e[0].words[26], 2u);
  EXPECT_EQ(e[0].words[28], 4u);
  // The first append uses up the posted values: its word 28 holds the posted 4, and the second
  // entry gets -1, stored as an unsigned 64-bit word.
  EXPECT_EQ(e[1].words[28], static_cast<std::uint64_t>(-1));
  EXPECT_EQ(e[0].words[32], 0x11u);
  EXPECT_EQ(e[0].words[33], 4u);
  EXPECT_EQ(s.score_record.frame_history->running_index, 9u);
}

}  // namespace
}  // namespace yvex_core
