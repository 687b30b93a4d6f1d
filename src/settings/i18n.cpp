/*
 * Turns short text keys into the text shown in English, Japanese or Russian. English is held
 * directly in the key table, while the other two come from embedded TOML documents that are parsed
 * on first use into flat tables with dotted ids. A lookup runs from tr, which finds the English
 * row, through tr_lookup to load_translations, and an id without a translation falls back to the
 * English text. Braced names in a text stay as they are until the caller fills them with
 * fill_placeholder.
 */
#include "yvex_app/settings/i18n.hpp"

#include <fmt/format.h>

#include <toml++/toml.h>

#include <sstream>

#include "yvex/fatal.hpp"
#include "yvex/text.hpp"

namespace yvex {

namespace embedded {
// The translation documents, embedded at build time from settings/i18n/*.toml.
extern const unsigned char ja_toml[];
// The arrays are declared without a bound, so sizeof cannot be applied to them here and the length
// has to come from a separate symbol.
extern const std::size_t ja_toml_size;
extern const unsigned char ru_toml[];
extern const std::size_t ru_toml_size;
}  // namespace embedded

// The first member is the key that tr searches for, and with "ui." in front it is also the id in
// the translation documents, so renaming a key means renaming it there too. The second is the
// English text and the fallback for the other languages. A name in braces is matched literally by
// fill_placeholder, so the text, its translations and the caller must all spell it alike. Keys
// must be unique, because tr stops at the first match. More rows than kUiStringCount do not
// compile, while fewer leave empty-initialised rows at the end.
const UiString UI[kUiStringCount] = {
    {"title", "yvex — Orlaan 8 port"},
    {"play", "Play"},
    {"reset", "Reset to defaults"},
    {"quit", "Quit"},
    {"back", "Back"},
    {"developer", "Developer"},
    {"developer_hint", "show cheats and tools (used for this run only, never saved)"},
    {"select_folder_first", "select the game folder first"},
    {"fix_values", "fix the marked values"},
    {"dev_active", "Developer settings active: {list}"},
    {"cheats_nosave", "Cheats on: {list}. Scores and replays are not saved."},
    {"game_folder", "Game folder:"},
    {"browse", "Browse…"},
    {"folder_hint", "folder with yvex.dat or yvex.pak"},
    {"bundled", "bundled"},
    {"bundled_note", "This build uses its own bundled game files; a folder chosen here is used for this run only."},
    {"no_files", "no files"},
    {"dat_found", "game files found"},
    {"dat_missing", "game files missing: the folder needs yvex.dat or yvex.pak, and lyrix.dat or lyrix.pak for the music"},
    {"starting", "Starting the game…"},
    {"waiting_hint", "hold for settings"},
    {"loading", "Loading yvex.dat…"},
    {"start_failed", "The game could not start"},
    {"start_failed_body", "Most often the game folder is wrong: choose the folder that holds yvex.dat."},
    {"err_missing", "The game files were not found: choose the folder that holds yvex.dat and lyrix.dat."},
    {"err_damaged", "yvex.dat could not be read: it is damaged, or it is not from Vesperhollow."},
    {"err_denied", "The port may not read this folder: check its permissions or choose another folder."},
    {"err_in_use", "Another copy of yvex is running on this save folder, so this one writes nothing there: close the other one and press Play again, or choose another save folder in the settings."},
    {"err_details", "Details"},
    {"help_reset", "Put every setting on this screen back to its default."},
    {"help_tab_replays", "Your recorded replays: watch, export or delete one."},
    {"help_tab_stats", "Play time, runs, clears and spell cards from your save folder."},
    {"choose_folder", "Choose game folder…"},
    {"help_choose_folder", "Pick the folder that holds yvex.dat or yvex.pak, then start again."},
    {"help_error_back", "Back to the launcher settings."},
    {"help_error_quit", "Close the launcher."},
    {"last_failed", "The last run ended with an error:"},
    {"copy_report", "Copy report"},
    {"open_folder", "Open folder"},
    {"dismiss", "Dismiss"},
    {"file_missing", "{setting}: {file} was not found; the default is used."},
    {"file_unreadable", "{setting}: {file} cannot be read; the default is used."},
    {"file_malformed", "{setting}: {file} is not a file of the right kind; the default is used."},
    {"update_available", "Version {version} is available"},
    {"update_notes", "What is new"},
    {"update_download", "Download"},
    {"update_install", "Update"},
    {"update_cancel", "Cancel"},
    {"update_downloading", "Downloading version {version}… {progress}"},
    {"update_verifying", "Checking the download…"},
    {"update_installing", "Installing… the launcher closes now and the game starts again when the update is in."},
    {"update_fail_network", "Download failed: {err}"},
    {"update_fail_sums", "The release has no checksum for the installer; use Download."},
    {"update_fail_hash", "The download does not match its SHA-256 checksum and was deleted."},
    {"update_fail_install", "The installer could not start: {err}"},
    {"update_cancelled", "The update was cancelled."},
    {"save_failed", "Could not save {name}: {err}"},
    {"not_set", "(not set)"},
    {"changed", "changed"},
    {"set_by", "set by {source}"},
    {"saved", "Saved"},
    {"port_menu", "Port menu"},
    {"paused", "Paused"},
    {"resume", "Resume"},
    {"paused_title", "Game paused"},
    {"volume", "Volume"},
    {"quit_title", "Quit to title…"},
    {"stage_line", "Stage {stage} · {difficulty}"},
    {"settings_heading", "Settings"},
    {"settings_caption", "Changes apply at once and are saved to port.cfg."},
    {"retry_title", "Give up and retry…"},
    {"quit_ask", "Quit to title?"},
    {"retry_ask", "Give up and retry?"},
    {"quit_note", "This run ends here. Its replay is not saved."},
    {"retry_note", "This run starts again from the beginning. Its replay is not saved."},
    {"keep_playing", "Keep playing"},
    {"quit_do", "Quit to title"},
    {"retry_do", "Retry"},
    {"quick_settings", "Quick settings"},
    {"help_resume", "Close this menu and return to the stage."},
    {"help_screenshot", "Save a PNG picture of the paused game."},
    {"help_settings", "Sound, display, accessibility and language options."},
    {"help_touch_layout", "Move and resize the touch controls."},
    {"help_speed", "Game speed: slow motion for practice, or the replay speed."},
    {"help_retry", "Give up this run and start it again."},
    {"help_quit", "End this run and go back to the title screen."},
    {"help_keep", "Go back to the pause menu."},
    {"help_play", "Start the game with these settings."},
    {"reset_page", "Reset this page…"},
    {"reset_page_ask", "Reset this page? Press again"},
    {"help_reset_page", "Set every option on this page back to its default."},
    {"word_off", "Off"},
    {"word_on", "On"},
    {"device_keyboard", "Keyboard"},
    {"device_touch", "Touch"},
    {"hint_move", "move"},
    {"hint_change", "change"},
    {"hint_select", "select"},
    {"hint_back", "back"},
    {"hint_resume", "resume"},
    {"hint_tabs", "tabs"},
    {"hint_quit", "quit"},
    {"launcher_title", "Vesperhollow"},
    {"launcher_caption", "Orlaan 8 port · {version}"},
    {"change", "Change…"},
    {"dialog_missing", "No file dialog could be opened: install zenity."},
    {"use_default", "Default"},
    {"more_title", "More"},
    {"touch_layout", "Touch layout"},
    {"version", "ver {version}"},
    {"touch_edit", "Touch controls layout"},
    {"touch_hint", "Drag a control to move it; pinch or the slider resizes it"},
    {"touch_landscape", "Landscape layout"},
    {"touch_portrait", "Portrait layout"},
    {"touch_size", "Size"},
    {"touch_opacity", "Opacity"},
    {"touch_shown", "Shown"},
    {"touch_reset", "Reset layout"},
    {"touch_mirror", "Mirror"},
    {"touch_move", "Move"},
    {"touch_shot", "Shot"},
    {"touch_bomb", "Bomb"},
    {"touch_focus", "Focus"},
    {"touch_pause", "Pause"},
    {"touch_skip", "Skip"},
    {"touch_auto", "Auto"},
    {"touch_menu", "Menu"},
    {"touch_ok", "Done"},
    {"touch_back", "Back"},
    {"touch_next", "Next"},
    {"replay_paused", "Paused"},
    {"replay_rate", "{rate}×"},
    {"cancel", "Cancel"},
    {"save", "Save"},
    {"saves_title", "Saves"},
    {"saves_hint", "Scores, replays and game options in one zip, with your settings; an import keeps a zip of the current files first."},
    {"saves_export", "Export saves…"},
    {"saves_import", "Import saves…"},
    {"saves_port_cfg", "Also import the settings"},
    {"saves_port_cfg_hint", "port.cfg rows from the zip; off by default, as folder paths in it may not fit this device"},
    {"saves_exported", "{n} files saved to {path}"},
    {"saves_imported", "{n} files imported"},
    {"saves_imported_backup", "{n} files imported; the previous files are in {backup}"},
    {"saves_export_failed", "Export failed: {err}"},
    {"saves_import_failed", "Import failed, nothing changed: {err}"},
    {"saves_import_partial", "Import stopped partway; some files were replaced: {err}"},
    {"tr_title", "Translations"},
    {"tr_installed", "Installed:"},
    {"tr_none", "no translation installed: the game shows the original Japanese text"},
    {"tr_missing", "{code} (not installed: original text)"},
    {"tr_server", "Available from Orlaan Patch Center:"},
    {"tr_load", "Show the languages"},
    {"tr_loading", "Loading the language list…"},
    {"tr_filter", "filter"},
    {"tr_install", "Download"},
    {"tr_update", "Update"},
    {"tr_remove", "Remove"},
    {"tr_up_to_date", "up to date"},
    {"tr_translated", "{pct}% translated"},
    {"tr_estimate", "about {pct}% of the texts"},
    {"tr_on_top", "builds on {base}"},
    {"tr_working", "{lang}: {done} / {total} files"},
    {"tr_building", "{lang}: building the pack…"},
    {"tr_done", "{lang} installed: {pct}% translated"},
    {"tr_removed", "{lang} removed"},
    {"tr_failed", "{lang}: {err}"},
    {"tr_needs_data", "select the game folder first: the import reads yvex.dat or yvex.pak"},
    {"tr_attribution", "Translations from the Orlaan Patch Center (project.example.org) and its contributors, under the CC BY-SA 4.0 licence. Game text by Calderwick. Packs are built on this device into {dir}, for personal use."},
    {"tr_site_storage", "Packs are kept in this browser's site storage."},
    {"keys_press", "press a key…"},
    {"keys_add", "add a key"},
    {"keys_conflict", "also bound to: {list}"},
    {"keys_original", "Original keys"},
    {"keys_wasd", "WASD + J / K / L"},
    {"keys_hint", "Click a key to remove it. A key in two rows sends both inputs. F1–F12 and Alt stay port keys."},
    {"pad_none", "No gamepad connected"},
    {"pad_connected", "Gamepad: {name}"},
    {"pad_press", "press a button on the pad… {s} s"},
    {"pad_add", "add a button"},
    {"pad_defaults", "Defaults (yvex.cfg)"},
    {"pad_mode_cfg", "Mapping: the game's own pad config (yvex.cfg)"},
    {"pad_mode_port", "Mapping: the rows below (yvex.cfg's pad buttons are ignored)"},
    {"pad_stick", "Left stick"},
    {"pad_dpad", "D-pad"},
    {"pad_hint", "While every row is at its default, the game maps the pad with yvex.cfg and its in-game Key Config, as before. Change a row and these rows map the pad instead: yvex.cfg's pad buttons and its Shot Slow option no longer apply. The d-pad always steers. Select opens the port menu."},
    {"screenshot", "Screenshot"},
    {"screenshot_saved", "Screenshot saved: {path}"},
    {"screenshot_failed", "Screenshot failed: {err}"},
    {"slow_motion", "Speed"},
    {"slow_nosave", "Slow motion was used: score.dat and replays are not saved until the game is restarted."},
    {"now_playing", "Now playing: {title}"},
    {"tab_settings", "Settings"},
    {"tab_replays", "Replays"},
    {"rp_import", "Import replays…"},
    {"rp_refresh", "Refresh"},
    {"rp_sort", "Sort"},
    {"rp_sort_date", "Date"},
    {"rp_sort_score", "Score"},
    {"rp_hint", "The replays in the save folder. Drop .rpy files on this window to import them."},
    {"rp_none", "No replays in {dir}"},
    {"rp_drop", "Drop to import the replays"},
    {"rp_detail", "{file} · {date} · slowdown {slow}%"},
    {"rp_practice", "practice"},
    {"rp_damaged", "damaged or not a yvex replay"},
    {"rp_watch", "Watch"},
    {"rp_export", "Export…"},
    {"rp_delete", "Delete"},
    {"rp_delete_confirm", "Delete {file}? This cannot be undone."},
    {"rp_deleted", "{file} deleted"},
    {"rp_imported", "{n} replays imported"},
    {"rp_import_failed", "{file} not imported: {err}"},
    {"rp_exported", "Saved to {path}"},
    {"rp_export_failed", "Export failed: {err}"},
    {"rp_no_save", "No save folder: replays cannot be imported"},
    {"save_in_use", "{path} is in use by another running copy of yvex: nothing was written there. Close that copy and try again."},
    {"rp_video", "Export video…"},
    {"rp_video_hint", "Renders the replay with its music and sound effects into an .mp4 or .mkv file (needs ffmpeg)."},
    {"rp_video_title", "Export video: {file}"},
    {"rp_video_scale", "Size"},
    {"rp_video_inputs", "Input display"},
    {"rp_video_hitboxes", "Hitboxes"},
    {"rp_video_save", "Save as…"},
    {"rp_video_running", "Exporting {file}: frame {done} of about {total}"},
    {"rp_video_done", "Video saved to {path}"},
    {"rp_video_failed", "Video export failed: {err}"},
    {"rp_video_cancelled", "Video export cancelled"},
    {"rp_video_no_ffmpeg", "Video export needs ffmpeg: install it (ffmpeg.org) so that the ffmpeg command is on the PATH."},
    {"tab_stats", "Stats"},
    {"st_off", "Play statistics are off (Game data › Play statistics): new runs are not recorded."},
    {"st_no_save", "No save folder: nothing is recorded."},
    {"st_playtime", "Play time {time} · {runs} runs"},
    {"st_none", "No runs recorded yet; every game from now on is."},
    {"st_by_pair", "Runs by character and difficulty"},
    {"st_shot", "Character"},
    {"st_diff", "Difficulty"},
    {"st_runs", "Runs"},
    {"st_best", "Best score"},
    {"st_per_stage", "Deaths and bombs per stage"},
    {"st_stage", "Stage"},
    {"st_deaths", "Deaths"},
    {"st_bombs", "Bombs"},
    {"st_failed", "Most failed spell cards"},
    {"st_card", "Spell card"},
    {"st_failures", "Failed"},
    {"st_capture_rate", "Captured / attempts"},
    {"st_last", "Last 20 runs"},
    {"st_date", "Date"},
    {"st_mode", "Mode"},
    {"st_score", "Score"},
    {"st_time", "Time"},
    {"st_end", "End"},
    {"st_run_detail", "{deaths} deaths · {bombs} bombs · {continues} continues"},
    {"st_mode_story", "Game"},
    {"st_mode_practice", "Practice"},
    {"st_mode_spell", "Spell practice"},
    {"st_end_menu", "finished"},
    {"st_end_ending", "ending"},
    {"st_end_retry", "retry"},
    {"st_end_quit", "window closed"},
    {"st_end_none", "unfinished"},
    {"st_scoredat", "score.dat"},
    {"st_sd_error", "score.dat cannot be read: {err}"},
    {"st_cards", "Spell card history (captured / attempts)"},
    {"st_all", "All characters"},
    {"st_cards_all", "Show cards never attempted"},
    {"st_no", "No."},
    {"st_story", "Game"},
    {"st_practice", "Spell practice"},
    {"st_card_no", "Card No. {n}"},
    {"st_scores", "High scores"},
    {"st_empty", "None yet"},
    {"st_cleared", "All clear"},
    {"st_clears", "Clear flags"},
    {"st_clears_hint", "A / B: final stage A or B cleared; * also without continues."},
};

namespace {

// The visitor receives the node as its concrete TOML type, so the stream operator of that type
// writes it. The result goes only into the error message for an entry that is not text.
std::string debug_text(const toml::node& node) {
  std::ostringstream out;
  node.visit([&](const auto& value) { out << value; });
  return out.str();
}

// Walks the tables depth first and joins the keys with dots, so that one flat lookup replaces a
// walk through nested tables. An entry play = "x" inside [ui] ends up as "ui.play". Only strings
// and tables are accepted, and the first entry of another kind ends the walk with an error. By
// then out may already hold some entries, so a caller should use it only after success.
Result<void, Error> flatten_translation_table(std::string_view prefix, const toml::table& table,
                                              TranslationTable& out) {
  for (const auto& [key, node] : table) {
    // The prefix is empty at the root, where adding a dot would give ".ui" instead of "ui". Deeper
    // levels get the full path so far, for example "ui" and "play" become "ui.play".
    std::string id = prefix.empty() ? std::string(key.str()) : fmt::format("{}.{}", prefix, key.str());
    if (const auto* text = node.as_string()) {
      // Two spellings can lead to one id: a quoted top-level key "ui.play" and the key play inside
      // [ui] both give "ui.play". The one visited later replaces the other without an error.
      out.insert_or_assign(std::move(id), text->get());
    } else if (const auto* sub = node.as_table()) {
      // The id is still whole here, as it is moved from only in the string branch. It becomes the
      // prefix of the next level, and all levels write into the same out.
      YVEX_CHECK(flatten_translation_table(id, *sub, out));
    } else {
      // The message names the full dotted id and the value found, so play = 3 inside [ui] reports
      // "i18n: ui.play is 3, expected text".
      return err(Error(fmt::format("i18n: {} is {}, expected text", id, debug_text(node))));
    }
  }
  return {};
}

// The documents are built into the program, so no user action could repair a broken one. An error
// is therefore fatal here, where parse_translation_file itself only returns it and leaves the
// decision to its caller.
TranslationTable build_table(UiLanguage lang) {
  auto table = parse_translation_file(translation_document(lang));
  if (!table.ok()) fatal(fmt::format("{:#}", table.error()));
  return std::move(table).value();
}

}  // namespace

// The returned view points at static bytes and stays valid for the whole run. English gives an
// empty view because its texts are in the code.
std::string_view translation_document(UiLanguage lang) {
  switch (lang) {
    case UiLanguage::English:
      return {};
    case UiLanguage::Japanese:
      return {reinterpret_cast<const char*>(embedded::ja_toml), embedded::ja_toml_size};
    // Each value other than English and Japanese gets the Russian document, and load_translations
    // makes the same choice with its last branch. A further language needs its own case in both
    // places, or it would silently show Russian.
    default:
      return {reinterpret_cast<const char*>(embedded::ru_toml), embedded::ru_toml_size};
  }
}

// Parsing and flattening are separate steps with separate errors: bad TOML syntax is reported with
// its line and column, a value that is not text with its dotted id. An empty document is valid and
// gives an empty table. The table is returned only when both steps succeed, so a half-filled one
// is never handed out.
Result<TranslationTable, Error> parse_translation_file(std::string_view document) {
  // Declared outside the try block because the flattening after it still needs the parsed tree.
  toml::table root;
  // toml++ reports a syntax error by throwing. The exception is turned into an Error right here,
  // so callers have a single kind of failure to handle.
  try {
    root = toml::parse(document);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return err(Error(fmt::format("{} (line {}, column {})", e.description(), at.line, at.column))
                   .context("i18n table"));
  }
  TranslationTable out;
  YVEX_CHECK(flatten_translation_table("", root, out));
  return out;
}

// The returned reference stays valid until the process ends, which lets tr_lookup hand out views
// into the table. English is refused because its texts have no table, so a caller must deal with
// it first, as tr_lookup does.
const TranslationTable& load_translations(UiLanguage lang) {
  if (lang == UiLanguage::English) fatal("i18n: English has no translation table");
  // Built once, on first use, with other threads waiting for it; never freed, so texts
  // handed out stay valid even for code that runs during static destruction.
  if (lang == UiLanguage::Japanese) {
    // Each language has its own static, so only a language that is asked for gets parsed. The
    // initialiser runs a single time and uses the lang of that first call, which is right only
    // because the branch around it admits Japanese alone.
    static const TranslationTable& japanese = *new TranslationTable(build_table(lang));
    return japanese;
  }
  static const TranslationTable& russian = *new TranslationTable(build_table(UiLanguage::Russian));
  return russian;
}

// The result is a view into either the loaded table or the fallback, so the storage behind
// fallback must live as long as the result is used. A missing id is not an error: without an entry
// for "ui.play" the Russian lookup returns the "Play" passed in by tr.
std::string_view tr_lookup(UiLanguage lang, std::string_view id, std::string_view fallback) {
  if (lang == UiLanguage::English) return fallback;
  const TranslationTable& table = load_translations(lang);
  // The id is copied into a std::string to search by the table's own key type. The copy is needed
  // only during the search, and the result never points into it.
  const auto it = table.find(std::string(id));
  return it == table.end() ? fallback : std::string_view(it->second);
}

// The key is given without the "ui." prefix. English also goes through the row search, so a
// misspelt key is caught in each language and not just in the translated ones. The search is
// linear over the table, which makes the cost of a call grow with the position of the row.
std::string_view tr(UiLanguage lang, std::string_view key) {
  for (const UiString& row : UI) {
    // The formatted id is a temporary that dies at the end of this statement. The returned view
    // stays valid because it refers to the translation table or to the static row text.
    if (row.key == key) return tr_lookup(lang, fmt::format("ui.{}", key), row.text);
  }
  // An unknown key is a mistake in the calling code, not in a translation, so there is no fallback
  // to show for it.
  fatal(fmt::format("i18n: no UI string {}", key));
}

// Only the language part of the name counts, in either letter case: "ru_RU.UTF-8" is cut at the
// underscore to "ru" and gives Russian, and "JA-jp" gives Japanese. With none of the separators
// present find_first_of returns npos and the whole name is compared. The comparison is exact, so
// "jpn", "C" and an empty name all end as English.
UiLanguage ui_language_from_locale(std::string_view name) {
  const std::string lower = ascii_lower(name.substr(0, name.find_first_of("-._@")));
  if (lower == "ja") return UiLanguage::Japanese;
  if (lower == "ru") return UiLanguage::Russian;
  return UiLanguage::English;
}

// Replaces the first occurrence of the braced name and leaves the text unchanged when there is
// none. Filling n with "3" in "{n} files saved to {path}" gives "3 files saved to {path}", and a
// second call is then needed for path. A later call also searches what an earlier one inserted, so
// the order of calls matters when a value may itself contain braces. The text is not a fmt format
// string, so other braces in a translation stay as they are.
std::string fill_placeholder(std::string_view text, std::string_view name, std::string_view value) {
  std::string out(text);
  const std::string key = "{" + std::string(name) + "}";
  if (auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), value);
  return out;
}

}  // namespace yvex
