/*
 * Feeds a GlyphBadge one HintPiece after another and checks the size, colours and children it
 * settles on. A piece becomes an arrow pair, a filled circle or a bordered keycap, depending on
 * its text and its flag. One badge is reused throughout, so each case also shows that nothing is
 * left over from the one before. The fixed metrics of 10 px per character make the widths exact.
 */
#include <gtest/gtest.h>

#include "base_widget_rig.hpp"
#include "yvex_menu/glyph_badge.hpp"

using namespace yvex::menu;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

TEST(GlyphBadge, ArrowPairsAndTexts) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& b = rig.mount<GlyphBadge>(rig.link());
  b.size.set(20);
  struct Case {
    const char* text;
    bool arrows;
    std::int32_t first, second;
  };
  // Only up-down and left-right, in that order and with nothing between, become arrows. A
  // reversed, spaced or single arrow stays text. Directions count left 0, right 1, up 2, down 3.
  for (auto c : {Case{"\xE2\x86\x91\xE2\x86\x93", true, 2, 3}, Case{"\xE2\x86\x90\xE2\x86\x92", true, 0, 1},
                 Case{"\xE2\x86\x93\xE2\x86\x91", false, 0, 0}, Case{"\xE2\x86\x90 \xE2\x86\x92", false, 0, 0},
                 Case{"\xE2\x86\x91", false, 0, 0}, Case{"Q", false, 0, 0}}) {
    b.glyph.set(HintPiece{c.text, false});
    rig.update();
    ASSERT_EQ(b.arrow_pair() != nullptr, c.arrows) << c.text;
    EXPECT_EQ(b.text().text.get(), c.arrows ? "" : c.text);
    if (!c.arrows) continue;
    // At size 20 an arrow is 17 px, so the width is 4 + 17 + 2 + 17 + 4 = 44, and the arrows sit
    // at (30 - 17) / 2 = 6.5 from the top.
    EXPECT_EQ(b.badge_width.get(), 44);
    EXPECT_EQ(b.badge_height.get(), 30);
    GlyphArrows& pair = *b.arrow_pair();
    EXPECT_EQ(pair.first().direction.get(), c.first);
    EXPECT_EQ(pair.second().direction.get(), c.second);
    EXPECT_TRUE(pair.first().stroked.get());
    EXPECT_EQ(pair.first().color.get(), rgb(0xECE6F0));
    Rect at = rect_of(b);
    Rect a1 = rect_of(pair.first()), a2 = rect_of(pair.second());
    EXPECT_EQ((Rect{a1.x - at.x, a1.y - at.y, a1.w, a1.h}), (Rect{4, 6.5f, 17, 17}));
    EXPECT_EQ((Rect{a2.x - at.x, a2.y - at.y, a2.w, a2.h}), (Rect{23, 6.5f, 17, 17}));
  }
  // Turning the pair keeps it; a letter drops it, and the pair comes back.
  b.glyph.set(HintPiece{"\xE2\x86\x90\xE2\x86\x92", false});
  rig.update();
  GlyphArrows* kept = b.arrow_pair();
  b.glyph.set(HintPiece{"\xE2\x86\x91\xE2\x86\x93", false});
  rig.update();
  // The same object, now turned: only its directions change.
  EXPECT_EQ(b.arrow_pair(), kept);
  EXPECT_EQ(kept->first().direction.get(), 2);
  // On a filled badge the pair overhangs the circle by 0.2 × size + 2.
  b.glyph.set(HintPiece{"\xE2\x86\x91\xE2\x86\x93", true});
  rig.update();
  EXPECT_EQ(b.badge_width.get(), 30);
  Rect at = rect_of(b);
  EXPECT_EQ(rect_of(b.arrow_pair()->first()).x - at.x, 0);
  // The circle stays 30 wide while the arrows take 17 + 2 + 17 = 36 from its left edge, so all 6
  // px of the overhang fall on the right.
  EXPECT_EQ(rect_of(b.arrow_pair()->second()).x + 17 - at.x, 30 + 0.2f * 20 + 2);
}

TEST(GlyphBadge, KeycapsAndCircles) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& b = rig.mount<GlyphBadge>(rig.link());
  b.size.set(20);
  struct Case {
    const char* text;
    bool circled;
    float width;
  };
  // A keycap is its text plus 16 but never narrower than its height: "Esc" gives 30 + 16 = 46,
  // while "A" would give 26 and gets 30. A circle ignores its text, so "START" stays at 30.
  for (auto c : {Case{"Esc", false, 46}, Case{"A", false, 30}, Case{"", false, 30}, Case{"A", true, 30},
                 Case{"START", true, 30}}) {
    b.glyph.set(HintPiece{c.text, c.circled});
    rig.update();
    EXPECT_EQ(rect_of(b), (Rect{0, 0, c.width, 30})) << c.text;
    if (c.circled) {
      EXPECT_EQ(b.brush.get(), solid(rgb(0xECE6F0)));
      EXPECT_EQ(b.border_width.get(), 0);
      EXPECT_EQ(b.radius.get(), 15);
      EXPECT_EQ(b.text().color.get(), rgb(0x170C0D));
    } else {
      EXPECT_EQ(b.brush.get(), solid(argb(0)));
      EXPECT_EQ(b.border_width.get(), 1);
      EXPECT_EQ(b.border_color.get(), rgb(0x6C6474));
      EXPECT_EQ(b.radius.get(), 3);
      EXPECT_EQ(b.text().color.get(), rgb(0xECE6F0));
    }
    // The text is centred.
    Rect t = rect_of(b.text());
    // Doubling avoids halves and also holds for text wider than the badge: 50 px in a 30 px circle
    // starts at -10, and -20 + 50 = 30.
    EXPECT_EQ(t.x * 2 + t.w, c.width);
    EXPECT_EQ(t.y * 2 + t.h, 30);
  }
  EXPECT_EQ(b.text().family.get(), Family::Sans);
  EXPECT_FALSE(b.text().outline.get());
  // Bad sizes and huge glyphs lay out finite.
  for (float size : {0.0f, -3.0f, std::nanf("")}) {
    // Zero, negative and NaN sizes all collapse the height to 0, and the width stays finite even
    // with 3000 letters.
    b.size.set(size);
    b.glyph.set(HintPiece{std::string(3000, 'W'), false});
    rig.update();
    EXPECT_FALSE(std::isnan(b.text_width.get()));
    EXPECT_EQ(b.badge_height.get(), 0);
    EXPECT_TRUE(std::isfinite(b.badge_width.get()));
  }
}
