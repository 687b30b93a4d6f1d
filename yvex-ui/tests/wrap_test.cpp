/*
 * Checks phrase cutting, kinsoku, joining and line filling against literal expectations. Where the
 * rules around segmentation are under test, a segmenter with preset offsets is passed in, which
 * also records the words it was asked about. Calls without one run the real model, so their
 * expected phrases depend on its weights. Line filling uses a measure of ten units per character,
 * which makes widths countable by hand, and its log shows what was measured.
 */
#include "yvex_ui/wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "yvex/fatal.hpp"

using namespace yvex_ui;

namespace {

using Phrases = std::vector<std::string>;

Phrases strings(const std::vector<std::string_view>& views) { return {views.begin(), views.end()}; }

// Reports the byte offsets it was given, whatever the word.
struct FixedSegmenter : PhraseSegmenter {
  // Empty by default, which leaves whitespace as the only source of breaks.
  std::vector<std::size_t> at;
  std::vector<std::string> words;
  std::vector<std::size_t> boundaries(std::string_view word) override {
    words.emplace_back(word);
    return at;
  }
};

// Ten units per character, so widths follow the character count.
struct CountingMeasure : TextMeasure {
  std::vector<std::string> measured;
  float unwrapped_width(std::string_view text, const UiFont&, UiColor) override {
    measured.emplace_back(text);
    float chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "設定" with its 6
    // bytes measures 20.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return chars * 10.0f;
  }
};

}  // namespace

TEST(WrapText, SpacesSeparateWordsAndStayWithThem) {
  FixedSegmenter never;
  const struct {
    std::string text;
    Phrases phrases;
  } cases[] = {
      {"hello world", {"hello ", "world"}},
      {"  a", {"  ", "a"}},
      {"a  ", {"a  "}},
      {"", {}},
      {"foo(bar", {"foo(bar"}},
      {"a (b", {"a ", "(b"}},
      {"x \xef\xbc\x89y", {"x \xef\xbc\x89y"}},  // no line starts with a full-width ")"
      {"Wait: see . here", {"Wait: ", "see . ", "here"}},
      {"one\ttwo\nthree", {"one\t", "two\n", "three"}},
      {"a\u00a0b\u3000c", {"a\u00a0", "b\u3000", "c"}},
      {"Папка с игрой не найдена", {"Папка ", "с ", "игрой ", "не ", "найдена"}},
      {"Громкость: {pct}%", {"Громкость: ", "{pct}%"}},
  };
  for (const auto& c : cases) EXPECT_EQ(strings(wrap_text(c.text, never)), c.phrases) << c.text;
  // Only the word with a full-width bracket holds a CJK character.
  EXPECT_EQ(never.words, std::vector<std::string>{"\xef\xbc\x89y"});
}

TEST(WrapText, KinsokuDropsSegmenterBoundaries) {
  // 「はい」。ゃー: boundaries offered after every character.
  const std::string text = "「はい」。きゃー";
  FixedSegmenter every;
  // Each character here has 3 bytes, so the offers run from 3 to 21. Kinsoku strikes 3, 9, 12, 18
  // and 21, leaving 6 and 15.
  for (std::size_t i = 3; i < text.size(); i += 3) every.at.push_back(i);
  // No break after 「, before 」, 。, ゃ or ー.
  EXPECT_EQ(strings(wrap_text(text, every)), (Phrases{"「は", "い」。", "きゃー"}));
  EXPECT_EQ(every.words, std::vector<std::string>{text});

  FixedSegmenter inside;
  inside.at = {0, 6, 6, 99};  // the ends and repeats are ignored
  // Both words get the same offsets. In the 6-byte first word none lies strictly inside; in the
  // second, which starts at byte 7, offset 6 becomes the break at 13.
  EXPECT_EQ(strings(wrap_text("設定 画面を開く", inside)), (Phrases{"設定 ", "画面", "を開く"}));
}

TEST(WrapText, JapaneseUiPhrasesBreakBetweenPhrases) {
  const struct {
    std::string text;
    Phrases phrases;
  } cases[] = {
      {"ゲームフォルダを選んでください", {"ゲームフォルダを", "選んでください"}},
      {"設定を保存できませんでした。", {"設定を", "保存できませんでした。"}},
      {"「決定」ボタンを押すとゲームが始まります。",
       {"「決定」", "ボタンを", "押すと", "ゲームが", "始まります。"}},
      {"もう一度押すとこのページをリセットします",
       {"もう", "一度", "押すと", "この", "ページを", "リセットします"}},
      {"ちょっと待ってください", {"ちょっと", "待ってください"}},
      {"（初期設定）ゲーム画面と同じ", {"（初期設定）", "ゲーム画面と", "同じ"}},
      {"音量 {pct}%", {"音量 ", "{pct}%"}},
  };
  for (const auto& c : cases) EXPECT_EQ(strings(wrap_text(c.text)), c.phrases) << c.text;
}

TEST(WrapText, PhrasesCoverAnyBytes) {
  // Covers bad lead bytes, stray continuations, an overlong form, a value above U+10FFFF, a NUL
  // and a character cut off at the end. The NUL needs the explicit length, as a plain literal
  // would end there.
  const std::string texts[] = {"\xff\xe3\x81 abc", "\xe3\x81\x82\x81\x82", "a\xc0\x80 \xf4\x90\x80\x80",
                               std::string("\0x", 2), "日本\xe3"};
  for (const auto& t : texts) {
    std::string joined;
    for (auto p : wrap_text(t)) {
      EXPECT_FALSE(p.empty());
      joined += p;
    }
    EXPECT_EQ(joined, t);
    (void)join_phrases(t);
  }
}

