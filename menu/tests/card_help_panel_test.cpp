/*
 * Checks how the help panel stacks its divider, caption, help lines, detail row and hint bar, and
 * how it reacts when texts, widths or font sizes change. The fixture binds the panel's height to
 * its preferred height and its y to 500 minus that height, so a change of content moves the top
 * while the bottom stays. Fixed glyph metrics make the expected sizes plain arithmetic. Properties
 * are set first, and an update has to run before the rectangles are read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base_widget_rig.hpp"
#include "yvex_menu/card_help_panel.hpp"

using namespace yvex::menu;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

namespace {

// Each call makes a new model, so setting the result swaps the whole list instead of editing rows
// in place.
ModelHandle<std::string> text_rows(std::vector<std::string> rows) {
  return std::make_shared<ListModel<std::string>>(std::move(rows));
}

// 10 px characters, 20 px lines; the hint bar of one Esc hint and one circled A hint fits one
// row at 300 px: 4 + 25.5 high.
struct PanelFixture {
  // Members are initialised in declaration order: the rig takes the address of the metrics and the
  // panel lives in the rig, so these three must keep their order.
  RigMetrics metrics{10, 20};
  Rig rig{&metrics};
  CardHelpPanel& panel = rig.mount<CardHelpPanel>(rig.link());
  PanelFixture() {
    panel.column_width.set(300);
    panel.caption.set("Resume the game");
    panel.caption_font_size.set(20);
    panel.text_font_size.set(14);
    panel.detail_label.set("Keyboard");
    panel.detail_value.set("v1.0");
    panel.hint_font_size.set(20);
    panel.hint_line_1.set(std::make_shared<ListModel<HintEntry>>(std::vector<HintEntry>{
        {"menu", std::make_shared<ListModel<HintPiece>>(std::vector<HintPiece>{{"Esc", false}})}}));
    panel.hint_line_2.set(std::make_shared<ListModel<HintEntry>>(std::vector<HintEntry>{
        {"ok", std::make_shared<ListModel<HintPiece>>(std::vector<HintPiece>{{"A", true}})}}));
    panel.show_caption.set(true);
    // Placed as the card screen places it: as high as it wants, its bottom edge fixed.
    panel.height.bind([this] { return panel.layout_v.get().preferred; });
    // With a preferred height of 102.5 the panel starts at 397.5; a caption 20 px taller starts it
    // at 377.5.
    panel.y.bind([this] { return 500 - panel.height.get(); });
    rig.update();
  }
  float bottom() { return rect_of(panel.hint_bar()).y + rect_of(panel.hint_bar()).h; }
};

}  // namespace

TEST(CardHelpPanel, CellsAndSpacingsWithAndWithoutNotices) {
  PanelFixture f;
  CardHelpPanel& p = f.panel;
  struct Case {
    bool compact;
    std::vector<std::string> lines;
    float lines_height, gap, preferred;
  };
  // The sums run from the top: divider 1, gap, caption 20, gap, lines, gap, detail row 20, gap,
  // hint bar 29.5. Two lines take 20 + 8 + 20 = 48, or 44 with the compact gap of 4. Without lines
  // their cell is empty but keeps both its gaps, so caption and detail row are 8 + 0 + 8 = 16
  // apart.
  for (const auto& c : {Case{false, {}, 0, 16, 1 + 8 + 20 + 8 + 0 + 8 + 20 + 8 + 29.5f},
                        Case{true, {}, 0, 12, 1 + 6 + 20 + 6 + 0 + 6 + 20 + 6 + 29.5f},
                        Case{false, {"one", "two"}, 48, 16 + 48, 1 + 8 + 20 + 8 + 48 + 8 + 20 + 8 + 29.5f},
                        Case{true, {"one", "two"}, 44, 12 + 44, 1 + 6 + 20 + 6 + 44 + 6 + 20 + 6 + 29.5f}}) {
    p.compact.set(c.compact);
    p.lines.set(text_rows(c.lines));
    f.rig.update();
    ASSERT_NE(p.caption_text(), nullptr);
    ASSERT_NE(p.detail_row(), nullptr);
    EXPECT_EQ(p.column().size(), 5u);
    EXPECT_EQ(p.layout_v.get().preferred, c.preferred) << c.compact << c.lines.size();
    EXPECT_EQ(rect_of(p.lines_box()).h, c.lines_height);
    Rect caption = rect_of(*p.caption_text()), detail = rect_of(*p.detail_row());
    EXPECT_EQ(detail.y - (caption.y + caption.h), c.gap);
    EXPECT_EQ(f.bottom(), 500);
    EXPECT_EQ(p.line_texts().size(), c.lines.size());
  }
  // Each help line: wrapped sans #B6AEBF from the left, as wide as the column.
  MenuText& line = *p.line_texts()[1];
  EXPECT_EQ(line.color.get(), rgb(0xB6AEBF));
  EXPECT_EQ(line.family.get(), Family::Sans);
  EXPECT_EQ(line.wrap.get(), Wrap::Word);
  EXPECT_EQ(line.halign.get(), HAlign::Left);
  // The last case left the panel compact, so the second line starts 20 + 4 = 24 below the first.
  EXPECT_EQ(rect_of(line), (Rect{0, rect_of(p.lines_box()).y + 24, 300, 20}));
  // The caption is the help text laid out from the left.
  EXPECT_EQ(p.caption_text()->halign.get(), HAlign::Left);
  EXPECT_EQ(p.caption_text()->color.get(), rgb(0xB6AEBF));

  // Without the caption: the divider, the lines and the hint bar, no gaps for the rest.
  p.show_caption.set(false);
  // Back to the wide gaps; the two lines of the last case are still set and take 48.
  p.compact.set(false);
  f.rig.update();
  EXPECT_EQ(p.caption_text(), nullptr);
  EXPECT_EQ(p.detail_row(), nullptr);
  // Hidden cells leave the column altogether, and the detail row goes with the caption; empty
  // cells would still cost their gaps.
  EXPECT_EQ(p.column().size(), 3u);
  EXPECT_EQ(p.layout_v.get().preferred, 1 + 8 + 48 + 8 + 29.5f);
  EXPECT_EQ(f.bottom(), 500);
}

TEST(CardHelpPanel, TheDividerStaysOnePixelAndTheBottomStays) {
  PanelFixture f;
  CardHelpPanel& p = f.panel;
  float top = rect_of(p).y;
  // A caption of two lines: the panel grows upwards.
  p.caption.set("Resume the game where it was paused");
  // 35 characters at 10 px are 350, wider than the 300 px column, hence two lines of 20.
  f.rig.update();
  EXPECT_EQ(p.caption_text()->preferred_height.get(), 40);
  EXPECT_EQ(rect_of(p).y, top - 20);
  EXPECT_EQ(f.bottom(), 500);
  // However much height there is to spare.
  p.height.set(900);
  f.rig.update();
  EXPECT_EQ(rect_of(p.divider()), (Rect{0, rect_of(p).y, 300, 1}));
  EXPECT_EQ(p.divider().brush.get(), solid(argb(0xCC5A4038)));
}

TEST(CardHelpPanel, DetailRowAndWidthChanges) {
  PanelFixture f;
  CardHelpPanel& p = f.panel;
  ASSERT_NE(p.detail_value_text(), nullptr);
  // The value "v1.0" takes 4 * 10 = 40 px at the right end and the label gets the remaining 260.
  EXPECT_EQ(rect_of(*p.detail_label_text()).w, 260);
  EXPECT_EQ(rect_of(*p.detail_value_text()).x, 260);
  EXPECT_EQ(p.detail_value_text()->halign.get(), HAlign::Right);
  EXPECT_EQ(p.detail_label_text()->color.get(), rgb(0x9A93A6));
  p.detail_value.set("");
  f.rig.update();
  EXPECT_EQ(rect_of(*p.detail_label_text()).w, 300);
  EXPECT_EQ(rect_of(*p.detail_value_text()).w, 0);

  // A caption change measures the caption alone.
  p.lines.set(text_rows({"scores are not saved", "slow motion is on"}));
  // Settles the new lines before the counter is read, so their measuring is not charged to the
  // caption.
  f.rig.update();
  auto measured = counters().text_measurements;
  p.caption.set("Quit to the title");
  f.rig.update();
  EXPECT_GT(counters().text_measurements, measured);
  EXPECT_LE(counters().text_measurements - measured, 3u);

  // A narrower column measures every wrapped height again.
  p.column_width.set(100);
  // Ten characters fit in 100 px. "scores are / not saved" makes two lines, while "slow / motion
  // is / on" makes three because "slow motion" has eleven characters.
  f.rig.update();
  EXPECT_EQ(p.caption_text()->preferred_height.get(), 40);
  EXPECT_EQ(p.line_texts()[0]->text_height.get(), 40);
  EXPECT_EQ(p.line_texts()[1]->text_height.get(), 60);
  EXPECT_EQ(rect_of(p.lines_box()).h, 40 + 8 + 60);
  EXPECT_EQ(rect_of(p.hint_bar()).w, 100);
  EXPECT_TRUE(p.hint_bar().split_rows.get());
  EXPECT_EQ(f.bottom(), 500);
}

TEST(CardHelpPanel, BrokenSizesLayOutFinite) {
  PanelFixture f;
  CardHelpPanel& p = f.panel;
  const float nan = std::nanf("");
  // One panel goes through all the lengths, so each bad value is also laid out on top of the state
  // the one before it left.
  for (float length : {0.0f, -20.0f, nan, 1e30f}) {
    p.column_width.set(length);
    p.caption_font_size.set(length);
    p.text_font_size.set(length);
    p.hint_font_size.set(length);
    // Words of 300 characters offer no space to wrap at, the hardest case for a narrow or broken
    // width.
    p.lines.set(text_rows(std::vector<std::string>(50, std::string(300, 'w'))));
    f.rig.update();
    LayoutInfo v = p.layout_v.get();
    EXPECT_TRUE(std::isfinite(v.min) && std::isfinite(v.preferred) && std::isfinite(v.stretch)) << length;
    for (const Span1& s : p.column()) EXPECT_TRUE(std::isfinite(s.pos) && std::isfinite(s.size));
  }
}
