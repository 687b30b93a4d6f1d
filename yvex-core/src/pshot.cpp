// The player's shots: shot-file entries, spawning, firing by mode, moving by behaviour, and
// the damage of shots and damage zones to one enemy box.
#include "yvex_core/pshot.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player_fx.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/item.hpp"
#include "yvex_formats/msg.hpp"

namespace yvex_core {

using namespace pfx;

// The record's first word packs two halves: the low 16 bits are the period and the high 16 the
// phase, so 0x00020005 gives period 5 and phase 2.
ShotEntry shot_entry_from_record(const yvex_formats::ShotRecord& r) {
  ShotEntry e;
  const auto first = static_cast<std::uint32_t>(r.first);
  e.period = static_cast<std::int16_t>(first & 0xFFFFu);
  e.phase = static_cast<std::int16_t>(first >> 16);
  e.offset = {r.floats[0], r.floats[1]};
  e.size = {r.floats[2], r.floats[3]};
  e.angle = r.floats[4];
  e.speed = r.floats[5];
  // The halves are stored unsigned, and the casts bring back the sign. That matters later: a
  // negative sound is silent, and only shots with a negative gauge_bonus can drop gauge items.
  e.damage = static_cast<std::int16_t>(r.halves[0]);
  e.gauge_bonus = static_cast<std::int16_t>(r.halves[1]);
  e.option = r.halves[2];
  e.shot_class = static_cast<std::int16_t>(r.halves[3]);
  e.script = static_cast<std::int16_t>(r.halves[4]);
  e.sound = static_cast<std::int16_t>(r.halves[5]);
  e.fire_mode = static_cast<std::int32_t>(r.words[0]);
  e.behaviour = static_cast<std::int32_t>(r.words[1]);
  e.trail = static_cast<std::int32_t>(r.words[2]);
  e.hit_mode = static_cast<std::int32_t>(r.words[3]);
  return e;
}

// Levels keep the order of the table. fire_player_shots takes the first level whose power_limit
// exceeds the current power, so reordering them changes which one fires.
ShotFile shot_file_from_table(const yvex_formats::ShotTable& t) {
  ShotFile f;
  const auto& h = t.header;
  f.bombs_per_life = h.value1;
  f.death_bomb_max = static_cast<std::int32_t>(h.value2);
  f.hit_size = h.value3;
  f.graze_size = h.value4;
  f.homing_speed = h.value5;
  f.item_size = h.value6;
  f.collection_line = h.value7;
  f.drop_step = static_cast<std::int32_t>(h.value8);
  f.speed = h.value9;
  f.speed_focused = h.value10;
  f.speed_diagonal = h.value11;
  f.speed_diagonal_focused = h.value12;
  f.item_speed = h.value13;
  f.levels.reserve(t.levels.size());
  for (const auto& level : t.levels) {
    ShotLevel l;
    l.power_limit = static_cast<std::int32_t>(level.value);
    l.entries.reserve(level.records.size());
    for (const auto& r : level.records) l.entries.push_back(shot_entry_from_record(r));
    f.levels.push_back(std::move(l));
  }
  return f;
}

namespace {

PlayerShot& shot_at(Player& p, std::size_t i) {
  if (i >= p.shots.size()) yvex::fatal("player shot: index out of range");
  return p.shots[i];
}

// Leaves shot, level and entry as they were; readers must test state for 1 before using them.
void free_laser(LaserSlot& l) {
  l.state = 0;
  l.character = 2;
  l.rest = 0;
}

// y grows downwards on the field, so an angle of −π/2 points up: polar(−π/2, 8) is about (0, −8).
Vec2f polar(float angle, float speed) { return {cos_f32(angle) * speed, sin_f32(angle) * speed}; }

float aim(Vec3f from, Vec3f to) {
  return static_cast<float>(std::atan2(static_cast<double>(to.y - from.y), static_cast<double>(to.x - from.x)));
}

// The period check comes first, so a zero period never reaches the modulo and such an entry never
// fires. With period 5 and phase 2 the test passes at 2, 7, 12 and so on; a phase not below the
// period never matches.
bool period_test(const ShotEntry& e, std::int32_t current) {
  return e.period > 0 && current % e.period == e.phase;
}

// Turns every second stored segment into a damage zone, at most 16 of them, reading indices 0, 2
// up to 30. Each zone deals 1 on every frame, has no cap, and is quiet so that it raises no sparks
// in shots_hit_enemy.
void laser_zones(Player& p, const PlayerShot& s) {
  const std::int32_t n = std::min(s.segment_count, 16);
  for (std::int32_t j = 0; j < n; ++j) {
    const Vec3f& seg = s.segments[static_cast<std::size_t>(2 * j)];
    if (seg.x < -900.0f) continue;
    CancelZone z = rect_zone({seg.x, seg.y}, 16.0f, 448.0f);
    z = damaging(z, 1, 0, 1);
    z.quiet = 1;
    free_zone(p.zones_a) = z;
  }
}

// Answers false when the shot was freed.
bool move_laser(Player& p, PlayerShot& s, std::size_t index, std::uint32_t game_flags) {
  LaserSlot& slot = p.lasers[static_cast<std::size_t>(std::clamp<std::int16_t>(s.laser_slot, 0, 2))];
  // Ownership is checked from both sides: the slot must be in use and must name this very shot,
  // because fire_player_shots may have given the slot to a newer laser.
  const bool owned = slot.state == 1 && slot.shot == index;
  const bool ok = owned && !p.talking && p.shot_timer.current >= 0 && (game_flags & 0x2000u) == 0 &&
                  p.state != PlayerState::Dying && !p.bomb_active;
  // The beam ends softly here: the sprite gets interrupt 1 and behaviour 0 takes it out of this
  // function from the next call on. It returns true because the shot is still live and must go on
  // being animated. The slot is freed only when owned, or a newer laser would lose its slot.
  if (!ok) {
    s.vm.pending_interrupt = 1;
    s.behaviour = 0;
    if (owned) free_laser(slot);
    return true;
  }
  const PlayerOption& o = p.options[0];
  // Without its option the beam has no anchor, so it dies at once, and the false result makes the
  // caller skip moving and animating it.
  if (o.state == 0) {
    s.live = 0;
    free_laser(slot);
    return false;
  }
  // The zones are laid before the history shifts, so they stand where the segments were left by
  // the previous call.
  laser_zones(p, s);
  // Copies from the tail towards the head so that no entry is overwritten before it has been
  // passed on. Each step also lifts the segment by 1: one stored at y = 100 has y = 97 when it
  // reaches index 3.
  for (std::size_t i = kShotSegments - 1; i > 0; --i) {
    s.segments[i] = s.segments[i - 1];
    s.segments[i].y -= 1.0f;
  }
  s.segments[0] = s.position;
  // With a height of 448 centred 208 above the option, the beam's box runs from 432 above the
  // option to 16 below it.
  s.position = {o.pos.x, o.pos.y - 208.0f, 0.44f};
  s.size.y = 448.0f;
  set_rgb(s.vm, p.gauge >= p.gauge_far_high ? 0xffd0b0u : 0xffffffu);
  return true;
}

// Steers towards target_a while the shot's timer is at most 39 and has just advanced. Otherwise a
// shot that has not hit yet only speeds up along its present course. The angle is recomputed from
// the velocity in every case.
void homing(Player& p, PlayerShot& s) {
  const bool steer = s.live == 1 && p.target_a.x > -100.0f && s.timer.current <= 39 && tick_frame(s.timer);
  if (steer) {
    const float s4 = s.speed * 0.25f;
    const float dx = p.target_a.x - s.position.x, dy = p.target_a.y - s.position.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Limits the pull to a quarter of the speed. At speed 8 and a distance of 100, k is 50 and the
    // pull is 2 long; within a distance of 2, k stays 1 and the pull is the whole remaining
    // distance.
    const float k = std::max(len / s4, 1.0f);
    const float vx = dx / k + s.velocity.x, vy = dy / k + s.velocity.y;
    const float vl = std::sqrt(vx * vx + vy * vy);
    // The speed is held between 1 and 10, while the direction comes from the summed vector. The
    // tiny floor on the divisor below keeps a zero vector from dividing by zero; the velocity is
    // then zero.
    s.speed = std::min(std::max(vl, 1.0f), 10.0f);
    const float m = std::max(vl, 0.000001f);
    s.velocity = {vx * s.speed / m, vy * s.speed / m};
  } else if (s.live == 1 && s.speed < 10.0f) {
    const float vl = std::max(std::sqrt(s.velocity.x * s.velocity.x + s.velocity.y * s.velocity.y), 0.000001f);
    // The limit is tested before the addition, so the last step may end slightly above 10, for
    // example 9.9 becoming about 10.23.
    s.speed += 1.0f / 3.0f;
    s.velocity = {s.velocity.x * s.speed / vl, s.velocity.y * s.speed / vl};
  }
  s.angle = static_cast<float>(std::atan2(static_cast<double>(s.velocity.y), static_cast<double>(s.velocity.x)));
}

// Uses the sprite's size, not the hit size, and is true only once the whole sprite has left the
// 384 × 448 field: one 32 wide goes when x passes 400 or falls below −16.
bool off_field(const PlayerShot& s) {
  const float hw = s.vm.sprite_size.x / 2.0f, hh = s.vm.sprite_size.y / 2.0f;
  return s.position.x - hw > 384.0f || s.position.y - hh > 448.0f || s.position.x + hw < 0.0f ||
         s.position.y + hh < 0.0f;
}

}  // namespace

// Builds a whole new shot and moves it over the slot, so nothing of the previous occupant
// survives. It does not check that the slot is free; the caller chooses it.
void spawn_player_shot(Player& p, AnmManager& anm, std::size_t index, const ShotEntry& e,
                       std::vector<SeRequest>& sounds, GameRng& rng) {
  PlayerShot& slot = shot_at(p, index);
  if (e.sound >= 0) queue_sound_effect(sounds, static_cast<std::uint32_t>(e.sound), field_pan(p.position.x));
  Vec3f origin = p.position;
  // Options are numbered from 1 in the entry, so 1 to 4 map to indices 0 to 3. Any other value
  // fires from the player's own position.
  if (e.option >= 1 && e.option <= 4) origin = p.options[e.option - 1u].pos;
  PlayerShot s;
  s.position = {origin.x + e.offset.x, origin.y + e.offset.y, 0.495f};
  s.size = e.size;
  s.velocity = polar(e.angle, e.speed);
  s.speed = e.speed;
  s.angle = e.angle;
  s.timer = kFreshClock;
  s.behaviour = e.behaviour;
  s.trail = e.trail;
  s.hit_mode = e.hit_mode;
  s.damage = e.damage;
  s.shot_class = e.shot_class;
  // The phase doubles as the laser slot number, which move_laser clamps to 0..2.
  s.laser_slot = e.phase;
  s.script = e.script;
  s.gauge_bonus = e.gauge_bonus;
  s.option = e.option;
  s.boosted = e.gauge_bonus > 0 && p.gauge >= p.gauge_far_high ? 1 : 0;
  s.live = 1;
  s.character = p.active_char;
  // The addition is done unsigned to give it defined wrapping, and a result that is not positive
  // becomes 0. Script 2 gives 12; this number is also kept in owner_tag, where scatter_size looks
  // it up when the shot hits.
  const auto script = static_cast<std::int16_t>(static_cast<std::uint16_t>(e.script) + 10u);
  const std::int16_t n = script > 0 ? script : 0;
  start_anm_vm(anm, rng, s.vm, 5, static_cast<std::uint64_t>(n));
  s.vm.owner_tag = n;
  s.vm.pending_interrupt = n;
  s.vm.flags |= anm_flag::kNoQuadFlag;
  slot = std::move(s);
}

// For each live shot the behaviour changes the velocity first, then the position moves, then the
// field test and the sprite may free it, and the timer ticks last. Only the movement and the timer
// follow the time scale.
void move_player_shots(Player& p, AnmManager& anm, Sys& sys) {
  const float speed = anm.time_scale;
  for (std::size_t i = 0; i < p.shots.size(); ++i) {
    PlayerShot& s = p.shots[i];
    if (s.live == 0) continue;
    switch (s.behaviour) {
      case 1: homing(p, s); break;
      case 3:
        // Upward acceleration of 0.27 to about 0.37 per call. It draws from the shared generator
        // for each such shot, so the number of these shots shifts all later random values.
        if (s.live == 1) s.velocity.y -= 0.27f + 0.1f * unit32(sys.rng);
        break;
      case 5:
        if (!move_laser(p, s, i, sys.game_flags)) continue;
        break;
      default: break;
    }
    s.position.x += s.velocity.x * speed;
    s.position.y += s.velocity.y * speed;
    // Classes 4 and 5 may leave the field and live on; they end through their sprite or their
    // behaviour.
    if (s.shot_class != 4 && s.shot_class != 5 && off_field(s)) {
      s.live = 0;
      continue;
    }
    // A true result frees the shot, so a sprite script that ends also ends its shot.
    if (run_anm_vm(s.vm, anm, sys.rng)) {
      s.live = 0;
      continue;
    }
    tick_clock(s.timer, speed);
  }
}

void fire_player_shots(Player& p, AnmManager& anm, Sys& sys) {
  if (p.bomb_active && p.bomb_kind == kForcedBomb) return;
  if (p.frame < 20 || p.shot_timer.current < 0) return;
  if (p.bomb_active && (p.shot_type == 1 || p.shot_type == 6 || p.shot_type == 7)) return;
  // Entries fire only when the shot timer has moved to a new value; without this, a timer standing
  // still in slow motion would fire the same entries again on every call.
  if (p.shot_timer.current == p.shot_timer.previous) return;
  const ShotFile& file = p.shot_files[p.active_char == 1 ? 1 : 0];
  // The size stands for "no level found". The comparison below is strict: with limits 8, 16 and
  // 32, a power of 8 already selects the second level, and a power of 32 selects none, so nothing
  // fires.
  std::size_t level = file.levels.size();
  const std::int32_t power = yvex::f32_to_i32(p.power);
  for (std::size_t i = 0; i < file.levels.size(); ++i) {
    if (file.levels[i].power_limit > power) {
      level = i;
      break;
    }
  }
  if (level == file.levels.size()) return;
  const bool bomb_level = p.bomb_active && ((p.shot_type == 2 && (p.bomb_kind & 1)) || p.shot_type == 9);
  // From bomb time 60 on, level 6 or 7 replaces the one chosen by power, if the file has that many
  // levels; otherwise the power level stays.
  if (bomb_level && p.bomb_timer.current >= 60) {
    const std::size_t special = (p.bomb_kind & 2) ? 7 : 6;
    if (special < file.levels.size()) level = special;
  }
  const std::int32_t now = p.shot_timer.current;
  const bool no_bomb = !p.bomb_active;
  // The cursor only moves forward across all entries, so one pass over the slots serves the whole
  // level. An entry that does not fire leaves its free slot to the next one, and when the slots
  // run out the remaining entries are dropped.
  std::size_t cursor = 0;
  const auto& entries = file.levels[level].entries;
  for (std::size_t ei = 0; ei < entries.size(); ++ei) {
    const ShotEntry& e = entries[ei];
    while (cursor < p.shots.size() && p.shots[cursor].live != 0) ++cursor;
    if (cursor >= p.shots.size()) return;
    const std::size_t idx = cursor;
    auto spawn = [&] {
      spawn_player_shot(p, anm, idx, e, sys.se_queue, sys.rng);
      ++cursor;
    };
    // Bound before the slot is filled. spawn writes into this same slot, so after the call `s`
    // reads the new shot.
    PlayerShot& s = p.shots[idx];
    switch (e.fire_mode) {
      case 1:
        if (!period_test(e, now)) break;
        spawn();
        if (p.lock_active) {
          // An entry pointing straight up (−π/2) cancels the added π/2 and flies exactly at aim_b;
          // other entries keep their deviation from vertical, so a fan stays a fan around the aim
          // line.
          s.angle = wrap_angle(e.angle + 1.5707964f + aim(s.position, p.aim_b));
          s.velocity = polar(s.angle, 1.5f * e.speed);
        }
        break;
      case 2: case 3:
        if (no_bomb && period_test(e, now)) spawn();
        break;
      // Here the phase selects the laser slot and the period is the segment count, so period_test
      // is not used; the laser is started whenever its slot is free.
      case 4: {
        if (!no_bomb || (sys.game_flags & 0x2000u)) break;
        LaserSlot& l = p.lasers[static_cast<std::size_t>(std::clamp<std::int16_t>(e.phase, 0, 2))];
        const auto k = static_cast<std::int16_t>(std::clamp<std::int16_t>(e.phase, 0, 2));
        if (l.state == 1) {
          // The same character, level and entry already hold this slot, so the beam keeps running.
          // On a change, the old shot is interrupted and its slot freed, and the check below
          // starts the new beam in the same call.
          if (l.character == p.active_char && l.level == level && l.entry == ei) break;
          shot_at(p, l.shot).vm.pending_interrupt = 1;
          free_laser(l);
        }
        if (l.state == 0) {
          spawn();
          s.laser_slot = k;
          s.segment_count = e.period;
          for (auto& seg : s.segments) seg.x = kEmptySegment;
          // Records the shot's index, which move_laser compares with its own to learn whether it
          // still owns the slot.
          l = LaserSlot{1, idx, level, ei, p.active_char, 999};
        }
        break;
      }
      case 5:
        if (!period_test(e, now)) break;
        spawn();
        // A target x of −100 or less means no target: the shot then keeps the entry's angle and
        // speed. With a target, the entry's angle is dropped entirely.
        if (p.target_b.x > -100.0f) {
          s.angle = wrap_angle(aim(s.position, p.target_b));
          s.velocity = polar(s.angle, 1.5f * e.speed);
        }
        break;
      case 6:
        if (!period_test(e, now)) break;
        spawn();
        s.angle = wrap_angle(p.spin + e.angle + 1.5707964f);
        s.velocity = polar(s.angle, e.speed);
        break;
      case 7: {
        if (!period_test(e, now)) break;
        spawn();
        // Divides the 32-bit draw by 2^31, not 2^32: the spread is [−π/48, 3π/48), lopsided to
        // the right. Replays depend on it.
        const float u = static_cast<float>(rng_next_u32(sys.rng)) * 4.656613e-10f;
        s.angle = -1.5707964f + 0.06544985f * (2.0f * u - 1.0f);
        s.velocity = polar(s.angle, e.speed);
        break;
      }
      case 8:
        if (!no_bomb || !period_test(e, now)) break;
        spawn();
        s.angle = wrap_angle(p.options[2].facing + e.angle);
        s.velocity = polar(s.angle, e.speed);
        break;
      default:
        if (period_test(e, now)) spawn();
        break;
    }
  }
}

namespace {

constexpr std::uint8_t kSparkType = 5;

// Edges are inclusive, so boxes that merely touch overlap.
bool boxes_overlap(float l1, float t1, float r1, float b1, float l2, float t2, float r2, float b2) {
  return l1 <= r2 && l2 <= r1 && t1 <= b2 && t2 <= b1;
}

// Looks up the tag set at spawning. A hit restarts the sprite with a tag one higher, such as 13
// after 12, which no longer matches.
std::optional<float> scatter_size(std::int16_t script) {
  switch (script) {
    case 12: return 48.0f;
    case 14: return 64.0f;
    case 16: return 80.0f;
    case 18: return 96.0f;
    case 20: return 128.0f;
    default: return std::nullopt;
  }
}

void spark(EffectManager& effects, AnmManager& anm, GameRng& rng, std::uint8_t type, Vec3f at) {
  start_ring_effect(effects, anm, rng, desc(type, at, 0xFFFFFFFF));
}

bool zone_hits(const CancelZone& z, const EnemyBox& box) {
  // A nonzero radius makes the zone a circle whatever its size and angle say. Only the centre of
  // the enemy box is tested, so the box's size does not count.
  if (z.radius != 0.0f) {
    const float dx = box.centre.x - z.center.x, dy = box.centre.y - z.center.y;
    return dx * dx + dy * dy <= z.radius * z.radius;
  }
  if (z.angle == 0.0f) {
    return boxes_overlap(z.center.x - z.size.x / 2, z.center.y - z.size.y / 2, z.center.x + z.size.x / 2, z.center.y + z.size.y / 2,
                         box.centre.x - box.size.x / 2, box.centre.y - box.size.y / 2,
                         box.centre.x + box.size.x / 2, box.centre.y + box.size.y / 2);
  }
  // Turns the offset between the centres back by the zone's angle and compares it with the summed
  // half sizes. A 100 × 20 zone against a 32 × 32 box passes up to 66 along its length and 26
  // across.
  const float dx = box.centre.x - z.center.x, dy = box.centre.y - z.center.y;
  const float a = -z.angle;
  const float c = cos_f32(a), s = sin_f32(a);
  const float lx = c * dx - s * dy, ly = s * dx + c * dy;
  const float bw = z.size.x / 2 + box.size.x / 2, bh = z.size.y / 2 + box.size.y / 2;
  return lx <= bw && lx >= -bw && ly <= bh && ly >= -bh;
}

// One bit per candidate, visited in slot order.
template <std::size_t N>
struct CandidateBits {
  std::array<std::uint64_t, (N + 63) / 64> words{};
  void put(std::uint32_t k, bool on) { words[k / 64] |= std::uint64_t{on} << (k % 64); }
  // Clears the bits from n on.
  void keep_below(std::uint32_t n) {
    // For n = 70 the first word stays and the second keeps its lowest 6 bits. The strict test in
    // the second branch leaves full words alone and so never shifts by 64.
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (n <= 64 * w) words[w] = 0;
      else if (n < 64 * (w + 1)) words[w] &= (std::uint64_t{1} << (n - 64 * w)) - 1;
    }
  }
  // The first set bit at or after `from`, or N when none is left.
  std::uint32_t next(std::uint32_t from) const {
    for (std::uint32_t w = from / 64; w < words.size(); ++w) {
      // Only the first word visited needs the bits below `from` masked off; later words count in
      // full.
      const std::uint64_t word = w == from / 64 ? words[w] & (~std::uint64_t{0} << (from % 64)) : words[w];
      if (word != 0) return 64 * w + static_cast<std::uint32_t>(std::countr_zero(word));
    }
    return N;
  }
};

// The shot boxes among the first n candidates that meet the enemy box [el, er] × [et, eb].
// With SSE2 four at a time (the same single-precision comparisons, NaN failing each alike).
CandidateBits<kPlayerShots> shot_overlaps(const ShotHitCache& c, std::uint32_t n, float el, float et, float er,
                                          float eb) {
  CandidateBits<kPlayerShots> bits;
  if (n == 0) return bits;
#if defined(__SSE2__)
  const __m128 vel = _mm_set1_ps(el), vet = _mm_set1_ps(et), ver = _mm_set1_ps(er), veb = _mm_set1_ps(eb);
  // Each word gathered in a register: or-ed into the array four bits at a time, every test
  // would wait for the store of the one before.
  for (std::uint32_t w = 0; 64 * w < n; ++w) {
    std::uint64_t word = 0;
    // The last step may read up to three entries past n, so the arrays need room up to the next
    // multiple of four. With n = 6 it also tests entries 6 and 7, and keep_below clears those
    // bits.
    for (std::uint32_t k = 64 * w; k < n && k < 64 * (w + 1); k += 4) {
      const __m128 x = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&c.left[k]), ver), _mm_cmple_ps(vel, _mm_loadu_ps(&c.right[k])));
      const __m128 y = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&c.top[k]), veb), _mm_cmple_ps(vet, _mm_loadu_ps(&c.bottom[k])));
      word |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_ps(_mm_and_ps(x, y)))} << (k % 64);
    }
    bits.words[w] = word;
  }
  bits.keep_below(n);
