// The bomb's shared parts: the table, the first-frame set-up, the
// step's dispatch, the zone hand-over, the spark of characters 2 and 5, and the draw step.
#include "yvex_core/bomb.hpp"

#include <algorithm>
#include <cmath>

#include "../player_fx.hpp"
#include "chars.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"

namespace yvex_core {

using namespace pfx;

namespace {

constexpr BombEntry entry(std::int32_t duration, std::int32_t invulnerability, std::uint16_t row,
                          std::uint8_t variant, std::uint8_t face) {
  // The row goes in the high byte above a fixed 3, so row 2 gives 0x0203.
  return BombEntry{duration, invulnerability, static_cast<std::uint16_t>(3u | (row << 8)), variant, face};
}

}  // namespace

// Indexed by character, then by bit 1 of bomb_kind. In every row the invulnerability outlasts the
// bomb itself, by 30 to 60 frames.
const std::array<std::array<BombEntry, 2>, 8> BOMB_TABLE{{
    {entry(200, 260, 0, 0, 0), entry(200, 260, 0, 1, 1)},
    {entry(150, 200, 1, 0, 0), entry(250, 300, 1, 1, 1)},
    {entry(300, 350, 2, 0, 0), entry(350, 380, 2, 1, 1)},
    {entry(210, 250, 3, 0, 0), entry(230, 280, 3, 1, 1)},
    {entry(250, 290, 4, 0, 0), entry(320, 350, 4, 1, 1)},
    {entry(240, 290, 5, 0, 0), entry(280, 320, 5, 1, 1)},
    // The death bomb of row 6 keeps the normal face.
    {entry(220, 270, 6, 0, 0), entry(250, 300, 6, 1, 0)},
    {entry(300, 350, 7, 0, 0), entry(300, 350, 7, 1, 1)},
}};

BombEntry forced_bomb_entry(std::uint32_t game_flags) {
  return BombEntry{(game_flags & 0x4000u) ? 40 : 120, 200, 4, 0, 0};
}

// The set-up shared by all bombs, to be run once on the first frame and before the character's own
// step, since it clears the parts that step fills.
void bomb_begin(Player& p, AnmManager& anm, const BombEntry& e, Sys& sys) {
  p.bomb_text_group = e.text_group;
  p.bomb_text = e.text;
  p.bomb_face = e.face;
  GuiEvent::DialogueLine line;
  // A forced bomb has no speaker (-1); otherwise the low bit of the character picks one of two.
  line.speaker = p.bomb_kind == kForcedBomb ? -1 : (p.bomb_char & 1);
  line.text = e.text;
  line.text_group = e.text_group;
  line.face = e.face;
  sys.gui_events.push_back(GuiEvent{line});
  p.bomb_duration = e.duration;
  p.state = PlayerState::Invulnerable;
  p.state_timer = restarted_clock(e.invulnerability);
  start_effect(sys.effects, anm, sys.rng, effect_slot::kBombStart, desc(23, p.position, 0xFFFF4040));
  Effect& fx = effect_at(sys.effects, effect_slot::kBombStart);
  // The changes are made just when the effect is active. It is set to shrink over the whole
  // invulnerability time, so its size shows how much is left.
  if (fx.active) {
    fx.sprite.int_vars[0] = e.invulnerability;
    fx.sprite.angular_speed.z = -fx.sprite.angular_speed.z;
    start_scale_interp(fx.sprite, fx.sprite.scale, {0.0625f, 0.0625f}, e.invulnerability, 0);
    fx.sprite.flags |= anm_flag::kScaleChanged;
  }
  p.barrier = 1;
  // State 0 marks a part as free, so leftovers of an earlier bomb are neither placed nor turned
  // when drawing.
  for (BombPart& part : p.bomb_parts) part.state = 0;
  p.bomb_collect = 1;
  // A copy of where the bomb began, which stays put when the player moves on.
  p.bomb_origin = p.position;
}

namespace {

void forced_bomb(Player& p, AnmManager& anm, Sys& sys) {
  // All the work of a forced bomb is done on its first frame; later calls return here.
  if (!first_frame(p.bomb_timer)) return;
  bomb_begin(p, anm, forced_bomb_entry(sys.game_flags), sys);
  ring_effect(sys, anm, 12, p.position, 0xFF4040FF);
  start_effect(sys.effects, anm, sys.rng, effect_slot::kBombFirst, desc(50, p.position, 0xFF4040FF));
  Effect& e = effect_at(sys.effects, effect_slot::kBombFirst);
  if (e.active) {
    e.segments = 64;
    e.width = 15.0f;
    e.radius = 8.0f;
    e.angle = 0.0f;
    e.waves = 6.0f;
    // Shorter than the bomb in both cases: 30 of 40 frames with the flag, 90 of 120 without.
    const std::int32_t frames = (sys.game_flags & 0x4000u) ? 30 : 90;
    start_pos_interp(e.sprite, {8.0f, 64.0f, 0.0f}, {128.0f, 0.0f, 0.0f}, frames, 5);
  }
  sound(sys, 13, 0);
  p.speed_scale = {0.0f, 0.0f};
  p.bomb_flags |= 1;
}

}  // namespace

void bomb_calc(Player& p, AnmManager& anm, Sys& sys) {
  if (p.bomb_kind == kForcedBomb) {
    forced_bomb(p, anm, sys);
    return;
  }
  // Checked before the table lookup. It also means the default case below stands for character 7
  // alone.
  if (p.bomb_char >= BOMB_TABLE.size()) yvex::fatal("bomb character: index out of range");
  const bool v = (p.bomb_kind >> 1) & 1;
  if (first_frame(p.bomb_timer)) bomb_begin(p, anm, BOMB_TABLE[p.bomb_char][v ? 1 : 0], sys);
  switch (p.bomb_char) {
    case 0: bomb_chars::orbs(p, anm, sys, v); break;
    case 1: bomb_chars::rings(p, anm, sys, v); break;
    case 2: bomb_chars::beams(p, anm, sys, v); break;
    case 3: bomb_chars::thrown_option(p, anm, sys, v); break;
    case 4: bomb_chars::knives(p, anm, sys, v); break;
    case 5: bomb_chars::option_cross(p, anm, sys, v); break;
    case 6: bomb_chars::slash(p, anm, sys, v); break;
    default: bomb_chars::spirals(p, anm, sys, v); break;
  }
}

void take_zone_requests(Player& p, std::vector<ZoneRequest>& requests) {
  // New zones make earlier hit results stale, so the cache is dropped, but not when there is
  // nothing to add.
  if (!requests.empty()) invalidate_hit_cache(p);
  for (const ZoneRequest& r : requests) {
    auto& list = (r.list & 1) ? p.zones_a : p.zones_b;
    free_zone(list) = r.zone;
  }
  // The list is emptied so that the same zones are not added again on the next call.
  requests.clear();
}

void spawn_bomb_spark(float x, float y, float z, AnmManager& anm, const SparkSpec& spark, Sys& sys) {
  // Four effect slots in turn: index 4 lands on the slot of index 0 and replaces its spark.
  const auto slot = static_cast<std::uint16_t>(effect_slot::kBombFirst + (spark.index & 3u));
  start_effect(sys.effects, anm, sys.rng, slot, desc(53, {x, y, z}, 0xFFFFFFFF));
  Effect& e = effect_at(sys.effects, slot);
  if (spark.restart == 1) {
    restart_zeroed(anm, sys.rng, e.sprite, 6, 92);
    e.sprite.colour = 0xFFFFFFFF;
  }
  e.segments = 32;
  e.waves = static_cast<float>(spark.waves);
  start_pos_interp(e.sprite, {0, 0, 0}, spark.end, 30, 4);
  if (spark.scale_on == 1) {
    e.sprite.scale = {spark.scale_from, 0.0f};
    start_scale_interp(e.sprite, {spark.scale_from, 0.0f}, {spark.scale_to, 0.0f}, 30, 1);
  } else {
    e.sprite.scale = {64.0f, 0.0f};
  }
  // The scale was written directly in both branches, so the flag is raised here for both.
  e.sprite.flags |= anm_flag::kScaleChanged;
  start_colour_interp(e.sprite, 0xFFFFFFFF, 0x00FF0000, 30, 0, 3);
  // Run once after all three interpolations are set, so they take effect from this frame.
  run_anm_vm(e.sprite, anm, sys.rng);
  sound(sys, 17, field_pan(x));
}

void place_bomb_parts(std::span<BombPart> parts, std::size_t n) {
  if (n > parts.size()) yvex::fatal("bomb parts: index out of range");
  for (std::size_t i = 0; i < n; ++i) {
    BombPart& b = parts[i];
    if (b.state == 0) continue;
    b.sprite.pos = {b.offset.x + b.pos.x + 32.0f, b.offset.y + b.pos.y + 16.0f, 0.0f};
  }
}

void turn_bomb_parts(std::span<BombPart> parts, std::size_t n) {
  if (n > parts.size()) yvex::fatal("bomb parts: index out of range");
  for (std::size_t i = 0; i < n; ++i) {
    BombPart& b = parts[i];
    if (b.state == 0) continue;
    // The sprite faces along its motion: a motion of (0, 1) gives about 1.5708. A part without
    // motion gets 0.
    const auto a = static_cast<float>(std::atan2(static_cast<double>(b.motion.y), static_cast<double>(b.motion.x)));
    // The changed flag is raised just when the angle differs, so a part flying straight does not
    // raise it each frame.
    if (!(a == b.sprite.rotation.z)) {
      b.sprite.rotation.z = a;
      b.sprite.flags |= anm_flag::kRotationChanged;
    }
    b.sprite.pos = {b.offset.x + b.pos.x + 32.0f, b.offset.y + b.pos.y + 16.0f, 0.0f};
  }
}

// Tints the frame towards a colour, moving from neutral 128 over the first 60 frames and back over
// the last 60. A target of 64 at time 30 gives (64 - 128) * 30 / 60 + 128 = 96. If the duration is
// under 120 the spans overlap, and the opening one wins until frame 60.
std::uint32_t fade_colour(std::int32_t duration, std::int32_t time, AnmManager& anm, std::uint32_t colour,
                          std::uint8_t& keep_modulation) {
  // A second tint in the same frame averages with the first, so both are read before the reset.
  const std::uint8_t old_on = anm.colour_modulation;
  const std::uint32_t old = anm.global_colour;
  anm.global_colour = 0x80808080;
  anm.colour_modulation = 0;
  std::array<std::int32_t, 3> c{};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::int32_t target = static_cast<std::int32_t>((colour >> (8 * k)) & 0xFFu);
    std::int32_t v = target;
    if (time < 60) v = (target - 128) * time / 60 + 128;
    else if (time >= duration - 60) v = (target - 128) * (duration - time) / 60 + 128;
    c[k] = v & 0xFF;
  }
  std::uint32_t out = 0;
  if (old_on == 1) {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t o = (old >> (8 * k)) & 0xFFu;
      out |= (((o + static_cast<std::uint32_t>(c[k])) / 2u) & 0xFFu) << (8 * k);
    }
    // Half the old alpha plus 0x40 averages it with the new tint's 0x80, so an old 0x80 stays
    // 0x80.
    out |= (((old >> 24) / 2u + 0x40u) & 0xFFu) << 24;
  } else {
    out = static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 |
          static_cast<std::uint32_t>(c[0]) | 0x80000000u;
  }
  anm.colour_modulation = 1;
  anm.global_colour = out;
  keep_modulation = 1;
  return out;
}

