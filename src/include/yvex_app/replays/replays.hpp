#pragma once
// The replay folder below the launcher's replay list and replay import: where it is, its
// listing read into entries and ordered, safe and free file names, bounded reads of replay
// files, exclusive copies into the folder, and the home-folder shortening of shown paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "yvex/new_file.hpp"
#include "yvex/result.hpp"
#include "yvex_app/shell/platform.hpp"

namespace yvex {

struct PortConfig;
struct SettingsStore;

// What a row of the replay list shows of a replay that reads correctly.
struct ReplayHeader {
  std::optional<std::uint8_t> stage;  // the highest recorded stage slot, 0..8
  std::string date;
  std::string name;  // trailing white space removed
  std::uint64_t score = 0;
  float slowdown = 0.0f;
  bool practice = false;
  std::uint8_t player = 0;  // shot type
  std::uint8_t rank = 0;    // difficulty
  bool operator==(const ReplayHeader&) const = default;
};

struct ReplayListEntry {
  // The header, or the reason the file does not read as a replay.
  std::variant<ReplayHeader, std::string> header;
  std::string file_name;  // lossy text of the last path component
  std::filesystem::path path;
  std::uint64_t modified = 0;  // whole seconds since 1970; 0 when unknown or earlier
  std::uint64_t size = 0;
};
inline const ReplayHeader* entry_header(const ReplayListEntry& e) { return std::get_if<ReplayHeader>(&e.header); }

// The largest replay file read: 16 MiB; a file of exactly this size is read.
inline constexpr std::uint64_t kReplayFileLimit = 16u << 20;

// The save folder's "replay" folder of a configuration (where the game writes its replays);
// none when there is no save folder.
std::optional<std::filesystem::path> replay_folder(const PortConfig& config);
// The same for the settings as they stand in the store, unsaved edits included.
std::optional<std::filesystem::path> replay_folder(const SettingsStore& store);

// The regular ".rpy" files of the folder (any letter case; links and folders passed over),
// each read into an entry, newest first. A folder that cannot be read gives an empty list.
std::vector<ReplayListEntry> scan_replays(const std::filesystem::path& folder);
// One file into an entry; a file that cannot be read as a replay is a damaged entry.
ReplayListEntry read_replay_header(const std::filesystem::path& path);
// Entries with a header first, by date or score (larger first), ties and damaged entries
// by file-name bytes ascending.
void sort_replays(std::vector<ReplayListEntry>& entries, bool by_score);

// A file name safe to create on any file system: ASCII letters, digits, "-", "." and "_"
// only, no leading dot, at most 52 bytes before the ".rpy" it always ends in.
std::string safe_replay_name(std::string_view path_or_name);
// The name, or its first variant "{stem}_{n}.rpy" (n = 2, 3, ...) that no entry of the
// folder has, ignoring letter case.
std::string unique_replay_name(const std::filesystem::path& folder, std::string_view name);

// The whole file, when it is a regular file of at most 16 MiB ("larger than 16 MiB"
// otherwise; the system's error text when it cannot be read). Devices and FIFOs are refused
// without being read, and no more than the limit and one byte is ever read.
Result<std::vector<std::uint8_t>, std::string> read_replay_bytes(const std::filesystem::path& path);

// Writes the bytes as the new file folder/`unique_replay_name`(name) through a temporary that
// takes the name only while it is free (never replacing a file, taking the next free name when
// one appears meanwhile); the path, or "{path}: {error}". A failed or killed write leaves no
// file under a replay's name; the temporaries of killed ones are removed first. `stop`: tests.
Result<std::filesystem::path, std::string> write_new_replay(const std::filesystem::path& folder, std::string_view name,
                                                            std::span<const std::uint8_t> bytes,
                                                            const NewFileStop& stop = {});
// Gives the target the source's modification time; failures are ignored.
void keep_modified_time(const std::filesystem::path& source, const std::filesystem::path& target);
// Copies a file (read as a replay file is, at most 16 MiB) into the folder under its safe,
// free name with its modification time; the new path, or "{path}: {error}".
Result<std::filesystem::path, std::string> copy_replay_into(const std::filesystem::path& source,
                                                            const std::filesystem::path& folder);

// The text with a leading home folder written as "~" (only a whole leading component run:
// HOME=/home/al leaves /home/alice alone); unchanged without HOME, or with HOME empty or "/".
std::string tilde_path(std::string_view text, const EnvLookup& env = process_env);
// A message with the home folder written as "~" wherever it stands as a whole folder: not
// inside a longer name (HOME=/home/al leaves /home/alice and /tmp/home/al alone); unchanged
// without HOME, or with a HOME of one character.
std::string tilde_paths_in_text(std::string_view text, const EnvLookup& env = process_env);

}  // namespace yvex