#else
  for (std::uint32_t k = 0; k < n; ++k) {
    bits.put(k, (c.left[k] <= er) & (el <= c.right[k]) & (c.top[k] <= eb) & (et <= c.bottom[k]));
  }
#endif
  return bits;
}

// The zones among the first m candidates that may hit the box: circles by its centre (cx, cy),
// rectangles by the box; rotated ones are all marked and tested from their records.
CandidateBits<kZoneSlots> zone_overlaps(const ShotHitCache& c, std::uint32_t m, float cx, float cy, float el,
                                        float et, float er, float eb) {
  if (m == 0) return {};
  // The four arrays change meaning with the kind: for circles they are x, y and squared radius,
  // for rectangles left, top, right and bottom.
  const float* za = c.za.data();
  const float* zb = c.zb.data();
  const float* zc = c.zc.data();
  const float* zd = c.zd.data();
  CandidateBits<kZoneSlots> hits;
#if defined(__SSE2__)
  const ZoneKindBits& kinds = c.kinds.value;
  const __m128 vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy);
  const __m128 vel = _mm_set1_ps(el), vet = _mm_set1_ps(et), ver = _mm_set1_ps(er), veb = _mm_set1_ps(eb);
  // A word at a time in registers (as in shot_overlaps), each test only where its kind is present.
  for (std::uint32_t w = 0; 64 * w < m; ++w) {
    const std::uint32_t end = std::min(m, 64 * (w + 1));
    std::uint64_t circle = 0, rect = 0;
    if (kinds.any_circle) {
      for (std::uint32_t k = 64 * w; k < end; k += 4) {
        const __m128 dx = _mm_sub_ps(vcx, _mm_loadu_ps(za + k)), dy = _mm_sub_ps(vcy, _mm_loadu_ps(zb + k));
        const __m128 in = _mm_cmple_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_loadu_ps(zc + k));
        circle |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_ps(in))} << (k % 64);
      }
    }
    if (kinds.any_rect) {
      for (std::uint32_t k = 64 * w; k < end; k += 4) {
        const __m128 x = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(za + k), ver), _mm_cmple_ps(vel, _mm_loadu_ps(zc + k)));
        const __m128 y = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(zb + k), veb), _mm_cmple_ps(vet, _mm_loadu_ps(zd + k)));
        rect |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_ps(_mm_and_ps(x, y)))} << (k % 64);
      }
    }
    const std::uint64_t kind0 = kinds.circles[w];
    // Both tests run over all lanes, so each result is masked to its own kind. Rotated lanes may
    // hold leftovers in the arrays, but their bit is set in any case.
    hits.words[w] = (kind0 & circle) | (~kind0 & rect) | kinds.rotated[w];
  }
