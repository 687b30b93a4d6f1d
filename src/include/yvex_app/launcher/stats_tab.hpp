#pragma once
// The launcher's Stats tab and the drawing routines the tabs share: the layout region a tab body
// claims its rows from top-down, a full-width focusable row, a wrapped note, a section heading
// with its rule, the text table (wide with aligned columns, or narrow as joined lines), and the
// texts of setting values, table headers and card numbers; the run-statistics reader over
// stats.jsonl, the statistics view that the loader builds from stats.jsonl, score.dat and the
// game data's card names, and the tab that draws it. The view is built on the event-loop thread
// when the tab first needs it and on Refresh, never every frame. Lengths are GUI points.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/shell/stats.hpp"
#include "yvex_out/textref.hpp"

struct ImDrawList;

namespace yvex {

// The part of a tab body still free: its left and right edges and the next free vertical
// position, on the painter of the pass.
struct LayoutRegion {
  ImDrawList* painter = nullptr;
  float left = 0, right = 0;
  float y = 0;
  // A full-width band of the height from the next free position; the position moves below it.
  ScreenRect claim(float height);
  void space(float height) { y += height; }
  float width() const { return right - left; }
};

// ---- rows ----

struct FocusRowResponse {
  AreaState area;
  bool activated = false;
};
// A band from the region's left edge + 2 to its right edge between top and bottom, registered
// as the focus target; activated by a pending activation of the same target without a step
// (which it consumes) or by a click.
FocusRowResponse focus_row_button(LauncherState& state, LayoutRegion& region, float top, float bottom,
                                  const FocusTarget& target);
// The same for any rectangle (a button of a row of several).
FocusRowResponse focus_area_button(LauncherState& state, ImDrawList& painter, const ScreenRect& rect,
                                   const FocusTarget& target);
// A text with the line feeds the phrase wrapper puts between phrases of a CJK text at a width.
std::string phrase_wrapped(std::string_view text, float size, float wrap);
// A text wrapped at max(width, 10) in the proportional family, in a band 8 points taller than
// it; an empty text claims nothing.
void note_text(LayoutRegion& region, float x, float width, std::string_view text, float size, ThemeColour colour);
// A band 34 high: the text in the serif family at 13.5 and a one-pixel rule at its bottom.
void section_heading(LayoutRegion& region, float x, float width, std::string_view text);

// ---- tables ----

inline constexpr float kTableRowHeight = 25.6f;
inline constexpr float kTableGap = 18;
inline constexpr float kTableFillWidth = 860;
inline constexpr float kTableHeaderSize = 14;
inline constexpr float kTableBodySize = 15;

// Where a table's columns go at a width: wide (aligned columns, numeric ones right-aligned) or
// narrow (each row one " · " joined line).
struct TableLayout {
  bool wide = true;
  bool header = false;  // wide, with at least one non-empty header text
  std::vector<float> widths;
  std::vector<bool> numeric;
  float total = 0;  // the columns' natural widths and gaps
};
// The width of a text on one line at a size.
using TextWidthFn = std::function<float(std::string_view text, float size)>;
TableLayout table_layout(float width, std::span<const std::string> headers,
                         std::span<const std::vector<std::string>> rows, const TextWidthFn& width_of);
TableLayout table_layout(float width, std::span<const std::string> headers,
                         std::span<const std::vector<std::string>> rows);
// A non-empty cell of ASCII digits and ",", ":", " " and "/" only.
bool numeric_cell(std::string_view cell);
// One row of a wide table in a band 25.6 high claimed from the region; cells from x on, each
// vertically centred, numeric ones right-aligned to their column's right edge.
void paint_table_row(LayoutRegion& region, float x, const TableLayout& layout, std::span<const std::string> cells,
                     float size, ThemeColour colour);
// The text table, followed by 6 points of space.
void stats_row(LayoutRegion& region, float x, float width, std::span<const std::string> headers,
               std::span<const std::vector<std::string>> rows);
// The Stats tab's tables as last laid out: their texts and column widths, kept while the view,
// the language, the width and the card filter stay as they were. (Measuring every cell of the
// 222 card rows each frame was most of the tab's frame.)
struct StatsView;
struct StatsTableKey {
  std::shared_ptr<const StatsView> view;  // held, so a view loaded later never takes its address
  UiLanguage language = UiLanguage::English;
  float width = 0;
  std::uint64_t card_filter = 0;
  bool show_unattempted = false;
  bool operator==(const StatsTableKey&) const = default;
};
struct StatsTableCache {
  struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    TableLayout layout;
    bool made = false;
  };
  StatsTableKey key;
  std::vector<Table> tables;  // in drawing order
};
using StatsTableMaker = std::function<void(std::vector<std::string>& headers, std::vector<std::vector<std::string>>& rows)>;
// `stats_row` of the cache's table `index`; `make` gives its texts only when the cache does not
// hold them for `key` (a new key empties the cache).
void cached_stats_row(StatsTableCache& cache, const StatsTableKey& key, std::size_t index, LayoutRegion& region, float x,
                      float width, const StatsTableMaker& make);
