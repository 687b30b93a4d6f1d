#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include <yvex/fatal.hpp>
#include <yvex_out/textref.hpp>
#include <yvex_render/text.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/font_writer.hpp>
#include <yvex_testkit/render.hpp>

namespace yr = yvex_render;
namespace yo = yvex_out;
namespace tk = yvex_testkit;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Lower-case letters, three kana and a space, each 500 units wide in a 1000-unit em: at em
// size e every character is e / 2 cells wide and its box fills the top 0.86 e of the line.
tk::FontSpec letters_spec() {
  tk::FontSpec f = tk::box_font(U"abcdefghijklmnopqrstuvwxyzあいう", 500);
  f.glyphs.push_back({U' ', 500, {}});
  return f;
}
const Bytes& letters_font() {
  static const Bytes b = tk::write_font(letters_spec());
  return b;
}
// A pack font: "a" and "x", a full em wide.
const Bytes& wide_font() {
  static const Bytes b = tk::write_font(tk::box_font(U"ax", 1000));
  return b;
}

yr::FontBytes shared(const Bytes& b) { return std::make_shared<const Bytes>(b); }

yr::FontSet letters_set(std::vector<Bytes> pack = {}) { return yr::make_font_set(shared(letters_font()), pack); }

void write_file(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

const yo::TextRef kRef{yo::TextRef::Msg{0, 1, 2}};

std::string ref_key() { return *yo::text_ref_key(kRef); }

// A job for a band of w × h pixels whose game text is `raw`.
yr::TextRun job(std::string_view raw, std::uint32_t w = 128, std::uint32_t h = 16) {
  yr::TextRun run;
  run.text = yo::encode_sjis_text(raw);
  run.text.reference = kRef;
  run.slot = 1;
  run.bitmap_width = w;
  run.line_height = h;
  run.right = static_cast<float>(w);
  run.text_colour = {255, 255, 0};
  return run;
}

yvex_out::MountedPack translation(std::string text, yr::FitMode mode) {
  yvex_out::MountedPack t;
  t.texts.insert_or_assign(ref_key(), text);
  t.targets[yvex_out::PackSite::Dialogue] = mode;
  return t;
}

std::uint8_t cell(const yr::Coverage& c, std::uint64_t x, std::uint64_t y) { return c.row(y)[x]; }

std::array<std::uint8_t, 4> pixel(const yr::TextSprite& s, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &s.pixels[(std::size_t(y) * s.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool transparent(const yr::TextSprite& s) {
  return std::all_of(s.pixels.begin(), s.pixels.end(), [](std::uint8_t b) { return b == 0; });
}

yr::TextGrid blank_grid(std::uint32_t width, std::uint64_t height) {
  yr::TextGrid g;
  g.width = width;
  g.rows = yr::GridRows{height, height, height, height};
  g.cells.assign(width * height, yr::TextCell{});
  return g;
}

}  // namespace

// ---- font writer and glyphs ------------------------------------------------------------------

TEST(TextGlyphs, BoxGlyphsCoverTheirCellsAndAdvance) {
  yr::FontSet set = letters_set();
  ASSERT_TRUE(set.primary);
  EXPECT_FLOAT_EQ(yr::measure_text_width(set, "ab c", 20), 40);
  // At em 20 a box is 10 cells wide and 17.2 cells tall, from the line's top.
  yr::Coverage c = yr::full_coverage(40, 24);
  yr::rasterize_glyph(yr::primary_only(set), {"a b", 20, 1, 0.5f, 0}, c);
  EXPECT_EQ(cell(c, 0, 5), 127);  // half of column 0
  EXPECT_EQ(cell(c, 1, 0), 255);
  EXPECT_EQ(cell(c, 9, 16), 255);
  EXPECT_EQ(cell(c, 10, 10), 127);
  EXPECT_EQ(cell(c, 5, 17), 51);  // 0.2 of row 17
  EXPECT_EQ(cell(c, 5, 18), 0);
  EXPECT_EQ(cell(c, 15, 5), 0);  // the space only advances
  EXPECT_EQ(cell(c, 25, 5), 255);
  // Squeezed to half, every box and advance halves horizontally.
  yr::Coverage q = yr::full_coverage(40, 24);
  yr::rasterize_glyph(yr::primary_only(set), {"ab", 20, 0.5f, 0, 0}, q);
  EXPECT_EQ(cell(q, 4, 5), 255);
  EXPECT_EQ(cell(q, 5, 5), 255);  // "b" starts at 5
  EXPECT_EQ(cell(q, 10, 5), 0);
}

TEST(TextGlyphs, UnitsPerEmScaleTheFont) {
  auto big = tk::box_font(U"a", 1024, 2048);
  yr::FontSet set = yr::make_font_set(shared(tk::write_font(big)), {});
  ASSERT_TRUE(set.primary);
  EXPECT_EQ(yr::units_per_em(*set.primary), 2048u);
  EXPECT_FLOAT_EQ(yr::measure_text_width(set, "aa", 20), 20);
}

TEST(TextGlyphs, PackFontsComeFirstAndMissingCharactersUseTheFirstFont) {
  yr::FontSet set = letters_set({wide_font()});
  ASSERT_EQ(set.fallback.size(), 1u);
  yr::FontList all = yr::font_list(set);
  // "a" from the pack font (a full em), "b" from the primary font, "Z" from nobody: the pack
  // font's missing glyph (600 units).
  EXPECT_FLOAT_EQ(yr::measure_text_width(all, "a", 20), 20);
  EXPECT_FLOAT_EQ(yr::measure_text_width(all, "b", 20), 10);
  EXPECT_FLOAT_EQ(yr::measure_text_width(all, "Z", 20), 12);
  EXPECT_FLOAT_EQ(yr::measure_text_width(yr::primary_only(set), "a", 20), 10);
  // The missing glyph's shape: a bar from 100 to 500 units, 200 units high, on the baseline.
  yr::Coverage c = yr::full_coverage(40, 24);
  yr::rasterize_glyph(all, {"Z", 20, 1, 0, 0}, c);
  EXPECT_EQ(cell(c, 5, 5), 0);
  EXPECT_EQ(cell(c, 5, 15), 255);
  EXPECT_EQ(cell(c, 1, 15), 0);
  EXPECT_EQ(cell(c, 10, 15), 0);
}

TEST(TextGlyphs, OddFontsDrawTheirMissingGlyphOrNothing) {
  yvex_testkit::LogCapture log("warn");
  // Without a Unicode map no character is found: every one is the missing glyph.
  auto mac = letters_spec();
  mac.unicode_cmap = false;
  yr::FontSet set = yr::make_font_set(shared(tk::write_font(mac)), {});
  ASSERT_TRUE(set.primary);
  EXPECT_FLOAT_EQ(yr::measure_text_width(set, "ab", 20), 24);
  // A face without outlines at all draws nothing, and an empty list skips every character.
  tk::FontSpec empty;
  empty.missing.boxes.clear();
  yr::FontSet hollow = yr::make_font_set(shared(tk::write_font(empty)), {});
  yr::Coverage c = yr::full_coverage(40, 24);
  yr::rasterize_glyph(yr::primary_only(hollow), {"ab", 20, 1, 0, 0}, c);
  yr::rasterize_glyph({}, {"ab", 20, 1, 0, 0}, c);
  EXPECT_TRUE(std::all_of(c.cells.begin(), c.cells.end(), [](std::uint8_t v) { return v == 0; }));
  EXPECT_FLOAT_EQ(yr::measure_text_width(yr::FontList{}, "ab", 20), 0);
  // Units per em 0 is refused by the parser or read as 1000; either way nothing breaks.
  auto zero = letters_spec();
  zero.units_per_em = 0;
  yr::FontSet z = yr::make_font_set(shared(tk::write_font(zero)), {});
  if (z.primary) {
    EXPECT_EQ(yr::units_per_em(*z.primary), 1000u);
  }
  // Pack bytes that are no font are left out with a warning.
  yr::FontSet junk = letters_set({Bytes{1, 2, 3}, wide_font()});
  EXPECT_EQ(junk.fallback.size(), 1u);
  EXPECT_EQ(log.count("pack font: "), 1u);
}

TEST(TextGlyphs, HugeGlyphsAndFarPensStayBounded) {
  yr::FontSet set = letters_set();
  yr::Coverage c = yr::full_coverage(64, 64);
  for (float x : {-1e30f, 1e30f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    yr::rasterize_glyph(yr::primary_only(set), {"abc", 30, 1, x, 0}, c);
  }
  EXPECT_TRUE(std::all_of(c.cells.begin(), c.cells.end(), [](std::uint8_t v) { return v == 0; }));
  // A glyph millions of cells tall still covers the bitmap it overlaps.
  yr::rasterize_glyph(yr::primary_only(set), {"a", 1e7f, 1, -10, -8.5e6f}, c);
  EXPECT_EQ(cell(c, 32, 32), 255);
}

// ---- composition ----------------------------------------------------------------------------------

TEST(TextCompose, WhiteOnFullCoverageIsFullBeforeTheShade) {
  // Every cell is covered, so the text pass lands on cells the outline passes blackened.
  yr::Coverage c = yr::band_coverage(4, 2, 1, 2);
  std::fill(c.cells.begin(), c.cells.end(), 255);
  yr::TextGrid g = yr::composite_text_passes(c, {255, 255, 255}, 4, 2, 0, 1);
  for (int r = 2; r < 10; ++r) {
    for (int x = 2; x < 8; ++x) EXPECT_EQ(g.row(r)[x], (yr::TextCell{{31, 31, 31}, 1})) << r << "," << x;
  }
  EXPECT_EQ(g.row(0)[2], (yr::TextCell{{0, 0, 0}, 1}));  // outline only
  // Half coverage over nothing: (128 × 255) / 2040.
  yr::Coverage half = yr::band_coverage(4, 2, 1, 2);
  half.row(0)[0] = 128;
  yr::TextGrid h = yr::composite_text_passes(half, {255, 255, 255}, 4, 2, 0, 1);
  EXPECT_EQ(h.row(2)[2], (yr::TextCell{{16, 16, 16}, 1}));
}

TEST(TextCompose, OutlineOffsetFollowsTheStyle) {
  struct Case {
    std::uint32_t style;
    std::vector<std::pair<int, int>> flagged;  // (row, column), the text pass last
  };
  // One covered cell at row 1, column 1; m = 2 cells at scale 1.
  const Case cases[] = {
      {yr::kThinStyle, {{3, 4}, {3, 2}, {2, 3}, {4, 3}, {3, 3}}},  // o = 1
      {0, {{3, 5}, {3, 1}, {1, 3}, {5, 3}, {3, 3}}},                // o = 2
      {7, {{3, 5}, {3, 1}, {1, 3}, {5, 3}, {3, 3}}},
  };
  for (const auto& k : cases) {
    yr::Coverage c = yr::band_coverage(4, 2, 1, 2);
    c.row(1)[1] = 255;
    yr::TextGrid g = yr::composite_text_passes(c, {255, 0, 0}, 4, 2, k.style, 1);
    std::vector<std::pair<int, int>> got;
    for (int r = 0; r < 10; ++r) {
      for (int x = 0; x < 8; ++x) {
        if (g.row(r)[x].flag) got.emplace_back(r, x);
      }
    }
    auto want = k.flagged;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "style " << k.style;
    EXPECT_EQ(g.row(3)[3].c, (std::array<std::uint8_t, 3>{31, 0, 0}));
    EXPECT_EQ(g.row(3)[1 + (k.style == yr::kThinStyle ? 1 : 0)].c, (std::array<std::uint8_t, 3>{0, 0, 0}));
  }
}

TEST(TextCompose, ShadeWorkedByHand) {
  // w = 1, h = 1, s = 1: 2 × 8 cells, V = 8 × 1 × 2048 = 16384. At row 5, column 1,
  // A = 5 × 2048 + 2 = 10242; for a channel c, c × A / V is 30 → 18, 20 → 12 and, doubled,
  // 2 × 30 → 37 and 2 × 20 → 25.
  struct Case {
    std::uint32_t style;
    std::array<std::uint8_t, 3> in, out;
  };
  const Case cases[] = {
      {yr::kThinStyle, {10, 20, 30}, {10, 17, 26}},  // B > R: B − 18/4, G − 12/4
      {yr::kThinStyle, {30, 20, 10}, {26, 17, 10}},  // else: R − 18/4, G − 12/4
      {0, {10, 20, 30}, {10, 14, 21}},               // B > R: B − 18/2, G − 12/2
      {0, {30, 20, 10}, {18, 12, 10}},               // else: R − 37/3, G − 25/3
  };
  for (const auto& k : cases) {
    yr::TextGrid g = blank_grid(2, 8);
    g.row(5)[1] = {k.in, 1};
    g.row(0)[0] = {k.in, 1};  // A = 0: unchanged
    g.row(2)[0] = {k.in, 0};  // never written: cleared
    yr::shade_text_grid(g, k.style, 1);
    EXPECT_EQ(g.row(5)[1].c, k.out) << "style " << k.style << " in " << int(k.in[0]);
    EXPECT_EQ(g.row(0)[0].c, k.in);
    EXPECT_EQ(g.row(2)[0], yr::TextCell{});
  }
}

TEST(TextCompose, ShadeOfTallGridsCountsIn64Bits) {
  // Scale 3, band height 2000: H = 3 × 4006 = 12018 rows, V = 12018 × 3 × 2048 = 73838592.
  // The last row's A = 12017 × 2048 × 3 = 73832448, and 2 × 31 × A = 4577611776 needs more
  // than 32 bits: R = 31 − (4577611776 / V = 61) / 3 = 11.
  yr::TextGrid g = blank_grid(6, 12018);
  g.row(12017)[0] = {{31, 0, 0}, 1};
  yr::shade_text_grid(g, 0, 3);
  EXPECT_EQ(g.row(12017)[0].c[0], 11);
}

TEST(TextCompose, ReductionWorkedByHand) {
  // w = 2, h = 1, s = 1: 4 × 8 cells; output rows read rows 1, 0, 1, 0 (weights 8 each),
  // pixel 0 columns 3, 0, 1, 2 and pixel 1 columns 1, 2, 3, 0 (weights 1, 7, 7, 1).
  yr::TextGrid g = blank_grid(4, 8);
  g.row(0)[0] = {{31, 0, 0}, 1};
  g.row(0)[1] = {{0, 0, 31}, 1};
  yr::TextSprite s = yr::reduce_text_grid(g, 2, 1, 1, {2, 1});
  ASSERT_EQ(s.width, 2u);
  ASSERT_EQ(s.height, 1u);
  // Pixel 0: red 56 × 31 → (30 × 1736 + 7936) / 15872 = 3, blue likewise, flag 112 → 7;
  // pixel 1: weights 8: red and blue 0, flag 16 → 1. Each 4-bit n becomes n × 17.
  EXPECT_EQ(pixel(s, 0, 0), (std::array<std::uint8_t, 4>{51, 0, 51, 119}));
  EXPECT_EQ(pixel(s, 1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 17}));
  // Half the weight of a full cell is exactly n = 8 (7.5 + 0.5).
  yr::TextGrid half = blank_grid(2, 8);
  half.row(0)[0] = {{31, 31, 31}, 1};
  half.row(0)[1] = {{31, 31, 31}, 1};
  yr::TextSprite t = yr::reduce_text_grid(half, 1, 1, 1, {1, 1});
  EXPECT_EQ(pixel(t, 0, 0), (std::array<std::uint8_t, 4>{136, 136, 136, 136}));
}

TEST(TextCompose, WideSpritesStayTransparentPast512Pixels) {
  yr::Coverage c = yr::band_coverage(600, 4, 1, 4);
  ASSERT_EQ(c.width, 1024u);
  std::fill(c.cells.begin(), c.cells.end(), 255);
  yr::TextSprite s = yr::compose_text_sprite(c, {255, 255, 255}, 600, 4, 0, 1);
  ASSERT_EQ(s.width, 600u);
  ASSERT_EQ(s.height, 4u);
  for (std::uint32_t y = 0; y < 4; ++y) {
    EXPECT_GT(pixel(s, 511, y)[3], 0) << y;
    for (std::uint32_t x = 512; x < 600; ++x) ASSERT_EQ(pixel(s, x, y)[3], 0) << x << "," << y;
  }
}

// Coverage with every fourth cell or so covered to some degree.
void fill_noise(yr::Coverage& c, std::uint32_t seed) {
  for (auto& v : c.cells) {
    seed = seed * 1664525u + 1013904223u;
    v = (seed >> 24) < 160 ? 0 : static_cast<std::uint8_t>(seed >> 16);
  }
}

TEST(TextCompose, SpriteEqualsItsStepsOneAfterAnother) {
  struct Case {
    std::uint32_t w, h, style, s;
  };
  const Case cases[] = {{1, 1, 0, 1}, {2, 2, yr::kThinStyle, 1}, {7, 3, 0, 2}, {40, 16, yr::kThinStyle, 3}, {600, 2, 5, 1}};
  for (const auto& k : cases) {
    yr::Coverage c = yr::band_coverage(k.w, k.h, k.s, k.h);
    fill_noise(c, k.w * 31 + k.h);
    yr::TextGrid g = yr::composite_text_passes(c, {250, 128, 3}, k.w, k.h, k.style, k.s);
    yr::shade_text_grid(g, k.style, k.s);
    yr::TextSprite steps = yr::reduce_text_grid(g, k.w, k.h, k.s, {k.w, k.h});
    yr::TextSprite sprite = yr::compose_text_sprite(c, {250, 128, 3}, k.w, k.h, k.style, k.s);
    EXPECT_EQ(sprite.pixels, steps.pixels) << k.w << "x" << k.h << " at " << k.s;
    EXPECT_TRUE(k.h < 3 || !transparent(sprite));
  }
}

TEST(TextCompose, ClippedBandMatchesTheFullBandOnItsRows) {
  const std::uint32_t w = 10, h = 20, s = 2, rows = 5;
  yr::Coverage full = yr::band_coverage(w, h, s, h);
  yr::Coverage cut = yr::band_coverage(w, h, s, rows);
  ASSERT_LT(cut.cells.size(), full.cells.size() / 3);
  std::uint32_t seed = 12345;
  for (std::uint64_t r = 0; r < full.rows.height; ++r) {
    for (std::uint32_t x = 0; x < full.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t v = (seed >> 24) < 128 ? 0 : static_cast<std::uint8_t>(seed >> 16);
      full.row(r)[x] = v;
      if (cut.row(r) != nullptr) cut.row(r)[x] = v;
    }
  }
  for (std::uint32_t style : {0u, yr::kThinStyle}) {
    yr::TextSprite a = yr::compose_text_sprite(full, {200, 100, 50}, w, h, style, s);
    yr::TextSprite b = yr::compose_text_sprite(cut, {200, 100, 50}, w, h, style, s, {w, rows});
    ASSERT_EQ(b.height, rows * s);
    EXPECT_TRUE(std::equal(b.pixels.begin(), b.pixels.end(), a.pixels.begin())) << style;
  }
}

TEST(TextCompose, EmptyBandsGiveEmptySprites) {
  for (auto [w, h] : {std::pair{0u, 4u}, {4u, 0u}}) {
    yr::Coverage c = yr::band_coverage(w, h, 1, h);
    yr::TextSprite s = yr::compose_text_sprite(c, {255, 255, 255}, w, h, 0, 1);
    EXPECT_TRUE(s.pixels.empty());
  }
  EXPECT_THROW(yr::compose_text_sprite(yr::full_coverage(3, 3), {1, 2, 3}, 4, 2, 0, 1), yvex::Panic);
  // A clip of no columns over written cells: rows of no pixels.
  yr::Coverage full = yr::band_coverage(4, 2, 1, 2);
  std::fill(full.cells.begin(), full.cells.end(), 255);
  EXPECT_TRUE(yr::compose_text_sprite(full, {255, 255, 255}, 4, 2, 0, 1, {0, 2}).pixels.empty());
}

// ---- layout -------------------------------------------------------------------------------------

TEST(TextLayout, TwoLineSplit) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"aaaa bbbb cccc", {"aaaa bbbb", "cccc"}},  // mid 7: the space at 9 is nearer than 4
      {"aaaaaaabbbbbbb", {"aaaaaaa", "bbbbbbb"}},  // 7 of 14
      {"aaaaaaabbbbbbbb", {"aaaaaaa", "bbbbbbbb"}},  // 7 of 15
      {"ab cd", {"ab", "cd"}},
      {"abc  de  f", {"abc", "de  f"}},  // spaces at 3, 4, 7, 8, mid 5: 4 and 7 tie at 1 → 4
      {"いいいう\u3000ああああ", {"いいいう", "ああああ"}},
      {" a", {"", "a"}},
      {"", {"", ""}},
  };
  for (const auto& [text, want] : cases) {
    auto got = yr::split_two_lines(text);
    EXPECT_EQ(got.first, want.first) << text;
    EXPECT_EQ(got.second, want.second) << text;
  }
}

