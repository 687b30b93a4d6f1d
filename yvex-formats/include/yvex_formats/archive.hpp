#pragma once
// The game's data archive ("PBGZ"), its LZSS codec and its blockwise scrambling.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_formats/pack.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {

// LZSS with an 8192-byte ring. Decoding never fails: bits past the end read as zeros.
// `expected_size` only sizes the output's first allocation.
std::vector<std::uint8_t> lzss_decode(std::span<const std::uint8_t> input, std::uint64_t expected_size);
// The same decoding, telling how much of the output came from the input's own bits: the
// bytes from `within` on were made by a token cut off by the end of the input.
struct LzssDecoded {
  std::vector<std::uint8_t> bytes;
  std::size_t within = 0;
};
LzssDecoded lzss_decode_within(std::span<const std::uint8_t> input, std::uint64_t expected_size);
std::vector<std::uint8_t> lzss_encode(std::span<const std::uint8_t> input);

// One parameter set of the scrambling routine.
struct ScrambleParams {
  std::uint64_t block_size = 0;
  std::int64_t limit = 0;
  std::uint8_t key = 0;
  std::uint8_t step = 0;
};

enum class ScrambleDirection : std::uint8_t { Descramble = 0, Scramble = 1 };

// Returns a scrambled or descrambled copy; the two directions are exact inverses.
std::vector<std::uint8_t> descramble_block(std::span<const std::uint8_t> input, const ScrambleParams& params,
                                           ScrambleDirection direction);

struct ArchiveError {
  enum class Kind : std::uint8_t { NotPbgz, BadHeader, BadTable, NotFound, Truncated, Pack };
  Kind kind = Kind::NotPbgz;
  std::uint32_t count = 0;      // BadHeader
  std::uint64_t table_off = 0;  // BadHeader
  std::string name;             // NotFound
  ReadError read;               // Truncated
  PackError pack;               // Pack: the game is read from a pack instead

  ArchiveError() = default;
  explicit ArchiveError(Kind k) : kind(k) {}
  ArchiveError(ReadError e) : kind(Kind::Truncated), read(e) {}
  ArchiveError(PackError e) : kind(Kind::Pack), pack(std::move(e)) {}
  static ArchiveError not_pbgz();
  static ArchiveError bad_header(std::uint32_t count, std::uint64_t table_off);
  static ArchiveError bad_table();
  static ArchiveError not_found(std::string name);

  std::string display() const;
  // Truncated has its ReadError as source; Pack is transparent and has the PackError's.
  std::vector<std::string> causes() const;
  bool operator==(const ArchiveError&) const = default;
};

struct ArchiveEntry {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;  // decoded size, only a capacity hint
  std::uint64_t end = 0;   // the next record's offset, the table offset for the last
  bool operator==(const ArchiveEntry&) const = default;
};

struct DataArchive {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> names;  // table order, lower-cased, duplicates kept
  std::unordered_map<std::string, ArchiveEntry> entries;
  std::uint64_t data_end = 0;  // the table offset: entry data ends there
};

yvex::Result<DataArchive, ArchiveError> open_archive(std::vector<std::uint8_t> bytes);
// Names are matched without regard to ASCII case.
yvex::Result<std::vector<std::uint8_t>, ArchiveError> read_archive_entry(const DataArchive& archive,
                                                                        std::string_view name);

}  // namespace yvex_formats
