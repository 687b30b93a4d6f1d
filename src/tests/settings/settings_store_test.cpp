/*
 * Runs the settings store, its change list and the port menu that sits on top of it through small
 * scenarios. Most tests build a store from a configuration, edit slots through find_slot, and then
 * read the outcome as slot values, as changes to save, as a new configuration or as a port.cfg on
 * disk. The menu tests wrap the same store in a menu state and drive it by row index or by card
 * item. References from find_slot point into the store, so the store has to outlive them.
 * Environment lookups and file dialogs are passed in as fakes, which keeps results independent of
 * the machine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "yvex_app/settings/menu_model.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"

namespace {

using yvex::SettingSlot;
using yvex::SettingsStore;
using yvex::SettingValue;
using yvex::ValueSource;

// Clearing given_texts keeps the typed default fields but drops the record of the texts that set
// them, so store_from_config sees no given text and the rows start with the Default source.
SettingsStore default_store() {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  return yvex::store_from_config(c);
}

const auto store_env = yvex_testkit::fake_env;

std::string text_of(const SettingsStore& s, std::string_view key) {
  return yvex::setting_value_text(yvex::find_slot(s, key).current);
}

// Records the requests in the order they come and gives the same preset answer to all three dialog
// kinds. While answer is empty, a call behaves like a dialog the user cancelled.
struct FakeDialogs : yvex::DialogService {
  std::optional<std::filesystem::path> answer;
  std::vector<yvex::FileDialog> shown;
  std::optional<std::filesystem::path> open_file(const yvex::FileDialog& d) override {
    shown.push_back(d);
    return answer;
  }
  std::optional<std::filesystem::path> pick_folder(const yvex::FileDialog& d) override {
    shown.push_back(d);
    return answer;
  }
  std::optional<std::filesystem::path> save_file(const yvex::FileDialog& d) override {
    shown.push_back(d);
    return answer;
  }
};

TEST(SettingsStore, BuiltFromDefaultsHasEveryRowUnchanged) {
  SettingsStore s = default_store();
  ASSERT_EQ(s.slots.size(), yvex::ENTRIES.size());
  for (std::size_t i = 0; i < s.slots.size(); ++i) {
    // Compares addresses, not contents: slot i must refer to row i of the table itself, so the two
    // lists share one order and a slot holds no copy of its row.
    EXPECT_EQ(s.slots[i].entry, &yvex::ENTRIES[i]);
    EXPECT_EQ(s.slots[i].source, ValueSource::Default);
    EXPECT_FALSE(s.slots[i].changed);
  }
  EXPECT_FALSE(s.show_developer);
  EXPECT_EQ(s.row_mode, 2);
  EXPECT_TRUE(yvex::changed_settings(s).empty());
}

TEST(SettingsStore, DeveloperRowsFromTheCommandLineShowDeveloperRows) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  // given_texts is not cleared here, so the recorded default texts are still present. The
  // developer rows must show because of the command line argument, as the defaults alone leave
  // them hidden in the test above.
  auto r = yvex::parse_command_line(c, std::vector<std::string>{"--seed", "5"});
  ASSERT_TRUE(r.ok());
  SettingsStore s = yvex::store_from_config(r.value());
  EXPECT_TRUE(s.show_developer);
  EXPECT_EQ(yvex::find_slot(s, "seed").source, ValueSource::CommandLine);
  EXPECT_EQ(yvex::find_slot(s, "seed").current.number, 5);
}

// step_value returns whether the value moved, and its last argument asks for wrapping past the
// end. What a step means depends on the row's kind, so the test goes through a number, a choice, a
// switch and a key list.
TEST(SettingsStore, SteppingByKind) {
  SettingsStore s = default_store();
  auto& vol = yvex::find_slot(s, "volume_master");
  EXPECT_FALSE(yvex::step_value(vol, 1, false));  // already at 100
  EXPECT_TRUE(yvex::step_value(vol, -1, false));
  EXPECT_EQ(vol.current.number, 95);
  // A step is 5 here, but from 98 it ends at 100 and not at 103, which would lie outside the row's
  // 0-100 range.
  yvex::set_current_value(vol, SettingValue::of_int(98));
  yvex::step_value(vol, 1, false);
  EXPECT_EQ(vol.current.number, 100);
  auto& scale = yvex::find_slot(s, "scale");
  yvex::step_value(scale, 1, false);
  EXPECT_EQ(scale.current.number, 2);
  auto& seed = yvex::find_slot(s, "seed");
  EXPECT_FALSE(yvex::step_value(seed, 1, false));
  // Scale stands at 2 in a range of 1-4, so false does not mean that the end was reached. With
  // wrapping asked for, a number row is left alone even in the middle of its range.
  EXPECT_FALSE(yvex::step_value(scale, 1, true));  // numbers do not wrap

  auto& stage = yvex::find_slot(s, "stage");  // no default: an empty first entry
  yvex::set_current_value(stage, SettingValue::of_text(SettingValue::Tag::Choice, "1"));
  EXPECT_TRUE(yvex::step_value(stage, -1, false));
  EXPECT_EQ(stage.current.text, "");
  EXPECT_FALSE(yvex::step_value(stage, -1, false));
  // "ex" is the last choice, so a wrapping step up comes round to the empty entry at the front.
  yvex::set_current_value(stage, SettingValue::of_text(SettingValue::Tag::Choice, "ex"));
  EXPECT_TRUE(yvex::step_value(stage, 1, true));
  EXPECT_EQ(stage.current.text, "");
  // The stage reader accepts file-like spellings that the list of choices does not contain, so
  // stepping needs a defined starting point for them.
  yvex::set_current_value(stage, SettingValue::of_text(SettingValue::Tag::Choice, "stage4a.std"));
  yvex::step_value(stage, 1, false);  // not in the list: as if at the first entry
  EXPECT_EQ(stage.current.text, "1");

  // The switch acts like a list of off and on: one step up turns it on, and a further wrapping
  // step comes round to off. A key list such as key_up has no order to step through and refuses.
  auto& fs = yvex::find_slot(s, "fullscreen");
  EXPECT_TRUE(yvex::step_value(fs, 1, false));
  EXPECT_TRUE(fs.current.on);
  EXPECT_TRUE(yvex::step_value(fs, 1, true));
  EXPECT_FALSE(fs.current.on);
  EXPECT_FALSE(yvex::step_value(yvex::find_slot(s, "key_up"), 1, true));
}

TEST(SettingsStore, ControlsPickAndSlide) {
  SettingsStore s = default_store();
  using I = yvex::ValueInput;
  auto& vol = yvex::find_slot(s, "volume_bgm");
  // After the kind, a ValueInput holds the picked index, the step amount and the slider position
  // from 0 to 1. The inputs in this test fill in just the part their kind needs.
  yvex::set_value_from_ui(vol, I{I::Slider, 0, 0, 0.5f}, {});
  EXPECT_EQ(vol.current.number, 50);
  auto& bright = yvex::find_slot(s, "brightness");
  // The slider position is scaled over the row's own range, 50-200 here: 50 + 0.5 * 150 = 125.
  yvex::set_value_from_ui(bright, I{I::Slider, 0, 0, 0.5f}, {});
  EXPECT_EQ(bright.current.number, 125);
  auto& fs = yvex::find_slot(s, "fullscreen");
  yvex::set_value_from_ui(fs, I{I::Pick, 1}, {});
  EXPECT_TRUE(fs.current.on);
  // For a switch, index 1 means on, and an index with no entry, such as 7, gives off instead of
  // being ignored.
  yvex::set_value_from_ui(fs, I{I::Pick, 7}, {});
  EXPECT_FALSE(fs.current.on);
  auto& filter = yvex::find_slot(s, "scale_filter");
  // The filter has three words, so index 9 names none of them and the slot reads "sharp". A slider
  // input then leaves it as it is, since a choice has no range to slide over.
  yvex::set_value_from_ui(filter, I{I::Pick, 9}, {});
  EXPECT_EQ(filter.current.text, "sharp");
  yvex::set_value_from_ui(filter, I{I::Slider, 0, 0, 1.0f}, {});
  EXPECT_EQ(filter.current.text, "sharp");
  auto& game_text = yvex::find_slot(s, "game_text");
  // The extra entries are counted after the row's own choices. Those fill indexes 0 and 1, so
  // index 2 is the first extra one, "de".
  std::vector<std::string> extra{"de"};
  yvex::set_value_from_ui(game_text, I{I::Pick, 2}, extra);
  EXPECT_EQ(game_text.current.text, "de");
  yvex::set_value_from_ui(vol, I{I::Step, 0, -2}, {});
  EXPECT_EQ(vol.current.number, 40);
}

// A change is a key with the text to save, or with no text when the saved line has to go because
// the value is back at the row default. Six slots are edited below and four changes come out: seed
// and game_dir are left out.
TEST(SettingsStore, ChangeListFollowsTheSavedValuesAndTheDefaults) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  yvex::set_from_text(c, ValueSource::PortCfg, "scale", yvex::setting_row("scale"), "3");
  yvex::set_from_text(c, ValueSource::PortCfg, "audio_buffer", yvex::setting_row("audio_buffer"), "512");
  yvex::set_from_text(c, ValueSource::Bundled, "game_dir", yvex::setting_row("game_dir"), "/opt/vh");
  SettingsStore s = yvex::store_from_config(c);
  EXPECT_TRUE(s.game_dir_found);

  auto& scale = yvex::find_slot(s, "scale");
  // The changed flag compares with the value the store was built with, 3, and not with the row
  // default. Going to 2 and back to 3 therefore leaves nothing to save.
  yvex::set_current_value(scale, SettingValue::of_int(2));
  yvex::set_current_value(scale, SettingValue::of_int(3));
  EXPECT_FALSE(scale.changed);  // back at its start value
  yvex::set_current_value(scale, SettingValue::of_int(1));  // the row default
  // An empty number is the default for audio_buffer, so the saved 512 must be removed and not
  // replaced by another number.
  yvex::set_current_value(yvex::find_slot(s, "audio_buffer"), SettingValue::of_int(std::nullopt));
  yvex::set_current_value(yvex::find_slot(s, "volume_se"), SettingValue::of_int(70));
  yvex::set_current_value(yvex::find_slot(s, "seed"), SettingValue::of_int(9));  // developer: never saved
  yvex::set_current_value(yvex::find_slot(s, "game_dir"), SettingValue::of_text(SettingValue::Tag::Path, "/x"));
  yvex::set_current_value(yvex::find_slot(s, "font"), SettingValue::of_text(SettingValue::Tag::Path, "fonts/a.ttf"));

  auto changes = yvex::changed_settings(s);
  ASSERT_EQ(changes.size(), 4u);
  // The list does not follow the order of the edits: volume_se was edited after audio_buffer and
  // still comes before it.
  EXPECT_EQ(changes[0], (yvex::SettingChange{"scale", std::nullopt}));
  EXPECT_EQ(changes[1], (yvex::SettingChange{"volume_se", "70"}));
  EXPECT_EQ(changes[2], (yvex::SettingChange{"audio_buffer", std::nullopt}));
  EXPECT_EQ(changes[3].first, "font");
  // A relative path is made absolute before it is saved, so the file does not depend on the folder
  // the program is started from. The current folder differs between runs, so the next check
  // compares just the end.
  EXPECT_TRUE(std::filesystem::path(*changes[3].second).is_absolute());
  EXPECT_TRUE(changes[3].second->ends_with("/fonts/a.ttf"));

  // Going back to a configuration turns slot values into typed fields, such as 70 into 0.7. Edited
  // rows carry the SettingsScreen source, while an untouched row like vsync keeps the one it had.
  yvex::PortConfig back = yvex::store_to_config(s);
  EXPECT_EQ(back.scale, 1u);
  EXPECT_FLOAT_EQ(back.volume_se, 0.7f);
  EXPECT_EQ(back.seed, 9);
  EXPECT_EQ(back.given_texts.at("volume_se").source, ValueSource::SettingsScreen);
  EXPECT_EQ(back.given_texts.at("vsync").source, ValueSource::Default);
  EXPECT_FALSE(back.audio_buffer);
}

TEST(SettingsStore, SavedChangesReadBackOnTheNextStart) {
  yvex_testkit::TempDir dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  {
    // The inner block closes the stream, so the text is on disk before load_settings reads it.
    // Binary mode keeps the line ends exact for the comparison further down.
    std::ofstream out(dir.path() / "port.cfg", std::ios::binary);
    out << "# mine\nScale = 2\nvolume_bgm = 40\n";
  }
  yvex::PortDirs dirs;
  dirs.config_dir = dir.path();
  const auto no_env = store_env({});
  SettingsStore s = yvex::store_from_config(yvex::load_settings(dirs, no_env));
  EXPECT_EQ(yvex::find_slot(s, "scale").source, ValueSource::PortCfg);

  yvex::TouchLayout layout = yvex::default_touch_layout();
  // Without an edit the layout's text would be empty, and there would be no layout line to test.
  layout.portrait[2].x = 0.5f;
  const std::string layout_text = yvex::touch_layout_text(layout, false);
  // The space in the folder name shows that a path is written and read back without quotes.
  const std::string folder = (dir.path() / "my saves").string();
  yvex::set_current_value(yvex::find_slot(s, "scale"), SettingValue::of_int(3));
  // 100 is the default, so saving drops the "volume_bgm = 40" line. The 1.0 seen after the second
  // load comes from the default and not from the file.
  yvex::set_current_value(yvex::find_slot(s, "volume_bgm"), SettingValue::of_int(100));
  yvex::set_current_value(yvex::find_slot(s, "touch_layout"), SettingValue::of_text(SettingValue::Tag::Text, layout_text));
  yvex::set_current_value(yvex::find_slot(s, "save_dir"), SettingValue::of_text(SettingValue::Tag::Path, folder));
  yvex::save_changed_settings(s);

  std::ifstream in(dir.path() / "port.cfg", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // The hand-written line stays; the row's own line follows it, so it wins when read again.
  EXPECT_EQ(text, "# mine\nScale = 2\nscale = 3\ntouch_layout = " + layout_text + "\nsave_dir = " + folder + "\n");
  yvex::PortConfig again = yvex::load_settings(dirs, no_env);
  EXPECT_EQ(again.scale, 3u);
  EXPECT_FLOAT_EQ(again.volume_bgm, 1.0f);
  EXPECT_TRUE(yvex::touch_layout_eq(again.touch_layout, layout));
  EXPECT_EQ(again.save_dir, std::filesystem::path(folder));
}

// set_current_value takes 9 without a range check. The value is refused later, when
// store_to_config parses it: that logs one message and leaves the default 1 in the field, and the
// conversion still finishes.
TEST(SettingsStore, StoreToConfigKeepsTheDefaultForARefusedValue) {
  SettingsStore s = default_store();
  yvex::set_current_value(yvex::find_slot(s, "scale"), SettingValue::of_int(9));
  yvex_testkit::LogCapture log;
  yvex::PortConfig c = yvex::store_to_config(s);
  EXPECT_EQ(c.scale, 1u);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"settings screen: scale=9: expected 1-4; ignored"});
}

TEST(SettingsStore, RowFilterPerScreen) {
  SettingsStore s = default_store();
  // Captures the store by reference, so later calls see the changes to show_developer and
  // row_mode.
  auto visible = [&](std::string_view key) { return yvex::row_visible(s, yvex::find_slot(s, key)); };
  EXPECT_FALSE(visible("game_dir"));
  EXPECT_FALSE(visible("touch_layout"));
  EXPECT_TRUE(visible("hitboxes"));
  EXPECT_TRUE(visible("screen_margin") == false);  // not in this build's platform mask
  EXPECT_FALSE(visible("seed"));
  s.show_developer = true;
  EXPECT_TRUE(visible("seed"));
  s.show_developer = false;
  // The row modes are not steps of one growing list: mode 0 hides both touch_opacity and hitboxes,
  // mode 1 shows touch_opacity, and the starting mode 2 shows hitboxes.
  s.row_mode = 0;
  EXPECT_FALSE(visible("touch_opacity"));
  EXPECT_FALSE(visible("hitboxes"));
  EXPECT_TRUE(visible("volume_master"));
  s.row_mode = 1;
  EXPECT_TRUE(visible("touch_opacity"));
  auto rows = yvex::visible_rows(s);
  EXPECT_EQ(rows.front(), "language");
}

TEST(SettingsStore, KeyCapture) {
  SettingsStore s = default_store();
  // pending names the row that waits for a key. A key that cannot be bound leaves it waiting,
  // while a bindable one ends the wait, whether or not the list changes.
  std::optional<std::string> pending = "key_shot";
  const auto space = *yvex::key_code("Space");
  yvex::capture_key_binding(pending, s, 62);  // F5: not bindable, still waiting
  EXPECT_EQ(pending, "key_shot");
  yvex::capture_key_binding(pending, s, space);
  EXPECT_FALSE(pending);
  EXPECT_EQ(text_of(s, "key_shot"), "KeyZ,Space");
  EXPECT_TRUE(yvex::find_slot(s, "key_shot").changed);
  // The row already holds Space. Adding it again would make a list that the key reader refuses as
  // a duplicate, so the text stays the same and the wait ends.
  pending = "key_shot";
  yvex::capture_key_binding(pending, s, space);
  EXPECT_EQ(text_of(s, "key_shot"), "KeyZ,Space");
  // Four keys are the most a row may hold, so a fifth one is dropped without replacing an earlier
  // key.
  yvex::set_current_value(yvex::find_slot(s, "key_up"),
                          SettingValue::of_text(SettingValue::Tag::Text, "KeyA,KeyB,KeyC,KeyD"));
  pending = "key_up";
  yvex::capture_key_binding(pending, s, space);
  EXPECT_EQ(text_of(s, "key_up"), "KeyA,KeyB,KeyC,KeyD");
  EXPECT_FALSE(pending);
}

TEST(SettingsStore, UiLanguageFollowsTheSettingThenTheSystem) {
  SettingsStore s = default_store();
  // The default setting is "auto", which asks the environment. The language part decides, so the
  // region and encoding after "ja" make no difference.
  EXPECT_EQ(yvex::ui_language(s.slots, store_env({{"LANG", "ja_JP.UTF-8"}})), yvex::UiLanguage::Japanese);
  EXPECT_EQ(yvex::ui_language(s.slots, store_env({{"LANGUAGE", "pt_BR:ru"}})), yvex::UiLanguage::English);
  EXPECT_EQ(yvex::ui_language(s.slots, store_env({{"LANG", "C"}})), yvex::UiLanguage::English);
  EXPECT_EQ(yvex::ui_language(s.slots, store_env({})), yvex::UiLanguage::English);
  yvex::set_current_value(yvex::find_slot(s, "language"), SettingValue::of_text(SettingValue::Tag::Choice, "ru"));
  EXPECT_EQ(yvex::ui_language(s.slots, store_env({{"LANG", "ja_JP"}})), yvex::UiLanguage::Russian);
}

TEST(SettingsStore, UiLanguageOfEverySettingWordAndSystemLanguage) {
  const struct {
    // The word goes into the slot unchecked, which is how an unknown one like "Ja" can reach
    // ui_language. It is then treated like "auto" and the system language decides.
    const char* setting;
    std::map<std::string, std::string> env;
    yvex::UiLanguage lang;
  } cases[] = {
      {"ja", {{"LANG", "ru_RU"}}, yvex::UiLanguage::Japanese},
      {"en", {{"LANG", "ja_JP"}}, yvex::UiLanguage::English},
      {"ru", {}, yvex::UiLanguage::Russian},
      {"auto", {{"LANGUAGE", "ja_JP"}}, yvex::UiLanguage::Japanese},
      {"auto", {{"LANGUAGE", "ru_RU.UTF-8:ja"}}, yvex::UiLanguage::Russian},
      {"auto", {{"LANGUAGE", "pt_BR:ja"}}, yvex::UiLanguage::English},  // only the first preference counts
      {"auto", {}, yvex::UiLanguage::English},
      {"auto", {{"LANGUAGE", ""}}, yvex::UiLanguage::English},
      {"Ja", {{"LANG", "ru"}}, yvex::UiLanguage::Russian},  // setting words are exact: this is not "ja"
  };
  for (const auto& c : cases) {
    SettingsStore s = default_store();
    yvex::set_current_value(yvex::find_slot(s, "language"), SettingValue::of_text(SettingValue::Tag::Choice, c.setting));
    EXPECT_EQ(yvex::ui_language(s.slots, store_env(c.env)), c.lang) << c.setting;
  }
}

TEST(SettingsStore, PickersStoreTheChosenPathOrNothing) {
  SettingsStore s = default_store();
  // Dialog texts are compared with English ones below. With "auto", ui_language would turn to the
  // environment to pick the language.
  yvex::set_current_value(yvex::find_slot(s, "language"), SettingValue::of_text(SettingValue::Tag::Choice, "en"));
  FakeDialogs dialogs;
  yvex::pick_font_file(dialogs, s, "font");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, yvex::setting_row("font").help);
  ASSERT_EQ(dialogs.shown[0].filters.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].filters[0].name, "fonts");
  EXPECT_EQ(dialogs.shown[0].filters[0].extensions, (std::vector<std::string>{"ttf", "otf", "ttc"}));
  // No answer was set, so the dialog counts as cancelled and must not mark the slot as changed.
  EXPECT_FALSE(yvex::find_slot(s, "font").changed);

  dialogs.answer = "/usr/share/sounds/sf2/gm.sf2";
  yvex::pick_font_file(dialogs, s, "soundfont");
  EXPECT_EQ(dialogs.shown[1].filters[0].name, "SoundFont");
  EXPECT_EQ(text_of(s, "soundfont"), "/usr/share/sounds/sf2/gm.sf2");
  EXPECT_TRUE(yvex::find_slot(s, "soundfont").changed);
}

TEST(SettingsStore, ValueLabelsComeFromTheRowWords) {
  const auto& stage = yvex::setting_row("stage");
  EXPECT_EQ(yvex::tr_value_label(yvex::UiLanguage::English, stage, "6a"), "Final A");
  // The empty text and "0" can have words of their own, so a missing label is reported as nullopt
  // and can be told from a real one.
  EXPECT_EQ(yvex::tr_value_label(yvex::UiLanguage::English, stage, ""), "Off");
  EXPECT_EQ(yvex::tr_value_label(yvex::UiLanguage::English, stage, "9"), std::nullopt);
  EXPECT_EQ(yvex::tr_value_label(yvex::UiLanguage::English, yvex::setting_row("audio_buffer"), "0"), "Auto");
}

// ---- the port menu's settings operations ----

yvex::MenuState menu_model() {
  yvex::MenuState m;
  // default_store leaves the row mode at 2, so it is set to 0 below. Tests that need other rows
  // change it themselves.
  m.store = default_store();
  m.store.show_developer = false;
  m.store.row_mode = 0;
  return m;
}

TEST(PortMenuSettings, TabsAndPageRows) {
  auto m = menu_model();
  // These are page ids in tab order, which is not numeric order. Page 7 has a tab in row mode 1
  // but not in mode 0.
  EXPECT_EQ(yvex::settings_page_tabs(m.store), (std::vector<std::uint8_t>{3, 2, 4, 1}));
  m.store.row_mode = 1;
  EXPECT_EQ(yvex::settings_page_tabs(m.store), (std::vector<std::uint8_t>{3, 2, 4, 7, 1}));
  EXPECT_EQ(yvex::page_row_indices(m.store, 4), (std::vector<std::string_view>{"color_filter", "brightness"}));
}

TEST(PortMenuSettings, ActivatingRowsAndTheTwoPressReset) {
  auto m = menu_model();
  // The tab is an index into the tab list, not a page id: tab 0 is page 3, whose rows are fetched
  // next.
  m.tab = 0;  // sound
  auto rows = yvex::page_row_indices(m.store, 3);
  auto& mute = yvex::find_slot(m.store, "mute_unfocused");
  // Looks the row up by key, so the test survives a new row order. A missing key would give
  // rows.size(), which is the index of the reset entry.
  const auto mute_index = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), "mute_unfocused") - rows.begin());
  yvex::activate_row(m, mute_index);
  EXPECT_FALSE(mute.current.on);
  yvex::set_current_value(yvex::find_slot(m.store, "volume_master"), SettingValue::of_int(10));

  // The index just past the last row is the reset entry. The first press arms it and the second,
  // with no other row in between, restores the page.
  yvex::activate_row(m, rows.size());
  EXPECT_TRUE(m.reset_armed);
  yvex::activate_row(m, mute_index);  // any row in between disarms
  EXPECT_FALSE(m.reset_armed);
  EXPECT_TRUE(mute.current.on);
  // Switches mute off again so that the reset has two values to restore: mute back to on and the
  // volume from 10 to 100.
  yvex::set_current_value(mute, SettingValue::of_bool(false));
  yvex::activate_row(m, rows.size());
  yvex::activate_row(m, rows.size());
  EXPECT_FALSE(m.reset_armed);
  EXPECT_TRUE(mute.current.on);
  EXPECT_EQ(yvex::find_slot(m.store, "volume_master").current.number, 100);
  EXPECT_EQ(m.selected_row, rows.size());
  yvex::activate_row(m, rows.size() + 5);
  EXPECT_EQ(m.selected_row, rows.size() + 5);
}

// page_action takes a signed step and page_key_action a press. Both return an action for the
// caller to carry out, or nothing when the menu changed its own state or had no move to make.
TEST(PortMenuSettings, CardItemsGiveTheirActions) {
  auto m = menu_model();
  using A = yvex::PortMenuAction;
  using Item = yvex::PortMenuItem;
  m.options.hitbox_mode = 2;
  // Stepping stops at modes 0 and 2, while a press goes round, from 2 back to 0.
  EXPECT_FALSE(yvex::page_action(m, Item::Hitboxes, 1));
  EXPECT_EQ(yvex::page_key_action(m, Item::Hitboxes)->hitbox_mode, 0);
  m.options.hitbox_mode = 0;
  EXPECT_FALSE(yvex::page_action(m, Item::Hitboxes, -1));
  m.options.hitbox_mode = 1;
  auto a = yvex::page_action(m, Item::Hitboxes, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, A::kHitboxes);
  EXPECT_EQ(a->hitbox_mode, 2);

  // The volume is edited directly in the store, from 100 to 95, so there is no action left for the
  // caller.
  EXPECT_FALSE(yvex::page_action(m, Item::Volume, -1));
  EXPECT_EQ(yvex::find_slot(m.store, "volume_master").current.number, 95);
  EXPECT_FALSE(yvex::page_key_action(m, Item::Volume));

  static constexpr yvex::SpeedOption kChoices[] = {{1, 2}, {1, 1}, {2, 1}};
  m.options.speed_choices = kChoices;
  m.options.speed = yvex::SpeedOption{1, 1};
  // A step of 5 from the middle choice is cut to the last one, 2/1. From there a further step
  // gives no action.
  auto s = yvex::page_action(m, Item::Speed, 5);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, A::kSpeed);
  EXPECT_EQ(s->speed, (yvex::SpeedOption{2, 1}));
  m.options.speed = yvex::SpeedOption{2, 1};
  EXPECT_FALSE(yvex::page_action(m, Item::Speed, 1));

  EXPECT_EQ(yvex::page_key_action(m, Item::Resume)->kind, A::kResume);
  EXPECT_EQ(yvex::page_key_action(m, Item::Screenshot)->kind, A::kScreenshot);
  EXPECT_EQ(yvex::page_key_action(m, Item::TouchLayout)->kind, A::kTouchLayout);
  // Starts from a scrolled page to show that opening the settings moves it back to the top. This
  // happens in the menu state, so no action comes back.
  m.scroll_offset = 40;
  EXPECT_FALSE(yvex::page_key_action(m, Item::Settings));
  EXPECT_TRUE(m.settings_open);
  EXPECT_EQ(m.scroll_offset, 0);
  EXPECT_TRUE(m.scroll_reset_requested);
  // Quit gives no action yet: it asks for confirmation first and moves the focus to its item.
  EXPECT_FALSE(yvex::page_key_action(m, Item::Quit));
  EXPECT_EQ(m.confirmation, yvex::ConfirmKind::Quit);
  EXPECT_EQ(m.focused, Item::Quit);
}

TEST(PortMenuSettings, VisibleTextsSnappingAndGroups) {
  auto m = menu_model();
  auto texts = yvex::visible_row_texts(m);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), (std::pair<std::string_view, std::string>{"language", "auto"}));
  const float stops[] = {0, 40, 80, 120};
  // 70 is nearer to 80 than to 40. At 60 both are 20 away and the lower one wins. The last stop
  // acts as an end mark and not as a target: 200 gives 80, and a list with a single stop gives 0.
  EXPECT_EQ(yvex::nearest_value(stops, 70), 80);
  EXPECT_EQ(yvex::nearest_value(stops, 60), 40);
  EXPECT_EQ(yvex::nearest_value(stops, 200), 80);
  const float one[] = {5};
  EXPECT_EQ(yvex::nearest_value(one, 5), 0);
  EXPECT_TRUE(yvex::concat3({}, {}, {}).empty());
  const yvex::PortMenuItem a[] = {yvex::PortMenuItem::Resume}, b[] = {yvex::PortMenuItem::Quit};
  EXPECT_EQ(yvex::concat3(a, {}, b), (std::vector<yvex::PortMenuItem>{yvex::PortMenuItem::Resume, yvex::PortMenuItem::Quit}));
}

}  // namespace
