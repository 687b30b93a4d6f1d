// Bullet patterns: firing, creating one bullet and applying its transform entries.
#include <algorithm>
#include <bit>
#include <cmath>

#include "bullet/internal.hpp"
#include "yvex_core/player.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {
namespace {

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

// The first free slot from the cursor on, wrapping, as a look at each slot in turn finds it. The
// taken bits pass over known bullets a word at a time; a clear bit is checked against the slot
// (a bullet made without the manager leaves it clear) and set when the slot is taken after all.
std::optional<std::size_t> free_slot(BulletManager& m) {
  const std::size_t start = m.slot_cursor >= kBulletSlots ? 0 : static_cast<std::size_t>(m.slot_cursor);
  std::size_t n = 0;
  while (n < kBulletSlots) {
    const std::size_t q = (start + n) % kBulletSlots;
    const std::uint64_t open = ~m.taken.value[q / 64] >> (q % 64);
    if (open == 0) {
      n += 64 - q % 64;
      continue;
    }
    const auto skip = static_cast<std::size_t>(std::countr_zero(open));
    n += skip;
    if (n >= kBulletSlots) break;
    if (m.bullets[q + skip].state == 0) return q + skip;
    mark_taken(m, q + skip);
    n += 1;
  }
  return std::nullopt;
}

// A new bullet in slot q, up to its transforms.
void set_up_bullet(BulletManager& m, AnmManager& anm, const BulletPattern& p, std::size_t q, Aimed a) {
  Bullet& b = m.bullets[q];
  const BulletTemplate& t = m.templates[static_cast<std::size_t>(std::clamp<std::int16_t>(p.bullet_type, 0, 20))];
  b.state = 1;
  mark_taken(m, q);
  b.grazed = 0;
  b.spawn_cancel = 0;
  b.age = kFreshClock;
  b.live = kFreshClock;
  b.reflect_cooldown = 0;
  b.speed = a.speed;
  b.angle = wrap_angle(a.angle);
  b.pos = Vec3f{p.pos.x, p.pos.y, 0.1f};
  b.velocity = bullet_moving(b, a.speed, anm.time_scale, a.angle);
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

// Walks bullet `index`'s entries on from its cursor. A sub-pattern entry stops the walk with
// its index, the cursor past its two entries: the caller fires it, then walks on.
std::optional<std::uint32_t> walk_transforms(BulletManager& m, AnmManager& anm, std::uint16_t index, Sys& sys) {
  using namespace transform_kind;
  Bullet& b = m.bullets[index];
  while (has_pending_transform(b)) {
    const std::uint32_t k = b.cursor;
    const BulletTransform e = b.transforms[k];
    b.cursor = k + 1;
    if ((b.pattern_flags & e.kind) != e.kind) continue;
    switch (e.kind) {
      case kWait: b.wait = e.c; continue;
      case kChangeType: change_type(m, anm, b, e); continue;
      case kSound:
        queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(e.c), field_pan(b.pos.x));
        continue;
      case kSubPattern: b.cursor = k + 2; return k;
      default: break;
    }
    // A word of several bits, or one the table does not name, is consumed and ends the frame.
    if (!apply_timed(b, e, anm.time_scale)) return std::nullopt;
    if ((e.kind == kAccelerate || e.kind == kTurn) && k != 0 && b.sound >= 0) {
      queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(b.sound), 0);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Opens the level of a pattern about to fire: its fire is counted, and no level opens when the
// store was full at the last pass.
void open_level(BulletManager& m, const BulletPattern& p, Vec2f player_pos) {
  m.fire_count += 1;
  if (m.live_count > kBulletSlots - 1) return;
  m.levels.value.push_back(PatternLevel{p, aim_angle(Vec2f{p.pos.x, p.pos.y}, player_pos)});
}

// Opens the sub-pattern that entry k of the level's bullet fires (`l` may not be used after).
void open_sub_pattern(BulletManager& m, PatternLevel& l, std::uint32_t k, Vec2f player_pos) {
  const Bullet& b = m.bullets[static_cast<std::size_t>(l.bullet)];
  l.fades = b.transforms[k].c < 0;
  open_level(m, sub_pattern(b, k), player_pos);
}

// The level's bullet after its transforms: born cancelled while the countdown runs; the next
// search starts after its slot; the loops move on.
void close_bullet(BulletManager& m, PatternLevel& l) {
  const auto q = static_cast<std::size_t>(l.bullet);
  if (m.cancel_countdown > 0 && (l.pattern.flags & kPatternImmune) == 0) m.bullets[q].state = 5;
  m.slot_cursor = q + 1 == kBulletSlots ? 0 : q + 1;
  l.bullet = -1;
  if (++l.way >= l.pattern.ways) {
    l.way = 0;
    ++l.layer;
  }
}

// The level's next bullet, or its end: the pattern's sound once all its bullets are made, none
// when a search finds no free slot (the rest of the pattern is dropped).
void place_next(BulletManager& m, AnmManager& anm, PatternLevel& l, Sys& sys) {
  const BulletPattern& p = l.pattern;
  if (p.layers <= 0 || p.ways <= 0 || l.layer >= p.layers) {
    if ((p.flags & kPatternPlaysSound) != 0) {
      queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(p.sound), field_pan(p.pos.x));
    }
    m.levels.value.pop_back();
    return;
  }
  const std::optional<std::size_t> q = free_slot(m);
  if (!q) {
    m.levels.value.pop_back();
    return;
  }
  set_up_bullet(m, anm, p, *q, aim_by_mode(p, l.way, l.layer, l.aim, sys.rng));
  l.bullet = static_cast<std::int32_t>(*q);
}

// Runs the levels above `base` to their end, always the innermost first.
void run_levels(BulletManager& m, AnmManager& anm, Vec2f player_pos, Sys& sys, std::size_t base) {
  std::vector<PatternLevel>& levels = m.levels.value;
  while (levels.size() > base) {
    PatternLevel& l = levels.back();
    if (l.bullet < 0) {
      place_next(m, anm, l, sys);
      continue;
    }
    if (l.fades) {
      m.bullets[static_cast<std::size_t>(l.bullet)].state = 5;
    } else if (const std::optional<std::uint32_t> k =
                   walk_transforms(m, anm, static_cast<std::uint16_t>(l.bullet), sys)) {
      open_sub_pattern(m, l, *k, player_pos);
      continue;
    }
    l.fades = false;
    if (l.walk_only) levels.pop_back();
    else close_bullet(m, l);
  }
}

}  // namespace

AnmVm copy_vm_with_sprite(const AnmManager& anm, const AnmVm& vm, std::int32_t offset) {
  AnmVm out = vm;
  show_sprite_offset(anm, out, offset);
  return out;
}

void apply_bullet_transforms(BulletManager& m, AnmManager& anm, std::uint16_t index, Vec2f player_pos, Sys& sys) {
  const std::optional<std::uint32_t> k = walk_transforms(m, anm, index, sys);
  if (!k) return;
  const std::size_t base = m.levels.value.size();
  PatternLevel& l = m.levels.value.emplace_back();
  l.bullet = index;
  l.walk_only = true;
  open_sub_pattern(m, l, *k, player_pos);
  run_levels(m, anm, player_pos, sys, base);
}

void fire_bullet_pattern(BulletManager& m, AnmManager& anm, const BulletPattern& pattern, Vec2f player_pos, Sys& sys) {
  const std::size_t base = m.levels.value.size();
  open_level(m, pattern, player_pos);
  run_levels(m, anm, player_pos, sys, base);
}

}  // namespace yvex_core
