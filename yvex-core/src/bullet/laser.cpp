// Lasers: starting one, the laser pass of the frame step, the beam's contact and graze test,
// and the cancel that ends them.
#include <algorithm>
#include <array>
#include <cmath>

#include "bullet/internal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {
namespace {

// The flare sprite after 146 for colours 0..15; any other colour takes the first.
constexpr std::array<std::int64_t, 16> kFlareSprite{0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0};
constexpr std::int64_t kFlareBase = 146;
// Sprite flags of the flare: shown, live, rotation asked for, additive.
constexpr std::uint32_t kFlareFlags = 23;
// The item spacing along a cancelled beam.
constexpr float kBeamItemStep = 32.0f;
// A beam never drops more items than the item store holds: past that the store is full, and a
// script-made huge length would otherwise walk millions of points.
constexpr std::uint32_t kMostBeamItems = 2096;
// A tail this far out has left every view of the field.
constexpr float kTailGone = 640.0f;

AnmVm flare_sprite(const AnmManager& anm, std::uint16_t colour) {
  AnmVm vm;
  reset_anm_vm(vm);
  vm.slot = static_cast<std::uint16_t>(kBulletAnmSlot);
  const std::int64_t m = colour < kFlareSprite.size() ? kFlareSprite[colour] : 0;
  (void)set_vm_sprite(anm, vm, kFlareBase + m);
  vm.flags = kFlareFlags;
  vm.scale = Vec2f{1.0f, 1.0f};
  vm.colour = 0xFFFFFFFFu;
  return vm;
}

// The beam's rectangle against the player's hit box, both grown by `margin`, in the beam's
// frame. Every comparison must hold: a NaN beam touches nothing.
bool beam_overlaps(const Player& player, Vec2f centre, Vec2f size, Vec2f origin, float angle, float margin) {
  const Vec2f d = direction(angle);
  const float dx = player.position.x - origin.x, dy = player.position.y - origin.y;
  const float px = origin.x + (dx * d.x + dy * d.y);
  const float py = origin.y + (dx * -d.y + dy * d.x);
  const float q = player.shot_files[0].hit_size / 2.0f;
  return centre.x - size.x / 2.0f - margin <= px + q && px - q <= centre.x + size.x / 2.0f + margin &&
         centre.y - size.y / 2.0f - margin <= py + q && py - q <= centre.y + size.y / 2.0f + margin;
}

std::uint8_t rising_alpha(const Laser& l) {
  if (l.grow_time <= 0) return 255;
  const float t = static_cast<float>(l.laser_clock.current) + l.laser_clock.fraction;
  const float a = t * 255.0f / static_cast<float>(l.grow_time);
  return static_cast<std::uint8_t>(std::isnan(a) ? 0.0f : std::clamp(std::trunc(a), 0.0f, 255.0f));
}

void set_alpha(AnmVm& vm, std::uint8_t a) { vm.colour = (vm.colour & 0x00FFFFFFu) | (std::uint32_t{a} << 24); }

// One laser's frame, with its length after the head moved.
struct Beam {
  float len = 0;
  float hit_len = 0;
  float hit_width = 0;
};

Vec2f beam_centre(const Laser& l, float len) { return Vec2f{l.origin.x + l.tail_offset + len / 2.0f, l.origin.y}; }

bool beam_touches(const Laser& l, const Beam& b, const Player& player) {
  return beam_overlaps(player, beam_centre(l, b.len), Vec2f{b.hit_len, b.hit_width}, Vec2f{l.origin.x, l.origin.y},
                       l.angle, 0.0f);
}

float clock_time(const FrameClock& c) { return static_cast<float>(c.current) + c.fraction; }

// Width mode: the drawn width follows the current width. The hit length (not the width) takes
// half of it, as the game does: replays rest on that collision.
void show_current_width(Laser& l, Beam& b) {
  l.beam.scale.x = l.current_width / 16.0f;
  b.hit_len = l.current_width / 2.0f;
}

void grow(Laser& l, Beam& b, Player& player, AnmManager& anm, Sys& sys) {
  const std::int32_t t = l.laser_clock.current;
  if ((l.laser_flags & laser_flag::kFade) != 0) {
    set_alpha(l.beam, rising_alpha(l));
  } else {
    const bool widening = t > l.grow_time - std::min(l.grow_time, 30);
    l.current_width = widening ? l.width * clock_time(l.laser_clock) / static_cast<float>(l.grow_time) : 1.2f;
    show_current_width(l, b);
  }
  if (t >= l.hit_start_time && beam_touches(l, b, player)) player_hit(player, anm, sys);
  if (t >= l.grow_time) {
    l.laser_clock = kFreshClock;
    l.state = 1;
    l.current_width = l.width;
  }
}

std::uint8_t shine(BulletManager& m, Laser& l, const Beam& b, Player& player, AnmManager& anm, Sys& sys) {
  const std::int32_t t = l.laser_clock.current;
  const std::uint8_t n =
      laser_hits_player(player, beam_centre(l, b.len), Vec2f{b.hit_len, b.hit_width}, Vec2f{l.origin.x, l.origin.y},
                        l.angle, t % 20 == 0, m.enemy_flag_a, m.enemy_flag_b, anm, sys);
  if (t >= l.active_time) {
    l.laser_clock = kFreshClock;
    l.state = 2;
    if (l.shrink_time == 0) l.active = 0;
  }
  return n;
}

void fade_out(Laser& l, Beam& b, Player& player, AnmManager& anm, Sys& sys) {
  const std::int32_t t = l.laser_clock.current;
  if ((l.laser_flags & laser_flag::kFade) != 0) {
    // Rises again over the grow time, not the shrink time.
    set_alpha(l.beam, rising_alpha(l));
  } else if (l.shrink_time > 0) {
    l.current_width = l.width - clock_time(l.laser_clock) * l.width / static_cast<float>(l.shrink_time);
    show_current_width(l, b);
  }
  if (t < l.end_time && beam_touches(l, b, player)) player_hit(player, anm, sys);
  if (t >= l.shrink_time) l.active = 0;
}

// The head runs out, the tail follows at most the maximum length behind; answers the length.
float move_beam(Laser& l, float s) {
  l.head_offset += l.speed * s;
  if (l.head_offset - l.tail_offset > l.max_length) l.tail_offset = std::max(0.0f, l.head_offset - l.max_length);
  if (l.tail_offset < 0.0f) l.tail_offset = 0.0f;
  const float len = l.head_offset - l.tail_offset;
  AnmVm& vm = l.beam;
  if (vm.sprite_size.x != 0.0f && vm.sprite_size.y != 0.0f) {
    vm.scale = Vec2f{l.width / vm.sprite_size.x, len / vm.sprite_size.y};
  }
  vm.rotation.z = wrap_angle(l.angle + kPi / 2.0f);
  vm.flags |= anm_flag::kRotationChanged | anm_flag::kScaleChanged;
  return len;
}

void laser_step(BulletManager& m, Laser& l, AnmManager& anm, Player& player, Sys& sys, ItemSink* items) {
  const float s = anm.time_scale;
  Beam b;
  b.len = move_beam(l, s);
  b.hit_len = l.tail_offset > 0.0f ? 0.7f * b.len : b.len;
  b.hit_width = l.width / 2.0f;
  std::uint8_t n = 0;
  // A state change runs the next state's step in the same frame, from its clock's start.
  if (l.state == 0) grow(l, b, player, anm, sys);
  if (l.state == 1) n = shine(m, l, b, player, anm, sys);
  if (l.active != 0 && l.state == 2) fade_out(l, b, player, anm, sys);
  if (l.active != 0) {
    if (l.tail_offset >= kTailGone) {
      l.active = 0;
    } else {
      tick_clock(l.laser_clock, s);
      (void)run_anm_vm(l.beam, anm, sys.rng);
    }
  }
  clear_homing_after_hit(player, items);
  for (std::uint8_t i = 0; i < n && items; ++i) {
    items->spawn_item(anm, sys.rng, player.power, static_cast<std::uint8_t>(player.state), player.position, 10, 0);
  }
}

void drop_beam_items(const Laser& l, AnmManager& anm, GameRng& rng, float power, std::uint8_t player_state, bool forced,
                     ItemSink& items) {
  if (forced) items.spawn_item(anm, rng, power, player_state, l.origin, 6, 1);
  const Vec2f d = direction(l.angle);
  float x = l.tail_offset;
  for (std::uint32_t n = 0; x < l.head_offset && n < kMostBeamItems; ++n) {
    items.spawn_item(anm, rng, power, player_state, Vec3f{l.origin.x + x * d.x, l.origin.y + x * d.y, 0.0f}, 6, 1);
    const float next = x + kBeamItemStep;
    // From 2^29 on a step of 32 no longer moves a float.
    if (!(next > x)) break;
    x = next;
  }
}

}  // namespace

