// The enemy manager: file names, spawning and removal, damage, death and mass kills, the
// timelines, the manager frame and the enemies' emission.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>

#include "eclvm/ops.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_formats/game_keys_world.hpp"
#include "yvex_testkit/enemy_kit.hpp"
#include "yvex_testkit/msg_writer.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

// A sub whose enemy shows script 0 of slot 7 and then stands still.
std::vector<tk::EclInstrSpec> idle_sub() { return {ecl_op(0, 54, {0})}; }

// A sub's number is its position in `subs`. With an empty timeline the stage's timeline list is
// left as it was, instead of gaining one timeline without entries.
std::unique_ptr<tk::EnemyWorld> world_of(std::vector<std::vector<tk::EclInstrSpec>> subs,
                                         std::vector<tk::TimelineEntrySpec> timeline = {}) {
  tk::SyntheticStage s;
  s.subs = std::move(subs);
  if (!timeline.empty()) s.timelines = {std::move(timeline)};
  return tk::enemy_world(s);
}

// Bit 0 of flags marks a slot as taken. The slots themselves always exist, so the size of the list
// says nothing about live enemies.
std::size_t in_use(const EnemyManager& m) {
  return static_cast<std::size_t>(std::count_if(m.enemies.begin(), m.enemies.end(),
                                                [](const Box<Enemy>& e) { return (e->flags & 1u) != 0; }));
}

// The other fields keep the record's defaults; the default life leaves the template's life in
// place.
SpawnRecord at(float x, float y, std::int32_t sub = 0) {
  SpawnRecord r;
  r.sub = sub;
  r.pos = Vec3f{x, y, 0.0f};
  return r;
}

// ---- file names ----

TEST(EnemyFiles, StageAndPracticeNames) {
  struct Case {
    std::uint32_t flags;
    std::uint16_t card;
    std::uint64_t stage;
    const char* ecl;
    const char* anm;
  };
  // The expected names for card 217 are built from the same table entry that the code under test
  // should use, so they follow the table if it changes.
  const std::string code(yvex_formats::game_keys::kPracticeCardCodes[1]);
  // Without bit 14 the stage index picks the files, counted from zero: 8 gives stg8enm. With the
  // bit set the card decides: 212 and 214 share stage 0 but give different files. The script name
  // then gains "sp", while the sprite file keeps its usual name.
  const Case cases[] = {
      {0, 0, 3, "ecldata4a.ecl", "stg4aenm.anm"},
      {0, 0, 8, "ecldata8.ecl", "stg8enm.anm"},
      {1u << 14, 212, 0, "ecldata5sp.ecl", "stg5enm.anm"},
      {1u << 14, 214, 0, "ecldata4asp.ecl", "stg4aenm.anm"},
      {1u << 14, 204, 2, "ecldata3sp.ecl", "stg3enm.anm"},
  };
  for (const Case& c : cases) {
    const EnemyFileNames n = enemy_file_names(c.flags, c.card, c.stage);
    EXPECT_EQ(n.ecl, c.ecl) << c.card;
    EXPECT_EQ(n.anm, c.anm) << c.card;
  }
  // This card has files of its own for both script and sprites, named by its code instead of a
  // stage number.
  const EnemyFileNames n = enemy_file_names(1u << 14, 217, 0);
  EXPECT_EQ(n.ecl, "ecldata_" + code + ".ecl");
  EXPECT_EQ(n.anm, "stgenm_" + code + ".anm");
}

// ---- spawn and removal ----

TEST(EnemySpawn, ADeleteInTheFirstFrameFreesTheSlotAndReportsFailure) {
  // Op 1 deletes the enemy at time 0, and the first script frame runs inside spawn. The result
  // therefore still names slot 0 although that slot is already free again.
  auto w = world_of({{ecl_op(0, 1, {})}});
  const SpawnResult r = w->spawn(at(100, 100));
  EXPECT_FALSE(r.spawned);
  EXPECT_EQ(r.slot, 0);
  EXPECT_EQ(w->enemy(0).flags & 1u, 0u);
  EXPECT_EQ(in_use(w->manager()), 0u);
}

TEST(EnemySpawn, RecordValuesAfterTheFirstFrame) {
  // The first frame sets life 500 (op 131 is not this family's: ecl_ints through op 6 instead).
  auto w = world_of({idle_sub()});
  SpawnRecord r = at(50, 60);
  r.item = 200;
  r.score = 3000;
  r.mirrored = 1;
  const SpawnResult s = w->spawn(r);
  ASSERT_TRUE(s.spawned);
  const Enemy& e = w->enemy(s.slot);
  // The drop type passes through a signed byte: 200 comes out as 200 − 256 = −56.
  EXPECT_EQ(e.item_drop, -56);
  EXPECT_EQ(e.score_value, 3000);
  EXPECT_EQ(e.life, 1);  // life −1 keeps the template's
  EXPECT_EQ(e.max_life, 1);
  EXPECT_NE(e.flags & enemy_flag::kMirrored, 0u);
  EXPECT_EQ(e.slot, s.slot);
  // The placeholder went back to the spares.
  EXPECT_EQ(w->manager().spare_enemies.size(), 1u);
}

TEST(EnemySpawn, AFullManagerSetsTheFailureByte) {
  auto w = world_of({idle_sub()});
  // Only bit 0 is set, which is enough for a slot to count as taken. No enemy is really built.
  for (auto& e : w->manager().enemies) e->flags = 1;
  const SpawnResult r = w->spawn(at(0, 0));
  EXPECT_FALSE(r.spawned);
  // On failure the slot is one past the last valid index, so a caller has to look at `spawned`
  // before using it.
  EXPECT_EQ(r.slot, kEnemySlots);
  EXPECT_EQ(w->manager().spawn_failed, 1);
}

