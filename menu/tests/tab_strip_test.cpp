#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base_widget_rig.hpp"
#include "yvex_menu/inspect.hpp"
#include "yvex_menu/tab_strip.hpp"

using namespace yvex::menu;
using base_widget_rig::rect_of;
using base_widget_rig::Rig;
using base_widget_rig::RigMetrics;

namespace {

ModelHandle<std::string> tab_labels(std::vector<std::string> labels) {
  return std::make_shared<ListModel<std::string>>(std::move(labels));
}

// A strip of two labels 200 and 300 px wide (every character 10 px, lines 30 px), 600 × 52.
struct StripRig {
  StripRig() : metrics(10, 30), rig(&metrics), strip(rig.mount<TabStrip>(rig.link())) {
    strip.width.set(600);
    strip.height.set(52);
    strip.tab_font_size.set(20);
    strip.tabs.set(tab_labels({std::string(20, 'a'), std::string(30, 'b')}));
    rig.update();
  }
  RigMetrics metrics;
  Rig rig;
  TabStrip& strip;
};

}  // namespace

TEST(TabStripFit, RoomForTheBadgesShrinkAndCompact) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float width, size;
    bool glyph;
    float probes;
    bool stacked;
    float scale;
    float tabs_width, fit;
    bool compact;
  };
  const Case cases[] = {
      {600, 20, false, 532, false, 1, 600, 1, false},
      {600, 20, true, 532, false, 1, 480, 480.0f / 532, false},
      // At 20 px and scale 1 the row turns compact just below a fit of 0.65.
      {651, 20, false, 1000, false, 1, 651, 0.651f, false},
      {649, 20, false, 1000, false, 1, 649, 0.649f, true},
      // Below 13 px × scale the row is compact even when everything fits.
      {600, 12, false, 100, false, 1, 600, 1, true},
      {600, 12, false, 100, true, 1, 600, 1, false},  // stacked: never
      {600, 20, true, 0, false, 1, 480, 1, false},     // no tabs
      // Nothing to divide by zero: the row counts at least 1 px.
      {0, 20, false, 0, false, 1, 0, 0, true},
      // A negative width gives a negative but finite ratio; a NaN scale counts as 0.
      {-50, 20, false, 300, false, nan, -50, -50.0f / 300, true},
  };
  for (const Case& c : cases) {
    TabFit f = tab_fit(c.width, c.size, c.glyph, c.probes, c.stacked, c.scale);
    EXPECT_FLOAT_EQ(f.tabs_width, c.tabs_width) << c.width << " " << c.probes;
    EXPECT_FLOAT_EQ(f.fit_ratio, c.fit) << c.width << " " << c.probes;
    EXPECT_TRUE(std::isfinite(f.fit_ratio));
    EXPECT_EQ(f.compact, c.compact) << c.width << " " << c.probes;
  }
  EXPECT_FLOAT_EQ(row_tab_font_size(false, 20, 480.0f / 532, 1), 18.045113f);
  EXPECT_FLOAT_EQ(row_tab_font_size(true, 12, 1, 1.5f), 19.5f);
  EXPECT_FLOAT_EQ(row_tab_font_size(true, 12, 1, -1), 0);
  EXPECT_FLOAT_EQ(compact_tab_width(480, 3), 152);
  EXPECT_FLOAT_EQ(compact_tab_width(480, 0), 0);
  // Shares of 480 − 24 = 456 among three compact tabs for their labels' widest words.
  const struct {
    std::vector<float> words, widths;
  } shares[] = {
      {{}, {}},
      {{40, 60, 100}, {152, 152, 152}},        // every word fits: equal shares
      {{40, 200, 100}, {128, 200, 128}},       // one long word takes the room the others spare
      {{40, 300, 100}, {56, 300, 100}},        // a word wider than the rest's share is fixed too
      {{100, 300, 208}, {75, 225, 156}},       // wider together than the row: shares in proportion
      {{0, 0, 0}, {152, 152, 152}},
  };
  for (const auto& c : shares) {
    const auto got = compact_tab_widths(480, c.words);
    ASSERT_EQ(got.size(), c.widths.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.widths[i]) << i;
  }
}

