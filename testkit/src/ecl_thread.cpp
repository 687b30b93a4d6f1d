/*
 * Runs enemy scripts frame by frame on a small world owned by the harness. A make function loads
 * the file, clones the template enemy and starts a sub; run_main then runs the main script alone,
 * while run_frame adds the extra threads and the movement. The assign_in_place overloads copy one
 * world over another while reusing the objects the target already holds.
 */
#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_testkit {

namespace yc = yvex_core;

// Player and bullets come from the harness, not from *state, and are null unless their lend flag
// is set.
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
  // The VM runs outside the enemy, which holds a fresh EclVm meanwhile. It goes back whatever the
  // result, so the next call resumes from where this one stopped.
  yc::EclVm vm = std::move(enemy.ecl);
  enemy.ecl = yc::EclVm{};
  const std::uint8_t r = yc::run_ecl_vm(ctx, vm);
  enemy.ecl = std::move(vm);
  return r;
}

// Returns 1 as soon as any script asks for deletion, which skips the remaining threads and the
// movement; otherwise returns 0.
std::uint8_t EclHarness::run_frame() {
  if (run_main() == yc::kEclRunDelete) return 1;
  yc::Sys s = sys();
  yc::EclContext ctx{manager, state->anm_manager, enemy, s, slot, 0, items};
  enemy.call_depth = static_cast<std::int32_t>(enemy.ecl.depth);
  for (std::size_t i = 0; i < enemy.extra_threads.size(); ++i) {
    if (!enemy.extra_threads[i]) continue;
    // Taking the thread out empties its slot, so a slot found full after the run holds a new
    // thread started by the script.
    std::unique_ptr<yc::EclVm> thread = enemy.extra_threads[i].take();
    enemy.thread_running = 1;
    enemy.thread_index = i;
    enemy.kill_thread = 0;
    const std::uint8_t r = yc::run_ecl_vm(ctx, *thread);
    enemy.thread_running = 0;
    if (r == yc::kEclRunDelete) return 1;
    // An ended thread hands back the main script's depth, a live one leaves its own. The next
    // thread starts with that value.
    enemy.call_depth = static_cast<std::int32_t>(r == yc::kEclRunThreadEnd ? enemy.ecl.depth : thread->depth);
    // A thread is dropped if it ended, was killed, or had its slot refilled; putting it back in
    // the last case would overwrite the newcomer.
    const bool drop = r == yc::kEclRunThreadEnd || enemy.kill_thread || enemy.extra_threads[i];
    if (!drop) enemy.extra_threads[i].put(std::move(thread));
  }
  yc::step_enemy_motion(enemy, state->anm_manager);
  // Mirroring flips only the step, not the stored velocity: at x = 100 with velocity 2, a mirrored
  // enemy moves to 98. The motion step runs first, so its velocity changes count in this frame.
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
  // The manager comes first, because the enemy is cloned from its template and the sub is started
  // from its file.
  h->manager = yc::make_enemy_manager(std::move(file), difficulty);
  h->enemy = yc::clone_enemy(*h->manager.template_enemy);
  yc::start_ecl_sub(h->manager, h->enemy.ecl, sub);
  return h;
}

std::unique_ptr<EclHarness> make_playfield_ecl_harness(const EclFileSpec& spec) {
  auto h = make_ecl_harness(spec);
  // Uses the harness's own anm_manager and rng, so the harness must exist before the bullets.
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

namespace {

// With both boxes full, the value is assigned into the existing object, so pointers to it stay
// valid. Otherwise the box itself is assigned, which also covers an empty source.
template <class T>
void assign_box(yc::Box<T>& to, const yc::Box<T>& from) {
  if (to && from) {
    *to = *from;
  } else {
    to = from;
  }
}

}  // namespace

void assign_in_place(yc::EnemyManager& to, yc::EnemyManager& from) {
  // Both lists are set aside so that the whole-manager assignment cannot replace the target's
  // enemy objects. This is why `from` is not const; it gets its list back unchanged.
  std::vector<yc::Box<yc::Enemy>> kept = std::move(to.enemies);
  std::vector<yc::Box<yc::Enemy>> held = std::move(from.enemies);
  to = from;  // everything but the enemies, which are out of both
  from.enemies = std::move(held);
  to.enemies = std::move(kept);
  // Surplus enemies are destroyed, and added slots start empty for assign_box to fill: going from
  // 5 to 3 drops the last two.
  to.enemies.resize(from.enemies.size());
  for (std::size_t i = 0; i < from.enemies.size(); ++i) assign_box(to.enemies[i], from.enemies[i]);
}

void assign_in_place(yc::WorldState& to, yc::WorldState& from) {
  // The same lift-out as for the enemy list, applied to the three boxed parts. Each side gets its
  // own boxes back before their contents are copied.
  yc::Box<yc::Player> player(to.player.take());
  yc::Box<yc::BulletManager> bullets(to.bullets.take());
  yc::Box<yc::EnemyManager> enemies(to.enemies.take());
  yc::Box<yc::Player> from_player(from.player.take());
  yc::Box<yc::BulletManager> from_bullets(from.bullets.take());
  yc::Box<yc::EnemyManager> from_enemies(from.enemies.take());
  to = from;  // the rest; the effects are assigned into the storage `to` has
  from.player = std::move(from_player);
  from.bullets = std::move(from_bullets);
  from.enemies = std::move(from_enemies);
  to.player = std::move(player);
  to.bullets = std::move(bullets);
  to.enemies = std::move(enemies);
  assign_box(to.player, from.player);
  assign_box(to.bullets, from.bullets);
  if (to.enemies && from.enemies) {
    // Goes through the manager overload rather than assign_box, so that single enemies keep their
    // storage too.
    assign_in_place(*to.enemies, *from.enemies);
  } else {
    to.enemies = from.enemies;
  }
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
