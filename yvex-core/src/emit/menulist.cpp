// The replay list's own sprite: the card name of an open spell-practice replay.
#include "../menu/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/emit.hpp"

namespace yvex_core {

void emit_replay_list_extras(const TitleMenu& menu, const AnmManager& anm, yvex_out::DrawList& list) {
  if (menu.replay_detail_open != 1 || (menu.replay_mode != 2 && menu.replay_mode != 3)) return;
  if (menu.replay_detail_entry >= menu.replay_entries.size()) yvex::fatal("replay detail entry out of range");
  const ReplayEntry& e = menu.replay_entries[menu.replay_detail_entry];
  if (e.info.size() < 22) yvex::fatal("replay header shorter than 22 bytes");
  if ((e.info[21] & 0x80) != 0) return;
  emit_anm_vm(anm, list, menu.title_text_vm, 0, menu.title_text_vm.pos.z, anm.draw_offset);
}

}  // namespace yvex_core
