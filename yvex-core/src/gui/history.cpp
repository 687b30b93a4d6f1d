// The per-card history that the GUI keeps in the score data: attempts, captures, best bonus.
#include <algorithm>
#include <cstring>

#include "yvex_core/gui.hpp"

namespace yvex_core {

namespace {

using yvex_formats::SpellCardRecord;
using yvex_formats::StatBlock;

// Folds spell attempt and capture events into score records and marks captured cards as seen.
// record_gui_event finds the record by card number and the column by shot type, and block_of then
// picks the practice or the game counts to change. Both updates end by storing a new checksum,
// because the next attempt compares it to decide whether the old counts still belong to this card.
constexpr std::uint32_t kCountCap = 9999;
// Shot types fill columns 0 to 11 and this one holds their sum, so a shot type is reduced modulo
// 12 before it is used as an index.
constexpr std::size_t kTotal = 12;

struct Block {
  StatBlock* bonus;
  StatBlock* attempts;
  StatBlock* captures;
};

Block block_of(SpellCardRecord& r, bool practice) {
  if (practice) return {&r.practice_bonus, &r.practice_attempts, &r.practice_captures};
  return {&r.game_bonus, &r.game_attempts, &r.game_captures};
}

void raise(std::uint32_t& count) {
  if (count < kCountCap) ++count;
}

// The text up to its first NUL, at most size − 1 bytes, then a NUL; bytes after it stay.
template <std::size_t N>
void copy_card_text(std::array<std::uint8_t, N>& field, const std::string& text) {
  // Without a NUL, find gives the largest size_t, so the minimum falls back to the whole text.
  const std::size_t end = std::min(text.find('\0'), text.size());
  const std::size_t n = std::min(end, N - 1);
  std::memcpy(field.data(), text.data(), n);
  field[n] = 0;
}

// The field cleared first, then at most size − 1 bytes.
template <std::size_t N>
void replace_practice_text(std::array<std::uint8_t, N>& field, const std::string& text) {
  field.fill(0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

void count_attempt(SpellCardRecord& r, const GuiEvent::SpellAttempt& e, std::size_t s, std::int32_t difficulty,
                   bool practice) {
  copy_card_text(r.name, e.name);
  copy_card_text(r.owner, e.owner);
  // A record whose name no longer matches its checksum belongs to another card: start afresh.
  if (yvex_formats::spell_record_checksum(r) != r.check) {
    for (bool p : {false, true}) {
      const Block b = block_of(r, p);
      b.bonus->fill(0);
      b.attempts->fill(0);
      b.captures->fill(0);
    }
  }
  r.seen = 1;
  const Block b = block_of(r, practice);
  raise((*b.attempts)[s]);
  raise((*b.attempts)[kTotal]);
  r.difficulty = static_cast<std::uint8_t>(std::clamp(difficulty, 0, 4));
  r.check = yvex_formats::spell_record_checksum(r);
}

void count_capture(SpellCardRecord& r, const GuiEvent::SpellCapture& e, std::size_t s, bool practice) {
  // A negative bonus becomes 0, as the cast would otherwise turn it into a huge best score.
  const std::uint32_t bonus = static_cast<std::uint32_t>(std::max(e.bonus, 0));
  const Block b = block_of(r, practice);
  for (std::size_t k : {s, kTotal}) {
    (*b.bonus)[k] = std::max((*b.bonus)[k], bonus);
    raise((*b.captures)[k]);
  }
  if (practice) {
    replace_practice_text(r.first_practice_text, e.name);
    replace_practice_text(r.second_practice_text, e.owner);
  }
  r.check = yvex_formats::spell_record_checksum(r);
}

SpellCardRecord* record_at(std::vector<SpellCardRecord>& records, std::int32_t card) {
  if (card < 0 || static_cast<std::size_t>(card) >= records.size()) return nullptr;
  return &records[static_cast<std::size_t>(card)];
}

}  // namespace

void record_gui_event(std::vector<SpellCardRecord>& records, std::span<std::uint8_t> seen_cards, const GuiEvent& event,
                      std::uint8_t shot_type, std::int32_t difficulty, bool practice) {
  const std::size_t s = shot_type % 12;
  if (const auto* a = std::get_if<GuiEvent::SpellAttempt>(&event.v)) {
    if (SpellCardRecord* r = record_at(records, a->card_number)) count_attempt(*r, *a, s, difficulty, practice);
  } else if (const auto* c = std::get_if<GuiEvent::SpellCapture>(&event.v)) {
    if (c->card_number < 0) return;
    // The seen mark has its own bounds check and is set even when no record exists for the card.
    if (static_cast<std::size_t>(c->card_number) < seen_cards.size()) seen_cards[static_cast<std::size_t>(c->card_number)] = 1;
    if (SpellCardRecord* r = record_at(records, c->card_number)) count_capture(*r, *c, s, practice);
  }
}

}  // namespace yvex_core
