/*
 * Checks the translated texts of the user interface: choosing a language from a locale name,
 * looking up texts by key or dotted id, parsing translation documents, and the contents of the
 * Japanese and Russian tables. The English texts in UI and ENTRIES are the reference; the helpers
 * turn them into dotted ids and placeholder lists, and the table tests hold the loaded
 * translations against those. Two long lists pin English wording, so rewording a listed text means
 * changing it there too. Loaded tables are shared: load_translations hands out the same object for
 * a language again and again, also to several threads at once.
 */
#include "yvex_app/settings/i18n.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "yvex/fatal.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_ui/wrap.hpp"

using namespace yvex;

namespace {

// Gathers a table's ids in a std::set, whose sorted order std::set_difference needs on both of its
// inputs. The order in which the table itself iterates therefore does not matter to the
// comparison.
std::set<std::string> ids_of(const TranslationTable& table) {
  std::set<std::string> out;
  for (const auto& [id, text] : table) out.insert(id);
  return out;
}

// A unit written as a word (" frames", " Hz") is translated; a sign ("%", "×") is not.
bool unit_is_word(std::string_view unit) {
  // Setting bit 0x20 folds ASCII capitals onto small letters, so 'H' (0x48) becomes 'h' (0x68) and
  // one range check serves both cases. A '%' stays 0x25, below 'a'. The UTF-8 bytes of "×" stay
  // outside the range whether char is signed (negative) or unsigned (above 'z'). One letter
  // anywhere is enough, and a unit without letters, or with no characters at all, is not a word.
  return std::any_of(unit.begin(), unit.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// Every id the English tables give a text for: the UI rows, the page headings and each
// settings row's texts, word unit and value words.
std::set<std::string> english_ids() {
  // The ids are built with the same prefixes that tr_lookup is asked for: "ui.", "group." and
  // "entry.". Being a set, it merges equal ids silently, so a key used twice in UI would not show
  // here; UiTableKeysAreUnique looks for that.
  std::set<std::string> ids;
  for (const UiString& row : UI) ids.insert("ui." + std::string(row.key));
  // Pages are numbered from 0 up to kSettingsPageCount, and settings_page_key gives the word used
  // in the id, as in "group.touch". A new page therefore asks for a heading in both translation
  // documents.
  for (std::uint8_t page = 0; page < kSettingsPageCount; ++page) {
    ids.insert("group." + std::string(settings_page_key(page)));
  }
  for (const SettingEntry& row : ENTRIES) {
    // For the row "scale" the base is "entry.scale", and the fields below append to it:
    // "entry.scale.label", "entry.scale.summary", "entry.scale.help". These three are expected for
    // each row, whatever kind of value it holds.
    const std::string base = "entry." + std::string(row.key);
    for (const char* field : {".label", ".summary", ".help"}) ids.insert(base + field);
    // Only a word unit asks for a ".unit" id. A document that gives one for a sign unit ends up
    // with an id that is not in this set and is reported as extra.
    if (unit_is_word(row.unit)) ids.insert(base + ".unit");
    // The stored value itself is the last part of the id, not its shown text: the value "3/4" of
    // replay_rate gives "entry.replay_rate.words.3/4". Renaming a stored value therefore renames
    // the id that both documents must carry.
    for (const ValueWord& word : row.words) ids.insert(base + ".words." + std::string(word.value));
  }
  return ids;
}

// The "{name}" placeholders of a text, in order.
std::vector<std::string> placeholders(std::string_view text) {
  // A vector keeps repeats, so a text that uses a placeholder twice differs from one that uses it
  // once. The braces stay in the result, which makes a failure message show the placeholder as it
  // is written in the text.
  std::vector<std::string> out;
  // The next search starts one character after the last opening brace, not after its closing one.
  // For "{a{b}" this gives both "{a{b}" and "{b}", so a stray brace in a translation shows up as a
  // difference.
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    // With no closing brace left, no later opening brace can have one either, so the search ends
    // here and the unfinished piece is not counted.
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open, close - open + 1));
  }
  // The order is alphabetical, not the order in the text, because a translation may need another
  // word order. "Could not save {name}: {err}" gives {err}, {name}, and so does a translation that
  // names the error first.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// The language code has to be a whole part of the name: "ja" followed by nothing, '-' or '.' is
// Japanese, while "jav" only begins with it and "-ja" has it in the wrong place. Letter case is
// ignored ("RU_ru", "Ja.UTF-8"), '_' and '@' end the code as well, and what follows it has no
// effect. Names of other languages, such as "pt-BR", give English.
TEST(UiLanguage, FromLocaleName) {
  const struct {
    const char* name;
    UiLanguage lang;
  } cases[] = {
      {"ja-JP", UiLanguage::Japanese},   {"RU_ru", UiLanguage::Russian},
      {"ja", UiLanguage::Japanese},      {"jav", UiLanguage::English},
      {"-ja", UiLanguage::English},      {"", UiLanguage::English},
      {"en@variant", UiLanguage::English}, {"Ja.UTF-8", UiLanguage::Japanese},
      {"ru_RU.UTF-8", UiLanguage::Russian}, {"ru@petr1708", UiLanguage::Russian},
      {"C", UiLanguage::English},        {"pt-BR", UiLanguage::English},
  };
  // The locale name is added to the message because the failed comparison itself shows just the
  // two languages, not which row of the table they came from.
  for (const auto& c : cases) EXPECT_EQ(ui_language_from_locale(c.name), c.lang) << c.name;
}

// Covers both ways to a text. tr takes the bare key of a UI row and finds its English text itself;
// tr_lookup takes the full dotted id and has the caller supply the English text, which is how
// settings rows and page headings are translated.
TEST(Tr, LooksUpByKeyWithEnglishFallback) {
  EXPECT_EQ(tr(UiLanguage::English, "play"), "Play");
  // The placeholders come back unfilled: tr returns the template, and putting in the name and the
  // error is left to the caller.
  EXPECT_EQ(tr(UiLanguage::English, "save_failed"), "Could not save {name}: {err}");
  EXPECT_EQ(tr(UiLanguage::Japanese, "play"), "プレイ");
  EXPECT_EQ(tr(UiLanguage::Russian, "save_failed"), "Не удалось сохранить {name}: {err}");
  // The game's title is the same in Japanese as in English. The document still has to carry the
  // id, because BothDocumentsCarryExactlyTheEnglishIds accepts no gaps.
  EXPECT_EQ(tr(UiLanguage::Japanese, "launcher_title"), "Vesperhollow");

  // For English the caller's text is returned as it is, even though UI has "Play" for this key. No
  // table may be loaded on this path, since load_translations refuses English with a Panic.
  EXPECT_EQ(tr_lookup(UiLanguage::English, "ui.play", "fallback"), "fallback");
  EXPECT_EQ(tr_lookup(UiLanguage::Japanese, "ui.no_such_id", "Fallback"), "Fallback");
  // The row "scale" is not among the word units listed in BothDocumentsCarryExactlyTheEnglishIds,
  // so the documents hold no unit id for it and the sign passed in comes back.
  EXPECT_EQ(tr_lookup(static_cast<UiLanguage>(2), "entry.scale.unit", "×"), "×");
  // Values other than the three fall to the Russian table.
  EXPECT_EQ(tr_lookup(static_cast<UiLanguage>(7), "ui.play", "Play"), "Играть");
  EXPECT_EQ(tr_lookup(UiLanguage::Russian, "group.touch", "Touch controls"), "Сенсорное управление");
  EXPECT_EQ(tr_lookup(UiLanguage::Japanese, "entry.language.words.auto", "System"), "システムに合わせる");
  // The unset value's id ends in the dot and is the "" key of the row's words.
  EXPECT_EQ(tr_lookup(UiLanguage::Japanese, "entry.touch_layout.words.", "Default"), "初期配置");
  EXPECT_EQ(tr_lookup(UiLanguage::Russian, "entry.player.words.", "Default"), "По умолчанию");
  // Here the expected text equals the fallback, so the sign must stay as it is in Russian, whether
  // it comes from the table or from the caller.
  EXPECT_EQ(tr_lookup(UiLanguage::Russian, "entry.replay_rate.words.3/4", "¾×"), "¾×");
}

// Pins the wording against accidental changes. Many of these keys, "developer" among them, are
// also listed in EnglishTextsAreTheQuotedOnes, so rewording such a text means editing its UI row
// and both lists. Others, such as "st_failures", are listed only here.
TEST(Tr, EnglishTextsTheScreensShow) {
  // The screens name these texts themselves: labels, hints and notes as they appear.
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"developer", "Developer"},
      {"developer_hint", "show cheats and tools (used for this run only, never saved)"},
      {"select_folder_first", "select the game folder first"},
      {"fix_values", "fix the marked values"},
      {"game_folder", "Game folder:"},
      {"bundled", "bundled"},
      {"bundled_note", "This build uses its own bundled game files; a folder chosen here is used for this run only."},
      {"no_files", "no files"},
      {"dat_found", "game files found"},
      {"starting", "Starting the game…"},
      {"waiting_hint", "hold for settings"},
      {"help_tab_replays", "Your recorded replays: watch, export or delete one."},
      {"help_tab_stats", "Play time, runs, clears and spell cards from your save folder."},
      {"choose_folder", "Choose game folder…"},
      {"help_error_back", "Back to the launcher settings."},
      {"help_error_quit", "Close the launcher."},
      {"last_failed", "The last run ended with an error:"},
      {"update_notes", "What is new"},
      {"update_install", "Update"},
      {"update_installing", "Installing… the launcher closes now and the game starts again when the update is in."},
      {"update_fail_sums", "The release has no checksum for the installer; use Download."},
      {"update_fail_hash", "The download does not match its SHA-256 checksum and was deleted."},
      {"update_cancelled", "The update was cancelled."},
      {"quit_title", "Quit to title…"},
      {"retry_title", "Give up and retry…"},
      {"quit_ask", "Quit to title?"},
      {"retry_ask", "Give up and retry?"},
      {"quit_note", "This run ends here. Its replay is not saved."},
      {"retry_note", "This run starts again from the beginning. Its replay is not saved."},
      {"quit_do", "Quit to title"},
      {"help_resume", "Close this menu and return to the stage."},
      {"help_screenshot", "Save a PNG picture of the paused game."},
      {"help_settings", "Sound, display, accessibility and language options."},
      {"help_touch_layout", "Move and resize the touch controls."},
      {"help_speed", "Game speed: slow motion for practice, or the replay speed."},
      {"help_retry", "Give up this run and start it again."},
      {"help_quit", "End this run and go back to the title screen."},
      {"help_keep", "Go back to the pause menu."},
      {"hint_move", "move"},
      {"hint_change", "change"},
      {"hint_select", "select"},
      {"hint_tabs", "tabs"},
      {"hint_quit", "quit"},
      {"use_default", "Default"},
      {"replay_paused", "Paused"},
      {"saves_hint", "Scores, replays and game options in one zip, with your settings; an import keeps a zip of the current files first."},
      {"saves_export", "Export saves…"},
      {"saves_import", "Import saves…"},
      {"saves_port_cfg", "Also import the settings"},
      {"saves_port_cfg_hint", "port.cfg rows from the zip; off by default, as folder paths in it may not fit this device"},
      {"tr_installed", "Installed:"},
      {"tr_none", "no translation installed: the game shows the original Japanese text"},
      {"tr_load", "Show the languages"},
      {"tr_loading", "Loading the language list…"},
      {"tr_filter", "filter"},
      {"tr_install", "Download"},
      {"tr_up_to_date", "up to date"},
      {"keys_press", "press a key…"},
      {"keys_add", "add a key"},
      {"keys_wasd", "WASD + J / K / L"},
      {"keys_hint", "Click a key to remove it. A key in two rows sends both inputs. F1–F12 and Alt stay port keys."},
      {"pad_add", "add a button"},
      {"pad_hint", "While every row is at its default, the game maps the pad with yvex.cfg and its in-game Key Config, as before. Change a row and these rows map the pad instead: yvex.cfg's pad buttons and its Shot Slow option no longer apply. The d-pad always steers. Select opens the port menu."},
      {"slow_motion", "Speed"},
      {"slow_nosave", "Slow motion was used: score.dat and replays are not saved until the game is restarted."},
      {"rp_import", "Import replays…"},
      {"rp_sort_date", "Date"},
      {"rp_sort_score", "Score"},
      {"rp_hint", "The replays in the save folder. Drop .rpy files on this window to import them."},
      {"rp_drop", "Drop to import the replays"},
      {"rp_practice", "practice"},
      {"rp_no_save", "No save folder: replays cannot be imported"},
      {"rp_video_hint", "Renders the replay with its music and sound effects into an .mp4 or .mkv file (needs ffmpeg)."},
      {"rp_video_scale", "Size"},
      {"rp_video_inputs", "Input display"},
      {"rp_video_hitboxes", "Hitboxes"},
      {"rp_video_save", "Save as…"},
      {"tab_stats", "Stats"},
      {"st_off", "Play statistics are off (Game data › Play statistics): new runs are not recorded."},
      {"st_no_save", "No save folder: nothing is recorded."},
      {"st_none", "No runs recorded yet; every game from now on is."},
      {"st_by_pair", "Runs by character and difficulty"},
      {"st_shot", "Character"},
      {"st_best", "Best score"},
      {"st_per_stage", "Deaths and bombs per stage"},
      {"st_failed", "Most failed spell cards"},
      {"st_failures", "Failed"},
      {"st_capture_rate", "Captured / attempts"},
      {"st_last", "Last 20 runs"},
      {"st_mode_story", "Game"},
      {"st_end_menu", "finished"},
      {"st_end_ending", "ending"},
      {"st_end_retry", "retry"},
      {"st_end_quit", "window closed"},
      {"st_end_none", "unfinished"},
      {"st_cards", "Spell card history (captured / attempts)"},
      {"st_all", "All characters"},
      {"st_cards_all", "Show cards never attempted"},
      {"st_story", "Game"},
      {"st_practice", "Spell practice"},
      {"st_empty", "None yet"},
      {"st_cleared", "All clear"},
      {"st_clears", "Clear flags"},
      {"st_clears_hint", "A / B: final stage A or B cleared; * also without continues."},
  };
  // The comparison is of the whole text, so the kind of ellipsis, the dots and the letter case
  // count. A changed text fails its own row and the loop goes on; a key that is gone from UI makes
  // tr throw a Panic, which ends the test at that row.
  for (const auto& c : cases) EXPECT_EQ(tr(UiLanguage::English, c.key), c.text) << c.key;
}

