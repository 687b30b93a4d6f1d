/*
 * Draws the statistics tab from top to bottom: play time and refresh, the tables of logged runs,
 * then high scores, clears and card history from the score file. The data is loaded when the
 * launcher state holds no view yet or when refresh is activated, and is then shared read-only
 * between frames. Tables go through a cache whose key holds the view, language, width and card
 * filters. Each part claims its height from the layout region whether or not there is a painter,
 * so the layout does not depend on painting. The functions that build cell texts are kept apart
 * from the drawing.
 */
#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "yvex_app/launcher/scoreview.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/shell/session_start.hpp"

namespace yvex {
namespace {

constexpr ThemeColour kStatsOffNote{232, 207, 180};
constexpr ThemeColour kGroupNote{202, 194, 209};

// The label's unbreakable pieces are its words; the widest decides the label column.
float widest_word(std::string_view text, float size, GuiFamily family) {
  float widest = 0;
  std::size_t start = 0;
  // `end` stops at the text's size, so the last word is measured and `start` then moves past the
  // end, which ends the loop. Doubled spaces give empty pieces, which are skipped.
  while (start <= text.size()) {
    const auto end = std::min(text.find(' ', start), text.size());
    if (end > start) widest = std::max(widest, measure_text(text.substr(start, end - start), size, family).width);
    start = end + 1;
  }
  return widest;
}

// Captures come first, then attempts.
std::string pair_text(std::pair<std::uint32_t, std::uint32_t> p) { return fmt::format("{} / {}", p.first, p.second); }

// Codes above 3 get the text for a run with no known end.
std::string_view run_end_key(std::uint8_t end) {
  switch (end) {
    case 0: return "st_end_menu";
    case 1: return "st_end_ending";
    case 2: return "st_end_retry";
    case 3: return "st_end_quit";
    default: return "st_end_none";
  }
}

std::string_view run_mode_key(std::uint8_t mode) {
  switch (mode) {
    case 1: return "st_mode_practice";
    case 2: return "st_mode_spell";
    default: return "st_mode_story";
  }
}

std::vector<std::string> header_row(UiLanguage lang, std::initializer_list<std::string_view> keys) {
  // The span points into the caller's initializer list, which lives until the call is over; the
  // texts returned are strings of their own.
  return header_texts(lang, std::span<const std::string_view>(keys.begin(), keys.size()));
}

void note(LayoutRegion& r, float x, float w, std::string_view text, float size, ThemeColour c) { note_text(r, x, w, text, size, c); }

// The tables of one frame, each through the cache in drawing order.
struct TabTables {
  StatsTableCache& cache;
  // What a table's maker reads should be covered by this key: view, language, width and card
  // filters. Any other input could change without the table being made anew.
  StatsTableKey key;
  // Tells the cache which table of the frame this is, so for the same key the tables must be drawn
  // in the same order.
  std::size_t next = 0;
  void row(LayoutRegion& r, float x, float w, const StatsTableMaker& make) { cached_stats_row(cache, key, next++, r, x, w, make); }
};

// Runs by pair, per stage, failed cards and the last runs: drawn when there is a run.
void run_tables(TabTables& tables, LayoutRegion& r, float x, float w, const StatsView& v, UiLanguage lang) {
  using Rows = std::vector<std::vector<std::string>>;
  section_heading(r, x, w, tr(lang, "st_by_pair"));
  tables.row(r, x, w, [&](std::vector<std::string>& headers, Rows& rows) {
    headers = header_row(lang, {"st_shot", "st_diff", "st_runs", "st_best"});
    // The map is ordered by shot, then difficulty, and so are the rows.
    for (const auto& [key, totals] : v.by_pair) {
      rows.push_back({choice_word(lang, "player", key.first), choice_word(lang, "rank", key.second),
                      std::to_string(totals.runs), group_digits(totals.best)});
    }
  });

  section_heading(r, x, w, tr(lang, "st_per_stage"));
  tables.row(r, x, w, [&](std::vector<std::string>& headers, Rows& rows) {
    headers = header_row(lang, {"st_stage", "st_deaths", "st_bombs"});
    // Stages with no deaths or bombs get a row too, which keeps a row's position equal to its
    // stage index.
    for (std::size_t i = 0; i < v.per_stage.size(); ++i) {
      rows.push_back({choice_word(lang, "stage", i), std::to_string(v.per_stage[i].deaths), std::to_string(v.per_stage[i].bombs)});
    }
  });

  section_heading(r, x, w, tr(lang, "st_failed"));
  if (v.failed_cards.empty()) {
    note(r, x, w, tr(lang, "st_empty"), 14, palette::kTextMuted);
  } else {
    tables.row(r, x, w, [&](std::vector<std::string>& headers, Rows& rows) {
      headers = header_row(lang, {"st_no", "st_card", "st_failures", "st_capture_rate"});
      for (const auto& card : v.failed_cards) rows.push_back(failed_card_cells(card, v.card_names, lang));
    });
  }

  section_heading(r, x, w, tr(lang, "st_last"));
  tables.row(r, x, w, [&](std::vector<std::string>& headers, Rows& rows) {
    headers = header_row(lang, {"st_date", "st_mode", "st_shot", "st_stage", "st_score", "st_time", "st_end"});
    for (const auto& run : v.last_runs) rows.push_back(last_run_cells(run, lang));
  });
}

void score_part(LauncherState& s, TabTables& tables, LayoutRegion& r, float x, float w, const ScoreFileView& score,
                const StatsView& v, UiLanguage lang) {
  using Rows = std::vector<std::vector<std::string>>;
  stats_section_title(r, x, w, tr(lang, "st_scores"));
  if (score.high_scores.empty()) note(r, x, w, tr(lang, "st_empty"), 14, palette::kTextMuted);
  for (const auto& group : score.high_scores) {
    note(r, x, w, fmt::format("{} · {}", choice_word(lang, "rank", group.difficulty), choice_word(lang, "player", group.shot)),
         16, kGroupNote);
    // These tables leave their headers empty. The place is the position in the group, as the
    // loader has already sorted the lines by score.
    tables.row(r, x, w, [&](std::vector<std::string>&, Rows& rows) {
      for (std::size_t i = 0; i < group.entries.size(); ++i) rows.push_back(high_score_cells(group.entries[i], i + 1, lang));
    });
  }

  stats_section_title(r, x, w, tr(lang, "st_clears"));
  note(r, x, w, tr(lang, "st_clears_hint"), 14, palette::kTextMuted);
  tables.row(r, x, w, [&](std::vector<std::string>& headers, Rows& rows) {
    // The empty first header stands over the column of player names; the five difficulties follow.
    headers = {""};
    for (std::uint64_t d = 0; d < 5; ++d) headers.push_back(choice_word(lang, "rank", d));
    for (std::size_t shot = 0; shot < score.clears.size(); ++shot) {
      std::vector<std::string> row = {choice_word(lang, "player", shot)};
      for (const auto& [cleared, no_continue] : score.clears[shot].by_difficulty) {
        row.push_back(clear_flags_text(cleared, no_continue));
      }
      rows.push_back(std::move(row));
    }
  });

  stats_section_title(r, x, w, tr(lang, "st_cards"));
  // "All" takes option 0, which moves each shot up by one, while the stored filter uses 0 to 11
  // for shots and 12 for all.
  std::vector<std::string> shots = {std::string(tr(lang, "st_all"))};
  for (std::uint64_t i = 0; i < 12; ++i) shots.push_back(choice_word(lang, "player", i));
  // Filter 3 selects option 4, and 12 selects option 0.
  const std::size_t shown = s.card_filter < 12 ? static_cast<std::size_t>(s.card_filter) + 1 : 0;
  const auto filter = choice_selector(s, r, x, w, "st_shot", lang, std::move(shots), shown);
  // The reverse mapping: option 4 is stored as 3, option 0 as 12.
  if (filter.changed) s.card_filter = filter.index == 0 ? 12 : filter.index - 1;
  std::vector<std::string> switch_words = {std::string(tr(lang, "word_off")), std::string(tr(lang, "word_on"))};
  const auto all = choice_selector(s, r, x, w, "st_cards_all", lang, std::move(switch_words), s.show_unattempted ? 1 : 0);
  if (all.changed) s.show_unattempted = all.index == 1;
  // A filter changed just now lays the card table out afresh in this frame.
  tables.key.card_filter = s.card_filter;
  // The card table is the last one drawn, so the changed key affects no other table.
  tables.key.show_unattempted = s.show_unattempted;
  tables.row(r, x, w, [&](std::vector<std::string>& headers, Rows& rows) {
    headers = header_row(lang, {"st_no", "st_card", "st_story", "st_practice"});
    rows = card_history_rows(score.card_rows, s.show_unattempted, lang, v.card_names, s.card_filter);
  });
}

}  // namespace

// A comma goes in wherever the number of digits left is a multiple of three: 1234567 gets one with
// six left and one with three left, giving "1,234,567".
std::string group_digits(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Counts 60 frames to the second, so 216000 make an hour. 1,000,000 frames give "4:37:46"; hours
// are not padded and may exceed 24, and a partial second is dropped.
std::string play_time_text(std::uint64_t frames) {
  return fmt::format("{}:{:02}:{:02}", frames / 216000, (frames / 3600) % 60, (frames / 60) % 60);
}

// An unknown key or an index past the row's choices leaves `value` empty, and the index is passed
// on so that a word can still be formed from it.
std::string choice_word(UiLanguage lang, std::string_view key, std::uint64_t index) {
  std::optional<std::string_view> value;
  if (const SettingEntry* row = find_setting_row(key); row && index < row->kind.choices.size()) value = row->kind.choices[index];
  return setting_value_word(lang, key, value, index);
}

std::string run_date_text(std::uint64_t t) {
  // A larger number would not survive the cast to time_t, so a bad time in the log shows as "-"
  // instead of a wrong date.
  if (t > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max())) return "-";
  const auto when = static_cast<std::time_t>(t);
  std::tm local{};
  // The reentrant call fills `local` instead of a buffer shared by the whole process.
  if (!localtime_r(&when, &local)) return "-";
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  return n == 0 ? std::string("-") : std::string(buf, n);
}

// The order of the cells must match the headers given for the last runs table.
std::vector<std::string> last_run_cells(const RunSummary& run, UiLanguage lang) {
  return {run_date_text(run.start_time),
          std::string(tr(lang, run_mode_key(run.mode))),
          fmt::format("{} · {}", choice_word(lang, "player", run.shot), choice_word(lang, "rank", run.diff)),
          choice_word(lang, "stage", run.stage),
          group_digits(run.score),
          play_time_text(run.frames),
          std::string(tr(lang, run_end_key(run.end)))};
}

// Stage 99 is shown as cleared instead of being looked up as a stage. An empty name becomes "-" so
// that its cell isn't blank.
std::vector<std::string> high_score_cells(const HighScoreLine& line, std::size_t rank, UiLanguage lang) {
  return {fmt::format("{}.", rank), line.name.empty() ? std::string("-") : line.name, group_digits(line.score),
          line.stage == 99 ? std::string(tr(lang, "st_cleared")) : choice_word(lang, "stage", line.stage), line.date};
}

// The name comes from the view's list, then from the log, then from the card number. Failures are
// attempts minus captures: 7 attempts with 2 captures show 5 and "2 / 7".
std::vector<std::string> failed_card_cells(const FailedCard& card, std::span<const std::string> names, UiLanguage lang) {
  std::string name = card.card < names.size() ? names[card.card] : std::string();
  if (name.empty()) name = card.name;
  if (name.empty()) name = card_no_text(lang, card.card);
  return {card_number_text(card.card), std::move(name), std::to_string(card.attempts - card.captures),
          fmt::format("{} / {}", card.captures, card.attempts)};
}

std::vector<std::vector<std::string>> card_history_rows(std::span<const CardRow> cards, bool show_all, UiLanguage lang,
                                                        std::span<const std::string> names, std::uint64_t shot) {
  // The view always holds 13 pairs a card, and the filter is a shot index or 12 for all.
  const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(shot, 12));
  std::vector<std::vector<std::string>> rows;
  for (const auto& c : cards) {
    // Entry 12 decides here whatever the filter is, so a card tried with another shot only stays
    // listed, with "0 / 0" for the chosen one.
    if (!show_all && c.story[12].second == 0 && c.practice[12].second == 0) continue;
    // Looked up by card number and not by row position, since skipped cards make the two differ.
    const bool named = c.card < names.size() && !names[c.card].empty();
    rows.push_back({card_number_text(c.card), named ? names[c.card] : card_no_text(lang, c.card), pair_text(c.story[at]),
                    pair_text(c.practice[at])});
  }
  return rows;
}

