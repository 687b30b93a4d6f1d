// Runs arbitrary bytes as enemy script subs for a few frames, with interrupts raised between
// frames, a difficulty, boss slots naming the enemy itself and another enemy, and the thread
// places the scripts fill.
//
// Input: byte 0 difficulty (signed), byte 1 frames (at most 8), byte 2 interrupt mask
// (bit k: raise an interrupt before frame k), byte 3 extra difficulty bits, then
// the script bytes; subs start at 0 and at every 64th byte after it.
//
// One harness serves every input, reset from a fresh one by assignment in place.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_common.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace tk = yvex_testkit;
namespace yc = yvex_core;

namespace {

// A harness as a fresh one over a file without subs: the manager's 480 enemies, the 653
// effects and the item list with four live gauge items (for the scripts' count). Making them
// cost far more than an input's frames, so they are made once and copied in place.
std::unique_ptr<tk::EclHarness> fresh_eclvm_harness() {
  auto h = std::make_unique<tk::EclHarness>();
  h->manager = yc::make_enemy_manager(yvex_formats::EclFile{}, 0);
  h->bullets.items = yc::new_item_list();
  for (std::size_t i = 0; i < 4; ++i) {
    h->bullets.items.items[i].live = 1;
    h->bullets.items.items[i].type = yc::kGaugeItemType;
  }
  return h;
}

// The harness of make_ecl_harness(file, difficulty, 0), reset from the fresh one.
tk::EclHarness& eclvm_harness(yvex_formats::EclFile file, std::int32_t difficulty) {
  static const auto fresh = fresh_eclvm_harness();
  static const auto h = fresh_eclvm_harness();
  tk::assign_in_place(*h->state, *fresh->state);
  h->player = fresh->player;
  h->bullets = fresh->bullets;
  tk::assign_in_place(h->manager, fresh->manager);
  h->manager.difficulty = difficulty;
  h->manager.ecl_file = std::make_shared<yvex_formats::EclFile>(std::move(file));
  h->enemy = yc::clone_enemy(*h->manager.template_enemy);
  yc::start_ecl_sub(h->manager, h->enemy.ecl, 0);
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silence_logs();
  if (size < 4) return 0;
  const auto difficulty = static_cast<std::int8_t>(data[0]);
  const unsigned frames = data[1] % 9;
  const std::uint8_t interrupts = data[2];
  yvex_formats::EclFile file;
  file.data.assign(data + 4, data + size);
  for (std::uint64_t at = 0; at < file.data.size() || at == 0; at += 64) file.subs.push_back(at);
  tk::EclHarness& h = eclvm_harness(std::move(file), difficulty);
  h.enemy.extra_difficulty_bits = data[3];
  for (std::size_t i = 0; i < h.enemy.interrupt_subs.size(); ++i) {
    h.enemy.interrupt_subs[i] = static_cast<std::int32_t>(i % (h.manager.ecl_file->subs.size() + 1)) - 1;
  }
  // Boss 0 is the running enemy; boss 1 another enemy in slot 5 that runs sub 1.
  yc::Enemy& other = *h.manager.enemies[5];
  other = yc::clone_enemy(*h.manager.template_enemy);
  yc::start_ecl_sub(h.manager, other.ecl, 1);
  h.manager.boss_slots[0] = 0;
  h.manager.boss_slots[1] = 5;
  for (unsigned f = 0; f < frames; ++f) {
    if ((interrupts >> f) & 1) h.enemy.pending_interrupt = static_cast<std::int32_t>(f % 40);
    if (h.run_frame() != 0) break;
  }
  return 0;
}
