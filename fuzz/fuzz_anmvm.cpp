// Runs any bytes as a sprite script: several sprites on the same shared script for many frames,
// with interrupts, game speeds and the speed-restored flag taken from the input's first bytes,
// each frame's sprites rebuilt for projection and emitted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz_common.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"

namespace yc = yvex_core;

namespace {

constexpr int kFrames = 96;
constexpr int kVms = 3;
constexpr float kSpeeds[4] = {1.0f, 0.5f, 0.25f, 0.9f};

yc::AnmManager manager_with(std::span<const std::uint8_t> code) {
  yc::AnmManager anm;
  yc::AnmSlot slot;
  slot.name = "fuzz.anm";
  slot.sprites = {yc::SpriteRect{0, 0, 0.5f, 0.5f, 0, 32, 16}, yc::SpriteRect{0.5f, 0, 1, 1, 0, 16, 16}};
  slot.scripts.push_back(std::make_shared<yc::AnmScript>(yc::AnmScript{{code.begin(), code.end()}, 0}));
  slot.scripts.push_back(std::make_shared<yc::AnmScript>(yc::AnmScript{{code.rbegin(), code.rend()}, 1}));
  anm.slots[0] = std::move(slot);
  return anm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (silence_logs(), true);
  (void)quiet;
  if (size < 4) return 0;
  const std::uint8_t speed = data[0], interrupts = data[1], extra = data[2], mode = data[3];
  yc::AnmManager anm = manager_with(std::span(data + 4, size - 4));
  const yc::AnmManager holder = anm;  // a second holder, as a cloned World is
  yc::GameRng rng;
  rng.state = static_cast<std::uint16_t>(speed << 8 | interrupts);
  anm.time_scale = kSpeeds[speed & 3];
  yc::AnmVm vms[kVms];
  for (int k = 0; k < kVms; ++k) yc::start_anm_vm(anm, rng, vms[k], 0, static_cast<std::uint64_t>(k % 2));
  yvex_out::DrawList list = yvex_out::new_draw_list();
  for (int f = 0; f < kFrames; ++f) {
    anm.extra_step = ((extra >> (f % 8)) & 1u) != 0 ? 1 : 0;
    for (int k = 0; k < kVms; ++k) {
      if (((interrupts >> ((f + k) % 8)) & 1u) != 0 && f % 5 == 0) {
        vms[k].pending_interrupt = static_cast<std::int16_t>((f * 7 + interrupts) % 11 - 1);
      }
      (void)yc::run_anm_vm(vms[k], anm, rng);
      yc::update_vm_matrix(anm, vms[k], 5);
      yc::emit_anm_vm(anm, list, vms[k], (mode + static_cast<unsigned>(k)) % 7, 0.5f, anm.draw_offset);
    }
    list.commands.clear();
  }
  return 0;
}
