// The player: registration, the frame step with its state machine, movement, character switch
// and options, death and respawn, graze and hit.
#include "yvex_core/player.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "player_fx.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_core/item.hpp"
#include "yvex_formats/msg.hpp"

namespace yvex_core {

using namespace pfx;

namespace {

// Advances the player by one frame in player_calc, which runs zones, bomb, state machine,
// movement, options, shots and gauge in a fixed order. The steps work on one Player and on a Sys
// that lends them the shared effects, rank, random generator and overlay. A hit enters through
// player_hit, which sets Dying and opens death_bomb_window; bomb_step may still start a bomb while
// it is open, otherwise state_machine runs it down to player_death and later to respawn.
// register_player loads the shot files and sprites beforehand, and player_task_row ties the step,
// the drawing and the teardown to the task list.
constexpr const char* kPlayerTarget = "yvex_core::player";

// lower and upper bound the gauge itself; the far and near pairs are the thresholds that bonuses
// and the aura test against.
struct GaugeRow {
  std::int32_t lower, upper, far_low, far_high, near_low, near_high;
};

// A limit can lie short of a threshold and so rule it out: types 4, 6 and 8 stop at 2000, one
// below near_high at 2001, so their gauge does not count as near on the high side. Types 5, 7, 9
// and 11 mirror this at -2000 and -2001.
GaugeRow gauge_row(std::uint8_t shot_type) {
  switch (shot_type) {
    case 3: return {-5000, 10000, -3000, 8000, -2000, 2000};
    case 4: case 6: case 8: return {-10000, 2000, -8000, 8000, -2000, 2001};
    case 5: case 7: case 9: case 11: return {-2000, 10000, -8000, 8000, -2001, 2000};
    case 10: return {-5000, 5000, -3000, 3000, -2000, 2000};
    default: return {-10000, 10000, -8000, 8000, -2000, 2000};
  }
}

// The limits are copied into the player, so this has to run again when shot_type is set.
void set_gauge_limits(Player& p, std::uint8_t shot_type) {
  const GaugeRow g = gauge_row(shot_type);
  p.gauge_lower = g.lower;
  p.gauge_upper = g.upper;
  p.gauge_far_low = g.far_low;
  p.gauge_far_high = g.far_high;
  p.gauge_near_low = g.near_low;
  p.gauge_near_high = g.near_high;
}

void check_shot_type(std::uint8_t t) {
  if (t > 11) yvex::fatal(kShotTypeFatal);
}

// Types 0 to 3 are teams that switch character with the focus key; 4 to 11 are single characters.
bool is_team(const Player& p) { return p.shot_type < 4; }

// ---- options ----

constexpr std::array<Vec2f, 4> kOptionOffset{{{-30, -16}, {-10, -32}, {10, -32}, {30, -16}}};
constexpr std::array<float, 4> kOptionStartAngle{0.0f, kPi, 0.0f, kPi};
// Radians added per step and not scaled by time: 0.0261799 is 1.5 degrees, a full turn in 240
// steps, and 0.0349066 is 2 degrees, a turn in 180. The signs make neighbouring options spin
// opposite ways.
constexpr std::array<float, 4> kOptionSpin{0.0261799f, -0.0349066f, 0.0349066f, -0.0261799f};

// Wipes the slot and puts it in state 1, waiting to enter. step_options then moves it to 2,
// present; option_leave sets 3, leaving; and 0 means free.
void option_start(PlayerOption& o, std::uint8_t kind) {
  o = PlayerOption{};
  o.kind = kind;
  o.state = 1;
}

void option_leave(PlayerOption& o) {
  // An option that is already leaving is skipped, as restarting its timer would prolong the exit.
  if (o.state != 0 && o.state != 3) {
    o.state = 3;
    o.timer = kFreshClock;
  }
}

// Swaps a team's options when the active character changes; `to` is 0 for unfocused and 1 for
// focused. The default case is type 3, the one team with options on both sides.
void team_options_switch(Player& p, std::uint8_t to) {
  auto& o = p.options;
  switch (p.shot_type) {
    case 0:
      if (to == 0) for (auto& x : o) option_leave(x);
      else option_start(o[0], 1);
      break;
    case 1:
      if (to == 0) for (auto& x : o) option_leave(x);
      else option_start(o[0], 2);
      break;
    case 2:
      if (to == 0) for (auto& x : o) option_leave(x);
      else for (auto& x : o) option_start(x, 3);
      break;
    default:
      if (to == 0) {
        option_leave(o[0]);
        option_leave(o[1]);
        option_start(o[2], 5);
      } else {
        option_start(o[0], 4);
        option_start(o[1], 4);
        // These two slots are emptied at once, without the leaving phase that option_leave would
        // give them.
        o[2] = PlayerOption{};
        o[3] = PlayerOption{};
      }
      break;
  }
}

// Gives single characters the options they start with. Types 4, 6 and 8 get none, and teams get
// theirs at their first switch.
void single_options(Player& p) {
  auto& o = p.options;
  switch (p.shot_type) {
    case 5: option_start(o[0], 1); break;
    case 7: option_start(o[0], 2); break;
    case 9: for (auto& x : o) option_start(x, 6); break;
    case 10: option_start(o[2], 7); break;
    case 11:
      option_start(o[0], 4);
      option_start(o[1], 4);
      break;
    default: break;
  }
}

Vec3f plus(Vec3f a, Vec2f b) { return {a.x + b.x, a.y + b.y, a.z}; }

// A fraction f of the way from a to b, per component of x and y.
void approach(Vec3f& a, Vec3f b, float f) {
  a.x += (b.x - a.x) * f;
  a.y += (b.y - a.y) * f;
}

Vec3f orbit(Vec3f anchor, float r, float angle) {
  return {anchor.x + r * cos_f32(angle), anchor.y + r * sin_f32(angle), anchor.z};
}

// The angle points against the movement. Direction 1 moves up, towards smaller y, yet gives +1.57,
// which points down; direction 3 moves left and gives 0, which points right.
float direction_angle(std::uint8_t d) {
  constexpr std::array<float, 9> a{0.0f, 1.5707964f, -1.5707964f, 0.0f, kPi, 0.7853982f, 2.3561945f, -0.7853982f,
                                   -2.3561945f};
  return a[d < 9 ? d : 0];
}

std::uint64_t entering_script(std::uint8_t kind) {
  switch (kind) {
    case 1: return 18;
    case 2: return 29;
    case 3: case 6: return 24;
    default: return 21;
  }
}

void send_interrupt(AnmVm& vm, std::int16_t n) { vm.pending_interrupt = n; }

// Sends an interrupt with the same number as the script, after the start, so that it is still
// pending when the script is first run.
void start_vm_with_interrupt(AnmManager& anm, GameRng& rng, AnmVm& vm, std::uint64_t script) {
  start_anm_vm(anm, rng, vm, 5, script);
  vm.owner_tag = static_cast<std::int16_t>(script);
  send_interrupt(vm, static_cast<std::int16_t>(script));
}

void option_kind1_present(Player& p, PlayerOption& o, AnmManager& anm, std::uint16_t keys_now) {
  (void)anm;
  // sub_state is 0 at rest, 1 drifting left, 2 drifting right and 3 chasing the aim point. At rest
  // the option seeks a point 96 above the player, and while chasing one 32 below aim_a, with y no
  // smaller than 32 in both cases.
  const bool chasing = o.sub_state == 3;
  Vec2f target = chasing ? Vec2f{p.aim_a.x, std::max(p.aim_a.y + 32.0f, 32.0f)}
                         : Vec2f{p.position.x, std::max(p.position.y - 96.0f, 32.0f)};
  // drift is a smoothed velocity. With the target 160 away the pull is 160 * 0.0625 = 10, and a
  // drift of 0 rises by a fifth of that, to 2, in the first step.
  o.drift.x += ((target.x - o.pos.x) * 0.0625f - o.drift.x) * 0.2f;
  o.drift.y += ((target.y - o.pos.y) * 0.0625f - o.drift.y) * 0.2f;
  o.pos.x += o.drift.x;
  o.pos.y += o.drift.y;
  // The smoothing only comes close to zero, so tiny values are cut off; otherwise the test below
  // for returning to the rest pose would hardly ever pass.
  if (std::fabs(o.drift.x) < 0.05f) o.drift.x = 0.0f;
  const bool shooting = p.shot_timer.current >= 0;
  if (!chasing) {
    if (shooting && p.lock_active != 0 && o.timer.current >= 10) {
      send_interrupt(o.vm, 3);
      o.sub_state = 3;
      return;
    }
    // When no chase starts, the lock is dropped, so it has to be set again before the next step to
    // count.
    p.lock_active = 0;
    if (o.sub_state == 0) {
      if (o.drift.x != 0.0f) {
        send_interrupt(o.vm, 2);
        const bool right = o.drift.x > 0.0f;
        o.sub_state = right ? 2 : 1;
        if (right) o.vm.flags |= anm_flag::kMirrorX;
        else o.vm.flags &= ~anm_flag::kMirrorX;
      }
    } else if (o.drift.x == 0.0f) {
      send_interrupt(o.vm, 1);
      o.sub_state = 0;
      o.vm.flags &= ~anm_flag::kMirrorX;
    } else {
      const bool right = o.drift.x > 0.0f;
      // Handles a turn straight from one side to the other, where drift.x changes sign without
      // being cut to 0 in between.
      if ((right && o.sub_state == 1) || (!right && o.sub_state == 2)) {
        send_interrupt(o.vm, 2);
        o.sub_state = right ? 2 : 1;
        if (right) o.vm.flags |= anm_flag::kMirrorX;
        else o.vm.flags &= ~anm_flag::kMirrorX;
      }
    }
  } else if (!((shooting || (keys_now & keys::kShot) != 0) && p.lock_active != 0)) {
    // The chase ends when the lock is gone, or when the shot key is up and the shot timer has
    // stopped.
    send_interrupt(o.vm, 1);
    o.sub_state = 0;
    p.lock_active = 0;
  }
}

void option_present(Player& p, PlayerOption& o, std::size_t i, AnmManager& anm, Sys& sys, std::uint16_t keys_now) {
  switch (o.kind) {
    case 3: case 6:
      // Both kinds hold their starting angle for the first 12 ticks.
      if (o.timer.current >= 12) o.angle = wrap_angle(o.angle + kOptionSpin[i]);
      if (o.kind == 6) {
        if (p.active_char == 0) {
          // Kind 6 follows the player only while unfocused; when focused its anchor stays put.
          // Kind 3 keeps the anchor it was given on entering.
          approach(o.anchor, plus(p.position, kOptionOffset[i]), 0.2f);
          o.vm.colour = 0xff80ffff;
        } else {
          o.vm.colour = 0xffff8080;
        }
      }
      o.pos = orbit(o.anchor, 2.5f, o.angle);
      break;
    case 5: case 7: {
      o.angle = wrap_angle(o.angle + 0.0523599f);
      // Trails the oldest stored position by 5 percent a step. The history moves only with the
      // player, so the option settles when the player stops.
      approach(o.anchor, p.history[kPositionHistory - 1], 0.05f);
      o.pos = orbit(o.anchor, 2.5f, o.angle);
      if (p.direction != 0) {
        const float want = direction_angle(p.direction);
        const float diff = wrap_angle(want - o.facing);
        // Turns 7 percent of the way, and only for differences up to a quarter turn. From -1.571
        // towards -0.785 the difference is 0.785 and the step 0.055; a reversal, half a turn away,
        // leaves the facing alone.
        if (std::fabs(diff) <= 1.5707964f) o.facing = wrap_angle(o.facing + diff * 0.07f);
      }
      if (o.kind == 7 && p.active_char == 1) o.vm.colour = 0xffff8080;
      break;
    }
    case 4: {
      const Vec2f off = i == 0 ? Vec2f{-32, 0} : Vec2f{32, 0};
      approach(o.anchor, plus(p.position, off), 0.09f);
      o.angle += i == 0 ? 0.0523599f : -0.0523599f;
      o.pos = orbit(o.anchor, 2.375f, o.angle);
      break;
    }
    case 1: option_kind1_present(p, o, anm, keys_now); break;
    case 2:
      // Kind 2 stays where it was while a bomb runs.
      if (!p.bomb_active) o.pos = plus(p.position, {0, -32});
      break;
    default: break;
  }
  if (o.kind >= 3 && o.kind <= 7) {
    std::uint32_t colour = (o.kind == 3 || o.kind == 6) ? 0x80602050u : 0x80405080u;
    if (o.kind == 7 && p.active_char == 1) colour = 0xfff05080u;
    ring_effect(sys, anm, 47, o.pos, colour);
  }
}

// Prepares an option in state 1 and makes it present. step_options calls option_present right
// after, so it is placed and drawn in its first frame.
void option_entering(Player& p, PlayerOption& o, std::size_t i, AnmManager& anm, Sys& sys) {
  start_vm_with_interrupt(anm, sys.rng, o.vm, entering_script(o.kind));
  o.timer = kFreshClock;
  o.sub_state = 0;
  o.drift.x = 0;
  switch (o.kind) {
    case 3: case 6:
      o.anchor = plus(p.position, kOptionOffset[i]);
      o.angle = kOptionStartAngle[i];
      break;
    case 5: case 7:
      // For a team, character_switch has just filled the history with the current position, so the
      // option starts at the player.
      o.anchor = p.history[kPositionHistory - 1];
      o.angle = 0;
      o.facing = -1.5707964f;
      break;
    case 4:
      o.anchor = p.position;
      o.angle = i == 0 ? 0.0f : -kPi;
      break;
    case 1:
      o.pos = {p.position.x, std::max(p.position.y - 96.0f, 32.0f), o.pos.z};
      p.lock_active = 0;
      break;
    case 2:
      if (!p.bomb_active) o.pos = plus(p.position, {0, -32});
      break;
    default: break;
  }
  o.state = 2;
}

void step_options(Player& p, AnmManager& anm, Sys& sys, std::uint16_t keys_now) {
  const float s = anm.time_scale;
  for (std::size_t i = 0; i < kPlayerOptions; ++i) {
    PlayerOption& o = p.options[i];
    if (o.state == 0) continue;
    if (o.state == 1) {
      if (o.kind == 0) continue;
      option_entering(p, o, i, anm, sys);
      option_present(p, o, i, anm, sys, keys_now);
    } else if (o.state == 2) {
      option_present(p, o, i, anm, sys, keys_now);
    } else if (o.state == 3) {
      // Sent on the first leaving step. Testing previous as well keeps a step that finds both
      // values at 0 from sending it again.
      if (o.timer.current == 0 && o.timer.previous != 0) send_interrupt(o.vm, 5);
      if (o.kind == 2) o.pos = plus(p.position, {0, -32});
      // After 17 ticks the slot is free; the continue skips running a sprite that is finished.
      if (o.timer.current >= 17) {
        o.kind = 0;
        o.state = 0;
        continue;
      }
    }
    if (vm_present(o.vm)) run_anm_vm(o.vm, anm, sys.rng);
    tick_clock(o.timer, s);
  }
}

// ---- movement and character switch ----

std::uint8_t key_direction(std::uint16_t k) {
  // Of opposite keys one wins: up with down gives 2, down, and left with right gives 3, left.
  // Testing diagonals first means up, left and right together give 5, up and left.
  const bool up = k & keys::kUp, down = k & keys::kDown, left = k & keys::kLeft, right = k & keys::kRight;
  if (up && left) return 5;
  if (up && right) return 6;
  if (up && down) return 2;
  if (up) return 1;
  if (down && left) return 7;
  if (down && right) return 8;
  if (down) return 2;
  if (left) return 3;
  if (right) return 4;
  return 0;
}

void character_switch(Player& p, AnmManager& anm, Sys& sys, std::uint16_t keys_now) {
  // The focus key picks character 1. During a bomb the parity of bomb_kind decides instead, so the
  // key cannot switch a character in the middle of one.
  std::uint8_t wanted = (keys_now & keys::kFocus) ? 1 : 0;
  if (p.bomb_active) wanted = static_cast<std::uint8_t>(p.bomb_kind & 1);
  if (wanted == p.active_char) {
    // Counts frames since the last switch, whichever character is active. settled_char follows
    // after 7 such frames, so a quick tap of the focus key does not change it.
    p.focus_frames = yvex::wrap_add(p.focus_frames, 1);
    if (p.focus_frames >= 7) p.settled_char = wanted;
  } else {
    p.active_char = wanted;
    if (is_team(p)) {
      team_options_switch(p, wanted);
      // Filling the history with the present position stops trailing options from running along
      // the previous path.
      p.history.fill(p.position);
      start_vm_with_interrupt(anm, sys.rng, p.sprite, 5u * wanted);
      // The ring appears only if the previous character was held for at least 4 frames, so rapid
      // tapping does not flood the effects.
      if (p.focus_frames >= 4)
        ring_effect(sys, anm, static_cast<std::uint8_t>(28 + wanted), p.position,
                    wanted == 0 ? 0x808080ffu : 0x80ff8080u);
      // Makes move_player see a start from rest, so a player already moving left gets the new
      // character's left script instead of staying in the standing one.
      p.velocity.x = 0;
    }
    if (wanted == 0) {
      if (effect_live(sys.effects, effect_slot::kPlayerFollow))
        send_interrupt(effect_at(sys.effects, effect_slot::kPlayerFollow).sprite, 1);
    } else {
      start_effect(sys.effects, anm, sys.rng, effect_slot::kPlayerFollow, desc(22, p.position, 0xffffffff));
    }
    p.focus_frames = 0;
    p.hold_timer = kFreshClock;
  }
  // A single character counts as settled by its type's parity, whatever the focus key does.
  if (!is_team(p)) p.settled_char = p.shot_type & 1;
}

Box4f centred_box(Vec3f c, float side) {
  const float h = side / 2.0f;
  return {c.x - h, c.y - h, c.x + h, c.y + h};
}

// Turns the keys into a clamped position. The shot file and speed follow the active character,
// while the three boxes are sized from file 0 in both cases.
void move_player(Player& p, AnmManager& anm, Sys& sys, std::uint16_t keys_now) {
  p.direction = key_direction(keys_now);
  character_switch(p, anm, sys, keys_now);
  const ShotFile& block = p.shot_files[p.active_char == 1 ? 1 : 0];
  const float v = p.active_char == 1 ? block.speed_focused : block.speed;
  const float d = p.active_char == 1 ? block.speed_diagonal_focused : block.speed_diagonal;
  Vec2f vel;
  switch (p.direction) {
    case 1: vel = {0, -v}; break;
    case 2: vel = {0, v}; break;
    case 3: vel = {-v, 0}; break;
    case 4: vel = {v, 0}; break;
    case 5: vel = {-d, -d}; break;
    case 6: vel = {d, -d}; break;
    case 7: vel = {-d, d}; break;
    case 8: vel = {d, d}; break;
    default: break;
  }
  vel.x *= p.speed_scale.x;
  vel.y *= p.speed_scale.y;
  const std::uint32_t c = is_team(p) ? p.active_char : (p.shot_type & 1u);
  std::int32_t k = 0;
  // The previous velocity has to be read before it is overwritten below, since the sprite script
  // depends on the change: 1 and 3 start a move left or right, 2 and 4 end one.
  const float old = p.velocity.x;
  if (vel.x < 0 && old >= 0) k = 1;
  else if (vel.x > 0 && old <= 0) k = 3;
  else if (vel.x == 0 && old < 0) k = 2;
  else if (vel.x == 0 && old > 0) k = 4;
  // Scripts come in blocks of five per character, so character 1 starting to the right from rest
  // runs 5 * 1 + 3 = 8.
  if (k != 0) start_anm_vm(anm, sys.rng, p.sprite, 5, 5u * c + static_cast<std::uint32_t>(k));
  const float s = anm.time_scale;
  p.velocity = vel;
  // velocity keeps the unscaled speed, and step is the part covered at the present time scale.
  // step is not reduced when the clamp below stops the player at an edge.
  p.step = {vel.x * s, vel.y * s};
  p.position.x = std::clamp(p.position.x + p.step.x, 8.0f, 376.0f);
  p.position.y = std::clamp(p.position.y + p.step.y, 16.0f, 432.0f);
  const ShotFile& b0 = p.shot_files[0];
  p.item_box = centred_box(p.position, b0.item_size);
  p.hit_box = centred_box(p.position, b0.hit_size);
  p.graze_box = centred_box(p.position, b0.graze_size);
}

// ---- state machine ----

void appearing_step(Player& p) {
  // Written again on each appearing step, so the 60 frames of clearing effectively count from the
  // end of the appearance.
  p.respawn_clear = 60;
  p.speed_scale = {1.0f, 1.0f};
  p.death_bomb_window = 0;
  const float t = static_cast<float>(p.state_timer.current) + p.state_timer.fraction;
  // The sprite grows in from a thin tall strip: x and y scales are 0 and 3 at t = 0, 0.5 and 2 at
  // 15, and both 1 at 30. Alpha rises alongside, with 127 at 15.
  p.sprite.scale = {t / 30.0f, 3.0f - 2.0f * t / 30.0f};
  p.sprite.flags |= anm_flag::kScaleChanged;
  const std::int32_t alpha = std::clamp(yvex::wrap_mul(p.state_timer.current, 255) / 30, 0, 255);
  p.sprite.colour = (static_cast<std::uint32_t>(alpha) << 24) | 0x00FFFFFFu;
  set_blend(p.sprite, 3);
}

void appearing_done(Player& p, std::uint32_t game_flags) {
  set_blend(p.sprite, 1);
  p.state = PlayerState::Invulnerable;
  p.sprite.scale = {1.0f, 1.0f};
  p.sprite.colour = 0xFFFFFFFF;
  // With flag 0x4000 the timer is left at its value of about 30 ticks, so invulnerability is
  // short; otherwise it lasts 240.
  if ((game_flags & 0x4000u) == 0) p.state_timer = restarted_clock(240);
  // Reopens bombing, because bomb_step refuses a bomb while this window is 0.
  p.death_bomb_window = p.shot_files[0].death_bomb_max;
}

void spawn_items(Player& p, AnmManager& anm, ItemList* items, Sys& sys, std::span<const std::uint8_t> types) {
  // The list is null when the world has no bullet manager; then nothing is dropped.
  if (items == nullptr) return;
  for (std::uint8_t t : types)
    spawn_item(*items, anm, sys.rng, p.power, static_cast<std::uint8_t>(p.state), p.position, t, 2);
  drop_homing_items(*items);
}

void adjust_rank_hundredths(RankState& rank, std::int32_t k);

void player_death(Player& p, AnmManager& anm, ItemList* items, Sys& sys) {
  p.deaths_logged = yvex::wrap_add(p.deaths_logged, 1);
  YVEX_LOG(Info, kPlayerTarget, "player death at frame {}", p.frame);
  sound(sys, 15, field_pan(p.position.x));
  effect_at(sys.effects, effect_slot::kPlayerHit).active = 0;
  RingSearch search;
  for (int i = 0; i < 16; ++i) {
    // Stops early when the effect ring has no free slot, so a crowded screen shows fewer than 16
    // particles.
    auto slot = take_ring_slot(sys.effects, search);
    if (!slot) break;
    start_effect(sys.effects, anm, sys.rng, *slot, desc(6, p.position, 0xffffffff));
  }
  start_effect(sys.effects, anm, sys.rng, effect_slot::kDeathFlash, desc(12, p.position, 0xff4040ff));
  // Lifts the shot freeze that player_hit may have set, and the lines below restore the colours.
  sys.game_flags &= ~0x400u;
  anm.global_colour = 0x80808080;
  anm.colour_modulation = 0;
  p.sprite.flags &= ~anm_flag::kColour2;
  p.power_mark = 0;
  p.death_flag = 0;
  p.death_count = yvex::wrap_add(p.death_count, 1);
  // The result is unused, but the draw advances the shared generator; removing it would shift the
  // random numbers that come after.
  draw4(sys.rng);
  // A tenth is lost, at most 500: 3200 loses 320 and 8000 loses 500. All three time counters drop
  // by the same amount.
  const std::int32_t loss = std::min(p.time_value / 10, 500);
  p.time_value = yvex::wrap_sub(p.time_value, loss);
  p.time_run = yvex::wrap_sub(p.time_run, loss);
  p.time_steps = yvex::wrap_sub(p.time_steps, loss);
  draw4(sys.rng);
  // lives counts the spare ones, so below 1 this was the last: power goes to 0 and five items of
  // type 4 are dropped.
  if (p.lives < 1.0f) {
    p.power = 0;
    draw4(sys.rng);
    static constexpr std::array<std::uint8_t, 5> last{4, 4, 4, 4, 4};
    spawn_items(p, anm, items, sys, last);
  } else {
    // Lowered before the items appear, because spawn_items hands the current power on to each one.
    p.power = std::max(p.power - 16.0f, 0.0f);
    draw4(sys.rng);
    std::array<std::uint8_t, 7> types{2, 0, 0, 0, 0, 0, 3};
    const bool bomb_item = (p.shot_type == 2 || p.shot_type == 8 || p.shot_type == 9) && p.bombs > 0;
    // The seventh entry, type 3, is included only for shot types 2, 8 and 9 with a bomb in stock.
    spawn_items(p, anm, items, sys, std::span(types).first(bomb_item ? 7 : 6));
  }
  p.rank_shadow = yvex::wrap_sub(p.rank_shadow, 1600);
  // In hundredths, so a death costs 16 whole rank steps, within the rank's lower limit.
  adjust_rank_hundredths(sys.rank, -1600);
}

void respawn(Player& p, AnmManager& anm, Sys& sys) {
  p.state = PlayerState::Appearing;
  p.position = {192.0f, 384.0f, 0.2f};
  p.state_timer = kFreshClock;
  p.sprite.scale = {3.0f, 3.0f};
  start_vm_with_interrupt(anm, sys.rng, p.sprite, player_body_script(p));
  // A spare life is spent here. The first appearing step runs at once, so the sprite is not shown
  // at the full scale of 3 set above.
  if (p.lives >= 1.0f) {
    p.lives -= 1.0f;
    draw4(sys.rng);
    p.bombs = std::trunc(p.shot_files[0].bombs_per_life);
    sys.hud_state.state_a = 2;
    sys.hud_state.state_b = 2;
    appearing_step(p);
    if (p.state_timer.current >= 30) appearing_done(p, sys.game_flags);
  } else {
    // Only raises a request; player_task_calc clears it and turns it into continue_request.
    p.game_over = 1;
  }
}

// Handles Appearing and the two parts of Dying, first with the bomb window open and then the dying
// animation. Normal and Invulnerable need nothing here; state_timer_step ends the latter.
void state_machine(Player& p, AnmManager& anm, ItemList* items, Sys& sys) {
  if (p.state == PlayerState::Appearing) {
    appearing_step(p);
    if (p.state_timer.current >= 30) appearing_done(p, sys.game_flags);
  } else if (p.state == PlayerState::Dying && p.death_bomb_window > 0) {
    // Each frame of an open window costs 15 time points, and a smaller remainder is set to 0.
    if (p.time_value >= 15) {
      p.time_value -= 15;
      p.time_run = yvex::wrap_sub(p.time_run, 15);
      p.time_steps = yvex::wrap_sub(p.time_steps, 15);
      draw4(sys.rng);
    } else {
      p.time_value = 0;
    }
    p.death_bomb_window -= 1;
    p.death_flag = 1;
    if (p.death_bomb_window == 0) player_death(p, anm, items, sys);
  } else if (p.state == PlayerState::Dying) {
    // The timer has run since player_hit, window included. After a window of 15 frames at normal
    // speed the animation starts about half way, with scales near 0.5 and 2.5, and respawn follows
    // at 30.
    const float t = static_cast<float>(p.state_timer.current) + p.state_timer.fraction;
    p.sprite.scale = {1.0f - t / 30.0f, 1.0f + 3.0f * t / 30.0f};
    p.sprite.flags |= anm_flag::kScaleChanged;
    const std::int32_t a = std::clamp(255 - yvex::wrap_mul(p.state_timer.current, 255) / 30, 0, 255);
    set_alpha(p.sprite, static_cast<std::uint32_t>(a));
    set_blend(p.sprite, 3);
    if (p.state_timer.current >= 30) respawn(p, anm, sys);
  }
}

// Invulnerable counts down to 0 and the other states count up. On an extra step the countdown
// loses one more tick.
void state_timer_step(Player& p, AnmManager& anm, Sys& sys) {
  const float s = anm.time_scale;
  if (p.state != PlayerState::Invulnerable) {
    tick_clock(p.state_timer, s);
    return;
  }
  tick_down(p.state_timer, s);
  if (anm.extra_step) {
    p.state_timer.current = yvex::wrap_sub(p.state_timer.current, 1);
    p.state_timer.previous = -999;
    p.state_timer.fraction = 0;
  }
  // The sprite is blue for two of eight ticks, when the low three bits of the timer are 0 or 1.
  const std::uint32_t rgb = (p.state_timer.current & 6) == 0 ? 0x2020f0u : 0xffffffu;
  p.sprite.colour = 0xFF000000u | rgb;
  if (p.barrier && effect_live(sys.effects, effect_slot::kBombStart))
    effect_at(sys.effects, effect_slot::kBombStart).pos = p.position;
  if (p.state_timer.current <= 0) {
    p.state = PlayerState::Normal;
    p.state_timer = kFreshClock;
    p.sprite.colour = 0xFFFFFFFF;
    if (p.barrier) effect_at(sys.effects, effect_slot::kBombStart).active = 0;
    p.barrier = 0;
  }
}

// ---- zones, bomb, gauge ----

void age_zones(std::vector<CancelZone>& zones, std::uint8_t live_value) {
  for (CancelZone& z : zones) {
    // A live_value of 0 accepts any non-zero active, as for zones_a; otherwise active has to equal
    // it.
    const bool live = live_value == 0 ? z.active != 0 : z.active == live_value;
    if (!live) continue;
    if (z.frames < 0) {
      z.active = 0;
      continue;
    }
    const std::int32_t before = z.frames;
    z.frames -= 1;
    z.radius += z.radius_growth;
    z.size.x += z.size_growth.x;
    z.size.y += z.size_growth.y;
    // A zone of 3 frames is stepped at 3, 2 and 1 and then ends. One of 0 frames also gets one
    // step, so it lasts from its creation until the next ageing.
    if (before == 0 || before == 1) z.active = 0;
  }
}

void bomb_run_and_tick(Player& p, AnmManager& anm, Sys& sys) {
  bomb_calc(p, anm, sys);
  tick_clock(p.bomb_timer, anm.time_scale);
}

// Spreads 26000 gauge points over the bomb: a duration of 260 gives 100 a frame, upwards for odd
// kinds and downwards for even ones. The floor of 2 avoids dividing by zero, and kinds above 3
// leave the gauge alone.
void bomb_gauge(Player& p) {
  if (p.bomb_kind > 3) return;
  const std::int32_t per = 26000 / std::max(2, p.bomb_duration);
  const std::int64_t g = (p.bomb_kind & 1) ? std::int64_t{p.gauge} + per : std::int64_t{p.gauge} - per;
  p.gauge = clamp_gauge(p, g);
}

void bomb_step(Player& p, AnmManager& anm, Sys& sys, PlayerKeys keys) {
  // Serves the bomb that player_hit requests by itself. The window opens at 2, state_machine
  // lowers it to 1, and the next call starts the bomb before the window can reach 0.
  if (p.bomb_request && p.death_bomb_window == 1) {
    update_game_from_player(p, anm, sys);
    bomb_run_and_tick(p, anm, sys);
    return;
  }
  if (p.bomb_cooldown != 0) p.bomb_cooldown -= 1;
  const bool cooldown_ok = p.bomb_cooldown == 0;
  if (p.bomb_active) {
    // The bomb runs until its timer reaches the duration; the frame after that restores the speed
    // and reports the end.
    if (p.bomb_timer.current < p.bomb_duration) {
      bomb_run_and_tick(p, anm, sys);
    } else {
      p.speed_scale = {1.0f, 1.0f};
      p.bomb_active = 0;
      sys.gui_events.push_back(GuiEvent{GuiEvent::DialogueEnd{}});
      if (p.bomb_kind == kForcedBomb) {
        sys.game_flags &= ~0x180u;
        p.bomb_flags |= 2;
        push_screen_effect(sys.effects, 0x15, 3, 0, 0, 0);
      }
    }
    bomb_gauge(p);
    return;
  }
  // Holding the key is enough. The window test shuts bombs out once a hit has run its window down
  // to 0, until the player has reappeared.
  const bool wanted = (keys.now & keys::kBomb) && !p.talking && p.death_bomb_window != 0 && p.bombs >= 1.0f &&
                      cooldown_ok;
  if (wanted) {
    // With one of these flags set the bomb is refused, and the sound plays only for a new press,
    // not for each frame the key is held.
    if (sys.game_flags & 0x4180u) {
      if (!(keys.previous & keys::kBomb)) sound(sys, 41, 0);
    } else if (p.state != PlayerState::Appearing) {
      update_game_from_player(p, anm, sys);
      bomb_run_and_tick(p, anm, sys);
      return;
    }
  }
  p.bombed = 0;
}

void respawn_clear_step(Player& p) {
  if (p.respawn_clear <= 0) return;
  p.respawn_clear -= 1;
  // The zone is large enough to cover the whole range the player can move in, wherever in it the
  // player stands. With 0 frames it lasts until the next ageing, so a fresh one is placed each
  // frame.
  CancelZone z = pfx::rect_zone(xy(p.position), 768.0f, 896.0f);
  z.frames = 0;
  z.value = -1;
  free_zone(p.zones_b) = z;
}

// Limits are inclusive. Beyond a far limit gauge_near is true as well, so callers that tell them
// apart test far first.
bool gauge_far(const Player& p) { return p.gauge <= p.gauge_far_low || p.gauge >= p.gauge_far_high; }
bool gauge_near(const Player& p) { return p.gauge <= p.gauge_near_low || p.gauge >= p.gauge_near_high; }

// Shooting pushes the gauge towards the active character's side and a pause lets it drift back to
// 0. It takes 30 frames without a switch, no bomb and no dialogue.
void gauge_by_shooting(Player& p, AnmManager& anm) {
  const float s = anm.time_scale;
  if (p.focus_frames >= 30 && !p.bomb_active && !p.talking) {
    if (p.shot_timer.current >= 0) {
      // After a pause the idle timer first has to run back down to 0 before shooting moves the
      // gauge again.
      if (p.idle_timer.current > 0) {
        tick_down(p.idle_timer, s);
        if (p.idle_timer.current < 0) p.idle_timer.current = 0;
      }
      if (p.idle_timer.current <= 0) {
        const float hold = static_cast<float>(p.hold_timer.current) + p.hold_timer.fraction;
        // The push grows with the time held: 150 ticks give 10 a frame, 300 give 20, and anything
        // longer 21. Under 15 ticks it is 0.
        std::int32_t a = hold > 300.0f ? 21 : yvex::f32_to_i32(hold / 15.0f);
        if (p.active_char != 1) a = -a;
        const std::int32_t add = yvex::f32_to_i32(static_cast<float>(a) * s);
        p.gauge = clamp_gauge(p, std::int64_t{p.gauge} + add);
        tick_clock(p.hold_timer, s);
      }
    } else {
      if (p.idle_timer.current < 30) tick_clock(p.idle_timer, s);
      // A gap of up to 3 ticks keeps the built-up push; a longer one starts it from zero.
      if (p.idle_timer.current > 3) p.hold_timer = kFreshClock;
      if (p.idle_timer.current > 29) {
        // Close to 0 the gauge snaps to it, since fixed steps of up to 5 could overshoot and swing
        // around the centre.
        if (std::abs(std::int32_t{p.gauge}) < 10) {
          p.gauge = 0;
        } else {
          const float r = gauge_far(p) ? 5.0f : gauge_near(p) ? 3.0f : 2.0f;
          const std::int32_t d = yvex::f32_to_i32(r * s);
          p.gauge = clamp_gauge(p, p.gauge > 0 ? std::int64_t{p.gauge} - d : std::int64_t{p.gauge} + d);
        }
      }
    }
  }
  // Positions are stored newest first and only on frames with movement, so the trail keeps its
  // shape while the player stands still. The shift copies backwards because the two ranges
  // overlap.
  if (p.step.x != 0.0f || p.step.y != 0.0f) {
    std::copy_backward(p.history.begin(), p.history.end() - 1, p.history.end());
    p.history[0] = p.position;
  }
}

void shot_timer_step(Player& p, AnmManager& anm, std::uint16_t keys_now) {
  // A stopped timer (current −1) stays stopped until the shot key starts it again.
  if (p.shot_timer.current >= 0) tick_clock(p.shot_timer, anm.time_scale);
  // A cycle lasts 20 ticks. With the key held the next line restarts it at once, and after a
  // release the current cycle still finishes.
  if (p.shot_timer.current >= 20) p.shot_timer = restarted_clock(-1);
  if ((keys_now & keys::kShot) && p.shot_timer.current < 0 && !p.talking) p.shot_timer = kFreshClock;
  // Comes last so that it overrides a restart made just above while the player is dying or
  // appearing.
  if (p.state == PlayerState::Appearing || p.state == PlayerState::Dying) p.shot_timer = restarted_clock(-1);
}

// Sends interrupt 2 when the player enters the lower left corner and 3 on leaving it, once per
// change. At x = 160 in the bottom band neither test holds, so the state stays as it is.
void gauge_bar(Player& p, FieldOverlay& overlay) {
  auto send = [&](std::int16_t n) {
    const std::size_t k = std::min<std::size_t>(4, overlay.gauge_sprites.size());
    for (std::size_t i = 0; i < k; ++i) overlay.gauge_sprites[i].pending_interrupt = n;
  };
  const float x = p.position.x, y = p.position.y;
  if (overlay.gauge_state == 2 && (y < 400.0f || x > 160.0f)) {
    overlay.gauge_state = 3;
    send(3);
  } else if (y >= 400.0f && overlay.gauge_state != 2 && x < 160.0f) {
    overlay.gauge_state = 2;
    send(2);
  }
}

void counters_step(Player& p) {
  if (!p.talking) p.frames_played = yvex::wrap_add(p.frames_played, 1);
  if (p.gauge <= p.gauge_far_low) {
    p.frames_far_low = yvex::wrap_add(p.frames_far_low, 1);
    p.score += 10;
  }
  if (p.gauge >= p.gauge_far_high) {
    p.frames_far_high = yvex::wrap_add(p.frames_far_high, 1);
    p.score += 10;
  }
}

void gauge_aura(Player& p, AnmManager& anm, Sys& sys) {
  if (p.state == PlayerState::Appearing || p.state == PlayerState::Dying) return;
  const std::uint8_t now = gauge_far(p) ? 1 : 0;
  // gauge_zone holds the previous frame's result, so the aura starts and stops only when the gauge
  // crosses a far limit.
  if (now && !p.gauge_zone)
    start_effect(sys.effects, anm, sys.rng, effect_slot::kPlayerAura, desc(25, p.position, 0xffffffff));
  else if (!now && p.gauge_zone)
    effect_at(sys.effects, effect_slot::kPlayerAura).active = 0;
  p.gauge_zone = now;
  if (now && effect_live(sys.effects, effect_slot::kPlayerAura))
    effect_at(sys.effects, effect_slot::kPlayerAura).pos = p.position;
}

// Keeps adjust_counter within 0 to 99 and carries whole hundreds into the rank. From 97, adding 6
// gives rank + 1 and counter 3; from 50, adding -1600 gives rank - 16 and counter 50.
void adjust_rank_hundredths(RankState& rank, std::int32_t k) {
  // The clamp below needs ordered limits, as std::clamp is undefined when the lower one is
  // greater.
  if (rank.lower > rank.upper) yvex::fatal(fmt::format("min > max. min = {}, max = {}", rank.lower, rank.upper));
  std::int64_t h = std::int64_t{static_cast<std::int32_t>(rank.adjust_counter)} + k;
  std::int64_t value = rank.rank;
  if (h >= 100) {
    value += h / 100;
    h %= 100;
  }
  while (h < 0) {
    h += 100;
    value -= 1;
  }
  rank.adjust_counter = static_cast<std::uint32_t>(h);
  rank.rank = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, rank.lower, rank.upper));
}

}  // namespace