void stats_section_title(LayoutRegion& r, float x, float width, std::string_view text) {
  // The lower limit keeps the wrap width positive in a very narrow region; measuring and painting
  // must use the same value or the claimed height won't fit the text.
  const float wrap = std::max(width, 10.0f);
  const PaintedText m = measure_text(text, 18, GuiFamily::Serif, wrap);
  // The extra 18 leave 12 above the text and 6 below it.
  const ScreenRect band = r.claim(m.height + 18);
  if (r.painter) paint_text_outlined(*r.painter, text, x, band.y0 + 12, 18, GuiFamily::Serif, palette::kTextFocus, false, wrap);
}

// Gives the new index after a pending step or an activation, or nullopt when neither concerns this
// selector. A step stops at the ends while an activation goes round: at the last of three options,
// a step of +1 stays there and an activation returns to the first.
std::optional<std::size_t> choice_after_input(LauncherState& s, const FocusTarget& target, bool activated,
                                              std::size_t current, std::size_t count) {
  if (count == 0) return std::nullopt;
  if (s.pending_target && *s.pending_target == target && s.pending_step != 0) {
    // Signed, so a step of -1 from option 0 gives -1, which is then clamped to 0.
    const std::int64_t moved = static_cast<std::int64_t>(current) + s.pending_step;
    // The step is used up here; left in place, it would move the choice again on the next frame.
    s.pending_target.reset();
    s.pending_step = 0;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(moved, 0, static_cast<std::int64_t>(count) - 1));
  }
  // The check for an empty list above also keeps this remainder from dividing by zero.
  if (activated) return (current + 1) % count;
  return std::nullopt;
}

