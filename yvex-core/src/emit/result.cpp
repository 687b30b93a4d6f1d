// The result scene into the draw list: its picture, its items, the history rows and the
// statistics lines, and the save question above everything else.
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/result.hpp"

namespace yvex_core {

namespace {

// Uses the sprite's own projection mode, with its z as the depth.
void emit_own(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm) {
  emit_anm_vm(anm, list, vm, vm.projection_mode, vm.pos.z, anm.draw_offset);
}

void emit_history(const ResultScene& s, const AnmManager& anm, yvex_out::DrawList& list) {
  // The sprite at index 10 is used as the heading, so 11 must exist. The caller has already
  // checked that s.vms reaches index 40.
  if (s.text_vms.size() < 11) yvex::fatal("result scene: fewer than 11 text sprites for the history");
  const Vec3f at = s.vms[40].pos;
  emit_vm_at(anm, list, s.text_vms[10], at.x + 320, at.y - 16);
  for (const HistoryRow& row : spell_history_page_rows(s)) {
    // Works on a copy, so the scene's row sprite keeps its scale and position from row to row.
    AnmVm bar = s.row_vm;
    bar.scale = {2.375f, 1.0f};
    bar.flags |= anm_flag::kScaleChanged;
    bar.pos = {row.x + 320, row.y + 16, 0.0f};
    emit_anm_vm(anm, list, bar, 0, 0.0f, anm.draw_offset);
    if (row.row >= s.text_vms.size()) yvex::fatal("result scene: history row beyond the text sprites");
    emit_vm_at(anm, list, s.text_vms[row.row], row.x + 78, row.y);
  }
}

}  // namespace

void emit_result_scene(const World& w, std::uint8_t, yvex_out::DrawList& list) {
  const auto* box = std::get_if<Box<ResultScene>>(&w.state.scene);
  // Draws nothing when another scene is active or the box is empty.
  if (box == nullptr || !*box) return;
  const ResultScene& s = **box;
  if (s.hidden != 0 || s.released != 0) return;
  const AnmManager& anm = w.state.anm_manager;
  set_viewport(list, 0, 0, 640, 480);
  if (s.image_shown == 1) yvex_out::push_cmd_slot_at(list, s.image_slot);
  for (const AnmVm& vm : s.vms) {
    AnmVm moved = vm;
    // The offset is folded into a copy, because emission reads pos alone.
    moved.pos = {vm.pos.x + vm.pos_offset.x, vm.pos.y + vm.pos_offset.y, vm.pos.z + vm.pos_offset.z};
    emit_own(anm, list, moved);
  }
  // The size test must come first, since it guards the access to item 40.
  const bool anchor_shown = s.vms.size() >= 41 && s.vms[40].pos.x < 640.0f;
  if (s.state == 8 && anchor_shown && s.history_page >= 0) emit_history(s, anm, list);
  if (s.state >= 19 && s.state <= 21) {
    if (s.text_vms.size() < 20) yvex::fatal("result scene: fewer than 20 text sprites for the statistics");
    for (std::size_t k = 0; k < 20; ++k) emit_anm_vm(anm, list, s.text_vms[k], 0, s.text_vms[k].pos.z, anm.draw_offset);
  }
  if (s.state >= 10 && s.state <= 14) {
    if (s.vms.size() < 55) yvex::fatal("result scene: fewer than 55 items for the save question");
    // These items were already drawn in the loop over all items. Drawing them again puts them
    // above the history and statistics, this time without pos_offset.
    for (std::size_t k = 49; k <= 54; ++k) emit_own(anm, list, s.vms[k]);
  }
}

}  // namespace yvex_core
