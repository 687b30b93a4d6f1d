// The player's two draw tasks and their emission: shots by layer with their trails, the bomb's
// tint and sprites, the body and the options.
#include <algorithm>

#include "../player_fx.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {

using namespace pfx;

namespace {

// Handles the player in two stages. player_draw_low and player_draw_high change the stored
// sprites: positions, rotations and tints. emit_player then reads the const world and pushes the
// commands, so the draw tasks have to run first. Shots carry their layer in live: 1 belongs to the
// low pass, 2 to the high one. The low pass also records in tint_dropped and tint_before whether
// the bomb switched colour modulation off, which the low shots use when emitted.
constexpr std::uint32_t kHitTint = 0xff4040u;  // red 255, green 64, blue 64

void place(AnmVm& vm, Vec3f at) { vm.pos = {at.x + 32.0f, at.y + 16.0f, 0.0f}; }

}  // namespace

void draw_player_shots(Player& p, AnmManager& anm, std::uint8_t layer) {
  for (PlayerShot& s : p.shots) {
    if (s.live != layer || !vm_present(s.vm)) continue;
    AnmVm& vm = s.vm;
    // Only shots with a nonzero user_word turn to face their angle, and the change flag is raised
    // only when the rotation differs.
    if (vm.user_word != 0 && !(vm.rotation.z == s.angle)) {
      vm.rotation.z = s.angle;
      vm.flags |= anm_flag::kRotationChanged;
    }
    // Layer 2 tints only for a boosted value of exactly 1, layer 1 for any nonzero value.
    if (layer == 2 ? s.boosted == 1 : s.boosted != 0) set_rgb(vm, kHitTint);
    place(vm, s.position);
    if (layer == 2) {
      update_vm_matrix(anm, vm, static_cast<std::int32_t>(vm.projection_mode));
      continue;
    }
    // Taken before the gauge tint below, so emit_trail_shot can draw the shot itself without that
    // tint.
    s.saved_colour = {static_cast<std::uint8_t>(vm.colour), static_cast<std::uint8_t>(vm.colour >> 8),
                      static_cast<std::uint8_t>(vm.colour >> 16)};
    if (s.trail != 1) continue;
    const std::int32_t n = std::max(s.segment_count, 1);
    if (s.segments[0].x == kEmptySegment) continue;
    // Finds the last filled segment before the first gap, looking at no more than 16. With a count
    // of 5 and segments 0 to 2 filled, j ends at 2 and the sprite moves there.
    std::size_t j = 0;
    while (static_cast<std::int32_t>(j) < std::min(n, 16) - 1 && s.segments[j + 1].x != kEmptySegment) ++j;
    vm.pos = {s.segments[j].x + 32.0f, s.segments[j].y + 16.0f, s.segments[j].z};
    if (p.gauge >= p.gauge_far_high) set_rgb(vm, kHitTint);
  }
}

void player_draw_low(Player& p, AnmManager& anm, std::uint8_t continue_request, std::uint8_t& keep_modulation) {
  draw_player_shots(p, anm, 1);
  // Read before the bomb code runs, since that code receives the manager and may change both
  // values.
  const std::uint8_t was_on = anm.colour_modulation;
  const std::uint32_t was = anm.global_colour;
  if (p.bomb_active) {
    if (p.bomb_kind == kForcedBomb) {
      const std::int32_t d = p.bomb_timer.current;
      std::uint32_t c = 0x80404040u;
      if (d >= 60) {
        // Grey rises from 64 at tick 60 through 152 at tick 90 to 240 at tick 120, continuing from
        // the constant 0x40 used before.
        const auto g = static_cast<std::uint32_t>(176 * (d - 60) / 60 + 64) & 0xFFu;
        c = 0x80000000u | g << 16 | g << 8 | g;
      }
      fade_colour(p.bomb_duration, d, anm, c, keep_modulation);
    } else {
      bomb_draw(p, anm, keep_modulation);
    }
  }
  // Set only when modulation went from on to off during this call.
  p.tint_dropped = (was_on == 1 && anm.colour_modulation == 0) ? 1 : 0;
  p.tint_before = was;
  if (!continue_request && vm_present(p.sprite)) place(p.sprite, p.position);
  for (PlayerOption& o : p.options)
    if (o.state != 0 && vm_present(o.vm)) place(o.vm, o.pos);
}

void player_draw_high(Player& p, AnmManager& anm) { draw_player_shots(p, anm, 2); }