ChoiceAnswer choice_selector(LauncherState& s, LayoutRegion& r, float x, float width, std::string_view label_key,
                             UiLanguage lang, std::vector<std::string> options, std::size_t current) {
  const std::string_view label = tr(lang, label_key);
  const float label_w = widest_word(label, 19.5f, GuiFamily::Serif);
  // The label column is 36% of the width but at most 262, grows if the widest word plus 24 needs
  // more, and never takes over half. At width 500 with a word 100 wide, 180 beats 124 and stays
  // under the limit of 250.
  const float column = std::min(std::max(label_w + 24, std::min(0.36f * width, 262.0f)), 0.5f * width);
  // Taken before `options` is moved into the chooser, which leaves the vector without its
  // contents.
  const std::size_t count = options.size();
  ValueChooser chooser;
  chooser.kind = ValueChooser::Kind::Options;
  chooser.options = std::move(options);
  chooser.current = current;
  SelectorStyle style;
  style.text_size = 19.5f;
  style.value_text_size = 15.6f;
  style.inset = 0;
  style.min_value_width = 70;
  style.chip_padding = 21.45f;
  style.touch_target_width = 0;
  style.touch_target_height = 48;
  const float selector_w = std::max(width - column, 0.0f);
  // The height depends on the selector's own width, since its options may need more than one row,
  // and it has to be known before the band is claimed.
  const float height = std::max(selector_row_height(chooser, style, selector_w) + 16, 47.0f);
  const ScreenRect band = r.claim(height);
  const FocusTarget target{FocusTarget::Kind::Choice, label_key, 0};
  const FocusRowResponse row = focus_row_button(s, r, band.y0, band.y1, target);
  const bool focused = is_focused(s, target);
  ChoiceAnswer out{false, current};
  std::optional<std::size_t> picked;
  if (r.painter) {
    target_label(*r.painter, {x, band.y0, x + column - 12, band.y1}, label, 19.5f, GuiFamily::Serif,
                 focused ? palette::kTextFocus : palette::kTextNormal, focused);
    // Built from the key and not from the translated label, so the widget keeps its ID when the
    // language changes.
    const std::string id = fmt::format("choice {}", label_key);
    const SelectorAction a = selector_row(*r.painter, ImGui::GetID(id.c_str()), x + column, band.y0, x + width, band.y1,
                                          chooser, focused, style);
    // An index outside the options is ignored.
    if (a.kind == SelectorAction::Kind::Pick && a.index < count) picked = static_cast<std::size_t>(a.index);
    if (a.kind == SelectorAction::Kind::Step && count > 0) {
      picked = static_cast<std::size_t>(
          std::clamp<std::int64_t>(static_cast<std::int64_t>(current) + a.step, 0, static_cast<std::int64_t>(count) - 1));
    }
  }
  // Checked after painting and without needing a painter; a result here replaces what the selector
  // row picked.
  if (auto moved = choice_after_input(s, target, row.activated, current, count)) picked = moved;
  if (picked) out.index = *picked;
  // Picking the current option, or stepping against an end of the list, reports no change.
  out.changed = out.index != current;
  return out;
}