// A key that is not in UI is treated as a programming error: tr throws a Panic instead of
// returning a fallback. That differs from tr_lookup, which answers an unknown id with the text it
// was given.
TEST(Tr, UnknownKeyIsFatal) {
  try {
    (void)tr(UiLanguage::English, "no_such_key");
    // Reached only when tr returned normally. FAIL records the failure and leaves the test, and
    // without it a tr that stopped throwing would pass unnoticed.
    FAIL() << "no fatal error";
  } catch (const Panic& e) {
    // The message must name the missing key, so the exception is caught by hand; EXPECT_THROW
    // would check its type but not its text. EXPECT_STREQ compares the characters, where EXPECT_EQ
    // on two char pointers would compare addresses.
    EXPECT_STREQ(e.what(), "i18n: no UI string no_such_key");
  }
  // English has no translation document, its texts being the UI and ENTRIES tables themselves.
  // Code that works with any language has to deal with English before it asks for a table.
  EXPECT_THROW((void)load_translations(UiLanguage::English), Panic);
}

// Keys have to be unique because a lookup by key can return one text only, and the set in
// english_ids would hide the second row.
TEST(Tr, UiTableKeysAreUnique) {
  std::set<std::string_view> keys;
  for (const UiString& row : UI) {
    // insert returns a pair whose second part is false when the key was already there, so the row
    // reported is the repeated one, not the first.
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_FALSE(row.text.empty()) << row.key;
  }
}

