// The frame of one bullet: timed transforms, motion, the field test, graze, hit and zones; the
// spawning and fading steps.
#include <cmath>

#include "bullet/internal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {
namespace {

using namespace transform_kind;

// One frame backwards; a speed-restored frame takes one frame more.
void step_back(FrameClock& t, float s, bool extra) { count_down_clock(t, s, extra); }

// A frames-left countdown that ends the transform below one frame.
void count_down(FrameClock& t, std::uint32_t bit, std::uint32_t& active, float s, bool extra) {
  // The test comes before the step, so the call that takes the clock below 1 still leaves the bit
  // set. The next call clears it and leaves the clock alone.
  if (t.current < 1) {
    active &= ~bit;
    return;
  }
  step_back(t, s, extra);
}

// A negative b.sound means the bullet is silent.
void queue_bullet_sound(const Bullet& b, Sys& sys) {
  if (b.sound >= 0) queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(b.sound), 0);
}

// Adds a boost of 5 that fades linearly over 16 frames: at t = 0 the bullet moves at speed + 5, at
// t = 8 at speed + 2.5, at t = 16 at plain speed. b.speed is never changed, only the velocity. At
// 17 the bit drops and the last velocity stays.
void run_burst(Bullet& b, float s) {
  const std::int32_t t = b.ts.burst.current;
  if (t >= 17) {
    b.active &= ~kBurst;
  } else {
    const float v = b.speed + 5.0f - (static_cast<float>(t) + b.ts.burst.fraction) * 5.0f / 16.0f;
    b.velocity = bullet_moving(b, v, s, b.angle);
  }
  tick_clock(b.ts.burst, s);
}

// Adds to the velocity directly and leaves b.speed as it was, so a later transform that builds its
// velocity from b.speed drops the gain made here.
void run_accelerate(Bullet& b, float s) {
  BulletTransformState& ts = b.ts;
  if (ts.accel.current < ts.accel_frames) {
    b.velocity.x += s * ts.accel_step.x;
    b.velocity.y += s * ts.accel_step.y;
    b.velocity.z += s * ts.accel_step.z;
    // The angle follows the velocity, except when both parts are almost zero: atan2 of (0, 0) is 0
    // and would turn a stopped bullet to the right.
    if (std::fabs(b.velocity.x) > 0.0001f || std::fabs(b.velocity.y) > 0.0001f) {
      b.angle = static_cast<float>(std::atan2(static_cast<double>(b.velocity.y), static_cast<double>(b.velocity.x)));
    }
  } else {
    b.active &= ~kAccelerate;
  }
  tick_clock(ts.accel, s);
}

// Angle and speed are changed in the bullet itself, so whatever the turn reached is kept once the
// bit drops.
void run_turn(Bullet& b, float s) {
  BulletTransformState& ts = b.ts;
  if (ts.turn.current < ts.turn_frames) {
    b.angle = wrap_angle(b.angle + ts.turn_angular * s);
    b.speed += ts.turn_speed_change * s;
    b.velocity = bullet_moving(b, b.speed, s, b.angle);
  } else {
    b.active &= ~kTurn;
  }
  tick_clock(ts.turn, s);
}

// Brakes linearly to a stop over n frames, then turns, takes redirect_speed and starts the clock
// again. With speed 3 and n = 60, t = 20 gives v = 2. When t and n are both 0 the else branch
// runs, so nothing is divided by zero.
void run_redirect(Bullet& b, std::uint32_t bit, Vec2f p, float s, Sys& sys) {
  BulletTransformState& ts = b.ts;
  const std::int32_t t = ts.redirect.current;
  const std::int32_t n = ts.redirect_frames;
  float v = 0;
  if (t < n) {
    v = b.speed - (static_cast<float>(t) + ts.redirect.fraction) * b.speed / static_cast<float>(n);
  } else {
    queue_bullet_sound(b, sys);
    ts.redirects = yvex::wrap_add(ts.redirects, 1);
    // Only equality ends it: a limit of 0 or below redirects for ever.
    if (ts.redirects == ts.redirect_limit) b.active &= ~bit;
    // The three kinds differ only here: an angle added to the heading, an absolute angle, or an
    // offset from the direction to the player as it is at this moment.
    if (bit == kRedirectBy) b.angle = b.angle + ts.redirect_angle;
    else if (bit == kRedirectTo) b.angle = ts.redirect_angle;
    else b.angle = wrap_angle(aim_angle(Vec2f{b.pos.x, b.pos.y}, p) + ts.redirect_angle);
    b.speed = ts.redirect_speed;
    ts.redirect.fraction = 0;
    ts.redirect.current = 0;
    v = b.speed;
  }
  b.velocity = bullet_moving(b, v, s, b.angle);
  tick_clock(ts.redirect, s);
}