void clear_homing_after_hit(Player& player, ItemSink* items) {
  if (player.hit_this_frame == 0) return;
  player.hit_this_frame = 0;
  if (items) items->drop_homing_items();
}

std::optional<std::uint16_t> start_laser(BulletManager& m, AnmManager& anm, GameRng& rng, const LaserSpec& spec) {
  if (m.cancel_countdown > 0 && (spec.laser_flags & laser_flag::kProtected) == 0) return std::nullopt;
  const auto it = std::find_if(m.lasers.begin(), m.lasers.end(), [](const Laser& l) { return l.active != 1; });
  if (it == m.lasers.end()) return std::nullopt;
  Laser& l = *it;
  l = Laser{};
  const std::int32_t script = std::max(spec.sprite, -10) + 10;
  start_anm_vm(anm, rng, l.beam, kBulletAnmSlot, static_cast<std::uint64_t>(script));
  if (l.beam.has_sprite != 0) show_sprite_offset(anm, l.beam, spec.colour);
  l.flare = flare_sprite(anm, spec.colour);
  l.origin = spec.origin;
  l.angle = spec.angle;
  l.tail_offset = spec.tail_offset;
  l.head_offset = spec.head_offset;
  l.max_length = spec.max_length;
  l.width = spec.width;
  l.speed = spec.speed;
  l.grow_time = spec.grow_time;
  l.hit_start_time = spec.hit_start_time;
  l.active_time = spec.active_time;
  l.shrink_time = spec.shrink_time;
  l.end_time = spec.end_time;
  l.laser_flags = spec.laser_flags;
  l.colour = spec.colour;
  l.laser_clock = kFreshClock;
  l.active = 1;
  l.source_flag = 0;
  l.state = spec.grow_time == 0 ? 1 : 0;
  l.current_width = spec.grow_time == 0 ? spec.width : 0.0f;
  return static_cast<std::uint16_t>(it - m.lasers.begin());
}