void player_adjust_rank(RankState& rank, std::int32_t hundredths) { adjust_rank_hundredths(rank, hundredths); }

void push_banner(Player& p, std::uint32_t kind, std::int32_t value) {
  // Packs kind into the low 32 bits and value into the high 32. Going through uint32 keeps the bit
  // pattern of a negative value: kind 2 with -1 gives 0xFFFFFFFF00000002.
  p.banner_requests.push_back(kind | (std::uint64_t{static_cast<std::uint32_t>(value)} << 32));
}

// Takes 64 bits so that callers can add to the gauge first and clamp afterwards. The second clamp
// makes the narrowing to 16 bits exact whatever the limits are.
std::int16_t clamp_gauge(const Player& p, std::int64_t value) {
  return static_cast<std::int16_t>(
      std::clamp<std::int64_t>(std::clamp<std::int64_t>(value, p.gauge_lower, p.gauge_upper), -32768, 32767));
}

// A slot is taken when active is anything but 1. When the list is full the last slot is handed out
// and its zone is overwritten.
std::size_t free_zone_index(const std::vector<CancelZone>& zones) {
  if (zones.size() < kZoneSlots) yvex::fatal("zone list: index out of range");
  for (std::size_t i = 0; i < kZoneSlots; ++i)
    if (zones[i].active != 1) return i;
  return kZoneSlots - 1;
}

