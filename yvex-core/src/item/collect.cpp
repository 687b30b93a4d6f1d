// What collecting an item does: power, points, bombs, extends and gauge, the rank and the
// value popups; extends and the rank counter.
#include <array>

#include <fmt/format.h>

#include "item/internal.hpp"
#include "player_fx.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/hud.hpp"

namespace yvex_core {
namespace {

// Applies the effect of one collected item. apply_item_effect ties the managers, the player and
// the item into a Pickup and hands it to the handler for its type, which changes the player's
// counters, the score in tens, the rank, popups, sounds or the HUD's refresh marks. A point item
// can run on into an extend, and reaching full power can turn bullets into items and power items
// into points. Several branches hand the shared random generator to pfx::draw4, so changing when
// they run can change later random numbers.
constexpr float kFullPower = 128.0f;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kYellow = 0xFFFFFF00u, kLevelColour = 0xFFFFC0A0u;
constexpr std::uint32_t kLevelSound = 31, kExtendSound = 28;
constexpr std::uint32_t kFullPowerBanner = 0x101;

struct Pickup {
  BulletManager& m;
  AnmManager& anm;
  Sys& sys;
  Player& p;
  std::uint16_t index;
  Item& it;
};

std::int32_t power_level(float power) {
  std::int32_t n = 0;
  // Counts the steps reached: 30 passes 8 and 24 and gives 2, while 128 gives 5. Power is capped
  // at 128, so the 999 step is not reached.
  for (const float step : {8.0f, 24.0f, 48.0f, 80.0f, 128.0f, 999.0f}) n += step <= power ? 1 : 0;
  return n;
}

// Widening through a signed type lets a negative amount lower the unsigned score instead of adding
// a huge 32-bit value.
void add_score(Player& p, std::int32_t tens) { p.score += static_cast<std::uint64_t>(static_cast<std::int64_t>(tens)); }

// The bullets turn into items, the HUD shows the full-power banner and the other power items
// turn into points.
void full_power_cancel(Pickup& c) {
  cancel_bullets_to_items(c.m, c.anm, c.sys.rng, c.p, 1);
  push_banner(c.p, kFullPowerBanner, 0);
  power_items_to_points(c.m.items, c.index, c.anm, c.sys.rng, c.sys.effects);
}

void power_item(Pickup& c) {
  Player& p = c.p;
  const bool small = c.it.type == item_type::kPower;
  if (p.power >= kFullPower) {
    if (small) adjust_rank(p, c.sys.rank, 1);
    return;
  }
  // Taken before the gain and compared after it: 23 to 24 goes from level 1 to 2 and plays the
  // level sound. A big item at 126 would reach 134 and is cut to 128.
  const std::int32_t level = power_level(p.power);
  if (small) {
    p.power += 1.0f;
    p.power_mark = 0;
  } else {
    p.power += 8.0f;
  }
  pfx::draw4(c.sys.rng);
  if (p.power >= kFullPower) {
    p.power = kFullPower;
    pfx::draw4(c.sys.rng);
    if (c.m.enemy_flag_b == 0) full_power_cancel(c);
  }
  add_score(p, 1);
  if (power_level(p.power) == level) {
    push_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, 10, kWhite);
  } else {
    queue_sound_effect(c.sys.se_queue, kLevelSound, 0);
    push_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, -1, kLevelColour);
  }
  if (small) adjust_rank(p, c.sys.rank, 1);
}

// The value of a point item at its height: full above the collection line, less the lower it
// was caught.
std::int32_t point_base(const Player& p, const Item& it) {
  const std::int32_t full = p.point_value;
  const float line = p.shot_files[0].collection_line;
  if (line > it.pos.y || it.full_value != 0) return full;
  // From the line down the value starts at half and falls: with 50000 and 40 below the line, -50 *
  // 40 = -2000, so 25000 - 2000 = 23000. The 64-bit product keeps a large value from overflowing.
  const std::int64_t drop = std::int64_t{yvex::wrap_div(yvex::wrap_neg(full), 1000)} *
                            yvex::f32_to_i32(it.pos.y - line);
  return static_cast<std::int32_t>(std::int64_t{full / 2} + drop);
}