// Compares in both directions, so an id that was added, removed or renamed in the English tables
// fails until both documents follow. The word units are checked first because they decide which
// ".unit" ids the documents must have.
TEST(Translations, BothDocumentsCarryExactlyTheEnglishIds) {
  std::vector<std::string_view> word_units;
  for (const SettingEntry& row : ENTRIES) {
    if (unit_is_word(row.unit)) word_units.push_back(row.key);
  }
  // The keys are listed in the order of ENTRIES, so moving one of these rows past another also
  // fails here. With five such rows, each document has to carry five ".unit" ids. A new row with a
  // word unit belongs in this list and needs a translated unit in both documents.
  EXPECT_EQ(word_units, (std::vector<std::string_view>{"screen_margin", "audio_buffer", "stage_frame",
                                                       "present_hz", "test_frames"}));
  const std::set<std::string> english = english_ids();
  for (UiLanguage lang : {UiLanguage::Japanese, UiLanguage::Russian}) {
    const std::set<std::string> ids = ids_of(load_translations(lang));
    std::vector<std::string> missing, extra;
    // First the English ids that the document lacks, then, with the arguments swapped, the
    // document's ids that English does not have. If a key is renamed from "a" to "b" in UI alone,
    // "ui.b" is missing and "ui.a" is extra.
    std::set_difference(english.begin(), english.end(), ids.begin(), ids.end(),
                        std::back_inserter(missing));
    std::set_difference(ids.begin(), ids.end(), english.begin(), english.end(),
                        std::back_inserter(extra));
    // front() on an empty vector would be undefined, but the streamed part of a gtest assertion is
    // evaluated only when the assertion fails, and then there is at least one element. Just the
    // first id is named, so several gaps may take several runs to fill.
    EXPECT_TRUE(missing.empty()) << static_cast<int>(lang) << " lacks " << missing.front();
    EXPECT_TRUE(extra.empty()) << static_cast<int>(lang) << " has extra " << extra.front();
  }
}

