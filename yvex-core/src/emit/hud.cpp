// The HUD's draw commands: the dialogue's portraits and box, the HUD's sprites, the boss bar
// with its phase marks, the frame around the play field, the side panel and the power gauge.
#include <algorithm>
#include <cmath>

#include "hud/internal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"

namespace yvex_core {

namespace {

using yvex_out::DrawList;
using yvex_out::DrawVertex;

// Emits the HUD in two viewports. Sprites, dialogue and boss bar come first in the play field,
// then emit_panel switches to the full screen for the frame and side panel. Flat bars go through
// emit_gradient_quad, which takes pixel coordinates on a 640 by 480 screen and converts them here.
// World state is only read, and sprites that need other positions are copied first.
DrawVertex pixel_vertex(float x, float y, float z, std::uint32_t argb) {
  DrawVertex v;
  // Maps pixels to the -1 to 1 range: x 0, 320, 640 become -1, 0, 1. The y axis is flipped, so row
  // 0 becomes 1 and row 480 becomes -1.
  v.x = x / 320.0f - 1.0f;
  v.y = 1.0f - y / 240.0f;
  v.z = z;
  v.colour = vertex_colour(argb);
  return v;
}

void set_play_field(DrawList& list) { set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH); }

void emit_if_set(const AnmManager& anm, DrawList& list, const AnmVm& vm, std::uint32_t mode) {
  if (vm.script) emit_anm_vm(anm, list, vm, mode, vm.pos.z, anm.draw_offset);
}

void emit_sprites(const World& w, const HudTask& hud, DrawList& list) {
  const AnmManager& anm = w.state.anm_manager;
  set_play_field(list);
  for (const auto& vm : hud.stage_vms) emit_if_set(anm, list, vm, 0);
  emit_if_set(anm, list, hud.vms[4], 0);
  emit_if_set(anm, list, hud.vms[3], 2);
  // A negative owner_tag on sprite 5 also hides sprite 6 and the clear sprites.
  if (hud.vms[5].owner_tag >= 0) {
    emit_if_set(anm, list, hud.vms[5], 0);
    emit_if_set(anm, list, hud.vms[6], 5);
    for (const auto& vm : hud.clear_vms) emit_if_set(anm, list, vm, 5);
  }
  if (hud.tiles_alive > 0) {
    for (const auto& tile : hud.tiles) emit_if_set(anm, list, tile, 5);
  }
}

void emit_boss_bar(const World& w, const HudTask& hud, DrawList& list) {
  const EnemyManager* em = w.state.enemies.get();
  // The bar stays while either the manager's boss_active or the HUD's own boss_state is nonzero,
  // so it can outlast the boss itself.
  if (hud_dialogue_running(w) || !em || (em->boss_active == 0 && hud.boss_state == 0)) return;
  const std::uint32_t a = static_cast<std::uint32_t>(hud.boss_alpha & 0xff) << 24;
  constexpr float kTop = 19.2f, kBottom = 23.5f;
  const float f = hud.boss_shown;
  // A full bar is 320 pixels wide: a share of 0.5 ends at 224.5. The extra half pixel leaves a
  // sliver at zero.
  emit_gradient_quad(list, 64.0f, kTop, 64.5f + 320.0f * f, kBottom, a | 0xffffffu, a | 0x602020u, 0.0f);
  // The phase marks still ahead of the shown life, each cut where the life stands.
  for (const LifeBarMark& m : em->life_marks) {
    // A mark_from of 0 means an unused mark. Once the shown life falls to mark_to, the mark is
    // behind it and disappears.
    if (m.mark_from == 0 || !(f > m.mark_to)) continue;
    const auto c = static_cast<std::uint32_t>(m.mark_colour) & 0xffffffu;
    // A quarter of each channel; the mask removes the bits shifted in from the neighbouring
    // channel.
    const std::uint32_t dim = (c >> 2) & 0x3f3f3fu;
    // With a mark from 0.5 to 0.25 and life at 0.4, the segment runs from x 144 to 192.
    emit_gradient_quad(list, 64.0f + 320.0f * m.mark_to, kTop, 64.0f + 320.0f * std::min(m.mark_from, f), kBottom,
                       a | c, a | dim, 0.0f);
  }
  const std::int32_t n = em->hud_gauge_count;
  if (n >= 1) {
    const float gap = n >= 6 ? 1.0f : 2.0f;
    for (std::int32_t i = 0; i < n; ++i) {
      // The n blocks share 26 pixels starting at x 35. For n = 2 they span 35 to 46 and 48 to 59.
      const float x0 = 35.0f + 26.0f * static_cast<float>(i) / static_cast<float>(n);
      const float x1 = 35.0f + 26.0f * static_cast<float>(i + 1) / static_cast<float>(n) - gap;
      // Up to i = 9 the subtraction only lowers blue, so later blocks turn yellower: i = 3 gives
      // 0xffffaa.
      const std::uint32_t top = 0xffffffu - static_cast<std::uint32_t>(255 * i / 9);
      emit_gradient_quad(list, x0, kTop, x1, kBottom, a | (top & 0xffffffu), a | 0x202020u, 0.0f);
    }
  }
  if (hud.panel.size() > 12) emit_if_set(w.state.anm_manager, list, hud.panel[12], 0);
}

void emit_stars(const AnmManager& anm, DrawList& list, const AnmVm& star, float count, float y) {
  // At most 8 stars; a count below 1 draws none.
  const std::int32_t n = std::min(yvex::f32_to_i32(count), 8);
  for (std::int32_t k = 0; k < n; ++k) {
    AnmVm copy = star;
    copy.pos = {488.0f + 16.0f * static_cast<float>(k), y, 0.46f};
    emit_if_set(anm, list, copy, 0);
  }
}

void emit_panel(const World& w, const HudTask& hud, const Player& p, DrawList& list) {
  const AnmManager& anm = w.state.anm_manager;
  set_viewport(list, 0, 0, 640, 480);
  for (float y : {40.0f, 56.0f}) emit_sprite_rect(anm, list, 15, 480, y, 0.49f);
  for (float y : {88.0f, 104.0f, 136.0f, 152.0f, 168.0f, 184.0f}) emit_sprite_rect(anm, list, 15, 480, y, 0.48f);
  emit_sprite_rect(anm, list, 15, 512, 464, 0.48f);
  for (int y = 0; y <= 448; y += 32) emit_sprite_rect(anm, list, 13, 0, static_cast<float>(y), 0.49f);
  // The side panel's background, tiled from the top of the screen.
  for (int x = 416; x < 640; x += 32) {
    for (int y = 0; y < 480; y += 32) emit_sprite_rect(anm, list, 13, static_cast<float>(x), static_cast<float>(y), 0.49f);
  }
  for (int x = 0; x <= 512; x += 128) {
    emit_sprite_rect(anm, list, 14, static_cast<float>(x), 0, 0.49f);
    emit_sprite_rect(anm, list, 14, static_cast<float>(x), 464, 0.49f);
  }
  // Only the first ten entries are drawn as they stand. Entries 10 and 11 are star templates for
  // emit_stars, and entry 12 belongs to the boss bar.
  for (std::size_t i = 0; i < std::min<std::size_t>(hud.panel.size(), 10); ++i) {
    emit_if_set(anm, list, hud.panel[i], hud.panel[i].owner_tag == 1 ? 2 : 0);
  }
  emit_if_set(anm, list, hud.vms[0], 0);
  if (hud.panel.size() > 11) {
    emit_stars(anm, list, hud.panel[10], p.lives, 88);
    emit_stars(anm, list, hud.panel[11], p.bombs, 104);
  }
  if (hud.card_flag == 1) emit_if_set(anm, list, hud.vms[1], 0);
  for (float x : {32.0f, 160.0f, 288.0f}) emit_sprite_rect(anm, list, 14, x, 464, 0.49f);
  // One pixel per whole point of power: 57.8 gives a gauge 57 pixels wide.
  const float power = std::trunc(p.power);
  emit_gradient_quad(list, 488.5f, 136.5f, 488.5f + power, 152.5f, 0xe0ffe0e0u, 0x80ffe0e0u, 0.1f);
}

}  // namespace

void emit_gradient_quad(DrawList& list, float x0, float y0, float x1, float y1, std::uint32_t top,
                        std::uint32_t bottom, float z) {
  // Vertex order is top left, top right, bottom left, bottom right. Colours are passed as ARGB,
  // because pixel_vertex does the conversion.
  const std::array<DrawVertex, 4> v{pixel_vertex(x0, y0, z, top), pixel_vertex(x1, y0, z, top),
                                    pixel_vertex(x0, y1, z, bottom), pixel_vertex(x1, y1, z, bottom)};
  yvex_out::push_cmd_vertex_quad(list, 0, 0, 0, v);
}

void emit_hud(const World& w, DrawList& list) {
  const HudTask* hud = w.state.hud.get();
  if (!hud) return;
  set_play_field(list);
  if (hud_dialogue_running(w)) emit_hud_dialogue(w, list);
  emit_sprites(w, *hud, list);
  emit_boss_bar(w, *hud, list);
  emit_if_set(w.state.anm_manager, list, hud->vms[2], 0);
  // Comes last because it changes the viewport, which the sprites above need set to the play
  // field.
  if (w.state.player) emit_panel(w, *hud, *w.state.player, list);
}

}  // namespace yvex_core