std::int32_t doubled_low(const Player& p, std::int32_t v) {
  return p.gauge_far_low >= p.gauge ? yvex::wrap_mul(v, 2) : v;
}

std::int32_t next_extend_threshold(std::int32_t difficulty, std::int32_t n) {
  static constexpr std::array<std::int32_t, 3> kExtra{200, 666, 9999};
  static constexpr std::array<std::int32_t, 6> kNormal{100, 250, 500, 800, 1100, 9999};
  // n must not be negative here, and point_extends stops before it is. The normal table ends at
  // 9999 for 5, and 6 goes on with 3000 + 7499 = 10499.
  if (difficulty >= 4) return n < 3 ? kExtra[static_cast<std::size_t>(n)] : 99999;
  return n < 6 ? kNormal[static_cast<std::size_t>(n)] : yvex::wrap_add(yvex::wrap_mul(n, 500), 7499);
}

void point_extends(Player& p, Sys& sys) {
  if (p.extends < 0) return;
  while (p.point_items_total >= p.next_extend) {
    grant_extend(p, sys);
    const std::int32_t n = yvex::wrap_add(p.extends, 1);
    p.extends = n;
    if (n < 0) break;
    const std::int32_t before = p.next_extend;
    p.next_extend = next_extend_threshold(p.difficulty, n);
    // A threshold that stops rising (the last one of the extra table) would grant an extend
    // per turn until the count wraps: one per point item is all it gives.
    if (p.next_extend <= before) break;
  }
}

void point_item(Pickup& c) {
  Player& p = c.p;
  const std::int32_t full = p.point_value;
  const std::int32_t v = doubled_low(p, point_base(p, c.it) / 10 * 10);
  // Judged after the doubling, so an item caught right at the line can still count as full: half
  // of 50000, doubled, reaches 50000.
  c.it.full_value = v >= full ? 1 : 0;
  push_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, v, v >= full ? kYellow : kWhite);
  add_score(p, v / 10);
  p.point_item_count = yvex::wrap_add(p.point_item_count, 1);
  p.point_items = yvex::wrap_add(p.point_items, 1);
  p.point_items_total = yvex::wrap_add(p.point_items_total, 1);
  adjust_rank(p, c.sys.rank, v >= full ? 10 : 3);
  // Has to follow the counters above, since it compares point_items_total with the next threshold.
  point_extends(p, c.sys);
  std::int32_t& pickups = p.manager_counters[kPointPickupCounter];
  pickups = yvex::wrap_add(pickups, 1);
  pfx::draw4(c.sys.rng);
}

void small_point_item(Pickup& c) {
  const Player& p = c.p;
  // A tenth of the point item's value, cut to a multiple of ten: 23456 becomes 2340. Unlike a
  // point item, it counts towards neither extends nor rank.
  const std::int32_t v = doubled_low(p, point_base(p, c.it) / 10 / 10 * 10);
  const std::int32_t full = p.point_value / 10 / 10 * 10;
  push_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, v, v < full ? kWhite : kYellow);
  add_score(c.p, v / 10);
}

void bomb_item(Pickup& c) {
  if (c.p.bombs < 8.0f) {
    c.p.bombs += 1.0f;
    pfx::draw4(c.sys.rng);
    c.sys.hud_state.state_b = 2;
  }
  adjust_rank(c.p, c.sys.rank, 5);
}

void full_power_item(Pickup& c) {
  // Only a player below full power sets off the cancel and the level sound; at full power the item
  // is worth its 1000 points alone.
  if (c.p.power < kFullPower) {
    full_power_cancel(c);
    queue_sound_effect(c.sys.se_queue, kLevelSound, 0);
    push_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, -1, kLevelColour);
  }
  c.p.power = kFullPower;
  pfx::draw4(c.sys.rng);
  push_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, 1000, kWhite);
  add_score(c.p, 100);
}

