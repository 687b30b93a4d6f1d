// Variable reads and writes: the read-only ids, the random reads and their draws, the
// write-back into the instruction, the shared script bytes and chain lengths.
#include <gtest/gtest.h>

#include <bit>

#include "eclvm/vars.hpp"
#include "ecl_words.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

using tk::one_sub;

TEST(EclVars, ReadOnlyIdsThroughIntegerArguments) {
  struct Case {
    std::int32_t id;
    std::int32_t value;
    std::uint32_t draws;
  };
  // An id with no integer reading comes back as the number itself: 10079 to 10082 and 3 act as
  // literals and draw nothing. 10033 spends two draws although its integer result is 0, and 10097
  // reads the shot type set below.
  const Case cases[] = {
      {10033, 0, 2},     {10079, 10079, 0}, {10080, 10080, 0}, {10081, 10081, 0},
      {10082, 10082, 0}, {3, 3, 0},         {10097, 5, 0},     {10084, 2147483647, 0},
  };
  for (const Case& c : cases) {
    auto h = one_sub({ecl_op(0, 6, {10000, c.id}, 0b11)});
    h->manager.shot_type = 5;
    h->run_main();
    EXPECT_EQ(local_i(*h, 0), c.value) << c.id;
    EXPECT_EQ(h->draws(), c.draws) << c.id;
  }
}

TEST(EclVars, ReadOnlyIdsThroughFloatArguments) {
  struct Case {
    float id;
    float value;
    std::uint32_t draws;
  };
  // 10098 and 10100 have no float reading and come back as literals. 10040 is the difficulty, and
  // 10099 reads captured as a signed byte, so 0xFF is -1.
  const Case cases[] = {
      {10098.0f, 10098.0f, 0}, {10100.0f, 10100.0f, 0}, {3.5f, 3.5f, 0},        {10040.0f, 2.0f, 0},
      {10048.0f, 1.5707964f, 0}, {10050.0f, 0.0f, 0},   {10099.0f, -1.0f, 0},
  };
  for (const Case& c : cases) {
    auto h = one_sub({ecl_op(0, 7, {tk::ecl_f32(10016.0f), tk::ecl_f32(c.id)}, 0b11)});
    h->manager.difficulty = 2;
    h->manager.captured = 0xFF;
    h->run_main();
    EXPECT_EQ(local_f(*h, 8), c.value) << c.id;
    EXPECT_EQ(h->draws(), c.draws) << c.id;
  }
}

TEST(EclVars, RandomReadsDrawTwiceInArgumentOrder) {
  // 10082 as a float: rand_unit × 2 × π − π; 10035: rand_u32 × 2^-31 − 1.
  auto h = one_sub({ecl_op(0, 7, {tk::ecl_f32(10016.0f), tk::ecl_f32(10082.0f)}, 0b11),
                    ecl_op(0, 7, {tk::ecl_f32(10017.0f), tk::ecl_f32(10035.0f)}, 0b11),
                    ecl_op(0, 6, {10000, 10032}, 0b11)});
  // The copy must be taken before the run and drawn from in instruction order. Each of the three
  // reads uses two numbers, which makes the six counted below.
  GameRng copy = h->state->rng;
  const float u = rng_next_unit(copy);
  const std::uint32_t v = rng_next_u32(copy);
  const std::uint32_t w = rng_next_u32(copy);
  h->run_main();
  EXPECT_EQ(local_f(*h, 8), u * 2.0f * 3.1415927f - 3.1415927f);
  EXPECT_EQ(local_f(*h, 9), static_cast<float>(v) * 0x1p-31f - 1.0f);
  EXPECT_EQ(local_i(*h, 0), static_cast<std::int32_t>(w & 0x7FFFFFFFu));
  EXPECT_EQ(h->draws(), 6u);
}

TEST(EclVars, PositionReadsGiveAbsPosAndWritesSetPos) {
  auto h = one_sub({ecl_op(0, 7, {tk::ecl_f32(10016.0f), tk::ecl_f32(10042.0f)}, 0b11),
                    ecl_op(0, 7, {tk::ecl_f32(10043.0f), tk::ecl_f32(50.0f)}, 0b1),
                    ecl_op(0, 15, {tk::ecl_f32(10042.0f), tk::ecl_f32(1.0f)}, 0b1)});
  // Reading 10042 gives origin plus pos, 100 + 10 = 110. Writes go to pos, so the in-place add
  // gives 10 + 1 = 11 and not 111.
  h->enemy.pos = Vec3f{10.0f, 20.0f, 0.0f};
  h->enemy.origin = Vec3f{100.0f, 0.0f, 0.0f};
  h->run_main();
  EXPECT_EQ(local_f(*h, 8), 110.0f);
  EXPECT_EQ(h->enemy.pos.y, 50.0f);
  // An in-place add starts from `pos`, not `abs_pos`.
  EXPECT_EQ(h->enemy.pos.x, 11.0f);
}

