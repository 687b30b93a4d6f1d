/*
 * Turns runs, score records and card data into the values and short texts that the statistics tab
 * shows. The loader uses the totals, names and sorting while it builds the view, and the tab uses
 * the text functions for its cells. Nothing is kept between calls.
 */
#include "yvex_app/launcher/scoreview.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "yvex/numeric.hpp"
#include "yvex/sjis.hpp"
#include "yvex/text.hpp"

namespace yvex {

// `runs` grows in call order, which the loader relies on to pick the latest runs.
void add_run(const RunSummary& run, std::vector<RunSummary>& runs, StatsView& view) {
  view.total_frames = saturating_add(view.total_frames, run.frames);
  view.run_count = saturating_add(view.run_count, std::uint32_t{1});
  auto& pair = view.by_pair[{run.shot, run.diff}];
  pair.runs = saturating_add(pair.runs, std::uint32_t{1});
  pair.best = std::max(pair.best, run.score);
  runs.push_back(run);
}

CardPairs card_results(const yvex_formats::SpellCardRecord& record, CardPart part) {
  const auto& captures = part == CardPart::Story ? record.game_captures : record.practice_captures;
  const auto& attempts = part == CardPart::Story ? record.game_attempts : record.practice_attempts;
  CardPairs out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {captures[i], attempts[i]};
  return out;
}

// Tries the pack's text first, then the name from the game data, then the stored bytes up to the
// first zero. Gives nullopt when the stored name is empty too.
std::optional<std::string> card_name(std::uint16_t card, const yvex_out::PackTextMap* pack,
                                     std::span<const std::optional<std::string>> game_names,
                                     std::span<const std::uint8_t> stored) {
  if (pack) {
    const yvex_out::TextRef ref{yvex_out::TextRef::Spell{card, yvex_out::SpellPart::Name, 0}};
    if (auto text = yvex_out::lookup_pack_text(*pack, ref)) return std::string(*text);
  }
  if (card < game_names.size() && game_names[card]) return *game_names[card];
  const auto nul = std::find(stored.begin(), stored.end(), std::uint8_t{0});
  if (nul == stored.begin()) return std::nullopt;
  return sjis_decode(std::span<const std::uint8_t>(stored.begin(), nul));
}

std::vector<std::string> ecl_names(std::span<const std::string> entry_names) {
  std::vector<std::string> out;
  for (const auto& name : entry_names) {
    if (name.empty()) continue;
    const std::string lower = ascii_lower(name);
    // The ending is compared in lower case, but the name is returned as spelled, since the file is
    // then read by it.
    if (lower.size() >= 4 && lower.ends_with(".ecl")) out.push_back(name);
  }
  return out;
}

void sort_high_score_lines(std::vector<HighScoreLine>& lines) {
  // A stable sort, so equal scores keep the order of the records.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
}

void sort_failed_cards(std::vector<FailedCard>& cards) {
  std::stable_sort(cards.begin(), cards.end(), [](const FailedCard& a, const FailedCard& b) {
    // Needs captures no greater than attempts, or the unsigned difference wraps; the loader adds
    // only cards with more attempts than captures.
    const std::uint32_t fa = a.attempts - a.captures, fb = b.attempts - b.captures;
    if (fa != fb) return fa > fb;
    return a.card < b.card;
  });
}

std::string clear_flags_text(std::uint16_t cleared, std::uint16_t no_continue) {
  std::string out;
  // The star stands alone: a no-continue bit shows its letter even if the cleared bit is unset.
  // Cleared 0xC000 with no-continue 0x4000 gives "A B*".
  for (const auto& [bit, letter] : {std::pair<std::uint16_t, char>{0x8000, 'A'}, {0x4000, 'B'}}) {
    const bool star = (no_continue & bit) != 0;
    if (!star && (cleared & bit) == 0) continue;
    if (!out.empty()) out.push_back(' ');
    out.push_back(letter);
    if (star) out.push_back('*');
  }
  return out.empty() ? std::string("-") : out;
}

// Shown counting from one, so card 0 reads "001". Widening first keeps card 65535 from wrapping.
std::string card_number_text(std::uint16_t card) { return fmt::format("{:03}", std::uint32_t{card} + 1); }

}  // namespace yvex
