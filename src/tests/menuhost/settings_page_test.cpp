/*
 * Checks how the settings page carries data both ways between the stored settings and the
 * declarative screen. Outwards, update_settings_texts writes the fixed texts, and
 * update_settings_page fills the tabs and the row model, touching only what changed. Inwards,
 * clicks and edits on the screen put SettingsEvents into the page's queue, and run_settings_page
 * applies the keys first and then the queue to the MenuState. The last tests lay out the real
 * screen and click on its elements, which needs the texts, a frame geometry and an update pass
 * beforehand.
 */
#include "yvex_app/menuhost/settings_page.hpp"

#include <gtest/gtest.h>

#include <bit>

#include <yvex_menu/inspect.hpp>
#include <yvex_menu/settings_header.hpp>
#include <yvex_menu/settings_screen.hpp>

#include "menuhost_rig.hpp"
#include "yvex_app/settings/settings.hpp"

namespace {

using menuhost_rig::CountingObserver;
using menuhost_rig::HostRig;
using namespace yvex;

// Starts from the default settings with the settings screen open, so that a back event has
// something to close.
MenuState settings_menu_state() {
  PortConfig c = new_config();
  apply_defaults(c);
  MenuState s = new_menu_state(store_from_config(c), false);
  s.settings_open = true;
  return s;
}

TEST(MenuSettingsPage, TextsAreWrittenOnlyWhenTheyChange) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  SettingsPageHost& page = *rig.menu->settings_page;
  // No pad name and no touch gives the keyboard glyphs; a pad name gives the pad's, and touch
  // gives none.
  const SettingsTexts keys = settings_page_texts(UiLanguage::English, std::nullopt, false);
  EXPECT_EQ(keys.back_glyph, "X");
  EXPECT_EQ(keys.prev_tab_glyph, "Q");
  EXPECT_EQ(keys.next_tab_glyph, "E");
  const SettingsTexts pad = settings_page_texts(UiLanguage::English, std::string("Pad"), false);
  // The three glyphs are joined to compare them at once: B for back, LB for the previous tab and
  // RB for the next one make BLBRB.
  EXPECT_EQ(pad.back_glyph + pad.prev_tab_glyph + pad.next_tab_glyph, "BLBRB");
  const SettingsTexts touch = settings_page_texts(UiLanguage::English, std::nullopt, true);
  EXPECT_EQ(touch.back_glyph + touch.prev_tab_glyph + touch.next_tab_glyph, "");

  // The result tells whether anything was written: true for the first texts, false when the same
  // texts come again, true once more for another language.
  EXPECT_TRUE(update_settings_texts(page, keys));
  EXPECT_EQ(rig.root().settings().heading.get(), keys.heading);
  EXPECT_EQ(rig.root().settings().back_glyph.get(), "X");
  const auto first = rig.root().settings().hints_first.get();
  EXPECT_FALSE(update_settings_texts(page, keys));
  EXPECT_EQ(rig.root().settings().hints_first.get(), first);
  const SettingsTexts russian = settings_page_texts(UiLanguage::Russian, std::nullopt, false);
  EXPECT_TRUE(update_settings_texts(page, russian));
  EXPECT_EQ(rig.root().settings().heading.get(), russian.heading);
  // If both languages had the same heading, the check before this one would pass without any
  // write.
  EXPECT_NE(russian.heading, keys.heading);
}

