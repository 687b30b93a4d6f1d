// The records screen's spell-card history and play statistics, and the statistics lines that
// the page and score.txt share.
#include <algorithm>
#include <cstdlib>

#include "cards.hpp"
#include "internal.hpp"
#include "scene_input.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core {

using namespace result_detail;
namespace in = scene_input;

namespace {

// Maps a column number to its counter: 0 is plays, 1 to 12 are the shots (column 3 reads
// plays_per_shot[2]), and 13 to 16 are the remaining counters. A number above 16 also falls to
// practice_plays.
std::uint32_t column_count(const yvex_formats::PlayCounts& c, std::size_t column) {
  if (column == 0) return c.plays;
  if (column <= 12) return c.plays_per_shot[column - 1];
  switch (column) {
    case 13: return c.restarts;
    case 14: return c.clears;
    case 15: return c.continues;
    default: return c.practice_plays;
  }
}

// Row 5 of the table is kept as read and counted by nothing: the total is row 6's.
yvex_out::GameText with_column(const yvex_formats::PlayStats& p, yvex_out::GameText label, std::size_t column) {
  std::vector<yvex_out::TextArg> args;
  args.push_back({std::move(label)});
  for (std::size_t row = 0; row < 5; ++row) args.push_back({std::int64_t{column_count(p.counts[row], column)}});
  args.push_back({std::int64_t{column_count(p.counts[6], column)}});
  return yvex_out::format_builtin(26, std::move(args));
}

yvex_out::GameText time_line(std::uint32_t id, std::uint32_t h, std::uint32_t m, std::uint32_t s) {
  return yvex_out::format_builtin(id, {{std::int64_t{h}}, {std::int64_t{m}}, {std::int64_t{s}}});
}

// Replaces the top byte of the colour and keeps the lower 24 bits. The shift drops whatever
// exceeds 255, so an alpha of 256 would come out as 0.
void set_alpha(AnmVm& vm, std::uint32_t alpha) { vm.colour = (vm.colour & 0x00FFFFFFu) | (alpha << 24); }

// Covers the first twenty text sprites, the ones statistics_step places, and stops early if there
// are fewer.
void text_alphas(ResultScene& s, std::uint32_t alpha) {
  for (std::size_t k = 0; k < 20 && k < s.text_vms.size(); ++k) set_alpha(s.text_vms[k], alpha);
}

AnmVm& text_vm(ResultScene& s, std::size_t k) {
  if (k >= s.text_vms.size()) yvex::fatal("result scene: text sprite index out of range");
  return s.text_vms[k];
}

// Folds the time since the last tick into the total. Without a host there is no clock to read, and
// the total stays as it is.
void tick_play_clock(World& w) {
  auto& rec = w.state.score_record;
  if (w.host) add_play_time(rec.score_data.play_stats.total_time, rec.play_clock.timer, w.host->clock_ms());
}

void build_history_page(ResultScene& s, World& w, const std::vector<std::uint64_t>& cards) {
  // Noting which page and shot the texts belong to lets history_step tell later whether they have
  // to be built again.
  s.history_page = s.cursor;
  s.history_shown_shot = s.history_shot;
  const auto& records = w.state.score_record.score_data.spell_cards;
  for (std::size_t i = 0; i < 10; ++i) {
    const std::size_t k = 10 * static_cast<std::size_t>(s.history_page) + i;
    // The last page may be short: with 23 cards, page 2 fills three texts and leaves the other
    // sprites untouched. spell_history_page_rows stops at the same card, so those get no row.
    if (k >= cards.size()) break;
    const std::uint64_t c = cards[k];
    if (c >= records.size()) yvex::fatal("result scene: card index beyond the spell-card records");
    const auto& r = records[c];
    yvex_out::GameText text;
    // Entry 12 alone decides whether the name is shown, whichever shot is selected; a card with a
    // zero there gets built-in text 8 instead.
    if (r.game_attempts[12] != 0) {
      // The name ends at its first zero byte, or fills the whole array if it has none.
      const auto end = std::find(r.name.begin(), r.name.end(), std::uint8_t{0});
      text.text.assign(r.name.begin(), end);
      text.reference.value = yvex_out::TextRef::Spell{static_cast<std::uint16_t>(c), yvex_out::SpellPart::Name, 0};
    } else {
      text = yvex_out::builtin_text(8);
    }
    set_text_vm(w, text_vm(s, i), std::move(text));
  }
  const auto cls = static_cast<std::size_t>(std::clamp(s.history_class, 0, 5));
  const auto shot = static_cast<std::size_t>(std::clamp(s.history_shot, 0, 12));
  // Text sprite 10 shows how many cards of the class are captured with this shot, as tallied by
  // count_captures at set-up, next to the number of cards in the class.
  set_text_vm(w, text_vm(s, 10),
              yvex_out::format_builtin(22, {{std::int64_t{s.captured_counts[cls][shot]}},
                                            {static_cast<std::int64_t>(cards.size())}}));
}

}  // namespace