CancelZone& free_zone(std::vector<CancelZone>& zones) { return zones[free_zone_index(zones)]; }

std::uint64_t player_body_script(const Player& p) {
  return (p.shot_type & 1) && (p.shot_type >= 4 || p.active_char != 0) ? 5 : 0;
}

// Teams give 2 * type plus the parity of the kind and singles give type - 4, so both land in 0 to
// 7: type 2 with kind 1 and type 9 both give 5.
std::uint8_t bomb_character(std::uint8_t shot_type, std::uint64_t bomb_kind) {
  if (shot_type < 4) return static_cast<std::uint8_t>(2 * shot_type + (bomb_kind & 1));
  return static_cast<std::uint8_t>(shot_type - 4);
}

Player new_player(std::uint8_t shot_type, std::uint32_t game_flags) {
  check_shot_type(shot_type);
  Player p;
  p.shot_type = shot_type;
  p.state_timer = restarted_clock((game_flags & 0x4000u) ? 10 : 120);
  set_gauge_limits(p, shot_type);
  p.spin_period = (shot_type == 4 || shot_type == 6 || shot_type == 8 || shot_type == 10) ? 27 : 40;
  for (auto& s : p.shots) s.vm.owner_tag = -1;
  single_options(p);
  return p;
}

// The change stays within the shot type's limits.
void shift_gauge_down(Player& p) { p.gauge = clamp_gauge(p, std::int64_t{p.gauge} - 111); }

