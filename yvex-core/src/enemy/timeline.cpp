// The stage's timelines: timed entries that spawn the enemies and drive a few stage events,
// each timeline with its own cursor and clock.
#include <cstring>

#include "enemy/internal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

// Gives one bit for each known difficulty, so 0 answers 0x01 and 3 answers 0x08. A value outside 0
// to 3 answers 0x0F, which lets through an entry that carries at least one of the low four bits.
std::uint8_t difficulty_mask(std::int32_t difficulty) {
  return difficulty < 4 && difficulty >= 0 ? static_cast<std::uint8_t>(1u << difficulty) : 0x0F;
}

namespace {

// The header is eight bytes and the arguments follow it as raw words. The op decides whether a
// word is a number or a float, so i and f read the same bits in two ways.
struct Entry {
  std::int32_t time = 0;
  std::uint16_t op = 0;
  std::uint8_t size = 8;
  std::uint8_t mask = 0;
  std::array<std::uint32_t, 7> a{};
  std::int32_t i(std::size_t k) const { return static_cast<std::int32_t>(a[k]); }
  float f(std::size_t k) const {
    float v;
    std::memcpy(&v, &a[k], 4);
    return v;
  }
};

std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  // A word that does not fit whole reads as 0, so the last entry may carry fewer than seven
  // arguments and still decode.
  if (at + 4 > bytes.size()) return 0;
  std::uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;  // little-endian hosts only, as every reader here
}

std::optional<Entry> read_entry(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  // No entry means the timeline is over for run_timelines, which then leaves its clock alone. The
  // 32-bit cap on the offset keeps the sums here and in word_at from wrapping.
  if (at > 0xFFFFFFFFu || at + 8 > bytes.size()) return std::nullopt;
  Entry e;
  e.time = static_cast<std::int32_t>(word_at(bytes, at));
  e.op = static_cast<std::uint16_t>(bytes[at + 4] | (bytes[at + 5] << 8));
  // A stored size below 9 counts as 8, so a size of 0 cannot leave the cursor stuck on a skipped
  // entry.
  e.size = bytes[at + 6] < 9 ? 8 : bytes[at + 6];
  e.mask = bytes[at + 7];
  // Seven words are read whatever the size says. For a shorter entry the later ones hold bytes of
  // the next entry, so an op may use only the arguments its entry really has.
  for (std::size_t k = 0; k < e.a.size(); ++k) e.a[k] = word_at(bytes, at + 8 + 4 * k);
  return e;
}

// A wait keeps the cursor on its entry and the clock where it stands.
void hold(TimelineCursor& c, const AnmManager& anm) {
  count_down_clock(c.clock, anm.time_scale, anm.extra_step != 0);
  tick_clock(c.clock, anm.time_scale);
}

float random_unit(GameRng& rng) {
  // Two draws are joined, the first as the high 16 bits, so swapping them changes the result. High
  // 0x8000 with low 0 gives 0.5; the largest values round up to exactly 1.0 as a float.
  const std::uint32_t h = rng_next(rng), l = rng_next(rng);
  return static_cast<float>((h << 16) | (l & 0xFFFFu)) * 0x1p-32f;
}

bool blocked(const EnemyManager& m) { return m.boss_active != 0 || m.spawn_blocked != 0; }

struct Run {
  EnemyManager& m;
  AnmManager& anm;
  Sys& sys;
  ItemSink* items;

  SpawnResult spawn(const SpawnRecord& r) { return spawn_enemy(m, anm, r, sys, items); }