// A placeholder that was lost or misspelt in a translation would leave a value out of the text or
// show the braces to the user. Order does not count, as the helper sorts.
TEST(Translations, KeepThePlaceholders) {
  const TranslationTable& ja = load_translations(UiLanguage::Japanese);
  const TranslationTable& ru = load_translations(UiLanguage::Russian);
  for (const UiString& row : UI) {
    // The UI rows are compared with their English text. at() expects the id to be present, which
    // the test of the document ids establishes separately for both languages.
    const std::string id = "ui." + std::string(row.key);
    EXPECT_EQ(placeholders(ja.at(id)), placeholders(row.text)) << id;
    EXPECT_EQ(placeholders(ru.at(id)), placeholders(row.text)) << id;
  }
  // This loop goes over the whole Japanese table, so page headings and settings rows are covered
  // too; for them the two translations are compared with each other. It also keeps blank texts out
  // of both documents.
  for (const auto& [id, text] : ja) {
    EXPECT_EQ(placeholders(text), placeholders(ru.at(id))) << id;
    EXPECT_FALSE(text.empty()) << id;
    EXPECT_FALSE(ru.at(id).empty()) << id;
  }
}

TEST(Translations, BuiltOnceUnderConcurrentFirstUse) {
  // The elements start as null, so a thread that stored no address would fail the comparison at
  // the end.
  std::array<const TranslationTable*, 4> seen{};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own element, so the writes need no lock. The index is captured by
    // value because the loop goes on changing its own copy; the array is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&seen, i] { seen[i] = &load_translations(UiLanguage::Russian); });
  }
  // Joining makes the stored addresses visible to this thread before they are read. It is also
  // required before the vector is destroyed, since destroying a thread that is still joinable ends
  // the program.
  for (auto& t : threads) t.join();
  // Equal addresses mean that one table was built and shared. This is what lets other code keep a
  // reference to a table instead of a copy.
  for (const auto* table : seen) EXPECT_EQ(table, &load_translations(UiLanguage::Russian));
}