// Steps one frame. The order matters: old zones age before this frame's bomb and respawn clearing
// add theirs, and bomb_step precedes state_machine so that a bomb can still start on the last
// frame of the death window.
void player_calc(Player& p, AnmManager& anm, PlayerKeys keys, ItemList* items, Sys& sys) {
  // Done before the early return below, so that the two effects carry the flag for as long as the
  // countdown holds the player still.
  for (std::uint16_t slot : {effect_slot::kPlayerFollow, effect_slot::kPlayerAura}) {
    Effect& e = effect_at(sys.effects, slot);
    if (!e.active) continue;
    if (sys.countdown != 0) e.sprite.flags |= 0x80000u;
    else e.sprite.flags &= ~0x80000u;
  }
  if (sys.countdown != 0) return;
  check_shot_type(p.shot_type);
  invalidate_hit_cache(p);
  take_zone_requests(p, sys.cross_quads);
  age_zones(p.zones_a, 0);
  age_zones(p.zones_b, 1);
  bomb_step(p, anm, sys, keys);
  state_machine(p, anm, items, sys);
  respawn_clear_step(p);
  state_timer_step(p, anm, sys);
  // Tested after the state machine, so a player who is dying or reappearing does not move.
  if (p.state == PlayerState::Normal || p.state == PlayerState::Invulnerable) move_player(p, anm, sys, keys.now);
  step_options(p, anm, sys, keys.now);
  // Starts the timer before firing, so a key press shoots in the same frame instead of the next.
  if ((keys.now & keys::kShot) && p.shot_timer.current < 0 && !p.talking) p.shot_timer = kFreshClock;
  gauge_by_shooting(p, anm);
  if (vm_present(p.sprite)) run_anm_vm(p.sprite, anm, sys.rng);
  // Flag 0x400 stops the flying shots; player_hit sets it for a long window.
  if ((sys.game_flags & 0x400u) == 0) move_player_shots(p, anm, sys);
  fire_player_shots(p, anm, sys);
  shot_timer_step(p, anm, keys.now);
  gauge_bar(p, sys.overlay);
  // The aim points are reset to a place off the field once the shots have used them, so an old
  // target does not last into the next frame.
  p.target_a = p.target_b = {-999.0f, -999.0f, 0.0f};
  p.step_mark = 0;
  counters_step(p);
  gauge_aura(p, anm, sys);
  p.frame = yvex::wrap_add(p.frame, 1);
  // The player and the shots have moved since the first call, so cached results no longer hold.
  invalidate_hit_cache(p);
}

