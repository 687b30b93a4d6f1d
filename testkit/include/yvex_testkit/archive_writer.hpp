#pragma once
// Builds PBGZ data archives the way the game's tools lay them out, with the project's own
// scrambling and LZSS encoder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace yvex_testkit {

struct ArchiveFileInput {
  std::string name;
  std::vector<std::uint8_t> content;
  char type = 0;  // 0: stored as is; else tagged "edz" + type and scrambled with that type's keys
};

// Values put in place of what the writer would compute, to build broken archives.
struct ArchiveOverrides {
  std::optional<std::uint32_t> count;
  std::optional<std::uint32_t> table_offset;
  std::optional<std::uint32_t> table_size;
  std::optional<std::vector<std::uint8_t>> table;  // the decoded table, in place of the records
};

// The archive: magic, scrambled header, the entries' LZSS streams, the table.
std::vector<std::uint8_t> write_archive(std::span<const ArchiveFileInput> files, const ArchiveOverrides& overrides = {});

// An entry as the archive holds it: its name, its LZSS stream and its decoded size. Encoding is
// the slow part of writing an archive; a writer that lays out the same entries twice encodes
// them once.
struct ArchiveEntry {
  std::string name;
  std::vector<std::uint8_t> stream;
  std::uint32_t size = 0;
};
ArchiveEntry encode_archive_entry(const ArchiveFileInput& file);
// The archive of entries already encoded, in their order.
std::vector<std::uint8_t> write_archive_entries(std::span<const ArchiveEntry> entries, const ArchiveOverrides& overrides = {});

// One table record: the name, a 0 byte, offset, size, a reserved word.
std::vector<std::uint8_t> archive_record(std::string_view name, std::uint32_t offset, std::uint32_t size);

// Where write_archive puts the entry data (right after the header) and each entry's stream.
inline constexpr std::uint32_t kArchiveDataStart = 16;

}  // namespace yvex_testkit