  // False: wait on this entry.
  bool op(const Entry& e) {
    const std::uint8_t mirrored = (e.op == 1 || e.op == 4 || e.op == 5 || e.op == 12) ? 1 : 0;
    switch (e.op) {
      case 0:
      case 1:
        if (!blocked(m)) spawn({e.i(0), {e.f(1), e.f(2), 0.0f}, e.i(3), e.i(4), e.i(5), mirrored});
        return true;
      case 15:
        // Unlike the other spawning ops, this one does not ask blocked. Those drop their enemy
        // when blocked and move on; they do not wait.
        spawn({e.i(0), {e.f(1), e.f(2), 0.0f}, e.i(3), e.i(4), e.i(5), 0});
        return true;
      case 2:
      case 4:
        if (!blocked(m)) {
          // The draw sits inside the check, so a blocked entry uses up no random numbers. With
          // bounds 100 and 300, a draw of 0.25 places the enemy at x 150.
          const float r = random_unit(sys.rng);
          spawn({e.i(0), {e.f(1) + (e.f(2) - e.f(1)) * r, e.f(3), 0.0f}, e.i(4), e.i(5), e.i(6), mirrored});
        }
        return true;
      case 3:
      case 5:
        if (!blocked(m)) {
          const float r = random_unit(sys.rng);
          spawn({e.i(0), {384.0f * r, e.f(1), 0.0f}, e.i(2), e.i(3), e.i(4), mirrored});
        }
        return true;
      case 6:
        return dialogue_op(e);
      case 7:
        return !dialogue_running(sys) || dialogue_go_on(sys);
      case 8:
        if (e.i(0) >= 0 && e.i(0) <= 3 && m.boss_slots[static_cast<std::size_t>(e.i(0))]) {
          enemy_detail::slot_enemy(m, *m.boss_slots[static_cast<std::size_t>(e.i(0))]).pending_interrupt = e.i(1);
        }
        return true;
      case 9: {
        Player& p = sys_player(sys);
        p.power = static_cast<float>(e.i(0));
        // The results are thrown away, but the draws still advance the shared generator, and
        // everything random after this entry depends on that.
        for (int k = 0; k < 4; ++k) (void)rng_next(sys.rng);
        return true;
      }
      case 10:
        if (e.i(0) >= 0 && e.i(0) <= 3 && m.boss_slots[static_cast<std::size_t>(e.i(0))]) {
          const Enemy& boss = enemy_detail::slot_enemy(m, *m.boss_slots[static_cast<std::size_t>(e.i(0))]);
          // Waits while the boss in that slot is still in use. An empty slot or an index outside 0
          // to 3 lets the timeline go on.
          return !(boss.flags & enemy_flag::kInUse);
        }
        return true;
      case 11:
      case 12:
        if (!blocked(m)) {
          const SpawnResult s = spawn({e.i(0), {e.f(1), e.f(2), 0.0f}, e.i(3), -1, e.i(6), mirrored});
          if (s.spawned) {
            Enemy& en = enemy_detail::slot_enemy(m, s.slot);
            // Set after the spawn, because placing the enemy overwrites the whole record and its
            // first frame has already run by now.
            en.bonus_items_b = e.i(4);
            en.bonus_items_a = e.i(5);
          }
        }
        return true;
      case 13: {
        bool found = false;
        // Takes back every copy of the signal, since op 14 writes its value into all the free
        // places at once. With no match the timeline waits here.
        for (std::int32_t& s : m.signals) {
          if (s == e.i(0)) {
            s = -1;
            found = true;
          }
        }
        return found;
      }
      case 14:
        for (std::int32_t& s : m.signals) {
          if (s < 0) s = e.i(0);
        }
        return true;
      case 16:
        sys_player(sys).game_over = 1;
        return true;
      default:
        return true;
    }
  }

  bool dialogue_op(const Entry& e) {
    if (!sys.dialogue) return true;
    if (restart_dialogue(sys, e.i(0))) clear_bullets_and_collect_items(m, anm, sys, items);
    return true;
  }
};

}  // namespace

void run_timelines(EnemyManager& m, AnmManager& anm, Sys& sys, ItemSink* items) {
  if (!m.ecl_file) return;
  Run run{m, anm, sys, items};
  const std::uint8_t mask = difficulty_mask(m.difficulty);
  for (std::size_t t = 0; t < m.timelines.size(); ++t) {
    for (;;) {
      // Read afresh: a spawned enemy's script may have written the bytes (copy on write).
      const std::span<const std::uint8_t> bytes(m.ecl_file->data);
      TimelineCursor& c = m.timelines[t];
      const std::optional<Entry> e = read_entry(bytes, c.offset);
      if (!e) break;
      // Entries with the same time run in one frame: with times 60, 60 and 90, both first entries
      // run at 60, then the clock ticks towards 90. A negative time is not passed, yet the clock
      // goes on ticking.
      if (e->time < 0 || c.clock.current < e->time) {
        tick_clock(c.clock, anm.time_scale);
        break;
      }
      // An entry whose time has gone by is skipped, not run late. That is why a wait must keep the
      // clock on the entry's own time.
      if (c.clock.current > e->time || (e->mask & mask) == 0) {
        c.offset += e->size;
        continue;
      }
      if (!run.op(*e)) {
        hold(m.timelines[t], anm);
        break;
      }
      m.timelines[t].offset += e->size;
    }
  }
}

}  // namespace yvex_core
