#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "settings_screen_rig.hpp"

using namespace yvex::menu;
namespace ssr = settings_screen_rig;

namespace {

// The window rectangle of the one-line editor of a row.
Rect row_editor_rect(ssr::SettingsRig& rig, std::size_t i) {
  SettingsRowValue* v = rig.row(i).one_line_value();
  return v != nullptr && v->editor() != nullptr ? rig.rect(*v->editor()) : Rect{};
}

SettingsLayout page_with_content(float width) {
  SettingsLayout l = ssr::wide_page();
  l.content_width = width;
  return l;
}

}  // namespace

TEST(SettingsRowFade, FractionOpacityAndCutGuard) {
  struct Case {
    float row_y, row_h, viewport, list_h;
    float fraction, opacity;
    bool cut;
  };
  const Case cases[] = {
      {20, 100, -40, 500, 0.8f, 1.0f / 3, false},
      {20, 100, -60, 500, 0.6f, 0, true},
      {20, 100, 0, 500, 1, 1, false},
      {0, 100, 0, 85, 0.85f, 0.5f, false},  // cut by the list's bottom
      {0, 0, 0, 500, 0, 0, true},           // a row of height 0 divides by 1
      {0, 100, std::nanf(""), 500, 1, 1, false},
  };
  for (const Case& c : cases) {
    const float f = row_visible_fraction(c.row_y, c.row_h, c.viewport, c.list_h);
    EXPECT_NEAR(f, c.fraction, 1e-6) << c.viewport;
    EXPECT_NEAR(row_opacity(f), c.opacity, 1e-5) << c.viewport;
    EXPECT_EQ(row_cut(f), c.cut) << c.viewport;
  }
  // 70/100 as a float lies just below the double 0.7: already cut, and the next float above is not.
  EXPECT_TRUE(row_cut(70.0f / 100.0f));
  EXPECT_FALSE(row_cut(std::nextafter(0.7f, 1.0f)));
  EXPECT_FALSE(row_cut(std::nanf("")));
}

TEST(SettingsRowFit, OneLineOrTwo) {
  // kind, compact, editor minimum, value room, widest choice, reserve, widest label line, label
  // column, wide targets.
  struct Case {
    RowFitInputs in;
    bool two_line;
  };
  const Case cases[] = {
      {{1, false, 284, 284, 0, 0, 0, 300, false}, false},  // a number editor that just fits
      {{1, false, 284, 283.9f, 0, 0, 0, 300, false}, true},
      {{0, true, 0, 300, 204, 96, 0, 300, false}, false},  // stacked choices fit beside the label
      {{0, true, 0, 300, 205, 96, 0, 300, false}, true},
      {{0, false, 0, 300, 500, 96, 0, 300, false}, false},  // side by side they fit: no test
      {{2, false, 0, 300, 0, 0, 276, 300, false}, false},  // label and 24 px gap fit the column
      {{2, false, 0, 300, 0, 0, 277, 300, false}, true},
      {{2, false, 0, 300, 0, 0, 284, 300, true}, false},  // a 16 px gap with wide targets
  };
  for (const Case& c : cases) EXPECT_EQ(row_two_line(c.in), c.two_line) << c.in.kind << " " << c.in.value_room;
}

TEST(SettingsRow, RowsChooseTheirLineCountFromTheirMeasurements) {
  ssr::SettingsRig rig;
  std::vector<std::string> many(6, "Choice1234");
  rig.set_rows({ssr::setting("Volume", 1), ssr::setting("Mode", 0, {"Off", "Low", "High"}), ssr::setting("Many", 0, many),
                ssr::setting("Wide", 0, {std::string(40, 'x'), "y"}), ssr::setting(std::string(27, 'L'), 2),
                ssr::reset_line()});
  // The label column is 42 % of 680; the value room 394.4.
  EXPECT_FLOAT_EQ(rig.screen().metrics.label_column_width.get(), 285.6f);
  struct Want {
    bool two_line, compact;
  };
  const Want want[] = {{false, false}, {false, false}, {false, true}, {true, true}, {true, false}, {false, false}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rig.row(i).two_line.get(), want[i].two_line) << i;
    EXPECT_EQ(rig.row(i).editor_compact.get(), want[i].compact) << i;
    EXPECT_EQ(rig.row(i).one_line_value() == nullptr, want[i].two_line) << i;
    EXPECT_EQ(rig.row(i).two_line_editor() != nullptr, want[i].two_line) << i;
  }
  // The compact choice row shows the step control on its one line.
  ASSERT_NE(rig.row(2).one_line_value()->editor()->step_control(), nullptr);
  // A narrower window leaves the number editor no room: two lines.
  record_property_set(rig.state().layout, page_with_content(480));
  rig.update();
  EXPECT_TRUE(rig.row(0).two_line.get());
  record_property_set(rig.state().layout, page_with_content(500));
  rig.update();
  EXPECT_FALSE(rig.row(0).two_line.get());
}

