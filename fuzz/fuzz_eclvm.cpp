// Runs arbitrary bytes as enemy script subs for a few frames, with interrupts raised between
// frames, a difficulty, boss slots naming the enemy itself and another enemy, and the thread
// places the scripts fill.
//
// Input: byte 0 difficulty (signed), byte 1 frames (at most 8), byte 2 interrupt mask
// (bit k: raise an interrupt before frame k), byte 3 extra difficulty bits, then
// the script bytes; subs start at 0 and at every 64th byte after it.
//
// One harness serves every input, reset from a fresh one by assignment in place.
//
// Timeouts are expected from scripts that never wait. A loop without a wait runs until the
// machine's cap on instructions in one run stops it, each pass as dear as its instructions (a
// cancel looks at all 1,536 bullets every time), and an enemy that spawns a child runs the
// child's first frame at once, nested in its own: a spawn inside such a loop, run by each child
// again, nests one capped run in another for every enemy slot. That is bounded, but by far more
// than a timeout. So is an item burst whose count is read as millions: each item draws its
// place and is put in the store in turn, and once the store is full every one of them looks at
// all its slots and is dropped. The game runs such scripts the same way, so these are not faults.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_common.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/player.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace tk = yvex_testkit;
namespace yc = yvex_core;

namespace {

// A harness whose members are made as the game's stage start makes them: the player by its
// constructor, the bullet manager with its 1,536 free bullets, templates, lasers and item store,
// the enemy manager's 480 enemies over a file without subs, seeing the player where it stands,
// and the 653 effects. Four gauge items are live in the store (for the scripts' count). Making
// them costs far more than an input's frames, so they are made once and copied in place.
std::unique_ptr<tk::EclHarness> fresh_eclvm_harness() {
  auto h = std::make_unique<tk::EclHarness>();
  yc::WorldState& s = *h->state;
  h->player = yc::new_player(0, s.game_flags);
  h->bullets = yc::make_bullet_manager(s.anm_manager, s.rng);
  for (std::size_t i = 0; i < 4; ++i) {
    h->bullets.items.items[i].live = 1;
    h->bullets.items.items[i].type = yc::kGaugeItemType;
  }
  h->manager = yc::make_enemy_manager(yvex_formats::EclFile{}, 0);
  h->manager.player_pos = h->player.position;
  // While an enemy runs, the game leaves a placeholder in use in its slot: the free-slot search
  // of the children it spawns passes over it.
  h->manager.enemies[h->slot]->flags = yc::enemy_flag::kInUse;
  return h;
}

// Copies `from` into `to`, the bullets only in the slots `to` has taken. No manager step runs
// here: a script makes a bullet only through the pattern code, which marks its slot taken, and
// a bullet a script frees is reset to a fresh one, so every other slot is already equal to
// `from`'s. Copying all 1,536 would cost more than the input's frames.
void reset_bullets(yc::BulletManager& to, yc::BulletManager& from) {
  std::vector<yc::Bullet> kept = std::move(to.bullets);
  std::vector<yc::Bullet> held = std::move(from.bullets);
  for (std::size_t w = 0; w < to.taken.value.size(); ++w) {
    for (std::uint64_t bits = to.taken.value[w]; bits != 0; bits &= bits - 1) {
      const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      kept[i] = held[i];
    }
  }
  to = from;  // everything but the bullets, which are out of both
  from.bullets = std::move(held);
  to.bullets = std::move(kept);
}

// The harness of make_ecl_harness(file, difficulty, 0), reset from the fresh one; the
// enemies' drops go into the bullet manager's store, as in the game.
tk::EclHarness& eclvm_harness(yvex_formats::EclFile file, std::int32_t difficulty) {
  static const auto fresh = fresh_eclvm_harness();
  static const auto h = fresh_eclvm_harness();
  static yc::ItemListSink drops(h->bullets.items);
  tk::assign_in_place(*h->state, *fresh->state);
  h->player = fresh->player;
  reset_bullets(h->bullets, fresh->bullets);
  h->items = &drops;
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
