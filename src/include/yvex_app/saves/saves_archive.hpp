#pragma once
// The saves archive: one ZIP file that carries score.dat, yvex.cfg, the replays and the portable
// port.cfg rows from one installation to another, marked by a small JSON manifest. Its layout,
// the replay file-name rule and the writer that the export and the import's backup share.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_core/game.hpp"

namespace yvex {

using yvex_core::LocalDateTime;

// One file of an export: its entry name ("score.dat", "replay/yvx_ud01.rpy", ...) and bytes.
struct SavesEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool operator==(const SavesEntry&) const = default;
};

inline constexpr std::string_view kSavesManifestName = "manifest.json";
inline constexpr std::string_view kReplayEntryPrefix = "replay/";
inline constexpr std::size_t kMaxReplayNameBytes = 64;

// The import's limits; a size equal to a limit passes.
inline constexpr std::uint64_t kMaxSavesArchiveBytes = 256u << 20;
inline constexpr std::uint64_t kMaxSavesEntries = 2005;
inline constexpr std::uint64_t kMaxSavesUnpackedBytes = 256u << 20;
inline constexpr std::size_t kMaxReplayEntryBytes = 16u << 20;
inline constexpr std::size_t kMaxScoreEntryBytes = 1u << 20;
inline constexpr std::size_t kMaxGameCfgEntryBytes = 4096;
inline constexpr std::size_t kMaxPortCfgEntryBytes = 64u << 10;
inline constexpr std::size_t kMaxManifestBytes = 4096;

// At most 64 bytes; ".rpy" in any ASCII case at the end; a stem of at least one byte, not
// beginning with ".", of ASCII letters, digits, "-", "." and "_" only.
bool is_replay_name(std::string_view name);

// The cap of an entry of the archive's layout, by its name compared byte for byte: "replay/"
// and a name that passes is_replay_name, "yvex.cfg", "port.cfg", "manifest.json", "score.dat".
// Any other name has none.
std::optional<std::size_t> saves_entry_cap(std::string_view name);

struct DosDateTime {
  std::uint16_t date = 0x0021;
  std::uint16_t time = 0;
  bool operator==(const DosDateTime&) const = default;
};
// The ZIP headers' date and time words: the year clamped to 1980…2107, two-second steps; a date
// or time that does not exist becomes 1980-01-01 00:00:00.
DosDateTime dos_date_time(const LocalDateTime& stamp);

// "2024-03-09 07:05:41": the year at least four characters, every other field two digits.
std::string saves_date_text(const LocalDateTime& stamp);
// The manifest text: compact JSON, keys in byte order, no final line break.
std::string saves_manifest(const LocalDateTime& stamp);

// manifest.json, then the entries in list order under their own names; the caller passes only
// names of the archive's layout, each once.
Result<std::vector<std::uint8_t>, std::string> write_saves_zip(std::span<const SavesEntry> entries,
                                                               const LocalDateTime& stamp);

}  // namespace yvex