// Table names and keys are joined with dots: "label" under [entry.scale] becomes
// "entry.scale.label", and a key above the first table header, like "top", has no prefix. Comments
// leave no entry.
TEST(ParseTranslationFile, FlattensTablesIntoDottedIds) {
  const auto table = parse_translation_file(R"(
# comment
top = "t"
[ui]
b = "B"
a = "A"
[entry.scale]
label = "L"
[entry.scale.words]
"" = "unset"
"1/2" = "half"
)");
  // ASSERT, not EXPECT, because the lines below read the table, which exists only when parsing
  // succeeded. On failure the error chain tells why.
  ASSERT_TRUE(table.ok()) << table.error().chain();
  // Copied into a std::map so that the comparison does not depend on how the table stores or
  // orders its entries.
  const std::map<std::string, std::string> sorted(table->begin(), table->end());
  EXPECT_EQ(sorted, (std::map<std::string, std::string>{{"top", "t"},
                                                         {"ui.a", "A"},
                                                         {"ui.b", "B"},
                                                         {"entry.scale.label", "L"},
                                                         {"entry.scale.words.", "unset"},
                                                         {"entry.scale.words.1/2", "half"}}));

  // A quoted key with a dot meets the same id as a nested table; the later one wins.
  const auto twice = parse_translation_file("\"a.b\" = \"quoted\"\n[a]\nb = \"nested\"\n");
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice->size(), 1u);
  // The quoted key is written first in this document and its text is still the one kept, so
  // "later" is not about the order of the lines.
  EXPECT_EQ(twice->at("a.b"), "quoted");
  EXPECT_TRUE(parse_translation_file("").ok());
}

// Two kinds of refusal: documents that are not well formed, including a key given twice in one
// table, and well-formed ones with a value that is not text. The second kind names the full dotted
// id, such as ui.sub.flag, so that a translator can find the entry.
TEST(ParseTranslationFile, RefusesBrokenDocumentsAndOtherValues) {
  const struct {
    // The message is checked at its start and its end, which leaves the middle open. For the list
    // under ui.list, the way the array is printed between "is" and "expected text" is not fixed.
    const char* document;
    const char* starts;
    const char* ends;
  } cases[] = {
      {"[ui\nplay = \"x\"", "i18n table", ""},
      {"a = \"x\"\na = \"y\"", "i18n table", ""},
      {"a = \"unterminated", "i18n table", ""},
      {"n = 3", "i18n: n is 3, expected text", ""},
      {"[ui]\nlist = [1, 2]", "i18n: ui.list is ", ", expected text"},
      {"[ui.sub]\nflag = true", "i18n: ui.sub.flag is true, expected text", ""},
  };
  for (const auto& c : cases) {
    const auto table = parse_translation_file(c.document);
    // Stops at the first document that is wrongly accepted, because error() on the next line is
    // meaningful only for a failed result.
    ASSERT_FALSE(table.ok()) << c.document;
    const std::string text = table.error().chain();
    EXPECT_TRUE(text.starts_with(c.starts)) << text;
    EXPECT_TRUE(text.ends_with(c.ends)) << text;
  }
}