TEST(MenuSettingsPage, RowsAreUpdatedInPlaceAndEndWithTheResetLine) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  SettingsPageHost& page = *rig.menu->settings_page;
  MenuState state = settings_menu_state();
  (void)update_settings_texts(page, settings_page_texts(UiLanguage::English, std::nullopt, false));
  update_settings_page(page, 0, state.store, UiLanguage::English);
  // The reference stays good only because the page updates this one model in place; a page that
  // put a new model there would leave it dangling.
  const auto& rows = *page.rows;
  // The model has one row more than there are keys. The extra one is the reset line at index
  // size() - 1, which has no key and no entry in row_texts.
  ASSERT_EQ(rows.size(), page.row_keys.size() + 1);
  const menu::MenuEntry& reset = rows.row(rows.size() - 1);
  EXPECT_EQ(reset.kind, 3);
  EXPECT_TRUE(reset.reset_line);
  EXPECT_FALSE(reset.label.empty());
  EXPECT_EQ(rig.root().settings().row_texts.get()->size(), page.row_keys.size());
  EXPECT_EQ(static_cast<std::size_t>(rig.root().settings().tabs.get()->size()), page.tab_titles.size());

  CountingObserver seen;
  // The observer is added after the first fill, so it counts only what the repeated updates cause,
  // which has to be nothing.
  page.rows->add_observer(&seen);
  const auto tabs = rig.root().settings().tabs.get();
  const auto texts = rig.root().settings().row_texts.get();
  update_settings_page(page, 0, state.store, UiLanguage::English);
  refresh_row_model(page, state.store, UiLanguage::English);
  EXPECT_EQ(seen.total(), 0);
  EXPECT_EQ(rig.root().settings().tabs.get(), tabs);
  EXPECT_EQ(rig.root().settings().row_texts.get(), texts);

  // A tab beyond the last shows the last; a shorter tab removes rows from the end.
  update_settings_page(page, 1000, state.store, UiLanguage::English);
  // Index 1000 is cut to tab_titles.size() - 1, so callers may pass an index that is too large.
  EXPECT_EQ(page.shown_tab, page.tab_titles.size() - 1);
  EXPECT_EQ(rows.size(), page.row_keys.size() + 1);
  // The switch to another tab must go through added, changed and removed rows; a reset would tell
  // observers to start over with the whole model.
  EXPECT_EQ(seen.resets, 0);
  // The model holds the address of a local that is destroyed before the rig, so the observer has
  // to be taken out before the test ends.
  page.rows->remove_observer(&seen);

  // A tab without rows still has its reset line.
  page.row_keys.clear();
  refresh_row_model(page, state.store, UiLanguage::English);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.row(0).kind, 3);
}

TEST(MenuSettingsPage, KeysThenEventsInQueueOrderAndTheSelectionWrittenBack) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  SettingsPageHost& page = *rig.menu->settings_page;
  MenuState state = settings_menu_state();
  update_settings_page(page, 0, state.store, UiLanguage::English);
  menu::SettingsScreenState& st = rig.root().settings();
  // Without a selection in Keys mode there is no focus row.
  state.selected_row.reset();
  (void)run_settings_page(page, state, {}, UiLanguage::English);
  // -1 means no row, both for the help text and for the focus.
  EXPECT_EQ(st.help_row.get(), -1);
  EXPECT_EQ(st.current_row.get(), -1);
  EXPECT_EQ(rig.root().style().input_mode.get(), 0);
  // Down selects the first row; then the queued next-tab selection and back, in that order.
  st.select_tab(1);
  st.back();
  (void)run_settings_page(page, state, {MenuNav::Down}, UiLanguage::English);
  // The tab and the closed screen both show after one pass, so the whole queue is handled in a
  // single call and not one event per frame.
  EXPECT_EQ(state.tab, 1u);
  EXPECT_EQ(page.shown_tab, 1u);
  EXPECT_FALSE(state.settings_open);
  EXPECT_TRUE(page.queue->borrow()->empty());

  // Events queued on the card screen are dropped when the settings screen is shown.
  st.activate(0);
  // Hover and scroll position are left over too, and have to go back to no row and the top
  // together with the dropped events.
  st.hovered_row.set(3);
  st.list_viewport_y.set(-40);
  reset_page_events(rig.root(), *page.queue, true);
  EXPECT_TRUE(page.queue->borrow()->empty());
  EXPECT_EQ(st.hovered_row.get(), -1);
  EXPECT_EQ(st.list_viewport_y.get(), 0);
  EXPECT_TRUE(rig.root().style().large_metrics.get());
}

TEST(MenuSettingsPage, OnATouchDeviceThePointerFocusRowIsTheSelectionOrTheFirst) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  SettingsPageHost& page = *rig.menu->settings_page;
  MenuState state = settings_menu_state();
  // With a pointer on a touch device the help falls back to row 0 instead of -1, so the help text
  // has a row to describe even while the focus mark is hidden.
  state.options.touch_device = true;
  state.input_mode = InputMode::Pointer;
  update_settings_page(page, 0, state.store, UiLanguage::English);
  (void)run_settings_page(page, state, {}, UiLanguage::English);
  EXPECT_EQ(rig.root().settings().help_row.get(), 0);
  EXPECT_EQ(rig.root().style().input_mode.get(), 1);
  EXPECT_TRUE(rig.root().style().hide_focus.get());
}

