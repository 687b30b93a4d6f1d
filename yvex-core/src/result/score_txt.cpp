// score.txt: a Shift_JIS dump of the player's records with CR LF line ends. Our own texts are
// encoded as they are appended; names, dates, card names and built-in texts are the stored bytes.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "internal.hpp"
#include "yvex/sjis.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core {

using namespace result_detail;

namespace {

using Out = std::vector<std::uint8_t>;
using yvex_formats::HighScoreRecord;

constexpr const char* kDifficultyNames[5] = {"Easy", "Normal", "Hard", "Extreme", "Extra"};
constexpr const char* kStageNames[9] = {"Stage 1",        "Stage 2",        "Stage 3", "Stage 4-veiled",
                                        "Stage 4-bold",   "Stage 5",        "Stage 6-Sollen",
                                        "Stage 6-Quenna", "Extra Stage"};

// The report being built. A full score file repeats a few labels and card lines thousands of
// times, so each label is encoded once and each card's line is built once per report.
struct Report {
  const yvex_formats::ScoreData& data;
  Out out;
  // Keyed by a view of the text, which the map does not copy, so the text behind a key must stay
  // in memory as long as the report. Temporary strings therefore go through text or line instead
  // of label.
  std::unordered_map<std::string_view, Out> labels;
  // Indexed by card number minus one and sized once in build_score_txt. As it is not resized after
  // that, the references card_line returns stay valid for the whole report.
  std::vector<std::optional<Out>> card_lines;
};

// The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
// as below 0x80.
bool is_ascii(std::string_view utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
void raw(Out& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
// Any text of ours (ASCII is the same in Shift_JIS; most of the report is ASCII).
void text(Report& r, std::string_view utf8) {
  if (is_ascii(utf8)) {
    r.out.insert(r.out.end(), utf8.begin(), utf8.end());
    return;
  }
  raw(r.out, yvex::sjis_encode(utf8));
}
// A text of static storage: encoded the first time only.
void label(Report& r, std::string_view literal) {
  if (is_ascii(literal)) return text(r, literal);
  auto it = r.labels.find(literal);
  if (it == r.labels.end()) it = r.labels.emplace(literal, yvex::sjis_encode(literal)).first;
  raw(r.out, it->second);
}
// Formatted ASCII (numbers and our Latin texts).
template <class... A>
void ascii(Report& r, fmt::format_string<A...> format, A&&... args) {
  fmt::memory_buffer b;
  fmt::format_to(std::back_inserter(b), format, std::forward<A>(args)...);
  r.out.insert(r.out.end(), b.begin(), b.end());
}
void end_line(Out& out) {
  out.push_back('\r');
  out.push_back('\n');
}
void line(Report& r, std::string_view utf8) {
  text(r, utf8);
  end_line(r.out);
}
void label_line(Report& r, std::string_view literal) {
  label(r, literal);
  end_line(r.out);
}

// Stored bytes up to the first NUL.
std::span<const std::uint8_t> stored(std::span<const std::uint8_t> bytes) {
  // A field filled to its last byte has no NUL; find then gives the end and the whole field is
  // taken.
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes.first(static_cast<std::size_t>(end - bytes.begin()));
}

std::uint32_t u32_at(const HighScoreRecord& r, std::size_t at) {
  std::uint32_t v = 0;
  // Bytes are joined lowest first, so the result does not depend on the host's byte order or on
  // alignment: 10 27 00 00 (hex) gives 10000. The caller keeps at + 3 inside the record.
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{r[at + i]} << (8 * i);
  return v;
}
std::int32_t i32_at(const HighScoreRecord& r, std::size_t at) { return static_cast<std::int32_t>(u32_at(r, at)); }
float record_f32_at(const HighScoreRecord& r, std::size_t at) {
  const std::uint32_t bits = u32_at(r, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void two_digits(Report& r, std::int32_t v) {
  // The minus sign stands outside the padding, so -5 gives -05 where a plain width of two would
  // give -5. Widening to 64 bits first lets the lowest 32-bit value be negated without overflow.
  if (v < 0) return ascii(r, "-{:02}", -static_cast<std::int64_t>(v));
  ascii(r, "{:02}", v);
}

std::span<const std::uint8_t> card_name(const yvex_formats::ScoreData& data, std::size_t card) {
  if (card >= data.spell_cards.size()) return {};
  return stored(data.spell_cards[card].name);
}

// "      No.NNN name (captures/attempts)" of a card taken in a game.
const Out& card_line(Report& r, std::size_t i) {
  // The line depends on the score data and not on the game record, so one copy serves all records
  // that took the card.
  auto& cached = r.card_lines[i];
  if (cached) return *cached;
  Out& line = cached.emplace();
  const auto number = fmt::format("      No.{:03} ", i + 1);
  line.insert(line.end(), number.begin(), number.end());
  raw(line, card_name(r.data, i));
  const bool known = i < r.data.spell_cards.size();
  const auto counts = fmt::format(" ({}/{})", known ? r.data.spell_cards[i].game_captures[12] : 0,
                                  known ? r.data.spell_cards[i].game_attempts[12] : 0);
  line.insert(line.end(), counts.begin(), counts.end());
  end_line(line);
  return line;
}

void record_lines(Report& r, const HighScoreRecord& h, std::size_t place) {
  ascii(r, "  No.{} ", place);
  end_line(r.out);
  label(r, "    得点  ");
  // The number at 12 is followed directly by the byte at 38, which is printed again below as the
  // continue count: 1234567 with 2 continues reads 12345672.
  ascii(r, "{}{}", u32_at(h, 12), h[38]);
  end_line(r.out);
  label(r, "    名前  ");
  raw(r.out, stored(std::span(h).subspan(23, 8)));
  end_line(r.out);
  const std::uint8_t stage = h[22];
  label(r, "    ステージ         ");
  if (stage == 99) {
    text(r, "All Clear");
  } else if (stage <= 8) {
    // Values 0 to 8 index the nine names. 99 was taken above, and what remains is printed as a
    // number so that the array is not read past its end.
    text(r, kStageNames[stage]);
  } else {
    ascii(r, "{}", stage);
  }
  end_line(r.out);
  label(r, "    日付               ");
  raw(r.out, stored(std::span(h).subspan(32, 6)));
  end_line(r.out);
  label(r, "    処理落ち率        ");
  ascii(r, "{:.2f}", record_f32_at(h, 16));
  label_line(r, "％");
  const std::int32_t frames = i32_at(h, 100);
  label(r, "    プレイ時間      ");
  // Time is kept in frames at 60 a second: 5430 frames give 5430 / 3600 = 1 minute and 5430 / 60 %
  // 60 = 30 seconds, printed as 01 and 30.
  two_digits(r, frames / 3600);
  label(r, "分");
  two_digits(r, frames / 60 % 60);
  label_line(r, "秒");
  label(r, "    初期プレイヤー数     ");
  // Stored as one less than shown: 2 prints 3.
  ascii(r, "{}", h[40 + 28] + 1);
  label_line(r, "人");
  label(r, "    得点アイテム数   ");
  ascii(r, "{:5}", u32_at(h, 104));
  label_line(r, "個");
  label(r, "    刻符数          ");
  ascii(r, "{:6}", u32_at(h, 128));
  label_line(r, "個");
  static constexpr std::pair<const char*, std::size_t> kCounts[4] = {{"    ミス回数           ", 112},
                                                                      {"    ボム回数           ", 116},
                                                                      {"    ラストスペル回数   ", 120},
                                                                      {"    ポーズ回数         ", 124}};
  for (const auto& [name, at] : kCounts) {
    label(r, name);
    ascii(r, "{:3}", u32_at(h, at));
    label_line(r, "回");
  }
  label(r, "    コンティニュー回数 ");
  ascii(r, "{:3}", h[38]);
  label_line(r, "回");
  label(r, "    人間率          ");
  // Stored in hundredths of a percent: 9876 prints 98.76%.
  ascii(r, "{:3.2f}%", static_cast<float>(i32_at(h, 132)) / 100.0f);
  end_line(r.out);
  label_line(r, "    取得スペルカード一覧 (総取得回数/総遭遇回数)");
  for (std::size_t i = 0; i < yvex_formats::kSpellCardCount; ++i) {
    // One byte per card from offset 136; nonzero lists the card. The counts in the line are the
    // player's totals, not those of this game.
    if (h[136 + i] != 0) raw(r.out, card_line(r, i));
  }
}

void high_score_groups(Report& r) {
  // Goes through the whole table for each of the 60 pairs of difficulty and shot. A group keeps
  // the table's order, and record_lines numbers the places by that order without sorting by score.
  for (std::uint8_t d = 0; d < 5; ++d) {
    bool first = true;
    for (std::uint8_t s = 0; s < 12; ++s) {
      std::vector<const HighScoreRecord*> group;
      for (const auto& h : r.data.high_scores) {
        if (yvex_formats::is_real_high_score(h) && yvex_formats::high_score_shot(h) == s &&
            yvex_formats::high_score_difficulty(h) == d) {
          group.push_back(&h);
        }
      }
      if (group.empty()) continue;
      // The difficulty heading waits for the first shot with records, so a difficulty without any
      // leaves no heading behind.
      if (first) {
        line(r, "# " + std::string(40, '=') + " ");
        // A joined string is a temporary, so it has to go through line; label would keep a view of
        // it as a map key.
        line(r, std::string("難易度 ") + kDifficultyNames[d]);
        first = false;
      }
      line(r, "# " + std::string(40, '-') + " ");
      label(r, "使用キャラ ");
      raw(r.out, yvex_out::builtin_text(yvex_out::builtin_id(20, s)).text);
      end_line(r.out);
      for (std::size_t k = 0; k < group.size(); ++k) record_lines(r, *group[k], k + 1);
      end_line(r.out);
    }
  }
}

void spell_list(Report& r) {
  line(r, "# " + std::string(40, '=') + " ");
  label_line(r, "スペルカード一覧 本編　練習");
  for (std::size_t i = 0; i < r.data.spell_cards.size(); ++i) {
    const auto& c = r.data.spell_cards[i];
    // A card that was seen but has no attempts in the game or in practice is left out too, so the
    // numbers in the list can have gaps.
    if (c.seen == 0 || (c.game_attempts[12] == 0 && c.practice_attempts[12] == 0)) continue;
    ascii(r, "No.{:03} ", i + 1);
    raw(r.out, stored(c.name));
    // A difficulty of 5 or more leaves the parentheses empty instead of reading past the five
    // names.
    ascii(r, " {:3}/{:3} {:3}/{:3}  ({})", c.game_captures[12], c.game_attempts[12], c.practice_captures[12],
          c.practice_attempts[12], c.difficulty < 5 ? kDifficultyNames[c.difficulty] : "");
    end_line(r.out);
  }
}

}  // namespace

std::string score_txt_date(std::int32_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                           std::uint8_t minute, std::uint8_t second) {
  const std::string full = fmt::format("{}/{:02}/{:02} {:02}:{:02}:{:02}", year, month, day, hour, minute, second);
  // Drops the first two characters, the century of a four-digit year: 2008, 8, 5, 9, 7, 3 gives
  // 08/08/05 09:07:03.
  return full.size() > 2 ? full.substr(2) : std::string();
}

std::vector<std::uint8_t> build_score_txt(const yvex_formats::ScoreData& data, std::string_view date) {
  Report r{data, {}, {}, std::vector<std::optional<Out>>(yvex_formats::kSpellCardCount)};
  r.out.reserve(64 * 1024);
  label_line(r, "# Kuzerai　～ Vesperhollow. ver 1.00d 記録テキスト版");
  line(r, "# ");
  label_line(r, "# このファイルは、現在の記録をダンプした物です。");
  label_line(r, "# このファイルの内容を変更してもゲームには反映されません。");
  label_line(r, "# このファイルは自由に利用したり転載したり、別のフォーマットにしても構いません。");
  std::string stamp = "# ";
  for (int i = 0; i < 12; ++i) stamp += "　";
  line(r, stamp + "   Time-stamp: <" + std::string(date) + ">");
  end_line(r.out);
  end_line(r.out);
  ascii(r, "Version: {:.2f}", 0.01);
  end_line(r.out);
  end_line(r.out);
  high_score_groups(r);
  spell_list(r);
  line(r, "# " + std::string(40, '=') + " ");
  for (std::uint32_t j = 0; j < 19; ++j) {
    raw(r.out, result_text_line(data.play_stats, j).text);
    end_line(r.out);
  }
  // out is a member of r, so a plain return would copy it; the move hands the buffer over.
  return std::move(r.out);
}

void write_score_txt(World& w) {
  if (!w.host) return;
  auto& rec = w.state.score_record;
  // Done before the report is built, so that the statistics at its end come from the updated
  // total. This happens even when saves are disabled and no file is written.
  add_play_time(rec.score_data.play_stats.total_time, rec.play_clock.timer, w.host->clock_ms());
  const LocalDateTime t = w.host->local_now();
  const auto bytes =
      build_score_txt(rec.score_data, score_txt_date(t.year, t.month, t.day, t.hour, t.minute, t.second));
  if (w.state.saves_enabled) w.host->write_file("score.txt", bytes);
}

}  // namespace yvex_core
