#pragma once
// Bringing a saves archive into this installation: every check of the archive before the first
// write, a backup archive of the current files, then the writes one at a time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_app/saves/save_files.hpp"
#include "yvex_app/saves/saves_archive.hpp"

namespace yvex {

// What a checked archive holds; it owns its buffers.
struct SavesArchive {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> replays;  // file names without "replay/"
  std::optional<std::vector<std::uint8_t>> score_dat;
  std::optional<std::vector<std::uint8_t>> yvex_cfg;
  std::optional<std::string> port_cfg;  // valid UTF-8
};

struct SavesImportResult {
  std::optional<std::string> backup;  // the backup archive's full path, when one was written
  std::uint64_t files = 0;            // score.dat, yvex.cfg and the replays written
  std::uint64_t replays = 0;
  bool settings_applied = false;      // port.cfg rows were handed on
};

// Applies every check and limit of the import to the bytes and takes the files out. Pure: it
// reads nothing but the bytes and writes nothing. The error text is ready for the import's
// failure line.
Result<SavesArchive, std::string> read_saves_archive(std::span<const std::uint8_t> bytes);

// The rows of an archive's port.cfg that the import takes: keys of settings rows that are
// neither developer rows nor folder or file rows (their paths belong to the device that wrote
// them), with values the row accepts; each key once, the last value, in the order of its last line.
std::vector<SettingChange> import_settings_rows(std::string_view port_cfg);

// "yvex-saves-backup-2024-03-09_070541.zip".
std::string saves_backup_name(const LocalDateTime& stamp);
// Whether a name has that form (any digits in the places of the stamp's).
bool is_saves_backup_name(std::string_view name);
// Removes from the save folder the temporaries of backups whose writer no longer runs (an
// import that crashed while writing its backup): no later backup has their timestamped name.
void remove_dead_backup_temporaries(const std::filesystem::path& save_folder);

struct SavesImportError {
  std::string text;
  // A write failed after others had succeeded: those files hold the archive's contents now
  // (the text names the backup, when there is one).
  bool files_changed = false;
};

// read_saves_archive, then the backup of the current files (export_saves) in the save folder,
// then score.dat, yvex.cfg, the replays and, when asked and present, the settings rows. The
// stamp names and dates the backup.
Result<SavesImportResult, SavesImportError> import_saves(SaveFiles& files, std::span<const std::uint8_t> bytes,
                                                    bool import_settings, const LocalDateTime& stamp);

}  // namespace yvex