// Counts a graze and rewards it according to the gauge. The result tells the caller what to drop:
// 0 for nothing, otherwise a code from 1 to 3.
std::uint32_t player_graze(Player& p, float x, float y, std::uint8_t single, std::uint8_t drop, std::uint8_t full,
                           AnmManager& anm, Sys& sys) {
  p.graze_count = yvex::wrap_add(p.graze_count, 1);
  sound(sys, 30, field_pan(x));
  ring_effect(sys, anm, 8, {(x + p.position.x) / 2.0f, (y + p.position.y) / 2.0f, 0.0f}, 0xffffffff);
  check_shot_type(p.shot_type);
  if (!p.bomb_active) {
    // A low gauge makes a graze count more: with the default limits -8000 counts 3, -2000 counts 2
    // and anything higher 1.
    const std::int32_t w = p.gauge <= p.gauge_far_low ? 3 : p.gauge <= p.gauge_near_low ? 2 : 1;
    p.graze_stage = std::min(p.graze_stage + w, 99999);
    p.graze_total = std::min(p.graze_total + w, 999999);
  }
  p.rank_shadow = yvex::wrap_add(p.rank_shadow, 6);
  adjust_rank_hundredths(sys.rank, 6);
  p.score += p.gauge >= p.gauge_near_high ? 400 : 200;
  if (!p.bomb_active && p.settled_char != 0) p.gauge = clamp_gauge(p, std::int64_t{p.gauge} + 100);
  const std::uint8_t t = p.shot_type;
  if (t == 4 || t == 6 || t == 8) return 0;
  if (!drop) return 0;
  // Tested after the gain above, so a graze can carry itself over the limit: from 7950 the gauge
  // reaches 8050 and passes 8000.
  if (p.gauge < p.gauge_far_high) return 0;
  if (single || !full) return 1;
  const bool odd_single = t >= 4 && (t & 1);
  return odd_single ? 2 : 3;
}

