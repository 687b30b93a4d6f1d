#pragma once
// The building blocks of the statistics view: counting a closed run, the per-card results and
// names taken from the score file, the game data's enemy-script files, the two orders the
// view's lists follow, and the cell texts of the clear-flag and spell-card history tables.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_formats/scoredat.hpp"

namespace yvex {

// Counts one closed run in the view (play time saturates: the frames come from the file) and
// appends it to the run list.
void add_run(const RunSummary& run, std::vector<RunSummary>& runs, StatsView& view);

enum class CardPart : std::uint8_t { Story, Practice };
CardPairs card_results(const yvex_formats::SpellCardRecord& record, CardPart part);

// The pack's "spell/{card}/name", else the game data's name for the card (also an empty
// one), else the stored 48 name bytes up to their first NUL decoded, else none.
std::optional<std::string> card_name(std::uint16_t card, const yvex_out::PackTextMap* pack,
                                     std::span<const std::optional<std::string>> game_names,
                                     std::span<const std::uint8_t> stored);

// The game data's enemy-script files among its entry names, in entry order, unchanged.
std::vector<std::string> ecl_names(std::span<const std::string> entry_names);

// Stable sorts: scores highest first; failures highest first, then card number lowest first.
void sort_high_score_lines(std::vector<HighScoreLine>& lines);
void sort_failed_cards(std::vector<FailedCard>& cards);

// "A"/"B" for a cleared final stage, "A*"/"B*" without continues, joined by a blank; "-".
std::string clear_flags_text(std::uint16_t cleared, std::uint16_t no_continue);

// "{:03}" of card + 1.
std::string card_number_text(std::uint16_t card);

}  // namespace yvex