// The position is the sprite's centre and the comparisons are strict: a sprite 16 wide is still
// inside at x = -8 and outside at x = -8.5.
bool box_outside(const Bullet& b) {
  const Vec2f sz = b.sprites[bullet_sprite::kBody].sprite_size;
  const float x = b.pos.x, y = b.pos.y;
  return x + sz.x / 2.0f < 0.0f || x - sz.x / 2.0f > kFieldWidth || y + sz.y / 2.0f < 0.0f ||
         y - sz.y / 2.0f > kFieldHeight;
}

// Acts only once the whole sprite has left the field. The side walls mirror the heading left to
// right (0 becomes -pi), top and bottom negate it. At the bottom a bullet with only kBounce3 keeps
// its heading. At the limit both bits go, and field_test then treats the bullet as an ordinary
// one.
void run_bounce(Bullet& b, float s, Sys& sys) {
  if (!box_outside(b)) return;
  queue_bullet_sound(b, sys);
  if (b.pos.x < 0.0f || b.pos.x >= kFieldWidth) b.angle = wrap_angle(-kPi - b.angle);
  if (b.pos.y < 0.0f || (b.pos.y >= kFieldHeight && (b.active & kBounce4) != 0)) b.angle = -b.angle;
  b.speed = b.ts.bounce_speed;
  b.velocity = bullet_moving(b, b.speed, s, b.angle);
  b.ts.bounces = yvex::wrap_add(b.ts.bounces, 1);
  if (b.ts.bounces == b.ts.bounce_limit) b.active &= ~(kBounce4 | kBounce3);
}

// The order matters, because turn, redirect and bounce each replace the velocity: the last one to
// run wins the frame. Acceleration adds to what a burst has just set.
void run_timed(Bullet& b, Vec2f p, float s, bool extra, Sys& sys) {
  if ((b.active & kBurst) != 0) run_burst(b, s);
  if ((b.active & kAccelerate) != 0) run_accelerate(b, s);
  if ((b.active & kTurn) != 0) run_turn(b, s);
  if ((b.active & (kRedirectBy | kRedirectTo | kRedirectAtPlayer)) != 0) {
    // The three kinds share one clock and one counter, so two bits set together advance them twice
    // in a frame.
    for (const std::uint32_t bit : {kRedirectBy, kRedirectTo, kRedirectAtPlayer}) {
      if ((b.active & bit) != 0) run_redirect(b, bit, p, s, sys);
    }
  }
  if ((b.active & (kBounce4 | kBounce3)) != 0) run_bounce(b, s, sys);
  // The centre is what wraps, by one full field width. kWrapX and kWrapY count down the same
  // ts.wrap clock, so it steps twice a frame while both are set.
  if ((b.active & kWrapX) != 0) {
    if (b.pos.x < 0.0f) b.pos.x += kFieldWidth;
    else if (b.pos.x > kFieldWidth) b.pos.x -= kFieldWidth;
    count_down(b.ts.wrap, kWrapX, b.active, s, extra);
  }
  if ((b.active & kWrapY) != 0) {
    if (b.pos.y < 0.0f) b.pos.y += kFieldHeight;
    else if (b.pos.y > kFieldHeight) b.pos.y -= kFieldHeight;
    count_down(b.ts.wrap, kWrapY, b.active, s, extra);
  }
  if ((b.active & kHold) != 0) count_down(b.ts.hold, kHold, b.active, s, extra);
}

// Answers false when the bullet left the field for good and is free.
bool field_test(Bullet& b) {
  if (!box_outside(b)) {
    b.off_field = 0;
    return true;
  }
  // Redirecting and bouncing bullets may come back, so they get 127 frames in a row outside; the
  // 128th ends them. Coming back inside sets the count to 0.
  if ((b.active & (kRedirectBy | kRedirectAtPlayer | kRedirectTo | kBounce4 | kBounce3)) != 0) {
    b.off_field = static_cast<std::int16_t>(b.off_field + 1);
    if (b.off_field > 127) {
      b.state = 0;
      return false;
    }
    return true;
  }
  // Without those bits the count is used up as a grace period. A bullet whose redirect ended with
  // off_field at 40 has 40 more frames to return; one that was never counted goes at once.
  if (b.off_field <= 0) {
    b.state = 0;
    return false;
  }
  b.off_field = static_cast<std::int16_t>(b.off_field - 1);
  return true;
}

