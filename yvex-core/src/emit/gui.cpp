// The GUI's sprites into the draw list: portraits, the boss cut-in, the line box, and the card's
// name plate with its counters in the plate's colour.
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gui.hpp"

namespace yvex_core {

namespace {

// Emits the GUI in four groups, gated by sprites 0, 1, 6 and 7, whose script must be set and
// visible flag raised. Companion sprites follow their gate without a visibility check here. The
// first three groups take their tint from the GUI's own switch and colour, while the last forces
// the plate colour on.
bool runs_shown(const AnmVm& vm) { return vm.script && (vm.flags & anm_flag::kVisible) != 0; }

struct Tint {
  std::uint32_t on = 0;
  std::uint32_t colour = 0;
};

void tinted(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm, std::uint32_t mode, Tint t) {
  emit_vm_tinted(anm, list, vm, mode, vm.pos.z, t.on, t.colour);
}

void emit_counters(const GuiTask& gui, const AnmManager& anm, yvex_out::DrawList& list, Tint t) {
  // One copy of sprite 12 serves as the template for the digits, changing its image and position
  // per glyph, so the const GUI state is not modified.
  AnmVm digit = gui.vms[12];
  for (const CounterGlyph& g : draw_spell_card_counters(gui)) {
    set_vm_sprite(anm, digit, kFirstDigitSprite + g.digit);
    digit.pos = Vec3f{g.x, g.y, 0.0f};
    emit_vm_tinted(anm, list, digit, 0, 0.0f, t.on, t.colour);
  }
}

}  // namespace

void emit_gui(const World& w, yvex_out::DrawList& list) {
  if (!w.state.gui) return;
  const GuiTask& gui = *w.state.gui;
  const AnmManager& anm = w.state.anm_manager;
  const auto& v = gui.vms;
  set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH);
  const Tint taken{gui.tint_switch, gui.tint_colour};
  if (runs_shown(v[0])) {
    tinted(anm, list, v[0], 0, taken);
    tinted(anm, list, v[2], 0, taken);
    tinted(anm, list, v[4], 2, taken);
  }
  if (runs_shown(v[1])) {
    AnmVm cut_in = v[1];
    // The offset is folded into a copy, leaving the stored position as it was for the next frame.
    cut_in.pos = Vec3f{v[1].pos.x + v[1].pos_offset.x, v[1].pos.y + v[1].pos_offset.y, v[1].pos.z + v[1].pos_offset.z};
    tinted(anm, list, cut_in, 0, taken);
  }
  if (runs_shown(v[6])) {
    tinted(anm, list, v[10], 0, taken);
    tinted(anm, list, v[6], 2, taken);
  }
  if (runs_shown(v[7])) {
    const Tint plate{1, gui.plate_colour};
    tinted(anm, list, v[11], 0, plate);
    tinted(anm, list, v[7], 2, plate);
    if (v[8].script) tinted(anm, list, v[8], 2, plate);
    if (v[9].script) tinted(anm, list, v[9], 2, plate);
    tinted(anm, list, v[13], 0, plate);
    if (gui.hidden == 0) emit_counters(gui, anm, list, plate);
  }
}

}  // namespace yvex_core
