// The title scene into the draw list: the picture (value 1), then the menu sprites and the
// extras of its pages (value 0).
#include <variant>

#include "../menu/internal.hpp"
#include "yvex_core/emit.hpp"

namespace yvex_core {

namespace {

// Emits the title scene in two passes from the same const menu: value 1 gives only the background
// picture, any other value the sprites. The sprite pass draws the items and the active label, then
// lets menu.state choose the extras of one page. Nothing is emitted while the countdown runs or
// before the menu has items.
void emit_vm(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm, std::uint32_t mode) {
  emit_anm_vm(anm, list, vm, mode, vm.pos.z, anm.draw_offset);
}

void emit_spell_stage_extras(const TitleMenu& menu, const AnmManager& anm, yvex_out::DrawList& list) {
  if (menu.spell_list_kind == 16 && menu.line_vms.size() >= 3) {
    for (std::size_t i = 0; i < 3; ++i) emit_vm(anm, list, menu.line_vms[i], 0);
  }
  const auto& g = menu.gauge_values;
  // Two gauges of two rings, at (530, 420) and (562, 438). The values feed the rings in order,
  // outer then inner, and the same four are printed as numbers below.
  emit_circle(list, 530, 420, 24, 0.02f, 0x60C0C0F0, g[0]);
  emit_circle(list, 530, 420, 12, 0.01f, 0x80C0C0F0, g[1]);
  emit_circle(list, 562, 438, 16, 0.02f, 0x6080C0C0, g[2]);
  emit_circle(list, 562, 438, 8, 0.01f, 0x8080C0C0, g[3]);
  PercentageSet set{menu.back_vm, g};
  emit_number(anm, set, list, {0, 514, 404, 0xFFFFFFFF});
  emit_number(anm, set, list, {1, 514, 412, 0x80C0C080});
  emit_number(anm, set, list, {2, 580, 451, 0xFFFFFFFF});
  emit_number(anm, set, list, {3, 580, 443, 0x80C0C080});
}

void emit_spell_card_extras(const TitleMenu& menu, const AnmManager& anm, yvex_out::DrawList& list) {
  // The size check covers the fixed indices 0 to 14 used below.
  if (menu.spell_list_kind != 17 || menu.line_vms.size() < 15) return;
  emit_vm(anm, list, menu.header_text_vm, 0);
  const CardRange g = spell_group_range(static_cast<std::size_t>(std::clamp(menu.spell_stage_cursor, 0, 9)));
  for (std::size_t i = 0; i < 15; ++i) {
    const std::uint64_t card = g.first + 15u * static_cast<std::uint64_t>(std::max(menu.spell_card_page, 0)) + i;
    if (card >= g.end) break;
    emit_vm(anm, list, menu.line_vms[i], 0);
  }
  for (const AnmVm& vm : menu.detail_vms) emit_vm(anm, list, vm, 0);
}

}  // namespace

void emit_title_scene(const World& world, std::uint8_t value, yvex_out::DrawList& list) {
  const auto* box = std::get_if<Box<TitleMenu>>(&world.state.scene);
  if (box == nullptr || !*box) return;
  const TitleMenu& menu = **box;
  if (world.state.countdown != 0 || menu.items.empty()) return;
  const AnmManager& anm = world.state.anm_manager;
  set_viewport(list, 0, 0, 640, 480);
  if (value == 1) {
    if (menu.image_name) yvex_out::push_cmd_slot_at(list, menu.image_slot);
    return;
  }
  for (const AnmVm& vm : menu.items) emit_vm(anm, list, vm, vm.projection_mode);
  // The index is checked against the list, so a stale label_index draws nothing.
  if (menu.label_active == 1 && menu.label_index < menu.labels.size()) {
    const AnmVm& label = menu.labels[menu.label_index];
    emit_vm(anm, list, label, label.projection_mode);
  }
  switch (menu.state) {
    case title_state::kReplayList: emit_replay_list_extras(menu, anm, list); break;
    case title_state::kSpellStage: emit_spell_stage_extras(menu, anm, list); break;
    case title_state::kSpellCards: emit_spell_card_extras(menu, anm, list); break;
    case title_state::kShot:
      // The title text appears on this page only when a badge sprite exists for the current team.
      if (menu_detail::team_badge_sprite(menu, world)) emit_vm(anm, list, menu.title_text_vm, 0);
      break;
    default: break;
  }
}

}  // namespace yvex_core