// The refresh row must be handled before `view` is taken, and the tables key built after that, so
// that a refresh shows in the same frame.
void stats_tab(LauncherState& s, LayoutRegion& r, float x, float w, UiLanguage lang) {
  // Loading runs inside the drawing call, so the frame waits for the files to be read; later
  // frames reuse the result.
  if (!s.stats_view) s.stats_view = std::make_shared<const StatsView>(load_stats(s.store));
  const PortConfig config = store_to_config(s.store);
  const bool have_save = save_dir_of_config(config).has_value();

  // The play time line with Refresh at its right.
  const ScreenRect band = r.claim(47);
  const FocusTarget refresh{FocusTarget::Kind::Action, "rp_refresh", 0};
  if (focus_row_button(s, r, band.y0, band.y1, refresh).activated) {
    s.stats_view = std::make_shared<const StatsView>(load_stats(s.store));
  }
  // This copy keeps the view alive for the whole call, even if the state is given another one, so
  // `v` stays valid.
  const std::shared_ptr<const StatsView> view = s.stats_view;
  const StatsView& v = *view;
  if (r.painter) {
    const bool focused = is_focused(s, refresh);
    const std::string_view refresh_text = tr(lang, "rp_refresh");
    const PaintedText m = measure_text(refresh_text, 19.5f, GuiFamily::Serif);
    paint_text_outlined(*r.painter, refresh_text, x + w - m.width, (band.y0 + band.y1 - m.height) / 2, 19.5f, GuiFamily::Serif,
                        focused ? palette::kTextFocus : palette::kTextNormal, focused);
    const std::string time = play_time_text(v.total_frames), runs = std::to_string(v.run_count);
    const std::pair<std::string_view, std::string_view> fill[] = {{"time", time}, {"runs", runs}};
    // The text ends 20 before the refresh label. In a narrow region the right edge is held at x,
    // so the rectangle never turns inside out.
    target_label(*r.painter, {x, band.y0, std::max(x, x + w - m.width - 20), band.y1}, tr_fill(lang, "st_playtime", fill), 18,
                 GuiFamily::Serif, palette::kTextFocus, false);
  }

  if (!config.stats) note(r, x, w, tr(lang, "st_off"), 14, kStatsOffNote);
  if (!have_save) note(r, x, w, tr(lang, "st_no_save"), 14, palette::kTextMuted);
  // The cache lives in the launcher state, because one made here would be gone after the frame.
  if (!s.stats_tables) s.stats_tables = std::make_shared<StatsTableCache>();
  TabTables tables{*s.stats_tables, StatsTableKey{view, lang, w, s.card_filter, s.show_unattempted}};
  if (v.run_count == 0) {
    note(r, x, w, tr(lang, "st_none"), 14, palette::kTextMuted);
  } else {
    run_tables(tables, r, x, w, v, lang);
  }

  section_heading(r, x, w, tr(lang, "st_scoredat"));
  // The score is either an error text or the file's contents. An empty text shows no message, and
  // in both cases the score tables are left out.
  if (const auto* error = std::get_if<std::string>(&v.score)) {
    if (!error->empty()) {
      // The message begins with the file's full path, which is shortened for display.
      const std::string shown = tilde_paths_in_text(*error, s.env);
      const std::pair<std::string_view, std::string_view> fill[] = {{"err", shown}};
      note(r, x, w, tr_fill(lang, "st_sd_error", fill), 14, palette::kTextDanger);
    }
    return;
  }
  score_part(s, tables, r, x, w, std::get<ScoreFileView>(v.score), v, lang);
}

}  // namespace yvex
