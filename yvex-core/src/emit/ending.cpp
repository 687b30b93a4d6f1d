// The ending into the draw list: the scrolled picture, the line sprites and the fade.
#include <algorithm>

#include "yvex/numeric.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/ending.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

void emit_ending_scene(const World& w, std::uint8_t, yvex_out::DrawList& list) {
  const auto* box = std::get_if<Box<EndingScene>>(&w.state.scene);
  if (box == nullptr || !*box) return;
  const EndingScene& e = **box;
  if (e.ended != 0) return;
  const AnmManager& anm = w.state.anm_manager;
  set_viewport(list, 0, 0, 640, 480);
  // The renderer clamps a source row past the picture's height.
  if (e.picture_shown == 1) yvex_out::push_cmd_sub_rect(list, e.picture_slot, 0, yvex::f32_to_u32(e.scroll_y));
  for (const AnmVm& vm : e.line_vms) emit_anm_vm(anm, list, vm, vm.projection_mode, vm.pos.z, anm.draw_offset);
  if (e.fade_colour >= 0x01000000u) yvex_out::push_cmd_solid_rect(list, 0, 0, 640, 480, vertex_colour(e.fade_colour));
}

}  // namespace yvex_core