#else
  const std::uint8_t* kind = c.zone_kind.data();
  for (std::uint32_t k = 0; k < m; ++k) {
    const float dx = cx - za[k], dy = cy - zb[k];
    const bool circle = dx * dx + dy * dy <= zc[k];
    const bool rect = (za[k] <= er) & (el <= zc[k]) & (zb[k] <= eb) & (et <= zd[k]);
    hits.put(k, kind[k] == 0 ? circle : (kind[k] == 2 || rect));
  }
#endif
  hits.keep_below(m);
  return hits;
}

// A shot that has hit goes to live 2 and stops counting, except with behaviour 3, which keeps
// hitting.
bool shot_counts(const PlayerShot& s) { return s.live == 1 || (s.live != 0 && s.behaviour == 3); }

// Grows `r` to hold the rectangle; a NaN bound is left out, as no test passes on it.
void reach_include(ReachBox& r, float left, float top, float right, float bottom) {
  if (left < r.left) r.left = left;
  if (top < r.top) r.top = top;
  if (right > r.right) r.right = right;
  if (bottom > r.bottom) r.bottom = bottom;
}

// Whether a box can meet something inside `r`: the overlap test of the candidates, on the
// bounds of all of them (a candidate met by the box lies inside `r`, so a box that misses `r`
// meets none).
bool reach_meets(const ReachBox& r, float left, float top, float right, float bottom) {
  return r.left <= right && left <= r.right && r.top <= bottom && top <= r.bottom;
}

