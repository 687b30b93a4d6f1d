/*
 * Runs the launcher's Settings tab through real GUI passes with no renderer and checks what each
 * pass leaves in the state. A SettingsRig holds the state and its GUI context; a test feeds SDL
 * events into it, runs a pass, then reads targets, focus, setting values and scroll positions.
 * Order matters: targets and layout are those of the last pass, so a change to the store or the
 * focus shows there after another pass. Key waits take their press as the event arrives, while
 * opening a row takes a pass. The last cases look at Dear ImGui's internal windows to see whether
 * a new result line was scrolled into view.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "launcher_rig.hpp"
#include "yvex_app/launcher/gamepad.hpp"
#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/launcher/translations.hpp"
#include "yvex_app/translations/job.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/save_files.hpp"
#include "yvex_testkit/virtual_pad.hpp"
#include "yvex_testkit/zip_writer.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

// A launcher state with its GUI context and no renderer, on its Settings tab.
struct SettingsRig {
  // Declared before the state, so it is destroyed after it: the folder still exists while the
  // state is torn down.
  yvex_testkit::TempDir dir{"settings-tab"};
  std::unique_ptr<LauncherState> s;
  // The adjust callback runs after the folders are set and before the state is built, so it can
  // replace the folders as well as apply settings from a chosen source.
  explicit SettingsRig(const std::function<void(PortConfig&)>& adjust = {}) {
    PortConfig config = new_config();
    config.dirs.config_dir = dir.path() / "cfg";
    config.dirs.save_dir = dir.path() / "cfg";
    if (adjust) adjust(config);
    s = launcher_start_state(config);
    s->gui.context = new_launcher_context(s->store, false);
    apply_theme(*s->gui.context, 32, false);
    s->window_input = new_gui_window_input(1);
    // Reports each environment variable as unset, so results that read this hook do not depend on
    // the machine running the test.
    s->env = [](std::string_view) { return std::optional<std::string>(); };
    s->fixed_frame_seconds = 1.0f / 60;  // the toolkit's clock goes by the passes
  }
  // Runs before the members are destroyed. Dear ImGui keeps its current context in a global
  // pointer, which would otherwise be left pointing at the context that goes away with s.
  ~SettingsRig() { ImGui::SetCurrentContext(nullptr); }
  // One complete pass at the given window size. The returned action is what the launcher asks its
  // caller to do, such as quitting; nullopt means that no input turned into an action.
  std::optional<AppAction> pass(std::uint32_t w = 1024, std::uint32_t h = 768) {
    return launcher_pass(*s, w, h, {0, 0, 0, 0}, 1);
  }
  // Feeds a press with no matching release. A row waiting for a key takes it here, inside input; a
  // press that moves the focus or activates a row takes effect in the next pass.
  void key(SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    s->input(e);
  }
  std::string value(std::string_view key) const { return setting_value_text(find_slot(s->store, key).current); }
  // Replaces the text and keeps the rest of the current value. The text is not checked here, which
  // lets tests store lists that do not parse.
  void set(std::string_view key, std::string text) {
    SettingSlot& slot = find_slot(s->store, key);
    SettingValue v = slot.current;
    v.text = std::move(text);
    set_current_value(slot, std::move(v));
  }
  // Position in the target list of the last pass, or -1 if the target was not there. Tests compare
  // positions to check the order of rows on the tab.
  std::ptrdiff_t target_at(const FocusTarget& t) const {
    const auto it = std::find(s->targets.begin(), s->targets.end(), t);
    return it == s->targets.end() ? -1 : it - s->targets.begin();
  }
};

FocusTarget settings_row(std::string_view key) { return FocusTarget{FocusTarget::Kind::Row, key, 0}; }

void settings_write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(SettingsTab, PagesListTheirRowsAndDeveloperPagesVanish) {
  SettingsRig rig;
  auto& store = rig.s->store;
  store.show_developer = false;
  for (std::uint8_t page = 0; page < kSettingsPageCount; ++page) {
    for (std::size_t i : settings_page_rows(store, page)) EXPECT_NE(store.slots[i].entry->key, "game_dir");
  }
  // A page whose rows are all developer rows shows nothing (no heading: no row at all) until
  // the toggle is on.
  std::optional<std::uint8_t> dev_page;
  for (std::uint8_t page = 0; page < kSettingsPageCount && !dev_page; ++page) {
    // The any flag keeps a page without rows from counting as a developer page, since all would
    // stay true for it. game_dir is skipped because the page lists leave it out.
    bool any = false, all = true;
    for (const auto& slot : store.slots) {
      if (slot.entry->flags.page != page || slot.entry->key == "game_dir") continue;
      any = true;
      all = all && slot.entry->flags.developer;
    }
    if (any && all) dev_page = page;
  }
  ASSERT_TRUE(dev_page);
  EXPECT_TRUE(settings_page_rows(store, *dev_page).empty());
  store.show_developer = true;
  const auto rows = settings_page_rows(store, *dev_page);
  ASSERT_FALSE(rows.empty());
  rig.pass();
  EXPECT_GE(rig.target_at(settings_row(store.slots[rows.front()].entry->key)), 0);
  // The toggle alone does not touch the targets; the pass after it rebuilds them without the row.
  store.show_developer = false;
  rig.pass();
  EXPECT_LT(rig.target_at(settings_row(store.slots[rows.front()].entry->key)), 0);
}

TEST(SettingsTab, SavesSectionStandsBetweenTheFirstTwoPages) {
  SettingsRig rig;
  rig.pass();
  const auto exp = rig.target_at(FocusTarget::of(FocusTarget::Kind::SavesExport));
  const auto imp = rig.target_at(FocusTarget::of(FocusTarget::Kind::SavesImport));
  const auto cfg = rig.target_at(FocusTarget::of(FocusTarget::Kind::SavesCfg));
  ASSERT_GE(exp, 0);
  EXPECT_EQ(imp, exp + 1);
  EXPECT_EQ(cfg, exp + 2);
  const auto& store = rig.s->store;
  // Rows of page 0 come before the export button and the first row of page 1 after the port.cfg
  // button, which puts the saves section between the two pages.
  for (std::size_t i : settings_page_rows(store, 0)) EXPECT_LT(rig.target_at(settings_row(store.slots[i].entry->key)), exp);
  const auto language = settings_page_rows(store, 1);
  ASSERT_FALSE(language.empty());
  EXPECT_GT(rig.target_at(settings_row(store.slots[language.front()].entry->key)), cfg);
  // More comes last: Developer, then Reset.
  const auto dev = rig.target_at(FocusTarget::of(FocusTarget::Kind::Developer));
  EXPECT_EQ(rig.target_at(FocusTarget::of(FocusTarget::Kind::Reset)), dev + 1);
  // With Reset at dev + 1, a list of dev + 2 entries means that Reset is the last target.
  EXPECT_EQ(static_cast<std::size_t>(dev + 2), rig.s->targets.size());
  EXPECT_FALSE(any_invalid_setting(store));
}

TEST(SettingsTab, ResetAsksThenResetsAlsoByTouch) {
  // Touch hides the focus highlight, so this mode checks that a pass does not take the hidden
  // highlight for the user having left the Reset row.
  for (const FocusMode mode : {FocusMode::Keys, FocusMode::Touch}) {
    SettingsRig rig;
    auto& s = *rig.s;
    rig.pass();
    const std::string before = rig.value("vsync");
    // Moves vsync off its starting value, so that the final comparison can tell a real reset from
    // one that did nothing.
    ASSERT_TRUE(step_value(find_slot(s.store, "vsync"), 1, true));
    ASSERT_NE(rig.value("vsync"), before);
    s.focus_mode = mode;
    s.focus = FocusTarget::of(FocusTarget::Kind::Reset);
    (void)saves_actions(s, *s.focus);
    // The first activation only arms the question, and it has to survive this pass because the
    // focus is still on Reset. The second activation does the reset and disarms it.
    rig.pass();
    EXPECT_TRUE(s.reset_armed) << static_cast<int>(mode);
    EXPECT_EQ(reset_label(UiLanguage::English, s.reset_armed), "Reset to defaults?");
    (void)saves_actions(s, *s.focus);
    rig.pass();
    EXPECT_FALSE(s.reset_armed);
    EXPECT_EQ(rig.value("vsync"), before) << static_cast<int>(mode);
  }
  EXPECT_EQ(reset_label(UiLanguage::English, false), "Reset to defaults…");
  // Moving off the row cancels the question.
  SettingsRig rig;
  rig.s->focus = FocusTarget::of(FocusTarget::Kind::Reset);
  (void)saves_actions(*rig.s, *rig.s->focus);
  rig.s->focus = FocusTarget::of(FocusTarget::Kind::Developer);
  rig.pass();
  EXPECT_FALSE(rig.s->reset_armed);
}

TEST(SettingsTab, GameTextOffersInstalledLanguagesAndTheMissingOne) {
  SettingsRig rig;
  auto& s = *rig.s;
  // Two packs share the language de, and the pt pack has no title. The language is offered once
  // under the title of the first de pack, and pt appears as its bare code.
  s.installed_packs = {InstalledPack{std::nullopt, "de1", "de", "Deutsch", "", {}, false},
                 InstalledPack{std::nullopt, "de2", "de", "Anders", "", {}, false},
                 InstalledPack{std::nullopt, "ja1", "ja", "日本語", "", {}, false},
                 InstalledPack{std::nullopt, "pt1", "pt", "", "", {}, false}};
  struct Case {
    std::string value;
    std::vector<std::string> labels;
  };
  // The installed ja pack adds no entry in any of these cases. A current value without a pack,
  // such as fr, is added at the end with a note, so the row can still show what is set.
  const Case cases[] = {
      {"", {"de — Deutsch", "pt"}},
      {"ja", {"de — Deutsch", "pt"}},
      {"follow", {"de — Deutsch", "pt"}},
      {"de", {"de — Deutsch", "pt"}},
      {"fr", {"de — Deutsch", "pt", "fr (not installed: original text)"}},
  };
  for (const auto& c : cases) {
    rig.set("game_text", c.value);
    std::vector<std::string> labels;
    for (const auto& e : game_text_extras(s, UiLanguage::English)) labels.push_back(e.label);
    EXPECT_EQ(labels, c.labels) << c.value;
  }
  // The row offers them as values and takes one.
  rig.set("game_text", "fr");
  const auto extras = game_text_extras(s, UiLanguage::English);
  const RowValue chooser = row_value_text(UiLanguage::English, find_slot(s.store, "game_text"), extras);
  EXPECT_NE(std::find(chooser.options.begin(), chooser.options.end(), "de — Deutsch"), chooser.options.end());
}

TEST(SettingsTab, SelectorZoneAndProvenance) {
  EXPECT_EQ(selector_value_width(20, 300, 262), 80);  // a narrow row keeps 80 points
  // Between the extremes the width follows the row: 600 gives 188, while doubling the row to 1200
  // adds just 42 more, to 230.
  EXPECT_EQ(selector_value_width(20, 600, 262), 188);
  EXPECT_EQ(selector_value_width(20, 1200, 262), 230);

  SettingsRig rig([](PortConfig& c) {
    (void)apply_named_setting(c, ValueSource::Env, "scale", "2");
    (void)apply_named_setting(c, ValueSource::Env, "game_dir", "/tmp/a");
    (void)apply_named_setting(c, ValueSource::CommandLine, "volume_master", "40");
    (void)apply_named_setting(c, ValueSource::PortCfg, "vsync", "off");
  });
  auto& store = rig.s->store;
  const auto text = [&](std::string_view key) {
    const auto p = row_provenance(find_slot(store, key), UiLanguage::English);
    return p ? p->text : std::string("-");
  };
  EXPECT_EQ(text("scale"), "set by YVEX_SCALE");
  // The variable for game_dir is YVEX_DIR, not a name built from the key as YVEX_SCALE is. On the
  // command line underscores become dashes, as in --volume-master and --game-dir.
  EXPECT_EQ(text("game_dir"), "set by YVEX_DIR");
  EXPECT_EQ(text("volume_master"), "set by --volume-master");
  EXPECT_EQ(text("vsync"), "port.cfg");
  // A setting still at its default has no provenance at all, which the lambda above shows as "-".
  EXPECT_EQ(text("fullscreen"), "-");
  set_current_value(find_slot(store, "scale"), SettingValue::of_int(3));
  EXPECT_EQ(text("scale"), "changed");  // beats the environment

  SettingsRig cli([](PortConfig& c) { (void)apply_named_setting(c, ValueSource::CommandLine, "game_dir", "/tmp/b"); });
  EXPECT_EQ(row_provenance(find_slot(cli.s->store, "game_dir"), UiLanguage::English)->text, "set by --game-dir");
}

TEST(SettingsTab, InstalledPacksFromBothFoldersOnlyWhenTheKeyChanges) {
  yvex_testkit::TempDir dir("settings-packs");
  const fs::path cfg = dir.path() / "cfg", game = dir.path() / "game";
  // This pack gives no id, so its folder name serves as one. The folders with an empty language,
  // no language, broken TOML or bytes that are not UTF-8 must all be left out of the list.
  settings_write(cfg / "packs" / "en_full" / "pack.toml", "language = \"en\"\ntitle = \"English\"\ncoverage = 87\n");
  settings_write(cfg / "packs" / "empty_lang" / "pack.toml", "language = \"\"\n");
  settings_write(cfg / "packs" / "no_lang" / "pack.toml", "title = \"x\"\n");
  settings_write(cfg / "packs" / "broken" / "pack.toml", "language = \"de\n[[[");
  settings_write(cfg / "packs" / "bad_bytes" / "pack.toml", "language = \"\xff\xfe\"\n");
  // An explicit id wins over the folder name. The coverage is a string here, not a number, so the
  // pack is listed without a coverage.
  settings_write(cfg / "packs" / "named" / "pack.toml", "id = \"mine\"\nlanguage = \"de\"\ncoverage = \"87%\"\n");
  // An import's build folder and the aside of the pack it replaces are not listed.
  settings_write(cfg / "packs" / ".lang_de.new" / "pack.toml", "language = \"de\"\n");
  settings_write(cfg / "packs" / ".lang_de.old" / "pack.toml", "language = \"de\"\n");
  // A link in the configuration folder's packs is listed, but not as managed here.
  fs::create_directory_symlink(cfg / "packs" / "en_full", cfg / "packs" / "zz_link");
  const std::string toml = "language = \"ru\"\ncoverage = 87.0\nrevision = \"3\"\n";
  const std::vector<std::uint8_t> bytes(toml.begin(), toml.end());
  // The manifest sits at the root of the archive. Its id comes from the file name without .zip, so
  // ru.full.zip becomes ru.full.
  const yvex_testkit::RawZipEntry entries[] = {yvex_testkit::raw_stored_entry("pack.toml", bytes)};
  const auto zip = yvex_testkit::write_raw_zip(entries);
  fs::create_directories(game / "packs");
  std::ofstream(game / "packs" / "ru.full.zip", std::ios::binary)
      .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));

  const auto rows = scan_pack_rows(cfg, game);
  // Three from the configuration folder, en_full, mine and zz_link, and then the archive from the
  // game folder. The configuration folder's packs come first.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, "en_full");
  EXPECT_EQ(rows[0].coverage, 87.0);
  // Managed means a real folder inside the configuration folder's packs: neither the link there
  // nor the archive in the game folder counts.
  EXPECT_TRUE(rows[0].managed);
  EXPECT_EQ(rows[1].id, "mine");
  EXPECT_EQ(rows[1].coverage, std::nullopt);
  EXPECT_EQ(rows[2].id, "zz_link");
  EXPECT_FALSE(rows[2].managed);
  EXPECT_EQ(rows[3].id, "ru.full");
  EXPECT_EQ(rows[3].coverage, 87.0);
  EXPECT_EQ(rows[3].revision, "3");
  EXPECT_FALSE(rows[3].managed);

  // The state starts on a folder that does not exist, so it has no packs yet. The folders are
  // switched afterwards, and draw_pack_info has to notice that on its own.
  SettingsRig rig([&](PortConfig& c) { c.dirs.config_dir = dir.path() / "none"; });
  auto& s = *rig.s;
  s.store.dirs.config_dir = cfg;
  rig.set("game_dir", game.string());
  draw_pack_info(s);
  EXPECT_EQ(s.installed_packs.size(), 4u);
  settings_write(cfg / "packs" / "later" / "pack.toml", "language = \"fr\"\n");
  draw_pack_info(s);
  EXPECT_EQ(s.installed_packs.size(), 4u);  // unchanged key: no rescan
  // A new game folder changes the key and forces a rescan. The archive drops out and "later" comes
  // in, so the count stays 4; the language at index 1 is what shows that the scan ran.
  rig.set("game_dir", (dir.path() / "elsewhere").string());
  draw_pack_info(s);
  ASSERT_EQ(s.installed_packs.size(), 4u);  // the configuration folder's packs, now with "later"
  EXPECT_EQ(s.installed_packs[1].language, "fr");
}

TEST(SettingsTab, KeyCaptionsAndConflicts) {
  const std::pair<std::string_view, std::string_view> captions[] = {
      {"KeyW", "W"},       {"Digit1", "1"},          {"ArrowUp", "Up"},       {"Numpad8", "Num8"},
      {"NumpadEnter", "NumEnter"}, {"Escape", "Esc"}, {"ShiftLeft", "LShift"}, {"ControlRight", "RCtrl"},
      {"Enter", "Enter"},  {"Space", "Space"}};
  for (const auto& [name, caption] : captions) {
    const auto code = key_code(name);
    ASSERT_TRUE(code) << name;
    EXPECT_EQ(key_caption(*code), caption) << name;
  }
  // Code 0 stands for no named key and still gets a printable caption.
  EXPECT_EQ(key_caption(0), "?");

  SettingsRig rig;
  // KeyZ is also the default of key_shot, so the two rows now share a key and each must name the
  // other in its note.
  rig.set("key_bomb", "KeyZ,KeyX");
  const auto rows = settings_page_rows(rig.s->store, static_cast<std::uint8_t>(SettingsPage::Keyboard));
  const auto lists = key_row_lists(rig.s->store, rows);
  // The lists, labels and notes all follow the order of rows: the note at index r belongs to
  // rows[r], and its text is the label of the row that shares a key with it.
  std::vector<std::vector<std::size_t>> wide;
  for (const auto& l : lists) wide.emplace_back(l.begin(), l.end());
  std::vector<std::string> labels;
  for (std::size_t i : rows) labels.emplace_back(entry_texts(rig.s->store.slots, rig.s->store.slots[i].entry->key, UiLanguage::English).label);
  const auto notes = shared_binding_notes(wide, labels);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto key = rig.s->store.slots[rows[r]].entry->key;
    if (key == "key_shot") EXPECT_EQ(notes[r], "Bomb");
    else if (key == "key_bomb") EXPECT_EQ(notes[r], "Shot");
    else EXPECT_EQ(notes[r], "") << key;
  }
  // A text that does not parse counts as empty.
  rig.set("key_shot", "KeyZ,NotAKey");
  // Index 4 is the key_shot row. The valid KeyZ in the text is lost along with the bad name: one
  // unknown key empties the whole list.
  EXPECT_TRUE(key_row_lists(rig.s->store, rows)[4].empty());
  EXPECT_TRUE(check_slot_value(find_slot(rig.s->store, "key_shot")));
  EXPECT_EQ(tr_value_label(UiLanguage::English, setting_row("key_shot"), "none"), "Not bound");
}

TEST(SettingsTab, KeyCaptureTakesThePressAndNothingElse) {
  SettingsRig rig;
  auto& s = *rig.s;
  rig.pass();
  // Enter on a key row opens it.
  s.focus = settings_row("key_shot");
  rig.key(SDL_SCANCODE_RETURN);
  rig.pass();
  ASSERT_EQ(s.key_capture, std::optional<std::string>("key_shot"));
  // Three keys are stored while the row waits, so that the next accepted key is the fourth, the
  // most a row holds.
  rig.set("key_shot", "KeyZ,KeyA,KeyB");
  struct Step {
    SDL_Scancode code;
    bool repeat;
    std::string value;
    bool waiting;
  };
  const Step steps[] = {
      {SDL_SCANCODE_NUMLOCKCLEAR, false, "KeyZ,KeyA,KeyB", true},  // no row can hold it
      {SDL_SCANCODE_C, true, "KeyZ,KeyA,KeyB", true},              // a repeat is swallowed
      {SDL_SCANCODE_C, false, "KeyZ,KeyA,KeyB,KeyC", false},       // the fourth key
  };
  for (const auto& st : steps) {
    rig.key(st.code, st.repeat);
    // Checked before the pass: the press is handled as the event arrives. The pass afterwards then
    // has to return no action, which shows that the key did not also reach the navigation.
    EXPECT_EQ(rig.value("key_shot"), st.value);
    EXPECT_EQ(s.key_capture.has_value(), st.waiting);
    EXPECT_EQ(rig.pass(), std::nullopt);
  }
  // Full: opening and pressing changes nothing.
  s.key_capture = "key_shot";
  rig.key(SDL_SCANCODE_D);
  EXPECT_EQ(rig.value("key_shot"), "KeyZ,KeyA,KeyB,KeyC");
  // A key the row holds ends the wait unchanged.
  s.key_capture = "key_bomb";
  rig.key(SDL_SCANCODE_X);
  EXPECT_FALSE(s.key_capture);
  EXPECT_EQ(rig.value("key_bomb"), "KeyX");
  // Escape on an open row closes it, is bound like any key, and does not quit.
  s.key_capture = "key_pause";
  rig.set("key_pause", "none");
  rig.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(s.key_capture);
  EXPECT_EQ(rig.value("key_pause"), "Escape");
  // With no row waiting, Escape asks to quit. Here the press was already used up by the binding,
  // so the following pass must stay quiet.
  EXPECT_EQ(rig.pass(), std::nullopt);
  // Presets.
  s.key_capture = "key_up";
  // A preset also closes an open wait; otherwise the next press would be added to the freshly
  // written list.
  apply_key_preset(s, true);
  EXPECT_FALSE(s.key_capture);
  EXPECT_EQ(rig.value("key_up"), "KeyW,ArrowUp,Numpad8");
  apply_key_preset(s, false);
  EXPECT_EQ(rig.value("key_shot"), "KeyZ");
  EXPECT_EQ(rig.value("key_focus"), "ShiftLeft,ShiftRight");
}

TEST(SettingsTab, PadCaptureBindsTheLowestNewButtonWithinTenSeconds) {
  SettingsRig rig;
  auto& s = *rig.s;
  const MonoInstant t0 = MonoClock::now();
  // Times are given in seconds from t0 and passed in, so the ten-second limit is tested without
  // waiting.
  const auto at = [&](double sec) { return t0 + std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double>(sec)); };
  const auto rows = settings_page_rows(s.store, static_cast<std::uint8_t>(SettingsPage::Gamepad));
  EXPECT_TRUE(pad_rows_at_defaults(pad_row_lists(s.store, rows)));

  // A pad "+" ends a key wait.
  s.key_capture = "key_shot";
  start_pad_capture(s, "pad_shot", t0);
  EXPECT_FALSE(s.key_capture);
  pad_capture_frame(s, 1u << 8, at(1));  // Select cannot be bound
  EXPECT_TRUE(s.pad_capture);
  pad_capture_frame(s, (1u << 8) | (1u << 12), at(2));  // nor a d-pad direction
  EXPECT_TRUE(s.pad_capture);
  pad_capture_frame(s, (1u << 8) | 0b11, at(3));  // South and East: South, the lower
  EXPECT_FALSE(s.pad_capture);
  EXPECT_EQ(rig.value("pad_shot"), "South");  // held already: no change
  start_pad_capture(s, "pad_shot", at(4));
  // A frame with nothing held comes first, because South and East were down in the last frame and
  // a button counts only when newly pressed. East in the next frame is then a new press.
  pad_capture_frame(s, 0, at(4.5));
  pad_capture_frame(s, 0b10, at(5));
  EXPECT_EQ(rig.value("pad_shot"), "South,East");
  EXPECT_FALSE(pad_rows_at_defaults(pad_row_lists(s.store, rows)));
  apply_pad_defaults(s);
  EXPECT_TRUE(pad_rows_at_defaults(pad_row_lists(s.store, rows)));

  // The countdown and the time-out.
  const std::pair<double, std::uint32_t> counts[] = {{0, 10}, {0.5, 10}, {1.0, 10}, {1.5, 9}, {9.2, 1}, {12, 1}};
  for (const auto& [elapsed, shown] : counts) EXPECT_EQ(pad_capture_seconds_left(elapsed), shown) << elapsed;
  start_pad_capture(s, "pad_bomb", t0);
  pad_capture_frame(s, 0, at(9.9));
  EXPECT_TRUE(s.pad_capture);
  // South is pressed in the very frame that reaches the limit. The time-out wins, and pad_bomb
  // keeps East.
  pad_capture_frame(s, 0b1, at(10));
  EXPECT_FALSE(s.pad_capture);
  EXPECT_EQ(rig.value("pad_bomb"), "East");
  EXPECT_EQ(pad_row_label(UiLanguage::English, setting_row("pad_shot")), "Shot");
}

TEST(SettingsTab, VirtualPadBindsOnTheGamepadPage) {
  // Declared before the rig and so destroyed after it: the virtual pad outlasts the launcher state
  // that has it open.
  yvex_testkit::VirtualPads pads;
  SDL_Joystick* j = pads.attach("pad of the tab");
  ASSERT_TRUE(j) << SDL_GetError();
  SettingsRig rig;
  auto& s = *rig.s;
  s.pads = init_gamepads();
  ASSERT_TRUE(s.pads->pads);
  // SDL_JoystickUpdate turns the virtual button states into events, and the loop hands these to
  // the launcher. A button set without a following pump is not seen by the state.
  const auto pump = [&] {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) (void)s.pad_event(e);
  };
  pump();
  rig.pass();
  // Enter on the Bomb row starts the wait; East is held then, so only a new press counts.
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  pump();
  s.focus = settings_row("pad_bomb");
  rig.key(SDL_SCANCODE_RETURN);
  rig.pass();
  ASSERT_TRUE(s.pad_capture);
  EXPECT_EQ(s.pad_capture->first, "pad_bomb");
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  pump();
  EXPECT_EQ(rig.pass(), std::nullopt);  // South binds, and does not act as Z
  EXPECT_FALSE(s.pad_capture);
  // South is added behind the default East. East was held since before the wait began and was not
  // taken as an answer.
  EXPECT_EQ(rig.value("pad_bomb"), "East,South");
  EXPECT_EQ(s.focus, settings_row("pad_bomb"));
  // Both buttons are released before the next wait, so that neither can interfere with it.
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 0);
  pump();
  // Escape ends a pad wait and goes no further.
  rig.key(SDL_SCANCODE_RETURN);
  rig.pass();
  ASSERT_TRUE(s.pad_capture);
  rig.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(s.pad_capture);
  EXPECT_EQ(rig.pass(), std::nullopt);
}

TEST(SettingsTab, ScrollFadesAndTheFocusScroll) {
  // The area runs from y 100 to 300, 200 points high, and the content height and offset below are
  // to be read against that.
  const ScreenRect r{0, 100, 400, 300};
  struct Case {
    float content, offset;
    bool above, below;
  };
  // Half a point of overflow or offset is ignored: content of 200.5 shows no fade while 201 does,
  // and an offset of 0.6 shows the upper one. At offset 200 the content of 400 is at its end, and
  // a negative offset counts as the top.
  const Case cases[] = {{200, 0, false, false}, {200.5f, 0, false, false}, {201, 0, false, true},
                        {400, 0.5f, false, true}, {400, 0.6f, true, true}, {400, 200, true, false},
                        {400, -5, false, true}};
  for (const auto& c : cases) {
    const auto [above, below] = scroll_fades_shown({r, c.content, c.offset});
    EXPECT_EQ(above, c.above) << c.content << " " << c.offset;
    EXPECT_EQ(below, c.below) << c.content << " " << c.offset;
  }
  // Down through the whole tab at a small window: the body scrolls to keep the focus in view,
  // and the compact layout shows the folder row inside the tab.
  SettingsRig rig;
  auto& s = *rig.s;
  rig.pass(800, 200);
  EXPECT_TRUE(s.compact_layout);
  EXPECT_GE(rig.target_at(FocusTarget::of(FocusTarget::Kind::Folder)), 0);
  const std::size_t n = s.targets.size();
  // Two more presses than there are targets: the focus stops at the last one instead of wrapping,
  // so the extra presses do no harm and it must end on Reset.
  for (std::size_t i = 0; i < n + 2; ++i) {
    rig.key(SDL_SCANCODE_DOWN);
    rig.pass(800, 200);
  }
  EXPECT_EQ(s.focus, FocusTarget::of(FocusTarget::Kind::Reset));
  ImGuiContext& g = *s.gui.context;
  float scrolled = 0;
  for (ImGuiWindow* w : g.Windows) scrolled = std::max(scrolled, w->Scroll.y);
  EXPECT_GT(scrolled, 1000);
}


namespace {

// The Settings tab's scrolled body as the last pass left it.
ImGuiWindow* settings_body(const LauncherState& s) {
  for (ImGuiWindow* w : s.gui.context->Windows) {
    if (std::string_view(w->Name).find("launcher tab body 0") != std::string_view::npos) return w;
  }
  return nullptr;
}

// The wheel turned up over the body far enough to reach its top, as a user scrolls away.
void wheel_to_top(SettingsRig& rig) {
  SDL_Event e{};
  // The pointer has to be over the body first, because the wheel scrolls the window under the
  // pointer. Both events are only fed in here; the passes that the caller runs afterwards do the
  // scrolling.
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 900;
  e.motion.y = 300;
  rig.s->input(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 400;
  rig.s->input(e);
}

}  // namespace

// The saves section's result line appears under its buttons, below the window's edge once the
// keys have brought the last button just into view: it comes into view when it is new, and the
// user can scroll away from it afterwards.
TEST(SettingsTab, ASavesResultComesIntoViewOnce) {
  SettingsRig rig;
  yvex_testkit::ScriptedDialogs dialogs;
  rig.s->dialogs = &dialogs;
  auto& s = *rig.s;
  const std::uint32_t w = 1024, h = 500;
  rig.pass(w, h);
  const FocusTarget cfg = FocusTarget::of(FocusTarget::Kind::SavesCfg);
  // Going down to the last saves button makes the tab scroll just far enough to show it, which
  // leaves it at the lower edge of the body.
  while (s.focus != cfg) {
    rig.key(SDL_SCANCODE_DOWN);
    rig.pass(w, h);
    ASSERT_LT(s.targets.size(), 10000u);
  }
  rig.pass(w, h);
  // Two steps back up reach Export without moving the view, since that button is already visible.
  rig.key(SDL_SCANCODE_UP);
  rig.pass(w, h);
  rig.key(SDL_SCANCODE_UP);
  rig.pass(w, h);
  ASSERT_EQ(s.focus, FocusTarget::of(FocusTarget::Kind::SavesExport));
  ImGuiWindow* body = settings_body(s);
  ASSERT_TRUE(body);
  const float bottom = body->InnerRect.Max.y;
  const auto before = yvex_launcher_rig::area_of(s, cfg);
  ASSERT_TRUE(before);
  // Precondition of the test: with the button's lower edge this close to the body's, the result
  // line could not be seen without scrolling.
  ASSERT_GT(before->y1, bottom - 20);  // nothing of the line would show under it

  // The scripted dialog answers the export with this path, so Z on Export runs through to its
  // result in the one pass.
  dialogs.answers.push_back(rig.dir.path() / "s.zip");
  rig.key(SDL_SCANCODE_Z);
  rig.pass(w, h);
  ASSERT_EQ(s.saves_message.kind, SavesMessage::Kind::Info) << s.saves_message.text;
  // Further passes let the new line be laid out and the scroll that follows from it take effect.
  rig.pass(w, h);
  rig.pass(w, h);
  const auto after = yvex_launcher_rig::area_of(s, cfg);
  ASSERT_TRUE(after);
  ImGui::SetCurrentContext(s.gui.context.get());
  const float line = measure_text(s.saves_message.text, 14, GuiFamily::Proportional).height;
  // The line sits directly under the buttons, so the button's lower edge plus the line's height
  // must fit inside the body.
  EXPECT_LE(after->y1 + line, settings_body(s)->InnerRect.Max.y);

  // Scrolled away, the line stays where the user left it.
  wheel_to_top(rig);
  for (int i = 0; i < 3; ++i) rig.pass(w, h);
  EXPECT_LT(settings_body(s)->Scroll.y, 1.0f);
}

// A translation job's end shows its line near the end of the Language page: the line comes into
// view once, with the home folder in its error as "~"; a successful listing adds no line.
TEST(SettingsTab, ATranslationJobsEndComesIntoViewOnce) {
  SettingsRig rig;
  auto& s = *rig.s;
  // Supplies a fixed HOME and nothing else, so that the shortening of the path to "~" can be
  // checked against known text.
  s.env = [](std::string_view name) {
    return name == "HOME" ? std::optional<std::string>("/home/al") : std::optional<std::string>();
  };
  const std::uint32_t w = 1024, h = 500;
  rig.pass(w, h);
  rig.pass(w, h);
  ImGuiWindow* body = settings_body(s);
  ASSERT_TRUE(body);
  EXPECT_LT(body->Scroll.y, 1.0f);
  const FocusTarget load{FocusTarget::Kind::Action, "tr_load", 0};
  ASSERT_TRUE(yvex_launcher_rig::area_of(s, load));
  ASSERT_GT(yvex_launcher_rig::area_of(s, load)->y0, body->InnerRect.Max.y);  // far down the tab
  {
    // The job is shared with its worker, so it is changed under the mutex. The raised generation
    // is what tells the tab that something is new, and the block ends the lock before the passes
    // read the job.
    std::lock_guard lock(s.translations->job->mutex);
    TranslationJob& j = s.translations->job->job;
    j.outcome = JobOutcome{JobOutcome::Failed{"de", "/home/al/.config/yvex/packs/.de.new: No space left on device"}};
    ++j.generation;
  }
  rig.pass(w, h);
  rig.pass(w, h);
  rig.pass(w, h);
  // Built from the same job state that the tab shows. The failure carries the language code and a
  // path under /home/al, so the text becomes "de: ~/.config/…".
  const JobLineView line = translation_job_line(UiLanguage::English, pack_job_state(s.translations->job), s.env);
  EXPECT_EQ(line.text, "de: ~/.config/yvex/packs/.de.new: No space left on device");
  ImGui::SetCurrentContext(s.gui.context.get());
  const float line_h = measure_text(line.text, 15, GuiFamily::Proportional).height;
  const auto button = yvex_launcher_rig::area_of(s, load);
  ASSERT_TRUE(button);
  // The button must still be visible above its line: scrolling so far that only the line shows
  // would fail here.
  EXPECT_GT(button->y0, settings_body(s)->InnerRect.Min.y);
  EXPECT_LE(button->y1 + line_h, settings_body(s)->InnerRect.Max.y);

  wheel_to_top(rig);
  for (int i = 0; i < 3; ++i) rig.pass(w, h);
  EXPECT_LT(settings_body(s)->Scroll.y, 1.0f);

  // The list arriving raises the generation but brings nothing into view.
  {
    std::lock_guard lock(s.translations->job->mutex);
    TranslationJob& j = s.translations->job->job;
    // The earlier failure is still in the job when the list arrives, so this also checks that an
    // old line is not brought into view again just because the generation went up.
    j.server_list = std::vector<ServerTranslation>{};
    ++j.generation;
  }
  for (int i = 0; i < 3; ++i) rig.pass(w, h);
  EXPECT_LT(settings_body(s)->Scroll.y, 1.0f);
}
