// Writes the seeds of the stage-script target: make_enemy_seeds DIR (DIR/stage_ecl/...).
#include <cstdio>
#include <filesystem>

#include "seed_files.hpp"
#include "yvex_testkit/enemy_kit.hpp"

namespace tk = yvex_testkit;
using tk::ecl_op;

// Builds two stages in memory and writes them below DIR/stage_ecl; a wrong argument count ends
// with 2 before any folder is made.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_enemy_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "stage_ecl";
  // A wave of movers, a child-spawning enemy and a boss with a card and a time-out.
  tk::SyntheticStage s;
  // Subs are known by their place in this list, so inserting one shifts the numbers used
  // elsewhere. Instruction arguments are 32-bit integers; ecl_f32 wraps the floats, since a bare
  // 2.0f would not keep its float form in an integer list.
  s.subs = {
      {ecl_op(0, 54, {0}), ecl_op(0, 65, {tk::ecl_f32(1.2f), tk::ecl_f32(2.0f)}), ecl_op(0, 157, {1, 10, 0, 3}),
       ecl_op(30, 156, {1})},
      {ecl_op(0, 55, {0}), ecl_op(0, 92, {0, tk::ecl_f32(16), tk::ecl_f32(0), 30, 0, 100}),
       ecl_op(0, 139, {5, 3, -1}), ecl_op(20, 128, {0, 1, 2, 3, tk::ecl_f32(2.0f)})},
      tk::boss_card_sub({}),
      {ecl_op(0, 143, {-1}), ecl_op(0, 144, {2, 1}), ecl_op(0, 93, {0, tk::ecl_f32(0), tk::ecl_f32(0), tk::ecl_f32(0), 5, 0, 10})},
  };
  // The first number of the entries never falls, going from 0 to 40; keep that order when adding
  // one.
  s.timelines = {{tk::spawn_entry(0, 0, 40, 40), tk::spawn_entry(0, 0, 80, 40, -1, 0, -1, 1),
                  {5, 2, {1, tk::ecl_f32(0), tk::ecl_f32(384), tk::ecl_f32(60), 50, 3, 200}},
                  {10, 11, {3, tk::ecl_f32(192), tk::ecl_f32(100), 40, 2, 1, 300}},
                  {20, 14, {4}},
                  {25, 13, {4}},
                  tk::spawn_entry(30, 2, 192, 96, 2000, 0, 10000, 15),
                  {40, 10, {0}}}};
  write_seed(dir, "wave_and_boss", tk::assemble_stage(s).bytes);
  tk::SyntheticStage nested;
  // The only sub holds an op 93 whose first argument is 0, which is also the sub's own index.
  nested.subs = {{ecl_op(0, 93, {0, tk::ecl_f32(1), tk::ecl_f32(1), tk::ecl_f32(0), -1, 0, -1})}};
  nested.timelines = {{tk::spawn_entry(0, 0, 10, 10)}};
  write_seed(dir, "nested_spawns", tk::assemble_stage(nested).bytes);
  return 0;
}