void cancel_item(Pickup& c) {
  const Player& p = c.p;
  std::int32_t v = 100;
  // A graze of 400 gives 400 / 40 * 10 + 300 = 400. The floor of 10 joins the formula without a
  // jump, as -1199 gives -290 + 300 = 10.
  if (p.bombed == 0) v = p.graze_total < -1199 ? 10 : yvex::wrap_add(p.graze_total / 40 * 10, 300);
  push_big_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, v, kWhite);
  add_score(c.p, v / 10);
}

std::int32_t gauge_item_value(const Player& p) {
  if (p.bombed != 0) return 100;
  if (p.point_items > 1999) return 10000;
  // A total of 300 point items gives 150 * 10 = 1500, and 21 or fewer give the minimum of 100.
  const std::int32_t w = yvex::wrap_mul(p.point_items_total / 2, 10);
  return w < 101 ? 100 : w;
}

void gauge_item(Pickup& c) {
  Player& p = c.p;
  const std::int32_t v = gauge_item_value(p);
  const std::uint32_t colour = p.time_value < p.time_threshold ? 0xDFFFFFFFu : 0xDFFFEF80u;
  push_big_value_popup(c.sys.overlay, c.it.pos.x, c.it.pos.y, v, colour);
  add_score(p, v / 10);
  p.time_value = yvex::wrap_add(p.time_value, 1);
  if (p.time_value < 0) {
    p.time_value = 0;
  } else {
    p.time_run = yvex::wrap_add(p.time_run, 1);
    const bool even = p.time_steps % 2 == 0;
    p.time_steps = yvex::wrap_add(p.time_steps, 1);
    // Raises the point value on every other item, going by the step count before it was increased.
    if (even) p.point_value = yvex::wrap_add(p.point_value, 10);
    pfx::draw4(c.sys.rng);
  }
  p.frame_gauge_items = yvex::wrap_add(p.frame_gauge_items, 1);
  // Score and time have been counted by now, so a lock or an active bomb holds back only the
  // gauge.
  if (c.m.items.gauge_lock != 0 || p.bomb_active != 0) return;
  if (p.gauge_lower > p.gauge_upper) {
    yvex::fatal(fmt::format("min > max. min = {}, max = {}", p.gauge_lower, p.gauge_upper));
  }
  if (p.active_char == 1) p.gauge = clamp_gauge(p, std::int64_t{p.gauge} + 111);
  else shift_gauge_down(p);
}

}  // namespace

void apply_item_effect(BulletManager& m, AnmManager& anm, Sys& sys, std::uint16_t index) {
  Pickup c{m, anm, sys, sys_player(sys), index, m.items.items[index]};
  switch (c.it.type) {
    case item_type::kPower:
    case item_type::kBigPower: power_item(c); break;
    case item_type::kPoint: point_item(c); break;
    case item_type::kBomb: bomb_item(c); break;
    case item_type::kFullPower: full_power_item(c); break;
    case item_type::kExtend: grant_extend(c.p, sys); break;
    case item_type::kCancel: cancel_item(c); break;
    case item_type::kGauge: gauge_item(c); break;
    case item_type::kSmallPoint: small_point_item(c); break;
    default: break;  // above 8: collected for nothing
  }
}

void grant_extend(Player& p, Sys& sys) {
  // A life comes first, then a bomb once lives stand at 8. With both full it returns without rank
  // or sound, though point_extends still moves on to its next threshold.
  if (p.lives < 8.0f) {
    p.lives += 1.0f;
    pfx::draw4(sys.rng);
    sys.hud_state.state_a = 2;
  } else if (p.bombs < 8.0f) {
    p.bombs += 1.0f;
    pfx::draw4(sys.rng);
    sys.hud_state.state_b = 2;
  } else {
    return;
  }
  adjust_rank(p, sys.rank, 200);
  queue_sound_effect(sys.se_queue, kExtendSound, 0);
}

void adjust_rank(Player& p, RankState& rank, std::int32_t k) {
  p.rank_shadow = yvex::wrap_add(p.rank_shadow, k);
  player_adjust_rank(rank, k);
}

}  // namespace yvex_core
