// Parses any bytes as a stage file; what parses is built into a stage, stepped once and drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "yvex_core/game.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/playfield.hpp"

namespace {

yvex_testkit::SpriteScriptShape shows_one() {
  yvex_testkit::SpriteScriptShape s;
  s.sprite = 1;
  return s;
}

// One step and the three draws of a stage on an in-memory background sheet, then emission.
void step_and_draw(const yvex_core::StageData& data) {
  using namespace yvex_core;
  static const AnmSlot sheet = yvex_testkit::sprite_script_slot(yvex_testkit::effect_scripts(shows_one()));
  World w;
  w.draw_list = yvex_out::new_draw_list();
  w.state.anm_manager.slots[kStageAnmSlot] = sheet;
  Stage st = make_stage(std::make_shared<const StageData>(data), data.object_count % 9 == 7 ? 7 : 0);
  st.detail = 2;
  start_stage_sprites(st, w.state.anm_manager, w.state.rng);
  Sys sys = lend_sys(w, sys_lend::kPlayer);
  stage_calc(st, w.state.anm_manager, sys);
  for (std::uint8_t v = 0; v < 3; ++v) stage_draw(w, st, v);
  for (const auto& list : st.draw_lists) emit_stage_entries(w.state.anm_manager, w.state.effects, list, w.draw_list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto d = yvex_core::parse_std(std::span<const std::uint8_t>(data, size));
  if (!d.ok()) return 0;
  for (const auto& inst : d->instances) {
    if (inst.object >= d->objects.size()) std::abort();
  }
  if (d->script.empty() || d->script.back().time != -1) std::abort();
  step_and_draw(*d);
  return 0;
}
