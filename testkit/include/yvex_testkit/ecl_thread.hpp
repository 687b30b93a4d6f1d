#pragma once
// An ECL thread harness: one enemy running subs assembled by `assemble_ecl`, with the
// manager, the game-wide members a run borrows, and frame steps that run the main thread,
// then the extra threads moved out of their places, then the motion mode.
#include <cstdint>
#include <memory>
#include <vector>

#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/ecl_writer.hpp"

namespace yvex_testkit {

struct EclHarness {
  std::unique_ptr<yvex_core::WorldState> state = std::make_unique<yvex_core::WorldState>();
  yvex_core::Player player;
  yvex_core::BulletManager bullets;
  bool lend_player = true;
  bool lend_bullets = true;
  // Where the run's drops go; nullptr drops nothing.
  yvex_core::ItemSink* items = nullptr;
  yvex_core::EnemyManager manager;
  yvex_core::Enemy enemy;  // the running enemy, out of its slot
  std::uint16_t slot = 0;

  yvex_core::Sys sys();
  // One run of the main thread alone.
  std::uint8_t run_main();
  // One enemy frame: the main thread, then each extra thread as the enemy update runs it,
  // then the motion step and the position moved by the velocity. Answers 1 when a thread
  // deleted the enemy.
  std::uint8_t run_frame();
  std::uint32_t draws() const { return state->rng.total_calls; }
};

// The enemy starts at `sub` in slot 0 of a manager over the file.
std::unique_ptr<EclHarness> make_ecl_harness(yvex_formats::EclFile file, std::int32_t difficulty = 0,
                                             std::int32_t sub = 0);
std::unique_ptr<EclHarness> make_ecl_harness(const EclFileSpec& spec, std::int32_t difficulty = 0,
                                             std::int32_t sub = 0);

// The harness with a working bullet manager (1536 free bullets over the templates of ANM
// slot 6, empty sprites when the slot is not loaded) and the player in its normal state, for
// instructions that fire, cancel or hit.
std::unique_ptr<EclHarness> make_playfield_ecl_harness(const EclFileSpec& spec);

// The harness over a file of one sub, the enemy starting on it; the play-field one has the
// bullet manager and the normal player of `make_playfield_ecl_harness`.
std::unique_ptr<EclHarness> one_sub(std::vector<EclInstrSpec> sub, std::int32_t difficulty = 0);
std::unique_ptr<EclHarness> one_playfield_sub(std::vector<EclInstrSpec> sub);

// Makes `to` equal to `from` while keeping the storage `to` already has: the enemies, the
// effects and the bullets are assigned where they stand rather than made anew, so that a
// harness or World can be reset from a fresh one for every fuzz input at a fraction of the
// cost of building it. `from` is taken apart for the copy and left as it was.
void assign_in_place(yvex_core::EnemyManager& to, yvex_core::EnemyManager& from);
void assign_in_place(yvex_core::WorldState& to, yvex_core::WorldState& from);

// Shorthands for instructions: an integer or float argument list, and a parameter mask.
EclInstrSpec ecl_op(std::int32_t time, std::uint16_t opcode, std::vector<std::int32_t> args,
                    std::uint16_t param_mask = 0);

}  // namespace yvex_testkit