TEST(EnemySpawn, ChildrenLinkIntoTheCreatorsChainAndRunTheirFirstFrameNested) {
  // Sub 0 creates two attached children of sub 1 (op 92); sub 1 counts its frames in ecl_ints[0].
  auto w = world_of({{ecl_op(0, 92, {1, tk::ecl_f32(10), tk::ecl_f32(0), 40, 0, 0}),
                      ecl_op(0, 92, {1, tk::ecl_f32(-10), tk::ecl_f32(0), 40, 0, 0})},
                     {ecl_op(0, 30, {10008}, 0b1)}});
  const SpawnResult head = w->spawn(at(100, 100));
  ASSERT_TRUE(head.spawned);
  const Enemy& creator = w->enemy(head.slot);
  // The children take the next free slots in creation order. The chain runs 0, 1, 2 with links
  // both ways, and the creator is its head.
  const Enemy& a = w->enemy(1);
  const Enemy& b = w->enemy(2);
  EXPECT_EQ(creator.child_count, 2);
  EXPECT_EQ(creator.chain_next, EnemySlot{1});
  EXPECT_EQ(a.chain_next, EnemySlot{2});
  EXPECT_EQ(b.chain_prev, EnemySlot{1});
  EXPECT_EQ(a.parent, EnemySlot{0});
  EXPECT_EQ(a.life, 40);
  EXPECT_EQ(a.ecl_ints[0], 1);  // its first frame ran inside the creator's
  EXPECT_NE(a.flags & enemy_flag::kFollowParent, 0u);
  // The offset given to op 92 is relative to the creator: origin holds the creator's x of 100, and
  // abs_pos adds the 10 to it.
  EXPECT_EQ(a.origin.x, 100.0f);
  EXPECT_EQ(a.abs_pos.x, 110.0f);
}

TEST(EnemySpawn, FirstFramesNestAsDeepAsTheSlotsGo) {
  // Every enemy spawns the next at once (op 94, one pixel on): 480 first frames inside one another.
  auto w = world_of({{ecl_op(0, 94, {0, tk::ecl_f32(1), tk::ecl_f32(1), tk::ecl_f32(0), -1, 0, -1})}});
  const SpawnResult r = w->spawn(at(10, 10));
  ASSERT_TRUE(r.spawned);
  EXPECT_EQ(in_use(w->manager()), kEnemySlots);
  // The enemy in the last slot also runs op 94 and finds no room. That sets the byte, yet the
  // outermost spawn still succeeds.
  EXPECT_EQ(w->manager().spawn_failed, 1);
  // Each level adds one to x, so the enemy in slot 479 stands 479 to the right of the first.
  EXPECT_EQ(w->enemy(479).pos.x, 10.0f + 479.0f);
}

// ---- damage ----

struct DamageCase {
  // One hit and the life it should take. `failed` matters only with a card, since it is stored in
  // the card's own record.
  bool card;
  bool bomb;
  std::uint8_t failed;
  std::int32_t amount;
  std::int32_t life_lost;
};

TEST(EnemyDamage, CardAndBombRules) {
  // Without a card 100 is capped at 70. A card lets a seventh through: 7 takes 1 and 70 takes 10.
  // A bomb does nothing to a card that has not failed. On a failed one 70 takes 28, and a hit of 2
  // still takes 1. A hit of zero takes nothing, so that minimum applies to real hits only.
  const DamageCase cases[] = {
      {false, false, 0, 100, 70}, {true, false, 0, 7, 1},   {true, false, 0, 70, 10},
      {true, true, 0, 70, 0},     {true, true, 1, 70, 28},  {true, true, 1, 2, 1},
      {false, false, 0, 0, 0},
  };
  for (const DamageCase& c : cases) {
    auto w = world_of({idle_sub()});
    Enemy& e = w->enemy(0);
    // Filling the slot from the template skips spawning, so no script frame has run and the values
    // set next are exactly what damage_enemy meets.
    e = clone_enemy(*w->manager().template_enemy);
    // Larger than any amount in the table, so that no case reaches zero life and the difference is
    // the whole loss.
    e.life = 1000;
    if (c.card) {
      w->manager().spell_card.emplace();
      w->manager().spell_card->failed = c.failed;
    }
    const std::uint64_t score = w->player().score;
    damage_enemy(w->manager(), w->player(), e, c.amount, c.bomb);
    EXPECT_EQ(1000 - e.life, c.life_lost) << c.amount << " card " << c.card << " bomb " << c.bomb;
    if (!c.card && c.amount == 100) {
      EXPECT_EQ(w->player().score - score, 14u);
    }
  }
}

TEST(EnemyDamage, AChildPassesHalfToItsParentButNotAcrossItsThreshold) {
  auto w = world_of({idle_sub()});
  EnemyManager& m = w->manager();
  Enemy& parent = w->enemy(0);
  parent = clone_enemy(*m.template_enemy);
  parent.life = 810;
  // −1 marks an unused threshold. Only 800 can stop the parent's loss here.
  parent.life_thresholds = {800, -1, -1, -1};
  Enemy& child = w->enemy(1);
  child = clone_enemy(*m.template_enemy);
  child.life = 100;
  child.parent = 0;
  damage_enemy(m, w->player(), child, 40, false);
  EXPECT_EQ(child.life, 60);
  // Half of 40 would bring the parent from 810 to 790. That crosses 800, so the life is held at
  // the threshold, where the phase switch can still take place.
  EXPECT_EQ(parent.life, 800);
}

// ---- death and mass kills ----

TEST(EnemyKills, KillEnemiesPaysRisingPointsForGrazeableEnemies) {
  auto w = world_of({idle_sub()});
  EnemyManager& m = w->manager();
  for (std::uint16_t i = 0; i < 3; ++i) {
    Enemy& e = w->enemy(i);
    e = clone_enemy(*m.template_enemy);
    // The flag is set on all three enemies because only grazeable ones earn the rising points.
    e.flags |= enemy_flag::kGrazeable;
    e.pos = Vec3f{10.0f * i, 20.0f, 0.0f};
  }
  // Gives one enemy a death sub, to show that a mass kill uses it up: it reads −1 afterwards.
  w->enemy(1).death_sub = 0;
  Sys sys = w->sys();
  const std::uint64_t score = w->player().score;
  // The three payments sum to 6090, on average 2030 each. The score gains a tenth of the sum, 609.
  EXPECT_EQ(kill_enemies(m, w->world.state.anm_manager, sys, &w->items), 6090);
  EXPECT_EQ(w->player().score - score, 609u);
  ASSERT_EQ(w->items.spawned.size(), 3u);
  for (const auto& it : w->items.spawned) EXPECT_EQ(it.type, 6);
  EXPECT_EQ(w->enemy(1).death_sub, -1);
  for (std::uint16_t i = 0; i < 3; ++i) EXPECT_EQ(w->enemy(i).life, 0);
}