namespace result_detail {

void history_step(ResultScene& s, World& w) {
  const std::vector<std::uint64_t> cards = cards_of_class(s.history_class);
  // Second half of leaving: the cancel below only raises the flag and restarts the count, and the
  // state changes ten frames later, which gives item 40 time to act on its interrupt.
  if (s.history_leaving != 0 && s.frames_in_state >= 10) {
    s.history_leaving = 0;
    go(s, 7);
    return;
  }
  // The texts change ten frames after a key, when spell_history_page_rows has drawn the rows
  // together to zero spacing. Keys count again from frame 6, so another press before frame 10
  // restarts the wait and the page in between is not built.
  if (s.frames_in_state == 10 && (s.cursor != s.history_page || s.history_shot != s.history_shown_shot)) {
    build_history_page(s, w, cards);
  }
  if (s.frames_in_state >= 6) {
    // Rounds up: 23 cards give (23 + 9) / 10 = 3 pages. The class needs at least one card, since
    // the cursor is taken modulo this number.
    const auto pages = static_cast<std::int32_t>((cards.size() + 9) / 10);
    const bool left = in::moving(w, keys::kLeft), right = in::moving(w, keys::kRight);
    if (left || right) {
      // The remainder of a negative number is negative in C++, hence the added page count: going
      // left from page 0 of 3 gives (-1 + 3) % 3 = 2.
      s.cursor = ((s.cursor + (left ? -1 : 1)) % pages + pages) % pages;
      sound(w, 12);
      s.frames_in_state = 0;
      send(s, 40, 10);
    }
    const bool up = in::moving(w, keys::kUp), down = in::moving(w, keys::kDown);
    if (up || down) {
      // Clamped because it also picks the item to notify, which has to lie in 27 to 39.
      const std::int32_t old = std::clamp(s.history_shot, 0, 12);
      s.history_shot = ((old + (up ? -1 : 1)) % 13 + 13) % 13;
      sound(w, 12);
      s.frames_in_state = 0;
      s.history_switching = 1;
      send(s, 27 + static_cast<std::size_t>(old), 24);
      send(s, 27 + static_cast<std::size_t>(s.history_shot), 25);
    }
  }
  if (in::cancel(w)) {
    s.history_leaving = 1;
    s.frames_in_state = 0;
    sound(w, 11);
    send(s, 40, 1);
  }
}

void statistics_step(ResultScene& s, World& w) {
  const std::int32_t f = s.frames_in_state;
  auto& stats = w.state.score_record.score_data.play_stats;
  if (s.state == 19) {
    if (f == 1) {
      tick_play_clock(w);
      for (std::uint32_t j = 0; j < 19; ++j) set_text_vm(w, text_vm(s, j), result_text_line(stats, j));
      s.clock_seconds = static_cast<std::int32_t>(stats.total_time.seconds);
      for (std::size_t k = 0; k < 20; ++k) {
        static constexpr float kLow[4] = {353.0f, 370.0f, 387.0f, 404.0f};
        const float y = k <= 15 ? 64.0f + 17.0f * static_cast<float>(k) : kLow[k - 16];
        text_vm(s, k).pos = {56.0f, y, 0.0f};
      }
    }
    if (f < 40) {
      // Has to follow the text set-up, because set_text_vm makes each sprite opaque. On frame 1
      // this brings the alpha down to 255 / 40 = 6, and on frame 20 it is 127.
      text_alphas(s, static_cast<std::uint32_t>(std::max(f, 0)) * 255 / 40);
    } else {
      s.state = 20;  // the frame count goes on
    }
    return;
  }
  if (s.state == 20) {
    if (f % 60 == 0) {
      tick_play_clock(w);
      if (static_cast<std::int32_t>(stats.total_time.seconds) != s.clock_seconds) {
        s.clock_seconds = static_cast<std::int32_t>(stats.total_time.seconds);
        set_text_vm(w, text_vm(s, 0), result_text_line(stats, 0));
      }
    }
    if (in::pressed(w, keys::kShot | keys::kBomb | keys::kPause | keys::kEnter)) go(s, 21);
    return;
  }
  // State 21 fades out: frame 10 gives 255 - 127 = 128 and frame 19 gives 13. Going to state 0
  // makes result_calc run the top menu within the same frame.
  if (f > 19) {
    go(s, 0);
    return;
  }
  text_alphas(s, 255 - static_cast<std::uint32_t>(std::max(f, 0)) * 255 / 20);
}

}  // namespace result_detail

