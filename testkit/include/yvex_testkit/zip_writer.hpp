#pragma once
// ZIP archives laid out field by field, for the archive readers' refusal tests and fuzz seeds:
// every header field is the test's to set, so sizes may lie, methods and flags may be anything,
// names may hold any bytes, and entries may repeat or be links.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace yvex_testkit {

struct RawZipEntry {
  std::vector<std::uint8_t> name;    // any bytes
  std::vector<std::uint8_t> stored;  // the entry's data as it stands in the archive
  std::uint16_t method = 0;          // 0 stored, 8 Deflate, 12 bzip2, 14 LZMA, 95 xz, ...
  std::uint16_t flags = 0;           // bit 0 encrypted, bit 3 data descriptor, bit 11 UTF-8 name
  std::uint16_t version_needed = 20;
  std::uint16_t made_by = (3u << 8) | 20;  // upper byte the system: 0 MS-DOS, 3 Unix
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0x0021;
  std::uint32_t crc = 0;
  // The sizes of the central directory; the local header's unless set apart.
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::optional<std::uint32_t> local_compressed_size, local_uncompressed_size;
  // The local header's name, method and CRC, when set apart from the central record's.
  std::optional<std::vector<std::uint8_t>> local_name;
  std::optional<std::uint16_t> local_method;
  std::optional<std::uint32_t> local_crc;
  std::uint32_t external_attributes = 0100644u << 16;
};

// An entry whose fields are true to its data: stored, or raw Deflate at level 6.
RawZipEntry raw_stored_entry(std::string_view name, std::span<const std::uint8_t> data);
RawZipEntry raw_deflated_entry(std::string_view name, std::span<const std::uint8_t> data);
// The same data under a symbolic link's mode (made on Unix).
RawZipEntry raw_link_entry(std::string_view name, std::string_view target);

struct RawZipOptions {
  std::optional<std::uint16_t> end_entry_count{};   // the end record's counts, when they lie
  std::optional<std::uint64_t> zip64_entry_count{};  // adds a ZIP64 end record and its locator
};

std::vector<std::uint8_t> write_raw_zip(std::span<const RawZipEntry> entries, const RawZipOptions& options = {});

// A raw Deflate stream of the bytes at the level given.
std::vector<std::uint8_t> raw_deflate(std::span<const std::uint8_t> data, int level = 6);
// A raw Deflate stream that inflates to `size` zero bytes (fixed Huffman codes, one literal then
// matches of 258), made without holding the zeros: about 1.6 bytes for every KiB it inflates to.
std::vector<std::uint8_t> deflated_zeros(std::uint64_t size);
// The CRC-32 of `size` zero bytes.
std::uint32_t crc32_of_zeros(std::uint64_t size);

}  // namespace yvex_testkit
