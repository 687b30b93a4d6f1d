// score.txt: a Shift_JIS dump of the player's records with CR LF line ends. Our own texts are
// encoded as they are appended; names, dates, card names and built-in texts are the stored bytes.
#include <algorithm>
#include <cstring>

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

void text(Out& out, std::string_view utf8) {
  // ASCII is the same in Shift_JIS; most of the report is ASCII.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.insert(out.end(), utf8.begin(), utf8.end());
    return;
  }
  const auto bytes = yvex::sjis_encode(utf8);
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void raw(Out& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void end_line(Out& out) {
  out.push_back('\r');
  out.push_back('\n');
}
void line(Out& out, std::string_view utf8) {
  text(out, utf8);
  end_line(out);
}

// Stored bytes up to the first NUL.
std::span<const std::uint8_t> stored(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes.first(static_cast<std::size_t>(end - bytes.begin()));
}

std::uint32_t u32_at(const HighScoreRecord& r, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{r[at + i]} << (8 * i);
  return v;
}
std::int32_t i32_at(const HighScoreRecord& r, std::size_t at) { return static_cast<std::int32_t>(u32_at(r, at)); }
float f32_at(const HighScoreRecord& r, std::size_t at) {
  const std::uint32_t bits = u32_at(r, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string two_digits(std::int32_t v) {
  if (v < 0) return fmt::format("-{:02}", -static_cast<std::int64_t>(v));
  return fmt::format("{:02}", v);
}

std::span<const std::uint8_t> card_name(const yvex_formats::ScoreData& data, std::size_t card) {
  if (card >= data.spell_cards.size()) return {};
  return stored(data.spell_cards[card].name);
}

void record_lines(Out& out, const yvex_formats::ScoreData& data, const HighScoreRecord& r, std::size_t place) {
  line(out, fmt::format("  No.{} ", place));
  line(out, fmt::format("    得点  {}{}", u32_at(r, 12), r[38]));
  text(out, "    名前  ");
  raw(out, stored(std::span(r).subspan(23, 8)));
  end_line(out);
  const std::uint8_t stage = r[22];
  line(out, fmt::format("    ステージ         {}", stage == 99 ? "All Clear"
                                                  : stage <= 8  ? kStageNames[stage]
                                                                : fmt::format("{}", stage)));
  text(out, "    日付               ");
  raw(out, stored(std::span(r).subspan(32, 6)));
  end_line(out);
  line(out, fmt::format("    処理落ち率        {:.2f}％", f32_at(r, 16)));
  const std::int32_t frames = i32_at(r, 100);
  line(out, fmt::format("    プレイ時間      {}分{}秒", two_digits(frames / 3600), two_digits(frames / 60 % 60)));
  line(out, fmt::format("    初期プレイヤー数     {}人", r[40 + 28] + 1));
  line(out, fmt::format("    得点アイテム数   {:5}個", u32_at(r, 104)));
  line(out, fmt::format("    刻符数          {:6}個", u32_at(r, 128)));
  line(out, fmt::format("    ミス回数           {:3}回", u32_at(r, 112)));
  line(out, fmt::format("    ボム回数           {:3}回", u32_at(r, 116)));
  line(out, fmt::format("    ラストスペル回数   {:3}回", u32_at(r, 120)));
  line(out, fmt::format("    ポーズ回数         {:3}回", u32_at(r, 124)));
  line(out, fmt::format("    コンティニュー回数 {:3}回", r[38]));
  line(out, fmt::format("    人間率          {:3.2f}%", static_cast<float>(i32_at(r, 132)) / 100.0f));
  line(out, "    取得スペルカード一覧 (総取得回数/総遭遇回数)");
  for (std::size_t i = 0; i < yvex_formats::kSpellCardCount; ++i) {
    if (r[136 + i] == 0) continue;
    text(out, fmt::format("      No.{:03} ", i + 1));
    raw(out, card_name(data, i));
    const bool known = i < data.spell_cards.size();
    line(out, fmt::format(" ({}/{})", known ? data.spell_cards[i].game_captures[12] : 0,
                          known ? data.spell_cards[i].game_attempts[12] : 0));
  }
}

void high_score_groups(Out& out, const yvex_formats::ScoreData& data) {
  for (std::uint8_t d = 0; d < 5; ++d) {
    bool first = true;
    for (std::uint8_t s = 0; s < 12; ++s) {
      std::vector<const HighScoreRecord*> group;
      for (const auto& r : data.high_scores) {
        if (yvex_formats::is_real_high_score(r) && yvex_formats::high_score_shot(r) == s &&
            yvex_formats::high_score_difficulty(r) == d) {
          group.push_back(&r);
        }
      }
      if (group.empty()) continue;
      if (first) {
        line(out, "# " + std::string(40, '=') + " ");
        line(out, std::string("難易度 ") + kDifficultyNames[d]);
        first = false;
      }
      line(out, "# " + std::string(40, '-') + " ");
      text(out, "使用キャラ ");
      raw(out, yvex_out::builtin_text(yvex_out::builtin_id(20, s)).text);
      end_line(out);
      for (std::size_t k = 0; k < group.size(); ++k) record_lines(out, data, *group[k], k + 1);
      end_line(out);
    }
  }
}

void spell_list(Out& out, const yvex_formats::ScoreData& data) {
  line(out, "# " + std::string(40, '=') + " ");
  line(out, "スペルカード一覧 本編　練習");
  for (std::size_t i = 0; i < data.spell_cards.size(); ++i) {
    const auto& c = data.spell_cards[i];
    if (c.seen == 0 || (c.game_attempts[12] == 0 && c.practice_attempts[12] == 0)) continue;
    text(out, fmt::format("No.{:03} ", i + 1));
    raw(out, stored(c.name));
    line(out, fmt::format(" {:3}/{:3} {:3}/{:3}  ({})", c.game_captures[12], c.game_attempts[12],
                          c.practice_captures[12], c.practice_attempts[12],
                          c.difficulty < 5 ? kDifficultyNames[c.difficulty] : ""));
  }
}

}  // namespace

std::string score_txt_date(std::int32_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                           std::uint8_t minute, std::uint8_t second) {
  const std::string full = fmt::format("{}/{:02}/{:02} {:02}:{:02}:{:02}", year, month, day, hour, minute, second);
  return full.size() > 2 ? full.substr(2) : std::string();
}

std::vector<std::uint8_t> build_score_txt(const yvex_formats::ScoreData& data, std::string_view date) {
  Out out;
  out.reserve(64 * 1024);
  line(out, "# Kuzerai　～ Vesperhollow. ver 1.00d 記録テキスト版");
  line(out, "# ");
  line(out, "# このファイルは、現在の記録をダンプした物です。");
  line(out, "# このファイルの内容を変更してもゲームには反映されません。");
  line(out, "# このファイルは自由に利用したり転載したり、別のフォーマットにしても構いません。");
  std::string stamp = "# ";
  for (int i = 0; i < 12; ++i) stamp += "　";
  line(out, stamp + "   Time-stamp: <" + std::string(date) + ">");
  end_line(out);
  end_line(out);
  line(out, fmt::format("Version: {:.2f}", 0.01));
  end_line(out);
  high_score_groups(out, data);
  spell_list(out, data);
  line(out, "# " + std::string(40, '=') + " ");
  for (std::uint32_t j = 0; j < 19; ++j) {
    raw(out, result_text_line(data.play_stats, j, 6).text);
    end_line(out);
  }
  return out;
}

void write_score_txt(World& w) {
  if (!w.host) return;
  auto& rec = w.state.score_record;
  add_play_time(rec.score_data.play_stats.total_time, rec.play_clock.timer, w.host->clock_ms());
  const LocalDateTime t = w.host->local_now();
  const auto bytes =
      build_score_txt(rec.score_data, score_txt_date(t.year, t.month, t.day, t.hour, t.minute, t.second));
  if (w.state.saves_enabled) w.host->write_file("score.txt", bytes);
}

}  // namespace yvex_core