TEST(TextLayout, FittingTranslations) {
  yr::FontSet fonts = letters_set();
  // Band height 16: em 30 cells, so "aaaa" is 60 cells (30 pixels) wide.
  struct Case {
    const char* what;
    yr::FitMode mode;
    float right;  // available width with align 0 from x 0
    std::uint32_t s;
    yr::TextLine line;
  };
  const Case cases[] = {
      {"squeeze at twice", yr::FitMode::Squeeze, 15, 1, {"aaaa", 30, 0.5f, 0, 0}},
      {"squeeze at three times", yr::FitMode::Squeeze, 10, 1, {"aaaa", 30, 0.5f, 0, 0}},
      {"squeeze at scale 2", yr::FitMode::Squeeze, 22.5f, 2, {"aaaa", 60, 0.75f, 0, 0}},
      {"shrink at half", yr::FitMode::Shrink, 15, 1, {"aaaa", 15, 1, 0, 7.5f}},
      {"shrink at scale 3", yr::FitMode::Shrink, 15, 3, {"aaaa", 45, 1, 0, 22.5f}},
      {"clip", yr::FitMode::Clip, 10, 1, {"aaaa", 30, 1, 0, 0}},
      {"fits", yr::FitMode::Squeeze, 30, 1, {"aaaa", 30, 1, 0, 0}},
  };
  for (const auto& k : cases) {
    yr::TextRun run = job("orig");
    run.right = k.right;
    yr::TextPlan plan = yr::plan_text(translation("aaaa", k.mode), fonts, run, k.s);
    ASSERT_TRUE(plan.translated) << k.what;
    ASSERT_EQ(plan.lines.size(), 1u) << k.what;
    EXPECT_EQ(plan.lines[0], k.line) << k.what;
  }
  // Three times as wide and squeezed by half, the text is drawn 15 pixels wide in a 10-pixel
  // band: it runs past the edge.
  yr::TextRun run = job("orig");
  run.right = 10;
  auto line = yr::plan_text(translation("aaaa", yr::FitMode::Squeeze), fonts, run, 1).lines[0];
  EXPECT_FLOAT_EQ(yr::measure_text_width(fonts, line.text, line.size) * line.squeeze / 2, 15);
  // No mode for the site, or no modes at all: shrink.
  yvex_out::MountedPack none = translation("aaaa", yr::FitMode::Clip);
  none.targets.clear();
  EXPECT_EQ(yr::plan_text(none, fonts, run, 1).lines[0].size, 15);
}