TEST(SettingsRow, OneLineValueSharesTheContentWidth) {
  ssr::SettingsRig rig;
  rig.set_rows({ssr::setting("Volume", 1), ssr::reset_line()});
  SettingsRowValue* v = rig.row(0).one_line_value();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->label(), nullptr);
  EXPECT_FLOAT_EQ(v->label()->width.get(), 285.6f - 24);
  EXPECT_EQ(v->label()->halign.get(), HAlign::Right);
  EXPECT_EQ(v->label()->wrap.get(), Wrap::Word);
  // The editor starts at the label column and takes the rest.
  EXPECT_FLOAT_EQ(row_editor_rect(rig, 0).x, 552 + 285.6f);
  EXPECT_FLOAT_EQ(row_editor_rect(rig, 0).w, 680 - 285.6f);
  LayoutInfo h = v->own_info(false);
  EXPECT_FLOAT_EQ(h.min, 285.6f);
  EXPECT_EQ(h.max, kNoMaximum);
  EXPECT_FLOAT_EQ(h.stretch, 2);
  // Narrower than label and gap: they keep their widths, the editor gets nothing.
  std::vector<LayoutInfo> infos;
  for (Element* c : v->cells()) infos.push_back(c->cell_info(false));
  auto spans = solve_along(infos, 100, 0, Align::Stretch);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_FLOAT_EQ(spans[0].size, 261.6f);
  EXPECT_FLOAT_EQ(spans[1].size, 24);
  EXPECT_FLOAT_EQ(spans[2].size, 0);
  // Wide targets: a 16 px gap.
  rig.style().wide_targets.set(true);
  rig.update();
  v = rig.row(0).one_line_value();
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->label()->width.get(), rig.screen().metrics.label_column_width.get() - 16);
  EXPECT_FLOAT_EQ(v->gap()->width.get(), 16);
  // A line with no shape yet: nothing wide, nothing limited.
  auto& bare = rig.menu.window_element().add<SettingsRowValue>(
      ComponentLink{rig.menu.shared_handle(), rig.menu.window_element().weak()}, rig.row(0));
  LayoutInfo none = bare.info_for_width(300);
  EXPECT_FLOAT_EQ(none.min, 0);
  EXPECT_EQ(none.max, kNoMaximum);
  EXPECT_FLOAT_EQ(none.preferred, 0);
  EXPECT_GT(none.stretch, 1e38f);
}

TEST(SettingsRow, ResetLineShowsItsLabelOrTheQuestion) {
  ssr::SettingsRig rig;
  rig.state().reset_question.set("Reset this page? Press again");
  rig.set_rows({ssr::setting("Volume", 1), ssr::reset_line()});
  SettingsRow& reset = rig.row(1);
  SettingsRowValue* v = reset.one_line_value();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->label(), nullptr);
  EXPECT_EQ(v->editor(), nullptr);
  ASSERT_NE(v->plain_label(), nullptr);
  EXPECT_EQ(v->plain_label()->text.get(), "Reset this page");
  EXPECT_EQ(v->plain_label()->color.get(), argb(kResetLabel));
  rig.state().reset_armed.set(true);
  rig.update();
  EXPECT_EQ(v->plain_label(), nullptr);
  ASSERT_NE(v->notice_label(), nullptr);
  EXPECT_EQ(v->notice_label()->text.get(), "Reset this page? Press again");
  EXPECT_EQ(v->notice_label()->color.get(), argb(kResetQuestion));
  // Arming changes nothing on a setting row.
  EXPECT_NE(rig.row(0).one_line_value()->label(), nullptr);
  rig.state().reset_armed.set(false);
  rig.update();
  EXPECT_NE(v->plain_label(), nullptr);
  // Only the reset line carries the separator, across the content at its top.
  EXPECT_EQ(rig.row(0).separator(), nullptr);
  ASSERT_NE(reset.separator(), nullptr);
  EXPECT_EQ(rig.rect(*reset.separator()), (Rect{552, rig.rect(reset).y, 680, 1}));
  EXPECT_EQ(reset.separator()->brush.get(), solid(argb(kRowSeparator)));
}

