#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <yvex/text.hpp>

#include "yvex_app/input/overlay/gui_text.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/input/overlay/ui_fonts.hpp"

using namespace yvex;

namespace {

// The UI fonts without a dialogue font.
GuiText ui_text() { return GuiText(ui_font_defs(std::nullopt), 2); }

std::set<char32_t> table_characters(UiLanguage lang) {
  std::set<char32_t> out;
  for (const auto& [id, text] : load_translations(lang)) {
    for (std::size_t i = 0; i < text.size();) {
      const auto d = decode_utf8_at(text, i);
      if (d.len == 0) break;
      if (d.cp >= 0x20) out.insert(d.cp);
      i += d.len;
    }
  }
  return out;
}

}  // namespace

TEST(UiFonts, TheBuiltInSubsetsHoldEveryCharacterOfTheTranslationTables) {
  ASSERT_GE(ui_sans_font_data().size(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ui_sans_font_data().data()), 4), "OTTO");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(serif_font_data().data()), 4), "OTTO");
  UiFontDefs sans_only;
  sans_only.fonts = {{"ui_sans", ui_sans_font_data(), nullptr}, {"serif", serif_font_data(), nullptr}};
  sans_only.proportional = {"ui_sans"};
  sans_only.serif = {"serif"};
  GuiText text(sans_only, 2);
  for (UiLanguage lang : {UiLanguage::Japanese, UiLanguage::Russian}) {
    for (char32_t c : table_characters(lang)) {
      EXPECT_TRUE(text.has_glyph(c, GuiFamily::Proportional)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
      EXPECT_TRUE(text.has_glyph(c, GuiFamily::Serif)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  // The fixed additions beside the tables.
  for (char32_t c : {U'A', U'}', U'\u2039', U'\u2192'}) EXPECT_TRUE(text.has_glyph(c));
}

TEST(UiFonts, FamilyOrdersWithAndWithoutTheDialogueFont) {
  using Names = std::vector<std::string>;
  const auto cjk = std::make_shared<const std::vector<std::uint8_t>>(default_gui_font_data().begin(),
                                                                     default_gui_font_data().end());
  struct Case {
    std::optional<yvex_render::FontBytes> cjk;
    Names proportional, monospace, serif, fonts;
  };
  const Case cases[] = {
      {std::nullopt, {"ui_sans", "default"}, {"default"}, {"serif", "ui_sans", "default"}, {"default", "ui_sans", "serif"}},
      {cjk,
       {"ui_sans", "default", "cjk"},
       {"default", "cjk"},
       {"serif", "ui_sans", "default", "cjk"},
       {"default", "ui_sans", "cjk", "serif"}},
  };
  for (const auto& c : cases) {
    const UiFontDefs d = ui_font_defs(c.cjk);
    EXPECT_EQ(d.proportional, c.proportional);
    EXPECT_EQ(d.monospace, c.monospace);
    EXPECT_EQ(d.serif, c.serif);
    Names fonts;
    for (const auto& f : d.fonts) fonts.push_back(f.name);
    EXPECT_EQ(fonts, c.fonts);
  }
  const UiFontDefs defaults = default_font_defs();
  EXPECT_EQ(defaults.proportional, Names{"default"});
  EXPECT_EQ(defaults.monospace, Names{"default"});
  EXPECT_TRUE(defaults.serif.empty());
  // The built-in blocks are used in place.
  EXPECT_EQ(find_font_data(ui_font_defs(std::nullopt), "ui_sans")->bytes.data(), ui_sans_font_data().data());
}

TEST(UiFonts, JapaneseTextsRenderFromTheSubsetAndOtherKanjiOnlyThroughTheDialogueFont) {
  GuiText without = ui_text();
  EXPECT_TRUE(without.has_glyph(U'終'));
  EXPECT_FALSE(without.has_glyph(U'鬱'));  // in no UI table
  EXPECT_EQ(without.layout("鬱", 20)->quads.size(), 0u);
  const auto cjk = yvex_render::load_first_cjk_font(std::nullopt);
  if (!cjk) GTEST_SKIP() << "no system CJK font";
  GuiText with(ui_font_defs(cjk), 2);
  EXPECT_TRUE(with.has_glyph(U'鬱'));
  EXPECT_TRUE(with.has_glyph(U'鬱', GuiFamily::Serif));
  EXPECT_TRUE(with.has_glyph(U'鬱', GuiFamily::Monospace));
  EXPECT_EQ(with.layout("鬱", 20)->quads.size(), 1u);
}

TEST(GuiText, ALineIsTheSizeTallAndMissingCharactersTakeNoRoom) {
  GuiText text = ui_text();
  const auto one = text.layout("SHOT", 20);
  EXPECT_EQ(one->lines, 1u);
  EXPECT_FLOAT_EQ(one->height, 20);
  EXPECT_EQ(one->quads.size(), 4u);
  EXPECT_NEAR(one->width, text.width("SHOT", 20), 0.01f);
  EXPECT_GT(one->width, 20);
  // Glyphs sit inside their line.
  for (const auto& q : one->quads) {
    EXPECT_GE(q.y0, 0);
    EXPECT_LE(q.y1, 20);
  }
  const auto gap = text.layout("S\U0001F600\xFFHOT", 20);
  EXPECT_EQ(gap->quads.size(), 4u);
  EXPECT_FLOAT_EQ(gap->width, one->width);
  // Japanese and Cyrillic from the subset.
  EXPECT_EQ(text.layout("ショット", 20)->quads.size(), 4u);
  EXPECT_EQ(text.layout("Выстрел", 20)->quads.size(), 7u);
}

TEST(GuiText, LinesBreakAfterSpacesAtLineFeedsAndInsideLongWords) {
  GuiText text = ui_text();
  const float w = text.width("alpha beta", 16);
  const float word = std::max({text.width("alpha", 16), text.width("beta", 16), text.width("gamma", 16)}) + 1;
  struct Case {
    const char* text;
    float wrap;
    std::uint32_t lines;
  };
  const Case cases[] = {
      {"alpha beta gamma", w + 1, 2},
      {"alpha beta gamma", 0, 1},
      {"alpha\nbeta", 0, 2},
      {"alpha\n\nbeta", 0, 3},
      {"alpha\n", 0, 1},
      {"", 0, 0},
      {"alpha\u200Bbeta\u200Bgamma", word, 3},  // zero-width spaces break, and take no room
  };
  for (const auto& c : cases) {
    const auto l = text.layout(c.text, 16, c.wrap);
    EXPECT_EQ(l->lines, c.lines) << c.text;
    EXPECT_FLOAT_EQ(l->height, 16.0f * static_cast<float>(c.lines)) << c.text;
    if (c.wrap > 0) {
      EXPECT_LE(l->width, c.wrap) << c.text;
    }
  }
  // The first line ends before its trailing space.
  EXPECT_NEAR(text.layout("alpha beta gamma", 16, w + 1)->width, w, 0.01f);
  // A word wider than the line is cut between characters, each line holding one at least.
  const auto cut = text.layout("abcdefghijklmnopqrstuvwxyz", 16, text.width("abcde", 16) + 0.5f);
  EXPECT_GE(cut->lines, 5u);
  EXPECT_EQ(cut->quads.size(), 26u);
  EXPECT_EQ(text.layout("abc", 16, 0.1f)->lines, 3u);
}

// A path too long for its line breaks after a folder's slash: the file name goes whole onto the
// next line instead of being cut between two of its digits. Numbers with a slash stay whole.
TEST(GuiText, ALongPathBreaksAfterASlashAndKeepsItsFileNameWhole) {
  GuiText text = ui_text();
  const std::string folder = "~/config/yvex/screenshots/", name = "yvex_2026-12-30_221006.png";
  const auto l = text.layout(folder + name, 16, text.width(folder + name, 16) - 20);
  ASSERT_EQ(l->lines, 2u);
  EXPECT_NEAR(l->width, std::max(text.width(folder, 16), text.width(name, 16)), 0.01f);
  const auto below = [](const GuiLayout& g) {
    return std::count_if(g.quads.begin(), g.quads.end(), [](const GuiQuad& q) { return q.y0 >= 16; });
  };
  EXPECT_EQ(below(*l), static_cast<std::ptrdiff_t>(name.size())) << "the file name's glyphs, all on the second line";
  struct Case {
    const char* text;
    std::ptrdiff_t second_line;  // glyphs
  };
  for (const Case& c : {Case{"speed 3/4", 3}, Case{"on 12/30", 5}, Case{"a//b", 1}}) {
    const auto cut = text.layout(c.text, 16, text.width(c.text, 16) - 2);
    EXPECT_EQ(below(*cut), c.second_line) << c.text;
  }
}

// The UI font's space is narrow (about a sixth of the size): on small text, as a menu drawn
// below full scale paints it, it came under a pixel and a half, and the words to either side
// ran together between their rounded places ("Gamepaused"). A space keeps two pixels at least.
TEST(GuiText, ASpaceStaysVisibleBetweenTheWordsOfSmallText) {
  GuiText text = ui_text();
  for (float size : {6.0f, 8.0f, 9.0f, 9.5f, 12.0f, 17.0f}) {
    const auto spaced = text.layout("Game paused", size);
    const auto joined = text.layout("Gamepaused", size);
    ASSERT_EQ(spaced->quads.size(), 10u);
    ASSERT_EQ(joined->quads.size(), 10u);
    // The pictures of "e" and "p": apart by the space's pixels more than in the joined word.
    const float gap = spaced->quads[4].x0 - spaced->quads[3].x1, joined_gap = joined->quads[4].x0 - joined->quads[3].x1;
    EXPECT_GE(gap - joined_gap, 2.0f) << size;
    EXPECT_GE(text.width("Game paused", size) - text.width("Gamepaused", size), 2.0f) << size;
  }
}

TEST(GuiText, OddSizesAndEndlessTextsStayBounded) {
  GuiText text = ui_text();
  for (float size : {0.0f, -3.0f, std::nanf(""), -INFINITY}) {
    EXPECT_TRUE(text.layout("SHOT", size)->quads.empty());
    EXPECT_EQ(text.width("SHOT", size), 0);
  }
  EXPECT_EQ(text.layout("S", INFINITY)->height, kGuiMaxTextSize);
  std::string endless;
  for (int i = 0; i < 20000; ++i) endless += "ab ";
  const auto l = text.layout(endless, 12, 300);
  EXPECT_LE(l->quads.size(), kGuiMaxLayoutChars);
  EXPECT_GT(l->lines, 10u);
}

TEST(GuiText, LayoutsAreCachedPerTextSizeWidthAndFamily) {
  GuiText text = ui_text();
  const auto a = text.layout("BOMB", 18);
  EXPECT_EQ(text.layout("BOMB", 18), a);
  EXPECT_NE(text.layout("BOMB", 19), a);
  EXPECT_NE(text.layout("BOMB", 18, 10), a);
  EXPECT_NE(text.layout("BOMB", 18, 0, GuiFamily::Serif), a);
  EXPECT_EQ(text.cached_layouts(), 4u);
  for (int i = 0; i < 600; ++i) text.layout(std::to_string(i), 10);
  EXPECT_LE(text.cached_layouts(), kGuiMaxCachedLayouts);
}

TEST(GuiText, NewGlyphsAreTheOnlyTextureChanges) {
  GuiText text(ui_font_defs(std::nullopt), 7);
  text.layout("SHOT", 20);
  auto first = text.take_texture_changes();
  ASSERT_EQ(first.set.size(), 1u);
  EXPECT_EQ(first.set[0].id, 7u);
  EXPECT_EQ(first.set[0].y0, 0u);
  EXPECT_EQ(first.set[0].rows, kGuiAtlasPageSize);  // a new page goes up whole
  // White pixels whose alpha is the coverage.
  std::uint32_t covered = 0;
  for (std::size_t i = 0; i < std::size_t{kGuiAtlasPageSize} * 40; ++i) {
    EXPECT_EQ(first.set[0].rgba[4 * i], 255);
    covered += first.set[0].rgba[4 * i + 3] > 128;
  }
  EXPECT_GT(covered, 50u);
  text.layout("SHOT", 20);
  text.layout("SH", 20);
  EXPECT_TRUE(text.take_texture_changes().set.empty());  // glyphs rasterised once per size
  text.layout("SHOT", 30);
  const auto more = text.take_texture_changes();
  ASSERT_EQ(more.set.size(), 1u);
  EXPECT_GT(more.set[0].y0 + more.set[0].rows, 0u);
  EXPECT_LT(more.set[0].rows, 64u);  // only the new rows
  EXPECT_TRUE(more.free.empty());
}

TEST(GuiText, AFullAtlasStartsAgainAndFreesItsPagesOnce) {
  GuiText text(ui_font_defs(std::nullopt), 2);
  std::set<std::uint64_t> seen, freed;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int size = 40; size < 400 && freed.empty(); size += 3) {
    const auto l = text.layout(alphabet, static_cast<float>(size));
    EXPECT_EQ(l->quads.size(), alphabet.size());
    auto changes = text.take_texture_changes();
    for (const auto& s : changes.set) seen.insert(s.id);
    freed.insert(changes.free.begin(), changes.free.end());
    EXPECT_LE(text.page_count(), kGuiAtlasMaxPages);
    // A layout made while the atlas started again lies in the fresh pages alone.
    const auto live = text.texture_ids();
    for (const auto& q : l->quads) EXPECT_NE(std::find(live.begin(), live.end(), q.texture), live.end()) << size;
  }
  ASSERT_EQ(freed.size(), kGuiAtlasMaxPages);
  for (auto id : freed) EXPECT_TRUE(seen.count(id));
  // New pages take new ids.
  EXPECT_GT(text.next_texture_id(), 2 + kGuiAtlasMaxPages);
}

TEST(GuiText, TheMeasureReadsTheFamilyOfTheFont) {
  GuiText text = ui_text();
  GuiTextMeasure measure(text);
  EXPECT_FLOAT_EQ(measure.unwrapped_width("Serif", {"serif", 20}, {}), text.width("Serif", 20, GuiFamily::Serif));
  EXPECT_FLOAT_EQ(measure.unwrapped_width("Sans", {"", 20}, {}), text.width("Sans", 20));
  EXPECT_NE(text.width("Serif", 20, GuiFamily::Serif), text.width("Serif", 20));
  EXPECT_EQ(gui_family_named("monospace"), GuiFamily::Monospace);
  EXPECT_EQ(gui_family_named("anything"), GuiFamily::Proportional);
}
