#pragma once
// The launcher's two saves commands, "Export saves…" and "Import saves…": the native file
// dialog, the export or the import, and the one-line report the settings tab shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "yvex/result.hpp"
#include "yvex_app/saves/save_files.hpp"
#include "yvex_app/saves/saves_archive.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/shell/file_dialog.hpp"
#include "yvex_app/shell/platform.hpp"

namespace yvex {

class SavesCommands;

// The report of the last export or import attempt.
struct SavesMessage {
  enum class Kind : std::uint8_t { Info = 0, Error = 1, None = 2 };
  Kind kind = Kind::None;
  std::string text;
  bool operator==(const SavesMessage&) const = default;
};

// What the commands use of the launcher: its settings store, its saves line, its "Also import
// the settings" switch, the dialogs, the local clock and the environment (for the refresh).
struct SavesCommandContext {
  SettingsStore& store;
  SavesMessage& message;
  bool import_settings = false;
  DialogService& dialogs;
  std::function<LocalDateTime()> clock = local_date_time_now;
  EnvLookup env = process_env;
};

// The files of the current settings' save folder (a save_dir chosen but not yet saved counts),
// else of the configuration folder; "no save folder" when there is neither.
Result<FolderSaveFiles, std::string> make_folder_save_files(const SettingsStore& store);

// "yvex-saves-2024-03-09.zip".
std::string saves_export_file_name(const LocalDateTime& stamp);

// The SavesExport target: build the archive, ask where it goes, write it.
void saves_export_command(SavesCommandContext& context);
// The SavesImport target: ask for the archive, read it (regular files of at most 256 MiB), import
// it, and refresh the store when settings rows were written.
void saves_import_command(SavesCommandContext& context);

// The launcher's saves commands over its own store, report line, switch and dialogs.
std::unique_ptr<SavesCommands> new_launcher_saves();

// After an import rewrote port.cfg: every persistent slot whose value came from the defaults or
// from port.cfg and has no unsaved change takes its value from the rewritten file.
void refresh_store_after_import(SettingsStore& store, const EnvLookup& env = process_env);

}  // namespace yvex
