// The item pass of the bullet manager's frame step: motion by state, the collection test,
// losses below the field, then the collection sound and the gauge lock.
#include <cmath>

#include "bullet/internal.hpp"
#include "item/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {
namespace {

// Only a Falling move is tested against this height, so an item moved as Moving or Rising can pass
// 464 and stay in the list.
constexpr float kLostBelow = 464.0f;
constexpr std::uint32_t kCollectSound = 21, kFullValueSound = 44;

enum class Move : std::uint8_t { Falling, Moving, Rising };
// What follows a motion: the collection test, only the sprite step, or nothing (the item is lost).
enum class Then : std::uint8_t { Collect, Animate, Gone };

// The state byte and both speeds are taken once before the loop, so an effect run for one item
// does not change how later items move in the same pass. The sound gathers over the pass and is
// queued once at its end.
struct PassCtx {
  BulletManager& m;
  AnmManager& anm;
  Sys& sys;
  Player& player;
  std::uint8_t ps;  // the player's state byte
  float s;          // game speed
  float q;          // the player's item speed factor times the game speed
  std::uint32_t sound = 0;
};

bool player_hit_or_appearing(std::uint8_t ps) { return ps == 1 || ps == 2; }

// Leaves a hole in the active list instead of erasing, because item_pass is still walking that
// list by index; compact closes the hole afterwards.
void lose(PassCtx& c, Item& it, std::uint16_t& entry) {
  adjust_rank(c.player, c.sys.rank, -3);
  it.live = 0;
  entry = kNoItem;
}

// The position advances with the velocity as it was before this call's gravity. The limit of 3 is
// tested before the addition: at q = 1 a speed of 2.99 becomes 3.02 and returns to 3 on the next
// move.
Then move(PassCtx& c, Item& it, Move kind, std::uint16_t& entry) {
  it.pos.x += it.velocity.x * c.q;
  it.pos.y += it.velocity.y * c.q;
  it.pos.z += it.velocity.z * c.q;
  if (kind == Move::Falling && it.pos.y > kLostBelow) {
    lose(c, it, entry);
    return Then::Gone;
  }
  it.velocity.y = it.velocity.y < 3.0f ? it.velocity.y + 0.03f * c.q : 3.0f;
  return kind == Move::Rising ? Then::Animate : Then::Collect;
}

Then fall_back(PassCtx& c, Item& it, std::uint16_t& entry) {
  it.state = item_state::kFalling;
  it.velocity = Vec3f{0.0f, -0.7f, 0.0f};
  return move(c, it, Move::Falling, entry);
}

// Aims afresh at the player each frame, so nothing of the old velocity carries over while homing.
// If the player's state is 1 or 2 the item drops instead, and keeps its sideways speed for this
// one move until fall_or_home clears it.
Then home(PassCtx& c, Item& it, std::uint16_t& entry) {
  if (player_hit_or_appearing(c.ps)) {
    it.velocity.y = -0.7f;
    it.state = item_state::kFalling;
    return move(c, it, Move::Falling, entry);
  }
  const Vec2f to{c.player.position.x, c.player.position.y};
  const Vec2f d = direction(aim_angle(Vec2f{it.pos.x, it.pos.y}, to));
  const float speed = c.player.shot_files[0].homing_speed;
  it.velocity = Vec3f{speed * d.x, speed * d.y, 0.0f};
  it.state = item_state::kHoming;
  // Scaled by game speed alone; the player's item speed factor in q does not apply to homing.
  it.pos.x += it.velocity.x * c.s;
  it.pos.y += it.velocity.y * c.s;
  return Then::Collect;
}

// For the first 60 ticks velocity holds the start position, put there by start_motion, and the
// item is blended from it to the target: at t = 15 it has covered a quarter of the way.
Then glide(PassCtx& c, Item& it, std::uint16_t& entry) {
  const std::int32_t t = it.timer.current;
  if (t < 60) {
    const float f = static_cast<float>(t) / 60.0f;
    it.pos.x = f * it.target.x + (1.0f - f) * it.velocity.x;
    it.pos.y = f * it.target.y + (1.0f - f) * it.velocity.y;
    it.pos.z = f * it.target.z + (1.0f - f) * it.velocity.z;
    return Then::Collect;
  }
  if (t == 60) {
    // The stored start position must be cleared before move reads this field as a speed.
    it.velocity = Vec3f{};
    it.state = item_state::kFalling;
    return move(c, it, Move::Falling, entry);
  }
  return move(c, it, Move::Moving, entry);
}

// Climbs until the speed turns downward or the override is negative, then homes. Player state 2
// makes it fall whether or not it has turned. Until it turns it skips the collection test.
Then rise(PassCtx& c, Item& it, std::uint16_t& entry) {
  it.velocity.y += 0.05f * c.s;
  const bool turns = it.velocity.y > 0.0f || c.player.rising_override < 0;
  if (c.ps == 2) return fall_back(c, it, entry);
  if (!turns) return move(c, it, Move::Rising, entry);
  it.state = item_state::kHoming;
  return move(c, it, Move::Moving, entry);
}

// Moves the item itself, so while it climbs only 0.05 per frame slows it, where a rising item also
// gets the 0.03 in move. From -2.0 at normal speeds that is about 40 frames against 25. On the
// turning frame the closing call moves the item a second time.
Then pop(PassCtx& c, Item& it, std::uint16_t& entry) {
  it.velocity.y += 0.05f * c.s;
  it.pos.x += it.velocity.x * c.q;
  it.pos.y += it.velocity.y * c.q;
  it.pos.z += it.velocity.z * c.q;
  if (!(it.velocity.y > 0.0f)) return Then::Animate;
  if (c.ps == 2) return fall_back(c, it, entry);
  it.state = item_state::kHoming;
  return move(c, it, Move::Moving, entry);
}

// The range check is reached only while the player is above the collection line, since the caller
// tests the line first.
bool drawn_in(const Player& p) {
  if (p.shot_type > 11) yvex::fatal(kShotTypeFatal);
  return p.power >= 128.0f || p.active_char == 1 || p.shot_type == 1 || p.shot_type == 6;
}

Then fall_or_home(PassCtx& c, Item& it, std::uint16_t& entry) {
  const Player& p = c.player;
  if (p.shot_files[0].collection_line > p.position.y && drawn_in(p)) return home(c, it, entry);
  it.velocity.x = 0.0f;
  it.velocity.z = 0.0f;
  // Limits the upward speed to 2.2: -5 becomes -2.2, while a downward speed is left as it is.
  it.velocity.y = std::max(it.velocity.y, -2.2f);
  return move(c, it, Move::Falling, entry);
}

Then step_motion(PassCtx& c, Item& it, std::uint16_t& entry) {
  switch (it.state) {
    case item_state::kHoming: return home(c, it, entry);
    case item_state::kGliding: return glide(c, it, entry);
    case item_state::kRising: return rise(c, it, entry);
    case item_state::kPopping: return pop(c, it, entry);
    default: return fall_or_home(c, it, entry);
  }
}

// The item is a square of side item_size centred on its position, and touching edges count: with
// size 16, an item at x = 100 reaches a box whose left edge is 108.
bool touches_item_box(const Player& p, const Item& it) {
  const float h = p.shot_files[0].item_size / 2.0f;
  const Box4f& b = p.item_box;
  return b.left <= it.pos.x + h && it.pos.x - h <= b.right && b.top <= it.pos.y + h && it.pos.y - h <= b.bottom;
}

bool can_collect(std::uint8_t ps) { return ps == 0 || ps == 3 || ps == 4; }

// Answers true when the item was collected.
// The entry is written by position: the effect may append to the active list.
bool collect(PassCtx& c, std::uint16_t index, std::size_t entry) {
  ItemList& items = c.m.items;
  Item& it = items.items[index];
  if (!can_collect(c.ps) || !touches_item_box(c.player, it)) return false;
  apply_item_effect(c.m, c.anm, c.sys, index);
  items.collected += 1;
  // Once an item of full value has been collected, its sound holds for the rest of the pass.
  c.sound = it.full_value != 0 || c.sound == kFullValueSound ? kFullValueSound : kCollectSound;
  // Cleared after the effect, so items spawned by the effect cannot take this slot while it is
  // still being read.
  it.live = 0;
  items.active[entry] = kNoItem;
  return true;
}

float item_speed(const Player& p) { return p.shot_files[p.active_char == 1 ? 1 : 0].item_speed; }

// Packs the list in place and keeps spawn order; the write position never passes the read
// position. The hole marker is tested first so that it is not used as an index.
void compact(ItemList& items) {
  std::size_t out = 0;
  for (const std::uint16_t e : items.active) {
    if (e != kNoItem && items.items[e].live != 0) items.active[out++] = e;
  }
  items.active.resize(out);
}

}  // namespace