// Starts the dying sequence. Only Normal can be hit, so further hits during Dying or Invulnerable
// have no effect.
void player_hit(Player& p, AnmManager& anm, Sys& sys) {
  if (p.state != PlayerState::Normal) return;
  // These draws and the miss count come before the cheat test, so up to that point the generator
  // advances the same with the cheat on or off.
  for (int i = 0; i < 16; ++i) rng_next(sys.rng);
  p.miss_count = yvex::wrap_add(p.miss_count, 1);
  if (p.invulnerable_cheat) return;
  // player_calc returns early while the countdown runs, which would keep the death window from
  // running down.
  sys.countdown = 0;
  draw4(sys.rng);
  sound(sys, 4, field_pan(p.position.x));
  RingSearch search;
  for (int started = 0; started < 16;) {
    auto slot = take_ring_slot(sys.effects, search);
    if (!slot) break;
    start_effect(sys.effects, anm, sys.rng, *slot, desc(6, p.position, 0xffffffff));
    ++started;
  }
  p.state = PlayerState::Dying;
  p.state_timer = kFreshClock;
  if (sys.game_flags & 0x180u) {
    // Two frames are what the automatic bomb needs: one for the window to fall to 1 and one for
    // bomb_step to act on it.
    p.death_bomb_window = 2;
    p.bomb_request = 1;
    p.hit_this_frame = 1;
    return;
  }
  p.gauge = 0;
  std::int32_t w = 2;
  if (p.bombs >= 1.0f) {
    const std::int32_t b = yvex::f32_to_i32(p.bombs);
    // Six frames per bomb, plus 7 for enough time points, at most 15. Two bombs and the bonus make
    // 19, cut to 15; a long window doubles that to 30, and types 0, 4 and 5 stretch it to 54.
    // Without a bomb the window is 2.
    std::int32_t d = std::min(yvex::wrap_add(yvex::wrap_mul(6, b), p.time_value >= p.time_threshold ? 7 : 0), 15);
    w = d;
    if (p.long_window) w = std::min(w * 2, 30);
    if (p.shot_type == 0 || p.shot_type == 4 || p.shot_type == 5) w = w * 9 / 5;
  }
  if (p.bombs >= 1.0f) {
    p.sprite.colour2 = (p.sprite.colour & 0xFF000000u) | 0x00FFFFFFu;
    p.sprite.flags |= anm_flag::kColour2;
    start_effect(sys.effects, anm, sys.rng, effect_slot::kPlayerHit, desc(59, p.position, 0xfff0404f));
    Effect& e = effect_at(sys.effects, effect_slot::kPlayerHit);
    e.sprite.scale = {128.0f, 32.0f};
    // The scaling is given the length of the window, so the closing ring shows how long a bomb can
    // still be used.
    start_scale_interp(e.sprite, {128.0f, 32.0f}, {8.0f, 32.0f}, std::max(w, 1), 4);
    e.segments = 64;
    e.waves = 6.0f;
    if (p.long_window) sys.game_flags |= 0x400u;
  }
  p.death_bomb_window = w;
  p.hit_this_frame = 1;
}