// The bullet inside one of the zones gathered for this pass (there are none most of the time).
bool in_live_zone(BulletManager& m, Player& player, const Bullet& b) {
  return !m.live_zones.empty() && in_cancel_zone(player, m.live_zones, b.pos.x, b.pos.y);
}

// Treats the bullet as a square of side 2 * half around x, y. Edges that just touch count as
// contact.
bool box_touches(const Box4f& box, float x, float y, float half) {
  return box.left <= x + half && x - half <= box.right && box.top <= y + half && y - half <= box.bottom;
}

// A zone met during the bullet's own step; answers true when the rest of the tests are skipped.
bool zone_cancel(BulletManager& m, Bullet& b, AnmManager& anm, Player& player, Sys& sys) {
  // An immune bullet is left unchanged, but collide still returns after this call, so inside a
  // zone it neither grazes nor hits.
  if ((b.pattern_flags & kPatternImmune) != 0) return true;
  b.state = 5;
  zone_drop(m.items, anm, sys.rng, player, b.pos);
  return true;
}

// Tests zones first, then graze, then the hit. A bullet with live below 16 cannot graze yet, but
// still reaches the hit test. zone_value goes back to 6 before each zone test because zone_drop
// reads it as the item type; a value left by another bullet would choose this one's drop.
void collide(BulletManager& m, AnmManager& anm, Bullet& b, Player& player, Sys& sys) {
  player.zone_value = 6;
  if (b.grazed == 0 && b.live.current >= 16) {
    if (in_live_zone(m, player, b)) {
      zone_cancel(m, b, anm, player, sys);
      return;
    }
    if (player.state == PlayerState::Appearing || player.state == PlayerState::Dying) return;
    const float half = b.hit_size / 2.0f;
    // The reach is the bullet's half size plus 20: a hit_size of 8 grazes up to 24 from the graze
    // box. Beyond that the hit test is skipped as well.
    if (b.harmless != 0 || !box_touches(player.graze_box, b.pos.x, b.pos.y, half + 20.0f)) return;
    const std::uint32_t n =
        player_graze(player, b.pos.x, b.pos.y, 0, m.enemy_flag_a, m.enemy_flag_b, anm, sys);
    // Set even when n is 0, so a bullet grazes once at most. The code then goes on to the hit test
    // in the same frame.
    b.grazed = 1;
    for (std::uint32_t i = 0; i < n; ++i) {
      spawn_item(m.items, anm, sys.rng, player.power, static_cast<std::uint8_t>(player.state), b.pos,
                 item_type::kGraze, 0);
    }
  }
  player.zone_value = 6;
  if (in_live_zone(m, player, b)) {
    zone_cancel(m, b, anm, player, sys);
    return;
  }
  if (b.harmless != 0) return;
  if (box_touches(player.hit_box, b.pos.x, b.pos.y, b.hit_size / 2.0f)) {
    player_hit(player, anm, sys);
    // The bullet that hit takes the same state as one cancelled by a zone, but without a
    // zone_drop.
    b.state = 5;
    ItemListSink store{m.items};
    clear_homing_after_hit(player, &store);
  }
}

// Size classes past the end share the last layer, which keeps the index within m.layers.
void add_to_layer(BulletManager& m, std::uint16_t index) {
  const std::size_t c = std::min<std::size_t>(m.bullets[index].size_class, kSizeClasses - 1);
  m.layers[c].push_back(index);
}

}  // namespace

// Adds in 64 bits so that the sum cannot overflow. A negative result, such as sprite 5 with offset
// -6, leaves the sprite as it is.
void show_sprite_offset(const AnmManager& anm, AnmVm& vm, std::int32_t offset) {
  const std::int64_t n = std::int64_t{vm.sprite} + offset;
  if (n >= 0) (void)set_vm_sprite(anm, vm, n);
}

