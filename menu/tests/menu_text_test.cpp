/*
 * Mounts a MenuText on a rig and reads back what it derives from its settings: id, size, family,
 * colour and accessibility values. Where the numbers matter, RigMetrics supplies a fixed character
 * advance and line height, so expected sizes can be worked out by hand, and it must be built
 * before the Rig that takes its address. The properties are read directly after being set, so no
 * frame pass is needed until one test runs an update at its end. The last test leaves the element
 * aside and checks the two font files themselves.
 */
#include <gtest/gtest.h>

#include "base_widget_rig.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_render/ui_face.hpp"

using namespace yvex::menu;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

TEST(MenuText, PublishesItsMeasuredSizeInItsId) {
  // Six characters of 20 px on 22 px lines: 120 × 22.
  RigMetrics metrics(20, 22);
  Rig rig(&metrics);
  auto& t = rig.mount<MenuText>(rig.link());
  t.text.set("Volume");
  t.size.set(16);
  t.width.set(400);
  struct Case {
    bool serif;
    Wrap wrap;
    float size;
    const char* id;
  };
  // The id lists wrap, size, face, width and height after its t. The rig's advance does not depend
  // on the size, so 120 and 22 stay put while the other parts change.
  for (auto c : {Case{false, Wrap::None, 16, "t|n|16|n|120|22"}, Case{true, Wrap::None, 16, "t|n|16|s|120|22"},
                 Case{true, Wrap::Word, 14.5f, "t|w|14.5|s|120|22"}, Case{false, Wrap::None, 13.3f, "t|n|13.3|n|120|22"}}) {
    t.serif.set(c.serif);
    t.wrap.set(c.wrap);
    t.size.set(c.size);
    EXPECT_EQ(t.text_id.get(), c.id);
    EXPECT_EQ(t.accessible_id.get(), c.id);
  }
  // The last case left serif false, hence Sans before the switch.
  EXPECT_EQ(t.family.get(), Family::Sans);
  t.serif.set(true);
  EXPECT_EQ(t.family.get(), Family::Serif);
  EXPECT_EQ(t.accessible_label.get(), "Volume");
  EXPECT_EQ(t.accessible_role.get(), kRoleText);
  // The base look.
  EXPECT_EQ(t.valign.get(), VAlign::Center);
  EXPECT_EQ(t.halign.get(), HAlign::Start);
  EXPECT_EQ(t.overflow.get(), Overflow::Clip);
  EXPECT_TRUE(t.outline.get());
}

TEST(MenuText, WidthsRoundUpAndWrappedTextsGrowInHeight) {
  struct Case {
    float advance;
    const char* text;
    float width;
  };
  // "ab" at 2.25 measures 4.5 and becomes 5, while "four" at 3 is already a whole 12 and must not
  // grow.
  for (auto c : {Case{0.5f, "x", 1}, Case{3, "four", 12}, Case{2.25f, "ab", 5}, Case{10, "", 0}}) {
    RigMetrics metrics(c.advance, 10);
    Rig rig(&metrics);
    auto& t = rig.mount<MenuText>(rig.link());
    t.text.set(c.text);
    EXPECT_EQ(t.text_width.get(), c.width) << c.text;
  }
  RigMetrics metrics(10, 22);
  Rig rig(&metrics);
  auto& t = rig.mount<MenuText>(rig.link());
  t.text.set("aa bb cc");
  t.wrap.set(Wrap::Word);
  t.width.set(200);
  EXPECT_EQ(t.text_height.get(), 22);
  // Each two-letter word takes 20 of the 30, but "aa bb" would take 50, so three lines of 22 make
  // 66. The text width stays the unwrapped 8 × 10.
  t.width.set(30);
  EXPECT_EQ(t.text_height.get(), 66);
  EXPECT_EQ(t.text_width.get(), 80);
  // An empty text still carries every part of its id.
  t.text.set("");
  t.wrap.set(Wrap::None);
  t.size.set(16);
  std::string id = t.text_id.get();
  // Serif is not set in this test, so the s shows the starting face.
  EXPECT_EQ(id.rfind("t|n|16|s|0|", 0), 0u) << id;
  EXPECT_EQ(std::count(id.begin(), id.end(), '|'), 5);
}

TEST(MenuText, ColourFollowsTheMenuUntilReplacedAndNeverMeasuresForIt) {
  RigMetrics metrics(10, 22);
  Rig rig(&metrics);
  auto& t = rig.mount<MenuText>(rig.link());
  t.text.set("Speed");
  EXPECT_EQ(t.color.get(), rig.menu.metrics().foreground.get().from);
  rig.menu.metrics().foreground.set(solid(rgb(0x123456)));
  EXPECT_EQ(t.color.get(), rgb(0x123456));
  (void)t.text_id.get();
  // Sampled after the id was read, so that the first measurement is not counted against the colour
  // changes.
  auto before = counters().text_measurements;
  auto evaluations = counters().binding_evaluations;
  t.color.set(rgb(0xFCFCFC));
  t.outlined.set(false);
  t.outlined.set(true);
  (void)t.text_id.get();
  EXPECT_EQ(counters().text_measurements, before);
  EXPECT_EQ(counters().binding_evaluations, evaluations);
  // The replaced colour keeps the black outline.
  EXPECT_TRUE(t.outline.get());
  rig.menu.metrics().foreground.set(solid(rgb(0x654321)));
  EXPECT_EQ(t.color.get(), rgb(0xFCFCFC));
}

TEST(MenuText, BadSizesAndTextsMeasureFinite) {
  Rig rig;
  auto& t = rig.mount<MenuText>(rig.link());
  std::string joined;
  // Three bytes each, so 6000 bytes of text with nothing visible in it.
  for (int i = 0; i < 2000; ++i) joined += "\xE2\x81\xA0";  // U+2060
  for (float size : {0.0f, -4.0f, std::nanf(""), 1e30f}) {
    for (const std::string& text : {std::string(), joined, std::string(5000, 'W'), std::string("\xFF\xFE")}) {
      t.size.set(size);
      t.text.set(text);
      t.width.set(std::nanf(""));
      t.wrap.set(Wrap::Word);
      EXPECT_TRUE(std::isfinite(t.text_width.get()));
      EXPECT_TRUE(std::isfinite(t.text_height.get()));
      EXPECT_FALSE(t.text_id.get().empty());
    }
  }
  // A whole pass must also survive the last combination: a size of 1e30, invalid UTF-8 and a NaN
  // width.
  rig.update();
}

TEST(MenuText, BothFontSubsetsDrawTheWidgetsOwnCharacters) {
  for (const char* path : {YVEX_MENU_SANS_FONT, YVEX_MENU_SERIF_FONT}) {
    auto face = yvex_render::UiFace::open(menu_gpu_rig::font(path));
    ASSERT_TRUE(face.ok()) << path;
    for (char32_t c : {U'\u203A', U'\u2039', U'\u2026', U'\u00B7', U'\u2190', U'\u2191', U'\u2192', U'\u2193'}) {
      // Index 0 is the font's missing glyph, so a character dropped from a subset shows up here.
      std::uint32_t g = face.value()->glyph_index(c);
      ASSERT_NE(g, 0u) << path << " U+" << std::hex << static_cast<std::uint32_t>(c);
      EXPECT_FALSE(face.value()->rasterise(g, 24, false).alpha.empty()) << path;
    }
  }
}