namespace {

// Five directions about 12 degrees apart, centred on straight up. place_beams indexes them by
// sprite, so kBombSprites must not exceed five.
constexpr std::array<float, 5> kBeamAngles{-1.9896754f, -1.7802359f, -1.5707964f, -1.3613569f, -1.1519173f};

void place_beams(Player& p) {
  for (std::size_t k = 0; k < kBombSprites; ++k) {
    AnmVm& vm = p.bomb_sprites[k];
    // Half the scaled length. Moving the sprite's centre this far along its angle keeps its near
    // end on the player while the beam grows.
    const double h = static_cast<double>(vm.sprite_size.x) * static_cast<double>(vm.scale.x) * 0.5;
    const double th = static_cast<double>(kBeamAngles[k]);
    vm.pos = {p.position.x + static_cast<float>(h * std::cos(th)) + 32.0f,
              p.position.y + static_cast<float>(h * std::sin(th)) + 16.0f, 0.0f};
    if (!(vm.rotation.z == kBeamAngles[k])) {
      vm.rotation.z = kBeamAngles[k];
      vm.flags |= anm_flag::kRotationChanged;
    }
  }
}

void place_knives(Player& p) {
  for (std::size_t i = 0; i < 96; ++i) {
    BombPart& b = p.bomb_parts.at(i);
    if (b.state == 0) continue;
    // Knives turn to their stored angle and not to their motion, which is why turn_bomb_parts is
    // not used for them.
    if (!(b.sprite.rotation.z == b.angle)) {
      b.sprite.rotation.z = b.angle;
      b.sprite.flags |= anm_flag::kRotationChanged;
    }
    b.sprite.pos = {b.pos.x + b.offset.x + 32.0f, b.pos.y + b.offset.y + 16.0f, 0.0f};
  }
}

}  // namespace