TEST(SettingsRow, HeightsFromLinesPaddingAndEditorSlot) {
  ssr::SettingsRig rig;
  MenuEntry three = ssr::setting("Abc", 1);
  three.lines = ssr::texts({"a", "b", "c"});
  rig.set_rows({three, ssr::setting(std::string(27, 'L'), 2), ssr::reset_line()});
  EXPECT_FLOAT_EQ(rig.rect(rig.row(0)).h, 90);  // three 30 px lines over a 70 px minimum
  // Two lines: 6 px above, the label, the editor slot of at least 48, 6 px below.
  SettingsRow& two = rig.row(1);
  ASSERT_NE(two.two_line_editor(), nullptr);
  EXPECT_FLOAT_EQ(rig.rect(*two.two_line_label()).y - rig.rect(two).y, 6);
  EXPECT_FLOAT_EQ(two.min_height.get(), 6 + 30 + 48 + 6);
  EXPECT_FLOAT_EQ(rig.rect(*two.two_line_editor()).h, 48);
  rig.style().large_metrics.set(true);
  rig.style().ui_scale.set(1.5f);
  rig.update();
  EXPECT_FLOAT_EQ(rig.style().target_size.get(), 72);
  EXPECT_FLOAT_EQ(rig.rect(*two.two_line_label()).y - rig.rect(two).y, 0);
  EXPECT_FLOAT_EQ(two.min_height.get(), std::max(72.0f, 30 + 72.0f));
  EXPECT_FLOAT_EQ(rig.rect(*two.two_line_editor()).h, 72);
}

TEST(SettingsRow, PartsRefreshInPlaceAndRebuildForANewList) {
  ssr::SettingsRig rig;
  auto choices = ssr::texts({"Off", "On"});
  MenuEntry e = ssr::setting("Mode", 0);
  e.choices = choices;
  auto model = rig.set_rows({e, ssr::reset_line()});
  SettingsRow& row = rig.row(0);
  EXPECT_EQ(row.chip_strip().cells().size(), 2u);
  auto before = counters().instance_creations;
  choices->append("Auto");
  rig.update();
  // One more chip, one more stacked choice, one more choice button; the first two stay.
  EXPECT_EQ(counters().instance_creations - before, 3u);
  EXPECT_EQ(row.chip_strip().cells().size(), 3u);
  before = counters().instance_creations;
  e.choices = ssr::texts({"Off", "On", "Auto"});
  model->set_row(0, e);
  rig.update();
  EXPECT_EQ(counters().instance_creations - before, 9u);
  EXPECT_EQ(&rig.row(0), &row);  // the row itself is refreshed in place
  // A swap to two lines drops the one-line body and makes both two-line parts in one pass.
  e.label = std::string(30, 'L');
  e.lines = ssr::texts({e.label});
  model->set_row(0, e);
  EXPECT_TRUE(rig.update());
  EXPECT_EQ(row.one_line_value(), nullptr);
  EXPECT_NE(row.two_line_label(), nullptr);
  EXPECT_NE(row.two_line_editor(), nullptr);
  EXPECT_FALSE(rig.update());
}

TEST(SettingsRow, ChipsInTheWideLayoutAndTheTwoLineCompactEdge) {
  ssr::SettingsRig rig;
  rig.set_rows({ssr::setting(std::string(28, 'L'), 0, {std::string(32, 'a'), std::string(33, 'b')}), ssr::reset_line()});
  SettingsRow& row = rig.row(0);
  ASSERT_TRUE(row.two_line.get());
  // 320 + 30 + 330 = 680: exactly the content width is not compact.
  EXPECT_FLOAT_EQ(row.chip_strip().own_info(false).preferred, 680);
  EXPECT_FALSE(row.two_line_compact.get());
  EXPECT_NE(row.two_line_editor()->option_selector(), nullptr);
  record_property_set(rig.state().layout, page_with_content(679));
  rig.update();
  EXPECT_TRUE(row.two_line_compact.get());
  EXPECT_NE(row.two_line_editor()->step_control(), nullptr);
  rig.set_rows({ssr::setting("Mode", 0, {"Off", "On"}), ssr::reset_line()});
  rig.style().wide_targets.set(true);
  rig.update();
  auto cells = rig.row(0).chip_strip().cells();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0]->cell_info(false), (LayoutInfo{150, 30 + 32, kNoMaximum, 0}));
  EXPECT_EQ(cells[1]->cell_info(false), (LayoutInfo{150, 20 + 32, kNoMaximum, 0}));
  EXPECT_FLOAT_EQ(rig.row(0).chip_spacing.get(), 0);
}

