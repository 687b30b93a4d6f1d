/*
 * These tests check what the pause menu shows, as plain values without drawing anything: rows and
 * choosers for items, the stage and device lines, key hints, help lines and the small text helpers
 * beneath them. Most start from menu_store, a settings store built from the defaults, and pass it
 * with a view or menu state to the function under test. Several tests change one value step by
 * step and ask again, so the order of their lines matters.
 */
#include <gtest/gtest.h>

#include "yvex_app/input/overlay/gui_widgets.hpp"
#include "yvex_app/portmenu/items.hpp"

namespace {

using yvex::PortMenuItem;
using yvex::UiLanguage;

// Built anew for each caller, so a test may change slots without affecting another. Expected
// values such as the volume of 100 come from the defaults.
yvex::SettingsStore menu_store() {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  auto store = yvex::store_from_config(c);
  store.row_mode = 0;
  return store;
}

TEST(MenuItems, SpeedChooserIndexByRatio) {
  const auto store = menu_store();
  yvex::MenuView v;
  struct Case {
    std::optional<yvex::SpeedOption> speed;
    std::optional<std::size_t> index;
  };
  // Three options are offered: no speed at index 0, 3/4 at 1 and 1/2 at 2. 2/1 is a valid ratio
  // but not on offer, so the chooser has no current index instead of a nearby one.
  const Case cases[] = {{yvex::SpeedOption{3, 4}, 1}, {yvex::SpeedOption{2, 1}, std::nullopt}, {std::nullopt, 0},
                        {yvex::SpeedOption{1, 2}, 2}};
  for (const auto& c : cases) {
    v.speed = c.speed;
    const auto chooser = yvex::item_chooser(PortMenuItem::Speed, v, store, UiLanguage::English);
    EXPECT_EQ(chooser.kind, yvex::ValueChooser::Kind::Options);
    EXPECT_EQ(chooser.options.size(), 3u);
    EXPECT_EQ(chooser.current, c.index);
  }
  const auto row = yvex::menu_item_row(PortMenuItem::Speed, v, store, UiLanguage::English);
  EXPECT_EQ(row.kind, yvex::RowKind::Chooser);
  // `v` still has the speed of the last case, 1/2, hence index 2. Reordering the cases changes
  // this value.
  EXPECT_EQ(row.current, 2);
}

TEST(MenuItems, VolumeRowIsTheSettingsSlider) {
  auto store = menu_store();
  const auto row = yvex::menu_item_row(PortMenuItem::Volume, {}, store, UiLanguage::English);
  EXPECT_EQ(row.kind, yvex::RowKind::Slider);
  EXPECT_EQ(row.value_text, "100");
  // The text shows the setting's own number while the slider runs from 0 to 1, so 100 sits at the
  // far end.
  EXPECT_FLOAT_EQ(row.value, 1.0f);
  EXPECT_EQ(yvex::menu_item_row(PortMenuItem::Retry, {}, store, UiLanguage::English).label, "Give up and retry...");
  EXPECT_EQ(yvex::menu_item_row(PortMenuItem::Settings, {}, store, UiLanguage::English).kind, yvex::RowKind::Opens);
}

TEST(MenuItems, StageLine) {
  yvex::StageInfo extra{"Extra", 4, 0};
  // A stage name that is not a number stands alone, without "Stage" before it or anything after
  // it.
  EXPECT_EQ(yvex::stage_line(UiLanguage::English, &extra, false), "Extra");
  EXPECT_EQ(yvex::stage_line(UiLanguage::Japanese, &extra, true), "Pause");
  // No stage gives an empty line even with the flag set that gives "Pause" above.
  EXPECT_EQ(yvex::stage_line(UiLanguage::English, nullptr, true), "");
  yvex::StageInfo one{"1", 1, 0};
  const std::string line = yvex::stage_line(UiLanguage::English, &one, false);
  EXPECT_TRUE(line.starts_with("Stage 1 · ")) << line;
  // 9 has no name to show, so the part after the dot becomes "?" and the line is still built.
  yvex::StageInfo odd{"2", 9, 0};
  EXPECT_EQ(yvex::stage_line(UiLanguage::English, &odd, false), "Stage 2 · ?");
}

TEST(MenuItems, VersionAndDeviceLine) {
  // The version ends at the first "-", "+" or space, so release marks and build marks are both
  // cut.
  EXPECT_EQ(yvex::short_version("2.0.1-rc1"), "2.0.1");
  EXPECT_EQ(yvex::short_version("2.0.1+abc"), "2.0.1");
  EXPECT_EQ(yvex::short_version("0.10.2"), "0.10.2");  // no cap on its length
  // Without a pad name the line says "Keyboard". The version is shortened on the way, from "2.0.1
  // beta" to "2.0.1".
  EXPECT_EQ(yvex::device_version_line(UiLanguage::English, std::nullopt, false, "2.0.1 beta"), "Keyboard · ver 2.0.1");
  EXPECT_EQ(yvex::device_version_line(UiLanguage::English, std::string("Pad X"), true, "1"), "Pad X · ver 1");
}

TEST(MenuItems, KeyHintsByDeviceAndMode) {
  // The flag asks for pad hints but there is no pad name, so the list is empty and does not fall
  // back to keys.
  EXPECT_TRUE(yvex::key_hints(UiLanguage::English, std::nullopt, true, yvex::HintMode::Card).empty());
  const auto pad = yvex::key_hints(UiLanguage::English, std::string("Pad"), true, yvex::HintMode::Card);
  ASSERT_EQ(pad.size(), 4u);
  EXPECT_EQ(pad[2].glyph, "Ⓐ");
  EXPECT_EQ(pad[3].glyph, "Ⓑ");
  const auto keys = yvex::key_hints(UiLanguage::English, std::nullopt, false, yvex::HintMode::Settings);
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys.back().glyph, "Q E");
  EXPECT_EQ(yvex::key_hints(UiLanguage::English, std::nullopt, false, yvex::HintMode::Confirm).size(), 3u);
}

