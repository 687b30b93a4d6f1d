/*
 * Carries out the launcher's export and import of saves, from the file dialog to the message shown
 * afterwards. Both commands work on a SavesCommandContext and return nothing: the outcome,
 * including an error, is left in its message, which a cancelled dialog clears. Export builds the
 * archive before asking where to put it. Import checks the chosen file and the save folder before
 * changing anything, and then brings the settings in memory up to date.
 */
#include "yvex_app/saves/saves_commands.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "yvex/file.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/saves/saves_export.hpp"
#include "yvex_app/saves/saves_import.hpp"
#include "yvex_app/shell/save_lock.hpp"

namespace yvex {
namespace {

constexpr std::array<std::string_view, 1> kZipExtensions = {"zip"};

void set_message(SavesMessage& message, SavesMessage::Kind kind, std::string text) {
  message = SavesMessage{kind, std::move(text)};
}

void report(SavesCommandContext& c, SavesMessage::Kind kind, UiLanguage language, std::string_view key,
            std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  set_message(c.message, kind, tr_fill(language, key, pairs));
}

void export_failed(SavesCommandContext& c, UiLanguage language, const std::string& error) {
  const std::pair<std::string_view, std::string_view> pairs[] = {{"err", error}};
  report(c, SavesMessage::Kind::Error, language, "saves_export_failed", pairs);
}

void import_failed(SavesCommandContext& c, UiLanguage language, const SavesImportError& error) {
  const std::pair<std::string_view, std::string_view> pairs[] = {{"err", error.text}};
  // "nothing changed" would not be true once some files were replaced.
  report(c, SavesMessage::Kind::Error, language, error.files_changed ? "saves_import_partial" : "saves_import_failed",
         pairs);
}

// Only a system error carries a code worth showing; the other two kinds get their own words.
std::string chosen_file_error_text(const RegularFileError& e) {
  switch (e.kind) {
    case RegularFileError::Kind::TooLarge:
      return fmt::format("larger than {} MiB", kMaxSavesArchiveBytes >> 20);
    case RegularFileError::Kind::NotRegular:
      return "not a regular file";
    case RegularFileError::Kind::System:
      break;
  }
  return e.code.message();
}

FileDialog zip_dialog(UiLanguage language, std::string_view title_key, std::string file_name) {
  return dialog_with_filter(FileDialog{std::string(tr(language, title_key)), {}, std::nullopt, std::move(file_name)},
                            "zip", kZipExtensions);
}

}  // namespace

Result<FolderSaveFiles, std::string> make_folder_save_files(const SettingsStore& store) {
  const PortConfig config = store_to_config(store);
  // A save folder set in the configuration wins over the configuration folder; with neither there
  // is nothing to work on.
  std::optional<std::filesystem::path> folder = config.save_dir ? config.save_dir : store.dirs.config_dir;
  if (!folder) return err(std::string("no save folder"));
  return FolderSaveFiles(std::move(*folder), clone_dirs(store.dirs));
}

// Padded with zeros, so the names sort by date: 5 March 2024 gives "yvex-saves-2024-03-05.zip".
std::string saves_export_file_name(const LocalDateTime& t) {
  return fmt::format("yvex-saves-{:04}-{:02}-{:02}.zip", t.year, t.month, t.day);
}

void saves_export_command(SavesCommandContext& c) {
  const UiLanguage language = ui_language(c.store.slots, c.env);
  // Read once, so the date in the archive and the one in its file name agree even around midnight.
  const LocalDateTime stamp = c.clock();
  auto files = make_folder_save_files(c.store);
  if (!files.ok()) return export_failed(c, language, files.error());
  std::size_t count = 0;
  // The files read are released when this lambda returns, before the dialog opens; only their
  // count and the finished archive remain.
  Result<std::vector<std::uint8_t>, std::string> archive = [&] {
    const std::vector<SavesEntry> entries = export_saves(files.value());
    count = entries.size();
    return write_saves_zip(entries, stamp);
  }();
  if (!archive.ok()) return export_failed(c, language, archive.error());
  const auto path = c.dialogs.save_file(zip_dialog(language, "saves_export", saves_export_file_name(stamp)));
  // A cancelled dialog is not an error, but it does remove the message of an earlier command.
  if (!path) return set_message(c.message, SavesMessage::Kind::None, {});
  const std::string shown = path->string();
  if (auto w = write_file_safely(*path, archive.value()); !w.ok()) {
    return export_failed(c, language, fmt::format("{}: {}", shown, w.error().message()));
  }
  const std::string n = std::to_string(count);
  const std::pair<std::string_view, std::string_view> pairs[] = {{"n", n}, {"path", shown}};
  report(c, SavesMessage::Kind::Info, language, "saves_exported", pairs);
}

void saves_import_command(SavesCommandContext& c) {
  const UiLanguage language = ui_language(c.store.slots, c.env);
  const auto path = c.dialogs.open_file(zip_dialog(language, "saves_import", {}));
  if (!path) return set_message(c.message, SavesMessage::Kind::None, {});
  auto bytes = read_regular_file(*path, kMaxSavesArchiveBytes);
  // The false says that no file was changed so far, which selects the "failed" text and not the
  // "partial" one.
  if (!bytes.ok()) return import_failed(c, language, {chosen_file_error_text(bytes.error()), false});
  const LocalDateTime stamp = c.clock();
  auto files = make_folder_save_files(c.store);
  if (!files.ok()) return import_failed(c, language, {files.error(), false});
  // Must come before the two calls below, as both can change the folder. The notice is already in
  // the user's language and is shown as it is.
  if (auto refused = save_folder_refusal_notice(files.value().save_folder(), language)) {
    return set_message(c.message, SavesMessage::Kind::Error, std::move(*refused));
  }
  remove_dead_backup_temporaries(files.value().save_folder());
  auto imported = import_saves(files.value(), bytes.value(), c.import_settings, stamp);
  if (!imported.ok()) return import_failed(c, language, imported.error());
  const SavesImportResult& result = imported.value();
  // Without this the store would keep the values from before the import.
  if (result.settings_applied) refresh_store_after_import(c.store, c.env);
  const std::string n = std::to_string(result.files);
  if (result.backup) {
    const std::pair<std::string_view, std::string_view> pairs[] = {{"n", n}, {"backup", *result.backup}};
    return report(c, SavesMessage::Kind::Info, language, "saves_imported_backup", pairs);
  }
  const std::pair<std::string_view, std::string_view> pairs[] = {{"n", n}};
  report(c, SavesMessage::Kind::Info, language, "saves_imported", pairs);
}

// Loads the settings again and puts them into the slots that may follow the file. Slots the user
// has changed, those that are not persistent and those set by a stronger source keep their value.
void refresh_store_after_import(SettingsStore& store, const EnvLookup& env) {
  const PortConfig fresh = load_settings(clone_dirs(store.dirs), env);
  for (SettingSlot& slot : store.slots) {
    const SettingEntry& row = *slot.entry;
    if (slot.changed || !row.flags.persistent) continue;
    if (slot.source == ValueSource::Env || slot.source == ValueSource::CommandLine ||
        slot.source == ValueSource::SettingsScreen) {
      continue;
    }
    // A game folder that was found, not configured, stays in use whatever the imported file says.
    if (store.game_dir_found && row.key == "game_dir") continue;
    // Starts from the default, so a setting that the new file does not mention returns to it and
    // does not keep its old value.
    std::string text(row.default_text);
    ValueSource source = ValueSource::Default;
    if (auto it = fresh.given_texts.find(std::string(row.key)); it != fresh.given_texts.end()) {
      // Relies on the order of ValueSource: from Env upwards a value does not come from the file,
      // so the slot is left alone.
      if (it->second.source >= ValueSource::Env) continue;
      text = it->second.text;
      source = it->second.source;
    }
    // Replaced as a whole, so the value and its source change together.
    slot = parse_slot_value(row, text, source);
  }
}

namespace {

struct LauncherSaves final : SavesCommands {
  // The export command does not read the settings flag; it is passed only because both commands
  // share run().
  void export_saves(LauncherState& state) override { run(state, state.import_settings, saves_export_command); }
  void import_saves(LauncherState& state, bool with_settings) override {
    run(state, with_settings, saves_import_command);
  }
  static void run(LauncherState& state, bool with_settings, void (*command)(SavesCommandContext&)) {
    // Without dialogs no file can be chosen, so nothing happens and the previous message stays.
    if (!state.dialogs) return;
    SavesCommandContext context{state.store, state.saves_message, with_settings, *state.dialogs};
    context.env = state.env;
    command(context);
  }
};

}  // namespace

std::unique_ptr<SavesCommands> new_launcher_saves() { return std::make_unique<LauncherSaves>(); }

}  // namespace yvex