TEST(SettingsRow, HoverFollowsThePointerButNotIntoTheCutGuard) {
  ssr::SettingsRig rig;
  std::vector<MenuEntry> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(ssr::setting("Row " + std::to_string(i), 1));
  rows.push_back(ssr::reset_line());
  rig.set_rows(rows);
  rig.style().input_mode.set(1);
  SettingsScreenState& st = rig.state();
  const float top = rig.screen().list_top();
  rig.move(700, top + 245);
  rig.update();
  EXPECT_EQ(st.hovered_row.get(), 3);
  EXPECT_TRUE(rig.row(3).frame().hovered.get());
  // Row 3 leaves first: −1, then 4.
  rig.move(700, top + 315);
  rig.update();
  EXPECT_EQ(st.hovered_row.get(), 4);
  // Row 5 takes it before row 4 leaves: row 4's leave finds 5 there and keeps it.
  st.hovered_row.set(5);
  rig.move(700, top + 385);
  rig.update();
  EXPECT_EQ(st.hovered_row.get(), 5);
  // Over the row's own track the row stays hovered.
  TrackControl* track = rig.row(3).one_line_value()->editor()->track_control();
  Rect bar = rig.rect(track->bar());
  rig.move(bar.x + 5, bar.y + bar.h / 2);
  rig.update();
  EXPECT_EQ(st.hovered_row.get(), 3);
  EXPECT_TRUE(rig.row(3).hover_highlight.get());
  EXPECT_TRUE(track->bar().has_hover.get());
  // A row less than 70 % shown takes neither hover nor clicks.
  int clicks = 0;
  st.activate.set_handler([&clicks](std::int32_t) { ++clicks; });
  st.list_viewport_y.set(-50);
  rig.update();
  ASSERT_NE(rig.row(0).cut_guard(), nullptr);
  EXPECT_EQ(find_by_id(rig.row(0), "cut"), rig.row(0).cut_guard());
  rig.move(700, top + 10);
  rig.update();
  EXPECT_FALSE(rig.row(0).hovered.get());
  EXPECT_EQ(st.hovered_row.get(), -1);
  rig.click(700, top + 10);
  EXPECT_EQ(clicks, 0);
  rig.click(700, top + 60);
  EXPECT_EQ(clicks, 1);
}

TEST(SettingsRow, HighlightByInputMode) {
  ssr::SettingsRig rig;
  rig.set_rows({ssr::setting("A", 1), ssr::setting("B", 1), ssr::reset_line()});
  SettingsScreenState& st = rig.state();
  st.current_row.set(0);
  const float top = rig.screen().list_top();
  rig.move(700, top + 105);  // over row 1
  rig.update();
  struct Case {
    std::uint8_t mode;
    bool row0_lit, row1_lit;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}}) {
    rig.style().input_mode.set(c.mode);
    rig.update();
    EXPECT_EQ(rig.row(0).highlighted.get(), c.row0_lit) << int(c.mode);
    EXPECT_EQ(rig.row(1).highlighted.get(), c.row1_lit) << int(c.mode);
    EXPECT_EQ(rig.row(0).frame().focused.get(), c.mode == 0);
    EXPECT_EQ(rig.row(1).one_line_value()->label()->color.get(), rgb(c.row1_lit ? kRowLabelLit : kRowLabel));
  }
  // Touch: only the pressed row's frame lights.
  rig.press(700, top + 105);
  rig.update();
  EXPECT_TRUE(rig.row(1).frame().pressed.get());
  EXPECT_FALSE(rig.row(0).frame().pressed.get());
  rig.release(700, top + 105);
  rig.update();
  EXPECT_FALSE(rig.row(1).frame().pressed.get());
  EXPECT_EQ(rig.row(1).touch().accessible_id.get(), "target|row|B");
  EXPECT_EQ(rig.row(1).touch().accessible_label.get(), "row|B");
}

// A settings row leaves its editor's own switch alone: a slider row shows its step buttons in
// small metrics too, on one line and on two.
TEST(SettingsRow, SliderRowsKeepTheirStepButtonsInEveryMetrics) {
  for (const bool large : {false, true}) {
    for (const float content : {680.0f, 300.0f}) {
      SCOPED_TRACE(testing::Message() << "large " << large << ", content " << content);
      ssr::SettingsRig rig;
      rig.style().large_metrics.set(large);
      record_property_set(rig.state().layout, page_with_content(content));
      rig.set_rows({ssr::setting("Volume", 1), ssr::reset_line()});
      SettingsRow& row = rig.row(0);
      ValueEditor* editor = row.two_line.get() ? row.two_line_editor() : row.one_line_value()->editor();
      ASSERT_NE(editor, nullptr);
      EXPECT_TRUE(editor->large_metrics.get());
      ASSERT_NE(editor->track_control(), nullptr);
      EXPECT_NE(editor->track_control()->left(), nullptr);
      EXPECT_NE(editor->track_control()->right(), nullptr);
    }
  }
  // A record left at its defaults names option 0.
  EXPECT_EQ(MenuEntry{}.selected, 0);
  EXPECT_EQ(MenuEntry{}.kind, 0);
  EXPECT_EQ(MenuEntry{}.fraction, 0);
}
