/*
 * Checks the settings screen first through its plain functions (column width, font sizes, paging,
 * bringing a row into view) and then as a whole, laid out in a test window. The screen tests write
 * the shared `SettingsScreenState` or dispatch pointer events, let `rig.update()` carry the change
 * through, and read back properties, rectangles and the state itself. State flows both ways: the
 * screen corrects `list_viewport_y` and fills in `scroll_offset`, `list_height` and `hovered_row`.
 * The viewport runs from 0 at the top down to `-max_scroll` at the end, and `scroll_offset` is the
 * same distance with the sign turned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "settings_screen_rig.hpp"

using namespace yvex::menu;
namespace ssr = settings_screen_rig;

namespace {

// Twelve settings and the reset line: 13 rows of 70 px, more than the list shows.
std::vector<MenuEntry> long_settings_page() {
  std::vector<MenuEntry> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(ssr::setting("Row " + std::to_string(i), 1));
  // The reset line lands at index 12, so 12 is the last valid row and 13 the first index past the
  // end; tests below rely on both.
  rows.push_back(ssr::reset_line());
  return rows;
}

// `calls` keeps the order of events across the four handlers. `slides` grows only with 's', and
// `values` takes both the option of a 'c' and the delta of a 't', so their indices don't line up
// with `calls`; tests compare the last entries.
struct ScreenEventLog {
  std::vector<std::pair<char, std::int32_t>> calls;  // kind, row
  std::vector<float> slides;
  std::vector<std::int32_t> values;
};

// The handlers hold `log` by reference, so it must outlive every event dispatched after this call.
void capture_screen_events(SettingsScreenState& st, ScreenEventLog& log) {
  st.activate.set_handler([&log](std::int32_t r) { log.calls.push_back({'a', r}); });
  st.choose.set_handler([&log](std::int32_t r, std::int32_t c) {
    log.calls.push_back({'c', r});
    log.values.push_back(c);
  });
  st.slide.set_handler([&log](std::int32_t r, float f) {
    log.calls.push_back({'s', r});
    log.slides.push_back(f);
  });
  st.step.set_handler([&log](std::int32_t r, std::int32_t d) {
    log.calls.push_back({'t', r});
    log.values.push_back(d);
  });
}

// The middle of a row's touch area on the window.
std::pair<float, float> settings_row_centre(ssr::SettingsRig& rig, std::size_t i) {
  // Only y is centred. x stays 60 px from the left edge, on the label's side, because a click on
  // an editor control goes to that control and not to the row.
  Rect r = rig.rect(rig.row(i).touch());
  return {r.x + 60, r.y + r.h / 2};
}

}  // namespace

TEST(SettingsScreenMetrics, LabelColumnFollowsTheContentWidthAndTheWidestPiece) {
  struct Case {
    float content_width, widest_word;
    float want;
  };
  // Below 720 the column is 42 % of the width: 719 × 0.42 = 301.98. At 720 it jumps to 360, and
  // 1000 gives 440. In the last case 600 + 24 = 624 is cut to half of 1000.
  const Case cases[] = {
      {719, 0, 301.98f}, {720, 0, 360}, {1000, 0, 440},
      // A wider piece widens the column by 24, but never past half the content width.
      {1000, 450, 474}, {1000, 600, 500},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(label_column_width(c.content_width, false, 0, c.widest_word), c.want) << c.content_width;
  }
  // Wide targets: from the widest label, between 30 % and 36 % of the content width.
  EXPECT_FLOAT_EQ(label_column_default(1000, true, 100), 300);
  // The widest label gets the 16 px gap of wide targets: 330 + 16 = 346. 100 + 16 is raised to the
  // 300 floor, and 900 + 16 is lowered to 360.
  EXPECT_FLOAT_EQ(label_column_default(1000, true, 330), 346);
  EXPECT_FLOAT_EQ(label_column_default(1000, true, 900), 360);
}

TEST(SettingsScreenMetrics, FontSizesRowHeightsAndTheirFloors) {
  struct Case {
    float scale;
    bool wide, russian;
    float row, header, hint, help;
  };
  // The Russian flag changes only the header, by 2 px at scale 1. Wide targets don't mean larger
  // text at every scale: at scale 3 the wide row font is 33 against 42, and the help font 28.5
  // against 36.
  const Case cases[] = {
      {1, false, false, 25, 22, 16, 19}, {1, false, true, 25, 20, 16, 19}, {1, true, false, 28, 30, 16, 24},
      {1, true, true, 28, 28, 16, 24},   {3, false, false, 42, 39, 33, 36}, {3, true, false, 33, 33, 33, 28.5f},
  };
  for (const Case& c : cases) {
    SettingsFonts f = settings_fonts(c.scale, c.wide, c.russian);
    EXPECT_FLOAT_EQ(f.row, c.row);
    EXPECT_FLOAT_EQ(f.header, c.header);
    EXPECT_FLOAT_EQ(f.hint, c.hint);
    EXPECT_FLOAT_EQ(f.help, c.help);
  }
  // Wide targets give 120 here. Without them the larger of 70 and the second argument counts, so
  // 40 yields 70 and 96 yields 96.
  EXPECT_FLOAT_EQ(settings_row_min_height(true, 40), 120);
  EXPECT_FLOAT_EQ(settings_row_min_height(false, 40), 70);
  EXPECT_FLOAT_EQ(settings_row_min_height(false, 96), 96);
}

TEST(SettingsScreenScroll, PagingAndTheArrowConditions) {
  // Visible 500 of 1200: max 700.
  EXPECT_FLOAT_EQ(page_scroll_target(0, 500, 700, 1), -450);
  // A page is 90 % of the visible height, 450 of 500, which leaves a strip of the old page in
  // sight. Here -450 - 450 = -900 stops at -700; further down -250 + 450 stops at 0. NaN counts as
  // 0.
  EXPECT_FLOAT_EQ(page_scroll_target(-450, 500, 700, 1), -700);
  EXPECT_FLOAT_EQ(page_scroll_target(-700, 500, 700, -1), -250);
  EXPECT_FLOAT_EQ(page_scroll_target(-250, 500, 700, -1), 0);
  EXPECT_FLOAT_EQ(page_scroll_target(std::nanf(""), 500, 700, 1), -450);
  // Half a pixel of slack at either end hides an arrow that would scroll next to nothing. With a
  // maximum of 700 the lower arrow goes at exactly -699.5.
  EXPECT_FALSE(page_up_shown(-0.5f));
  EXPECT_TRUE(page_up_shown(-0.6f));
  EXPECT_TRUE(page_down_shown(-699.4f, 700));
  EXPECT_FALSE(page_down_shown(-699.5f, 700));
  EXPECT_FALSE(page_down_shown(0, 0));
}

TEST(SettingsScreenScroll, RowIntoViewAlignsTheNearEdge) {
  struct Case {
    float row_y, row_h, viewport, list_h;
    std::optional<float> want;
  };
  // A row's place in the list is its y plus the viewport. In the second case its bottom is at 570,
  // so 400 - 570 = -170. In the last one the top sits exactly at 0 and doesn't count as above, so
  // the bottom decides: 400 - 700 = -300.
  const Case cases[] = {
      {100, 70, -150, 400, -100.0f},  // above: its top at the list's top
      {500, 70, 0, 400, -170.0f},     // below: its bottom at the list's bottom
      {100, 70, 0, 400, std::nullopt},
      {100, 600, -150, 400, -100.0f},  // taller than the list, its top above: top-aligned
      {100, 600, -100, 400, -300.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viewport_showing_row(c.row_y, c.row_h, c.viewport, c.list_h), c.want) << c.row_y << " " << c.viewport;
  }
}

TEST(SettingsScreen, PanelColumnListAndFooterStandWhereTheLayoutSays) {
  ssr::SettingsRig rig;
  rig.set_rows(long_settings_page());
  SettingsScreen& s = rig.screen();
  // The panel runs from its x to the window's right edge: 1280 - 500 = 780.
  EXPECT_EQ(rig.rect(s.panel()), (Rect{500, 0, 780, 720}));
  // Footer: divider 1, 10, the help text at least 3 × 19, 10, the hints, 24 below.
  ASSERT_NE(s.hints(), nullptr);
  // The hints' height is read from the layout, so the footer sum below doesn't depend on how tall
  // they turn out.
  const float hints = rig.rect(*s.hints()).h;
  EXPECT_EQ(rig.rect(*s.hints()).w, 680);
  const float footer = 1 + 10 + 57 + 10 + hints + 24;
  EXPECT_FLOAT_EQ(rig.rect(s.footer()).h, footer);
  // The list starts under the panel's header.
  const float top = s.list_top();
  EXPECT_GT(top, 0);
  EXPECT_EQ(rig.rect(s.list()), (Rect{500, top, 780, 720 - footer - top}));
  // The largest scroll is the content, 13 rows of 70 = 910, less the list's own height.
  EXPECT_FLOAT_EQ(s.max_scroll.get(), 13 * 70 - (720 - footer - top));
  EXPECT_FLOAT_EQ(s.footer_text_width.get(), 680);
  ASSERT_NE(s.header_slot(), nullptr);
  EXPECT_EQ(s.spacer(), nullptr);
  EXPECT_NE(s.hints(), nullptr);
  // Wide targets swap the header for the spacer and drop the hints.
  rig.style().wide_targets.set(true);
  rig.update();
  EXPECT_EQ(s.header_slot(), nullptr);
  EXPECT_NE(s.side_header_slot(), nullptr);
  ASSERT_NE(s.spacer(), nullptr);
  EXPECT_FLOAT_EQ(rig.rect(s.list()).y, 24);
  EXPECT_EQ(s.hints(), nullptr);
  // The help font is 24 with wide targets, so its three lines reserve 72. With the hints gone, 12
  // px are left below instead of 24.
  EXPECT_FLOAT_EQ(rig.rect(s.footer()).h, 1 + 10 + 72 + 12);
  for (SettingsRow* r : s.rows()) EXPECT_GE(rig.rect(*r).h, 120);
}

TEST(SettingsScreen, HelpTextFollowsTheHelpRowAndKeepsThreeLines) {
  ssr::SettingsRig rig;
  rig.set_rows(long_settings_page());
  SettingsScreen& s = rig.screen();
  auto* help = find_by_name(s, "footer-help");
  ASSERT_NE(help, nullptr);
  // One index before the rows, the first one past them and one far outside: each gives an empty
  // text, yet the three-line height stays, so the list above doesn't change size.
  for (std::int32_t i : {-1, 13, 500}) {
    rig.state().help_row.set(i);
    rig.update();
    EXPECT_EQ(s.help_text.get(), "");
    EXPECT_FLOAT_EQ(rig.rect(*help).h, 3 * 19.0f);
  }
  rig.state().help_row.set(2);
  rig.update();
  EXPECT_EQ(s.help_text.get(), "help of Row 2");
  EXPECT_EQ(look(*help).text, "help of Row 2");
}

TEST(SettingsScreen, ProbesMeasureTheWidestPieceAndTheWidestLabel) {
  ssr::SettingsRig rig;
  SettingsScreen& s = rig.screen();
  EXPECT_FLOAT_EQ(s.widest_word.get(), 0);
  // A two-line entry measures its wider line; the reset line's label adds nothing.
  rig.state().row_texts.set(ssr::texts({"Short", "Much wider one\npiece"}));
  rig.set_rows({ssr::setting("Abc"), ssr::reset_line("A far longer reset line label")});
  // "Much wider one" has 14 characters of 10 px. "Abc" gives 30, while the reset line's 29
  // characters would have given 290.
  EXPECT_FLOAT_EQ(s.widest_word.get(), 140);
  EXPECT_FLOAT_EQ(s.widest_label.get(), 30);
  // There is one word probe per row text and one value probe per row. The reset line has its probe
  // too, with an empty text, which is the last entry read below.
  EXPECT_EQ(s.word_probe_count(), 2u);
  EXPECT_EQ(s.value_probe_count(), 2u);
  // Never seen, the probes still read as texts with their own words, and with no id.
  std::vector<std::string> read;
  for (const char* name : {"word-probe", "value-probe"}) {
    for (Element* e : find_all_by_name(rig.menu.window().root(), name)) {
      EXPECT_EQ(e->accessible_role.get(), kRoleText) << name;
      EXPECT_EQ(e->accessible_id.get(), "") << name;
      read.push_back(e->accessible_label.get());
    }
  }
  EXPECT_EQ(read, (std::vector<std::string>{"Short", "Much wider one\npiece", "Abc", ""}));
  // A piece wider than the default column widens it, up to half the content width.
  rig.state().row_texts.set(ssr::texts({std::string(30, 'x')}));
  rig.update();
  // 300 + 24 = 324 beats the default of 42 % of 680, 285.6. The next text would need 624 and is
  // held at 340.
  EXPECT_FLOAT_EQ(s.metrics.label_column_width.get(), 324);
  rig.state().row_texts.set(ssr::texts({std::string(60, 'x')}));
  rig.update();
  EXPECT_FLOAT_EQ(s.metrics.label_column_width.get(), 340);
  // A scale change re-measures every probe.
  const auto before = counters().text_measurements;
  rig.style().ui_scale.set(3);
  rig.update();
  // Three probes exist by now, one for the single row text and two for the rows. Other texts may
  // be measured as well, hence "at least".
  EXPECT_GE(counters().text_measurements - before, 3u);
}

TEST(SettingsScreen, ArrowsPageTheListAndTheRootCopiesTheScrollState) {
  ssr::SettingsRig rig;
  SettingsScreenState& st = rig.state();
  // Rows that fit leave `list-height` as it was.
  st.list_height.set(123);
  rig.set_rows({ssr::setting("A"), ssr::reset_line()});
  EXPECT_FLOAT_EQ(st.list_height.get(), 123);
  SettingsScreen& s = rig.screen();
  EXPECT_EQ(s.page_up(), nullptr);
  EXPECT_EQ(s.page_down(), nullptr);

  rig.set_rows(long_settings_page());
  const float max = s.max_scroll.get();
  EXPECT_GT(max, 0);
  // `list_height` receives the largest scroll distance here, not the height of the list.
  EXPECT_FLOAT_EQ(st.list_height.get(), max);
  ASSERT_NE(s.page_down(), nullptr);
  EXPECT_EQ(s.page_up(), nullptr);
  // The lower half of the right margin pages down, anywhere in it.
  Rect down = rig.rect(*s.page_down());
  // The margin starts where the content ends, 552 + 680 = 1232, and is 48 wide up to the window's
  // edge; its lower half starts at 360.
  EXPECT_EQ(down, (Rect{1232, 360, 48, 360}));
  EXPECT_EQ(find_by_id(s, "target|page-down"), s.page_down());
  const float visible = s.list().height.get();
  // Each click is checked against the paging function. The loop ends because the target is clamped
  // to exactly `-max`, where the lower arrow disappears.
  for (float at = 0; at > -max;) {
    at = page_scroll_target(at, visible, max, 1);
    rig.click(1240, 700);
    rig.update();
    EXPECT_FLOAT_EQ(st.list_viewport_y.get(), at);
  }
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -max);
  EXPECT_FLOAT_EQ(st.scroll_offset.get(), max);
  EXPECT_EQ(s.page_down(), nullptr);
  ASSERT_NE(s.page_up(), nullptr);
  Rect icon = rig.rect(s.page_up()->icon());
  // The icon starts at x 1248, so the clicks at x 1240 miss it and show that the area around it
  // pages too.
  EXPECT_EQ(icon, (Rect{1232 + 24 - 8, s.list_top() + 8, 14, 14}));
  // The limit of 8 ends the loop even if a click fails to scroll; the checks after it would then
  // report that.
  for (int i = 0; i < 8 && st.list_viewport_y.get() < 0; ++i) {
    rig.click(1240, 10);
    rig.update();
  }
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), 0);
  EXPECT_FLOAT_EQ(st.scroll_offset.get(), 0);
  EXPECT_EQ(s.page_up(), nullptr);
}

TEST(SettingsScreen, WheelScrollsWithinTheEndsAndTheRestingPointerFollows) {
  ssr::SettingsRig rig;
  rig.set_rows(long_settings_page());
  rig.style().input_mode.set(1);
  SettingsScreenState& st = rig.state();
  const float top = rig.screen().list_top();
  rig.move(700, top + 35);
  rig.update();
  EXPECT_EQ(st.hovered_row.get(), 0);
  rig.wheel(700, top + 35, 60);  // up at the top: nothing moves
  rig.update();
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), 0);
  rig.wheel(700, top + 35, -140);
  rig.update();
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -140);
  EXPECT_FLOAT_EQ(st.scroll_offset.get(), 140);
  // 140 px are two rows of 70, so row 2 comes to rest under a pointer that hasn't moved.
  EXPECT_EQ(st.hovered_row.get(), 2);  // the row now under the pointer
  rig.wheel(700, top + 35, -5000);
  rig.update();
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -rig.screen().max_scroll.get());
  // An outside write moves the content and the fades follow.
  st.list_viewport_y.set(-35);
  rig.update();
  EXPECT_FLOAT_EQ(rig.rect(rig.row(1)).y, top + 35);
  // 35 of row 0's 70 px remain, a fraction of 0.5. That is under the 0.7 limit, so the row gets
  // its guard, while row 1 is fully shown and has none.
  EXPECT_FLOAT_EQ(rig.row(0).visible_fraction.get(), 0.5f);
  EXPECT_NE(rig.row(0).cut_guard(), nullptr);
  EXPECT_EQ(rig.row(1).cut_guard(), nullptr);
}

TEST(SettingsScreen, ViewportStaysWithinTheContentWhateverIsWritten) {
  ssr::SettingsRig rig;
  rig.set_rows(long_settings_page());
  SettingsScreenState& st = rig.state();
  struct Case {
    float written, want;
  };
  const float max = rig.screen().max_scroll.get();
  const float list = rig.rect(rig.screen().list()).h;
  const Case cases[] = {{std::nanf(""), 0}, {250, 0}, {-1e9f, -max}, {-100, -100}};
  for (const Case& c : cases) {
    st.list_viewport_y.set(c.written);
    rig.update();
    // The corrected value is written back into the state within the same update, so whoever wrote
    // the viewport reads the clamped one.
    EXPECT_FLOAT_EQ(st.list_viewport_y.get(), c.want) << c.written;
    EXPECT_FLOAT_EQ(st.scroll_offset.get(), -c.want);
  }
  // Rows going away pull the viewport back to the new end.
  st.list_viewport_y.set(-max);
  rig.update();
  std::vector<MenuEntry> fewer = long_settings_page();
  fewer.resize(10);
  rig.set_rows(fewer);
  // Ten rows make 700 px, so the old end lies past the new one and the viewport moves up to it.
  // With no rows at all it returns to 0.
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -(700 - list));
  rig.set_rows({});
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), 0);
  EXPECT_EQ(rig.screen().page_up(), nullptr);
}

TEST(SettingsScreen, CurrentRowScrollsIntoViewInKeyModeOnly) {
  ssr::SettingsRig rig;
  rig.set_rows(long_settings_page());
  SettingsScreenState& st = rig.state();
  st.current_row.set(12);
  rig.update();
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -rig.screen().max_scroll.get());
  st.current_row.set(1);
  rig.update();
  // Row 1 starts at 70 and lies above the view, so its top is aligned with the list's top.
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -70);
  st.current_row.set(3);
  rig.update();
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -70);  // in view: no change
  // In pointer mode the current row may change without moving the list, so the content doesn't
  // slide away under the pointer.
  rig.style().input_mode.set(1);
  st.current_row.set(12);
  rig.update();
  EXPECT_FLOAT_EQ(st.list_viewport_y.get(), -70);
}

TEST(SettingsScreen, TouchDragScrollsTheListAndATrackStillSlides) {
  ssr::SettingsRig rig;
  rig.set_rows(long_settings_page());
  rig.style().input_mode.set(2);
  rig.update();
  ScreenEventLog log;
  capture_screen_events(rig.state(), log);
  auto [x, y] = settings_row_centre(rig, 3);
  rig.press(x, y);
  rig.move(x, y - 20);
  rig.move(x, y - 100);
  rig.release(x, y - 100);
  rig.update();
  // The list follows the full 100 px from the press point, with nothing lost to recognising the
  // drag. The release must not activate the row either, so the log stays empty.
  EXPECT_FLOAT_EQ(rig.state().list_viewport_y.get(), -100);
  EXPECT_TRUE(log.calls.empty());
  // A horizontal drag on row 4's track slides it and leaves the list alone.
  TrackControl* track = rig.row(4).one_line_value()->editor()->track_control();
  ASSERT_NE(track, nullptr);
  // The bar's rectangle is read after the update above, since the drag has moved row 4 up by 100
  // px.
  Rect bar = rig.rect(track->bar());
  rig.press(bar.x + 10, bar.y + bar.h / 2);
  rig.move(bar.x + 40, bar.y + bar.h / 2 + 2);
  rig.move(bar.x + bar.w / 2, bar.y + bar.h / 2 + 3);
  rig.release(bar.x + bar.w / 2, bar.y + bar.h / 2 + 3);
  rig.update();
  EXPECT_FLOAT_EQ(rig.state().list_viewport_y.get(), -100);
  ASSERT_FALSE(log.slides.empty());
  // Moves on the way may report slides of their own, so only the last one is compared: the middle
  // of the bar, 0.5.
  EXPECT_EQ(log.calls.back(), (std::pair<char, std::int32_t>{'s', 4}));
  EXPECT_NEAR(log.slides.back(), 0.5f, 0.02f);
}

TEST(SettingsScreen, ClicksAndEditsCarryTheRowIndex) {
  ssr::SettingsRig rig;
  rig.set_rows({ssr::setting("Zero", 0, {"Off", "On"}), ssr::setting("One", 1), ssr::setting("Two", 1),
                ssr::setting("Three", 2), ssr::reset_line()});
  rig.style().input_mode.set(1);
  ScreenEventLog log;
  capture_screen_events(rig.state(), log);
  auto [x, y] = settings_row_centre(rig, 3);
  rig.click(x, y);
  // Handlers run while the event is dispatched, so the log can be read without an update in
  // between.
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0], (std::pair<char, std::int32_t>{'a', 3}));
  // A choice button of row 0 picks its option, not the row.
  auto buttons = rig.row(0).one_line_value()->editor()->option_selector()->buttons();
  ASSERT_EQ(buttons.size(), 2u);
  Rect on = rig.rect(*buttons[1]);
  rig.click(on.x + on.w / 2, on.y + on.h / 2);
  EXPECT_EQ(log.calls.back(), (std::pair<char, std::int32_t>{'c', 0}));
  EXPECT_EQ(log.values.back(), 1);
  // The track of row 2 reports the fraction, its steps (large metrics) the delta.
  TrackControl* track = rig.row(2).one_line_value()->editor()->track_control();
  Rect bar = rig.rect(track->bar());
  rig.click(bar.x + bar.w / 2, bar.y + bar.h / 2);
  EXPECT_EQ(log.calls.back(), (std::pair<char, std::int32_t>{'s', 2}));
  EXPECT_FLOAT_EQ(log.slides.back(), 0.5f);
  rig.style().large_metrics.set(true);
  rig.update();
  // Larger metrics can switch the row to two lines, which drops the one-line body together with
  // its editor. The old pointer must not be used again, so the track is fetched anew from
  // whichever form the row has.
  track = rig.row(2).one_line_value() ? rig.row(2).one_line_value()->editor()->track_control()
                                      : rig.row(2).two_line_editor()->track_control();
  ASSERT_NE(track->left(), nullptr);
  Rect minus = rig.rect(*track->left());
  rig.click(minus.x + minus.w / 2, minus.y + minus.h / 2);
  EXPECT_EQ(log.calls.back(), (std::pair<char, std::int32_t>{'t', 2}));
  EXPECT_EQ(log.values.back(), -1);
}

TEST(SettingsScreen, HostileStateLaysOutFiniteAndQuiet) {
  ssr::SettingsRig rig;
  SettingsScreenState& st = rig.state();
  // The fields are NaN, negative or infinite, and the bottom is negative as well, so no part of
  // the layout can be used as written.
  SettingsLayout bad;
  bad.panel_x = std::nanf("");
  bad.content_x = -50;
  bad.content_width = std::numeric_limits<float>::infinity();
  bad.top = std::nanf("");
  bad.bottom = -10;
  record_property_set(st.layout, bad);
  std::vector<MenuEntry> rows;
  for (int i = 0; i < 100; ++i) {
    // Kinds run from 2 to 6 and so include unknown ones. Every seventh label has 2000 characters,
    // and the rest begin with two bytes that are not valid UTF-8.
    MenuEntry e = ssr::setting(i % 7 == 0 ? std::string(2000, 'W') : "\xFF\xFE broken " + std::to_string(i), i % 5 + 2);
    rows.push_back(e);
  }
  rows.push_back(ssr::reset_line());
  std::vector<std::string> pieces(5000, "piece");
  pieces.push_back(std::string(200, '\n'));
  st.row_texts.set(ssr::texts(pieces));
  st.help_row.set(100000);
  st.current_row.set(-7);
  rig.set_rows(rows);
  rig.update();
  SettingsScreen& s = rig.screen();
  EXPECT_EQ(s.rows().size(), 101u);
  EXPECT_EQ(s.help_text.get(), "");
  for (float v : {s.metrics.panel_width.get(), s.metrics.label_column_width.get(), s.max_scroll.get(),
                  st.list_viewport_y.get(), rig.rect(s.list()).h}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, -1e30f);
  }
  // False means the update found nothing left to change: the odd values settle and don't cause new
  // work on each pass.
  EXPECT_FALSE(rig.update());
  // A kind outside 0–3 shows its label and gap and an empty editor.
  record_property_set(st.layout, ssr::wide_page());
  rig.set_rows({ssr::setting("Odd", 7), ssr::setting("Negative", -1)});
  SettingsRowValue* v = rig.row(0).one_line_value();
  ASSERT_NE(v, nullptr);
  EXPECT_NE(v->label(), nullptr);
  ASSERT_NE(v->editor(), nullptr);
  EXPECT_EQ(v->editor()->track_control(), nullptr);
  EXPECT_EQ(v->editor()->option_selector(), nullptr);
  EXPECT_FALSE(rig.update());
}
