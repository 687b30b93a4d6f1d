// Bullet patterns: firing, creating one bullet and applying its transform entries.
#include <algorithm>
#include <cmath>

#include "bullet/internal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/player.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {
namespace {

constexpr const char* kTarget = "bullet";

float fan_offset(std::int32_t k, std::int32_t ways, float g) {
  float off = 0;
  if ((ways & 1) != 0) off = static_cast<float>((k + 1) >> 1) * g;
  else off = static_cast<float>(k >> 1) * g + g / 2.0f;
  return (k & 1) != 0 ? -off : off;
}

float layer_speed(const BulletPattern& p, std::int32_t i) {
  if (p.layers == 1) return p.speed1;
  return p.speed1 - (p.speed1 - p.speed2) * static_cast<float>(i) / static_cast<float>(p.layers);
}

float ring_angle(std::int32_t k, std::int32_t ways) {
  return static_cast<float>(k) * kTwoPi / static_cast<float>(ways);
}

struct Aimed {
  float angle = 0, speed = 0;
};

Aimed aim_by_mode(const BulletPattern& p, std::int32_t k, std::int32_t i, float aim, GameRng& rng) {
  const std::int32_t ways = p.ways;
  const float ls = layer_speed(p, i);
  switch (p.aim_mode) {
    case 0: return {aim + p.angle1 + fan_offset(k, ways, p.angle2), ls};
    case 1: return {p.angle1 + fan_offset(k, ways, p.angle2), ls};
    case 2: return {ring_angle(k, ways) + aim + p.angle1 + static_cast<float>(i) * p.angle2, ls};
    case 3: return {ring_angle(k, ways) + p.angle1 + static_cast<float>(i) * p.angle2, ls};
    case 4: return {ring_angle(k, ways) + aim + kPi / static_cast<float>(ways) + p.angle1, ls};
    case 5: return {ring_angle(k, ways) + kPi / static_cast<float>(ways) + p.angle1, ls};
    case 6: return {rng_next_unit(rng) * (p.angle1 - p.angle2) + p.angle2, ls};
    case 7: {
      const float a = ring_angle(k, ways) + p.angle1 + static_cast<float>(i) * p.angle2;
      return {a, rng_next_unit(rng) * (p.speed1 - p.speed2) + p.speed2};
    }
    default: {
      const float a = rng_next_unit(rng) * (p.angle1 - p.angle2) + p.angle2;
      return {a, rng_next_unit(rng) * (p.speed1 - p.speed2) + p.speed2};
    }
  }
}

// The colour offset of the spawn and cancel sprites, by the template's height.
std::int32_t colour_offset(std::uint8_t height, std::int16_t colour) {
  static constexpr std::array<std::int32_t, 8> kMid{0, 1, 1, 2, 2, 3, 4, 0};
  static constexpr std::array<std::int32_t, 16> kSmall{0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0};
  const auto c = static_cast<std::uint16_t>(colour);
  if (height > 32) return colour;
  if (height >= 17) return c < kMid.size() ? kMid[c] : 0;
  return c < kSmall.size() ? kSmall[c] : 0;
}

std::optional<std::size_t> free_slot(const BulletManager& m) {
  std::size_t q = m.slot_cursor >= kBulletSlots ? 0 : static_cast<std::size_t>(m.slot_cursor);
  for (std::size_t n = 0; n < kBulletSlots; ++n) {
    if (m.bullets[q].state == 0) return q;
    q = q + 1 == kBulletSlots ? 0 : q + 1;
  }
  return std::nullopt;
}

void create_bullet(BulletManager& m, AnmManager& anm, const BulletPattern& p, std::size_t q, Aimed a, Vec2f player_pos,
                   Sys& sys, std::uint32_t depth) {
  Bullet& b = m.bullets[q];
  const BulletTemplate& t = m.templates[static_cast<std::size_t>(std::clamp<std::int16_t>(p.bullet_type, 0, 20))];
  b.state = 1;
  b.grazed = 0;
  b.spawn_cancel = 0;
  b.age = kFreshClock;
  b.live = kFreshClock;
  b.reflect_cooldown = 0;
  b.speed = a.speed;
  b.angle = wrap_angle(a.angle);
  b.pos = Vec3f{p.pos.x, p.pos.y, 0.1f};
  b.velocity = moving(a.speed, anm.time_scale, a.angle);
  AnmVm& body = b.sprites[bullet_sprite::kBody];
  body = t.sprites[bullet_sprite::kBody];
  if (p.colour != 0) show_sprite_offset(anm, body, p.colour);
  b.base_sprite = t.sprites[bullet_sprite::kBody].sprite;
  b.colour = p.colour;
  b.hit_size = t.hit_size;
  b.size_class = t.size_class;
  b.height = t.height;
  b.sound = p.transform_sound;
  b.wait = 0;
  const std::int32_t m_off = colour_offset(t.height, p.colour);
  b.sprites[bullet_sprite::kCancel] = copy_vm_with_sprite(anm, t.sprites[bullet_sprite::kCancel], m_off);
  if ((p.flags & 0xEu) != 0) {
    const std::uint64_t spawn = (p.flags & 0x2u) != 0 ? 1 : (p.flags & 0x4u) != 0 ? 2 : 3;
    b.spawn_sprite = spawn;
    b.state = static_cast<std::int16_t>(spawn + 1);
    b.sprites[spawn] = copy_vm_with_sprite(anm, t.sprites[spawn], m_off);
    b.pos.x -= 4.0f * b.velocity.x;
    b.pos.y -= 4.0f * b.velocity.y;
    b.pos.z -= 4.0f * b.velocity.z;
  }
  b.transforms = p.transforms;
  b.pattern_flags = p.flags;
  b.active = 0;
  b.cursor = static_cast<std::uint32_t>(p.first_transform);
  b.ts = BulletTransformState{};
  apply_transforms_at_depth(m, anm, static_cast<std::uint16_t>(q), player_pos, sys, depth);
  if (m.cancel_countdown > 0 && (p.flags & kPatternImmune) == 0) b.state = 5;
}

void change_type(BulletManager& m, AnmManager& anm, Bullet& b, const BulletTransform& e) {
  const BulletTemplate& t = m.templates[static_cast<std::size_t>(std::clamp(e.c, 0, 20))];
  b.sprites = copy_bullet_vms(t);
  b.hit_size = t.hit_size;
  b.size_class = t.size_class;
  b.height = t.height;
  show_sprite_offset(anm, b.sprites[bullet_sprite::kBody], e.d);
}

BulletPattern sub_pattern(const Bullet& b, std::uint32_t k) {
  const BulletTransform e = b.transforms[k];
  const BulletTransform n = k + 1 < kPatternTransforms ? b.transforms[k + 1] : BulletTransform{};
  const auto c = static_cast<std::uint32_t>(e.c);
  BulletPattern p;
  p.transforms = b.transforms;
  p.pos = Vec3f{b.pos.x, b.pos.y, 0.0f};
  p.angle1 = n.a;
  p.angle2 = n.b;
  p.speed1 = e.a;
  p.speed2 = e.b;
  p.flags = static_cast<std::uint32_t>(n.d);
  p.sound = 0;
  p.transform_sound = -1;
  p.first_transform = static_cast<std::int32_t>(c & 0xFFu);
  p.colour = static_cast<std::int16_t>((c >> 8) & 0xFFu);
  p.bullet_type = static_cast<std::int16_t>((c >> 16) & 0xFFu);
  p.aim_mode = static_cast<std::uint16_t>((c >> 24) & 0x7Fu);
  p.ways = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(e.d)));
  p.layers = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(n.c)));
  return p;
}

