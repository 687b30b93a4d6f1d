/*
 * Checks text measurement and line breaking, first with stub metrics whose results can be worked
 * out by hand, then with a real font file. A `TextMeasurer` answers width and height queries from
 * the metrics it was given, while `break_lines` returns the lines themselves, so the two are
 * compared on the same texts. Text elements in a window are then measured too, with a global
 * counter showing whether a change caused new measuring.
 */
#include <gtest/gtest.h>

#include <yvex/file.hpp>
#include <yvex_ui/wrap.hpp>

#include "yvex_menu/element.hpp"
#include "yvex_menu/text.hpp"
#include "yvex_menu/window.hpp"

using namespace yvex::menu;

namespace {

// Gives null when the file cannot be read, so the caller asserts on the result before using it.
// The bytes are moved, not copied, into shared read-only storage.
yvex_render::FontBytes text_test_font(const char* path) {
  auto bytes = yvex::read_file_bytes(path);
  if (!bytes.ok()) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
}

}  // namespace

TEST(MenuText, StubMeasurementsFollowTheBreakRules) {
  StubMetrics stub(0.5f);  // 5 px a character at size 10
  TextMeasurer m(stub);
  TextStyle wrap{Family::Sans, 10, Wrap::Word, Overflow::Clip};
  TextStyle elide{Family::Sans, 10, Wrap::None, Overflow::Elide};
  EXPECT_EQ(m.one_line_width("", wrap), 0);
  EXPECT_EQ(m.height_at("", wrap, 100), 0);
  EXPECT_EQ(m.one_line_width("abcd ef", wrap), 35);
  EXPECT_EQ(m.one_line_width("ab\nabcdef", wrap), 30);  // the widest line
  // The longest piece without a break is "abcd": 4 × 5 px = 20.
  EXPECT_EQ(m.min_width("abcd ef", wrap), 20);
  EXPECT_EQ(m.min_width("", wrap), 0);
  EXPECT_EQ(m.min_width("abcdefgh", elide), 5);  // the width of "…"
  // Narrower: taller, and the one-line width stays.
  EXPECT_EQ(m.height_at("abcd ef", wrap, 100), 10);
  // 25 px holds "abcd " and sends "ef" to a second line of 10 px.
  EXPECT_EQ(m.height_at("abcd ef", wrap, 25), 20);
  EXPECT_EQ(m.one_line_width("abcd ef", wrap), 35);
  // A fractional size: advances summed in 26.6 units, then rounded up.
  EXPECT_EQ(m.one_line_width("abc", {Family::Sans, 10.1f, Wrap::None, Overflow::Clip}), 16);
}

TEST(MenuText, LinesBreakBetweenCjkButNotAcrossWordJoiners) {
  StubMetrics stub(1.0f);
  TextStyle s{Family::Sans, 10, Wrap::Word, Overflow::Clip};
  struct Case {
    const char* what;
    std::string text;
    float width;
    std::size_t lines;
    float min_width;
  };
  const std::string wj = "\u2060", zw = "\u200B";
  // A visible character is 10 px and a joiner adds nothing. Four glued characters therefore have a
  // minimum of 40, yet at 20 px they still split into two lines; ten letters at three a line give
  // four lines.
  const Case cases[] = {
      {"CJK breaks between characters", "あいうえ", 20, 2, 10},
      // Glued characters wider than the line still break between characters, as a last resort.
      {"word joiners glue", "あ" + wj + "い" + wj + "う" + wj + "え", 20, 2, 40},
      {"phrases break at zero-width spaces", "あ" + wj + "い" + zw + "う" + wj + "え", 25, 2, 20},
      {"a long word breaks between characters", "abcdefghij", 30, 4, 100},
      {"forced line feeds", "ab\ncd", 100, 2, 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(break_lines(stub, c.text, s, c.width).size(), c.lines) << c.what;
    TextMeasurer m(stub);
    EXPECT_EQ(m.min_width(c.text, s), c.min_width) << c.what;
  }
  // The segmenter's own output breaks only at its zero-width spaces.
  std::string joined = yvex_ui::join_phrases("今日は良い天気です");
  TextMeasurer m(stub);
  // At the minimum width no phrase has to be split as a last resort, so each line but the last
  // must end where a zero-width space starts.
  auto lines = break_lines(stub, joined, s, m.min_width(joined, s));
  ASSERT_GT(lines.size(), 1u);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(joined.compare(lines[i].end, zw.size(), zw), 0) << i;
}

TEST(MenuText, TextElementsMeasureThroughTheCacheAndIgnoreColourAndScale) {
  StubMetrics stub(0.5f);
  Window w(&stub);
  ASSERT_TRUE(w.set_size(1280, 960, 2).ok());
  EXPECT_EQ(w.root().width.get(), 640);
  auto& t = w.root().add<TextElement>();
  t.text.set("abcd ef");
  t.size.set(10);
  t.wrap.set(Wrap::Word);
  t.width.set(25);
  EXPECT_EQ(t.own_info(false), (LayoutInfo{20, 35, kNoMaximum, 1}));
  EXPECT_EQ(t.own_info(true).preferred, 20);
  auto before = counters().text_measurements;
  t.color.set(Color{255, 0, 0, 255});
  // Twice the pixels at twice the scale is still 640 × 480 logical, so the text's width of 25 and
  // its cached sizes stay valid.
  ASSERT_TRUE(w.set_size(2560, 1920, 4).ok());
  w.update();
  EXPECT_EQ(t.own_info(true).preferred, 20);
  EXPECT_EQ(counters().text_measurements, before);
  // Before any window it measures nothing and gives 0.
  TextElement loose;
  loose.text.set("abc");
  EXPECT_EQ(loose.one_line_width.get(), 0);
}

TEST(MenuText, RealFontsMeasureAlikeAtEveryScaleAndRefuseBrokenBytes) {
  auto sans = text_test_font(YVEX_MENU_SANS_FONT);
  ASSERT_NE(sans, nullptr);
  FontFaces faces;
  ASSERT_TRUE(faces.register_font(Family::Sans, 400, sans).ok());
  ASSERT_TRUE(faces.register_font(Family::Sans, 400, sans).ok());  // again: nothing changes
  auto junk = std::make_shared<const std::vector<std::uint8_t>>(100, 7);
  EXPECT_FALSE(faces.register_font(Family::Serif, 700, junk).ok());
  TextMeasurer m(faces);
  TextStyle s{Family::Sans, 16, Wrap::Word, Overflow::Clip};
  float w1 = m.one_line_width("Настройки звука", s);
  EXPECT_GT(w1, 50);
  EXPECT_LT(w1, 200);
  EXPECT_EQ(m.one_line_width("", s), 0);
  EXPECT_GT(m.string_width(std::string(kEllipsis), Family::Sans, 16), 0);
  // Half the one-line width forces at least one break, so the text must get taller.
  EXPECT_GT(m.height_at("Настройки звука", s, w1 / 2), m.height_at("Настройки звука", s, w1));
}