// ---- registration and the task row ----

namespace {

// Loads and parses one shot file, putting the file name in front of the message at each stage that
// can fail.
yvex::Result<ShotFile, yvex::Error> read_shot_file(World& world, const std::string& name) {
  if (!world.content.game_data) return yvex::err(yvex::Error(fmt::format("{}: no game data", name)));
  auto bytes = load_data_file(*world.content.game_data, world.content.mounted_pack.get(), name);
  if (!bytes.ok()) return yvex::err(yvex::Error(fmt::format("{}: {:#}", name, bytes.error())));
  auto table = yvex_formats::parse_shot_file(bytes.value().bytes);
  if (!table.ok()) return yvex::err(yvex::Error(fmt::format("{}: {}", name, table.error().display())));
  return shot_file_from_table(table.value());
}

}  // namespace

yvex::Result<void, yvex::Error> register_player(World& world) {
  WorldState& s = world.state;
  const std::uint8_t t = s.shot_type;
  // Pairs the single types with the teams: 4 and 5 give 0, and 10 and 11 give 3. Type 2 reads
  // ply02a.sht and ply02as.sht, type 4 reads ply00a.sht twice and type 5 reads ply00as.sht twice.
  const std::uint32_t team = t < 4 ? t : (t - 4u) / 2u;
  const std::string unfocused = fmt::format("ply{:02}a.sht", team);
  const std::string focused = fmt::format("ply{:02}as.sht", team);
  // A team has both files; a single character reads the file of its own character twice.
  const std::string& first = t < 4 || t % 2 == 0 ? unfocused : focused;
  const std::string& second = t < 4 ? focused : first;
  // Files and sprites are loaded before the player is touched, so a failed load leaves it
  // unchanged.
  auto file0 = read_shot_file(world, first);
  if (!file0.ok()) return yvex::err(file0.error());
  auto file1 = read_shot_file(world, second);
  if (!file1.ok()) return yvex::err(file1.error());
  if (auto r = load_world_anm_slot(world, 5, fmt::format("player{:02}.anm", team)); !r.ok()) return yvex::err(r.error());
  if (!s.player) yvex::fatal("player");
  Player& p = *s.player;
  p.shot_type = t;
  p.shot_files[0] = std::move(file0.value());
  p.shot_files[1] = std::move(file1.value());
  check_shot_type(t);
  set_gauge_limits(p, t);
  p.spin_period = t < 4 || t % 2 == 1 ? 40 : 27;
  start_vm_with_interrupt(s.anm_manager, s.rng, p.sprite, t < 4 ? 0u : 5u * (t % 2u));
  p.state_timer = restarted_clock((s.game_flags & 0x4000u) ? 10 : 120);
  single_options(p);
  return {};
}