std::vector<HistoryRow> spell_history_page_rows(const ResultScene& s) {
  if (s.vms.size() < 41) yvex::fatal("result scene: fewer than 41 items for the history page");
  std::vector<HistoryRow> rows;
  // history_shot_step sets the page to -1, so there are no rows until history_step has built the
  // first page.
  if (s.history_page < 0) return rows;
  const std::vector<std::uint64_t> cards = result_detail::cards_of_class(s.history_class);
  const Vec3f at = s.vms[40].pos;
  float spacing = 33.0f;
  // While the shot switches, the spacing shrinks from 33 at frame 0 through 16 at frame 5 to 0 at
  // frame 10, then widens back to 33 at frame 20. The division is done on integers.
  if (s.history_switching != 0) spacing = static_cast<float>(std::abs(33 * s.frames_in_state - 330) / 10);
  float y = at.y + 16.0f;
  for (std::size_t i = 0; i < 10; ++i) {
    const std::size_t k = 10 * static_cast<std::size_t>(s.history_page) + i;
    if (k >= cards.size()) break;
    if (i > 0) y += spacing;
    rows.push_back({cards[k], i, at.x, y});
  }
  return rows;
}

void add_play_time(yvex_formats::PlayTime& total, yvex_formats::PlayTimer& clock, std::uint64_t now_ms) {
  yvex_formats::fold_play_time(total, clock, now_ms);
}

// Types 0 to 18 are the lines in screen order. For 3 to 14 the label and the counter move
// together: type 5 takes label index 2 and column 3, which is plays_per_shot[2]. No line asks for
// column 13, the restarts. An unknown type gives an empty text.
yvex_out::GameText result_text_line(const yvex_formats::PlayStats& p, std::uint32_t type) {
  using yvex_out::builtin_id;
  using yvex_out::builtin_text;
  switch (type) {
    case 0: return time_line(23, p.total_time.hours, p.total_time.minutes, p.total_time.seconds);
    case 1: return time_line(24, p.game_time.hours, p.game_time.minutes, p.game_time.seconds);
    case 2: return builtin_text(25);
    case 15: return with_column(p, builtin_text(builtin_id(20, 12)), 0);
    case 16: return with_column(p, builtin_text(27), 14);
    case 17: return with_column(p, builtin_text(28), 15);
    case 18: return with_column(p, builtin_text(29), 16);
    default:
      if (type >= 3 && type <= 14) return with_column(p, builtin_text(builtin_id(20, type - 3)), type - 2);
      return {};
  }
}

}  // namespace yvex_core