TEST(TabStrip, ProbesMeasureTheLabelsAndTheRowShrinksAsOnePiece) {
  StripRig r;
  TabStrip& s = r.strip;
  EXPECT_EQ(s.probe_count(), 2u);
  EXPECT_FLOAT_EQ(s.probe_row().own_info(false).preferred, 532);
  EXPECT_FLOAT_EQ(s.fit_ratio.get(), 1);
  EXPECT_FALSE(s.compact.get());
  ASSERT_NE(s.row_form(), nullptr);
  EXPECT_EQ(s.stacked_form(), nullptr);
  // No glyphs: no badge and no room kept; the tabs packed from x 0, 32 apart.
  BadgedTabRow& row = *s.row_form();
  EXPECT_EQ(row.prev_badge(), nullptr);
  EXPECT_EQ(row.next_badge(), nullptr);
  auto tabs = s.buttons();
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(rect_of(*tabs[0]), (Rect{0, 0, 200, 52}));
  EXPECT_EQ(rect_of(*tabs[1]), (Rect{232, 0, 300, 52}));
  EXPECT_FLOAT_EQ(tabs[0]->font_size.get(), 20);

  // The glyphs set: 480 px for the tabs, labels and gaps shrunk together, badges at 1.05 × S.
  s.prev_tab_glyph.set("Q");
  s.next_tab_glyph.set("E");
  r.rig.update();
  EXPECT_FLOAT_EQ(s.tabs_width.get(), 480);
  EXPECT_NEAR(s.fit_ratio.get(), 0.902, 1e-3);
  EXPECT_FALSE(s.compact.get());
  ASSERT_NE(row.prev_badge(), nullptr);
  ASSERT_NE(row.next_badge(), nullptr);
  GlyphBadge* prev = row.prev_badge();
  EXPECT_FLOAT_EQ(prev->size.get(), 14);
  EXPECT_FLOAT_EQ(prev->badge_height.get(), 21);
  EXPECT_FLOAT_EQ(rect_of(*prev).y, (52 - 21) * 0.5f);
  EXPECT_NEAR(row.spacing.get(), 28.87, 0.01);
  EXPECT_NEAR(tabs[0]->font_size.get(), 18.05, 0.01);
  EXPECT_FLOAT_EQ(rect_of(*tabs[0]).x, prev->badge_width.get() + row.spacing.get());
  // Keyboard to gamepad: the badges stay and show the new glyphs.
  s.prev_tab_glyph.set("LB");
  r.rig.update();
  EXPECT_EQ(row.prev_badge(), prev);
  EXPECT_EQ(prev->text().text.get(), "LB");
  // One glyph only: one badge, on its own side.
  s.next_tab_glyph.set("");
  r.rig.update();
  EXPECT_NE(row.prev_badge(), nullptr);
  EXPECT_EQ(row.next_badge(), nullptr);
  EXPECT_FLOAT_EQ(s.tabs_width.get(), 480);
  // Only the previous glyph keeps the room (the host sets both together).
  s.prev_tab_glyph.set("");
  s.next_tab_glyph.set("E");
  r.rig.update();
  EXPECT_FLOAT_EQ(s.tabs_width.get(), 600);
  EXPECT_EQ(row.prev_badge(), nullptr);
  ASSERT_NE(row.next_badge(), nullptr);
  EXPECT_FLOAT_EQ(rect_of(*s.buttons()[0]).x, 0);
  s.prev_tab_glyph.set("LB");
  s.next_tab_glyph.set("");
  r.rig.update();
  prev = row.prev_badge();
  ASSERT_NE(prev, nullptr);
  // A strip lower than 1.05 × S: the badge at the top.
  s.height.set(15);
  r.rig.update();
  EXPECT_FLOAT_EQ(rect_of(*prev).y, 0);
}

TEST(TabStrip, ProbesReadAsTextsOfTheirRows) {
  StripRig r;
  TabStrip& s = r.strip;
  auto read = [&s] {
    std::vector<std::string> out;
    for (const Element* p : find_all_by_name(s, "tab-label-probe")) {
      EXPECT_EQ(p->accessible_role.get(), kRoleText);
      EXPECT_EQ(p->accessible_id.get(), "");
      out.push_back(p->accessible_label.get());
    }
    return out;
  };
  EXPECT_EQ(read(), (std::vector<std::string>{std::string(20, 'a'), std::string(30, 'b')}));
  // A row that changes its text is read with its new words.
  auto model = tab_labels({"Sound", "Display"});
  s.tabs.set(model);
  r.rig.update();
  model->set_row(1, "Controls");
  r.rig.update();
  EXPECT_EQ(read(), (std::vector<std::string>{"Sound", "Controls"}));
}

