// The music room into the draw list: picture, the room's sprite, the rows on screen, the
// comment lines and the now-playing line.
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/musicroom.hpp"

namespace yvex_core {

void emit_music_room_scene(const World& w, std::uint8_t, yvex_out::DrawList& list) {
  const auto* box = std::get_if<Box<MusicRoom>>(&w.state.scene);
  if (box == nullptr || !*box) return;
  const MusicRoom& r = **box;
  if (r.leaving != 0) return;
  const AnmManager& anm = w.state.anm_manager;
  set_viewport(list, 0, 0, 640, 480);
  if (r.image_shown == 1) yvex_out::push_cmd_slot_at(list, r.image_slot);
  auto own = [&](const AnmVm& vm) { emit_anm_vm(anm, list, vm, vm.projection_mode, vm.pos.z, anm.draw_offset); };
  own(r.vm);
  const auto [first, end] = music_room_shown_rows(r);
  for (std::int32_t i = first; i < end && static_cast<std::size_t>(i) < r.track_vms.size(); ++i) {
    own(r.track_vms[static_cast<std::size_t>(i)]);
  }
  for (const AnmVm& vm : r.comment_vms) own(vm);
  const AnmVm copy = music_room_now_playing_sprite(r);
  emit_anm_vm(anm, list, copy, copy.projection_mode, 0.0f, anm.draw_offset);
}

}  // namespace yvex_core
