// The text manager's draw commands: popups, darkness with its spotlight, the gauge bar and its
// numbers, the menus, the enemy markers and the screen texts of both layers.
#include <algorithm>

#include "yvex/numeric.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

namespace {

using yvex_out::DrawList;

constexpr std::uint64_t kGlyphSlot = 1;

// Restricts what follows to the play field; `emit_pass1` later switches back to the whole screen.
void play_field_viewport(DrawList& list) { set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH); }

// A glyph as a sprite of the text file: centred at (x, y) at its sprite's size times `scale`.
AnmVm glyph_vm(std::int64_t sprite, const SpriteRect& rect, float x, float y, float scale, std::uint32_t colour) {
  // A throwaway sprite that runs no script: the sprite number, size and flags are filled in by
  // hand so that it can be emitted directly.
  AnmVm vm;
  vm.script = AnmScriptRef{kGlyphSlot, 0};
  vm.slot = kGlyphSlot;
  vm.sprite = static_cast<std::int16_t>(sprite);
  vm.has_sprite = 1;
  vm.sprite_size = {rect.width, rect.height};
  vm.scale = {scale, scale};
  vm.flags = anm_flag::kVisible | anm_flag::kLive;
  vm.colour = colour;
  vm.pos = {x, y, 0};
  return vm;
}

void emit_glyph(const AnmManager& anm, DrawList& list, std::int64_t sprite, float x, float y, float scale,
                std::uint32_t colour, Vec2f offset) {
  const SpriteRect* rect = anm_sprite(anm, kGlyphSlot, sprite);
  // A glyph the text file does not have is skipped, leaving a gap in its text.
  if (!rect) return;
  emit_anm_vm(anm, list, glyph_vm(sprite, *rect, x, y, scale, colour), 0, 0.0f, offset);
}

void emit_value_popups(const World&, const AsciiManager&, DrawList&) {}

void emit_darkness(const World& w, const AsciiManager& m, DrawList& list) {
  const FieldOverlay& o = w.state.popups;
  if (o.darkness <= 0) return;
  const Vec3f p = w.state.player_position;
  const float s = o.spot_size, ox = m.draw_offset.x, oy = m.draw_offset.y;
  // The edges of a square hole around the player. Adding 32 and 16 turns play field coordinates
  // into screen ones. A player at (192, 384) with a spot size of 64 and no offset gives 160 to 288
  // across and 336 to 464 down, so no strip is needed below.
  const float l = p.x + 32 - s + ox, r = p.x + 32 + s + ox, t = p.y + 16 - s + oy, b = p.y + 16 + s + oy;
  const std::uint32_t black = static_cast<std::uint32_t>(o.darkness & 0xff) << 24;
  auto rect = [&](float x0, float y0, float x1, float y1) {
    yvex_out::push_cmd_solid_rect(list, x0, y0, x1 - x0, y1 - y0, black);
  };
  if (l > 32) rect(32, 16, l, 464);
  if (r < 416) rect(r, 16, 416, 464);
  // The side strips run the full height, so the upper and lower ones are cut to the space between
  // them. An overlap would be darkened twice.
  const float l2 = std::max(l, 32.0f), r2 = std::min(r, 416.0f);
  if (t > 16) rect(l2, 16, r2, t);
  if (b < 464) rect(l2, b, r2, 464);
  emit_anm_vm(w.state.anm_manager, list, o.spot_vm, 0, o.spot_vm.pos.z, m.draw_offset);
}

void emit_score_popups(const World& w, const AsciiManager& m, DrawList& list) {
  const AnmManager& anm = w.state.anm_manager;
  const Vec3f player = w.state.player_position;
  for (const ScorePopup& p : w.state.popups.score_popups) {
    if (!p.digits) continue;
    // The popup's own alpha is replaced by one that depends on its distance from the player.
    const std::uint32_t colour = (p.colour & 0xFFFFFFu) | popup_alpha(p.position, player) << 24;
    const auto& d = *p.digits;
    const float len = static_cast<float>(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      // Digits are stored with the lowest first, so they are read from the end to be drawn left to
      // right.
      const std::uint8_t code = d[d.size() - 1 - i];
      emit_glyph(anm, list, 136 + code, p.position.x - 3.5f * len + 7.0f * p.scale * static_cast<float>(i),
                 p.position.y, p.scale, colour, m.draw_offset);
    }
  }
}

void emit_gauge_glyph(const AnmManager& anm, DrawList& list, const AnmVm& templ, std::int64_t code, float x, float y,
                      float scale, std::uint32_t colour, Vec2f offset) {
  AnmVm vm = templ;
  // Works on a copy of the template, so the shared sprite keeps its own glyph, place and colour.
  // If the glyph cannot be set nothing is drawn, but the caller still advances.
  if (!set_vm_sprite(anm, vm, 136 + code)) return;
  vm.pos = {x, y, 0};
  vm.scale = {scale, scale};
  vm.colour = colour;
  emit_anm_vm(anm, list, vm, 0, 0.0f, offset);
}