TEST(TabStrip, CompactTabsShareTheWidthAndWrapAtTheFloorSize) {
  StripRig r;
  TabStrip& s = r.strip;
  s.tabs.set(tab_labels({"one two", "three four", "five six"}));
  s.prev_tab_glyph.set("Q");
  s.next_tab_glyph.set("E");
  s.tab_font_size.set(12);  // below 13 × scale: compact whatever fits
  r.rig.update();
  ASSERT_TRUE(s.compact.get());
  const float tabs_width = 600 - 6 * 12;
  EXPECT_FLOAT_EQ(s.tabs_width.get(), tabs_width);
  EXPECT_FLOAT_EQ(s.row_form()->spacing.get(), 12);
  auto tabs = s.buttons();
  ASSERT_EQ(tabs.size(), 3u);
  for (TabButton* t : tabs) {
    EXPECT_FLOAT_EQ(t->width.get(), (tabs_width - 24) / 3);
    EXPECT_FLOAT_EQ(t->font_size.get(), 13);
    EXPECT_TRUE(t->wrap.get());
  }
  EXPECT_FLOAT_EQ(rect_of(*tabs[1]).x - rect_of(*tabs[0]).x, (tabs_width - 24) / 3 + 12);
  // A word wider than a share takes the room the short labels spare, and the row never runs past
  // the strip.
  s.tabs.set(tab_labels({"one", std::string(30, 'w'), "six"}));
  r.rig.update();
  tabs = s.buttons();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_GT(tabs[1]->width.get(), (tabs_width - 24) / 3);
  EXPECT_FLOAT_EQ(tabs[0]->width.get(), tabs[2]->width.get());
  EXPECT_FLOAT_EQ(tabs[0]->width.get() + tabs[1]->width.get() + tabs[2]->width.get(), tabs_width - 24);
  GlyphBadge* next = s.row_form()->next_badge();
  ASSERT_NE(next, nullptr);
  EXPECT_LE(rect_of(*next).x + rect_of(*next).w, 600);
  // Stacked: never compact, no badges, the plain list.
  s.stacked.set(true);
  r.rig.update();
  EXPECT_FALSE(s.compact.get());
  EXPECT_EQ(s.row_form(), nullptr);
  ASSERT_NE(s.stacked_form(), nullptr);
}