// Applies one timed transform; answers false for a kind the table does not hold.
bool apply_timed(Bullet& b, const BulletTransform& e, float s) {
  using namespace transform_kind;
  BulletTransformState& ts = b.ts;
  switch (e.kind) {
    case kBurst: ts.burst = kFreshClock; break;
    case kAccelerate: {
      ts.accel_magnitude = e.a;
      ts.accel_angle = e.b <= -990.0f ? b.angle : e.b;
      ts.accel_frames = e.c;
      const Vec2f d = direction(ts.accel_angle);
      ts.accel_step = Vec3f{e.a * s * d.x, e.a * s * d.y, 0.0f};
      ts.accel = kFreshClock;
      break;
    }
    case kTurn:
      ts.turn_speed_change = e.a;
      ts.turn_angular = e.b;
      ts.turn_frames = e.c;
      ts.turn = kFreshClock;
      break;
    case kRedirectBy:
    case kRedirectAtPlayer:
    case kRedirectTo:
      ts.redirect_angle = e.a;
      ts.redirect_speed = e.b <= -999.0f ? b.speed : e.b;
      ts.redirect_frames = e.c;
      ts.redirect_limit = e.d;
      ts.redirects = 0;
      ts.redirect = kFreshClock;
      break;
    case kBounce4:
    case kBounce3:
      ts.bounce_speed = e.a < 0.0f ? b.speed : e.a;
      ts.bounce_limit = e.c;
      ts.bounces = 0;
      break;
    case kHold: ts.hold = restarted_clock(e.c); break;
    case kWrapX:
    case kWrapY: ts.wrap = restarted_clock(e.c); break;
    case kFade: b.state = 5; return true;
    default: return false;
  }
  b.active |= e.kind;
  return true;
}

}  // namespace