void item_pass(BulletManager& m, AnmManager& anm, Sys& sys) {
  Player& player = sys_player(sys);
  ItemList& items = m.items;
  PassCtx c{m, anm, sys, player, static_cast<std::uint8_t>(player.state), anm.time_scale,
            item_speed(player) * anm.time_scale};
  items.live_count = 0;
  // By index: a full cancel met in the pass appends items that the pass reaches later.
  for (std::size_t i = 0; i < items.active.size(); ++i) {
    const std::uint16_t index = items.active[i];
    if (index == kNoItem) continue;
    if (index >= items.items.size()) yvex::fatal("item list index past the store");
    if (items.items[index].live == 0) continue;
    // Counted before the motion, so items lost or collected later in this pass are included.
    items.live_count += 1;
    const Then then = step_motion(c, items.items[index], items.active[i]);
    if (then == Then::Gone) continue;
    if (then == Then::Collect && collect(c, index, i)) continue;
    Item& it = items.items[index];
    // Only items that outlast the frame advance their clock and sprite, and the motion above saw
    // the clock before this tick.
    tick_clock(it.timer, c.s);
    if (it.sprite.script) (void)run_anm_vm(it.sprite, anm, sys.rng);
  }
  compact(items);
  if (c.sound != 0) queue_sound_effect(sys.se_queue, c.sound, 0);
  if (items.gauge_lock != 0) items.gauge_lock -= 1;
}

}  // namespace yvex_core