TEST(MenuItems, HelpLineFollowsFocusHoverAndTouch) {
  // One state is used throughout and each step adds to the last, so a later expectation also
  // depends on the fields set before it.
  yvex::MenuState s = yvex::new_menu_state(menu_store(), false);
  s.focused = PortMenuItem::Screenshot;
  EXPECT_EQ(yvex::item_help(s, UiLanguage::English), "Save a PNG picture of the paused game.");
  // The open confirmation now decides the help text, although the focused item is unchanged. The
  // answer that goes back is described first, and act_answer switches to the one that acts.
  s.confirmation = yvex::ConfirmKind::Quit;
  EXPECT_EQ(yvex::item_help(s, UiLanguage::English), "Go back to the pause menu.");
  s.act_answer = true;
  EXPECT_EQ(yvex::item_help(s, UiLanguage::English), "End this run and go back to the title screen.");
  s.input_mode = yvex::InputMode::Pointer;
  s.hover.kind = yvex::HoverTarget::kItem;
  EXPECT_EQ(yvex::item_help(s, UiLanguage::English), "");  // items are inert behind the confirmation
  s.input_mode = yvex::InputMode::Touch;
  EXPECT_EQ(yvex::item_help(s, UiLanguage::English), "");
}

TEST(UiTextHelpers, CapitalizeFillEllipsis) {
  // One letter becomes two here, and the later ß stays as it is. In the next line "ü" takes two
  // bytes in UTF-8, so the work has to be done by character, not by byte.
  EXPECT_EQ(yvex::capitalize_first("ßtraße"), "SStraße");
  EXPECT_EQ(yvex::capitalize_first("über"), "Über");
  EXPECT_EQ(yvex::capitalize_first(""), "");
  const std::pair<std::string_view, std::string_view> self[] = {{"a", "{a}{a}"}};
  EXPECT_EQ(yvex::fill_placeholders("x{a}y{a}", self), "x{a}{a}y{a}{a}");  // what one pair inserts stays
  // Pairs are applied in order, so the "{b}" put in by the first is filled by the second and gives
  // "B". "{c}" has no pair and stays as written.
  const std::pair<std::string_view, std::string_view> chain[] = {{"a", "{b}"}, {"b", "B"}};
  EXPECT_EQ(yvex::fill_placeholders("{a}{c}", chain), "B{c}");
  EXPECT_EQ(yvex::fix_ellipsis("…and"), "...and");
  EXPECT_EQ(yvex::fix_ellipsis("Quit…"), "Quit...");
  // The Japanese text keeps its single ellipsis character, while the two Latin texts above get
  // three dots.
  EXPECT_EQ(yvex::fix_ellipsis("終了…"), "終了…");
}