void emit_gauge(const World& w, const AsciiManager& m, DrawList& list) {
  // Without point digits the whole gauge is left out, not just its numbers.
  if (!m.point_digits) return;
  const AnmManager& anm = w.state.anm_manager;
  const auto& g = w.state.popups.gauge_sprites;
  if (g.size() < 4) yvex::fatal("gauge sprite index out of range");
  // Sprite 3 goes down first and 0 to 2 are drawn over it. Sprite 4 is not drawn itself; it is the
  // template for the glyphs below.
  emit_anm_vm(anm, list, g[3], 3, g[3].pos.z, m.draw_offset);
  for (std::size_t i = 0; i < 3; ++i) emit_anm_vm(anm, list, g[i], 0, g[i].pos.z, m.draw_offset);
  if (g.size() < 5) yvex::fatal("gauge sprite index out of range");
  float x = m.gauge_text_x;
  for (const PercentGlyph& glyph : gauge_glyphs(m.gauge_text_value)) {
    // Small glyphs are drawn at 0.8 size and two pixels lower than the full-size ones.
    emit_gauge_glyph(anm, list, g[4], glyph.glyph, x, glyph.small ? m.gauge_text_y + 2 : m.gauge_text_y,
                     glyph.small ? 0.8f : 1.0f, m.gauge_text_colour, m.draw_offset);
    x += glyph.advance;
  }
  for (const GlyphPlacement& d : *m.point_digits) {
    emit_gauge_glyph(anm, list, g[4], d.glyph, d.x, d.y, 1.0f, m.gauge_text_colour, m.draw_offset);
  }
}

// Later commands lie over earlier ones: the darkness comes before the popups, the gauge and the
// texts, so those stay bright.
void emit_pass0(const World& w, const AsciiManager& m, DrawList& list) {
  play_field_viewport(list);
  emit_value_popups(w, m, list);
  emit_darkness(w, m, list);
  emit_score_popups(w, m, list);
  emit_gauge(w, m, list);
  emit_screen_texts(w.state.anm_manager, list, m.texts[0]);
}

void emit_pass1(const World& w, const AsciiManager& m, DrawList& list) {
  const WorldState& s = w.state;
  const AnmManager& anm = s.anm_manager;
  if (s.pause_state != 0) {
    play_field_viewport(list);
    if (m.menu_state != 0 && m.menu_bg.script) {
      // The manager is const here, so the flag is set on a copy.
      AnmVm bg = m.menu_bg;
      bg.flags |= anm_flag::kNoQuadFlag;
      emit_anm_vm(anm, list, bg, 0, bg.pos.z, anm.draw_offset);
    }
    for (const auto& vm : m.items) emit_anm_vm(anm, list, vm, 0, vm.pos.z, anm.draw_offset);
  }
  if (s.continue_request != 0 && m.continue_open != 0) {
    play_field_viewport(list);
    emit_anm_vm(anm, list, m.continue_bg, 0, m.continue_bg.pos.z, anm.draw_offset);
    for (const auto& vm : m.continue_items) emit_anm_vm(anm, list, vm, 0, vm.pos.z, anm.draw_offset);
    // The clock is shown just for difficulties below 4, and not while this game flag is set.
    if ((s.game_flags & 0x4000u) == 0 && s.difficulty < 4) {
      emit_anm_vm(anm, list, m.clock_vm, 0, m.clock_vm.pos.z, anm.draw_offset);
    }
  }
  emit_screen_texts(anm, list, m.texts[1]);
  // The menus above may have left the play field viewport in force, and the markers are placed
  // against the whole 640 by 480 screen.
  set_viewport(list, 0, 0, 640, 480);
  for (const auto& vm : s.popups.marker_sprites) {
    // Markers are drawn up to 24 pixels inside the play field's side edges, 32 and 416, and are
    // hidden beyond that.
    if (vm.pos.x >= 56.0f && vm.pos.x <= 392.0f) emit_anm_vm(anm, list, vm, 0, vm.pos.z, anm.draw_offset);
  }
}

}  // namespace

// Popups near the player are fainter, so they hide less. Squared distances avoid a root: 80 up to
// 32 pixels, 208 beyond 64, and a ramp linear in the square between. At 48 pixels, 2304 gives 80 +
// 53 = 133. Both ends of the ramp meet the fixed values, so there is no jump.
std::uint32_t popup_alpha(Vec2f at, Vec3f player) {
  const float dx = at.x - player.x, dy = at.y - player.y;
  const std::int64_t d2 = yvex::f32_to_i32(dx * dx + dy * dy);
  if (d2 <= 1024) return 80;
  if (d2 > 4096) return 208;
  return static_cast<std::uint32_t>(80 + (d2 - 1024) * 128 / 3072);
}

void emit_ascii(const World& w, std::uint8_t value, DrawList& list) {
  const AsciiManager* m = w.state.ascii.get();
  if (!m) yvex::fatal("no ascii manager");
  // Zero picks the lower layer; any other value draws the menus, the second set of texts and the
  // markers.
  if (value == 0) {
    emit_pass0(w, *m, list);
  } else {
    emit_pass1(w, *m, list);
  }
}

}  // namespace yvex_core
