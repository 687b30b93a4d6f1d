/*
 * Supplies the interface texts in English, Japanese and Russian. English lives in the UI table;
 * the other two are TOML documents that are parsed on first use and flattened into maps from
 * dotted ids such as ui.play to texts. tr finds the English row for a key and hands its text to
 * tr_lookup as the fallback, so an id without a translation still shows English. tr_lookup gets
 * its map from load_translations, which builds a language's map once and keeps it. Lookups return
 * views, not copies, and an error in an embedded document or an unknown UI key is fatal.
 */
#include "yvex/i18n.hpp"

#include <fmt/format.h>

#include <toml++/toml.h>

#include <sstream>

#include "yvex/fatal.hpp"
#include "yvex/text.hpp"

namespace yvex {

namespace embedded {
// The translation documents, embedded at build time from src/i18n/*.toml.
extern const unsigned char ja_toml[];
// The arrays are declared without a bound, so sizeof cannot measure them; the size travels beside
// the array and sets the end of the view made in translation_document.
extern const std::size_t ja_toml_size;
extern const unsigned char ru_toml[];
extern const std::size_t ru_toml_size;
}  // namespace embedded

// Each row is a key and its English text. tr stops at the first row with a matching key, so keys
// have to be unique. A new row needs the id made of ui. and its key in both documents, with the
// same {name} placeholders; the tests compare them. Placeholders are not filled in here: tr
// returns them as written. kUiStringCount fixes the size: a row too many does not compile, while a
// row too few leaves an empty one at the end.
const UiString UI[kUiStringCount] = {
    {"title", "yvex — Orlaan 8 port"},
    {"play", "Play"},
    {"reset", "Reset"},
    {"quit", "Quit"},
    {"back", "Back"},
    {"developer", "Developer settings"},
    {"developer_hint", "Show the rows for debugging and tools"},
    {"select_folder_first", "Select the game folder first"},
    {"fix_values", "Fix the marked values first"},
    {"dev_active", "Developer settings active: {list}"},
    {"cheats_nosave", "Cheats on: {list}. Scores and replays are not saved."},
    {"game_folder", "Game folder"},
    {"browse", "Browse…"},
    {"folder_hint", "folder with yvex.dat or yvex.pak"},
    {"bundled", "Bundled game files"},
    {"bundled_note", "The game files that came with this copy are used."},
    {"no_files", "No game files found"},
    {"dat_found", "Game files found"},
    {"dat_missing", "game files missing: the folder needs yvex.dat or yvex.pak, and lyrix.dat or lyrix.pak for the music"},
    {"starting", "Starting…"},
    {"waiting_hint", "The game is starting; this can take a moment."},
    {"loading", "Loading yvex.dat…"},
    {"start_failed", "The game could not start"},
    {"start_failed_body", "Most often the game folder is wrong: choose the folder that holds yvex.dat."},
    {"err_missing", "The game files were not found: choose the folder that holds yvex.dat and lyrix.dat."},
    {"err_damaged", "yvex.dat could not be read: it is damaged, or it is not from Vesperhollow."},
    {"err_denied", "The port may not read this folder: check its permissions or choose another folder."},
    {"err_details", "Details"},
    {"help_reset", "Put every setting on this screen back to its default."},
    {"help_tab_replays", "Watch, import and export replays."},
    {"help_tab_stats", "Play time, clears and spell card records."},
    {"choose_folder", "Choose folder…"},
    {"help_choose_folder", "Pick the folder that holds yvex.dat or yvex.pak, then start again."},
    {"help_error_back", "Back to the settings to change the game folder."},
    {"help_error_quit", "Close the port."},
    {"last_failed", "The last start failed"},
    {"copy_report", "Copy report"},
    {"open_folder", "Open folder"},
    {"dismiss", "Dismiss"},
    {"update_available", "Version {version} is available"},
    {"update_notes", "What's new"},
    {"update_download", "Download"},
    {"update_install", "Install and restart"},
    {"update_cancel", "Cancel"},
    {"update_downloading", "Downloading version {version}… {progress}"},
    {"update_verifying", "Checking the download…"},
    {"update_installing", "Installing…"},
    {"update_fail_network", "Download failed: {err}"},
    {"update_fail_sums", "The list of checksums could not be read."},
    {"update_fail_hash", "The download is damaged: its checksum does not match."},
    {"update_fail_install", "The installer could not start: {err}"},
    {"update_cancelled", "Update cancelled"},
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
    {"quit_title", "Quit"},
    {"stage_line", "Stage {stage} · {difficulty}"},
    {"settings_heading", "Settings"},
    {"settings_caption", "Changes apply at once and are saved to port.cfg."},
    {"retry_title", "Retry"},
    {"quit_ask", "Quit this game?"},
    {"retry_ask", "Start this stage again?"},
    {"quit_note", "You go back to the title screen; this run's progress is lost."},
    {"retry_note", "The stage starts again from its beginning."},
    {"keep_playing", "Keep playing"},
    {"quit_do", "Quit"},
    {"retry_do", "Retry"},
    {"quick_settings", "Quick settings"},
    {"help_resume", "Back to the game."},
    {"help_screenshot", "Save a picture of the game screen."},
    {"help_settings", "All settings that can change during play."},
    {"help_touch_layout", "Move and resize the on-screen controls."},
    {"help_speed", "Play slower to practise; scores and replays are not saved."},
    {"help_retry", "Start this stage again."},
    {"help_quit", "Leave this game for the title screen."},
    {"help_keep", "Close this question and go on playing."},
    {"help_play", "Start the game with these settings."},
    {"reset_page", "Reset this page…"},
    {"reset_page_ask", "Reset this page? Press again"},
    {"help_reset_page", "Put the settings on this page back to their defaults."},
    {"word_off", "Off"},
    {"word_on", "On"},
    {"device_keyboard", "Keyboard"},
    {"device_touch", "Touch"},
    {"hint_move", "Move"},
    {"hint_change", "Change"},
    {"hint_select", "Select"},
    {"hint_back", "Back"},
    {"hint_resume", "Resume"},
    {"hint_tabs", "Tabs"},
    {"hint_quit", "Quit"},
    {"launcher_title", "Vesperhollow"},
    {"launcher_caption", "Orlaan 8 port · {version}"},
    {"change", "Change…"},
    {"use_default", "Use default"},
    {"more_title", "More"},
    {"touch_layout", "Touch layout"},
    {"version", "ver {version}"},
    {"touch_edit", "Edit touch layout"},
    {"touch_hint", "Drag a control to move it; tap one to change its size and opacity."},
    {"touch_landscape", "Landscape"},
    {"touch_portrait", "Portrait"},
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
    {"replay_paused", "Replay paused"},
    {"replay_rate", "{rate}×"},
    {"cancel", "Cancel"},
    {"save", "Save"},
    {"saves_title", "Saves"},
    {"saves_hint", "Copy scores, replays and settings into a ZIP file, or bring them back from one."},
    {"saves_export", "Export…"},
    {"saves_import", "Import…"},
    {"saves_port_cfg", "Include port.cfg"},
    {"saves_port_cfg_hint", "Also export and import the port's own settings."},
    {"saves_exported", "{n} files saved to {path}"},
    {"saves_imported", "{n} files imported"},
    {"saves_imported_backup", "{n} files imported; the previous files are in {backup}"},
    {"saves_export_failed", "Export failed: {err}"},
    {"saves_import_failed", "Import failed, nothing changed: {err}"},
    {"tr_title", "Translations"},
    {"tr_installed", "Installed"},
    {"tr_none", "No translation installed"},
    {"tr_missing", "{code} (not installed: original text)"},
    {"tr_server", "Available from Orlaan Patch Center:"},
    {"tr_load", "Load the list"},
    {"tr_loading", "Loading the list…"},
    {"tr_filter", "Filter"},
    {"tr_install", "Install"},
    {"tr_update", "Update"},
    {"tr_remove", "Remove"},
    {"tr_up_to_date", "Up to date"},
    {"tr_translated", "{pct}% translated"},
    {"tr_estimate", "about {pct}% of the texts"},
    {"tr_on_top", "builds on {base}"},
    {"tr_working", "{lang}: {done} / {total} files"},
    {"tr_building", "{lang}: building the pack…"},
    {"tr_done", "{lang} installed: {pct}% translated"},
    {"tr_removed", "{lang} removed"},
    {"tr_failed", "{lang}: {err}"},
    {"tr_needs_data", "select the game folder first: the import reads yvex.dat or yvex.pak"},
    {"tr_attribution", "Translations by the Orlaan translation patch project and its contributors, under the CC BY-SA 4.0 licence; the game text belongs to the game's maker. Packs are built on this device into {dir}, for personal use only."},
    {"tr_site_storage", "Packs are kept in this browser's site storage."},
    {"keys_press", "Press a key…"},
    {"keys_add", "Add key"},
    {"keys_conflict", "also bound to: {list}"},
    {"keys_original", "Original keys"},
    {"keys_wasd", "WASD keys"},
    {"keys_hint", "Pick a row and press a key to bind it; several keys can share one action."},
    {"pad_none", "No gamepad connected"},
    {"pad_connected", "Gamepad: {name}"},
    {"pad_press", "press a button on the pad… {s} s"},
    {"pad_add", "Add button"},
    {"pad_defaults", "Defaults (yvex.cfg)"},
    {"pad_mode_cfg", "Mapping: the game's own pad config (yvex.cfg)"},
    {"pad_mode_port", "Mapping: the rows below (yvex.cfg's pad buttons are ignored)"},
    {"pad_stick", "Left stick moves"},
    {"pad_dpad", "D-pad moves"},
    {"pad_hint", "Pick a row and press a button on the pad to bind it."},
    {"screenshot", "Screenshot"},
    {"screenshot_saved", "Screenshot saved: {path}"},
    {"screenshot_failed", "Screenshot failed: {err}"},
    {"slow_motion", "Slow motion"},
    {"slow_nosave", "Slow motion on: scores and replays are not saved."},
    {"now_playing", "Now playing: {title}"},
    {"tab_settings", "Settings"},
    {"tab_replays", "Replays"},
    {"rp_import", "Import…"},
    {"rp_refresh", "Refresh"},
    {"rp_sort", "Sort"},
    {"rp_sort_date", "Newest first"},
    {"rp_sort_score", "Highest score first"},
    {"rp_hint", "Pick a replay to watch, export or delete it."},
    {"rp_none", "No replays in {dir}"},
    {"rp_drop", "Drop replay files here to import them."},
    {"rp_detail", "{file} · {date} · slowdown {slow}%"},
    {"rp_practice", "Practice"},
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
    {"rp_no_save", "No save folder is set, so there are no replays to show."},
    {"rp_video", "Export video…"},
    {"rp_video_hint", "Render the replay into a video file with ffmpeg."},
    {"rp_video_title", "Export video: {file}"},
    {"rp_video_scale", "Scale"},
    {"rp_video_inputs", "Show inputs"},
    {"rp_video_hitboxes", "Show hit boxes"},
    {"rp_video_save", "Save video"},
    {"rp_video_running", "Exporting {file}: frame {done} of about {total}"},
    {"rp_video_done", "Video saved to {path}"},
    {"rp_video_failed", "Video export failed: {err}"},
    {"rp_video_cancelled", "Video export cancelled"},
    {"rp_video_no_ffmpeg", "Video export needs ffmpeg: install it so that the ffmpeg command is on the PATH."},
    {"tab_stats", "Statistics"},
    {"st_off", "Statistics are off"},
    {"st_no_save", "No save folder is set, so no statistics are kept."},
    {"st_playtime", "Play time {time} · {runs} runs"},
    {"st_none", "No runs recorded yet"},
    {"st_by_pair", "By shot type"},
    {"st_shot", "Shot type"},
    {"st_diff", "Difficulty"},
    {"st_runs", "Runs"},
    {"st_best", "Best"},
    {"st_per_stage", "Per stage"},
    {"st_stage", "Stage"},
    {"st_deaths", "Deaths"},
    {"st_bombs", "Bombs"},
    {"st_failed", "Failed"},
    {"st_card", "Spell card"},
    {"st_failures", "Failures"},
    {"st_capture_rate", "Capture rate"},
    {"st_last", "Last runs"},
    {"st_date", "Date"},
    {"st_mode", "Mode"},
    {"st_score", "Score"},
    {"st_time", "Time"},
    {"st_end", "End"},
    {"st_run_detail", "{deaths} deaths · {bombs} bombs · {continues} continues"},
    {"st_mode_story", "Story"},
    {"st_mode_practice", "Practice"},
    {"st_mode_spell", "Spell practice"},
    {"st_end_menu", "Back to menu"},
    {"st_end_ending", "Ending"},
    {"st_end_retry", "Retried"},
    {"st_end_quit", "Quit"},
    {"st_end_none", "Unfinished"},
    {"st_scoredat", "score.dat"},
    {"st_sd_error", "score.dat cannot be read: {err}"},
    {"st_cards", "Spell cards"},
    {"st_all", "All"},
    {"st_cards_all", "All spell cards"},
    {"st_no", "No."},
    {"st_story", "Story"},
    {"st_practice", "Practice"},
    {"st_card_no", "Card No. {n}"},
    {"st_scores", "High scores"},
    {"st_empty", "Empty"},
    {"st_cleared", "Cleared"},
    {"st_clears", "Clears"},
    {"st_clears_hint", "Clears by shot type and difficulty, as score.dat records them."},
};

namespace {

// Renders a value for an error message. visit passes the node as its concrete type, so one generic
// lambda serves every kind of value: the integer 3 gives "3" and the boolean true gives "true".
std::string debug_text(const toml::node& node) {
  std::ostringstream out;
  node.visit([&](const auto& value) { out << value; });
  return out.str();
}

// Walks the table depth first and joins the keys on the way down with dots: label inside
// [entry.scale] becomes entry.scale.label. Texts are stored, tables are entered, and a value of
// another type stops the walk with an error that names its id. Entries stored before the error
// remain in out, so a caller has to discard out on failure.
Result<void, Error> flatten_translation_table(std::string_view prefix, const toml::table& table,
                                              TranslationTable& out) {
  for (const auto& [key, node] : table) {
    // The top level has no prefix; joining there as well would turn ui into .ui. An empty key
    // further down is legal TOML and leaves a trailing dot: "" inside [entry.scale.words] gives an
    // id that ends in "words.".
    std::string id = prefix.empty() ? std::string(key.str()) : fmt::format("{}.{}", prefix, key.str());
    if (const auto* text = node.as_string()) {
      // Two paths can meet in one id, such as a quoted key "a.b" and b inside [a]. The one visited
      // last wins, and toml++ visits keys in sorted order, not document order: a comes before a.b,
      // so the quoted key's text stays.
      out.insert_or_assign(std::move(id), text->get());
    } else if (const auto* sub = node.as_table()) {
      // id outlives the nested call, which holds it as a view. An error from below goes up
      // unchanged, since it already names the full id.
      YVEX_CHECK(flatten_translation_table(id, *sub, out));
    } else {
      return err(Error(fmt::format("i18n: {} is {}, expected text", id, debug_text(node))));
    }
  }
  return {};
}

// The document is built into the program, so there is no other source to turn to and a parse error
// is fatal.
TranslationTable build_table(UiLanguage lang) {
  auto table = parse_translation_file(translation_document(lang));
  if (!table.ok()) fatal(fmt::format("{:#}", table.error()));
  return std::move(table).value();
}

}  // namespace

// Gives a view straight into the embedded bytes, without a copy; they have static storage, so the
// view stays valid for the whole run. English has no document and gives an empty view.
std::string_view translation_document(UiLanguage lang) {
  switch (lang) {
    case UiLanguage::English:
      return {};
    case UiLanguage::Japanese:
      return {reinterpret_cast<const char*>(embedded::ja_toml), embedded::ja_toml_size};
    // Also takes values outside the enumerators: 7 cast to UiLanguage gives the Russian document,
    // in step with load_translations, which ends at the Russian table for such values.
    default:
      return {reinterpret_cast<const char*>(embedded::ru_toml), embedded::ru_toml_size};
  }
}

// Works in two stages that fail differently. A syntax error, such as a duplicate key or an open
// string, arrives as an exception from toml++ and leaves as an Error with line and column under
// the context "i18n table". A value that is not text gets through the parser and is refused by the
// flattening, with its id in the message. An empty document is valid and gives an empty table.
Result<TranslationTable, Error> parse_translation_file(std::string_view document) {
  toml::table root;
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

// Returns the one table of a language and builds it at the first call for that language; asking
// for Japanese does not build the Russian table. English is refused because its texts are the
// fallbacks themselves, and tr_lookup answers it before coming here. If building throws, the
// static stays uninitialised and the next call tries again.
const TranslationTable& load_translations(UiLanguage lang) {
  if (lang == UiLanguage::English) fatal("i18n: English has no translation table");
  // Built once, on first use, with other threads waiting for it; never freed, so texts
  // handed out stay valid even for code that runs during static destruction.
  if (lang == UiLanguage::Japanese) {
    static const TranslationTable& japanese = *new TranslationTable(build_table(lang));
    return japanese;
  }
  // Names Russian instead of passing lang, which may hold a value outside the enumerators here.
  static const TranslationTable& russian = *new TranslationTable(build_table(UiLanguage::Russian));
  return russian;
}

// Returns the fallback when the table lacks the id. The result views either the table, which is
// never freed, or the caller's own fallback, so the fallback's characters have to live as long as
// the result is used.
std::string_view tr_lookup(UiLanguage lang, std::string_view id, std::string_view fallback) {
  if (lang == UiLanguage::English) return fallback;
  const TranslationTable& table = load_translations(lang);
  const auto it = table.find(std::string(id));
  return it == table.end() ? fallback : std::string_view(it->second);
}

// The key is looked up in UI before the language matters, so a misspelt key is fatal in English
// too. For play in Japanese the row gives "Play", the id becomes ui.play, and the result is the
// Japanese text or, without one, "Play". The row's text is a string literal, so the result can be
// kept in either case.
std::string_view tr(UiLanguage lang, std::string_view key) {
  for (const UiString& row : UI) {
    // The formatted id is a temporary that lives until the call returns; tr_lookup does not let it
    // into its result.
    if (row.key == key) return tr_lookup(lang, fmt::format("ui.{}", key), row.text);
  }
  fatal(fmt::format("i18n: no UI string {}", key));
}

// Compares the part before the first separator, in lower case and as a whole. "RU_ru" gives "ru"
// and so Russian; "jav" is not "ja" and gives English; "-ja" is cut at position 0 to an empty
// string, which also gives English.
UiLanguage ui_language_from_locale(std::string_view name) {
  // Without a separator find_first_of returns npos, and substr then takes the whole name, as for
  // "ja".
  const std::string lower = ascii_lower(name.substr(0, name.find_first_of("-._@")));
  if (lower == "ja") return UiLanguage::Japanese;
  if (lower == "ru") return UiLanguage::Russian;
  return UiLanguage::English;
}

}  // namespace yvex