// Shoots down the head of a chain of twelve and returns how many type-7 items each member dropped,
// in spawn order. The flag sets whether a bomb is active at that moment.
std::vector<std::size_t> chain_item_counts(bool bomb) {
  auto w = world_of({idle_sub()});
  EnemyManager& m = w->manager();
  Enemy& head = w->enemy(0);
  head = clone_enemy(*m.template_enemy);
  // The chain is linked by hand in both directions, and every member names slot 0 as its parent.
  // child_count below has to agree with the number of links.
  for (std::uint16_t i = 1; i <= 12; ++i) {
    Enemy& e = w->enemy(i);
    e = clone_enemy(*m.template_enemy);
    e.parent = 0;
    e.chain_prev = static_cast<std::uint16_t>(i - 1);
    w->enemy(static_cast<std::uint16_t>(i - 1)).chain_next = i;
  }
  head.child_count = 12;
  w->player().shot_type = 4;
  w->player().bomb_active = bomb ? 1 : 0;
  head.life = 0;
  Sys sys = w->sys();
  enemy_death(m, 0, w->world.state.anm_manager, sys, &w->items);
  // Type-7 items in a row per member (type 8 ends each member's run).
  std::vector<std::size_t> counts;
  // A type-8 item closes a run: forty of type 7 followed by one of type 8 add 40 to the list.
  // Items after the last type 8 are not counted.
  std::size_t run = 0;
  for (const auto& it : w->items.spawned) {
    if (it.type == 7 && it.start_state == 3) ++run;
    if (it.type == 8) {
      counts.push_back(run);
      run = 0;
    }
  }
  // Members are only asked to go: the request bit is set on each of them by the time enemy_death
  // returns.
  for (std::uint16_t i = 1; i <= 12; ++i) EXPECT_NE(w->enemy(i).flags & enemy_flag::kDeleteRequest, 0u);
  return counts;
}

TEST(EnemyKills, AChainShotDownDropsItsItemsPerMember) {
  const std::vector<std::size_t> plain = chain_item_counts(false);
  ASSERT_EQ(plain.size(), 12u);
  for (const std::size_t n : plain) EXPECT_EQ(n, 40u);
  const std::vector<std::size_t> bombed = chain_item_counts(true);
  ASSERT_EQ(bombed.size(), 12u);
  // With a bomb active the first two members still pay in full, the third pays 22 and the next two
  // 16. The plain run above gives 40 for each of the twelve.
  EXPECT_EQ(bombed[0], 40u);
  EXPECT_EQ(bombed[1], 40u);
  EXPECT_EQ(bombed[2], 22u);
  EXPECT_EQ(bombed[3], 16u);
  EXPECT_EQ(bombed[4], 16u);
}

TEST(EnemyKills, RandomDropsComeEveryThirdKill) {
  auto w = world_of({idle_sub()});
  EnemyManager& m = w->manager();
  // Fixed so that the place of the paying kills in the sequence is known in advance.
  m.drop_counter = 1;
  std::vector<int> dropped;
  for (int k = 0; k < 6; ++k) {
    Enemy& e = w->enemy(0);
    // Every round fills slot 0 from the template again. The counter lives in the manager, so it
    // alone carries over from kill to kill.
    e = clone_enemy(*m.template_enemy);
    e.item_drop = -1;
    e.life = 0;
    // Emptied before each kill, so the size read afterwards belongs to that kill only.
    w->items.spawned.clear();
    Sys sys = w->sys();
    enemy_death(m, 0, w->world.state.anm_manager, sys, &w->items);
    dropped.push_back(static_cast<int>(w->items.spawned.size()));
  }
  EXPECT_EQ(dropped, (std::vector<int>{0, 0, 1, 0, 0, 1}));
}

// The bonus drop as the text runs it, every request kept: all the positions' draws, then
// one spawn per request into the store.
void uncapped_bonus_drop(ItemList& items, AnmManager& anm, GameRng& rng, const Player& p, Vec3f at,
                         std::int32_t count_a, std::int32_t count_b) {
  // Positions are collected first because spawn_item takes numbers from the same generator.
  // Spawning inside the first loop would shift the later positions.
  std::vector<std::pair<Vec3f, std::uint8_t>> requests;
  // Scales a 32-bit draw by 2 to the power −32, which maps it onto the range from 0 to 1.
  const auto unit = [&] { return static_cast<float>(rng_next_u32(rng)) * 0x1p-32f; };
  for (std::int32_t i = 0; i < count_a + count_b; ++i) {
    // x takes the first number and y the second. This order is part of the expected result, as the
    // finished lists are compared for equality.
    const float r1 = unit();
    const float r2 = unit();
    // The first count_a items are type 0 while the power is below 128 and type 1 otherwise. The
    // count_b items after them are type 1 in either case.
    const std::uint8_t type = i < count_a && p.power < 128.0f ? 0 : 1;
    // Spreads each item up to 64 units to either side of the centre: a draw of 0.25 gives 32 − 64
    // = −32.
    requests.push_back({Vec3f{at.x + (128.0f * r1 - 64.0f), at.y + (128.0f * r2 - 64.0f), at.z}, type});
  }
  for (const auto& [pos, type] : requests) {
    spawn_item(items, anm, rng, p.power, static_cast<std::uint8_t>(p.state), pos, type, 0);
  }
}

// Bonus items past a full store are not kept, yet the store and the generator end as in the
// uncapped run: for a count that fits, one that overfills the store, and one near the side
// of the field where some requests fall off it.
TEST(EnemyKills, BonusItemsPastAFullStoreLeaveTheUncappedRunsState) {
  for (const auto& [x, count] : {std::pair{192.0f, 40}, std::pair{192.0f, 2500}, std::pair{470.0f, 5000}}) {
    auto w = world_of({idle_sub()});
    EnemyManager& m = w->manager();
    Enemy& e = w->enemy(0);
    e = clone_enemy(*m.template_enemy);
    e.abs_pos = Vec3f{x, 200.0f, 0.0f};
    e.item_drop = -2;
    e.bonus_items_a = count;
    e.bonus_items_b = 7;
    // List, sprite manager and generator are copied before the drop, so both runs start from the
    // same state and any difference comes from the drop itself.
    ItemList want = w->bullets().items;
    AnmManager anm = w->world.state.anm_manager;
    GameRng rng = w->world.state.rng;
    uncapped_bonus_drop(want, anm, rng, w->player(), e.abs_pos, count, 7);
    // Spawns into the world's real item list rather than the recording sink, because the limit on
    // its slots is what this test is about.
    ItemListSink sink{w->bullets().items};
    Sys sys = w->sys();
    drop_enemy_items(m, e, w->world.state.anm_manager, true, sys, &sink);
    EXPECT_EQ(w->bullets().items, want) << x << " " << count;
    // An equal list is not enough: requests that find no slot must still consume their numbers, or
    // whatever draws next would differ from the uncapped run.
    EXPECT_EQ(w->world.state.rng, rng) << x << " " << count;
    // The count is used up by the drop, so a second drop of the same enemy would not pay it again.
    EXPECT_EQ(e.bonus_items_a, 0);
  }
}