TEST(TabStrip, SelectionFocusClicksAndRebuilds) {
  StripRig r;
  TabStrip& s = r.strip;
  std::vector<std::int32_t> clicked;
  s.tab_clicked.set_handler([&clicked](std::int32_t i) { clicked.push_back(i); });
  struct Case {
    std::int32_t current;
    bool focus;
    bool sel0, sel1, focus0, focus1;
  };
  for (const Case& c : {Case{0, false, true, false, false, false}, Case{1, true, false, true, false, true},
                        Case{-1, true, false, false, false, false}, Case{2, true, false, false, false, false}}) {
    s.current_tab.set(c.current);
    s.keyboard_focus.set(c.focus);
    r.rig.update();
    auto tabs = s.buttons();
    EXPECT_EQ(tabs[0]->selected.get(), c.sel0) << c.current;
    EXPECT_EQ(tabs[1]->selected.get(), c.sel1) << c.current;
    EXPECT_EQ(tabs[0]->frame() != nullptr, c.focus0) << c.current;
    EXPECT_EQ(tabs[1]->frame() != nullptr, c.focus1) << c.current;
  }
  // A click on the selected tab still reports its index.
  s.current_tab.set(1);
  r.rig.update();
  r.rig.click(300, 20);
  r.rig.click(10, 20);
  EXPECT_EQ(clicked, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(s.current_tab.get(), 1);

  // A changed label refreshes its probe and tab in place; a new model object rebuilds them.
  auto model = tab_labels({"x", "y"});
  s.tabs.set(model);
  r.rig.update();
  TabButton* first = s.buttons()[0];
  const auto made = counters().instance_creations;
  model->set_row(0, std::string(40, 'z'));
  r.rig.update();
  EXPECT_EQ(counters().instance_creations, made);
  EXPECT_FLOAT_EQ(s.probe_row().own_info(false).preferred, 400 + 32 + 10);
  EXPECT_EQ(s.buttons()[0], first);
  EXPECT_EQ(first->label.get(), std::string(40, 'z'));
  s.tabs.set(tab_labels({std::string(40, 'z'), "y"}));
  r.rig.update();
  EXPECT_GE(counters().instance_creations, made + 4);  // two probes and two tabs
  // No tabs: nothing measured, nothing shown, nothing shrinks.
  s.tabs.set(tab_labels({}));
  r.rig.update();
  EXPECT_EQ(s.probe_count(), 0u);
  EXPECT_TRUE(s.buttons().empty());
  EXPECT_FLOAT_EQ(s.fit_ratio.get(), 1);
}

TEST(TabStrip, StackedListStacksWrapsAndKeepsTouchTargetHeights) {
  StripRig r;
  TabStrip& s = r.strip;
  s.stacked.set(true);
  s.width.set(150);
  s.height.set(400);
  s.tabs.set(tab_labels({"a", "bbbb bbbb bbbb bbbb", "c"}));
  r.rig.update();
  auto tabs = s.buttons();
  ASSERT_EQ(tabs.size(), 3u);
  // The long label wraps onto two lines of 30 at the strip's width and pushes the next tab down.
  EXPECT_EQ(rect_of(*tabs[0]), (Rect{0, 0, 150, 48}));
  EXPECT_EQ(rect_of(*tabs[1]), (Rect{0, 48, 150, 60}));
  EXPECT_EQ(rect_of(*tabs[2]), (Rect{0, 108, 150, 48}));
  EXPECT_FLOAT_EQ(tabs[1]->font_size.get(), 20);
  PlainTabList& list = *s.stacked_form();
  EXPECT_FLOAT_EQ(list.own_info(true).min, 3 * 48);
  r.rig.style().large_metrics.set(true);
  r.rig.update();
  EXPECT_FLOAT_EQ(list.own_info(true).min, 3 * 120);
  EXPECT_EQ(rect_of(*s.buttons()[2]).y, 240);
  s.tabs.set(tab_labels({}));
  r.rig.update();
  EXPECT_FLOAT_EQ(list.own_info(true).min, 0);
  EXPECT_FLOAT_EQ(list.own_info(true).preferred, 0);
}

TEST(TabStrip, CompactTabsGiveALongWordTheRoomOfShortLabelsAndShrinkOnlyWhatStillCannotFit) {
  // Advances scale with the size (half of it per character), so a shrunk label measures smaller.
  StubMetrics metrics(0.5f);
  Rig rig(&metrics);
  auto& s = rig.mount<TabStrip>(rig.link());
  s.width.set(600);
  s.height.set(84);
  s.tab_font_size.set(12);  // compact: labels at 13, 6.5 px a character
  s.prev_tab_glyph.set("Q");
  s.next_tab_glyph.set("E");
  // Equal shares would be 168 each: the 30-letter word needs 195 and the 40-letter one 260.
  s.tabs.set(tab_labels({"one two", std::string(30, 'w'), "five " + std::string(40, 'x')}));
  rig.update();
  ASSERT_TRUE(s.compact.get());
  auto tabs = s.buttons();
  ASSERT_EQ(tabs.size(), 3u);
  // The short label gives its room: 600 − 6 × 12 − 24 = 504 = 49 + 195 + 260.
  EXPECT_FLOAT_EQ(tabs[0]->width.get(), 49);
  EXPECT_FLOAT_EQ(tabs[1]->width.get(), 195);
  EXPECT_FLOAT_EQ(tabs[2]->width.get(), 260);
  for (TabButton* t : tabs) {
    EXPECT_FLOAT_EQ(t->text().size.get(), 13) << t->label.get();
    EXPECT_LE(t->text().minimum_width.get(), t->width.get()) << t->label.get();
  }
  // The tab's own constraints stay those of the label at the asked size.
  EXPECT_FLOAT_EQ(tabs[1]->layout_h.get().min, 195);

  // Words wider together than the row share it in proportion and shrink alike; a label is never
  // drawn below three quarters of its size, where a word too wide for that breaks instead.
  s.tabs.set(tab_labels({"one two", std::string(30, 'w'), "five " + std::string(40, 'x'), std::string(12, 'z')}));
  rig.update();
  tabs = s.buttons();
  ASSERT_EQ(tabs.size(), 4u);
  const float room = 600 - 6 * 12 - 3 * 12;
  float words = 0;
  for (TabButton* t : tabs) words += t->widest_word.get();
  ASSERT_GT(words, room);
  for (TabButton* t : tabs) {
    const float need = t->widest_word.get();
    EXPECT_NEAR(t->width.get(), need * room / words, 1e-3) << t->label.get();
    const float fit = (t->width.get() - 0.5f) / need;
    EXPECT_NEAR(t->text().size.get(), 13 * std::max(fit, 0.75f), 1e-3) << t->label.get();
    if (fit >= 0.75f) {
      EXPECT_LE(t->text().minimum_width.get(), t->width.get()) << t->label.get();
    }
  }
  EXPECT_FLOAT_EQ(tabs[1]->label_height.get(), std::ceil(metrics.line_height(Family::Serif, tabs[1]->text().size.get())));

  // The stacked list's tabs always wrap and shrink the same way.
  s.width.set(150);
  s.stacked.set(true);
  rig.update();
  for (TabButton* t : s.buttons()) {
    if (t->label.get().size() > 40) {
      EXPECT_FLOAT_EQ(t->text().size.get(), t->font_size.get() * 0.75f);
    } else {
      EXPECT_LE(t->text().minimum_width.get(), t->width.get()) << t->label.get();
    }
  }
}

TEST(TabButton, LabelUnderlineFocusFrameAndNames) {
  RigMetrics metrics(10, 30);
  Rig rig(&metrics);
  auto& t = rig.mount<TabButton>(rig.link());
  t.font_size.set(20);
  t.width.set(200);
  t.height.set(52);
  rig.update();
  EXPECT_EQ(t.accessible_label.get(), "tab|");
  EXPECT_EQ(t.accessible_id.get(), "target|tab|");
  t.label.set("Sound");
  rig.update();
  EXPECT_EQ(t.accessible_id.get(), "target|tab|Sound");
  // Unselected: dim label, transparent underline; selected: bright label, underline at h − 6.
  EXPECT_EQ(t.text().color.get(), rgb(kTabUnselected));
  EXPECT_EQ(t.underline().brush.get(), solid(argb(0)));
  t.selected.set(true);
  rig.update();
  EXPECT_EQ(t.text().color.get(), rgb(kTabSelected));
  EXPECT_EQ(t.underline().brush.get(), solid(rgb(kTabUnderline)));
  // The label right-aligned in the tab, the underline from the left edge as long as the text.
  EXPECT_EQ(t.text().halign.get(), HAlign::Right);
  EXPECT_EQ(rect_of(t.underline()), (Rect{0, 46, 50, 2}));
  EXPECT_EQ(rect_of(t.text()), (Rect{0, 11, 200, 30}));
  rig.style().wide_targets.set(true);
  rig.update();
  EXPECT_EQ(rect_of(t.underline()), (Rect{0, 36, 50, 3}));
  // A tab narrower than its label: one clipped line whose full width is the tab's minimum.
  t.width.set(30);
  rig.update();
  EXPECT_FLOAT_EQ(t.underline().width.get(), 30);
  EXPECT_EQ(t.layout_h.get(), (LayoutInfo{50, 50, kNoMaximum, 0}));
  EXPECT_FLOAT_EQ(t.label_height.get(), 30);
  EXPECT_FLOAT_EQ(t.layout_v.get().min, 48);
  rig.style().large_metrics.set(true);
  rig.update();
  EXPECT_FLOAT_EQ(t.layout_v.get().min, 120);
  // The focus frame: 12 px beyond both sides, made anew each time the focus comes back.
  t.focused.set(true);
  rig.update();
  ASSERT_NE(t.frame(), nullptr);
  EXPECT_EQ(rect_of(*t.frame()), (Rect{-12, 0, 54, 52}));
  EXPECT_NE(t.frame()->bar(), nullptr);
  const auto made = counters().instance_creations;
  t.focused.set(false);
  rig.update();
  EXPECT_EQ(t.frame(), nullptr);
  t.focused.set(true);
  rig.update();
  EXPECT_NE(t.frame(), nullptr);
  EXPECT_GT(counters().instance_creations, made);
}