TEST(Translations, JapaneseTextsWrapIntoWholePhrases) {
  // Kinsoku seen from outside: no line of a wrapped Japanese text starts with closing
  // punctuation or a small kana, and none ends with an opening bracket.
  const std::string_view no_start[] = {"。", "、", "）", "」", "』", "ー", "…", "ゃ", "っ", "ッ", "：", "？", "！"};
  const std::string_view no_end[] = {"（", "「", "『", "【"};
  std::size_t broken = 0;
  for (const auto& [id, text] : load_translations(UiLanguage::Japanese)) {
    const auto phrases = yvex_ui::wrap_text(text);
    std::string joined;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      joined += phrases[i];
      // The first phrase is exempt, as the start of the text is not a place where the wrapping
      // chose to break.
      for (auto c : no_start) EXPECT_FALSE(i > 0 && phrases[i].starts_with(c)) << id << ": " << phrases[i];
      // In the same way the last phrase may end with an opening bracket, because no break follows
      // it.
      for (auto c : no_end) EXPECT_FALSE(i + 1 < phrases.size() && phrases[i].ends_with(c)) << id << ": " << phrases[i];
    }
    // Wrapping may only cut. Joined again, the phrases must give the text byte for byte, so no
    // space or mark gets lost at a break.
    EXPECT_EQ(joined, text) << id;
    // The comparison counts as 0 or 1, so this adds up the texts that were cut at least once.
    broken += phrases.size() > 1;
  }
  // Guards the checks above: if wrap_text returned each text whole, there would be no breaks to
  // examine and the loop would pass without testing anything.
  EXPECT_GT(broken, 300u) << "most Japanese texts have more than one phrase";
}