// The declarative settings screen on the host's page, its texts written, at 1280 × 720 under the
// pointer.
void show_host_settings_screen(HostRig& rig) {
  (void)update_settings_texts(*rig.menu->settings_page, settings_page_texts(UiLanguage::English, std::nullopt, false));
  menu::PortMenu& root = rig.root();
  (void)forward_declarative_events(root, *rig.menu->window_adapter, menuhost_rig::frame_geometry(1280, 720));
  // Screen 1 is the settings screen and input mode 1 is the pointer. The geometry goes in first so
  // that the next update lays the screen out at its real size.
  root.screen.set(1);
  root.style().input_mode.set(1);
}

// A press and release at an element's centre, then a pass.
void click_element_centre(menu::PortMenu& root, const menu::Element& e) {
  // The rectangle is read once, so press and release hit the same point even if the press changes
  // the layout.
  const menu::Rect r = menu::look(e).rect;
  (void)root.window().dispatch(menu::PointerPressed{r.x + r.w / 2, r.y + r.h / 2});
  (void)root.window().dispatch(menu::PointerReleased{r.x + r.w / 2, r.y + r.h / 2});
  // The pass lets bindings and layout settle before the next click looks up its rectangle.
  root.update();
}

// The page's settings on the declarative screen: a click and every edit of a row queue their
// event with the row's index.
TEST(MenuSettingsPage, TheScreensRowsQueueTheirEventsWithTheRowIndex) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  SettingsPageHost& page = *rig.menu->settings_page;
  MenuState state = settings_menu_state();
  show_host_settings_screen(rig);
  menu::PortMenu& root = rig.root();
  auto click = [&](const menu::Element& e) { click_element_centre(root, e); };
  auto last_event = [&] {
    auto q = page.queue->borrow();
    // Tag 99 marks an empty queue and equals none of the expected events. The borrow ends with the
    // lambda, so the queue is free again for the next click.
    return q->empty() ? SettingsEvent{99, 0, 0, 0} : q->back();
  };
  bool slid = false, stepped = false, chosen = false;
  // Each kind of editor is tried once, on the first row that has it. Eight is only an upper bound:
  // the loop ends when all three were found, and an index past the last tab shows the last one.
  for (std::size_t tab = 0; tab < 8 && !(slid && stepped && chosen); ++tab) {
    update_settings_page(page, tab, state.store, UiLanguage::English);
    // Set back for each tab, since the step-button part further down may have switched the large
    // metrics on.
    root.style().large_metrics.set(false);
    root.update();
    auto* screen = dynamic_cast<menu::SettingsScreen*>(root.settings_screen());
    ASSERT_NE(screen, nullptr);
    const auto rows = screen->rows();
    ASSERT_EQ(rows.size(), page.rows->size());
    if (tab == 0 && rows.size() > 3) {
      click(rows[3]->touch());
      // The fields are the tag, a value, the row index and a second index; a plain click on row 3
      // fills only the tag and the row.
      EXPECT_EQ(last_event(), (SettingsEvent{SettingsEvent::kRowActivated, 0, 3, 0}));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      menu::SettingsRowValue* line = rows[i]->one_line_value();
      // A row keeps its editor either in its one-line value or in its two-line form; rows with
      // neither are skipped.
      menu::ValueEditor* editor = line != nullptr ? line->editor() : rows[i]->two_line_editor();
      if (editor == nullptr) continue;
      if (menu::TrackControl* track = editor->track_control(); track != nullptr && !slid) {
        click(track->bar());
        const SettingsEvent clicked = last_event();
        EXPECT_EQ(clicked.tag, SettingsEvent::kSliderMoved);
        EXPECT_EQ(clicked.first, i);
        // The centre of the bar means about a half. Layout and pointer rounding may shift it a
        // little, hence the tolerance.
        EXPECT_NEAR(std::bit_cast<float>(clicked.value), 0.5f, 1e-3);
        // The track's own report of a half reaches the queue as its bits.
        track->bar().slide(0.5f);
        // A direct slide avoids that rounding, so the bits can be compared exactly: 0.5f is
        // 0x3F000000 as a 32-bit float.
        EXPECT_EQ(last_event(), (SettingsEvent{SettingsEvent::kSliderMoved, 0x3F000000, i, 0}));
        slid = true;
      } else if (menu::OptionSelector* options = editor->option_selector(); options != nullptr && !chosen) {
        ASSERT_FALSE(options->buttons().empty());
        click(*options->buttons().back());
        // The second index is the picked option: with three buttons the last one reports 2.
        EXPECT_EQ(last_event(), (SettingsEvent{SettingsEvent::kChoicePicked, 0, i, options->buttons().size() - 1}));
        chosen = true;
      } else if (menu::StepControl* steps = editor->step_control(); steps != nullptr && !stepped) {
        click(steps->left());
        // The step is a signed number kept in unsigned bits: 0xFFFFFFFF is -1 for the left button,
        // while the right one sends 1.
        EXPECT_EQ(last_event(), (SettingsEvent{SettingsEvent::kRowStepped, 0xFFFFFFFFu, i, 0}));
        stepped = true;
      }
    }
    if (!stepped) {
      // The large metrics give a track its two step buttons.
      root.style().large_metrics.set(true);
      root.update();
      for (std::size_t i = 0; i < rows.size() && !stepped; ++i) {
        menu::SettingsRowValue* line = rows[i]->one_line_value();
        menu::ValueEditor* editor = line != nullptr ? line->editor() : rows[i]->two_line_editor();
        menu::TrackControl* track = editor != nullptr ? editor->track_control() : nullptr;
        // Without the large metrics a track may have no buttons, in which case right() is null.
        if (track == nullptr || track->right() == nullptr) continue;
        click(*track->right());
        EXPECT_EQ(last_event(), (SettingsEvent{SettingsEvent::kRowStepped, 1, i, 0}));
        stepped = true;
      }
    }
  }
  // Without these checks the test would pass even if no tab had a slider, a step control or an
  // option list.
  EXPECT_TRUE(slid);
  EXPECT_TRUE(stepped);
  EXPECT_TRUE(chosen);
}