TEST(TextLayout, WrapMakesTwoHalfSizeLines) {
  yr::FontSet fonts = letters_set();
  yr::TextRun run = job("orig");
  run.right = 40;  // 80 cells; the text is 14 × 15 = 210 cells at full size
  yr::TextPlan plan = yr::plan_text(translation("aaaa bbbb cccc", yr::FitMode::Wrap), fonts, run, 2);
  ASSERT_EQ(plan.lines.size(), 2u);
  // Each half-size line (em 15) is measured again: "aaaa bbbb" is 67.5 cells and fits.
  EXPECT_EQ(plan.lines[0], (yr::TextLine{"aaaa bbbb", 30, 1, 0, 0}));
  EXPECT_EQ(plan.lines[1], (yr::TextLine{"cccc", 30, 1, 0, 30}));
  // A text that fits stays on one line.
  run.right = 200;
  EXPECT_EQ(yr::plan_text(translation("aaaa bbbb cccc", yr::FitMode::Wrap), fonts, run, 1).lines.size(), 1u);
  // Too wide even at half size: each line is squeezed.
  run.right = 10;
  auto narrow = yr::plan_text(translation("aaaa bbbb cccc", yr::FitMode::Wrap), fonts, run, 1);
  ASSERT_EQ(narrow.lines.size(), 2u);
  EXPECT_FLOAT_EQ(narrow.lines[0].squeeze, 0.5f);
  EXPECT_FLOAT_EQ(narrow.lines[1].squeeze, 20.0f / 30.0f);
}