namespace {

void emit_trail_shot(const Player& p, const PlayerShot& s, const AnmManager& anm, yvex_out::DrawList& list) {
  AnmVm copy = s.vm;
  // Back to the shot's own position, because draw_player_shots left the stored sprite at the end
  // of its trail.
  place(copy, s.position);
  copy.colour = (copy.colour & 0xFF000000u) | std::uint32_t{s.saved_colour[0]} << 16 |
                std::uint32_t{s.saved_colour[1]} << 8 | s.saved_colour[2];
  emit_vm_tinted(anm, list, copy, 2, 0.4f, p.tint_dropped, p.tint_before);
  const std::uint32_t a = copy.colour >> 24;
  const std::int32_t k = s.segment_count < 2 ? 1 : s.segment_count;
  // The trail starts near three quarters of the shot's alpha and loses twice d over its length.
  const std::int32_t head = static_cast<std::int32_t>((3u * a) >> 2);
  const std::int32_t d = static_cast<std::int32_t>((3u * a) >> 3);
  if (p.gauge >= p.gauge_far_high) set_rgb(copy, 0xff4040u);
  // Reuses one copy, so position and alpha are overwritten for each segment while the tint set
  // above stays.
  auto point = [&](const Vec3f& seg, std::uint32_t alpha) {
    copy.pos = {seg.x + 32.0f, seg.y + 16.0f, seg.z};
    set_alpha(copy, alpha);
    emit_vm_tinted(anm, list, copy, 2, seg.z, p.tint_dropped, p.tint_before);
  };
  if (s.segments[0].x == kEmptySegment) return;
  point(s.segments[0], a);
  // Only every second segment is drawn, within the first 32: a count of 4 gives segments 2, 4 and
  // 6 after segment 0.
  const std::size_t end = static_cast<std::size_t>(std::min(2 * k, 32));
  std::int32_t j = 1;
  for (std::size_t i = 2; i < end; i += 2, ++j) {
    if (s.segments[i].x == kEmptySegment) return;
    // With a = 255 and k = 4, the alphas for j = 1, 2, 3 are 144, 96 and 49. The clamp stops them
    // going below zero.
    point(s.segments[i], static_cast<std::uint32_t>(std::clamp(head - (2 * d * j) / k, 0, 255)));
  }
}

void emit_parts(const Player& p, const AnmManager& anm, yvex_out::DrawList& list, std::size_t n, std::uint32_t mode) {
  // Checked once up front, so the loop can index the parts directly.
  if (n > p.bomb_parts.size()) yvex::fatal("bomb parts: index out of range");
  for (std::size_t i = 0; i < n; ++i)
    if (p.bomb_parts[i].state != 0) emit_anm_vm(anm, list, p.bomb_parts[i].sprite, mode, 0.0f, anm.draw_offset);
}

void emit_bomb(const Player& p, const AnmManager& anm, yvex_out::DrawList& list) {
  // Bit 1 of bomb_kind picks the variant: kinds 2 and 3 set it, 0 and 1 do not.
  const bool v = (p.bomb_kind >> 1) & 1;
  const std::int32_t t = p.bomb_timer.current;
  switch (p.bomb_char) {
    case 0: emit_parts(p, anm, list, v ? 128 : 16, 0); break;
    case 1:
      if (v) {
        emit_anm_vm(anm, list, p.bomb_sprites[0], 2, 0.01f, anm.draw_offset);
        emit_anm_vm(anm, list, p.bomb_sprites[1], 2, 0.0f, anm.draw_offset);
      }
      break;
    case 2:
      for (const AnmVm& vm : p.bomb_sprites) emit_anm_vm(anm, list, vm, 2, 0.0f, anm.draw_offset);
      break;
    case 3:
      if (!v) break;
      // Alpha climbs from 0 at tick 90 through 127 at 105 to 255 at 120; then a constant
      // translucent white holds through tick 220.
      if (t >= 90 && t <= 120) emit_fade_rect(list, static_cast<std::uint32_t>(255 * (t - 90) / 30));
      else if (t >= 121 && t <= 220)
        push_cmd_solid_rect(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH, 0x70FFFFFFu);
      break;
    case 4: emit_parts(p, anm, list, 96, 2); break;
    case 5: break;
    case 6: {
      if (t < 70 || t > 159) break;
      // Full until tick 100, then falling: 128 at tick 130 and 5 at tick 159, the last tick drawn.
      const std::int32_t a = t <= 100 ? 255 : 255 - 255 * (t - 100) / 60;
      if (v)
        push_cmd_solid_rect(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH,
                            static_cast<std::uint32_t>(a) << 24 | 0x0000FFu);
      else
        emit_fade_rect(list, static_cast<std::uint32_t>(a));
      break;
    }
    default:
      emit_flagged_vms(std::span<const BombPart>(p.bomb_parts), &BombPart::sprite, &BombPart::state, anm, list,
                       v ? 128 : 96);
      break;
  }
}

}  // namespace

void emit_player(const World& world, std::uint8_t value, yvex_out::DrawList& list) {
  if (!world.state.player) yvex::fatal("player");
  const Player& p = *world.state.player;
  const AnmManager& anm = world.state.anm_manager;
  set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH);
  // The high pass emits only layer 2 shots, in their own projection mode and without the bomb's
  // tint.
  if (value == 1) {
    for (const PlayerShot& s : p.shots)
      if (s.live == 2 && vm_present(s.vm)) emit_anm_vm(anm, list, s.vm, s.vm.projection_mode, 0.2f, anm.draw_offset);
    return;
  }
  for (const PlayerShot& s : p.shots) {
    if (s.live != 1 || !vm_present(s.vm)) continue;
    if (s.trail == 1) emit_trail_shot(p, s, anm, list);
    else emit_vm_tinted(anm, list, s.vm, 2, 0.4f, p.tint_dropped, p.tint_before);
  }
  // A forced bomb only changes the colour in player_draw_low and has no sprites of its own to
  // emit.
  if (p.bomb_active && p.bomb_kind != kForcedBomb) emit_bomb(p, anm, list);
  if (!world.state.continue_request && vm_present(p.sprite)) emit_anm_vm(anm, list, p.sprite, 0, 0.1f, anm.draw_offset);
  for (const PlayerOption& o : p.options)
    if (o.state != 0 && vm_present(o.vm)) emit_anm_vm(anm, list, o.vm, 2, 0.49f, anm.draw_offset);
}

}  // namespace yvex_core