// The least distance d from which every |dx| ≥ d gives dx·dx (rounded) above r2, so that
// dx·dx + dy·dy <= r2 fails; infinite when no such bound exists, NaN when nothing can pass.
float circle_reach(float r2) {
  if (!(r2 >= 0.0f)) return std::numeric_limits<float>::quiet_NaN();
  // An infinite squared radius admits any finite distance, so no finite bound would do.
  if (!(r2 < std::numeric_limits<float>::infinity())) return std::numeric_limits<float>::infinity();
  // Below 2^-64 the square could round to 0; from there on a few steps up find the bound.
  float d = std::max(std::sqrt(r2), 0x1p-64f);
  while (!(d * d > r2)) d = std::nextafter(d, std::numeric_limits<float>::infinity());
  // For r2 = 4 the root 2 squares to exactly 4, which is not above it, so the result is the next
  // float after 2.
  return d;
}

// Grows the circle-centre reach by a circle zone. The bounds are taken one float further out
// than their rounded value, which puts them beyond x ± d exactly: a centre outside them is at
// least d away on that axis (in the rounded difference too).
void include_circle(ShotHitReach& r, float x, float y, float r2) {
  const float d = circle_reach(r2);
  if (std::isnan(d)) return;
  const float inf = std::numeric_limits<float>::infinity();
  const float lo_x = std::nextafter(x - d, -inf), hi_x = std::nextafter(x + d, inf);
  const float lo_y = std::nextafter(y - d, -inf), hi_y = std::nextafter(y + d, inf);
  // A NaN bound would be ignored by reach_include and the zone lost from the filter, so the flag
  // forces the zone tests to run for every box instead.
  if (std::isnan(lo_x) || std::isnan(hi_x) || std::isnan(lo_y) || std::isnan(hi_y)) {
    r.zones_anywhere = true;
    return;
  }
  reach_include(r.circle_centres, lo_x, lo_y, hi_x, hi_y);
}