TEST(TextLayout, Placement) {
  yr::FontSet fonts = letters_set();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::string translated;  // empty: no pack texts
    std::uint32_t align;
    float anchor, left, right;
    float x;  // cells at scale 2
  };
  const Case cases[] = {
      // "aaaa" at em 30 is 30 pixels wide.
      {"left", "aaaa", 0, 0, 3.5f, 100, 14},
      {"centred", "aaaa", 1, 50, 0, 100, 140},
      {"right", "aaaa", 2, 50, 0, 100, 80},
      {"centred truncated", "aaaa", 1, 50.75f, 0, 101.5f, 140},
      {"centred wider than the band", "aaaa", 1, 10, 0, 200, 0},
      {"right past the left edge", "aaaa", 2, 20, 0, 200, 0},
      {"same as the game's text", "orig", 1, 50, 3, 100, 12},
      {"untranslated", "", 2, 50, 3, 100, 12},
      {"NaN left", "", 0, 0, nan, 100, 0},
      {"NaN anchor", "aaaa", 1, nan, 0, 100, 0},
      {"infinite right", "aaaa", 1, 50, 0, inf, 140},
  };
  for (const auto& k : cases) {
    yr::TextRun run = job("orig");
    run.layout_mode = k.align;
    run.x_offset = k.anchor;
    run.left = k.left;
    run.right = k.right;
    yvex_out::MountedPack tables;
    if (!k.translated.empty()) tables = translation(k.translated, yr::FitMode::Clip);
    yr::TextPlan plan = yr::plan_text(tables, fonts, run, 2);
    ASSERT_EQ(plan.lines.size(), 1u) << k.what;
    EXPECT_EQ(plan.lines[0].x, k.x) << k.what;
    EXPECT_EQ(plan.translated, k.translated == "aaaa") << k.what;
    EXPECT_FALSE(std::isnan(plan.lines[0].squeeze) || std::isnan(plan.lines[0].size)) << k.what;
  }
}