TEST(EclVars, AnIntegerWrittenToAFloatIdLandsInTheInstructionNotInTheVariable) {
  auto h = one_sub({ecl_op(0, 6, {10016, 55}, 0b1)});
  // A second handle makes the file shared, so the write has to go to a fresh copy: the harness
  // ends with a different handle and this one keeps its old byte.
  const EclFileHandle other = h->manager.ecl_file;  // a World clone's share
  const std::uint64_t at = h->manager.ecl_file->subs[0] + 12;
  h->run_main();
  EXPECT_EQ(h->enemy.ecl.frame.locals[8], 0u);
  const auto& bytes = h->manager.ecl_file->data;
  EXPECT_EQ(bytes[at], 55);
  EXPECT_NE(h->manager.ecl_file, other);
  EXPECT_EQ(other->data[at], 0x20);  // 10016 = 0x2720, little-endian
}

TEST(EclVars, AWriteOutsideTheInstructionIsDropped) {
  auto in = ecl_op(0, 6, {10000, 7});
  in.size = 12;  // the destination word lies past the instruction's end
  auto h = one_sub({in});
  const auto before = h->manager.ecl_file->data;
  h->run_main();
  EXPECT_EQ(h->manager.ecl_file->data, before);
}

Item item_of(std::uint8_t live, std::uint8_t type) {
  Item it;
  it.live = live;
  it.type = type;
  return it;
}

TEST(EclVars, TheCardCountTest) {
  auto h = one_sub({ecl_op(0, 6, {10000, 10098}, 0b11)});
  h->player.time_value = 5;
  h->player.time_threshold = 9;
  // Only live items of type 7 count, two of these four. With the time value and the pending extra
  // that is 5 + 2 + 2 = 9, exactly the threshold; the case below falls short with one item and
  // reads 0.
  h->bullets.items.items = {item_of(1, 7), item_of(1, 7), item_of(0, 7), item_of(1, 3)};
  h->manager.card_result_pending = 1;
  h->manager.card_result_extra = 2;
  h->run_main();
  EXPECT_EQ(local_i(*h, 0), 2);

  auto low = one_sub({ecl_op(0, 6, {10000, 10098}, 0b11)});
  low->player.time_threshold = 9;
  low->bullets.items.items = {item_of(1, 7)};
  low->run_main();
  EXPECT_EQ(local_i(*low, 0), 0);
}

TEST(EclVars, ReadingTheCardCountWithoutABulletManagerIsFatal) {
  auto h = one_sub({ecl_op(0, 6, {10000, 10098}, 0b11)});
  h->lend_bullets = false;
  // The card count needs the items in the bullet manager, so a missing one panics instead of
  // reading as 0.
  EXPECT_THROW(h->run_main(), yvex::Panic);
  // Other integer reads need no player.
  auto p = one_sub({ecl_op(0, 6, {10000, 10040}, 0b11)});
  p->lend_player = false;
  EXPECT_NO_THROW(p->run_main());
}

TEST(EclVars, ChainLength) {
  EnemyManager m = make_enemy_manager({}, 0);
  auto link = [&](std::uint16_t a, std::uint16_t b) {
    m.enemies[a]->chain_next = b;
    m.enemies[b]->chain_prev = a;
  };
  link(1, 2);
  link(2, 3);
  // The length counts the links after the enemy: 1 → 2 → 3 gives 2 from the head and 0 from the
  // tail.
  EXPECT_EQ(eclvm::chain_length(m, *m.enemies[1]), 2);
  EXPECT_EQ(eclvm::chain_length(m, *m.enemies[3]), 0);
  // A child counts its parent's chain; a grandchild counts nothing.
  m.enemies[9]->parent = 1;
  EXPECT_EQ(eclvm::chain_length(m, *m.enemies[9]), 2);
  // Giving enemy 1 a parent turns enemy 9 into a grandchild, so its count drops from 2 to 0.
  m.enemies[1]->parent = 7;
  EXPECT_EQ(eclvm::chain_length(m, *m.enemies[9]), 0);
  // A ring never ends: the walk stops at 481.
  link(3, 1);
  // The parent has to go first, or enemy 1 would count as a child of 7 and its own ring would not
  // be walked.
  m.enemies[1]->parent.reset();
  EXPECT_EQ(eclvm::chain_length(m, *m.enemies[1]), 481);
}

}  // namespace
}  // namespace yvex_core
