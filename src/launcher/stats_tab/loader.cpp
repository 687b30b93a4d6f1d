/*
 * Builds the launcher's statistics view from two files in the save folder: a log of run events,
 * one per line, and the game's score file. The log is folded record by record into totals,
 * per-stage counts, card tallies and run summaries, while the score file becomes card rows, high
 * score groups and clear words. Card names are gathered from the game data before the score file
 * is read, because its rows draw on them. A score file that can't be read leaves an error text in
 * the view, and the rest of the view is still filled.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "yvex/file.hpp"
#include "yvex/numeric.hpp"
#include "yvex/sjis.hpp"
#include "yvex_app/launcher/scoreview.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/packs/mount.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_core/content.hpp"
#include "yvex_formats/ecl.hpp"

namespace yvex {
namespace {

constexpr std::uint16_t kSpellDeclarationOpcode = 122;
constexpr std::uint16_t kSubEndOpcode = 0xFFFF;
// score.dat is about a hundred kilobytes; anything far larger is not one.
constexpr std::uint64_t kScoreFileLimit = 16u << 20;

// Totals for one card over the whole log, across runs. An entry is created by a spell line alone.
struct CardTally {
  std::string name;
  std::uint32_t attempts = 0, captures = 0;
};

// The run being played while the records are folded.
struct CurrentRun {
  std::uint64_t start_time = 0;
  std::uint8_t mode = 0, shot = 0, diff = 0, stage = 0;
  std::uint32_t deaths = 0, bombs = 0, continues = 0;
};

// Joins several lambdas into one callable, so std::visit picks the one that takes the event's
// type. An event type that no lambda accepts fails to compile.
template <class... F>
struct StatsOverload : F... {
  using F::operator()...;
};
template <class... F>
StatsOverload(F...) -> StatsOverload<F...>;

// Feed it through apply() in log order, then call finish() once. `view` is written while records
// arrive, but its card and run lists are filled only by finish().
struct StatsFold {
  StatsView& view;
  std::optional<CurrentRun> run;
  std::map<std::uint16_t, CardTally> tallies;
  std::vector<RunSummary> runs;

  // Turns the open run into a summary and leaves none open; with no run open it does nothing. An
  // End event supplies stage, score and frames. Without one the last stage seen is kept and score
  // and frames are 0, so an unfinished run raises the run count but adds no play time.
  void close(std::optional<RunEvent::End> end) {
    if (!run) return;
    RunSummary s;
    s.start_time = run->start_time;
    s.mode = run->mode;
    s.shot = run->shot;
    s.diff = run->diff;
    s.deaths = run->deaths;
    s.bombs = run->bombs;
    s.continues = run->continues;
    s.stage = end ? end->stage : run->stage;
    s.score = end ? end->score : 0;
    s.frames = end ? end->frames : 0;
    s.end = end ? end->reason : kRunUnfinished;
    add_run(s, runs, view);
    run.reset();
  }
  // Stages of 8 and above share slot 8, so a stage byte of 200 in the log is counted there.
  StageCounts& slot(std::uint8_t stage) { return view.per_stage[std::min<std::size_t>(stage, 8)]; }
  // Stops at the largest value instead of wrapping to 0.
  static void count(std::uint32_t& n) { n = saturating_add(n, std::uint32_t{1}); }

  void apply(const StatsRecord& r) {
    std::visit(StatsOverload{
                   [&](const RunEvent::Start& e) {
                     // A start while a run is still open means the earlier one logged no end, so
                     // it is kept as unfinished before being replaced.
                     close(std::nullopt);
                     run = CurrentRun{r.t, e.mode, e.shot, e.difficulty, e.stage, 0, 0, 0};
                   },
                   [&](const RunEvent::Stage& e) {
                     if (run) run->stage = e.stage;
                   },
                   [&](const RunEvent::Death& e) {
                     // Counted even with no run open, so the stage totals can exceed the sum over
                     // the runs.
                     count(slot(e.stage).deaths);
                     if (run) count(run->deaths);
                   },
                   [&](const RunEvent::Bomb& e) {
                     count(slot(e.stage).bombs);
                     if (run) count(run->bombs);
                   },
                   [&](const RunEvent::Continue&) {
                     if (run) count(run->continues);
                   },
                   [&](const RunEvent::Spell& e) {
                     auto& tally = tallies[e.card];
                     count(tally.attempts);
                     // The last name that isn't empty wins; a nameless line still counts as an
                     // attempt.
                     if (!e.name.empty()) tally.name = e.name;
                   },
                   [&](const RunEvent::SpellEnd& e) {
                     // A capture of a card no earlier spell line declared is not counted.
                     const auto it = tallies.find(e.card);
                     if (e.captured && it != tallies.end()) count(it->second.captures);
                   },
                   [&](const RunEvent::End& e) {
                     // An end with no open run is dropped, along with its score and frames.
                     if (run) close(e);
                   },
               },
               r.event.v);
  }

  void finish() {
    // The log may stop in the middle of a run, which would otherwise be missing from the totals.
    close(std::nullopt);
    for (const auto& [card, t] : tallies) {
      // Five attempts with three captures are listed, three of three are not. This also keeps
      // attempts minus captures from wrapping in the sort and in the table cells.
      if (t.attempts > t.captures) view.failed_cards.push_back(FailedCard{t.name, t.attempts, t.captures, card});
    }
    sort_failed_cards(view.failed_cards);
    // Cut only after sorting, so the ten cards with the most failures remain.
    if (view.failed_cards.size() > 10) view.failed_cards.resize(10);
    // Newest first: of 25 runs, the 25th back to the 6th are copied.
    const std::size_t keep = std::min<std::size_t>(runs.size(), 20);
    view.last_runs.assign(runs.rbegin(), runs.rbegin() + static_cast<std::ptrdiff_t>(keep));
  }
};

std::string score_error_text(const std::filesystem::path& path, const yvex::RegularFileError& e) {
  switch (e.kind) {
    case yvex::RegularFileError::Kind::System: return fmt::format("{}: {}", path.string(), e.code.message());
    case yvex::RegularFileError::Kind::NotRegular: return fmt::format("{}: not a regular file", path.string());
    case yvex::RegularFileError::Kind::TooLarge: return fmt::format("{}: file too large", path.string());
  }
  return path.string();
}

ScoreFileView score_file_view(const yvex_formats::ScoreData& data, const yvex_out::PackTextMap* pack,
                              const GameCardNames& game_names) {
  ScoreFileView out;
  // The row index doubles as the card number, so rows must be added for every index, even for
  // cards without a name.
  const std::size_t cards = std::min(data.spell_cards.size(), yvex_formats::kSpellCardCount);
  for (std::size_t i = 0; i < cards; ++i) {
    const auto& rec = data.spell_cards[i];
    const auto card = static_cast<std::uint16_t>(i);
    out.card_rows.push_back(CardRow{card_name(card, pack, game_names, rec.name).value_or(std::string()),
                                    card_results(rec, CardPart::Story), card_results(rec, CardPart::Practice), card});
  }
  // The ordered map puts the groups in order of difficulty, then shot, whatever the order of the
  // records.
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<HighScoreLine>> groups;
  for (const auto& rec : data.high_scores) {
    if (!yvex_formats::is_real_high_score(rec)) continue;
    // Widened before multiplying: a stored 500,000,000 becomes 5,000,000,000, which does not fit
    // 32 bits.
    const std::uint64_t score = std::uint64_t{yvex_formats::high_score_value(rec)} * 10;
    groups[{yvex_formats::high_score_difficulty(rec), yvex_formats::high_score_shot(rec)}].push_back(
        HighScoreLine{yvex_formats::high_score_name(rec), yvex_formats::high_score_date(rec), score, rec[22]});
  }
  for (auto& [key, lines] : groups) {
    sort_high_score_lines(lines);
    out.high_scores.push_back(HighScoreGroup{key.first, key.second, std::move(lines)});
  }
  for (std::size_t shot = 0; shot < out.clears.size(); ++shot) {
    const auto& words = data.clear_progress[shot].words;
    // The clear table reads each pair as cleared, then no-continue, so difficulty 2 takes word 7
    // first and word 2 second.
    for (std::size_t d = 0; d < 5; ++d) out.clears[shot].by_difficulty[d] = {words[5 + d], words[d]};
  }
  return out;
}

}  // namespace

// Walks each sub from its offset, record by record, until the end opcode or until fewer than 12
// bytes are left. A card declared more than once appears more than once, in the order found.
std::vector<std::pair<std::int16_t, std::vector<std::uint8_t>>> ecl_card_declarations(std::span<const std::uint8_t> ecl,
                                                                                       std::span<const std::uint64_t> subs) {
  std::vector<std::pair<std::int16_t, std::vector<std::uint8_t>>> out;
  const std::uint64_t len = ecl.size();
  for (const std::uint64_t start : subs) {
    // `p <= len` has to be tested first: the subtraction is unsigned and would wrap for an offset
    // past the end.
    for (std::uint64_t p = start; p <= len && len - p >= 12;) {
      const std::uint16_t opcode = yvex_formats::ecl_detail::le16(ecl, p + 4);
      if (opcode == kSubEndOpcode) break;
      // Sizes below the header's own 12 bytes still step 12, so a sub always moves on.
      const std::uint64_t step = std::max<std::uint64_t>(yvex_formats::ecl_detail::le16(ecl, p + 6), 12);
      if (opcode == kSpellDeclarationOpcode) {
        // A record size running past the data is cut: with 20 bytes left and a size of 64, the
        // decoder gets 20 bytes.
        const auto texts = yvex_formats::decode_spell_card_texts(ecl.subspan(p, std::min(step, len - p)));
        out.emplace_back(texts.number, texts.name);
      }
      p += step;
    }
  }
  return out;
}

// The result has a slot for each card number, empty where no name was found. Data that can't be
// opened gives only empty slots, and a file that can't be read or parsed is skipped.
GameCardNames game_card_names(const std::filesystem::path& game_dir) {
  GameCardNames names(yvex_formats::kSpellCardCount);
  auto content = yvex_core::open_game_content_now(yvex_core::folder_source(game_dir.string()));
  if (!content.ok() || !content->game_data) return names;
  const yvex_core::GameData& data = *content->game_data;
  const std::vector<std::string>& entries =
      data.is_pack() ? std::get<yvex_formats::PackFile>(data.v).names : std::get<yvex_formats::DataArchive>(data.v).names;
  for (const auto& name : ecl_names(entries)) {
    auto bytes = yvex_core::read_data_file(data, name);
    if (!bytes.ok()) continue;
    auto ecl = yvex_formats::parse_ecl(std::move(bytes).value());
    if (!ecl.ok()) continue;
    for (const auto& [card, text] : ecl_card_declarations(ecl->data, ecl->subs)) {
      // The number is signed, so negatives are ruled out before it serves as an index. The first
      // name found for a card stays.
      if (card < 0 || static_cast<std::size_t>(card) >= names.size() || names[card] || text.empty()) continue;
      names[static_cast<std::size_t>(card)] = sjis_decode(text);
    }
  }
  return names;
}

// Lines that hold no valid record are skipped while reading, so the loop ends with the log and not
// at a damaged line.
void fold_stats_records(StatsLines& lines, StatsView& view) {
  StatsFold fold{view, std::nullopt, {}, {}};
  while (auto record = read_stats_record(lines)) fold.apply(*record);
  fold.finish();
}

StatsView load_stats_from(const StatsSources& src) {
  StatsView view;
  if (src.save_dir) {
    // Only a regular file: a FIFO put there would block the launcher's thread.
    const auto path = *src.save_dir / "stats.jsonl";
    // With the error code, a missing file or a failed query gives false instead of an exception,
    // and the run statistics stay empty.
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (in.is_open()) {
      StatsLines lines(in);
      fold_stats_records(lines, view);
    }
  }
  const GameCardNames game_names = src.game_dir ? game_card_names(*src.game_dir) : GameCardNames();
  if (src.save_dir) {
    const auto path = *src.save_dir / "score.dat";
    auto bytes = yvex::read_regular_file(path, kScoreFileLimit);
    if (!bytes.ok()) {
      view.score = score_error_text(path, bytes.error());
    } else if (auto data = yvex_formats::read_score_file(*bytes, std::nullopt); !data.ok()) {
      view.score = fmt::format("{}: {}", path.string(), data.error().display());
    } else {
      view.score = score_file_view(*data, src.pack_texts, game_names);
    }
  }
  // The names are filled in either way, indexed by card number, because the failed cards table
  // looks them up even when there is no score file.
  if (const auto* score = std::get_if<ScoreFileView>(&view.score)) {
    for (const auto& row : score->card_rows) view.card_names.push_back(row.name);
  } else {
    for (std::size_t i = 0; i < yvex_formats::kSpellCardCount; ++i) {
      view.card_names.push_back(card_name(static_cast<std::uint16_t>(i), src.pack_texts, game_names, {}).value_or(std::string()));
    }
  }
  return view;
}

StatsView load_stats(const SettingsStore& store) {
  const PortConfig config = store_to_config(store);
  StatsSources src;
  src.save_dir = save_dir_of_config(config);
  src.game_dir = config.game_dir;
  // `pack` must outlive the load below, since `src` holds just a pointer to its texts.
  const auto pack = mount_pack(config);
  if (pack) src.pack_texts = &pack->texts;
  return load_stats_from(src);
}

}  // namespace yvex