// 335,560,960 bonus items (what a 333-byte script asked for) fill the store and take every
// draw without keeping more than a store's worth of requests.
TEST(EnemyKills, AHugeBonusCountFillsTheStoreInBoundedMemory) {
  constexpr std::int32_t kHuge = 335560960;
  auto w = world_of({idle_sub()});
  EnemyManager& m = w->manager();
  Enemy& e = w->enemy(0);
  e = clone_enemy(*m.template_enemy);
  e.abs_pos = Vec3f{192.0f, 200.0f, 0.0f};
  e.item_drop = -2;
  e.bonus_items_a = kHuge;
  // The draws of the spawns themselves, from a run that fills the store the same way.
  ItemList fitted = w->bullets().items;
  AnmManager anm = w->world.state.anm_manager;
  GameRng probe = w->world.state.rng;
  // One request more than there are slots is enough to fill the store, and it keeps this reference
  // run small.
  uncapped_bonus_drop(fitted, anm, probe, w->player(), e.abs_pos, static_cast<std::int32_t>(kItemSlots) + 1, 0);
  // The probe began as a copy of the world's generator, so subtracting w->draws() leaves the draws
  // of this run. Each position costs four, two per coordinate, and what remains belongs to the
  // spawns.
  const std::uint64_t spawn_draws = probe.total_calls - w->draws() - 4 * (kItemSlots + 1);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const std::uint32_t draws = w->draws();
  ItemListSink sink{w->bullets().items};
  Sys sys = w->sys();
  drop_enemy_items(m, e, w->world.state.anm_manager, true, sys, &sink);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(w->bullets().items.active.size(), kItemSlots);
  // Four draws for each requested item, kept or not, come to 1,342,243,840, and the draws of the
  // spawns that filled the store are added to that. The sum is compared in 32 bits, the width of
  // the counter.
  EXPECT_EQ(static_cast<std::uint32_t>(w->draws() - draws), static_cast<std::uint32_t>(4ull * kHuge + spawn_draws));
  // Kilobytes of peak resident memory: one request per item would take gigabytes.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

TEST(EnemyKills, SettledCardBonusFillsTheCounters) {
  auto w = world_of({idle_sub()});
  EnemyManager& m = w->manager();
  // The bonus is paid only while this byte is set, and paying clears it. The second part of the
  // test therefore sets it again.
  m.card_result_pending = 1;
  m.card_result_bonus = 700000;
  m.card_result_extra = 5;
  Sys sys = w->sys();
  const std::uint32_t draws = w->draws();
  settle_card_bonus(m, false, sys);
  EXPECT_EQ(m.card_result_pending, 0);
  // The score gains a tenth of the bonus, while the banner shows all 700000.
  EXPECT_EQ(w->player().score, 70000u);
  // The HUD's "Spell Card Bonus!" with the bonus in the word's high half.
  EXPECT_EQ(w->player().banner_requests, (std::vector<std::uint64_t>{2 | std::uint64_t{700000} << 32}));
  EXPECT_EQ(w->player().manager_counters[0], 5);
  EXPECT_EQ(w->player().manager_counters[3], 30);  // (5 + (5 & 1)) / 2 × 10
  EXPECT_EQ(w->draws() - draws, 4u);
  // An overflow clears counter A instead.
  m.card_result_pending = 1;
  m.card_result_extra = 5;
  // Adding 5 would pass 0x7FFFFFFF, the largest signed 32-bit value, and the counter goes to 0
  // instead of wrapping to a negative number.
  w->player().manager_counters[0] = 0x7FFFFFFE;
  settle_card_bonus(m, true, sys);
  EXPECT_EQ(w->player().manager_counters[0], 0);
}

TEST(EnemyKills, BulletsToPointsEndsEveryLaserWithItemsAlongIt) {
  auto w = world_of({idle_sub()});
  // Head offset and length are both 64, so the laser reaches from its origin to 64 units out. The
  // long active time keeps it from ending by itself.
  LaserSpec spec;
  spec.origin = Vec3f{100.0f, 100.0f, 0.0f};
  spec.head_offset = 64.0f;
  spec.max_length = 64.0f;
  spec.width = 10.0f;
  spec.active_time = 1000;
  BulletManager& bm = w->bullets();
  AnmManager& anm = w->world.state.anm_manager;
  ASSERT_TRUE(start_laser(bm, anm, w->world.state.rng, spec).has_value());
  spec.laser_flags = laser_flag::kProtected;  // a card's end takes protected lasers too
  ASSERT_TRUE(start_laser(bm, anm, w->world.state.rng, spec).has_value());
  Sys sys = w->sys();
  bullets_to_points(w->manager(), anm, sys, &w->items);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(bm.lasers[static_cast<std::size_t>(i)].state, 2) << i;
  // Per laser one item at the origin, then one every 32 units from tail to head.
  ASSERT_EQ(w->items.spawned.size(), 6u);
  for (const auto& it : w->items.spawned) EXPECT_EQ(it.type, 6);
  EXPECT_EQ(w->items.spawned[0].position.x, 100.0f);
  EXPECT_EQ(w->items.spawned[2].position.x, 132.0f);
  EXPECT_EQ(bm.cancel_countdown, 10);
}

TEST(EnemyKills, BulletsTurnedToPointsShowTheirSumOnTheBonusBanner) {
  auto w = world_of({idle_sub()});
  BulletManager& bm = w->bullets();
  // The slots are scattered on purpose, so that the sum depends on the live bullets and not on
  // where they sit in the array.
  for (std::size_t i : {3u, 40u, 41u}) {
    bm.bullets[i].state = 1;
    bm.bullets[i].pos = Vec3f{100.0f, 100.0f, 0.0f};
  }
  Sys sys = w->sys();
  bullets_to_points(w->manager(), w->world.state.anm_manager, sys, &w->items);
  // 2000, 2020 and 2040: " BONUS " and the points, as the HUD reads the word.
  EXPECT_EQ(w->player().banner_requests, (std::vector<std::uint64_t>{std::uint64_t{6060} << 32}));
  // A tenth of the 6060 shown on the banner.
  EXPECT_EQ(w->player().score, 606u);
  // Nothing turned to points: no banner.
  w->player().banner_requests.clear();
  // Put back by hand so that the second call meets no live bullet, whatever state the first one
  // left them in.
  for (Bullet& b : bm.bullets) b.state = 0;
  bullets_to_points(w->manager(), w->world.state.anm_manager, sys, &w->items);
  EXPECT_TRUE(w->player().banner_requests.empty());
}

// ---- timelines ----

TEST(EnemyTimeline, BlockedSpawnsAreConsumedWithoutDrawsAndOp15StillSpawns) {
  auto w = world_of({idle_sub()}, {{0, 2, {0, tk::ecl_f32(0), tk::ecl_f32(100), tk::ecl_f32(50), -1, 0, -1}},
                                   tk::spawn_entry(0, 0, 10, 10),
                                   tk::spawn_entry(0, 0, 20, 10, -1, 0, -1, 15)});
  // An active boss holds back the op 2 entry and the plain spawn entry, but not op 15. The entries
  // held back are used up, not kept for later.
  w->manager().boss_active = 1;
  const std::uint32_t draws = w->draws();
  w->calc();
  EXPECT_EQ(in_use(w->manager()), 1u);
  // The op 15 enemy gets slot 0, which shows that the two entries before it took none.
  EXPECT_EQ(w->enemy(0).pos.x, 20.0f);
  // Entries held back must not touch the generator, or the random sequence would depend on whether
  // a boss was present.
  EXPECT_EQ(w->draws(), draws);
}

TEST(EnemyTimeline, EntriesOfOneFrameRunInOrderAndPassedOnesAreSkipped) {
  // Entries run in file order and are not sorted: the one of time 0 comes third, behind two of
  // time 1, so its moment is over when the timeline gets to it and it never spawns.
  auto w = world_of({idle_sub()}, {tk::spawn_entry(1, 0, 10, 10), tk::spawn_entry(1, 0, 20, 10),
                                   tk::spawn_entry(0, 0, 30, 10), tk::spawn_entry(3, 0, 40, 10)});
  w->calc();  // frame 0: the time-1 entries wait
  EXPECT_EQ(in_use(w->manager()), 0u);
  w->calc();  // frame 1: both, in file order; the time-0 entry after them has passed
  EXPECT_EQ(w->enemy(0).pos.x, 10.0f);
  EXPECT_EQ(w->enemy(1).pos.x, 20.0f);
  EXPECT_EQ(in_use(w->manager()), 2u);
  w->calc();
  w->calc();
  // Two more calcs reach frame 3, where the last entry adds the third enemy.
  EXPECT_EQ(in_use(w->manager()), 3u);
  EXPECT_EQ(w->enemy(2).pos.x, 40.0f);
}

TEST(EnemyTimeline, SignalsWaitAndPost) {
  tk::SyntheticStage s;
  s.subs = {idle_sub()};
  // Op 13 holds timeline 0 until signal 7 is posted, and op 14 posts it from timeline 1. Timeline
  // 0 runs first within a frame, so it sees the signal one frame after the posting.
  s.timelines = {{{0, 13, {7}}, tk::spawn_entry(0, 0, 10, 10)}, {{2, 14, {7}}}};
  auto w = tk::enemy_world(s);
  w->calc();
  w->calc();
  EXPECT_EQ(in_use(w->manager()), 0u);
  w->calc();  // timeline 1 posts 7 at its frame 2; timeline 0 sees it next frame
  w->calc();
  // The wait also stops the clock of timeline 0, so its spawn entry of time 0 is still due when
  // the signal arrives.
  EXPECT_EQ(in_use(w->manager()), 1u);
  // Taking the signal frees its place again: −1 stands for empty.
  EXPECT_EQ(w->manager().signals, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
}

TEST(EnemyTimeline, TruncatedEntriesStopTheTimelineQuietly) {
  tk::SyntheticStage s;
  s.subs = {idle_sub()};
  auto a = tk::assemble_stage(s);
  // A timeline that is only four bytes long at the end of the file.
  const std::uint64_t start = a.bytes.size();
  for (int i = 0; i < 4; ++i) a.bytes.push_back(0);
  // Two bad starts at once: one with four bytes left behind it, too few for an entry, and one at 2
  // to the power 40, far past the end of the file.
  EnemyManager m = make_enemy_manager(yvex_formats::EclFile{a.bytes, a.subs, {start, std::uint64_t{1} << 40}}, 0);
  auto w = tk::enemy_world(s);
  w->world.state.enemies.emplace(std::move(m));
  w->calc();
  // The clock was never started, so the timeline stopped before its first entry and not after
  // reading part of it.
  EXPECT_EQ(w->manager().timelines[0].clock, kFreshClock);
  EXPECT_EQ(in_use(w->manager()), 0u);
}

// A runner over a script whose entry 1 holds for good (its op 10 never advances).
void give_dialogue(tk::EnemyWorld& w) {
  // The runner is completed before it goes into the world. A failed ASSERT leaves only this
  // helper, not the calling test, and the world then has no dialogue.
  DialogueRunner r = init_dialogue_runner();
  auto parsed = yvex_formats::parse_msg(
      tk::write_msg({tk::msg_body({tk::msg_insn(0, 0)}), tk::msg_body({tk::msg_insn(0, 10)})}));
  ASSERT_TRUE(parsed.ok());
  r.script = std::make_shared<const yvex_formats::MsgFile>(std::move(parsed).value());
  w.world.state.dialogue.put(std::make_unique<DialogueRunner>(std::move(r)));
}

TEST(EnemyTimeline, ADialogueStartCopiesTheClockAndItsCollectRequestClearsTheField) {
  // Op 6 starts the dialogue entry given as its argument, here entry 1, the one that holds.
  auto w = world_of({idle_sub()}, {{0, 6, {1}}});
  give_dialogue(*w);
  w->player().night_clock = 5;
  w->calc();
  const DialogueRunner& r = *w->world.state.dialogue;
  EXPECT_EQ(r.entry, 1);
  EXPECT_EQ(r.clock, 5);
  // The request is served and cleared within the same calc, so the items are collected once and
  // not on every frame of the dialogue.
  EXPECT_EQ(r.collect_request, 0);
  EXPECT_EQ(w->items.collected, 1);
}

TEST(EnemyTimeline, TheDialogueWaitHoldsUntilTheRunnersHoldWordIsRaised) {
  // All three entries share time 0: op 6 starts the dialogue, op 7 waits on it, and the spawn
  // shows when the wait is over.
  auto w = world_of({idle_sub()}, {{0, 6, {1}}, {0, 7, {}}, tk::spawn_entry(0, 0, 10, 10)});
  give_dialogue(*w);
  w->calc();
  w->calc();
  EXPECT_EQ(in_use(w->manager()), 0u);
  w->world.state.dialogue->hold = 1;
  w->calc();  // the held clock still reads the entries' time
  EXPECT_EQ(in_use(w->manager()), 1u);
}

TEST(EnemyTimeline, WithoutADialogueTheStartIsSkippedAndTheWaitGoesOn) {
  // The same timeline as in the test before. With no runner there is nothing to wait for, so the
  // spawn comes in the very first calc.
  auto w = world_of({idle_sub()}, {{0, 6, {1}}, {0, 7, {}}, tk::spawn_entry(0, 0, 10, 10)});
  w->calc();
  EXPECT_EQ(in_use(w->manager()), 1u);
  EXPECT_EQ(w->items.collected, 0);
}

// ---- the frame ----

TEST(EnemyFrame, ALifeDropAcrossAThresholdSwitchesAtTheThreshold) {
  // Sub 1 is the threshold's sub: it counts its runs in ecl_ints[1].
  auto w = world_of({idle_sub(), {ecl_op(0, 30, {10009}, 0b1)}});
  ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  Enemy& e = w->enemy(0);
  e.flags |= enemy_flag::kBoss;  // a phase switch kills every other enemy
  // The life has already fallen 100 below the first threshold, as after one heavy hit. The switch
  // puts it back to exactly 800, so the next phase starts with its full life.
  e.life = 700;
  e.phase_life = 850;
  e.life_thresholds = {800, 500, -1, -1};
  e.threshold_subs = {1, -1, -1, -1};
  w->calc();
  EXPECT_EQ(e.life, 800);
  EXPECT_EQ(e.phase_life, 800);
  // A threshold that was used turns to −1 and cannot trigger twice, while 500 stays armed for the
  // next phase.
  EXPECT_EQ(e.life_thresholds[0], -1);
  EXPECT_EQ(e.life_thresholds[1], 500);
  EXPECT_EQ(e.ecl_ints[1], 1);  // the new sub ran in the same calc
}

TEST(EnemyFrame, ATimeOutTakesTheLargestThreshold) {
  auto w = world_of({idle_sub()});
  ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  Enemy& e = w->enemy(0);
  e.flags |= enemy_flag::kBoss;
  e.life = 900;
  // The larger threshold is placed second, so the test would notice code that simply took the
  // first armed entry.
  e.life_thresholds = {300, 600, -1, -1};
  e.time_limit = 0;
  w->calc();
  EXPECT_EQ(e.life, 600);
  EXPECT_EQ(e.life_thresholds[0], 300);
  EXPECT_EQ(e.life_thresholds[1], -1);
  // −1 switches the timer off, or the phase would time out again on the next frame.
  EXPECT_EQ(e.time_limit, -1);
}

TEST(EnemyFrame, AScriptThatReArmsItsThresholdIsHeldAfterTheCap) {
  if (!eclvm::op_table().ops[133]) GTEST_SKIP() << "the threshold instruction is not in this build";
  // Sub 0 drops its life to 100 and re-arms threshold 0 at 2000, restarting itself through it.
  auto w = world_of({{ecl_op(0, 54, {0}), ecl_op(0, 6, {10051, 100}, 0b1), ecl_op(0, 133, {0, 2000, 0})}});
  ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  Enemy& e = w->enemy(0);
  e.flags |= enemy_flag::kBoss;
  e.life = 100;
  e.life_thresholds = {2000, -1, -1, -1};
  e.threshold_subs = {0, -1, -1, -1};
  // Each switch restarts sub 0, which puts the life back below the threshold it has just armed
  // again. Only a limit on switches within one calc ends that loop.
  w->calc();  // must end
  EXPECT_EQ(e.flags & 1u, 1u);
}

// The predicate may be any callable that takes a GuiEvent, so each test can ask for the kind of
// event it needs.
bool has_event(const std::vector<GuiEvent>& events, auto pred) { return std::any_of(events.begin(), events.end(), pred); }

TEST(EnemyFrame, ABossCardThatTimesOutFailsAndOneBrokenByLifeIsCaptured) {
  if (!eclvm::op_table().ops[123]) GTEST_SKIP() << "the card instructions are not in this build";
  tk::BossCardSpec timed;
  timed.time_limit = 30;
  timed.timeout_sub = 1;
  // Sub 1 holds only op 123, which ends the card. It is entered by the time-out here and by the
  // life threshold in the second world, and the way in decides between failure and capture.
  auto w = world_of({tk::boss_card_sub(timed), {ecl_op(0, 123, {})}});
  ASSERT_TRUE(w->spawn(at(192, 100)).spawned);
  // The card is there straight after the spawn, because the script's first frame runs inside it.
  ASSERT_TRUE(w->manager().spell_card);
  EXPECT_EQ(w->manager().boss_slots[0], EnemySlot{0});
  // Forty calcs carry the card past its limit of 30 frames with some to spare.
  for (int i = 0; i < 40; ++i) w->calc();
  EXPECT_FALSE(w->manager().spell_card);
  EXPECT_EQ(w->manager().captured, 0);
  const auto& ev = w->player().banner_requests;
  EXPECT_TRUE(std::any_of(ev.begin(), ev.end(), [](std::uint64_t word) { return word == 0x501; }));
  EXPECT_TRUE(has_event(w->world.state.gui_events,
                        [](const GuiEvent& e) { return std::holds_alternative<GuiEvent::SpellEnded>(e.v); }));

  tk::BossCardSpec broken;
  broken.threshold = 500;
  broken.threshold_sub = 1;
  auto c = world_of({tk::boss_card_sub(broken), {ecl_op(0, 123, {})}});
  ASSERT_TRUE(c->spawn(at(192, 100)).spawned);
  c->calc();
  // 400 is below the threshold of 500, so the next calc enters sub 1 through the life path. The
  // life then reads 500 again.
  c->enemy(0).life = 400;
  c->calc();
  EXPECT_FALSE(c->manager().spell_card);
  EXPECT_EQ(c->manager().captured, 1);
  EXPECT_EQ(c->manager().card_result_pending, 1);
  EXPECT_EQ(c->enemy(0).life, 500);
  EXPECT_TRUE(has_event(c->world.state.gui_events,
                        [](const GuiEvent& e) { return std::holds_alternative<GuiEvent::SpellCapture>(e.v); }));
}

TEST(EnemyFrame, AKillAllInTheEnemysOwnScriptStartsItsDeathSubOnTheThreadThatRunsOn) {
  if (!eclvm::op_table().ops[95] || !eclvm::op_table().ops[130]) GTEST_SKIP() << "the kill instructions are not in this build";
  // The kill reaches the running enemy through its slot: the death sub it starts must land on
  // the thread that goes on running, not on the placeholder that stood in the slot.
  auto w = world_of({{ecl_op(0, 130, {1}), ecl_op(0, 95, {})}, idle_sub()});
  ASSERT_TRUE(w->spawn(at(192, 100)).spawned);
  const Enemy& e = w->enemy(0);
  // The script sets the death sub to 1 and then kills everything, itself included. The death sub
  // is used up (−1) and the running thread now stands in sub 1.
  EXPECT_EQ(e.life, 0);
  EXPECT_EQ(e.death_sub, -1);
  EXPECT_EQ(e.ecl.frame.sub, 1);
}

TEST(EnemyFrame, TimeStopRunsOnlyThePreamble) {
  // The enemy moves right at speed 2, and a timeline entry waits for time 5. Movement and timeline
  // would both show a change if the stopped frames counted.
  auto w = world_of({{ecl_op(0, 54, {0}), ecl_op(0, 65, {tk::ecl_f32(0.0f), tk::ecl_f32(2.0f)})}},
                    {tk::spawn_entry(5, 0, 10, 10)});
  ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  w->calc();
  const float x = w->enemy(0).pos.x;
  const std::int32_t frame = w->manager().frame;
  const std::int32_t played = w->player().enemy_frames[0];
  w->world.state.game_flags |= 0x400;
  for (int i = 0; i < 10; ++i) w->calc();
  EXPECT_EQ(w->enemy(0).pos.x, x);
  EXPECT_EQ(w->manager().frame, frame);
  EXPECT_EQ(in_use(w->manager()), 1u);
  // This player counter still goes up once per call, so the calc was entered ten times although
  // the manager's frame stood still.
  EXPECT_EQ(w->player().enemy_frames[0], played + 10);
}

TEST(EnemyFrame, EnemiesLeaveOnlyAfterEnteringAndTrailsLeaveLast) {
  auto w = world_of({idle_sub()});
  ASSERT_TRUE(w->spawn(at(-100, 100)).spawned);
  w->calc();
  EXPECT_EQ(w->enemy(0).flags & 1u, 1u);  // never entered: stays
  // Moved by hand into the field, so the next calc can set the entered flag. From then on, leaving
  // the field removes the enemy.
  w->enemy(0).pos = Vec3f{100, 100, 0};
  w->calc();
  EXPECT_NE(w->enemy(0).flags & enemy_flag::kEntered, 0u);
  w->enemy(0).trail_mode = 1;
  w->enemy(0).trail_len = 4;
  for (int i = 0; i < 4; ++i) w->calc();  // the trail fills inside the field
  w->enemy(0).pos = Vec3f{-100, 100, 0};
  w->calc();  // the oldest trail point is still inside
  EXPECT_EQ(w->enemy(0).flags & 1u, 1u);
  // Four more calcs push the last inside point out of the trail of four, and only then is the slot
  // freed.
  for (int i = 0; i < 4; ++i) w->calc();
  EXPECT_EQ(w->enemy(0).flags & 1u, 0u);
}

TEST(EnemyFrame, ABodyOverlapCostsTenLifeAndTheLayerListsFill) {
  auto w = world_of({idle_sub()});
  ASSERT_TRUE(w->spawn(at(192, 384)).spawned);
  Enemy& e = w->enemy(0);
  e.life = 100;
  // With the flag cleared the enemy cannot be shot, so the ten life lost come from the contact
  // alone.
  e.flags &= ~enemy_flag::kShootable;
  Player& p = w->player();
  p.hit_box = Box4f{190, 382, 194, 386};
  p.invulnerable_cheat = 1;
  w->calc();
  EXPECT_EQ(e.life, 90);
  EXPECT_EQ(w->manager().layer_lists[0], (std::vector<std::uint16_t>{0}));
}

TEST(EnemyFrame, SnapshotValuesCountSlotsCardAndBosses) {
  auto w = world_of({idle_sub()});
  ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  ASSERT_TRUE(w->spawn(at(120, 100)).spawned);
  w->manager().spell_card.emplace();
  w->manager().boss_slots[0] = 0;
  w->manager().boss_slots[2] = 1;
  w->world.state.game_manager.emplace();
  const StateSnapshot s = take_state_snapshot(w->world.state);
  EXPECT_EQ(s.values[17], 2u);
  EXPECT_EQ(s.values[19], 1u);
  // Value 20 has one bit per boss slot: slots 0 and 2 give 1 + 4 = 5. Which enemy sits in a slot
  // does not matter.
  EXPECT_EQ(s.values[20], 5u);
}

// A boss of the index in slot 0 over an overlay with `markers` marker sprites.
std::unique_ptr<tk::EnemyWorld> boss_world(std::size_t markers, std::uint32_t boss_index) {
  // The enemy spawns as an ordinary one and gets the boss flag and index afterwards, so no script
  // has to set them. EXPECT is used because ASSERT cannot return from a function that gives back a
  // value.
  auto w = world_of({idle_sub()});
  w->world.state.popups.marker_sprites.assign(markers, empty_anm_vm());
  EXPECT_TRUE(w->spawn(at(100, 200)).spawned);
  w->enemy(0).flags |= enemy_flag::kBoss;
  w->enemy(0).boss_index = boss_index;
  return w;
}

TEST(EnemyFrame, ABossMarkerFollowsItsBossWithTheDangerLevelAndLeavesWithIt) {
  auto w = boss_world(4, 2);
  FieldOverlay& o = w->world.state.popups;
  Enemy& e = w->enemy(0);
  struct Case {
    std::int32_t life;
    std::uint8_t mode;  // danger level + 1 above level 0
  };
  // The marker's mode rises as the life falls: 0 at 5000, 3 at 1000 and 4 at 100. The marker stays
  // 32 to the right of the boss's x, at the fixed height 472.
  for (const Case c : {Case{5000, 0}, Case{1000, 3}, Case{100, 4}}) {
    e.life = c.life;
    w->calc();
    EXPECT_EQ(o.marker_sprites[2].pos, (Vec3f{e.abs_pos.x + 32.0f, 472.0f, 0.0f})) << c.life;
    EXPECT_EQ(o.marker_modes[2], c.mode) << c.life;
  }
  e.flags |= enemy_flag::kHidden;
  w->calc();
  EXPECT_EQ(o.marker_sprites[2].pos.x, -999.0f);
  Sys sys = w->sys();
  remove_enemy_slot(w->manager(), 0, sys);
  // Removal sends the sprite an interrupt besides moving it off the screen; for the hidden boss
  // above the test looks only at the move.
  EXPECT_EQ(o.marker_sprites[2].pending_interrupt, 2);
  EXPECT_EQ(o.marker_sprites[2].pos, (Vec3f{-999.0f, -999.0f, 0.0f}));
  EXPECT_EQ(o.marker_sprites[0], empty_anm_vm());
}

TEST(EnemyFrame, ABossBeyondTheMarkerListMovesNoMarker) {
  // Index 3 lies past the two sprites of the list, so neither the update nor the removal may touch
  // one.
  auto w = boss_world(2, 3);
  FieldOverlay& o = w->world.state.popups;
  w->enemy(0).life = 100;
  w->calc();
  Sys sys = w->sys();
  remove_enemy_slot(w->manager(), 0, sys);
  for (const AnmVm& vm : o.marker_sprites) EXPECT_EQ(vm, empty_anm_vm());
  // At life 100 a boss with a marker gets mode 4, so the 0 shows that the update was left out
  // altogether.
  EXPECT_EQ(o.marker_modes[3], 0);
}

// ---- emission ----

std::vector<const yvex_out::DrawCmd::VertexQuad*> enemy_quads(const yvex_out::DrawList& list) {
  // The pointers lead into the list's own commands, so they hold only while that list lives and is
  // not changed.
  std::vector<const yvex_out::DrawCmd::VertexQuad*> out;
  for (const auto& c : list.commands)
    if (auto* q = std::get_if<yvex_out::DrawCmd::VertexQuad>(&c.payload)) out.push_back(q);
  return out;
}

TEST(EnemyEmission, AfterimagesStepDownFromTheOldestPoint) {
  auto w = world_of({idle_sub()});
  ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  Enemy& e = w->enemy(0);
  e.trail_mode = 1;
  e.trail_len = 10;
  e.trail_step = 3;
  // Point 0 is the newest and 9 the oldest. The points stand at 100, 110 and so on up to 190, so
  // each afterimage can be told by its x.
  for (std::size_t i = 0; i < 10; ++i) e.trail[i].pos = Vec3f{100.0f + 10.0f * static_cast<float>(i), 100, 0};
  // No calc runs here, so the layer list that it would fill is written by hand. Placing the
  // sprites has to come before emitting them.
  w->manager().layer_lists[0] = {0};
  place_enemy_sprites(w->manager(), 0);
  yvex_out::DrawList list;
  emit_enemies(w->world, 0, list);
  const auto q = enemy_quads(list);
  ASSERT_EQ(q.size(), 4u);  // points 9, 6, 3, then the main sprite
  const float left9 = q[0]->vertices[0].x, left6 = q[1]->vertices[0].x, left3 = q[2]->vertices[0].x;
  EXPECT_GT(left9, left6);
  EXPECT_GT(left6, left3);
  // The draw step puts the main sprite on the newest of those points.
  EXPECT_EQ(left3, q[3]->vertices[0].x);
  // The base is point 3 at 130, and 32 is added for the field's offset on the screen.
  EXPECT_EQ(w->enemy(0).sprite.pos.x, 100.0f + 30.0f + 32.0f);
}

TEST(EnemyEmission, TheTimeStopTintsOnlyTheUpperEntry) {
  auto w = world_of({idle_sub()});
  ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  ASSERT_TRUE(w->spawn(at(150, 100)).spawned);
  w->manager().layer_lists[0] = {0};
  w->manager().layer_lists[2] = {1};
  // The enemy's own layer has to agree with the list it was put in, since no calc runs to sort it.
  w->enemy(1).layer = 2;
  w->world.state.game_flags |= 0x400;
  place_enemy_sprites(w->manager(), 0);
  place_enemy_sprites(w->manager(), 1);
  yvex_out::DrawList low, high;
  emit_enemies(w->world, 0, low);
  emit_enemies(w->world, 1, high);
  ASSERT_EQ(enemy_quads(low).size(), 1u);
  ASSERT_EQ(enemy_quads(high).size(), 1u);
  EXPECT_EQ(enemy_quads(low)[0]->vertices[0].colour, 0xFFFFFFFFu);
  // The test asks only that the colour is no longer plain white; the exact tint is left open.
  EXPECT_NE(enemy_quads(high)[0]->vertices[0].colour, 0xFFFFFFFFu);
}

TEST(EnemyEmission, HiddenEnemiesDrawNothingAndTheLastListedComesFirst) {
  auto w = world_of({idle_sub()});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w->spawn(at(100, 100)).spawned);
  w->enemy(1).flags |= enemy_flag::kHidden;
  w->manager().layer_lists[0] = {0, 1};
  w->manager().layer_lists[1] = {2};
  // Passing false gathers lists 0 and 1. Slot 1 is listed but hidden, so it is left out here and
  // never reaches the drawing.
  EXPECT_EQ(collect_enemy_sprites(w->manager(), false), (std::vector<std::uint16_t>{0, 2}));
}

}  // namespace
}  // namespace yvex_core