namespace {

// The calc step of task kind 6 with its hand-over around `player_calc`.
void player_task_calc(World& world) {
  WorldState& s = world.state;
  run_borrowed(s.player, "player", [&](Player& p) {
    // The world's counter overwrites the frame number here, so the increment in player_calc holds
    // only until the next step.
    p.frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.frame_counter));
    // Without an enemy manager the flag keeps its value; a runner's running test arrives with it.
    if (s.enemies) p.talking = 0;
    Sys sys = lend_sys(world, sys_lend::kStage | sys_lend::kDialogue);
    const PlayerKeys keys{static_cast<std::uint16_t>(s.play_keys), static_cast<std::uint16_t>(s.play_keys_previous)};
    // Without a bullet manager nothing drops.
    ItemList* items = s.bullets ? &s.bullets->items : nullptr;
    player_calc(p, s.anm_manager, keys, items, sys);
    if (p.bomb_collect) {
      // The request is cleared even when there is no item list, so it does not linger for a later
      // frame.
      p.bomb_collect = 0;
      if (items) collect_all_items(*items);
    }
    // Copies the results out after the step, so the effects and the world see this frame's
    // position.
    s.effects.player_pos = p.position;
    s.player_position = p.position;
    s.night_clock = p.night_clock;
    if (p.game_over) {
      p.game_over = 0;
      s.continue_request = 1;
    }
    return 0;
  });
}

}  // namespace

namespace {

bool player_front_sprites_stay(std::int64_t scene_request) {
  // The next stage and the game-again restart keep the gauge and markers on screen. A
  // request of 12 is tested too where this comes from, but no scene 12 exists: it is left out.
  return scene_request == 3 || scene_request == 11;
}

// Tells the gauge and marker sprites to go away. The loops stop at the real list sizes, so shorter
// lists are fine.
void send_front_sprites_farewell(FieldOverlay& overlay) {
  constexpr std::int16_t kFarewell = 99;
  overlay.gauge_state = kFarewell;
  for (std::size_t i = 0; i < std::min<std::size_t>(4, overlay.gauge_sprites.size()); ++i) {
    overlay.gauge_sprites[i].pending_interrupt = kFarewell;
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(3, overlay.marker_sprites.size()); ++i) {
    overlay.marker_sprites[i].pending_interrupt = kFarewell;
  }
}

}  // namespace

TaskRow player_task_row() {
  TaskRow r;
  // Nothing at registration: the game manager's stage set-up has made the player ready.
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    player_task_calc(w);
    return TaskResult::Next;
  };
  r.draw = [](World& w, TaskKind, std::uint8_t value) {
    WorldState& s = w.state;
    run_borrowed(s.player, "player", [&](Player& p) {
      // The row draws in two passes, and the task's value picks the low or the high one.
      if (value == 0) player_draw_low(p, s.anm_manager, s.continue_request, s.keep_modulation);
      else player_draw_high(p, s.anm_manager);
      return 0;
    });
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t value, yvex_out::DrawList& list) { emit_player(w, value, list); };
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    // Teardown is called from both the calc and the draw side; acting on one of them releases slot
    // 5, loaded by register_player, once.
    if (from_draw) return;
    if (!player_front_sprites_stay(w.state.scene_request)) send_front_sprites_farewell(w.state.popups);
    release_anm_slot(w.state.anm_manager, w.draw_list, 5);
  };
  return r;
}

}  // namespace yvex_core
