// Plays a stage whose script file is the input: its timelines spawn enemies that run their
// subs for a few seconds with the real player, bullets and effects, and both enemy draw
// entries are emitted every frame.
//
// Input: the whole script file (parsed first; a file that does not parse is done).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_common.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_testkit/enemy_kit.hpp"
#include "yvex_out/drawlist.hpp"

namespace tk = yvex_testkit;
namespace yc = yvex_core;

namespace {

// The World of enemy_world with a manager over the file: one World serves every input, reset
// from a fresh one by assignment in place (making its 480 enemies, 1536 bullets and 653
// effects cost more than the frames), and its manager given the file as
// make_enemy_manager(file, 2) would.
tk::EnemyWorld& stage_ecl_world(yvex_formats::EclFile file) {
  static const auto fresh = tk::enemy_world(tk::SyntheticStage{}, 2);
  static const auto w = tk::enemy_world(tk::SyntheticStage{}, 2);
  tk::assign_in_place(w->world.state, fresh->world.state);
  w->items = tk::RecordingItems{};
  yc::EnemyManager& m = w->manager();
  m.timelines.clear();
  for (const std::uint64_t start : file.timelines) m.timelines.push_back(yc::TimelineCursor{yc::kFreshClock, start});
  m.ecl_file = std::make_shared<yvex_formats::EclFile>(std::move(file));
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silence_logs();
  auto file = yvex_formats::parse_ecl(std::vector<std::uint8_t>(data, data + size));
  if (!file.ok()) return 0;
  tk::EnemyWorld& w = stage_ecl_world(std::move(file.value()));
  yvex_out::DrawList list;
  for (int frame = 0; frame < 90; ++frame) {
    w.calc();
    for (std::uint8_t value = 0; value < 2; ++value) {
      yc::place_enemy_sprites(w.manager(), value);
      yc::emit_enemies(w.world, value, list);
    }
    list.commands.clear();
  }
  return 0;
}
