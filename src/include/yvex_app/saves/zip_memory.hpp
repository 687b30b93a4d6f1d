#pragma once
// ZIP archives held in memory, through libzip: a writer that packs named byte buffers with raw
// Deflate into a new archive, and a reader that takes the entries of an archive out in the
// order of its central directory, each through a byte limit, with its CRC-32 checked.
// Errors are libzip's texts. An entry whose records agree with libzip's is inflated by zlib
// straight from the caller's bytes: libzip's chain of readers copies the stream through small
// buffers and refills the inflate window at every step, a third of the time of a large import.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/result.hpp"

struct zip;
struct zip_file;

namespace yvex {

// ---- writing -----------------------------------------------------------------------------------

struct ZipWriteEntry {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

// Every entry of a written archive gets the same fields: Deflate at `level`, the MS-DOS date and
// time words, and the Unix mode in the upper half of the external attributes.
struct ZipWriteOptions {
  std::uint16_t dos_date = 0x0021;  // 1980-01-01
  std::uint16_t dos_time = 0;
  std::uint32_t level = 6;
  std::uint32_t unix_mode = 0100644;
};

// The archive's bytes: the entries in list order under their own names, no data descriptors
// (the sizes and the CRC stand in each local header), no comment.
Result<std::vector<std::uint8_t>, std::string> write_zip_in_memory(std::span<const ZipWriteEntry> entries,
                                                                  const ZipWriteOptions& options);

// ---- reading -----------------------------------------------------------------------------------

// Where an entry's stream stands in the archive's bytes, as the central directory and the local
// header give it, when they agree with what libzip read.
struct ZipEntryStream {
  std::span<const std::uint8_t> stored;  // the compressed bytes
  bool deflated = false;                 // raw Deflate, else stored
  std::uint32_t crc = 0;
};

// What the central directory says of an entry that could be opened.
struct ZipEntryInfo {
  std::string name;        // the stored bytes, unconverted
  std::uint64_t size = 0;  // the recorded uncompressed size
  bool is_link = false;    // a symbolic link (only archives made on Unix can say so)
};

class ZipEntry;

// An opened archive over bytes that the caller keeps alive and unchanged while it is open.
class ZipMemoryReader {
 public:
  // Opens without libzip's consistency check, which would refuse archives (names met twice)
  // that the caller wants to name in its own words. libzip sizes its tables by the entry count
  // of the end record: a caller that bounds the count checks `zip64_claimed_entries` first.
  static Result<ZipMemoryReader, std::string> open(std::span<const std::uint8_t> bytes);
  ZipMemoryReader(ZipMemoryReader&&) noexcept;
  ZipMemoryReader& operator=(ZipMemoryReader&&) noexcept;
  ~ZipMemoryReader();

  std::uint64_t entry_count() const;
  // Entry i opened for reading. Only stored and Deflate entries are opened; encrypted ones and
  // other methods are refused.
  Result<ZipEntry, std::string> open_entry(std::uint64_t index);

 private:
  ZipMemoryReader() = default;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The entry count of the archive's ZIP64 end record, when it has one (the largest claimed by any
// end record found near the end of the bytes); none for plain archives.
std::optional<std::uint64_t> zip64_claimed_entries(std::span<const std::uint8_t> bytes);

class ZipEntry {
 public:
  ZipEntry(ZipEntry&&) noexcept;
  ZipEntry& operator=(ZipEntry&&) noexcept;
  ~ZipEntry();
  const ZipEntryInfo& info() const { return info_; }
  // Reads the entry's data up to its end or up to `limit` bytes, whichever comes first; the
  // buffer never grows beyond the limit, whatever the headers claim. When the end is reached a
  // damaged stream, a CRC-32 mismatch or a size other than the recorded one is an error. A
  // caller with a cap asks for cap + 1 bytes: more than cap read means the entry is too large.
  Result<std::vector<std::uint8_t>, std::string> read(std::size_t limit);

 private:
  friend class ZipMemoryReader;
  ZipEntry(zip* archive, std::uint64_t index, zip_file* file, std::optional<ZipEntryStream> stream, ZipEntryInfo info)
      : archive_(archive), index_(index), file_(file), stream_(stream), info_(std::move(info)) {}
  Result<std::vector<std::uint8_t>, std::string> read_through_libzip(std::size_t limit);
  zip* archive_ = nullptr;
  std::uint64_t index_ = 0;
  zip_file* file_ = nullptr;  // opened by libzip only when its reading is needed
  std::optional<ZipEntryStream> stream_;
  ZipEntryInfo info_;
};

}  // namespace yvex
