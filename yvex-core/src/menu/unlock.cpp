// The unlock rules: which menu entries and shot types are offered, the unlock bits with their
// one-time notices, and the unlocks of the last group's cards; the card tables beside them.
#include <algorithm>

#include "yvex_core/game.hpp"
#include "yvex_core/menu.hpp"

namespace yvex_core {

namespace {

constexpr std::uint16_t kClearMark = 0x4000;
constexpr std::uint16_t kSpellMark = 0x8000;
constexpr std::uint16_t kExtraStageMark = 0x100;
// The three bits that unlock_bits can return: 0x8000, 0x10000 and 0x20000 together.
constexpr std::uint32_t kUnlockMask = 0x38000;
constexpr std::size_t kFirstLastCard = 205;

// Each pair holds the first card and the one after the last, so {0, 13} covers cards 0 to 12 and
// every group starts where the one before it ends.
constexpr std::array<CardRange, kSpellGroups> kGroups{{{0, 13},
                                                       {13, 32},
                                                       {32, 54},
                                                       {54, 77},
                                                       {77, 100},
                                                       {100, 119},
                                                       {119, 147},
                                                       {147, 191},
                                                       {191, 205},
                                                       {205, 222}}};

// Classes 0..2 among cards 0..190; the others of them are class 3.
constexpr std::array<std::uint16_t, 42> kClass0{2,   6,   13,  17,  21,  25,  32,  39,  43,  47,  54,  58,  62,  66,
                                                70,  77,  81,  85,  89,  93,  100, 104, 108, 112, 119, 123, 127, 131,
                                                135, 139, 143, 147, 151, 155, 159, 163, 167, 171, 175, 179, 183, 187};
constexpr std::array<std::uint16_t, 49> kClass1{3,   7,   10,  14,  18,  22,  26,  29,  33,  36,  40,  44,  48,
                                                51,  55,  59,  63,  67,  71,  74,  78,  82,  86,  90,  94,  97,
                                                101, 105, 109, 113, 116, 120, 124, 128, 132, 136, 140, 144, 148,
                                                152, 156, 160, 164, 168, 172, 176, 180, 184, 188};
constexpr std::array<std::uint16_t, 50> kClass2{0,   4,   8,   11,  15,  19,  23,  27,  30,  34,  37,  41,  45,
                                                49,  52,  56,  60,  64,  68,  72,  75,  79,  83,  87,  91,  95,
                                                98,  102, 106, 110, 114, 117, 121, 125, 129, 133, 137, 141, 145,
                                                149, 153, 157, 161, 165, 169, 173, 177, 181, 185, 189};

// Indexed by card number minus 205, one entry for each of the cards 205 to 221. Card 212 gives
// index 7 and so stage 5.
constexpr std::array<std::uint8_t, 17> kLastStartStage{0, 1, 2, 5, 6, 7, 8, 5, 8, 3, 4, 3, 3, 3, 3, 3, 3};

// A binary search, so every table passed in must stay in ascending order; an entry out of place
// could be missed.
template <std::size_t N>
bool listed(const std::array<std::uint16_t, N>& table, std::uint64_t card) {
  return std::binary_search(table.begin(), table.end(), card);
}

const yvex_formats::SpellCardRecord* card_record(const World& world, std::uint64_t card) {
  const auto& cards = world.state.score_record.score_data.spell_cards;
  return card < cards.size() ? &cards[card] : nullptr;
}

// Looks at columns 0 to 3 only. Column 4 is left out and has to be read directly where it is
// wanted.
bool row_has(const ClearTable& table, std::size_t row, std::uint16_t bit) {
  for (std::size_t d = 0; d < 4; ++d) {
    if ((table[row][d] & bit) != 0) return true;
  }
  return false;
}

// Index 12 lies after the per-shot entries 0 to 11 that captured_with_shot can be asked for.
// Captures made in a normal game do not count here.
bool practice_captured(const World& world, std::uint64_t card) {
  const auto* r = card_record(world, card);
  return r != nullptr && r->practice_captures[12] != 0;
}

bool captured_with_shot(const World& world, std::uint64_t card, std::size_t shot) {
  const auto* r = card_record(world, card);
  return r != nullptr && (r->game_captures[shot] != 0 || r->practice_captures[shot] != 0);
}

}  // namespace

CardRange spell_group_range(std::size_t group) { return kGroups[std::min<std::size_t>(group, kSpellGroups - 1)]; }

// The two range tests come first because the tables stop below card 191. What no table lists is 3:
// card 5, for example, falls between 4 in class 2 and 6 in class 0.
std::uint32_t spell_card_difficulty(std::uint64_t card) {
  if (card >= kFirstLastCard) return 5;
  if (card >= 191) return 4;
  if (listed(kClass0, card)) return 0;
  if (listed(kClass1, card)) return 1;
  if (listed(kClass2, card)) return 2;
  return 3;
}

std::vector<std::uint32_t> spell_cards_for_difficulty(std::uint32_t difficulty) {
  std::vector<std::uint32_t> out;
  // From 5 upward the result is every card, not only those that spell_card_difficulty rates 5.
  // Lower values leave the last group out, so 4 gives the 14 cards 191 to 204.
  if (difficulty >= 5) {
    for (std::uint32_t c = 0; c < kSpellCardTotal; ++c) out.push_back(c);
    return out;
  }
  for (std::uint32_t c = 0; c < kFirstLastCard; ++c) {
    if (spell_card_difficulty(c) == difficulty) out.push_back(c);
  }
  return out;
}

bool spell_card_marked(std::uint64_t card) {
  static constexpr std::array<std::uint16_t, 23> kSingle{10,  11,  12,  29,  30,  31,  51,  52,  53,  74,  75, 76,
                                                          97,  98,  99,  116, 117, 118, 143, 144, 145, 146, 204};
  // 23 single cards and the 20 from 171 to 190, so 43 cards are marked; the rules that ask for 15
  // and 30 marked captures draw on these.
  return listed(kSingle, card) || (card >= 171 && card <= 190);
}

// Cards before the last group give 0, which is also card 205's own stage, so the result does not
// tell the two apart. Numbers past the table take its last entry.
std::uint64_t last_group_start_stage(std::uint64_t card) {
  if (card < kFirstLastCard) return 0;
  return kLastStartStage[std::min<std::uint64_t>(card - kFirstLastCard, kLastStartStage.size() - 1)];
}

bool card_seen(const World& world, std::uint64_t card) {
  const auto* r = card_record(world, card);
  return r != nullptr && (r->game_attempts[12] != 0 || r->practice_attempts[12] != 0);
}

bool card_captured(const World& world, std::uint64_t card) {
  const auto* r = card_record(world, card);
  return r != nullptr && (r->game_captures[12] != 0 || r->practice_captures[12] != 0);
}

// An unlocked card is stored as its own number, not as a flag: card 207 is open only when entry 2
// holds 207. The range check comes first because it keeps the index inside the array.
bool card_unlocked(const World& world, std::uint64_t card) {
  if (card < kFirstLastCard || card >= kSpellCardTotal) return false;
  return world.state.score_record.score_data.card_unlocks[card - kFirstLastCard] == card;
}

bool team_has_clear(const World& world, std::size_t team) { return row_has(world.state.first_clear, team, kClearMark); }

bool team_has_spell_mark(const World& world, std::size_t team) {
  return row_has(world.state.second_clear, team, kSpellMark);
}

// True means locked. One clear or spell mark by any of the four teams opens the entry, and a kind
// other than 1 or 2 is never locked.
bool menu_unlock_mask(const World& world, bool all_unlocked, std::uint32_t kind) {
  if (all_unlocked) return false;
  bool any = false;
  for (std::size_t t = 0; t < 4; ++t) {
    if (kind == 1) any = any || team_has_clear(world, t);
    if (kind == 2) any = any || team_has_spell_mark(world, t);
  }
  return (kind == 1 || kind == 2) && !any;
}

// Stricter than the mask above: all four teams need a clear, not just one.
bool team_available(const World& world, bool all_unlocked) {
  if (all_unlocked) return true;
  for (std::size_t t = 0; t < 4; ++t) {
    if (!team_has_clear(world, t)) return false;
  }
  return true;
}

// Passes false for all_unlocked, so the bits follow the records alone. One team with a clear and
// no spell mark gives just 0x8000.
std::uint32_t unlock_bits(const World& world) {
  std::uint32_t bits = 0;
  if (!menu_unlock_mask(world, false, 1)) bits |= 0x8000;
  if (!menu_unlock_mask(world, false, 2)) bits |= 0x10000;
  if (team_available(world, false)) bits |= 0x20000;
  return bits;
}

void apply_unlock_bits(World& world, std::uint32_t previous_scene) {
  auto& s = world.state;
  const std::uint32_t bits = unlock_bits(world);
  // With a previous scene of 0 the bits are still set below but no notice is queued, so unlocks
  // already in the records are not announced again.
  if (previous_scene != 0) {
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 3> kNotices{
        {{0x8000, "info00.jpg"}, {0x10000, "info02.jpg"}, {0x20000, "info01.jpg"}}};
    bool any = false;
    for (const auto& [bit, name] : kNotices) {
      // A notice is due only when the records give a bit that the flags do not have yet. This
      // needs the old flags, so it must run before they are overwritten at the end.
      if ((bits & bit) != 0 && (s.game_flags & bit) == 0) {
        s.notice_queue.push_back(name);
        any = true;
      }
    }
    if (any) s.notice_start_keys = s.input.previous_held_keys;
  }
  // Replaces all three bits, so one that the records no longer support is dropped as well.
  s.game_flags = (s.game_flags & ~kUnlockMask) | bits;
}

// Counts over the records first, then tests one rule for each card of the last group. c counts
// shots with a clear, x shots with the extra stage mark, p practice captures, and m the marked
// cards among p.
void update_unlock_state(World& world) {
  std::size_t c = 0, p = 0, m = 0, x = 0;
  for (std::size_t shot = 0; shot < 12; ++shot) {
    if (row_has(world.state.first_clear, shot, kClearMark)) ++c;
    // Column 4 is tested on its own because row_has stops at column 3, so an extra stage mark does
    // not add to c.
    if ((world.state.first_clear[shot][4] & kExtraStageMark) != 0) ++x;
  }
  for (std::uint64_t card = 0; card < kSpellCardTotal; ++card) {
    if (!practice_captured(world, card)) continue;
    ++p;
    if (spell_card_marked(card)) ++m;
  }
  auto attempted = [&](std::uint64_t card) { return card_seen(world, card); };
  auto captured = [&](std::uint64_t card) { return card_captured(world, card); };
  // Asks for every class 1 card, 49 of them, captured with shot 6 in either mode; a card without a
  // record counts as not captured.
  auto all_class1_with_shot6 = [&] {
    for (std::uint64_t card = 0; card < kFirstLastCard; ++card) {
      if (spell_card_difficulty(card) == 1 && !captured_with_shot(world, card, 6)) return false;
    }
    return true;
  };
  auto last_attempted = [&] {
    // Stops at 220 because this rule opens card 221, which could not have been attempted
    // beforehand.
    for (std::uint64_t card = 205; card <= 220; ++card) {
      if (!attempted(card)) return false;
    }
    return true;
  };
  const auto& clear = world.state.first_clear;
  // The position is the card: entry i opens card 205 + i, so 50 practice captures at index 2 open
  // card 207. The order must match the card numbers. The test against 0x4000 on row 12 passes with
  // either the clear mark or the spell mark.
  const bool rule[17] = {
      c >= 2,
      c >= 3,
      p >= 50,
      c >= 4,
      captured(137),
      m >= 15,
      captured(145) && captured(195) && attempted(204),
      attempted(208) && attempted(209) && attempted(210),
      attempted(205) && attempted(206) && attempted(207) && attempted(211),
      all_class1_with_shot6(),
      (clear[4][2] & kClearMark) != 0 || (clear[4][3] & kClearMark) != 0,
      p >= 120,
      c >= 6,
      x >= 3,
      m >= 30,
      world.state.second_clear[12][3] >= 0x4000,
      last_attempted(),
  };
  auto& unlocks = world.state.score_record.score_data.card_unlocks;
  // The loop follows the size of the stored array, which must therefore not exceed the 17 rules.
  for (std::size_t i = 0; i < unlocks.size(); ++i) {
    // Only ever sets an entry, so a card once opened stays open even if its rule no longer holds.
    // The highest number, 221, still fits in a byte.
    if (rule[i]) unlocks[i] = static_cast<std::uint8_t>(kFirstLastCard + i);
  }
}

}  // namespace yvex_core