TEST(TextLayout, UntranslatedTextUsesThePrimaryFontAlone) {
  const yr::SpriteClip clip{64, 16};
  yr::TextRun run = job("a", 64, 16);
  // Only a pack font: the game's own text draws nothing, its translation draws.
  yr::FontSet pack_only = yr::make_font_set(std::nullopt, std::vector<Bytes>{wide_font()});
  EXPECT_TRUE(transparent(yr::render_text_run({}, pack_only, run, 1, clip)));
  EXPECT_FALSE(transparent(yr::render_text_run(translation("x", yr::FitMode::Clip), pack_only, run, 1, clip)));
  // With both, "a" untranslated is the primary font's narrow box, translated the pack's wide one.
  yr::FontSet both = letters_set({wide_font()});
  auto opaque_columns = [](const yr::TextSprite& s) {
    std::uint32_t n = 0;
    for (std::uint32_t x = 0; x < s.width; ++x) n += pixel(s, x, 6)[3] == 255;
    return n;
  };
  std::uint32_t own = opaque_columns(yr::render_text_run({}, both, run, 1, clip));
  std::uint32_t translated = opaque_columns(yr::render_text_run(translation("a ", yr::FitMode::Clip), both, run, 1, clip));
  EXPECT_GT(own, 5u);
  EXPECT_GT(translated, own + 5);
}