// The caller must have settled player.zone_value first: negative drops nothing, 9 drops two gauge
// items, and other values are used as the item type itself.
void zone_drop(ItemList& items, AnmManager& anm, GameRng& rng, const Player& player, Vec3f pos) {
  const std::int32_t type = player.zone_value;
  if (type < 0) return;
  const auto state = static_cast<std::uint8_t>(player.state);
  if (type == 9) {
    spawn_item(items, anm, rng, player.power, state, pos, kGaugeItemType, 1);
    spawn_item(items, anm, rng, player.power, state, pos, kGaugeItemType, 1);
    return;
  }
  spawn_item(items, anm, rng, player.power, state, pos, static_cast<std::uint8_t>(type), 1);
}

void update_bullet(BulletManager& m, AnmManager& anm, std::uint16_t index, Player& player, Sys& sys) {
  Bullet& b = m.bullets[index];
  const Vec2f p{player.position.x, player.position.y};
  const float s = anm.time_scale;
  if (has_pending_transform(b)) apply_bullet_transforms(m, anm, index, p, sys);
  if (b.active != 0) run_timed(b, p, s, anm.extra_step != 0, sys);
  // Runs before the field test, so a wait of 1 reaches 0 and is tested in this same frame. While
  // it is still above 0 the bullet may be outside, yet it can collide.
  if (b.wait > 0) b.wait -= 1;
  // A running countdown stops only the movement; transforms, collisions, animation and clocks
  // carry on. The velocity is added without s, which the transforms have already passed to
  // bullet_moving.
  if (sys.countdown == 0) {
    b.pos.x += b.velocity.x;
    b.pos.y += b.velocity.y;
    b.pos.z += b.velocity.z;
  }
  // Returning here keeps a freed slot out of the layers.
  if (b.wait == 0 && !field_test(b)) {
    mark_free(m, index);
    return;
  }
  collide(m, anm, b, player, sys);
  AnmVm& body = b.sprites[bullet_sprite::kBody];
  if (body.script) (void)run_anm_vm(body, anm, sys.rng);
  tick_clock(b.age, s);
  tick_clock(b.live, s);
  add_to_layer(m, index);
}

void spawning_step(BulletManager& m, AnmManager& anm, std::uint16_t index, Player& player, Sys& sys) {
  Bullet& b = m.bullets[index];
  const float s = anm.time_scale;
  // Works against the tick_clock further down, so live makes no headway while the spawn script
  // runs.
  step_back(b.live, s, anm.extra_step != 0);
  // Spawning bullets drift at a fraction of their velocity: a velocity of 3 moves 1.5 in state 2,
  // 1.2 in state 3 and 1 otherwise.
  const float d = b.state == 2 ? 2.0f : b.state == 3 ? 2.5f : 3.0f;
  b.pos.x += b.velocity.x / d;
  b.pos.y += b.velocity.y / d;
  b.pos.z += b.velocity.z / d;
  if ((b.pattern_flags & kPatternImmune) == 0 && in_live_zone(m, player, b)) {
    // Only remembered here; the drop waits until the spawn script ends.
    b.spawn_cancel = 1;
  }
  AnmVm& vm = b.sprites[std::min<std::uint64_t>(b.spawn_sprite, 3)];
  // When the script ends, the bullet goes live and takes a full step in the same frame.
  // update_bullet ticks the clocks and adds it to a layer itself, so returning here avoids doing
  // both twice.
  if (run_anm_vm(vm, anm, sys.rng)) {
    if (b.spawn_cancel != 0) zone_drop(m.items, anm, sys.rng, player, b.pos);
    b.state = 1;
    b.age = kFreshClock;
    update_bullet(m, anm, index, player, sys);
    return;
  }
  tick_clock(b.age, s);
  tick_clock(b.live, s);
  add_to_layer(m, index);
}

// Drifts at half velocity with no collision or field test until the cancel script ends, which
// frees the slot.
void fading_step(BulletManager& m, AnmManager& anm, std::uint16_t index, GameRng& rng) {
  Bullet& b = m.bullets[index];
  b.pos.x += b.velocity.x * 0.5f;
  b.pos.y += b.velocity.y * 0.5f;
  b.pos.z += b.velocity.z * 0.5f;
  if (run_anm_vm(b.sprites[bullet_sprite::kCancel], anm, rng)) {
    b.state = 0;
    mark_free(m, index);
    return;
  }
  add_to_layer(m, index);
}

}  // namespace yvex_core