// The header's back control and tabs, shown with the host's texts and glyphs: a click on a tab
// (the selected one too) queues tag 5 with its index, one on the back control tag 4.
TEST(MenuSettingsPage, TheHeadersTabsAndBackControlQueueTheirEvents) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  SettingsPageHost& page = *rig.menu->settings_page;
  MenuState state = settings_menu_state();
  show_host_settings_screen(rig);
  menu::PortMenu& root = rig.root();
  update_settings_page(page, 0, state.store, UiLanguage::English);
  root.update();
  auto* screen = dynamic_cast<menu::SettingsScreen*>(root.settings_screen());
  ASSERT_NE(screen, nullptr);
  menu::PanelHeader* header = screen->panel_header();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->back().glyph.get(), "X");
  EXPECT_EQ(header->tabs().prev_tab_glyph.get(), "Q");
  EXPECT_FALSE(header->heading().text.get().empty());
  const auto tabs = header->tabs().buttons();
  ASSERT_GE(tabs.size(), 2u);
  auto click = [&](const menu::Element& e) { click_element_centre(root, e); };
  // Emptied first, so that the three clicks below are all the queue holds.
  page.queue->borrow()->clear();
  click(*tabs[1]);
  // Nothing runs the queue in this test, so tab 0 is still the shown one after the click on tab 1.
  // This click therefore covers the selected tab.
  click(*tabs[0]);
  click(header->back());
  auto q = page.queue->borrow();
  ASSERT_EQ(q->size(), 3u);
  EXPECT_EQ((*q)[0].tag, SettingsEvent::kTabSelected);
  EXPECT_EQ((*q)[0].first, 1u);
  EXPECT_EQ((*q)[1].tag, SettingsEvent::kTabSelected);
  EXPECT_EQ((*q)[1].first, 0u);
  EXPECT_EQ((*q)[2].tag, SettingsEvent::kBackPressed);
}

}  // namespace