TEST(TextLayout, HugeTextsAreMeasuredAndStopAtTheEdge) {
  yr::FontSet fonts = letters_set();
  std::string text(1 << 20, 'a');
  text[100] = '\xff';  // invalid UTF-8 reads as U+FFFD (the missing glyph here)
  EXPECT_GT(yr::measure_text_width(fonts, text, 30), 1e7f);
  yr::TextRun run = job("orig", 64, 16);
  for (auto mode : {yr::FitMode::Wrap, yr::FitMode::Shrink}) {
    yr::TextSprite s = yr::render_text_run(translation(text, mode), fonts, run, 1, {64, 16});
    EXPECT_FALSE(transparent(s));
  }
}

// ---- font files -------------------------------------------------------------------------------

TEST(TextFonts, CandidatesAreTriedInOrder) {
  tk::TempDir dir("text-candidates");
  // A two-face collection: face 0 has a 500-unit "a", face 1 a 1000-unit one.
  const tk::FontSpec faces[] = {tk::box_font(U"a", 500), tk::box_font(U"a", 1000)};
  write_file(dir.path() / "NotoSansCJK-Regular.ttc", tk::write_font_collection(faces));
  write_file(dir.path() / "notes.txt", Bytes{'h', 'i', '\n'});
  yr::FontCandidates candidates{{dir.path() / "absent.ttc", dir.path() / "NotoSansCJK-Regular.ttc"}, nullptr};
  for (std::optional<fs::path> font : {std::optional<fs::path>(), std::optional(dir.path() / "notes.txt"),
                                       std::optional(dir.path() / "absent.otf"), std::optional(dir.path())}) {
    yr::FontSet set = yr::find_cjk_font(font, {}, candidates);
    ASSERT_TRUE(set.primary) << (font ? font->string() : "unset");
    EXPECT_FLOAT_EQ(yr::measure_text_width(set, "a", 20), 10);
  }
  // A given font wins over the candidates; the last resort comes after them.
  write_file(dir.path() / "mine.ttf", wide_font());
  EXPECT_FLOAT_EQ(yr::measure_text_width(yr::find_cjk_font(dir.path() / "mine.ttf", {}, candidates), "a", 20), 20);
  yr::FontCandidates last{{dir.path() / "absent.ttc"}, [&] { return std::optional(dir.path() / "mine.ttf"); }};
  EXPECT_TRUE(yr::find_cjk_font(std::nullopt, {}, last).primary);
}