AnmVm copy_vm_with_sprite(const AnmManager& anm, const AnmVm& vm, std::int32_t offset) {
  AnmVm out = vm;
  show_sprite_offset(anm, out, offset);
  return out;
}

void apply_transforms_at_depth(BulletManager& m, AnmManager& anm, std::uint16_t index, Vec2f player_pos, Sys& sys,
                               std::uint32_t depth) {
  using namespace transform_kind;
  Bullet& b = m.bullets[index];
  while (true) {
    const std::uint32_t k = b.cursor;
    if (k >= kPatternTransforms) return;
    const BulletTransform e = b.transforms[k];
    if (e.kind == 0) return;
    if (e.no_wait == 0 && b.active != 0) return;
    b.cursor = k + 1;
    if ((b.pattern_flags & e.kind) != e.kind) continue;
    switch (e.kind) {
      case kWait: b.wait = e.c; continue;
      case kChangeType: change_type(m, anm, b, e); continue;
      case kSound:
        queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(e.c), field_pan(b.pos.x));
        continue;
      case kSubPattern: {
        const BulletPattern p = sub_pattern(b, k);
        b.cursor = k + 2;
        fire_pattern_at_depth(m, anm, p, player_pos, sys, depth + 1);
        if (e.c < 0) {
          b.state = 5;
          return;
        }
        continue;
      }
      default: break;
    }
    // A word of several bits, or one the table does not name, is consumed and ends the frame.
    if (!apply_timed(b, e, anm.time_scale)) return;
    if ((e.kind == kAccelerate || e.kind == kTurn) && k != 0 && b.sound >= 0) {
      queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(b.sound), 0);
    }
    return;
  }
}

void apply_bullet_transforms(BulletManager& m, AnmManager& anm, std::uint16_t index, Vec2f player_pos, Sys& sys) {
  apply_transforms_at_depth(m, anm, index, player_pos, sys, 0);
}

void fire_pattern_at_depth(BulletManager& m, AnmManager& anm, const BulletPattern& p, Vec2f player_pos, Sys& sys,
                           std::uint32_t depth) {
  m.fire_count += 1;
  if (m.live_count > kBulletSlots - 1) return;
  const float aim = aim_angle(Vec2f{p.pos.x, p.pos.y}, player_pos);
  if (p.layers > 0 && p.ways > 0) {
    // At most one bullet per free slot: the slot search ends the loops on a full store.
    for (std::int32_t i = 0; i < p.layers; ++i) {
      for (std::int32_t k = 0; k < p.ways; ++k) {
        const std::optional<std::size_t> q = free_slot(m);
        if (!q) return;
        // A pattern nested too deep stops where it would make its first bullet: up to there
        // (its fire counted, the full-store and no-slot ends, a pattern of no bullets with its
        // sound) the state is the unbounded run's; its bullets and what they would fire are
        // missing.
        if (depth > kSubPatternDepth) {
          YVEX_LOG(Warn, kTarget, "sub-pattern nested deeper than {} dropped", kSubPatternDepth);
          return;
        }
        const Aimed a = aim_by_mode(p, k, i, aim, sys.rng);
        create_bullet(m, anm, p, *q, a, player_pos, sys, depth);
        m.slot_cursor = *q + 1 == kBulletSlots ? 0 : *q + 1;
      }
    }
  }
  if ((p.flags & kPatternPlaysSound) != 0) {
    queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(p.sound), field_pan(p.pos.x));
  }
}

void fire_bullet_pattern(BulletManager& m, AnmManager& anm, const BulletPattern& pattern, Vec2f player_pos, Sys& sys) {
  fire_pattern_at_depth(m, anm, pattern, player_pos, sys, 0);
}

}  // namespace yvex_core