TEST(WrapText, EachThreadHasItsOwnSegmenter) {
  PhraseSegmenter* main_one = &thread_segmenter();
  PhraseSegmenter* other = nullptr;
  Phrases from_other;
  std::thread([&] {
    other = &thread_segmenter();
    from_other = strings(wrap_text("ちょっと待ってください"));
  }).join();
  // Different addresses show separate instances, and the repeated call on this thread must return
  // the first one.
  EXPECT_NE(main_one, other);
  EXPECT_EQ(main_one, &thread_segmenter());
  EXPECT_EQ(from_other, (Phrases{"ちょっと", "待ってください"}));
}

TEST(LineBreakClass, EndsAlwaysBreakAndInsideACharacterIsFatal) {
  EXPECT_TRUE(line_break_class("", 0));
  EXPECT_TRUE(line_break_class("）", 0));
  EXPECT_TRUE(line_break_class("（", 3));
  EXPECT_FALSE(line_break_class("a）", 1));
  EXPECT_FALSE(line_break_class("（a", 3));
  EXPECT_FALSE(line_break_class("a%", 1));
  EXPECT_TRUE(line_break_class("%a", 1));
  EXPECT_THROW((void)line_break_class("あい", 1), yvex::Panic);
  EXPECT_THROW((void)line_break_class("ab", 3), yvex::Panic);
  struct Bad : PhraseSegmenter {
    std::vector<std::size_t> boundaries(std::string_view) override { return {1}; }
  } bad;
  // Offset 1 lies strictly inside the 6-byte word, so it is not dropped as an end and reaches the
  // boundary check.
  EXPECT_THROW((void)wrap_text("あい", bad), yvex::Panic);
}

TEST(WrapLinesTrimmed, TrailingWhitespaceGoes) {
  FixedSegmenter never;
  EXPECT_EQ(strings(wrap_lines_trimmed("hello world", never)), (Phrases{"hello", "world"}));
  EXPECT_EQ(strings(wrap_lines_trimmed("  a", never)), (Phrases{"", "a"}));
  EXPECT_EQ(strings(wrap_lines_trimmed("設定を\u3000保存", never)), (Phrases{"設定を", "保存"}));
}

TEST(JoinPhrases, GluesPhrasesAndMarksBreaks) {
  FixedSegmenter two;
  // Applies to every word: "です…" is 9 bytes long, so there the offset is the word's end and is
  // ignored.
  two.at = {9};  // 今日は|天気
  const std::string wj = "\u2060", zw = "\u200b";
  const struct {
    std::string text, joined;
  } cases[] = {
      {"Loading…", "Loading..."},
      {"", ""},
      {"a … b", "a ... b"},
      {"今日は天気", "今" + wj + "日" + wj + "は" + zw + "天" + wj + "気"},
      {"今日は天気 です…", "今" + wj + "日" + wj + "は" + zw + "天" + wj + "気 で" + wj + "す" + wj + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_phrases(c.text, two), c.joined) << c.text;
}

TEST(WrapUiText, FillsLinesPhraseByPhrase) {
  CountingMeasure measure;
  const UiFont font{"ui", 18.0f};
  const UiColor color{1, 2, 3, 4};
  // ゲームフォルダを (8) | 選んでください (7)
  auto out = wrap_ui_text(measure, "ゲームフォルダを選んでください", font, color, 100.0f);
  EXPECT_EQ(out.text, "ゲームフォルダを\n選んでください");
  EXPECT_EQ(out.font.family, "ui");
  EXPECT_EQ(out.color.a, 4);
  EXPECT_EQ(out.wrap_width, 100.0f);
  // The first phrase is taken unmeasured, so the only entry is the joined 15 characters, whose 150
  // units exceed 100.
  EXPECT_EQ(measure.measured, std::vector<std::string>{"ゲームフォルダを選んでください"});

  measure.measured.clear();
  // 150 units at a width of exactly 150 still fit.
  out = wrap_ui_text(measure, "ゲームフォルダを選んでください", font, color, 150.0f);
  EXPECT_EQ(out.text, "ゲームフォルダを選んでください");

  // The first phrase is wider than the line and stays whole; no trailing space before a break.
  out = wrap_ui_text(measure, "ゲームフォルダを 選んでください", font, color, 50.0f);
  EXPECT_EQ(out.text, "ゲームフォルダを\n選んでください");

  // Line feeds survive, an empty line between paragraphs too; trailing spaces end a paragraph.
  out = wrap_ui_text(measure, "設定を保存できませんでした。 \n\nもう一度押すとこのページをリセットします\n",
                     font, color, 80.0f);
  // At 80 units, もう一度押すと takes 70 and この would make it 90, so the line breaks between them; この and
  // ページを take 60, and リセットします would bring that to 130.
  EXPECT_EQ(out.text, "設定を\n保存できませんでした。 \n\nもう一度押すと\nこのページを\nリセットします\n");
}

TEST(WrapUiText, TextsWithoutCjkGoToTheToolkitUnchanged) {
  CountingMeasure measure;
  for (const std::string text : {"The game could not start", "Не удалось запустить игру\n\nok", ""}) {
    const auto out = wrap_ui_text(measure, text, UiFont{}, UiColor{}, 30.0f);
    EXPECT_EQ(out.text, text);
    EXPECT_EQ(out.wrap_width, 30.0f);
  }
  // An empty log shows that the test for CJK characters comes before any measuring.
  EXPECT_TRUE(measure.measured.empty());
}