TEST(TextFonts, NoFontAnywhereWarnsOnce) {
  tk::LogCapture log("warn");
  yr::FontSet set = yr::find_cjk_font(std::nullopt, {}, yr::FontCandidates{{"/nonexistent/font.ttc"}, nullptr});
  EXPECT_FALSE(set.primary);
  EXPECT_EQ(log.count("no Japanese font found (set YVEX_FONT); dialogue text stays blank"), 1u);
}

TEST(TextFonts, OnlyRegularFilesOfBoundedSizeAreRead) {
  tk::TempDir dir("text-files");
  const fs::path fifo = dir.path() / "fifo.ttf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir.path() / "huge.ttf";
  { std::ofstream(huge, std::ios::binary).put('x'); }
  fs::resize_file(huge, yr::kMaxFontFileSize + 1);  // sparse: nothing is written
  struct Case {
    fs::path path;
    yr::FontError::Kind kind;
  };
  const Case cases[] = {
      {fifo, yr::FontError::Kind::NotAFile},
      {"/dev/zero", yr::FontError::Kind::NotAFile},
      {dir.path(), yr::FontError::Kind::NotAFile},
      {huge, yr::FontError::Kind::TooLarge},
      {dir.path() / "absent.ttf", yr::FontError::Kind::Read},
  };
  for (const auto& k : cases) {
    auto r = yr::cached_font_file(k.path);
    ASSERT_FALSE(r.ok()) << k.path;
    EXPECT_EQ(r.error().kind, k.kind) << k.path;
    EXPECT_FALSE(yr::load_cjk_font(k.path)) << k.path;
  }
  EXPECT_EQ(yr::FontError::of(yr::FontError::Kind::TooLarge).display(), "larger than 256 MiB");
  // A failure is not remembered: the same path is read once it holds a font.
  fs::remove(fifo);
  write_file(fifo, letters_font());
  EXPECT_TRUE(yr::load_cjk_font(fifo));
}

