/*
 * Drives the pause menu's state with inputs and checks the state left behind and the actions
 * returned. A MenuState holds focus, confirmation, settings page, scrolling and the settings
 * store; apply_menu_input changes it in place and reports what the caller has to do. Inputs build
 * on each other, so the order of calls inside a test matters. Options go in through
 * find_menu_item, which decides the offered items before keys are sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "yvex_app/settings/menu_model.hpp"

namespace {

using yvex::ConfirmKind;
using yvex::MenuInput;
using yvex::MenuNav;
using yvex::MenuState;
using yvex::PortMenuAction;
using yvex::PortMenuItem;
using Tag = MenuInput::Tag;

// Gives a menu at default settings, with the master volume at 100, and with Retry and Quit
// offered. Tests that need other items call find_menu_item again, which replaces these options.
MenuState fresh_menu(bool touch = false) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  MenuState s = yvex::new_menu_state(yvex::store_from_config(c), touch);
  yvex::MenuOptions o;
  o.retry_quit_offered = true;
  yvex::find_menu_item(s, o);
  return s;
}

// Reduces the actions to their kinds, in order, so one comparison checks both which actions came
// and that no others did.
std::vector<std::uint8_t> kinds(const yvex::PortMenuActions& actions) {
  std::vector<std::uint8_t> out;
  for (const auto& a : actions) out.push_back(a.kind);
  return out;
}

// Sends one navigation key. The state is changed through the reference, so calls made only for
// their effect may drop the result.
yvex::PortMenuActions key(MenuState& s, MenuNav k) { return yvex::apply_menu_input(s, MenuInput::of_key(k)); }

TEST(MenuModel, ItemOrderLeavesOutWhatIsNotOffered) {
  MenuState s = fresh_menu();
  yvex::find_menu_item(s, yvex::MenuOptions{});
  using I = PortMenuItem;
  EXPECT_EQ(yvex::menu_item_order(s), (std::vector<I>{I::Resume, I::Hitboxes, I::Volume, I::Screenshot, I::Settings}));
  yvex::MenuOptions card;
  card.card_layout = true;
  yvex::find_menu_item(s, card);
  EXPECT_EQ(yvex::menu_item_order(s), (std::vector<I>{I::Resume, I::Settings, I::Volume, I::Hitboxes, I::Screenshot}));

  yvex::MenuOptions all;
  all.speed = yvex::SpeedOption{1, 1};
  all.touch_layout_offered = all.retry_quit_offered = true;
  yvex::find_menu_item(s, all);
  // The five basic items plus Speed, the touch layout, Retry and Quit make nine.
  EXPECT_EQ(yvex::menu_item_order(s).size(), 9u);
  // Speed is focused and then no longer offered. Focus must not stay on an item that is not in the
  // list, so it returns to Resume.
  s.focused = I::Speed;
  yvex::find_menu_item(s, yvex::MenuOptions{});
  EXPECT_EQ(s.focused, I::Resume);
}

TEST(MenuModel, PausePageKeys) {
  MenuState s = fresh_menu();
  EXPECT_TRUE(key(s, MenuNav::Up).empty());  // no wrap at the top
  EXPECT_EQ(s.focused, PortMenuItem::Resume);
  EXPECT_EQ(kinds(key(s, MenuNav::Back)), std::vector<std::uint8_t>{PortMenuAction::kResume});
  // The Back command does nothing on the pause page, whereas the Back key just above resumes the
  // game.
  EXPECT_TRUE(yvex::apply_menu_input(s, MenuInput::of_command(MenuInput::Command::Back)).empty());
  EXPECT_TRUE(key(s, MenuNav::NextTab).empty());
  // Twenty presses are more than there are items, so the focus would have come round again if the
  // list wrapped.
  for (int i = 0; i < 20; ++i) key(s, MenuNav::Down);
  EXPECT_EQ(s.focused, PortMenuItem::Quit);  // no wrap at the bottom

  // Volume, Left: the master volume steps down and the shown values changed.
  s.focused = PortMenuItem::Volume;
  EXPECT_EQ(kinds(key(s, MenuNav::Left)), std::vector<std::uint8_t>{PortMenuAction::kSettingsChanged});
  EXPECT_EQ(yvex::find_slot(s.store, "volume_master").current.number, 95);
}

TEST(MenuModel, QuitConfirmationAnswers) {
  MenuState s = fresh_menu();
  s.focused = PortMenuItem::Quit;
  // Confirming Quit only opens the question; no action is returned until it is answered.
  EXPECT_TRUE(key(s, MenuNav::Confirm).empty());
  EXPECT_EQ(s.confirmation, ConfirmKind::Quit);
  EXPECT_TRUE(key(s, MenuNav::Left).empty());
  // Down moves from the keep-playing answer to the one that acts. Left, tried before, changes
  // nothing.
  key(s, MenuNav::Down);
  EXPECT_TRUE(s.act_answer);
  EXPECT_EQ(kinds(key(s, MenuNav::Confirm)), std::vector<std::uint8_t>{PortMenuAction::kQuitToTitle});
  EXPECT_EQ(s.confirmation, ConfirmKind::None);

  s.focused = PortMenuItem::Retry;
  // The new question starts on the keep-playing answer again, although the last one was left on
  // the acting answer. A second Confirm therefore closes it without an action.
  key(s, MenuNav::Confirm);
  EXPECT_TRUE(key(s, MenuNav::Confirm).empty());  // the keep-playing answer
  EXPECT_EQ(s.focused, PortMenuItem::Retry);
  key(s, MenuNav::Confirm);
  EXPECT_EQ(kinds(yvex::apply_menu_input(s, MenuInput::of_command(MenuInput::Command::Answer, 1))),
            std::vector<std::uint8_t>{PortMenuAction::kRetry});
  // An item command while a confirmation is open is ignored.
  s.focused = PortMenuItem::Quit;
  key(s, MenuNav::Confirm);
  EXPECT_TRUE(yvex::apply_menu_input(s, MenuInput::of_command(MenuInput::Command::ActivateItem, 0)).empty());
  EXPECT_EQ(s.confirmation, ConfirmKind::Quit);
}

TEST(MenuModel, SettingsPageSelectionTabsAndBack) {
  MenuState s = fresh_menu();
  s.focused = PortMenuItem::Settings;
  EXPECT_EQ(kinds(key(s, MenuNav::Confirm)), std::vector<std::uint8_t>{PortMenuAction::kScrollToTop});
  ASSERT_TRUE(s.settings_open);
  const auto tabs = yvex::settings_page_tabs(s.store);
  ASSERT_GE(tabs.size(), 2u);
  // Up from the first row leaves the rows: the selection becomes empty and the tab line has the
  // focus, where Left and Right change tabs.
  EXPECT_EQ(kinds(key(s, MenuNav::Up)), std::vector<std::uint8_t>{PortMenuAction::kScrollToTop});
  EXPECT_FALSE(s.selected_row);
  EXPECT_TRUE(key(s, MenuNav::Left).empty());  // first tab, no selection: nothing
  EXPECT_EQ(s.tab, 0u);
  // PrevTab and NextTab wrap around, unlike Left and Right, which stop at the first and last tab.
  key(s, MenuNav::PrevTab);
  EXPECT_EQ(s.tab, tabs.size() - 1);  // wraps to the last
  EXPECT_TRUE(key(s, MenuNav::Right).empty());
  EXPECT_EQ(s.tab, tabs.size() - 1);
  key(s, MenuNav::NextTab);
  EXPECT_EQ(s.tab, 0u);
  EXPECT_FALSE(s.selected_row);
  key(s, MenuNav::Down);
  EXPECT_EQ(s.selected_row, 0u);
  const std::size_t rows = yvex::current_tab_rows(s).size();
  // Row indexes run from 0 to rows - 1, and the index equal to rows is the reset line. The three
  // extra presses check that the selection stops there.
  for (std::size_t i = 0; i < rows + 3; ++i) key(s, MenuNav::Down);
  EXPECT_EQ(s.selected_row, rows);  // the reset line is the last stop

  // A tab switch alone changes no value: no SettingsChanged.
  EXPECT_EQ(kinds(key(s, MenuNav::NextTab)), std::vector<std::uint8_t>{PortMenuAction::kScrollToTop});
  // A stale selection beyond the rows is clamped before it reaches the store.
  s.selected_row = 1000;
  s.tab = 1000;
  key(s, MenuNav::Left);
  EXPECT_EQ(s.tab, tabs.size() - 1);
  EXPECT_LE(*s.selected_row, yvex::current_tab_rows(s).size());

  key(s, MenuNav::Back);
  EXPECT_FALSE(s.settings_open);
  EXPECT_EQ(s.focused, PortMenuItem::Settings);
}

TEST(MenuModel, FirstArrowAfterPointerOnlyFocuses) {
  MenuState s = fresh_menu();
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::SetInputMode));
  EXPECT_EQ(s.input_mode, yvex::InputMode::Pointer);
  yvex::HoverTarget h;
  h.kind = yvex::HoverTarget::kItem;
  h.value = static_cast<std::uint8_t>(PortMenuItem::Volume);
  yvex::apply_menu_input(s, MenuInput::of_hover(h));
  // A hover is only noted when it arrives and takes effect with CommitHover, which reports the
  // change.
  EXPECT_EQ(kinds(yvex::apply_menu_input(s, MenuInput::of_tag(Tag::CommitHover))),
            std::vector<std::uint8_t>{PortMenuAction::kHoverChanged});
  // The first key after the pointer moves the focus to the hovered item and does nothing else: the
  // volume stays at 100. The same key pressed again steps it to 95.
  EXPECT_TRUE(key(s, MenuNav::Left).empty());
  EXPECT_EQ(s.focused, PortMenuItem::Volume);
  EXPECT_EQ(yvex::find_slot(s.store, "volume_master").current.number, 100);
  key(s, MenuNav::Left);
  EXPECT_EQ(yvex::find_slot(s.store, "volume_master").current.number, 95);

  // In touch mode hovers are ignored, so the commit clears the hover.
  MenuInput touch = MenuInput::of_tag(Tag::SetInputMode);
  touch.touch = true;
  yvex::apply_menu_input(s, touch);
  yvex::apply_menu_input(s, MenuInput::of_hover(h));
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::CommitHover));
  EXPECT_EQ(s.hover.kind, yvex::HoverTarget::kNothing);
}

TEST(MenuModel, ItemChangesAlwaysAnswer) {
  MenuState s = fresh_menu();
  yvex::MenuOptions o;
  o.speed = yvex::SpeedOption{3, 4};
  yvex::find_menu_item(s, o);
  yvex::ValueChange step;
  step.tag = yvex::ValueChange::Step;
  // Five steps back from 3/4 would go past the start of the speed choices.
  step.step = -5;
  auto a = yvex::apply_menu_input(s, MenuInput::of_item_change(PortMenuItem::Speed, step));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].speed, (yvex::SpeedOption{1, 1}));  // saturates at the first choice
  step.step = 0;
  a = yvex::apply_menu_input(s, MenuInput::of_item_change(PortMenuItem::Hitboxes, step));
  ASSERT_EQ(a.size(), 1u);  // returned even when the mode stays
  EXPECT_EQ(a[0].kind, PortMenuAction::kHitboxes);
  yvex::ValueChange pick;
  // An index beyond the choices is treated differently by item: Speed ignores it and returns
  // nothing, while Hitboxes takes its last mode, 2.
  pick.index = 99;
  EXPECT_TRUE(yvex::apply_menu_input(s, MenuInput::of_item_change(PortMenuItem::Speed, pick)).empty());
  EXPECT_EQ(yvex::apply_menu_input(s, MenuInput::of_item_change(PortMenuItem::Hitboxes, pick))[0].hitbox_mode, 2);
  yvex::ValueChange slider;
  slider.tag = yvex::ValueChange::Slider;
  slider.position = 0.5f;
  EXPECT_EQ(kinds(yvex::apply_menu_input(s, MenuInput::of_item_change(PortMenuItem::Volume, slider))),
            std::vector<std::uint8_t>{PortMenuAction::kSettingsChanged});
  EXPECT_EQ(yvex::find_slot(s.store, "volume_master").current.number, 50);
}

TEST(MenuModel, LargestOffsetAndKeepingTheSelectionVisible) {
  // The last number is the end of the content, not a row top. Four rows of 40 in a view of 100
  // leave 60 to scroll, and the first row top at or past that is 80. For the tall rows 200 is
  // left, but no row starts there or later, so the last top, 150, is used.
  const float four[] = {0, 40, 80, 120, 160}, tall[] = {0, 150, 300};
  EXPECT_EQ(yvex::largest_scroll_offset(four, 100), 80);
  EXPECT_EQ(yvex::largest_scroll_offset(tall, 100), 150);

  MenuState s = fresh_menu();
  s.settings_open = true;
  yvex::apply_menu_input(s, MenuInput::of_geometry({0, 40, 80, 120, 160}, 100));
  // Without a key this frame the offset is only clamped.
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::SetOffset, 500));
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::KeepSelectionVisible));
  EXPECT_EQ(s.scroll_offset, 80);
  s.key_navigated = true;
  s.selected_row = 0;
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::KeepSelectionVisible));
  EXPECT_EQ(s.scroll_offset, 0);
  // Row 3 covers 120 to 160, so an offset of at least 60 shows its bottom, which gives the top at
  // 80. The key flag set above still holds, as otherwise the offset would have stayed at 0.
  s.selected_row = 3;
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::KeepSelectionVisible));
  EXPECT_EQ(s.scroll_offset, 80);  // the first top from which the row's bottom shows
}

TEST(MenuModel, DragFlingAndSnap) {
  MenuState s = fresh_menu();
  yvex::apply_menu_input(s, MenuInput::of_geometry({0, 40, 80, 120, 160, 2000}, 100));
  // A slow drag snaps to the nearest row top on release.
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Drag, -50, 1));
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Release));
  EXPECT_EQ(s.scroll_offset, 40);
  EXPECT_EQ(s.fling_velocity, 0);
  // A fast drag flings, at most 3000 a second.
  for (int i = 0; i < 10; ++i) yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Drag, -200, 0.01f));
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Release));
  EXPECT_EQ(s.fling_velocity, 3000);
  int ticks = 0;
  // The tick limit, about 17 seconds of scrolling, turns a fling that never stops into a failure
  // instead of an endless loop.
  while (s.fling_velocity != 0 && ticks < 1000) {
    yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Tick, 0, 1.0f / 60));
    ++ticks;
  }
  EXPECT_LT(ticks, 1000);
  const float stops[] = {0, 40, 80, 120, 160, 2000};
  EXPECT_EQ(s.scroll_offset, yvex::nearest_value(stops, s.scroll_offset));
  // A drag in no time or a NaN moves no speed and no offset into NaN.
  const float before = s.scroll_offset;
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Drag, 10, 0));
  EXPECT_EQ(s.drag_velocity, 0);
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Drag, NAN, 0.1f));
  yvex::apply_menu_input(s, MenuInput::of_tag(Tag::Wheel, INFINITY));
  // Only the drag of 10 counts: it moves the offset even though no time passed. The NaN drag and
  // the infinite wheel turn leave it alone.
  EXPECT_EQ(s.scroll_offset, before - 10);
}

// Only an edit whose value text moves reports SettingsChanged: turns at a bound, a pick of the
// shown value and a reset of rows already at their defaults report nothing.
TEST(MenuModel, SettingsChangedOnlyWhenAShownValueMoves) {
  MenuState s = fresh_menu();
  s.focused = PortMenuItem::Settings;
  key(s, MenuNav::Confirm);  // the sound tab, first row selected
  const auto rows = yvex::current_tab_rows(s);
  const auto volume = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), "volume_master") - rows.begin());
  ASSERT_LT(volume, rows.size());
  yvex::ValueChange full;
  full.tag = yvex::ValueChange::Slider;
  full.position = 1;
  yvex::ValueChange half = full;
  half.position = 0.5f;
  yvex::ValueChange up;
  up.tag = yvex::ValueChange::Step;
  up.step = 1;
  const std::vector<std::uint8_t> none, changed{PortMenuAction::kSettingsChanged};
  struct Case {
    const char* what;
    MenuInput input;
    std::vector<std::uint8_t> kinds;
    std::int64_t volume;
  };
  // The cases share one state and must run in this order. The slider brings the volume to 50;
  // activating the reset line once only arms it, and the second time resets to 100. The next pair
  // arms and resets again with nothing left to change.
  const Case cases[] = {
      {"turn up at the top", MenuInput::of_row_change(volume, up), none, 100},
      {"slider on the shown value", MenuInput::of_row_change(volume, full), none, 100},
      {"card slider on the shown value", MenuInput::of_item_change(PortMenuItem::Volume, full), none, 100},
      {"slider to half", MenuInput::of_row_change(volume, half), changed, 50},
      {"reset armed", MenuInput::of_command(MenuInput::Command::ActivateRow, 0, rows.size()), none, 50},
      {"reset", MenuInput::of_command(MenuInput::Command::ActivateRow, 0, rows.size()), changed, 100},
      {"reset armed again", MenuInput::of_command(MenuInput::Command::ActivateRow, 0, rows.size()), none, 100},
      {"reset of defaults", MenuInput::of_command(MenuInput::Command::ActivateRow, 0, rows.size()), none, 100},
      {"past the reset line", MenuInput::of_command(MenuInput::Command::ActivateRow, 0, rows.size() + 3), none, 100},
  };
  for (const Case& c : cases) {
    // Both the reported kinds and the stored volume are compared, so an edit that is reported but
    // not stored, or stored but not reported, fails.
    EXPECT_EQ(kinds(yvex::apply_menu_input(s, c.input)), c.kinds) << c.what;
    EXPECT_EQ(yvex::find_slot(s.store, "volume_master").current.number, c.volume) << c.what;
  }
}

TEST(MenuModel, NavigationBytesAboveSevenAreNone) {
  EXPECT_EQ(yvex::menu_nav_of(7), MenuNav::NextTab);
  EXPECT_EQ(yvex::menu_nav_of(4), MenuNav::Confirm);
  // Bytes past the last key give an empty result instead of a made-up key, so a caller has to
  // check before using it.
  EXPECT_FALSE(yvex::menu_nav_of(8));
  EXPECT_FALSE(yvex::menu_nav_of(255));
}

}  // namespace
