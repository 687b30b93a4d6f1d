// The supervisor's draw commands: the full-screen picture with its text lines, the loading
// sprites, and the developer ANM slot test.
#include <algorithm>

#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/supervisor.hpp"

namespace yvex_core {

namespace {

void emit_picture(const Supervisor& sup, const World& w, yvex_out::DrawList& list) {
  if (sup.texture_held) {
    set_viewport(list, 0, 0, 640, 480);
    yvex_out::push_cmd_slot_at(list, sup.texture_slot);
  }
  // The text lines are emitted even when no texture is held, and after the picture's command so
  // that they lie over it.
  emit_screen_texts(w.state.anm_manager, list, sup.texts);
}

void emit_sprites(const Supervisor& sup, const World& w, yvex_out::DrawList& list) {
  const AnmManager& anm = w.state.anm_manager;
  for (const AnmVm& vm : sup.sprites) {
    // The offsets are added in a copy: the supervisor's own sprite keeps its base position, so
    // nothing adds up from one frame to the next.
    AnmVm copy = vm;
    copy.pos = {vm.pos.x + vm.pos_offset.x + sup.offset.x, vm.pos.y + vm.pos_offset.y + sup.offset.y,
                vm.pos.z + vm.pos_offset.z};
    emit_anm_vm(anm, list, copy, 2, copy.pos.z, anm.draw_offset);
  }
}

void emit_slot_test(const Supervisor& sup, const World& w, yvex_out::DrawList& list) {
  // The range check comes before the slot lookup, so a slot number past the table draws nothing.
  if (!sup.slot_test || sup.slot_test_slot >= kAnmSlotCount) return;
  const AnmSlot* slot = anm_slot(w.state.anm_manager, sup.slot_test_slot);
  if (!slot) return;
  set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH);
  yvex_out::push_cmd_fill_viewport(list, 0xFF400000);
  std::vector<Vec2f> sizes;
  sizes.reserve(slot->sprites.size());
  for (const SpriteRect& s : slot->sprites) sizes.push_back({s.width, s.height});
  const std::vector<SheetPlacement> at = lay_out_sprite_sheet(sizes);
  // The layout returns one placement per size in the same order, so one index serves both lists.
  for (std::size_t i = 0; i < at.size(); ++i) {
    const SpriteRect& s = slot->sprites[i];
    yvex_out::push_cmd(list, {yvex_out::DrawCmd::TexturedRect{s.texture, at[i].x, at[i].y, s.width, s.height, s.left,
                                                              s.top, s.right, s.bottom, 0xFFFFFFFF, 0}});
  }
  // Back to the full screen, so that later commands are not confined to the play field.
  set_viewport(list, 0, 0, 640, 480);
}

}  // namespace

// Fills rows from left to right; each row is as high as its tallest sprite. Sizes 300x20, 300x40
// and 100x10 land at (0,0), (300,0) and (0,40), because 600 + 100 passes 640. A row of exactly 640
// does not break.
std::vector<SheetPlacement> lay_out_sprite_sheet(std::span<const Vec2f> sizes) {
  std::vector<SheetPlacement> out;
  out.reserve(sizes.size());
  float x = 0, y = 0, row_height = 0;
  for (const Vec2f& s : sizes) {
    if (x + s.x > 640.0f) {
      x = 0;
      y += row_height;
      row_height = 0;
    }
    out.push_back({x, y});
    x += s.x;
    row_height = std::max(row_height, s.y);
  }
  return out;
}

void emit_supervisor(const World& w, std::uint8_t value, yvex_out::DrawList& list) {
  if (!w.state.supervisor) return;
  const Supervisor& sup = *w.state.supervisor;
  switch (value) {
    case 0: emit_picture(sup, w, list); break;
    case 2: emit_sprites(sup, w, list); break;
    case 16: emit_slot_test(sup, w, list); break;
    default: break;
  }
}

}  // namespace yvex_core