void cache_shot_box(ShotHitCache& c, std::uint32_t k, const PlayerShot& s) {
  c.left[k] = s.position.x - s.size.x / 2;
  c.top[k] = s.position.y - s.size.y / 2;
  c.right[k] = s.position.x + s.size.x / 2;
  c.bottom[k] = s.position.y + s.size.y / 2;
  // The reach only grows, so it holds the box this shot had before too.
  reach_include(c.reach.value.shots, c.left[k], c.top[k], c.right[k], c.bottom[k]);
}

// The live candidates of this frame: shots that count, and damage zones whose hit period lets
// them hit in this frame.
ShotHitCache& hit_cache(Player& p) {
  ShotHitCache& c = p.hit_cache;
  // The lists are built once and shared by all enemies tested in the same frame. A change to shots
  // or zones within that frame goes unseen until invalidate_hit_cache is called.
  if (c.valid && c.frame == p.frame && c.clock == p.state_timer) return c;
  c.valid = true;
  c.frame = p.frame;
  c.clock = p.state_timer;
  c.shots = 0;
  c.reach.value = ShotHitReach{};
  for (std::size_t i = 0; i < p.shots.size() && i < kPlayerShots; ++i) {
    if (!shot_counts(p.shots[i])) continue;
    cache_shot_box(c, c.shots, p.shots[i]);
    // The slot number is kept in one byte, so it can address at most 256 shots.
    c.index[c.shots++] = static_cast<std::uint8_t>(i);
  }
  c.zone_count = 0;
  ZoneKindBits& kinds = c.kinds.value;
  kinds = ZoneKindBits{};
  c.zones.resize(p.zones_a.size());
  for (std::size_t i = 0; i < p.zones_a.size(); ++i) {
    const CancelZone& z = p.zones_a[i];
    if (z.active != 1) continue;
    // With period 4 a zone hits when its frame count is 0, 4, 8 and so on; a period of 0 or less
    // hits every frame.
    if (z.period > 0 && z.frames % z.period != 0) continue;
    const std::uint32_t k = c.zone_count++;
    c.zones[k] = static_cast<std::uint16_t>(i);
    // The order of these cases must match zone_hits: radius first, then a zero angle.
    if (z.radius != 0.0f) {
      c.zone_kind[k] = 0;
      c.za[k] = z.center.x;
      c.zb[k] = z.center.y;
      c.zc[k] = z.radius * z.radius;
      include_circle(c.reach.value, c.za[k], c.zb[k], c.zc[k]);
      kinds.any_circle = true;
      if (k < kZoneSlots) kinds.circles[k / 64] |= std::uint64_t{1} << (k % 64);
    } else if (z.angle == 0.0f) {
      c.zone_kind[k] = 1;
      c.za[k] = z.center.x - z.size.x / 2;
      c.zb[k] = z.center.y - z.size.y / 2;
      c.zc[k] = z.center.x + z.size.x / 2;
      c.zd[k] = z.center.y + z.size.y / 2;
      reach_include(c.reach.value.rects, c.za[k], c.zb[k], c.zc[k], c.zd[k]);
      kinds.any_rect = true;
    } else {
      c.zone_kind[k] = 2;
      c.reach.value.zones_anywhere = true;
      if (k < kZoneSlots) kinds.rotated[k / 64] |= std::uint64_t{1} << (k % 64);
    }
  }
  return c;
}

}  // namespace