// The English texts the settings, shell, input, port menu, launcher, replays, packs, importer and
// update screens quote word for word; a rewording here is a rewording of what the user reads.
TEST(UiStrings, EnglishTextsAreTheQuotedOnes) {
  struct Quoted {
    std::string_view key, text;
  };
  // Templates are quoted with their placeholders unfilled. The list works in one direction: a UI
  // row that is not quoted here goes unnoticed, so a new text needs its own line to be pinned.
  static constexpr Quoted kQuoted[] = {
      {"back", "Back"},
      {"bundled", "bundled"},
      {"bundled_note", "This build uses its own bundled game files; a folder chosen here is used for this run only."},
      {"cancel", "Cancel"},
      {"change", "Change…"},
      {"changed", "changed"},
      {"cheats_nosave", "Cheats on: {list}. Scores and replays are not saved."},
      {"choose_folder", "Choose game folder…"},
      {"copy_report", "Copy report"},
      {"dat_found", "game files found"},
      {"dat_missing", "game files missing: the folder needs yvex.dat or yvex.pak, and lyrix.dat or lyrix.pak for the music"},
      {"dev_active", "Developer settings active: {list}"},
      {"developer", "Developer"},
      {"developer_hint", "show cheats and tools (used for this run only, never saved)"},
      {"device_keyboard", "Keyboard"},
      {"device_touch", "Touch"},
      {"dismiss", "Dismiss"},
      {"err_damaged", "yvex.dat could not be read: it is damaged, or it is not from Vesperhollow."},
      {"err_denied", "The port may not read this folder: check its permissions or choose another folder."},
      {"err_details", "Details"},
      {"err_missing", "The game files were not found: choose the folder that holds yvex.dat and lyrix.dat."},
      {"fix_values", "fix the marked values"},
      {"folder_hint", "folder with yvex.dat or yvex.pak"},
      {"game_folder", "Game folder:"},
      {"help_choose_folder", "Pick the folder that holds yvex.dat or yvex.pak, then start again."},
      {"help_error_back", "Back to the launcher settings."},
      {"help_error_quit", "Close the launcher."},
      {"help_keep", "Go back to the pause menu."},
      {"help_play", "Start the game with these settings."},
      {"help_quit", "End this run and go back to the title screen."},
      {"help_reset", "Put every setting on this screen back to its default."},
      {"help_resume", "Close this menu and return to the stage."},
      {"help_retry", "Give up this run and start it again."},
      {"help_screenshot", "Save a PNG picture of the paused game."},
      {"help_settings", "Sound, display, accessibility and language options."},
      {"help_speed", "Game speed: slow motion for practice, or the replay speed."},
      {"help_tab_replays", "Your recorded replays: watch, export or delete one."},
      {"help_tab_stats", "Play time, runs, clears and spell cards from your save folder."},
      {"help_touch_layout", "Move and resize the touch controls."},
      {"hint_change", "change"},
      {"hint_move", "move"},
      {"hint_quit", "quit"},
      {"hint_select", "select"},
      {"hint_tabs", "tabs"},
      {"keys_add", "add a key"},
      {"keys_conflict", "also bound to: {list}"},
      {"keys_hint", "Click a key to remove it. A key in two rows sends both inputs. F1–F12 and Alt stay port keys."},
      {"keys_original", "Original keys"},
      {"keys_press", "press a key…"},
      {"keys_wasd", "WASD + J / K / L"},
      {"last_failed", "The last run ended with an error:"},
      {"launcher_caption", "Orlaan 8 port · {version}"},
      {"launcher_title", "Vesperhollow"},
      {"loading", "Loading yvex.dat…"},
      {"more_title", "More"},
      {"no_files", "no files"},
      {"not_set", "(not set)"},
      {"now_playing", "Now playing: {title}"},
      {"open_folder", "Open folder"},
      {"pad_add", "add a button"},
      {"pad_connected", "Gamepad: {name}"},
      {"pad_defaults", "Defaults (yvex.cfg)"},
      {"pad_hint", "While every row is at its default, the game maps the pad with yvex.cfg and its in-game Key Config, as before. Change a row and these rows map the pad instead: yvex.cfg's pad buttons and its Shot Slow option no longer apply. The d-pad always steers. Select opens the port menu."},
      {"pad_mode_cfg", "Mapping: the game's own pad config (yvex.cfg)"},
      {"pad_mode_port", "Mapping: the rows below (yvex.cfg's pad buttons are ignored)"},
      {"pad_none", "No gamepad connected"},
      {"pad_press", "press a button on the pad… {s} s"},
      {"play", "Play"},
      {"quit", "Quit"},
      {"quit_title", "Quit to title…"},
      {"replay_rate", "{rate}×"},
      {"reset_page", "Reset this page…"},
      {"reset_page_ask", "Reset this page? Press again"},
      {"resume", "Resume"},
      {"retry_title", "Give up and retry…"},
      {"rp_damaged", "damaged or not a yvex replay"},
      {"rp_delete", "Delete"},
      {"rp_delete_confirm", "Delete {file}? This cannot be undone."},
      {"rp_deleted", "{file} deleted"},
      {"rp_detail", "{file} · {date} · slowdown {slow}%"},
      {"rp_drop", "Drop to import the replays"},
      {"rp_export", "Export…"},
      {"rp_export_failed", "Export failed: {err}"},
      {"rp_exported", "Saved to {path}"},
      {"rp_hint", "The replays in the save folder. Drop .rpy files on this window to import them."},
      {"rp_import", "Import replays…"},
      {"rp_import_failed", "{file} not imported: {err}"},
      {"rp_imported", "{n} replays imported"},
      {"rp_no_save", "No save folder: replays cannot be imported"},
      {"rp_none", "No replays in {dir}"},
      {"rp_practice", "practice"},
      {"rp_refresh", "Refresh"},
      {"rp_sort_date", "Date"},
      {"rp_sort_score", "Score"},
      {"rp_video", "Export video…"},
      {"rp_video_cancelled", "Video export cancelled"},
      {"rp_video_done", "Video saved to {path}"},
      {"rp_video_failed", "Video export failed: {err}"},
      {"rp_video_hint", "Renders the replay with its music and sound effects into an .mp4 or .mkv file (needs ffmpeg)."},
      {"rp_video_hitboxes", "Hitboxes"},
      {"rp_video_inputs", "Input display"},
      {"rp_video_running", "Exporting {file}: frame {done} of about {total}"},
      {"rp_video_save", "Save as…"},
      {"rp_video_scale", "Size"},
      {"rp_video_title", "Export video: {file}"},
      {"rp_watch", "Watch"},
      {"save_failed", "Could not save {name}: {err}"},
      {"saves_export", "Export saves…"},
      {"saves_export_failed", "Export failed: {err}"},
      {"saves_exported", "{n} files saved to {path}"},
      {"saves_hint", "Scores, replays and game options in one zip, with your settings; an import keeps a zip of the current files first."},
      {"saves_import", "Import saves…"},
      {"saves_import_failed", "Import failed, nothing changed: {err}"},
      {"saves_imported", "{n} files imported"},
      {"saves_imported_backup", "{n} files imported; the previous files are in {backup}"},
      {"saves_port_cfg", "Also import the settings"},
      {"saves_port_cfg_hint", "port.cfg rows from the zip; off by default, as folder paths in it may not fit this device"},
      {"saves_title", "Saves"},
      {"screenshot", "Screenshot"},
      {"screenshot_failed", "Screenshot failed: {err}"},
      {"screenshot_saved", "Screenshot saved: {path}"},
      {"select_folder_first", "select the game folder first"},
      {"set_by", "set by {source}"},
      {"settings_heading", "Settings"},
      {"slow_motion", "Speed"},
      {"slow_nosave", "Slow motion was used: score.dat and replays are not saved until the game is restarted."},
      {"st_all", "All characters"},
      {"st_by_pair", "Runs by character and difficulty"},
      {"st_card", "Spell card"},
      {"st_card_no", "Card No. {n}"},
      {"st_cards", "Spell card history (captured / attempts)"},
      {"st_cards_all", "Show cards never attempted"},
      {"st_cleared", "All clear"},
      {"st_clears", "Clear flags"},
      {"st_clears_hint", "A / B: final stage A or B cleared; * also without continues."},
      {"st_empty", "None yet"},
      {"st_end_ending", "ending"},
      {"st_end_menu", "finished"},
      {"st_end_none", "unfinished"},
      {"st_end_quit", "window closed"},
      {"st_end_retry", "retry"},
      {"st_failed", "Most failed spell cards"},
      {"st_last", "Last 20 runs"},
      {"st_mode_practice", "Practice"},
      {"st_mode_spell", "Spell practice"},
      {"st_mode_story", "Game"},
      {"st_no", "No."},
      {"st_no_save", "No save folder: nothing is recorded."},
      {"st_none", "No runs recorded yet; every game from now on is."},
      {"st_off", "Play statistics are off (Game data › Play statistics): new runs are not recorded."},
      {"st_per_stage", "Deaths and bombs per stage"},
      {"st_playtime", "Play time {time} · {runs} runs"},
      {"st_practice", "Spell practice"},
      {"st_run_detail", "{deaths} deaths · {bombs} bombs · {continues} continues"},
      {"st_scoredat", "score.dat"},
      {"st_scores", "High scores"},
      {"st_sd_error", "score.dat cannot be read: {err}"},
      {"st_shot", "Character"},
      {"st_story", "Game"},
      {"stage_line", "Stage {stage} · {difficulty}"},
      {"start_failed", "The game could not start"},
      {"start_failed_body", "Most often the game folder is wrong: choose the folder that holds yvex.dat."},
      {"starting", "Starting the game…"},
      {"tab_replays", "Replays"},
      {"tab_settings", "Settings"},
      {"tab_stats", "Stats"},
      {"title", "yvex — Orlaan 8 port"},
      {"touch_edit", "Touch controls layout"},
      {"touch_hint", "Drag a control to move it; pinch or the slider resizes it"},
      {"touch_landscape", "Landscape layout"},
      {"touch_layout", "Touch layout"},
      {"touch_portrait", "Portrait layout"},
      {"tr_building", "{lang}: building the pack…"},
      {"tr_done", "{lang} installed: {pct}% translated"},
      {"tr_estimate", "about {pct}% of the texts"},
      {"tr_failed", "{lang}: {err}"},
      {"tr_filter", "filter"},
      {"tr_install", "Download"},
      {"tr_installed", "Installed:"},
      {"tr_load", "Show the languages"},
      {"tr_loading", "Loading the language list…"},
      {"tr_missing", "{code} (not installed: original text)"},
      {"tr_needs_data", "select the game folder first: the import reads yvex.dat or yvex.pak"},
      {"tr_on_top", "builds on {base}"},
      {"tr_remove", "Remove"},
      {"tr_removed", "{lang} removed"},
      {"tr_server", "Available from Orlaan Patch Center:"},
      {"tr_title", "Translations"},
      {"tr_translated", "{pct}% translated"},
      {"tr_up_to_date", "up to date"},
      {"tr_update", "Update"},
      {"tr_working", "{lang}: {done} / {total} files"},
      {"update_available", "Version {version} is available"},
      {"update_cancel", "Cancel"},
      {"update_cancelled", "The update was cancelled."},
      {"update_download", "Download"},
      {"update_downloading", "Downloading version {version}… {progress}"},
      {"update_fail_hash", "The download does not match its SHA-256 checksum and was deleted."},
      {"update_fail_install", "The installer could not start: {err}"},
      {"update_fail_network", "Download failed: {err}"},
      {"update_fail_sums", "The release has no checksum for the installer; use Download."},
      {"update_install", "Update"},
      {"update_installing", "Installing… the launcher closes now and the game starts again when the update is in."},
      {"update_notes", "What is new"},
      {"update_verifying", "Checking the download…"},
      {"use_default", "Default"},
      {"version", "ver {version}"},
      {"volume", "Volume"},
      {"waiting_hint", "hold for settings"},
      {"word_off", "Off"},
      {"word_on", "On"},
      {"help_reset_page", "Set every option on this page back to its default."},
      {"pad_dpad", "D-pad"},
      {"pad_stick", "Left stick"},
      {"reset", "Reset to defaults"},
  };
  // A row that was removed from UI while still quoted here ends the test with the Panic from tr,
  // which names the key.
  for (const Quoted& q : kQuoted) EXPECT_EQ(tr(UiLanguage::English, q.key), q.text) << q.key;
}
