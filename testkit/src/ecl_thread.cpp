#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_testkit {

namespace yc = yvex_core;

yc::Sys EclHarness::sys() {
  yc::WorldState& s = *state;
  return yc::Sys{s.se_requests,
                 s.effects,
                 s.game_flags,
                 s.rank,
                 s.popups,
                 s.hud_state,
                 s.cross_quads,
                 s.counter_a,
                 s.countdown,
                 s.gui_events,
                 s.rng,
                 lend_player ? &player : nullptr,
                 lend_bullets ? &bullets : nullptr,
                 nullptr,
                 nullptr};
}

std::uint8_t EclHarness::run_main() {
  yc::Sys s = sys();
  yc::EclContext ctx{manager, state->anm_manager, enemy, s, slot, 0, items};
  yc::EclVm vm = std::move(enemy.ecl);
  enemy.ecl = yc::EclVm{};
  const std::uint8_t r = yc::run_ecl_vm(ctx, vm);
  enemy.ecl = std::move(vm);
  return r;
}

std::uint8_t EclHarness::run_frame() {
  if (run_main() == yc::kEclRunDelete) return 1;
  yc::Sys s = sys();
  yc::EclContext ctx{manager, state->anm_manager, enemy, s, slot, 0, items};
  enemy.call_depth = static_cast<std::int32_t>(enemy.ecl.depth);
  for (std::size_t i = 0; i < enemy.extra_threads.size(); ++i) {
    if (!enemy.extra_threads[i]) continue;
    std::unique_ptr<yc::EclVm> thread = enemy.extra_threads[i].take();
    enemy.thread_running = 1;
    enemy.thread_index = i;
    enemy.kill_thread = 0;
    const std::uint8_t r = yc::run_ecl_vm(ctx, *thread);
    enemy.thread_running = 0;
    if (r == yc::kEclRunDelete) return 1;
    enemy.call_depth = static_cast<std::int32_t>(r == yc::kEclRunThreadEnd ? enemy.ecl.depth : thread->depth);
    const bool drop = r == yc::kEclRunThreadEnd || enemy.kill_thread || enemy.extra_threads[i];
    if (!drop) enemy.extra_threads[i].put(std::move(thread));
  }
  yc::step_enemy_motion(enemy, state->anm_manager);
  const float vx = (enemy.flags & yc::enemy_flag::kMirrored) ? -enemy.velocity.x : enemy.velocity.x;
  enemy.pos = yc::Vec3f{enemy.pos.x + vx, enemy.pos.y + enemy.velocity.y, enemy.pos.z + enemy.velocity.z};
  return 0;
}

std::unique_ptr<EclHarness> make_ecl_harness(const EclFileSpec& spec, std::int32_t difficulty, std::int32_t sub) {
  AssembledEcl a = assemble_ecl(spec);
  return make_ecl_harness(yvex_formats::EclFile{std::move(a.bytes), std::move(a.subs), std::move(a.timelines)},
                          difficulty, sub);
}

std::unique_ptr<EclHarness> make_ecl_harness(yvex_formats::EclFile file, std::int32_t difficulty, std::int32_t sub) {
  auto h = std::make_unique<EclHarness>();
  h->manager = yc::make_enemy_manager(std::move(file), difficulty);
  h->enemy = yc::clone_enemy(*h->manager.template_enemy);
  yc::start_ecl_sub(h->manager, h->enemy.ecl, sub);
  return h;
}

std::unique_ptr<EclHarness> make_playfield_ecl_harness(const EclFileSpec& spec) {
  auto h = make_ecl_harness(spec);
  h->bullets = yc::make_bullet_manager(h->state->anm_manager, h->state->rng);
  h->player.state = yc::PlayerState::Normal;
  return h;
}

std::unique_ptr<EclHarness> one_sub(std::vector<EclInstrSpec> sub, std::int32_t difficulty) {
  EclFileSpec spec;
  spec.subs = {std::move(sub)};
  return make_ecl_harness(spec, difficulty);
}

std::unique_ptr<EclHarness> one_playfield_sub(std::vector<EclInstrSpec> sub) {
  EclFileSpec spec;
  spec.subs = {std::move(sub)};
  return make_playfield_ecl_harness(spec);
}

EclInstrSpec ecl_op(std::int32_t time, std::uint16_t opcode, std::vector<std::int32_t> args,
                    std::uint16_t param_mask) {
  EclInstrSpec in;
  in.time = time;
  in.opcode = opcode;
  in.args = std::move(args);
  in.param_mask = param_mask;
  return in;
}

}  // namespace yvex_testkit
