#pragma once
// A sprite manager with one file loaded from scripts assembled in the test.
#include <gtest/gtest.h>

#include <cstring>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/game.hpp"
#include "yvex_testkit/anm_asm.hpp"

namespace anm_fixture {

using namespace yvex_core;
using yvex_testkit::AnmAsm;

struct Sprites {
  AnmManager anm;
  yvex_out::DrawList draw = yvex_out::new_draw_list();
  GameRng rng;
  std::shared_ptr<GameData> data;

  // Loads "test.anm" with a 64 × 64 texture, a 32 × 16 sprite and a 16 × 16 one into `slot`.
  void load(const std::vector<std::vector<std::uint8_t>>& scripts, std::uint64_t slot = 0) {
    data = yvex_testkit::game_data_of(
        {{"test.anm", yvex_testkit::anm_file(64, 64, {255, 0, 0, 255}, {{0, 0, 32, 16}, {32, 0, 16, 16}}, scripts)}});
    ASSERT_TRUE(data);
    auto r = load_anm_slot(anm, draw, *data, nullptr, slot, "test.anm");
    ASSERT_TRUE(r.ok()) << r.error().chain();
  }
  AnmVm start(std::uint64_t script = 0, std::uint64_t slot = 0) {
    AnmVm vm;
    start_anm_vm(anm, rng, vm, slot, script);
    return vm;
  }
  bool run(AnmVm& vm) { return run_anm_vm(vm, anm, rng); }
  const std::vector<std::uint8_t>& code(std::uint64_t script = 0, std::uint64_t slot = 0) {
    return *anm_script_code(anm, slot, script);
  }
};

inline std::int32_t word_at(const std::vector<std::uint8_t>& code, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, code.data() + at, 4);
  return v;
}

}  // namespace anm_fixture
