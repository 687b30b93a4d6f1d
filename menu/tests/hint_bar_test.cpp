/*
 * Checks how a bar of key hints folds as it narrows: everything on one row, then the leading
 * pieces on a row above, then the side text on a row below. The tests mount a HintBar or a bare
 * HintLine on a Rig, set properties, call update() and then read rectangles, layout infos and
 * element pointers; update() also returns whether anything changed. Folding is decided by two
 * natural widths, read through full_measure() and short_measure(), so several tests set the bar's
 * width to exactly those values or half a pixel below. Shared counters, compared as differences,
 * show which updates create elements, run bindings or measure text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base_widget_rig.hpp"
#include "yvex_menu/hint_bar.hpp"
#include "yvex_menu/renderer.hpp"

using namespace yvex::menu;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

namespace {

// The run text for which a badge draws an arrow pair in place of letters, at a fixed 2.2 × g
// instead of a width that follows the text.
const char* const kUpDown = "\xE2\x86\x91\xE2\x86\x93";

// Each call makes a new runs model. Rows compare that model by identity, so two hints built here
// from equal arguments are different rows; a test that needs an equal row has to share one handle.
HintEntry hint(std::string label, std::vector<HintPiece> runs) {
  return {std::move(label), std::make_shared<ListModel<HintPiece>>(std::move(runs))};
}

ModelHandle<HintEntry> hints(std::vector<HintEntry> rows) { return std::make_shared<ListModel<HintEntry>>(std::move(rows)); }

// With 10 px characters and S = 20 (g = 17): "menu" after an Esc keycap is 43.6 + 5 + 40 wide,
// "move" after the arrow pair 37.4 + 5 + 40, "ok" after a circled A 25.5 + 5 + 20.
struct HintFixture {
  // Declared before the rig, which is given its address: members are built in this order and
  // destroyed in reverse, so the metrics outlive the rig.
  RigMetrics metrics{10, 20};
  Rig rig{&metrics};
  HintBar& bar = rig.mount<HintBar>(rig.link());
  // The height binding captures this, so a fixture has to stay where it was built.
  HintFixture() {
    bar.font_size.set(20);
    // As the embedders do: the bar is as high as it wants.
    bar.height.bind([this] { return bar.layout_v.get().preferred; });
    bar.width.set(1000);
    bar.leading_pieces.set(hints({hint("menu", {{"Esc", false}})}));
    bar.pieces.set(hints({hint("move", {{kUpDown, false}}), hint("ok", {{"A", true}})}));
    bar.side_text.set("v1");
    rig.update();
  }
  // The natural width of everything on one row, below which the bar splits. With the fixture's
  // hints it is 88.6 + 18 + 82.4 + 18 + 50.5 + 18 + 20 = 295.5.
  float full() const { return bar.full_measure().own_info(false).preferred; }
  // The same row without the leading hint and its gap, 295.5 - 88.6 - 18 = 188.9. Below this the
  // side text moves under the main row.
  float shorter() const { return bar.short_measure().own_info(false).preferred; }
};

// The maximum has the looser check: infinity passes there and NaN does not, while the other three
// values must be finite.
bool all_finite(const LayoutInfo& i) {
  return std::isfinite(i.min) && std::isfinite(i.preferred) && !std::isnan(i.max) && std::isfinite(i.stretch);
}

}  // namespace

// With no content the thresholds come from the 18 px gaps alone: two gaps make 36 for the full
// row, one makes 18 for the short one. Both comparisons are strict, so 36 stays on one row and
// 35.5 splits. The last case has to be split with the side text below, because the checks after
// the loop read the arrangement it leaves behind.
TEST(HintBar, EmptyContentStillCountsItsGaps) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& bar = rig.mount<HintBar>(rig.link());
  bar.font_size.set(20);
  bar.height.set(200);
  struct Case {
    float width;
    bool split, below;
  };
  for (auto c : {Case{40, false, false}, Case{36, false, false}, Case{35.5f, true, false}, Case{18, true, false},
                 Case{17.5f, true, true}, Case{0, true, true}, Case{-5, true, true}}) {
    bar.width.set(c.width);
    rig.update();
    EXPECT_EQ(bar.split_rows.get(), c.split) << c.width;
    EXPECT_EQ(bar.side_text_below.get(), c.below) << c.width;
    EXPECT_EQ(bar.leading_row() != nullptr, c.split);
    EXPECT_EQ(bar.inline_leading_line() == nullptr, c.split);
    EXPECT_EQ(bar.lower_side_text() != nullptr, c.below);
    EXPECT_EQ(bar.inline_side_text() == nullptr, c.below);
  }
  // Three rows of nothing: an empty text is 0 high, each row keeps its 4 px gap.
  LayoutInfo v = bar.layout_v.get();
  EXPECT_EQ(v.min, 12);
  EXPECT_EQ(v.preferred, 12);
  ASSERT_NE(bar.lower_side_text(), nullptr);
  EXPECT_EQ(bar.lower_side_text()->text_height.get(), 0);
  // An empty packed line: nothing wide, no maximum, and its vertical stretch is the largest float;
  // the column's stretch sum stops there instead of overflowing, and its solve stays finite.
  HintLine* leading = bar.leading_row();
  ASSERT_NE(leading, nullptr);
  EXPECT_EQ(leading->own_info(false), (LayoutInfo{0, 0, kNoMaximum, 0}));
  EXPECT_EQ(leading->own_info(true), (LayoutInfo{0, 0, kNoMaximum, kLargestFloat}));
  EXPECT_EQ(v.stretch, kLargestFloat);
  for (const Span1& s : bar.column()) EXPECT_TRUE(std::isfinite(s.pos) && std::isfinite(s.size));
  EXPECT_EQ(bar.column().size(), 4u);
}

// Walks the width down through both thresholds, 295.5 and 188.9, and back up. An update that
// returns true followed by one that returns false shows that a fold settles in a single pass, with
// no work left for the next frame.
TEST(HintBar, NarrowingMovesTheLeadingPiecesUpThenTheSideTextDown) {
  HintFixture f;
  HintBar& bar = f.bar;
  EXPECT_FLOAT_EQ(f.full(), 88.6f + 82.4f + 18 + 50.5f + 20 + 36);
  EXPECT_FLOAT_EQ(f.shorter(), 82.4f + 18 + 50.5f + 20 + 18);
  // Wide: one row, the side text flush with the right edge.
  ASSERT_NE(bar.inline_side_text(), nullptr);
  Rect side = rect_of(*bar.inline_side_text());
  EXPECT_EQ(side.x + side.w, 1000);
  // As wide as the full row: still one row (the test is strict). The measurement leaves out the
  // spacer's own gap, so the side text hangs 18 px past the right edge there.
  bar.width.set(f.full());
  f.rig.update();
  EXPECT_FALSE(bar.split_rows.get());
  ASSERT_NE(bar.inline_leading_line(), nullptr);
  ASSERT_NE(bar.inline_side_text(), nullptr);
  side = rect_of(*bar.inline_side_text());
  EXPECT_FLOAT_EQ(side.x + side.w, f.full() + 18);
  // One row is its 4 px gap plus a badge height of 1.5 × 17 = 25.5, so 29.5 in all; the 20 px text
  // is lower than the badge and does not count.
  EXPECT_EQ(bar.layout_v.get().preferred, 4 + 25.5f);
  EXPECT_EQ(rect_of(bar.main_row()).y, 4);

  // One step narrower: the leading row comes and the inline line goes in the same update.
  auto created = counters().instance_creations;
  // 295 against a full width of 295.5: the leading pieces no longer fit beside the rest, but the
  // short row of 188.9 still does, so the side text stays inline.
  bar.width.set(f.full() - 0.5f);
  EXPECT_TRUE(f.rig.update());
  // Nothing changed since: the next update says so.
  EXPECT_FALSE(f.rig.update());
  EXPECT_TRUE(bar.split_rows.get());
  EXPECT_FALSE(bar.side_text_below.get());
  ASSERT_NE(bar.leading_row(), nullptr);
  EXPECT_EQ(bar.inline_leading_line(), nullptr);
  EXPECT_EQ(bar.leading_row()->items().size(), 1u);
  EXPECT_EQ(rect_of(*bar.leading_row()).y, 4);
  // The main row starts below the first row and its own gap, at 29.5 + 4 = 33.5, and the bar ends
  // at 59.
  EXPECT_EQ(rect_of(bar.main_row()).y, 4 + 25.5f + 4);
  EXPECT_EQ(bar.layout_v.get().preferred, 4 + 25.5f + 4 + 25.5f);
  EXPECT_GT(counters().instance_creations, created);

  // Narrower than the short row: the side texts swap in one update; the lower one is right-aligned.
  bar.width.set(f.shorter() - 0.5f);
  EXPECT_TRUE(f.rig.update());
  EXPECT_FALSE(f.rig.update());
  EXPECT_TRUE(bar.side_text_below.get());
  EXPECT_EQ(bar.inline_side_text(), nullptr);
  ASSERT_NE(bar.lower_side_text(), nullptr);
  ASSERT_NE(bar.leading_row(), nullptr);
  MenuText& lower = *bar.lower_side_text();
  EXPECT_EQ(lower.halign.get(), HAlign::Right);
  // The lower text spans the whole bar and is aligned inside that box, so x is 0 here. It starts
  // at 59 + 4 = 63 and, being 20 high, brings the bar to 83.
  EXPECT_EQ(rect_of(lower), (Rect{0, 4 + 25.5f + 4 + 25.5f + 4, f.shorter() - 0.5f, 20}));
  EXPECT_EQ(bar.layout_v.get().preferred, 4 + 25.5f + 4 + 25.5f + 4 + 20);

  // Widening reverses both steps.
  bar.width.set(f.shorter());
  EXPECT_TRUE(f.rig.update());
  EXPECT_NE(bar.inline_side_text(), nullptr);
  EXPECT_EQ(bar.lower_side_text(), nullptr);
  // Being exactly as wide as the row is enough to return to it, so folding and unfolding share one
  // threshold with no dead band between them.
  bar.width.set(f.full());
  EXPECT_TRUE(f.rig.update());
  EXPECT_EQ(bar.leading_row(), nullptr);
  EXPECT_NE(bar.inline_leading_line(), nullptr);
}

// A split depends on the width alone: an empty leading model still gets its row. The second half
// holds on to element pointers to show that a replaced model reaches the existing line.
TEST(HintBar, SplitWithoutLeadingPiecesAndReplacedModels) {
  HintFixture f;
  HintBar& bar = f.bar;
  bar.leading_pieces.set(empty_model<HintEntry>());
  f.rig.update();
  // Without the leading hint the full width is 295.5 - 88.6 = 206.9; its gap still counts, so the
  // bar splits just below that.
  bar.width.set(f.full() - 0.5f);
  f.rig.update();
  ASSERT_TRUE(bar.split_rows.get());
  HintLine* leading = bar.leading_row();
  ASSERT_NE(leading, nullptr);
  EXPECT_EQ(leading->own_info(false), (LayoutInfo{0, 0, kNoMaximum, 0}));
  EXPECT_EQ(leading->own_info(true).stretch, kLargestFloat);
  EXPECT_TRUE(all_finite(bar.layout_v.get()));
  // A new model is followed by the row that exists; the row is not made again.
  bar.leading_pieces.set(hints({hint("a", {}), hint("b", {})}));
  f.rig.update();
  EXPECT_EQ(bar.leading_row(), leading);
  EXPECT_EQ(leading->items().size(), 2u);
  // Packed from the left at their own widths.
  EXPECT_EQ(rect_of(*leading->items()[1]).x, 10 + 18);
  // Wide enough for one row again. The row behind the leading pointer is dropped here, so the
  // identity check starts over with the inline line.
  bar.width.set(5000);
  f.rig.update();
  HintLine* inline_line = bar.inline_leading_line();
  ASSERT_NE(inline_line, nullptr);
  bar.leading_pieces.set(hints({hint("c", {})}));
  f.rig.update();
  EXPECT_EQ(bar.inline_leading_line(), inline_line);
  EXPECT_EQ(inline_line->items().size(), 1u);
  EXPECT_EQ(inline_line->items()[0]->label().text.get(), "c");
}

// Visible texts carry fixed colours, so a new foreground must leave them alone.
TEST(HintBar, VisibleTextsKeepTheirColourWhenThePaletteChanges) {
  HintFixture f;
  HintBar& bar = f.bar;
  f.rig.menu.metrics().foreground.set(solid(rgb(0x123456)));
  f.rig.update();
  ASSERT_NE(bar.inline_side_text(), nullptr);
  EXPECT_EQ(bar.inline_side_text()->color.get(), rgb(0x9A93A6));
  EXPECT_EQ(bar.inline_side_text()->family.get(), Family::Sans);
  EXPECT_EQ(bar.main_line().items()[0]->label().color.get(), rgb(0x9A93A6));
  // The texts used for measuring follow the foreground, which also shows that the palette change
  // reached the bar.
  for (Element* e : find_all_by_name(bar, "hint-measure-text")) {
    EXPECT_EQ(static_cast<TextElement*>(e)->color.get(), rgb(0x123456));
  }
  // Below the short width, the lower side text is made after the palette change and must still
  // take the fixed colour.
  bar.width.set(10);
  f.rig.update();
  ASSERT_NE(bar.lower_side_text(), nullptr);
  EXPECT_EQ(bar.lower_side_text()->color.get(), rgb(0x9A93A6));
}

// The two kinds of empty line differ along their width, where the packed one has no maximum and
// the plain one a maximum of 0. Across, both accept any height.
TEST(HintLine, EmptyLinesAndThePiecesOfAHint) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& line = rig.mount<HintLine>(rig.link());
  // The second argument makes the line packed: spare width stays at its end instead of being
  // shared among the items.
  auto& packed = rig.mount<HintLine>(rig.link(), true);
  rig.update();
  EXPECT_EQ(line.own_info(false), (LayoutInfo{0, 0, 0, 0}));
  EXPECT_EQ(packed.own_info(false), (LayoutInfo{0, 0, kNoMaximum, 0}));
  for (HintLine* l : {&line, &packed}) EXPECT_EQ(l->own_info(true), (LayoutInfo{0, 0, kNoMaximum, kLargestFloat}));

  // Badges, 5 px, then the label; an empty label keeps its gap; no runs: the label alone.
  struct Case {
    HintEntry row;
    std::vector<float> badge_x;
    float label_x, width;
  };
  // Each badge is 25.5 wide and followed by 5 px, so a second badge starts at 30.5 and the label
  // after two at 61. With an empty label the width still ends after that last gap.
  Case cases[] = {
      {hint("go", {{"A", true}}), {0}, 30.5f, 50.5f},
      {hint("", {{"A", true}}), {0}, 30.5f, 30.5f},
      {hint("", {{"A", true}, {"B", true}}), {0, 30.5f}, 61, 61},
      {hint("go", {}), {}, 0, 20},
  };
  for (auto& c : cases) {
    line.pieces.set(hints({c.row}));
    line.font_size.set(20);
    line.width.set(0);
    line.height.set(25.5f);
    rig.update();
    ASSERT_EQ(line.items().size(), 1u);
    HintItem& item = *line.items()[0];
    auto badges = item.badges();
    ASSERT_EQ(badges.size(), c.badge_x.size()) << c.row.label;
    for (std::size_t i = 0; i < badges.size(); ++i) EXPECT_EQ(rect_of(*badges[i]).x, c.badge_x[i]);
    EXPECT_EQ(rect_of(item.label()).x, c.label_x) << c.row.label;
    EXPECT_FLOAT_EQ(line.own_info(false).preferred, c.width);
    EXPECT_EQ(line.own_info(false).stretch, 0);
  }
}

// Neither item has a stretch of its own, so the plain line splits the 80 px equally: 20 + 40 = 60
// and 40 + 40 = 80, the second item starting at 60 + 18 = 78. The packed line keeps 20 and 40 and
// puts the second at 20 + 18 = 38.
TEST(HintLine, SpareWidthIsSharedOrLeftAtTheEnd) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& line = rig.mount<HintLine>(rig.link());
  auto& packed = rig.mount<HintLine>(rig.link(), true);
  auto model = hints({hint("ab", {}), hint("abcd", {})});
  for (HintLine* l : {&line, &packed}) {
    l->pieces.set(model);
    l->font_size.set(20);
    l->width.set(158);
    l->height.set(30);
  }
  rig.update();
  // 20 + 18 + 40 = 78 preferred; 80 px to spare.
  EXPECT_EQ(line.own_info(false), (LayoutInfo{78, 78, kNoMaximum, 0}));
  EXPECT_EQ(packed.own_info(false), line.own_info(false));
  EXPECT_EQ(rect_of(*line.items()[0]), (Rect{0, 0, 60, 30}));
  EXPECT_EQ(rect_of(*line.items()[1]), (Rect{78, 0, 80, 30}));
  // Read back instead of assumed, since the test sets no y for the packed line.
  float packed_y = rect_of(packed).y;
  EXPECT_EQ(rect_of(*packed.items()[0]), (Rect{0, packed_y, 20, 30}));
  EXPECT_EQ(rect_of(*packed.items()[1]), (Rect{38, packed_y, 40, 30}));
}

TEST(HintLine, RowsCompareTheirPiecesModelByIdentity) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& line = rig.mount<HintLine>(rig.link());
  // Kept in a variable so that the first set_row below can pass the very same model and produce an
  // equal row.
  auto runs = std::make_shared<ListModel<HintPiece>>(std::vector<HintPiece>{{"A", true}});
  auto model = hints({HintEntry{"ok", runs}});
  line.pieces.set(model);
  line.font_size.set(20);
  rig.update();
  GlyphBadge* badge = line.items()[0]->badges()[0];
  auto before = counters();
  model->set_row(0, HintEntry{"ok", runs});
  EXPECT_FALSE(rig.update());
  EXPECT_EQ(counters().value_changes, before.value_changes);
  EXPECT_EQ(counters().binding_evaluations, before.binding_evaluations);
  // An equal list in a new model object is a new row: its badges are made again.
  model->set_row(0, HintEntry{"ok", std::make_shared<ListModel<HintPiece>>(std::vector<HintPiece>{{"A", true}})});
  EXPECT_TRUE(rig.update());
  // The first set_row created nothing, so the earlier snapshot still serves, and the one new
  // instance is the badge.
  EXPECT_EQ(counters().instance_creations, before.instance_creations + 1);
  // Changing a run's flag restyles the badge in place.
  badge = line.items()[0]->badges()[0];
  // Goes through the row's current handle because runs is no longer the model this row shows.
  line.items()[0]->row.get().pieces->set_row(0, HintPiece{"A", false});
  rig.update();
  EXPECT_EQ(line.items()[0]->badges()[0], badge);
  EXPECT_EQ(badge->border_width.get(), 1);
}

// At font 20, g is 17. A badge is 1.5 × 17 = 25.5 high and at least as wide: "Esc" takes 13.6 + 30
// = 43.6, while "I" would need 23.6 and is raised to 25.5. A round badge has a fill, no border and
// half its height as radius; a keycap has a border and no fill.
TEST(HintItem, BadgesOfEachKindOfRun) {
  RigMetrics metrics(10, 20);
  Rig rig(&metrics);
  auto& line = rig.mount<HintLine>(rig.link());
  line.font_size.set(20);
  line.height.set(25.5f);
  struct Case {
    HintPiece run;
    float width, radius, border;
    Color fill, letter;
    bool arrows;
  };
  const Color none = argb(0), light = rgb(0xECE6F0);
  for (auto c : {Case{{"A", true}, 25.5f, 12.75f, 0, light, rgb(0x170C0D), false},
                 Case{{"Esc", false}, 0.8f * 17 + 30, 3, 1, none, light, false},
                 Case{{"I", false}, 25.5f, 3, 1, none, light, false},
                 Case{{kUpDown, false}, 2.2f * 17, 3, 1, none, light, true},
                 Case{{"\xE2\x86\x91", false}, 25.5f, 3, 1, none, light, false}}) {
    line.pieces.set(hints({hint("x", {c.run})}));
    rig.update();
    GlyphBadge& b = *line.items()[0]->badges()[0];
    EXPECT_FLOAT_EQ(b.badge_width.get(), c.width) << c.run.text;
    EXPECT_EQ(b.badge_height.get(), 25.5f);
    EXPECT_GE(b.badge_width.get(), b.badge_height.get());
    EXPECT_EQ(b.size.get(), 17);
    EXPECT_EQ(b.text().size.get(), 17);
    EXPECT_EQ(b.radius.get(), c.radius);
    EXPECT_EQ(b.border_width.get(), c.border);
    EXPECT_EQ(b.border_color.get(), rgb(0x6C6474));
    EXPECT_EQ(b.brush.get(), solid(c.fill));
    EXPECT_EQ(b.text().color.get(), c.letter);
    EXPECT_EQ(b.arrow_pair() != nullptr, c.arrows);
    // When the arrows are drawn as a pair the text element stays but is blank, so the letters are
    // not drawn over them.
    EXPECT_EQ(b.text().text.get(), c.arrows ? "" : c.run.text);
    // The label stands 5 px after the badge's own width.
    EXPECT_FLOAT_EQ(rect_of(line.items()[0]->label()).x, c.width + 5);
  }
  // Centred in the line's height, at the top when the line is not taller than the badge.
  for (auto [height, y] : {std::pair{25.5f, 0.0f}, std::pair{35.5f, 5.0f}, std::pair{10.0f, 0.0f}, std::pair{0.0f, 0.0f}}) {
    // The offset is half the spare height and not below 0: (35.5 - 25.5) / 2 = 5, while a height
    // of 10 gives 0.
    line.height.set(height);
    rig.update();
    EXPECT_EQ(line.items()[0]->badges()[0]->y.get(), y) << height;
  }
}

// Feeds zero, negative, NaN and huge lengths to a bar with long, empty and null content; the
// layout must stay finite each time.
TEST(HintBar, HostileContentLaysOutFinite) {
  Rig rig;
  auto& bar = rig.mount<HintBar>(rig.link());
  std::vector<HintEntry> many;
  for (int i = 0; i < 200; ++i) many.push_back(hint(i % 3 ? "\xE7\xA7\xBB\xE5\x8B\x95" : "", {{kUpDown, i % 2 == 0}}));
  std::vector<HintEntry> odd = {hint(std::string(4000, 'W'), {{std::string(2000, 'K'), false}}), hint("", {{"", false}}),
                                hint("x", {{"\xE2\x86\x91 \xE2\x86\x93", false}, {"\xE2\x86\x93\xE2\x86\x91", true}}),
                                HintEntry{"no runs", nullptr}};
  const float nan = std::nanf("");
  for (const auto& rows : {many, odd}) {
    for (float length : {0.0f, -40.0f, nan, 1e30f}) {
      bar.pieces.set(hints(rows));
      bar.leading_pieces.set(hints(rows));
      bar.side_text.set(std::string(500, 'S'));
      bar.width.set(length);
      bar.height.set(length);
      // The huge length is kept for the box and replaced by 14 as a font size. NaN fails the
      // comparison, so it does reach the font size.
      bar.font_size.set(length > 1e20f ? 14 : length);
      rig.update();
      EXPECT_TRUE(all_finite(bar.layout_h.get())) << length;
      EXPECT_TRUE(all_finite(bar.layout_v.get())) << length;
      for (const Span1& s : bar.column()) EXPECT_TRUE(std::isfinite(s.pos) && std::isfinite(s.size));
    }
  }
  GlyphAtlas atlas;
  MenuFrame frame;
  // Draws the state left by the last pass, the odd rows in the huge box, to check that finite
  // layout also gives finite vertices.
  tessellate(rig.menu.window(), atlas, frame);
  for (const auto& v : frame.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

// Rows come and go while the width changes, yet the measurement count must not move: elements made
// during the loop have to get their sizes from measurements already taken in the first update.
TEST(HintBar, ResizingMeasuresNoText) {
  Rig rig;
  auto& bar = rig.mount<HintBar>(rig.link());
  std::vector<HintEntry> lead, rest;
  for (int i = 0; i < 3; ++i) lead.push_back(hint("lead " + std::to_string(i), {{"LB", false}, {"A", true}}));
  for (int i = 0; i < 5; ++i) rest.push_back(hint("hint " + std::to_string(i), {{kUpDown, false}}));
  bar.leading_pieces.set(hints(lead));
  bar.pieces.set(hints(rest));
  bar.side_text.set("Keyboard");
  bar.font_size.set(16);
  bar.height.bind([&bar] { return bar.layout_v.get().preferred; });
  bar.width.set(2000);
  rig.update();
  // Through every arrangement and back.
  auto measured = counters().text_measurements;
  for (float w : {1500.0f, 600.0f, 300.0f, 100.0f, 2000.0f, 90.0f, 2000.0f}) {
    bar.width.set(w);
    rig.update();
  }
  EXPECT_EQ(counters().text_measurements, measured);
}