void bomb_draw(Player& p, AnmManager& anm, std::uint8_t& keep) {
  const bool v = (p.bomb_kind >> 1) & 1;
  const std::int32_t t = p.bomb_timer.current, T = p.bomb_duration;
  auto fade = [&](std::uint32_t c) { fade_colour(T, t, anm, c, keep); };
  // Checked once for every case, so the part counts passed on below can rely on a full list.
  if (p.bomb_parts.size() < kBombParts) yvex::fatal("bomb parts: index out of range");
  switch (p.bomb_char) {
    case 0:
      fade(v ? 0x802020D0u : 0x80404040u);
      place_bomb_parts(p.bomb_parts, v ? 128 : 16);
      break;
    case 1:
      fade(v ? 0x802020D0u : 0x80404040u);
      if (v) {
        // Both sprites follow part 0, each at its own offset.
        const Vec3f base = p.bomb_parts.at(0).pos;
        for (std::size_t k = 0; k < 2; ++k) {
          AnmVm& vm = p.bomb_sprites[k];
          vm.pos = {vm.pos_offset.x + base.x + 32.0f, vm.pos_offset.y + base.y + 16.0f, 0.0f};
        }
      }
      break;
    case 2:
      fade(0x80404040u);
      place_beams(p);
      break;
    case 3: {
      std::uint32_t c = 0x80404040u;
      // The first variant uses the default tint. For the second, thrown_option_tint may change the
      // colour, and the frame is left untinted when it answers false.
      if (!v || bomb_chars::thrown_option_tint(t, c)) fade(c);
      break;
    }
    case 4:
      fade(v ? 0x80202080u : 0x80404040u);
      place_knives(p);
      break;
    case 5: fade(v ? 0x80F00000u : 0x80D02020u); break;
    case 6:
      fade(0x80404040u);
      // From frame 70 a second tint is averaged with the first. In mid-bomb 0x404040 and 0x000030
      // give 0x202038.
      if (t > 69) fade(0x80000030u);
      break;
    default:
      fade(v ? 0x80802020u : 0x80404040u);
      turn_bomb_parts(p.bomb_parts, v ? 128 : 96);
      break;
  }
}

}  // namespace yvex_core