// A narrow table's line: the row's non-empty cells joined with " · ".
std::string joined_row_text(std::span<const std::string> cells);

// ---- texts ----

// The display word of a setting's value when it has one, else "?" and the index.
std::string setting_value_word(UiLanguage language, std::string_view key, std::optional<std::string_view> value,
                               std::uint64_t index);
std::vector<std::string> header_texts(UiLanguage language, std::span<const std::string_view> keys);
// "Card No. {n}" with n the card number + 1.
std::string card_no_text(UiLanguage language, std::uint16_t card);


// ---- reading stats.jsonl ----

enum class RunMode : std::uint8_t { Story = 0, Practice = 1, Spell = 2 };
enum class RunEnd : std::uint8_t { Menu = 0, Ending = 1, Retry = 2, Quit = 3 };
inline constexpr std::uint8_t kNoRunMode = 255;
inline constexpr std::uint8_t kRunUnfinished = 255;

// "ending" 1, "retry" 2, "quit" 3, any other word (the writer's "menu" too) 0.
std::uint8_t run_end_kind(std::string_view word);
// "story" 0, "practice" 1, "spell" 2, any other word 255.
std::uint8_t mode_order(std::string_view word);

// One accepted line: its "t" and the event the writer put there (the writer's own record).
using StatsEvent = RunEvent;
struct StatsRecord {
  std::uint64_t t = 0;
  StatsEvent event;
  bool operator==(const StatsRecord&) const = default;
};

// The longest line the file reader keeps (the writer's lines are a few hundred bytes); a longer
// one is passed over without being held in memory.
inline constexpr std::size_t kMaxStatsLine = 1u << 20;

// The lines of stats.jsonl: a line ends at "\n" (a "\r" before it is dropped); a last line
// without "\n" counts when it is not empty. Over a text in memory the lines are slices of it;
// over a stream the file is read in pieces, each line at most `max_line` bytes, with invalid
// UTF-8 replaced, so a file of any size is folded without being held whole.
class StatsLines {
 public:
  explicit StatsLines(std::string_view text);
  explicit StatsLines(std::istream& in, std::size_t max_line = kMaxStatsLine);
  // The next line (valid until the next call), or none at the end and ever after.
  std::optional<std::string_view> next();

 private:
  bool fill();
  std::string_view text_;
  std::istream* in_ = nullptr;
  std::string buf_;
  std::string line_;
  std::size_t pos_ = 0;
  std::size_t max_line_ = kMaxStatsLine;
  bool done_ = false;
};

// The next line that is a valid record, or none at the end. A bad line costs only itself.
std::optional<StatsRecord> read_stats_record(StatsLines& lines);
// One line alone (what `read_stats_record` does with each).
std::optional<StatsRecord> parse_stats_line(std::string_view line);

// ---- the view ----

struct RunSummary {
  std::uint64_t start_time = 0;
  std::uint64_t score = 0;
  std::uint64_t frames = 0;
  std::uint32_t deaths = 0, bombs = 0, continues = 0;
  std::uint8_t shot = 0, diff = 0, stage = 0;
  std::uint8_t end = kRunUnfinished;  // RunEnd, or 255 without an end record
  std::uint8_t mode = 0;              // RunMode
  bool operator==(const RunSummary&) const = default;
};

struct PairTotals {
  std::uint32_t runs = 0;
  std::uint64_t best = 0;
  bool operator==(const PairTotals&) const = default;
};

struct StageCounts {
  std::uint32_t deaths = 0, bombs = 0;
  bool operator==(const StageCounts&) const = default;
};

struct FailedCard {
  std::string name;
  std::uint32_t attempts = 0, captures = 0;
  std::uint16_t card = 0;
  bool operator==(const FailedCard&) const = default;
};

// (captured, attempts) by shot type 0..11, index 12 the total of all shot types.
using CardPairs = std::array<std::pair<std::uint32_t, std::uint32_t>, 13>;

struct CardRow {
  std::string name;
  CardPairs story{};
  CardPairs practice{};
  std::uint16_t card = 0;
  bool operator==(const CardRow&) const = default;
};

struct HighScoreLine {
  std::string name, date;
  std::uint64_t score = 0;  // the stored score × 10
  std::uint8_t stage = 0;   // stage slot, 99 for a completed game
  bool operator==(const HighScoreLine&) const = default;
};

struct HighScoreGroup {
  std::uint8_t difficulty = 0, shot = 0;
  std::vector<HighScoreLine> entries;  // best first
  bool operator==(const HighScoreGroup&) const = default;
};