TEST(UiTextHelpers, RowValuesOfEachKind) {
  auto store = menu_store();
  // A reference into the store: the changes below are made to the store's own slot, not to a copy.
  auto& volume = yvex::find_slot(store, "volume_master");
  yvex::set_current_value(volume, yvex::SettingValue::of_int(25));
  auto v = yvex::row_value_text(UiLanguage::English, volume);
  EXPECT_EQ(v.kind, yvex::RowValue::Kind::Number);
  // 25 on a scale from 0 to 100 is a quarter of the way.
  EXPECT_FLOAT_EQ(v.position, 0.25f);
  EXPECT_EQ(v.value_text, "25");
  // A number setting may have no value. It then shows a note without a unit, and the slider rests
  // at the start.
  yvex::set_current_value(volume, yvex::SettingValue::of_int(std::nullopt));
  v = yvex::row_value_text(UiLanguage::English, volume);
  EXPECT_EQ(v.value_text, "(not set)");
  EXPECT_EQ(v.unit_text, "");
  EXPECT_EQ(v.position, 0);
  // A row over the whole 64-bit range gives a position within 0 … 1.
  for (const auto& slot : store.slots) {
    if (slot.entry->kind.tag != yvex::SettingKindTag::Int) continue;
    // Working on a copy keeps the extreme values out of the store.
    auto copy = slot;
    // The distance between the two ends does not fit in a signed 64-bit number, so a plain integer
    // subtraction could overflow here.
    for (std::int64_t n : {INT64_MIN, std::int64_t{0}, INT64_MAX}) {
      yvex::set_current_value(copy, yvex::SettingValue::of_int(n));
      const float p = yvex::row_value_text(UiLanguage::English, copy).position;
      // Written as two comparisons that must both hold, so a NaN fails as well.
      EXPECT_TRUE(p >= 0 && p <= 1) << slot.entry->key;
    }
  }
  // An on/off setting is shown as a choice between two words, not as a number.
  const auto mute = yvex::row_value_text(UiLanguage::English, yvex::find_slot(store, "mute_unfocused"));
  EXPECT_EQ(mute.kind, yvex::RowValue::Kind::Options);
  EXPECT_EQ(mute.options, (std::vector<std::string>{"Off", "On"}));
}

TEST(UiTextHelpers, DeveloperRowsAndTheirNotice) {
  auto store = menu_store();
  // With the defaults no developer setting is active, so there are no rows, and without rows there
  // is no notice.
  EXPECT_TRUE(yvex::collect_dev_rows(store.slots).empty());
  EXPECT_FALSE(yvex::active_developer_settings(UiLanguage::English, {}));
  for (auto& slot : store.slots) {
    if (slot.entry->key == "invuln") yvex::set_current_value(slot, yvex::SettingValue::of_bool(true));
  }
  // Collected again after the change, since the first call saw the store before "invuln" was
  // switched on. This one setting gives one row.
  const auto rows = yvex::collect_dev_rows(store.slots);
  ASSERT_EQ(rows.size(), 1u);
  const auto notice = yvex::active_developer_settings(UiLanguage::English, rows);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->starts_with("Cheats on: ")) << *notice;
  EXPECT_EQ(yvex::group_title(UiLanguage::English, 7), "Touch controls");
}

}  // namespace