void invalidate_hit_cache(Player& p) { p.hit_cache.valid = false; }

std::int32_t shots_hit_enemy(Player& p, AnmManager& anm, ItemList* items, const EnemyBox& box,
                             std::int32_t& drop_counter, std::uint8_t& bomb_hit, EffectManager& effects,
                             GameRng& rng) {
  // While the state timer stands still nothing hits, and bomb_hit keeps its earlier value.
  if (p.state_timer.previous == p.state_timer.current) return 0;
  bomb_hit = 0;
  const float el = box.centre.x - box.size.x / 2, er = box.centre.x + box.size.x / 2;
  const float et = box.centre.y - box.size.y / 2, eb = box.centre.y + box.size.y / 2;
  std::int32_t d = 0;
  const std::int32_t step = p.shot_files[0].drop_step;
  ShotHitCache& cache = hit_cache(p);
  // The overlap tests of all candidates first, then only the shots that met the box, in order.
  const ShotHitReach& reach = cache.reach.value;
  // A box outside the joint bounds of all shots gets zero candidates, which skips the overlap
  // tests and the loop.
  const std::uint32_t n = reach_meets(reach.shots, el, et, er, eb) ? cache.shots : 0;
  const CandidateBits<kPlayerShots> hits = shot_overlaps(cache, n, el, et, er, eb);
  for (std::uint32_t k = hits.next(0); k < n; k = hits.next(k + 1)) {
    PlayerShot& s = p.shots[cache.index[k]];
    // Checked again because the list is older than the hits: a shot spent on an earlier enemy this
    // frame is still listed.
    if (!shot_counts(s)) continue;
    // These two behaviours hit only on even timer values, halving their rate.
    if ((s.behaviour == 4 || s.behaviour == 5) && (s.timer.current & 1)) continue;
    bool spark_at_enemy = false;
    if (s.hit_mode == 1 && s.live == 1) {
      // Drawn before the size lookup, so the generator advances the same way whether or not the
      // script scatters.
      const std::uint32_t ab = rng_next_u32(rng);
      if (auto k = scatter_size(s.vm.owner_tag)) {
        const float u = static_cast<float>(ab) * 2.3283064e-10f;
        // Spans −3π/4 to −π/4, a quarter turn centred on straight up.
        const float theta = u * 1.5707964f - 2.3561945f;
        s.size = {*k, *k};
        s.velocity = {6.0f * cos_f32(theta), 6.0f * sin_f32(theta)};
      }
      spark_at_enemy = true;
    } else if (s.hit_mode == 1) {
      if ((s.timer.current & 1) || ((p.frame & 2) && p.time_stop_char != 0)) continue;
      // Each further hit is weaker: 30 damage becomes 10, then 3, then 1, where it stays.
      s.damage = std::max<std::int16_t>(static_cast<std::int16_t>(s.damage / 3), 1);
      s.velocity = {s.velocity.x * 0.88f, s.velocity.y * 0.88f};
      spark_at_enemy = true;
    } else if (s.hit_mode == 2) {
      s.hits = yvex::wrap_add(s.hits, 1);
      // Counts in a byte shared with the zones below. Wrapping at 256 keeps the rhythm, since 256
      // is a multiple of both 8 and 4.
      p.hit_sparks = static_cast<std::uint8_t>(p.hit_sparks + 1);
      if (p.hit_sparks % 8 == 0) spark(effects, anm, rng, kSparkType, {s.position.x, box.centre.y, box.centre.z});
    }
    if (spark_at_enemy && s.timer.current % 6 == 0) spark(effects, anm, rng, kSparkType, box.centre);
    std::int32_t dmg = s.damage;
    if (p.bomb_active) dmg = std::max(dmg / 5, 1);
    // Spends damage gathered by earlier calls: with a step of 100 and a counter of 250, two rounds
    // leave 50. The counter falls even if no item appears, and the step > 0 test prevents an
    // endless loop.
    while (step > 0 && drop_counter >= step) {
      drop_counter -= step;
      if (p.gauge <= p.gauge_far_low && s.gauge_bonus < 0 && items)
        spawn_item(*items, anm, rng, p.power, static_cast<std::uint8_t>(p.state), s.position, kGaugeItemType, 0);
    }
    // A first hit switches the shot to its hit sprite, keeping its rotation over the restart. live
    // = 2 then stops further hits except for behaviour 3, which also keeps its full velocity.
    if (s.behaviour != 4 && s.behaviour != 5 && s.behaviour != 6 && s.live == 1) {
      const float rz = s.vm.rotation.z;
      const std::int32_t script = std::max<std::int32_t>(std::int32_t{s.script} + 11, 0);
      start_anm_vm(anm, rng, s.vm, 5, static_cast<std::uint64_t>(script));
      s.vm.owner_tag = static_cast<std::int16_t>(script);
      s.vm.rotation.z = rz;
      spark(effects, anm, rng, kSparkType, s.position);
      s.position.z = 0.1f;
      s.live = 2;
      if (s.behaviour != 3) s.velocity = {s.velocity.x * 0.125f, s.velocity.y * 0.125f};
    }
    // The hit may have changed the size, so the box is refreshed for enemies tested later in this
    // frame. This k is the candidate number, not the size of the same name above.
    cache_shot_box(cache, k, s);
    d = yvex::wrap_add(d, dmg);
  }
  // Only shot damage feeds the drop counter, at most 50 per call; it is added before the zones
  // contribute.
  drop_counter = yvex::wrap_add(drop_counter, std::min(d, 50));
  const float cx = box.centre.x, cy = box.centre.y;
  const bool zones_reach = reach.zones_anywhere || reach_meets(reach.rects, el, et, er, eb) ||
                          reach_meets(reach.circle_centres, cx, cy, cx, cy);
  const std::uint32_t m = zones_reach ? std::min<std::uint32_t>(cache.zone_count, kZoneSlots) : 0;
  const CandidateBits<kZoneSlots> zone_hit = zone_overlaps(cache, m, cx, cy, el, et, er, eb);
  for (std::uint32_t k = zone_hit.next(0); k < m; k = zone_hit.next(k + 1)) {
    // Rotated zones were marked without a test, so the exact one happens here.
    if (cache.zone_kind[k] == 2 && !zone_hits(p.zones_a[cache.zones[k]], box)) continue;
    CancelZone& z = p.zones_a[cache.zones[k]];
    if (z.active != 1) continue;
    const std::int32_t before = z.dealt;
    z.dealt = yvex::wrap_add(z.dealt, z.damage);
    // At the cap only the remainder counts: with a cap of 100, 95 dealt and damage 10, the enemy
    // takes 5. Damage then becomes 0, so later hits add nothing.
    if (z.cap > 0 && z.dealt >= z.cap) {
      d = yvex::wrap_add(d, z.cap - before);
      z.dealt = z.cap;
      z.damage = 0;
    } else {
      d = yvex::wrap_add(d, z.damage);
    }
    if (p.bomb_active) bomb_hit = 1;
    if (!z.quiet) {
      p.hit_sparks = static_cast<std::uint8_t>(p.hit_sparks + 1);
      if (p.hit_sparks % 4 == 0) spark(effects, anm, rng, 3, box.centre);
    }
  }
  // Adds 6 percent, rounded towards zero: 50 becomes 53, but 10 stays 10. The product is formed in
  // 64 bits so that it cannot overflow.
  if (p.gauge >= p.gauge_far_high) d = static_cast<std::int32_t>(std::int64_t{d} * 106 / 100);
  return d;
}

}  // namespace yvex_core