// Per difficulty 0..4: (cleared, no_continue); bit 0x8000 final stage A, 0x4000 B.
struct ClearRow {
  std::array<std::pair<std::uint16_t, std::uint16_t>, 5> by_difficulty{};
  bool operator==(const ClearRow&) const = default;
};

struct ScoreFileView {
  std::vector<CardRow> card_rows;
  std::vector<HighScoreGroup> high_scores;  // by difficulty, then shot
  std::array<ClearRow, 12> clears{};
  bool operator==(const ScoreFileView&) const = default;
};

struct StatsView {
  std::vector<FailedCard> failed_cards;  // at most 10
  std::vector<RunSummary> last_runs;     // at most 20, newest first
  std::uint64_t total_frames = 0;
  std::map<std::pair<std::uint8_t, std::uint8_t>, PairTotals> by_pair;
  std::array<StageCounts, 9> per_stage{};
  std::uint32_t run_count = 0;
  std::vector<std::string> card_names;
  // The score.dat part, or its error text (empty without a save folder).
  std::variant<ScoreFileView, std::string> score = std::string();
  bool operator==(const StatsView&) const = default;
};

// ---- the loader ----

// What the loader reads, taken from the settings.
struct StatsSources {
  std::optional<std::filesystem::path> save_dir;
  std::optional<std::filesystem::path> game_dir;
  const yvex_out::PackTextMap* pack_texts = nullptr;  // the mounted pack's texts, if any
};

// The game data's spell-card names: 222 slots, filled where an enemy script declares the card
// (the first declaration wins); empty slots when the game data cannot be read.
using GameCardNames = std::vector<std::optional<std::string>>;
GameCardNames game_card_names(const std::filesystem::path& game_dir);
// The card declarations of one enemy-script file, in the order found: (card, name bytes).
std::vector<std::pair<std::int16_t, std::vector<std::uint8_t>>> ecl_card_declarations(std::span<const std::uint8_t> ecl,
                                                                                       std::span<const std::uint64_t> subs);

// Folds the records of stats.jsonl into the view's run part (steps of the statistics fold).
void fold_stats_records(StatsLines& lines, StatsView& view);
StatsView load_stats_from(const StatsSources& sources);
// The view of the launcher's settings: its save folder, game folder and pack.
StatsView load_stats(const SettingsStore& store);


// ---- the tab ----

// "{}" with a "," before every group of three digits from the right.
std::string group_digits(std::uint64_t n);
// Logic frames as "h:mm:ss" (60 a second).
std::string play_time_text(std::uint64_t frames);
// The display word of the index-th value of a choice setting ("player", "rank", "stage").
std::string choice_word(UiLanguage language, std::string_view key, std::uint64_t index);

// A section title of the tab: serif 18 wrapped at the width, in a band 18 taller, 12 down.
void stats_section_title(LayoutRegion& region, float x, float width, std::string_view text);

struct ChoiceAnswer {
  bool changed = false;
  std::size_t index = 0;
};
// A labelled row choosing one of the options, the focus target Choice(label key): the pointer
// picks or steps, a pending left/right step moves it (stopping at the ends), an activation
// moves it on (wrapping).
ChoiceAnswer choice_selector(LauncherState& state, LayoutRegion& region, float x, float width, std::string_view label_key,
                             UiLanguage language, std::vector<std::string> options, std::size_t current);
// The index after the launcher's pending step or the row's activation, when either applies.
std::optional<std::size_t> choice_after_input(LauncherState& state, const FocusTarget& target, bool activated,
                                              std::size_t current, std::size_t count);

// The spell-card history: one row per card in card order, cards never attempted only with
// `show_all`; number, name (or "Card No. n") and "captured / attempts" at the shot index for
// the main game and for spell practice.
std::vector<std::vector<std::string>> card_history_rows(std::span<const CardRow> cards, bool show_all,
                                                        UiLanguage language, std::span<const std::string> names,
                                                        std::uint64_t shot);

// The cells of the tables, one row each.
std::vector<std::string> last_run_cells(const RunSummary& run, UiLanguage language);
std::vector<std::string> high_score_cells(const HighScoreLine& line, std::size_t rank, UiLanguage language);
std::vector<std::string> failed_card_cells(const FailedCard& card, std::span<const std::string> names,
                                           UiLanguage language);
// A start time as the local "%Y-%m-%d %H:%M", "-" when it cannot be shown.
std::string run_date_text(std::uint64_t unix_seconds);

// The tab top-down in the region: the view (loaded on first need, again on Refresh), the play
// time line, the notes, the run tables and the score.dat part.
void stats_tab(LauncherState& state, LayoutRegion& region, float x, float width, UiLanguage language);

}  // namespace yvex