TEST(TextFonts, ConcurrentSearchesReadTheFileOnce) {
  tk::TempDir dir("text-concurrent");
  const fs::path path = dir.path() / "font.ttf";
  write_file(path, letters_font());
  tk::LogCapture log("info");
  std::vector<std::optional<yr::FontBytes>> got(8);
  {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) {
      threads.emplace_back([&, i] {
        // The preload thread and layouts on other renderers at once.
        if (i % 2 == 0) {
          got[i] = yr::load_first_cjk_font(path, yr::FontCandidates{});
        } else {
          got[i] = yr::find_cjk_font(path, {}, yr::FontCandidates{}).primary ? yr::load_cjk_font(path) : std::nullopt;
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(log.count("CJK font: " + path.string()), 1u);
  for (const auto& g : got) {
    ASSERT_TRUE(g);
    EXPECT_EQ(g->get(), got[0]->get());
  }
}

// ---- on a renderer ------------------------------------------------------------------------------

namespace {

#define NEED_TEXT_GFX(g)             \
  auto g = tk::headless_gfx();       \
  ASSERT_NE(g, nullptr) << "no EGL device"

struct FontFile {
  tk::TempDir dir{"text-gfx"};
  fs::path path = dir.path() / "letters.ttf";
  FontFile() { write_file(path, letters_font()); }
  void use(yr::Gfx& gfx) const {
    std::string p = path.string();
    gfx.set_text_override(std::span(reinterpret_cast<const std::uint8_t*>(p.data()), p.size()));
  }
};

// Slot 1 as a transparent 128 × 32 image.
void add_slot(yo::DrawList& list) {
  yo::queue_job(list, yo::TextureJob::Pixels{yo::SharedBytes::adopt(tk::solid_rgba(128, 32, {0, 0, 0, 0})), 1, 128, 32});
}

// The band's text drawn on blue: a frame with slot 1 shown 1:1 at the top left.
yr::RgbaImage draw_text(yr::Gfx& gfx, const yr::TextRun& run) {
  auto list = tk::frame_list();
  add_slot(list);
  yo::queue_job(list, run);
  yo::push_cmd(list, yo::DrawCmd{yo::DrawCmd::SolidRect{0, 0, 640, 480, tk::rgba(0, 0, 255)}});
  yo::push_cmd(list, yo::DrawCmd{yo::DrawCmd::TexturedRect{1, 0, 0, 128, 32, 0, 0, 1, 1, 0xFFFFFFFFu, 0}});
  return tk::draw_and_read(gfx, list);
}

// Where the background starts on row y, right of the text drawn from the left edge.
int drawn_width(const yr::RgbaImage& img, std::uint32_t y) {
  for (std::uint32_t x = 0; x < 128; ++x) {
    if (tk::near(tk::pixel_at(img, x, y), {0, 0, 255, 255}, 8)) return static_cast<int>(x);
  }
  return 128;
}

}  // namespace

TEST(TextGfx, TextJobDrawsOutlinedTextIntoItsSlot) {
  NEED_TEXT_GFX(gfx);
  ASSERT_EQ(gfx->layout_text, &yr::layout_text);
  FontFile font;
  font.use(*gfx);
  yr::TextRun run = job("ab");
  run.top = 8;
  run.left = 4;
  yr::RgbaImage img = draw_text(*gfx, run);
  // "a" covers pixels 4 to 11.5 and rows 8 to 20.9 (em 30 cells, boxes 0.86 em tall).
  tk::Pixel inside = tk::pixel_at(img, 7, 12);
  EXPECT_GT(inside.r, 180);
  EXPECT_GT(inside.g, 180);
  EXPECT_LT(inside.b, 40);
  // A pixel of black outline on its left, then the background.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 4, 12), {0, 0, 0, 255}, 20));
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 2, 12), {0, 0, 255, 255}, 8));
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 7, 6), {0, 0, 255, 255}, 8));
  // The shade darkens the text toward the bottom.
  EXPECT_LT(tk::pixel_at(img, 7, 19).r, inside.r);
  // The slot keeps the run for a later change of render scale.
  ASSERT_TRUE(gfx->slot_sources[1]);
  EXPECT_EQ(gfx->slot_sources[1]->text_runs.size(), 1u);
}

TEST(TextGfx, SqueezedTranslationIsNarrower) {
  NEED_TEXT_GFX(gfx);
  FontFile font;
  font.use(*gfx);
  // Ten letters at em 30 are 75 pixels wide; centred at 30 the band offers 60.
  yr::TextRun run = job("orig");
  run.layout_mode = 1;
  run.x_offset = 30;
  int width[2] = {};
  for (int i = 0; i < 2; ++i) {
    yr::set_pack_text_tables(*gfx, std::make_shared<const yvex_out::MountedPack>(
                                       translation("aaaaaaaaaa", i == 0 ? yr::FitMode::Clip : yr::FitMode::Squeeze)));
    auto img = draw_text(*gfx, run);
    width[i] = drawn_width(img, 6);
  }
  // Beyond the text: a pixel of the text pass's offset, one of outline, one of reduction taps.
  EXPECT_EQ(width[0], 75 + 3);
  EXPECT_EQ(width[1], 60 + 3);
}

TEST(TextGfx, BandsAreClippedToTheSlotAndScaleZeroCountsAsOne) {
  NEED_TEXT_GFX(gfx);
  FontFile font;
  font.use(*gfx);
  auto list = tk::frame_list();
  add_slot(list);
  tk::end_frame(list);
  gfx->render_frame(list);
  ASSERT_TRUE(gfx->slots.at(1).live());
  gfx->slots[1].scale = 0;
  yr::TextRun run = job("ab", 1u << 30, 1u << 30);  // a band far larger than the slot
  run.top = 20;
  yr::layout_text(*gfx, run);
  ASSERT_TRUE(gfx->slot_sources[1]);
  const auto* patch = std::get_if<yr::PixelPatch>(&gfx->slot_sources[1]->patches.back());
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->scale, 1u);
  EXPECT_EQ(patch->rect.width, 128u);
  EXPECT_EQ(patch->rect.height, 12u);
  EXPECT_EQ(patch->pixels.size(), 128u * 12 * 4);
  // Past the slot's bottom, nothing is made.
  std::size_t patches = gfx->slot_sources[1]->patches.size();
  run.top = 32;
  yr::layout_text(*gfx, run);
  EXPECT_EQ(gfx->slot_sources[1]->patches.size(), patches);
}