void laser_pass(BulletManager& m, AnmManager& anm, Player& player, Sys& sys, ItemSink* items) {
  for (Laser& l : m.lasers) {
    if (l.active != 0) laser_step(m, l, anm, player, sys, items);
  }
}

std::uint8_t laser_hits_player(Player& player, Vec2f centre, Vec2f size, Vec2f origin, float angle, bool graze_allowed,
                               std::uint8_t flag_a, std::uint8_t flag_b, AnmManager& anm, Sys& sys) {
  if (beam_overlaps(player, centre, size, origin, angle, 0.0f)) {
    player_hit(player, anm, sys);
    return 0;
  }
  if (!graze_allowed || !beam_overlaps(player, centre, size, origin, angle, 48.0f)) return 0;
  if (player.state == PlayerState::Appearing || player.state == PlayerState::Dying) return 0;
  const std::uint32_t n = player_graze(player, player.position.x, player.position.y, 1, flag_a, flag_b, anm, sys);
  return static_cast<std::uint8_t>(n);
}

void cancel_lasers(BulletManager& m, AnmManager& anm, GameRng& rng, float power, std::uint8_t player_state,
                   std::int32_t mode, bool with_items, bool forced, ItemSink* items) {
  const bool every = forced || mode == 4;
  for (Laser& l : m.lasers) {
    if (l.active == 0 || (!every && (l.laser_flags & laser_flag::kProtected) != 0)) continue;
    if (l.state < 2) {
      l.state = 2;
      l.laser_clock = kFreshClock;
      l.width = l.current_width;
      if (with_items && items) drop_beam_items(l, anm, rng, power, player_state, forced, *items);
    }
    l.end_time = 0;
  }
}

}  // namespace yvex_core
