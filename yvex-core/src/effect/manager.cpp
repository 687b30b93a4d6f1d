// The effect slots: a new and a reset manager, starting an effect with its per-type set-up,
// the ring allocation and the slots that enemies and their scripts hold.
#include <bit>
#include <cmath>

#include "effect/random.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"

namespace yvex_core {

// Indexed directly by effect type, so the order is the meaning. The size follows kLastEffectType:
// raising that without adding an entry here compiles and gives the new type script 0. Types may
// share a script, as 13 to 15 share 45.
const std::array<std::uint16_t, kLastEffectType + 1> kEffectScripts = {
    28, 29, 30,  31,  36, 37, 38, 39, 40, 41, 42,  // 0..10
    43, 44, 45,  45,  45, 0,  32, 33, 51, 56, 52,  // 11..21
    54, 104, 104, 35, 53, 34, 57, 58, 59, 60, 48,  // 22..32
    49, 50, 88,  88,  92, 71, 76, 81, 82, 83, 83,  // 33..43
    83, 83, 84,  72,  85, 86, 80, 73, 77, 88, 88,  // 44..54
    87, 96, 55,  100, 78, 102, 103, 75, 74, 77, 98,  // 55..65
};

// The types that set_up_type also passes to set_up_shape. The range has gaps (38, 47, 51 and 57
// are not in it), so it can't be tested by bounds.
bool is_shape_effect_type(std::uint8_t type) {
  switch (type) {
    case 35: case 36: case 37: case 39: case 40: case 41: case 42: case 43: case 44: case 45: case 46:
    case 48: case 49: case 50: case 52: case 53: case 54: case 55: case 56: case 58: case 59: case 64:
    case 65:
      return true;
    default:
      return false;
  }
}

// The owner tag -1 matches no entry of kEffectScripts, whose numbers start_effect stores in the
// same field.
AnmVm blank_effect_sprite() {
  AnmVm vm = empty_anm_vm();
  vm.owner_tag = -1;
  return vm;
}

EffectManager new_effect_manager() { return EffectManager{}; }

// Replaces the manager with a default one and carries over just what is moved or copied below. The
// screen effects stay because their tasks refer to them by index. The rest, including the ring
// cursor and the effect setting, returns to its default, so a caller that needs the setting stores
// it again afterwards.
void reset_effect_manager(EffectManager& manager) {
  EffectManager fresh;
  fresh.screen_effects = std::move(manager.screen_effects);
  fresh.player_pos = manager.player_pos;
  // The lists keep their storage, so a stage restart allocates nothing for them.
  for (std::size_t i = 0; i < kEffectPassLists; ++i) {
    fresh.pass_lists[i] = std::move(manager.pass_lists[i]);
    fresh.pass_lists[i].clear();
  }
  // Requests still waiting to be collected are dropped here; the list's storage is what survives.
  fresh.pending_screen_effects = std::move(manager.pending_screen_effects);
  fresh.pending_screen_effects.clear();
  manager = std::move(fresh);
}

namespace {

Effect& slot_of(EffectManager& manager, std::uint16_t slot) {
  if (slot >= manager.effects.size()) yvex::fatal("effect slot: index out of range");
  return manager.effects[slot];
}

// Types 3..11: a burst in a random direction that slows down and turns back.
void set_up_spark(Effect& e, GameRng& rng, float speed) {
  // Both draws come before the branch, so each spark type uses up the same draws, x first.
  const float u1 = rng_next_unit(rng);
  const float u2 = rng_next_unit(rng);
  float vx = 0, vy = 0, decay = 0;
  if (e.type == 3) {
    vx = (256.0f * u1 - 128.0f) * 4.0f / 33.0f;
    vy = (256.0f * u2 - 128.0f) * 4.0f / 33.0f;
    decay = 20.0f;
  } else {
    vx = (256.0f * u1 - 128.0f) / 12.0f;
    vy = (256.0f * u2 - 128.0f) / 12.0f;
    decay = 19.0f;
  }
  // Velocity and acceleration carry the same speed factor, so the time to stop is `decay` whatever
  // the speed. Type 3 with u1 = 1 and speed 1 gets vx = 128 × 4 / 33 ≈ 15.5 and an x acceleration
  // of about -0.78, which cancels it after 20 units of time.
  e.vel = {vx * speed, vy * speed, 0.0f};
  e.acc = {-vx / decay * speed, -vy / decay * speed, 0.0f};
}

// Type 19: a leaf drifting through the 3D scene. The draws are taken in pairs in an order that
// is not the order of their use; replays depend on it.
void set_up_leaf(Effect& e, const EffectManager& m, GameRng& rng, float speed) {
  // Index 0 stays unused, so d[n] is the nth draw. With all twenty taken up front, the lines below
  // can be reordered without changing which draw feeds which value.
  std::array<std::uint16_t, 21> d{};
  for (std::size_t i = 1; i <= 20; ++i) d[i] = rng_next(rng);
  const Vec3f eye = m.camera.eye;
  const Vec3f look = m.camera.look;
  const float ua = pair_unit(d[1], d[2]);
  const float ub = pair_unit(d[3], d[4]);
  e.pos.x = eye.x + look.x / 2.0f + 120.0f * ua - 60.0f;
  e.pos.y = eye.y + look.y / 2.0f + 200.0f * ub - 100.0f;
  const float jx = 0.06f * pair_unit(d[7], d[8]) - 0.03f;
  const float ax = 0.0002f * pair_unit(d[13], d[14]) - 0.0001f;
  const float ay = 0.0002f * pair_unit(d[15], d[16]) - 0.0001f;
  const float jy = 0.06f * pair_unit(d[9], d[10]) - 0.03f;
  e.pos.z = eye.z + look.z / 2.0f + 100.0f * pair_unit(d[5], d[6]) - 100.0f;
  const float jz = 0.03f + 0.1f * pair_unit(d[11], d[12]);
  e.rotation = kTwoPi * pair_unit(d[17], d[18]) - kPi;
  e.spin = 0.0314159f * pair_unit(d[19], d[20]) - 0.015708f;
  e.vel = {(e.params[0] + jx) * speed, (e.params[1] + jy) * speed, (e.params[2] + jz) * speed};
  e.acc = {ax * speed, ay * speed, 0.0f};
}

// Types 51 and 63: petals around the look point. Each pair gives one signed or unit value; the
// game speed scales the motion.
void set_up_petal(Effect& e, const EffectManager& m, GameRng& rng, float speed) {
  // Each draw has a statement of its own because C++ leaves the order of operands and function
  // arguments largely open. Moving one of these lines changes every value drawn after it.
  const float x_off = 60.0f * rng_signed(rng);
  const float s2 = rng_signed(rng);
  // With s2 in [-1, 1], type 51 lands between -150 and 50 and type 63 between -400 and 0.
  const float y_off = e.type == 51 ? 100.0f * s2 - 50.0f : 200.0f * s2 - 200.0f;
  const float z_off = 100.0f * rng_next_unit(rng) - 100.0f;
  const float jx = 0.001f * rng_signed(rng);
  const float jy = 0.03f * rng_signed(rng);
  const float jz = -0.1f * rng_next_unit(rng) - 0.3f;
  const float ax = 0.0001f * rng_signed(rng);
  const float ay = 0.0001f * rng_signed(rng);
  const Vec3f eye = m.camera.eye;
  const Vec3f look = m.camera.look;
  e.pos = {eye.x + look.x / 2.0f + x_off, eye.y + look.y / 2.0f + y_off, eye.z + look.z / 2.0f + z_off};
  // Type 63 ignores params[1] and uses a fixed base speed in y.
  const float b = e.type == 51 ? e.params[1] : 0.4f;
  e.vel = {(e.params[0] + jx) * speed, (b + jy) * speed, (e.params[2] + jz) * speed};
  e.acc = {ax * speed, ay * speed, -0.0003f * speed};
  e.follow = {-9999.0f, 0.0f, 0.0f};
}

// The parameters and the default segment count go in first, then the switch overrides them for the
// types it names, so the order matters. For type 48 the radius and width from the request are both
// replaced, and just the angle in params[0] still counts.
void set_up_shape(Effect& e, const EffectDesc& desc) {
  e.origin = desc.position;
  e.angle = e.params[0];
  e.radius = e.params[1];
  e.width = e.params[2];
  e.segments = e.type == 41 ? 48 : e.type == 50 ? 32 : 24;
  if (e.type == 56 || e.type == 58 || e.type == 65) e.bullet_pass = 1;
  switch (e.type) {
    case 36: e.segments = 44; e.width = 4; break;
    case 37: e.segments = 54; e.width = 6; break;
    case 42: e.segments = 64; e.waves = 5; e.width = 8; break;
    case 43: e.segments = 48; e.width = 8; e.tilt = kPi / 4.0f; break;
    case 44: e.segments = 48; e.width = 8; e.tilt = -kPi / 4.0f; break;
    case 45: e.segments = 8; e.width = 8; break;
    case 46: e.segments = 12; e.width = 32; break;
    case 48: e.segments = 48; e.radius = 192; e.width = 3; e.radius2 = 0.0001f; e.tilt = kPi / 2.0f; break;
    default: break;
  }
}

// The per-type set-up after the sprite has started.
void set_up_type(Effect& e, const EffectManager& m, GameRng& rng, const EffectDesc& desc, float speed) {
  const std::uint8_t t = e.type;
  // Sparks can return early because none of them is a shape type or needs the sprite rotation set
  // at the end.
  if (t >= 3 && t <= 11) {
    set_up_spark(e, rng, speed);
    return;
  }
  switch (t) {
    case 13: case 14: case 15:
      e.mode = effect_mode::kRing;
      e.origin = e.pos;
      break;
    case 17: case 18: case 27: {
      e.origin = e.pos;
      const float theta = kTwoPi * rng_next_unit(rng) - kPi;
      e.dir = {cos_f32(theta), sin_f32(theta), 0.0f};
      e.duration = t == 17 ? 60 : t == 18 ? 240 : 120;
      break;
    }
    case 21: case 26: {
      e.origin = e.pos;
      // A first parameter of -990 or less asks for a random direction; anything above is the angle
      // itself. A given angle skips one draw, so the two cases leave the generator in different
      // states.
      const float theta = e.params[0] <= -990.0f ? kTwoPi * rng_next_unit(rng) - kPi : wrap_angle(e.params[0]);
      // `dir` is not a unit vector here: k stretches it to a length between 1 and 2.5.
      const float k = 1.0f + 1.5f * rng_next_unit(rng);
      e.dir = {k * cos_f32(theta), k * sin_f32(theta), 0.0f};
      break;
    }
    case 22: case 23: case 24: case 25:
      // These types ignore the requested position and start at the player position held by the
      // manager.
      e.pos = m.player_pos;
      break;
    case 60: case 61: {
      const double p0 = e.params[0];
      // Starts 256 units from the requested position in the direction params[0], turned a quarter
      // further. With params[0] = 0 the effect begins at x + 256 with a spin of π/2. The sum is
      // made in double and rounded to float once.
      e.pos.x = static_cast<float>(static_cast<double>(e.pos.x) + 256.0 * std::cos(p0));
      e.pos.y = static_cast<float>(static_cast<double>(e.pos.y) + 256.0 * std::sin(p0));
      e.spin = e.params[0] + kPi / 2.0f;
      break;
    }
    case 19:
      e.mode = effect_mode::kParticle3d;
      set_up_leaf(e, m, rng, speed);
      break;
    case 51: case 63:
      e.mode = effect_mode::kParticle3d;
      set_up_petal(e, m, rng, speed);
      break;
    default:
      break;
  }
  if (is_shape_effect_type(t)) set_up_shape(e, desc);
  if (t == 60 || t == 61 || t == 19) {
    // The sprite was started before these angles were worked out, so they are copied to it now and
    // the flag marks the rotation as changed.
    e.sprite.rotation.z = t == 19 ? e.rotation : e.spin;
    e.sprite.flags |= anm_flag::kRotationChanged;
  }
}

}  // namespace

// Overwrites the slot whatever it held, so callers choose a slot they may lose. The sprite's
// script starts before the per-type set-up because both are handed the same generator and the
// set-up writes to the started sprite. A type above kLastEffectType starts no script but still
// leaves the slot active.
void start_effect(EffectManager& manager, AnmManager& anm, GameRng& rng, std::uint16_t slot, const EffectDesc& desc) {
  Effect& e = slot_of(manager, slot);
  e = Effect{};
  e.pos = desc.position;
  e.params = desc.params;
  e.active = 1;
  e.type = desc.type;
  if (desc.type <= kLastEffectType) {
    e.sprite.owner_tag = static_cast<std::int16_t>(kEffectScripts[desc.type]);
    e.sprite.pos = {};
    e.sprite.pos_offset = {};
    start_anm_vm(anm, rng, e.sprite, 6, kEffectScripts[desc.type]);
  }
  if (desc.no_quad_flag != 0) e.sprite.flags |= anm_flag::kNoQuadFlag;
  // Set after the script start, so the requested colour is the one that stands.
  e.sprite.colour = desc.colour;
  e.sprite.pos_offset = {};
  set_up_type(e, manager, rng, desc, anm.time_scale);
}

// Finds the next inactive ring slot, going on from where `search` stopped, so one search looks at
// a slot at most once over several calls. With the cursor at 5 and slots 5 and 6 busy, it returns
// 7 and moves the cursor to 8. The slot is not marked active; the caller must start an effect in
// it. `effects` must hold at least kEffectRingSlots entries.
std::optional<std::uint16_t> take_ring_slot(EffectManager& manager, RingSearch& search) {
  if (search.examined == 0) search.next = manager.ring_cursor % kEffectRingSlots;
  while (search.examined < kEffectRingSlots) {
    const std::uint64_t c = search.next;
    search.next = (c + 1) % kEffectRingSlots;
    search.examined += 1;
    if (manager.effects[c].active == 0) {
      // The cursor moves on success alone; a full ring leaves it where it was.
      manager.ring_cursor = search.next;
      return static_cast<std::uint16_t>(c);
    }
  }
  return std::nullopt;
}

std::optional<std::uint16_t> take_ring_slot(EffectManager& manager) {
  RingSearch search;
  return take_ring_slot(manager, search);
}

std::optional<std::uint16_t> start_ring_effect(EffectManager& manager, AnmManager& anm, GameRng& rng,
                                               const EffectDesc& desc) {
  auto slot = take_ring_slot(manager);
  if (slot) start_effect(manager, anm, rng, *slot, desc);
  return slot;
}

// Starts up to three copies at one position. The shared search limits the work to one turn of the
// ring, so a ring with a single free slot gives one copy.
void start_effect_in_ring(EffectManager& manager, AnmManager& anm, GameRng& rng, std::uint8_t type, Vec3f position) {
  RingSearch search;
  for (int i = 0; i < 3; ++i) {
    auto slot = take_ring_slot(manager, search);
    if (!slot) break;
    EffectDesc desc;
    desc.position = position;
    desc.type = type;
    start_effect(manager, anm, rng, *slot, desc);
  }
}

std::optional<std::uint16_t> first_free_held_slot(const EffectManager& manager) {
  for (std::uint16_t s = effect_slot::kHeldFirst; s <= effect_slot::kHeldLast && s < manager.effects.size(); ++s) {
    if (manager.effects[s].active == 0) return s;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> start_held_effect(EffectManager& manager, AnmManager& anm, GameRng& rng,
                                               std::optional<std::uint16_t> previous, const EffectDesc& desc) {
  // Freed before the search, so the old slot can be taken again when the other held slots are
  // busy. The result is the lowest free slot and may differ from `previous`, so the caller must
  // keep the returned value.
  if (previous) slot_of(manager, *previous).active = 0;
  auto slot = first_free_held_slot(manager);
  if (slot) start_effect(manager, anm, rng, *slot, desc);
  return slot;
}

void detach_held_effect(EffectManager& manager, std::optional<std::uint16_t> slot) {
  if (!slot || *slot >= manager.effects.size()) return;
  Effect& e = manager.effects[*slot];
  // The slot stays active: the sprite is left an interrupt instead of being cut off. An empty or
  // out-of-range slot is ignored, where slot_of would end in a fatal error.
  if (e.active != 0) e.sprite.pending_interrupt = 3;
}

void start_native_effects(EffectManager& manager, AnmManager& anm, GameRng& rng, std::uint8_t type,
                          std::uint16_t script, Vec3f position) {
  if (manager.effects.size() <= effect_slot::kNativeB) return;
  EffectDesc desc;
  desc.position = position;
  desc.type = type;
  desc.no_quad_flag = 1;
  start_effect(manager, anm, rng, effect_slot::kNativeA, desc);
  start_effect(manager, anm, rng, effect_slot::kNativeB, desc);
  Effect& b = manager.effects[effect_slot::kNativeB];
  if (b.active == 0) return;
  b.sprite.owner_tag = static_cast<std::int16_t>(script);
  b.sprite.pos = {};
  b.sprite.pos_offset = {};
  // B was already started with its type's script; this starts it again with the caller's, after
  // start_effect so that it is not overwritten.
  start_anm_vm(anm, rng, b.sprite, 6, script);
}

void stop_native_effects(EffectManager& manager) {
  for (std::uint16_t s : {effect_slot::kNativeA, effect_slot::kNativeB}) {
    // Tests for exactly 1, so a slot with another non-zero state is left as it is.
    if (s < manager.effects.size() && manager.effects[s].active == 1) manager.effects[s].active = 0;
  }
}

void push_quad_cross(float x, float y, float size, float angle, float height, std::int32_t zone_a_frames,
                     std::int32_t zone_a_period, std::int32_t zone_b_frames, std::vector<ZoneRequest>& requests) {
  // The f32 just below 1/√2, as the game stores it.
  const float r = size * std::bit_cast<float>(0x3F3504F2u);
  // The four centres lie on the diagonals, r away from (x, y). With angle 0 and size 100, r ≈ 70.7
  // and the first centre is about (x + 50, y + 50).
  float a = angle + kPi / 4.0f;
  for (int i = 0; i < 4; ++i) {
    if (a >= kPi) a -= kTwoPi;
    const float c = cos_f32(a);
    const float s = sin_f32(a);
    // Advanced after the sine and cosine are taken but before the zone is filled, so the zone's
    // angle is a quarter turn ahead of its centre's direction: 135° for the centre at 45°. The
    // same value then places the next centre.
    a = wrap_angle(a + kPi / 2.0f);
    CancelZone zone;
    zone.center = {x + r * c, y + r * s};
    zone.size = {8.0f * r, 4.0f * height};
    zone.angle = a;
    zone.frames = zone_a_frames;
    zone.value = 6;
    zone.damage = 60;
    zone.period = zone_a_period;
    zone.active = 1;
    requests.push_back(ZoneRequest{1, zone});
    // The second request uses the same zone again: centre, angle, value and active flag carry
    // over, while width, frames, damage and period are replaced. The loop adds eight requests in
    // all.
    zone.size = {4.0f * r, 4.0f * height};
    zone.frames = zone_b_frames;
    zone.damage = 0;
    zone.period = 1;
    requests.push_back(ZoneRequest{0, zone});
  }
}

}  // namespace yvex_core
