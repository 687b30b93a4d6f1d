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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silence_logs();
  auto file = yvex_formats::parse_ecl(std::vector<std::uint8_t>(data, data + size));
  if (!file.ok()) return 0;
  auto w = tk::enemy_world(tk::SyntheticStage{}, 2);
  w->world.state.enemies.emplace(yc::make_enemy_manager(std::move(file.value()), 2));
  yvex_out::DrawList list;
  for (int frame = 0; frame < 90; ++frame) {
    w->calc();
    for (std::uint8_t value = 0; value < 2; ++value) {
      yc::place_enemy_sprites(w->manager(), value);
      yc::emit_enemies(w->world, value, list);
    }
    list.commands.clear();
  }
  return 0;
}
