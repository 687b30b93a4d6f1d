// The eight characters' bombs: orbs, rings, beams, the thrown option, knives, the option
// cross, the slash and the spirals.
#include "chars.hpp"

#include <algorithm>
#include <cmath>

#include "../player_fx.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"

namespace yvex_core::bomb_chars {

using namespace pfx;

namespace {

// Checked access into bomb_parts: an index past the end goes to yvex::fatal before the element is
// touched.
BombPart& part(Player& p, std::size_t i) {
  if (i >= p.bomb_parts.size()) yvex::fatal("bomb part: index out of range");
  return p.bomb_parts[i];
}

// Parts store zone indices, not pointers, so the zone is looked up and range-checked again at each
// use.
CancelZone& zone(std::vector<CancelZone>& zones, std::uint64_t i) {
  if (i >= zones.size()) yvex::fatal("zone: index out of range");
  return zones[i];
}

// Moves just the centres; radius, damage and lifetime stay as they were set. A part without links
// is left alone, so this may be called after drop_zones.
void zones_follow(Player& p, BombPart& b) {
  if (b.has_zone_a == 1) {
    CancelZone& z = zone(p.zones_a, b.zone_a);
    z.center.x = b.pos.x;
    z.center.y = b.pos.y;
  }
  if (b.has_zone_b != 0) {
    CancelZone& z = zone(p.zones_b, b.zone_b);
    z.center.x = b.pos.x;
    z.center.y = b.pos.y;
  }
}

// Switches the linked zones off before clearing the links. Without the clearing, a later
// zones_follow would drag whatever zone had since taken over the slot.
void drop_zones(Player& p, BombPart& b) {
  if (b.has_zone_a == 1) zone(p.zones_a, b.zone_a).active = 0;
  if (b.has_zone_b == 1) zone(p.zones_b, b.zone_b).active = 0;
  b.has_zone_a = 0;
  b.has_zone_b = 0;
}

// Takes the zones_a index first and the zones_b index second. Both are plain integers, so swapped
// arguments would compile and tie the part to unrelated zones.
void link(BombPart& b, std::uint64_t za, std::uint64_t zb) {
  b.has_zone_a = 1;
  b.zone_a = za;
  b.has_zone_b = 1;
  b.zone_b = zb;
}

// origin + r·(cos a, sin a): the product in double precision, rounded, then added in f32.
Vec2f orbit_at(Vec3f origin, float r, float a) {
  const double rd = r, ad = a;
  return {origin.x + static_cast<float>(rd * std::cos(ad)), origin.y + static_cast<float>(rd * std::sin(ad))};
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Puts a zone in zones_b and returns its index. Callers that need the zone to travel keep the
// index through link; others drop it and place a new zone with frames = 0 as they go.
std::uint64_t cancel_circle(Player& p, Vec2f at, float r, std::int32_t frames, float growth = 0) {
  CancelZone z = circle_zone(at, r);
  z.frames = frames;
  z.radius_growth = growth;
  return put_zone(p.zones_b, z);
}

// Counterpart of cancel_circle for zones_a, the list whose zones carry damage. The index it
// returns is meaningful only for zones_a. The quiet flag and growth default to off.
std::uint64_t damage_circle(Player& p, Vec2f at, float r, std::int32_t frames, std::int32_t dmg, std::int32_t cap,
                            std::int32_t period, bool quiet = false, float growth = 0) {
  CancelZone z = damaging(circle_zone(at, r), dmg, cap, period);
  z.frames = frames;
  z.radius_growth = growth;
  z.quiet = quiet ? 1 : 0;
  return put_zone(p.zones_a, z);
}

// The point is the middle of the rectangle: callers pass half the height as y to cover a column
// from 0 down to that height.
std::uint64_t cancel_rect(Player& p, Vec2f at, float w, float h, std::int32_t frames) {
  CancelZone z = rect_zone(at, w, h);
  z.frames = frames;
  return put_zone(p.zones_b, z);
}

// Has no cap parameter and hands damaging a 0 in its place, unlike damage_circle.
std::uint64_t damage_rect(Player& p, Vec2f at, float w, float h, std::int32_t frames, std::int32_t dmg,
                          std::int32_t period, bool quiet) {
  CancelZone z = damaging(rect_zone(at, w, h), dmg, 0, period);
  z.frames = frames;
  z.quiet = quiet ? 1 : 0;
  return put_zone(p.zones_a, z);
}

// Ignores the result of run_anm_vm. Code that must know when a script has ended calls run_anm_vm
// directly, as orbs_death and spirals do.
void run_if_present(AnmVm& vm, AnmManager& anm, GameRng& rng) {
  if (vm_present(vm)) run_anm_vm(vm, anm, rng);
}

// ---- character 0 ----

void launch_bomb_orbs(Player& p, AnmManager& anm, GameRng& rng) {
  // Starts at -pi and steps by 2*pi/16 (22.5 degrees), so the sixteen orbs divide the full circle
  // evenly.
  float angle = -3.1415927f;
  for (std::size_t i = 0; i < 16; ++i) {
    BombPart& b = part(p, i);
    const std::uint64_t zb = cancel_circle(p, xy(p.position), 96.0f, 200);
    // The 200 given as cap is also the dealt total at which orbs_normal bursts the orb; change the
    // two together.
    const std::uint64_t za = damage_circle(p, xy(p.position), 64.0f, 200, 5, 200, 2, true);
    restart_zeroed(anm, rng, b.sprite, 5, 19);
    b.angle = angle;
    angle += 0.3926991f;
    // The origin is fixed at launch, so the orbs go on circling this point even if the player
    // moves away.
    b.pos = b.origin = p.position;
    b.radius = 0.0f;
    b.state = 1;
    link(b, za, zb);
  }
}

// Ends an orb's flight and sets off its blast. The old zones are released before the new ones are
// placed, which lets a blast zone reuse the orb's slot. The blast zones are not linked to the
// part, so zones_follow no longer moves them.
void explode_bomb_part(Player& p, AnmManager& anm, std::size_t i, bool big, Sys& sys) {
  BombPart& b = part(p, i);
  if (b.has_zone_a) {
    b.has_zone_a = 0;
    zone(p.zones_a, b.zone_a).active = 0;
  }
  const std::uint64_t had_b = b.has_zone_b;
  b.has_zone_b = 0;
  if (had_b == 1) zone(p.zones_b, b.zone_b).active = 0;
  cancel_circle(p, xy(p.position), 64.0f, 30, 4.2666669f);
  // The big blast deals 25 with a cap of 50 over 15 frames; the other deals 500 with a cap
  // argument of 0 over 12.
  if (big) damage_circle(p, xy(b.pos), 64.0f, 15, 25, 50, 5, false, 8.5333338f);
  else damage_circle(p, xy(b.pos), 64.0f, 12, 500, 0, 4, false, 12.8f);
  // One search object serves all eight requests. When no slot is left the loop stops, and the
  // burst simply shows fewer effects.
  RingSearch search;
  for (int k = 0; k < 8; ++k) {
    auto slot = take_ring_slot(sys.effects, search);
    if (!slot) break;
    start_effect(sys.effects, anm, sys.rng, *slot, desc(6, b.pos, 0xFFFFFFFF));
  }
  // State 2 takes the part out of the steering and orbit code, which handle state 1, while its
  // sprite keeps running because the state is not 0.
  b.state = 2;
  b.sprite.pending_interrupt = 1;
  sound(sys, 15, field_pan(b.pos.x));
  push_screen_effect(sys.effects, 1, 16, 8, 0, 0);
}

// ARGB colours, all with alpha 0x8F. The modulus in star must equal this array's length.
constexpr std::array<std::uint32_t, 7> kStarColours{0x8FFFFFFF, 0x8F0000FF, 0x8FFF00FF, 0x8FFF0000,
                                                    0x8FFFFF00, 0x8F00FF00, 0x8F00FFFF};

// Runs in two phases. Before frame 40 the orbs spiral out around their origin; from frame 40 they
// chase a target until they burst. The radius field changes meaning between the phases: first
// orbit radius, then current speed.
void orbs_normal(Player& p, AnmManager& anm, Sys& sys) {
  const FrameClock& t = p.bomb_timer;
  const float s = anm.time_scale;
  if (p.bomb_parts.size() < 16) yvex::fatal("bomb parts: index out of range");
  if (t.current < 40) {
    for (std::size_t i = 0; i < 16; ++i) {
      BombPart& b = p.bomb_parts[i];
      if (b.state != 1) continue;
      // Three degrees per step, with odd and even orbs turning in opposite directions.
      b.angle = wrap_angle(b.angle + ((i & 1) ? 0.05235988f : -0.05235988f));
      const Vec2f n = orbit_at(b.origin, b.radius, b.angle);
      b.radius += 3.2f;
      // The velocity is the step just made along the spiral. It does not drive the motion here,
      // but the second phase starts from it, so the orbs leave the orbit without a jump in
      // direction.
      b.vel = {n.x - b.pos.x, n.y - b.pos.y, 0.0f};
      b.pos.x = n.x;
      b.pos.y = n.y;
    }
    for (std::size_t i = 0; i < 16; ++i)
      if (p.bomb_parts[i].state == 1) zones_follow(p, p.bomb_parts[i]);
  }
  if (tick_frame(t) && t.current == 40) {
    for (std::size_t i = 0; i < 16; ++i) {
      BombPart& b = p.bomb_parts[i];
      b.speed = length(b.vel.x, b.vel.y);
      b.angle = static_cast<float>(std::atan2(static_cast<double>(b.vel.y), static_cast<double>(b.vel.x)));
      b.count = 0;
      // From here on radius holds the speed used to scale the steering; 8 makes the first pull
      // factor exactly 1.
      b.radius = 8.0f;
    }
  }
  if (t.current >= 40) {
    // An x of -100 or less in target_a means there is no target, and the orbs then steer back to
    // the player.
    const Vec2f target = p.target_a.x > -100.0f ? xy(p.target_a) : xy(p.position);
    for (std::size_t i = 0; i < 16; ++i) {
      BombPart& b = p.bomb_parts[i];
      if (tick_frame(t) && b.state == 1) {
        // The pull has length k, or less when the target is near. With radius 8, k is 1: at
        // distance 100 sc is 100 and the pull is 1 unit; at distance 0.5 sc is held at 1 and the
        // pull is 0.5. The floor of 1 also prevents a division by zero on the target itself.
        const float k = b.radius * 0.125f;
        const float dx = target.x - b.pos.x, dy = target.y - b.pos.y;
        const float sc = std::max(length(dx, dy) / k, 1.0f);
        b.vel.x += dx / sc;
        b.vel.y += dy / sc;
        // The tiny floor keeps the division below defined when the velocity is zero. The speed is
        // then held between 1 and 10.
        const float l = std::max(length(b.vel.x, b.vel.y), 0.000001f);
        const float v = std::min(10.0f, std::max(1.0f, l));
        b.radius = v;
        b.vel = {b.vel.x * v / l, b.vel.y * v / l, 0.0f};
        cancel_circle(p, xy(b.pos), 128.0f, 0);
        // Thirty frames are kept for the burst. An orb exploding at duration - 30 gets count 1 in
        // that same pass and reaches 30 at duration - 1, where its state returns to 0.
        const bool late = t.current >= p.bomb_duration - 30;
        const bool spent = b.has_zone_a && zone(p.zones_a, b.zone_a).dealt >= 200;
        // The spent test reads the linked zone, so it applies only while a link exists; without
        // one, time alone sets off the orb.
        if (b.has_zone_a ? (late || spent) : late) explode_bomb_part(p, anm, i, false, sys);
      }
      if (b.state != 0) {
        // Steering happens behind tick_frame, but movement runs on every call and is scaled by
        // time_scale.
        b.pos.x += b.vel.x * s;
        b.pos.y += b.vel.y * s;
        if (b.state == 1) {
          zones_follow(p, b);
        } else if (b.state == 2) {
          if (tick_frame(t)) b.count += 1;
          if (b.count > 29) b.state = 0;
        }
      }
    }
  }
  for (std::size_t i = 0; i < 16; ++i) {
    BombPart& b = p.bomb_parts[i];
    if (b.state != 0) run_if_present(b.sprite, anm, sys.rng);
  }
}

void star(Player& p, AnmManager& anm, Sys& sys) {
  const std::int32_t cur = p.bomb_timer.current;
  const std::size_t j = static_cast<std::size_t>(p.bomb_counter);
  p.bomb_counter = 1;
  // Stars come every 20 frames from frame 40, so the colour advances by one each time: frame 40
  // gives index 2, frame 60 index 3, and frame 140 wraps to index 0.
  const std::uint32_t c = kStarColours[static_cast<std::size_t>((cur / 20) % 7)];
  Vec2f at;
  if (p.target_a.x > -100.0f) {
    at = xy(p.target_a);
  } else {
    // With no target the place is random: a draw of 0.5 for both gives (192, 224). The two draws
    // are separate statements, which fixes their order; with a target no random numbers are used.
    at.x = 320.0f * unit32(sys.rng) + 32.0f;
    at.y = 384.0f * unit32(sys.rng) + 32.0f;
  }
  ring_effect(sys, anm, 49, {at.x, at.y, 0.0f}, c);
  ring_effect(sys, anm, 55, {at.x, at.y, 0.0f}, c);
  const std::uint64_t zb = cancel_circle(p, at, 64.0f, 30, 4.2666669f);
  const std::uint64_t za = damage_circle(p, at, 64.0f, 15, 400, 0, 2, false, 8.5333338f);
  BombPart& b = part(p, 16 + j);
  start_anm_vm(anm, sys.rng, b.sprite, 5, 20);
  b.sprite.colour = c;
  b.pos = {at.x, at.y, 0.0f};
  b.state = 1;
  link(b, za, zb);
  sound(sys, 15, 0);
  push_screen_effect(sys.effects, 1, 16, 8, 0, 0);
  push_screen_effect(sys.effects, 3, 8, 1, static_cast<std::int32_t>(c), 0);
}

// Unlike orbs_normal, the orbs never chase. They widen, hold their orbit and burst one after
// another, while stars appear in the parts from 16 upwards.
void orbs_death(Player& p, AnmManager& anm, Sys& sys) {
  const FrameClock& t = p.bomb_timer;
  if (p.bomb_parts.size() < kBombParts) yvex::fatal("bomb parts: index out of range");
  for (std::size_t i = 0; i < 16; ++i) {
    BombPart& b = p.bomb_parts[i];
    if (b.state != 1) continue;
    b.angle = wrap_angle(b.angle + ((i & 1) ? 0.05235988f : -0.05235988f));
    const Vec2f n = orbit_at(b.origin, b.radius, b.angle);
    b.pos.x = n.x;
    b.pos.y = n.y;
    // Over 40 frames at one step each, odd orbs reach radius 48 and even ones 96, giving two
    // counter-rotating rings that then keep their size.
    if (t.current < 40) b.radius += (i & 1) ? 1.2f : 2.4f;
    // The burst is staggered by index: orb 15 goes first at duration - 55 and orb 0 last at
    // duration - 40.
    if (t.current < p.bomb_duration - 40 - static_cast<std::int32_t>(i)) {
      zones_follow(p, b);
    } else {
      // The copy must be taken first, since explode_bomb_part clears the links that are needed
      // afterwards to find the slots.
      const BombPart before = b;
      explode_bomb_part(p, anm, i, true, sys);
      // The blast zones were put in the first free slots; one that landed in a slot the orb
      // held is moved onto the orb.
      if (before.has_zone_a) {
        zone(p.zones_a, before.zone_a).center.x = b.pos.x;
        zone(p.zones_a, before.zone_a).center.y = b.pos.y;
      }
      if (before.has_zone_b) {
        zone(p.zones_b, before.zone_b).center.x = b.pos.x;
        zone(p.zones_b, before.zone_b).center.y = b.pos.y;
      }
    }
  }
  if (tick_frame(t) && t.current >= 40 && t.current % 20 == 0) star(p, anm, sys);
  for (std::size_t i = 0; i < kBombParts; ++i) {
    BombPart& b = p.bomb_parts[i];
    if (b.state == 0) continue;
    if (i >= 16) zones_follow(p, b);
    // A star with no sprite counts as ended, so its part cannot stay occupied. Orbs below 16
    // ignore the result and keep their state.
    const bool ended = vm_present(b.sprite) ? run_anm_vm(b.sprite, anm, sys.rng) : true;
    if (i >= 16 && ended) b.state = 0;
  }
}

// ---- character 3 ----

constexpr Vec2f kCentre{192.0f, 224.0f};

}  // namespace

// Sets up on the first frame, then hands each call to one of the two variants. The counter must be
// zeroed before star runs, because star uses it as an index offset.
void orbs(Player& p, AnmManager& anm, Sys& sys, bool v) {
  if (first_frame(p.bomb_timer)) {
    ring_effect(sys, anm, 12, p.position, 0xFF4040FF);
    launch_bomb_orbs(p, anm, sys.rng);
    if (v) p.bomb_counter = 0;
    sound(sys, 13, 0);
  }
  if (v) orbs_death(p, anm, sys);
  else orbs_normal(p, anm, sys);
}

// Releases four rings, on frames 0, 10, 20 and 30, each with its own pair of zones. The flag v
// selects other effects, scripts and cancel times, and adds two sprites.
void rings(Player& p, AnmManager& anm, Sys& sys, bool v) {
  const FrameClock& t = p.bomb_timer;
  if (first_frame(t)) {
    sound(sys, 13, 0);
    if (v) {
      part(p, 0).pos = p.position;
      restart_zeroed(anm, sys.rng, p.bomb_sprites[0], 5, 21);
      restart_zeroed(anm, sys.rng, p.bomb_sprites[1], 5, 22);
    }
  }
  static constexpr std::array<float, 4> kAngles{0.7853982f, 1.1780972f, 1.5707964f, 1.9634955f};
  static constexpr std::array<std::int32_t, 4> kDeathCancelFrames{100, 40, 100, 100};
  // The range test keeps k within 0 to 3, the size of both tables.
  if (tick_frame(t) && t.current >= 0 && t.current <= 30 && t.current % 10 == 0) {
    const std::size_t k = static_cast<std::size_t>(t.current / 10);
    cancel_circle(p, xy(p.position), 100.0f, v ? kDeathCancelFrames[k] : 40, 1.0f);
    damage_circle(p, xy(p.position), 100.0f, 40, 70, 0, 5, false, 1.0f);
    // Each ring has its own fixed effect slot, so the effect can be fetched again by the same
    // number right after it is started.
    const auto slot = static_cast<std::uint16_t>(effect_slot::kBombFirst + k);
    EffectDesc d = desc(v ? 37 : 36, (k == 0 || v) ? p.bomb_origin : p.position, 0xFFFFFFFF);
    d.params = {kAngles[k], 1.0f, 4.0f};
    start_effect(sys.effects, anm, sys.rng, slot, d);
    Effect& e = effect_at(sys.effects, slot);
    // Ring 0 uses script 88 in both variants. The later ones use 89 to 91, or 93 to 95 when v is
    // set.
    const std::uint64_t script = k == 0 ? 88 : (v ? 92 + k : 88 + k);
    // Must follow start_effect: the sprite belongs to the effect that call has just set up.
    restart_zeroed(anm, sys.rng, e.sprite, 6, script);
    if (k == 0) e.sprite.colour = 0xFFFFFFFF;
  }
  if (v) {
    run_if_present(p.bomb_sprites[0], anm, sys.rng);
    run_if_present(p.bomb_sprites[1], anm, sys.rng);
  }
}

// Keeps the whole width above the player covered with short-lived zones that are placed anew as
// the player moves.
void beams(Player& p, AnmManager& anm, Sys& sys, bool v) {
  const FrameClock& t = p.bomb_timer;
  const Vec3f at = p.position;
  if (tick_frame(t)) {
    if (first_frame(t)) {
      if (v) sound(sys, 13, 0);
      sound(sys, 19, 0);
      part(p, 0).pos = p.position;
      // The scripts are consecutive from 30, and v shifts the block by 5.
      for (std::size_t k = 0; k < kBombSprites; ++k)
        restart_zeroed(anm, sys.rng, p.bomb_sprites[k], 5, 30 + k + (v ? 5 : 0));
      p.speed_scale = {0.2f, 0.2f};
      push_screen_effect(sys.effects, 7, 16, 120, 60, 120);
      p.bomb_counter = 0;
    } else if (t.current % 4 != 0) {
      // Nothing is placed on frame 0 or on multiples of 4, so three frames in four are covered.
      // Each rectangle has its middle at half the player's y and that y as height, so it spans
      // from 0 down to the player.
      cancel_rect(p, {192.0f, at.y / 2.0f}, 384.0f, at.y, 0);
      damage_rect(p, {at.x, at.y / 2.0f}, 128.0f, at.y, 0, 12, 1, true);
      // The full-width zone overlaps the 128-wide one above the player, where damages 12 and 6 (7
      // with v) both apply.
      damage_rect(p, {192.0f, at.y / 2.0f}, 384.0f, at.y, 0, v ? 7 : 6, 1, true);
    }
    if (v && t.current % 10 == 0) {
      SparkSpec spark;
      spark.scale_on = 1;
      spark.scale_from = 32.0f;
      spark.scale_to = 64.0f;
      spark.index = static_cast<std::uint16_t>(p.bomb_counter);
      spark.end = {128.0f, 0.0f, 0.0f};
      // The restart flag is set for odd counter values, so it alternates from one spark to the
      // next.
      spark.restart = (p.bomb_counter >= 0 && (p.bomb_counter & 1)) ? 1 : 0;
      spawn_bomb_spark(at.x, at.y, at.z, anm, spark, sys);
      p.bomb_counter = yvex::wrap_add(p.bomb_counter, 1);
    }
  }
  for (AnmVm& vm : p.bomb_sprites) run_if_present(vm, anm, sys.rng);
}

// Returns false, leaving colour untouched, for frames 121 to 220; the caller must then keep its
// own colour. Outside 90 to 220 the result is a constant blue.
bool thrown_option_tint(std::int32_t t, std::uint32_t& colour) {
  if (t >= 90 && t <= 120) {
    // Fades from red to near white. At t = 90 k is 0, giving 0x80D02020; at t = 120 k is 208, red
    // gains 205*208/1024 = 41, and the result is 0x80F9F0F0.
    const std::uint32_t k = static_cast<std::uint32_t>(208 * (t - 90) / 30);
    const std::uint32_t red = (0xD0u + (205u * k) / 1024u) & 0xFFu;
    const std::uint32_t gb = (0x20u + k) & 0xFFu;
    colour = 0x80000000u | red << 16 | gb << 8 | gb;
    return true;
  }
  if (t >= 121 && t <= 220) return false;
  colour = 0x802020D0u;
  return true;
}

// Flies option 0 to the middle of the field in 60 frames, holds it there, then plays a timed
// series of blasts and waves. The option is handed back on the bomb's last frame.
void thrown_option(Player& p, AnmManager& anm, Sys& sys, bool v) {
  const FrameClock& t = p.bomb_timer;
  PlayerOption& o = p.options[0];
  if (first_frame(t)) {
    sound(sys, 13, 0);
    if (v) {
      p.bomb_point_a = p.position;
    } else {
      p.bomb_point_a = o.pos;
      sound(sys, 6, 0);
    }
  }
  if (t.current < 60) {
    const float f = static_cast<float>(t.current) / 60.0f;
    o.pos.z = 0.0f;
    o.vm.rotation.z -= 0.31415927f;
    o.vm.flags |= anm_flag::kRotationChanged;
    // The squared fraction makes the option start slowly and speed up: at frame 30 f is 0.5 and a
    // quarter of the way is done.
    o.pos.x = p.bomb_point_a.x + (kCentre.x - p.bomb_point_a.x) * (f * f);
    o.pos.y = p.bomb_point_a.y + (kCentre.y - p.bomb_point_a.y) * (f * f);
    cancel_circle(p, xy(o.pos), 32.0f, 0);
    damage_circle(p, xy(o.pos), 32.0f, 0, 40, 0, 1);
  } else {
    o.vm.rotation.z = 0.0f;
    o.vm.flags |= anm_flag::kRotationChanged;
    o.pos = {192.0f, 224.0f, 0.0f};
  }
  if (t.current >= (v ? 128 : 150)) set_alpha(o.vm, 0);
  // The events below compare against exact frame numbers, so they must not run again on a call
  // that brings no new frame.
  if (!tick_frame(t)) return;
  const Vec3f c3{kCentre.x, kCentre.y, 0.0f};
  static constexpr std::array<std::uint32_t, 5> kRingColours{0xFFFFFFFF, 0xFFFFD0D0, 0xFFFFB0B0, 0xFFFF8080,
                                                             0xFFFF4040};
  // Frames 60, 64, 68, 72 and 76 map to the five colours; widening the range needs more entries.
  if (t.current >= 60 && t.current <= 76 && t.current % 4 == 0)
    ring_effect(sys, anm, 40, c3, kRingColours[static_cast<std::size_t>((t.current - 60) / 4)]);
  const std::int32_t t1 = v ? 120 : 90, t2 = v ? 130 : 100, t3 = v ? 180 : 150;
  if (t.current == t1) {
    sound(sys, 15, 0);
    for (std::uint8_t type : {42, 43, 44}) ring_effect(sys, anm, type, c3, 0xFFFFFFFF);
    if (v) {
      ring_effect(sys, anm, 45, {64, 96, 0}, 0xFF0000F0);
      ring_effect(sys, anm, 45, {64, 352, 0}, 0xFFF00000);
      ring_effect(sys, anm, 45, {320, 352, 0}, 0xFF00F000);
      ring_effect(sys, anm, 45, {320, 96, 0}, 0xFF00F0F0);
    }
    cancel_circle(p, kCentre, 1.0f, 110, 5.0f);
    damage_circle(p, kCentre, 1.0f, 110, 70, 0, 5, false, 5.0f);
    if (!v) {
      push_screen_effect(sys.effects, 1, 24, 8, 0, 0);
      push_screen_effect(sys.effects, 3, 8, 1, static_cast<std::int32_t>(0x8FFFFFFFu), 0);
    }
  }
  static constexpr std::array<std::uint32_t, 4> kWaveColours{0xFFFFFFFF, 0xFFFFD0D0, 0xFFFF8080, 0xFFFF0000};
  // Four waves ten frames apart, one for each entry in kWaveColours.
  if (t.current >= t2 && t.current <= t2 + 30 && (t.current - t2) % 10 == 0)
    ring_effect(sys, anm, 45, c3, kWaveColours[static_cast<std::size_t>((t.current - t2) / 10)]);
  if (t.current == t3) {
    push_screen_effect(sys.effects, 3, 8, 1, static_cast<std::int32_t>(v ? 0xFFFFFFFFu : 0x8FFFFFFFu), 0);
    push_screen_effect(sys.effects, 1, 24, 8, 0, 0);
    sound(sys, 25, 0);
  }
  if (t.current == p.bomb_duration - 1) {
    // Returns the option to state 1 with a fresh clock, undoing the takeover that began on the
    // first frame.
    o.state = 1;
    o.timer = kFreshClock;
  }
}

// Knives appear in pairs around the player, fly out, stop and spin, then dash at the target. Each
// part carries its own clock, so its phases count from its own launch.
void knives(Player& p, AnmManager& anm, Sys& sys, bool v) {
  const FrameClock& t = p.bomb_timer;
  const std::size_t n = v ? 128 : 96, m = v ? 64 : 48;
  if (p.bomb_parts.size() < n) yvex::fatal("bomb parts: index out of range");
  if (first_frame(t)) {
    // Clears leftovers from earlier use, since a part must have state 0 to receive a knife.
    for (std::size_t i = 0; i < n; ++i) p.bomb_parts[i].state = 0;
    p.speed_scale = {0.5f, 0.5f};
    auto slot = ring_effect(sys, anm, 20, p.position, 0xFFFFFFFF);
    p.bomb_effect_live = slot ? 1 : 0;
    if (slot) p.bomb_effect_slot = *slot;
    sound(sys, 5, 0);
    if (v) push_screen_effect(sys.effects, 1, 50, 4, 1, 0);
  }
  if (t.current <= 60 && p.bomb_effect_live == 1 && p.bomb_effect_slot < sys.effects.effects.size()) {
    Effect& e = sys.effects.effects[p.bomb_effect_slot];
    const bool in_3d = e.active && (e.type == 19 || e.type == 51 || e.type == 63);
    if (!in_3d) e.pos = p.position;
  }
  const std::int32_t dmg = v ? 30 : 20;
  if (t.current >= 20 && t.current < 116 + (v ? 32 : 0)) {
    sound(sys, 6, 0);
    if (!v) push_screen_effect(sys.effects, 1, 120, 4, 1, 0);
    if (tick_frame(t)) {
      for (std::size_t i = 0; i < n; ++i) {
        // Knives i and i + m share a launch frame. With m = 48, knives 0 and 48 start at frame 20
        // and knives 47 and 95 at frame 114, just inside the limit of 116. With v the last pair
        // starts at 146, inside 148.
        if (t.current != 20 + 2 * static_cast<std::int32_t>(i % m)) continue;
        BombPart& b = p.bomb_parts[i];
        if (b.state != 0) return;
        // In the 96-knife form a pair lies on opposite sides of the player; with v the divisor is
        // 64, so both knives of a pair get the same direction.
        const float a = v ? wrap_angle(static_cast<float>(i) * kTwoPi * (1.0f / 64.0f) - kPi)
                          : static_cast<float>(i) * kTwoPi / 96.0f - kPi;
        const float u = unit32(sys.rng);
        const float w = unit32(sys.rng);
        // The result is dropped, but the draw still advances the generator; removing it would
        // change every later random value.
        rng_next(sys.rng);
        const Vec2f at = orbit_at(p.position, 24.0f, a);
        const std::uint64_t zb = cancel_circle(p, at, 32.0f, 500);
        const std::uint64_t za = damage_circle(p, at, 32.0f, 500, dmg, 0, 1);
        restart_zeroed(anm, sys.rng, b.sprite, 5, v ? 20 : 22);
        b.state = 1;
        b.turn = -0.15707964f;
        // For knives, radius is the amount added to speed at each flying step, not a distance.
        b.radius = 0.03f + 0.1f * w;
        b.speed = 0.5f + u;
        b.angle = a;
        b.pos = {at.x, at.y, 0.0f};
        b.clock = kFreshClock;
        link(b, za, zb);
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    BombPart& b = p.bomb_parts[i];
    if (b.state == 0) continue;
    const std::int32_t c = b.clock.current;
    auto fly = [&] {
      b.speed += b.radius;
      b.vel = {b.speed * cos_f32(b.angle), b.speed * sin_f32(b.angle), 0.0f};
    };
    if (c < 30) {
      fly();
    } else if (c < 70) {
      // Nine degrees per step for 40 frames makes one full turn, so without a target the knife
      // dashes off in its original direction.
      b.angle += b.turn;
      b.vel = {};
    } else if (c == 70 && b.clock.previous != 70) {
      // The test on the previous clock value limits this to one call, even if the clock stays at
      // 70. With no target the angle is kept.
      if (p.target_a.x > -100.0f)
        b.angle = static_cast<float>(std::atan2(static_cast<double>(p.target_a.y - b.pos.y),
                                                static_cast<double>(p.target_a.x - b.pos.x)));
      b.speed = 14.0f;
      if (v) ring_effect(sys, anm, 46, b.pos, 0xFFFFFFFF);
      fly();
    } else {
      fly();
    }
    zones_follow(p, b);
    if (c >= 120) {
      if (b.has_zone_a) zone(p.zones_a, b.zone_a).active = 0;
      if (b.has_zone_b == 1) zone(p.zones_b, b.zone_b).active = 0;
      b.has_zone_a = b.has_zone_b = 0;
    } else if (b.has_zone_a == 1 && zone(p.zones_a, b.zone_a).dealt > 0) {
      restart_zeroed(anm, sys.rng, b.sprite, 5, v ? 21 : 23);
      ring_effect(sys, anm, 0, b.pos, 0xFFFF80FF);
      drop_zones(p, b);
      sound(sys, 43, field_pan(b.pos.x));
      if (v && i % 3 == 0) push_screen_effect(sys.effects, 3, 2, 1, 0x208080FF, 0);
    }
    b.pos.x += b.vel.x;
    b.pos.y += b.vel.y;
    run_if_present(b.sprite, anm, sys.rng);
    tick_clock(b.clock, anm.time_scale);
  }
}

// Draws the four options into a cross around the player in 60 frames, then keeps them there while
// zones and sparks are produced around the player.
void option_cross(Player& p, AnmManager& anm, Sys& sys, bool v) {
  const FrameClock& t = p.bomb_timer;
  const Vec3f at = p.position;
  // Computed from the current position on each call, so the cross moves with the player.
  const std::array<Vec2f, 4> targets{{{at.x - 32, at.y}, {at.x, at.y - 32}, {at.x, at.y + 32}, {at.x + 32, at.y}}};
  if (first_frame(t)) {
    sound(sys, 13, 0);
    // The starting anchors are saved in the first four bomb parts, because the glide below
    // overwrites the anchors themselves.
    for (std::size_t k = 0; k < 4; ++k) part(p, k).origin = p.options[k].anchor;
    sound(sys, 6, 0);
    p.bomb_counter = 0;
    p.speed_scale = {0.0f, 0.0f};
  }
  if (t.current < 60) {
    const float f = static_cast<float>(t.current) / 60.0f;
    const float tt = f * f;
    for (std::size_t k = 0; k < 4; ++k) {
      const Vec3f o = part(p, k).origin;
      p.options[k].anchor = {o.x + (targets[k].x - o.x) * tt, o.y + (targets[k].y - o.y) * tt, 0.0f};
    }
    // No zones or sparks are made before the options have arrived.
    return;
  }
  if (tick_frame(t) && t.current == 60) {
    p.speed_scale = v ? Vec2f{3.0f, 3.0f} : Vec2f{2.0f, 2.0f};
    for (auto& o : p.options) o.vm.pending_interrupt = 2;
  }
  for (std::size_t k = 0; k < 4; ++k) p.options[k].anchor = {targets[k].x, targets[k].y, 0.0f};
  cancel_circle(p, xy(at), 96.0f, 0);
  if (tick_frame(t) && t.current % 10 == 0) {
    const float u = unit32(sys.rng);
    SparkSpec spark;
    spark.scale_on = 1;
    spark.scale_from = 64.0f;
    spark.scale_to = v ? 128.0f : 64.0f;
    spark.index = static_cast<std::uint16_t>(p.bomb_counter);
    spark.waves = 4;
    spark.end = {192.0f, 128.0f * u, 0.0f};
    spawn_bomb_spark(at.x, at.y, at.z, anm, spark, sys);
    p.bomb_counter = yvex::wrap_add(p.bomb_counter, 1);
  }
  // The two long bars exist only while shot_timer is above 4. They last 0 frames and are placed
  // afresh on each call.
  if (p.shot_timer.current > 4) {
    cancel_rect(p, xy(at), 96.0f, 800.0f, 0);
    cancel_rect(p, xy(at), 800.0f, 96.0f, 0);
  }
  if (tick_frame(t) && t.current == p.bomb_duration - 1) {
    for (auto& o : p.options) {
      o.state = 1;
      o.timer = kFreshClock;
    }
  }
}

namespace {

// One later stage of the slash: on its frame, a strip is placed dx to either side of the player
// and the screen flashes with the given alpha.
struct SlashStep {
  std::int32_t frame;
  float dx;
  std::int32_t damage;
  std::int32_t alpha;
};
constexpr std::array<SlashStep, 3> kSlashNormal{{{80, 32.0f, 100, 207}, {90, 64.0f, 100, 191}, {100, 96.0f, 80, 143}}};
constexpr std::array<SlashStep, 6> kSlashDeath{{{80, 32.0f, 100, 207},
                                                {90, 64.0f, 100, 175},
                                                {100, 96.0f, 80, 143},
                                                {110, 128.0f, 60, 111},
                                                {120, 160.0f, 50, 95},
                                                {130, 192.0f, 40, 95}}};

// A column 96 wide over the height 0 to 448. Cancelling is set for 60 frames and damage for 40.
// Neighbouring steps are 32 apart, so their strips overlap.
void strip(Player& p, AnmManager& anm, Sys& sys, float x, std::int32_t dmg, std::int32_t period, std::uint32_t c) {
  cancel_rect(p, {x, 224.0f}, 96.0f, 448.0f, 60);
  damage_rect(p, {x, 224.0f}, 96.0f, 448.0f, 40, dmg, period, false);
  ring_effect(sys, anm, 48, {x, 224.0f, 0.0f}, c);
}

// f = 1 − (1 − x)², x in f32 (the steps stop short of 1, so the glide ends just before its end point).
float glide(float x) { return 1.0f - (1.0f - x) * (1.0f - x); }

}  // namespace

// Moves the player itself: down to y 416, up to y 32 for the strike, then back to the starting
// point. Speed is zero from the first frame until the return glide is over.
void slash(Player& p, AnmManager& anm, Sys& sys, bool v) {
  const FrameClock& t = p.bomb_timer;
  const std::uint32_t c = v ? 0xFFFF8080u : 0xFF8080FFu;
  if (first_frame(t)) {
    sound(sys, 13, 0);
    p.speed_scale = {0.0f, 0.0f};
    // The sprite's position is saved around the script start so that it survives the restart.
    const Vec3f keep = p.sprite.pos;
    start_anm_vm(anm, sys.rng, p.sprite, 5, 0);
    p.sprite.pos = keep;
    sound(sys, 6, 0);
    p.bomb_point_a = p.position;
    p.bomb_point_b = {p.position.x, 416.0f, p.position.z};
  }
  if (t.current < 40) {
    const float f = glide(static_cast<float>(t.current) / 40.0f);
    // At frame 39 f is 0.999375, so a glide from y 300 stops at about 415.93.
    p.position.x = p.bomb_point_a.x + (p.bomb_point_b.x - p.bomb_point_a.x) * f;
    p.position.y = p.bomb_point_a.y + (p.bomb_point_b.y - p.bomb_point_a.y) * f;
  }
  if (tick_frame(t)) {
    if (t.current == 40) ring_effect(sys, anm, 40, p.position, c);
    if (t.current == 70) {
      p.position.y = 32.0f;
      const float x = p.position.x;
      cancel_rect(p, {x, 224.0f}, 96.0f, 448.0f, 60);
      damage_rect(p, {x, 224.0f}, 96.0f, 448.0f, v ? 0 : 10, v ? 500 : 300, 1, false);
      damage_rect(p, {x, 224.0f}, 96.0f, 448.0f, 60, v ? 100 : 80, 5, false);
      ring_effect(sys, anm, 48, {x, 224.0f, 0.0f}, c);
      push_screen_effect(sys.effects, 3, 8, 1, static_cast<std::int32_t>(0xEFFFFFFFu), 0);
      sound(sys, 42, 0);
    }
    const std::span<const SlashStep> steps = v ? std::span<const SlashStep>(kSlashDeath)
                                               : std::span<const SlashStep>(kSlashNormal);
    for (const SlashStep& row : steps) {
      if (row.frame != t.current) continue;
      strip(p, anm, sys, p.position.x - row.dx, row.damage, 2, c);
      strip(p, anm, sys, p.position.x + row.dx, row.damage, 3, c);
      // The alpha goes into the top byte over white: 207 gives 0xCFFFFFFF.
      push_screen_effect(sys.effects, 3, 8, 1, static_cast<std::int32_t>((static_cast<std::uint32_t>(row.alpha) << 24) | 0xFFFFFFu), 0);
    }
    // Records where the return begins. It is taken on the frame of the last table row and must be
    // set before the glide at tb reads it.
    if (t.current == (v ? 130 : 100)) p.bomb_point_c = p.position;
  }
  const std::int32_t tb = v ? 150 : 120;
  if (t.current >= tb && t.current < tb + 30) {
    const float f = glide(static_cast<float>(t.current - tb) / 30.0f);
    p.position.x = p.bomb_point_c.x + (p.bomb_point_a.x - p.bomb_point_c.x) * f;
    p.position.y = p.bomb_point_c.y + (p.bomb_point_a.y - p.bomb_point_c.y) * f;
  }
  if (tick_frame(t) && t.current == tb + 30) p.speed_scale = {1.0f, 1.0f};
}

namespace {

// The angular value is radians per step and the radial value is distance per step; spirals copies
// them into a part's radius and vel.y.
struct SpiralGroup {
  std::uint64_t script;
  float angular;
  float radial;
};
constexpr std::array<SpiralGroup, 4> kSpirals{
    {{18, 0.013089970f, 2.0f}, {19, -0.013089970f, 2.0f}, {18, 0.015707964f, 1.5f}, {19, -0.015707964f, 1.5f}}};

void free_spiral_part(Player& p, BombPart& b) {
  b.state = 0;
  drop_zones(p, b);
}

}  // namespace

// Sends four groups of sixteen parts outwards on spirals; v adds later waves. For these parts
// radius is the angle step, vel.x the current distance from the origin and vel.y the growth of
// that distance.
void spirals(Player& p, AnmManager& anm, Sys& sys, bool v) {
  const FrameClock& t = p.bomb_timer;
  if (p.bomb_parts.size() < kBombParts) yvex::fatal("bomb parts: index out of range");
  if (first_frame(t)) {
    for (BombPart& b : p.bomb_parts) b.state = 0;
    for (std::size_t g = 0; g < 4; ++g) {
      for (std::size_t j = 0; j < 16; ++j) {
        BombPart& b = p.bomb_parts[16 * g + j];
        const std::uint64_t za = damage_circle(p, xy(p.position), 24.0f, 500, 50, 800, 1);
        const std::uint64_t zb = cancel_circle(p, xy(p.position), 24.0f, 500);
        start_anm_vm(anm, sys.rng, b.sprite, 5, kSpirals[g].script);
        b.angle = static_cast<float>(j) * kPi * 0.125f - kPi;
        b.origin = b.pos = p.position;
        b.radius = kSpirals[g].angular;
        b.state = 1;
        b.vel = {0.0f, kSpirals[g].radial, 0.0f};
        link(b, za, zb);
      }
    }
    p.speed_scale = {0.8f, 0.8f};
    ring_effect(sys, anm, 20, p.position, 0xFFFFFFFF);
    sound(sys, 5, 0);
    if (v) push_screen_effect(sys.effects, 1, 60, 16, 0, 0);
    else push_screen_effect(sys.effects, 1, 120, 12, 0, 0);
  }
  // Waves start at frames 60, 80 and so on up to 180, seven in all.
  if (v && tick_frame(t) && t.current >= 60 && t.current <= 199 && t.current % 20 == 0) {
    const std::uint32_t r = rng_next_u32(sys.rng);
    // The factor is 2^-31, which maps the 32-bit draw to the range 0 to 2 and so the angle to -pi
    // to pi, turning each wave by a random amount.
    const float a = kPi * (static_cast<float>(r) * 4.656613e-10f - 1.0f);
    std::size_t k = 0;
    float pan_x = p.position.x;
    for (int placed = 0; placed < 16; ++placed) {
      while (k < kBombParts && p.bomb_parts[k].state != 0) ++k;
      // With no free part left the wave is cut short, and the sound is panned to the last part
      // instead of the player.
      if (k >= kBombParts) {
        pan_x = p.bomb_parts[kBombParts - 1].pos.x;
        break;
      }
      BombPart& b = p.bomb_parts[k];
      const std::uint64_t za = damage_circle(p, xy(p.position), 64.0f, 500, 100, 1200, 1);
      const std::uint64_t zb = cancel_circle(p, xy(p.position), 64.0f, 500);
      start_anm_vm(anm, sys.rng, b.sprite, 5, 20);
      // The angle depends on the part's index, so sixteen consecutive free parts spread evenly
      // around the circle.
      b.angle = wrap_angle(static_cast<float>(k) * kPi * 0.125f + a);
      b.origin = b.pos = p.position;
      b.state = 1;
      b.vel = {0.0f, 8.0f, 0.0f};
      link(b, za, zb);
      ++k;
    }
    sound(sys, 15, field_pan(pan_x));
    push_screen_effect(sys.effects, 1, 30, 8, 0, 0);
    push_screen_effect(sys.effects, 3, 8, 1, static_cast<std::int32_t>(0xE0F0F0F0u), 0);
  }
  for (BombPart& b : p.bomb_parts) {
    if (b.state == 0) continue;
    b.angle = wrap_angle(b.angle + b.radius);
    const float r = b.vel.x + b.vel.y;
    b.vel.x = r;
    const Vec2f n = orbit_at(b.origin, r, b.angle);
    b.motion = {n.x - b.pos.x, n.y - b.pos.y, 0.0f};
    b.pos = {n.x, n.y, 0.0f};
    // A part is freed at distance 500: after 250 steps at 2 per step, 334 at 1.5, or 63 at 8. A
    // sprite that ends earlier frees it sooner, and both paths drop the zones before their 500
    // frames are up.
    if (r < 500.0f) {
      zones_follow(p, b);
      const bool ended = vm_present(b.sprite) ? run_anm_vm(b.sprite, anm, sys.rng) : true;
      if (ended) free_spiral_part(p, b);
    } else {
      free_spiral_part(p, b);
    }
  }
}

}  // namespace yvex_core::bomb_chars
