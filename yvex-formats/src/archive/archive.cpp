/*
 * Opens a PBGZ archive held in memory and extracts entries by name. open_archive descrambles the
 * header, then descrambles and decompresses the table at the file's end, and turns its records
 * into byte ranges. read_archive_entry later checks one range, decompresses it and, for marked
 * data, descrambles the result. Scrambling therefore lies outside the compression for the table
 * but inside it for entries. A bad range shows up only when its entry is read, so it does not stop
 * the archive from opening.
 */
#include "yvex_formats/archive.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include <fmt/format.h>

#include "names.hpp"
#include "yvex_formats/game_keys.hpp"

namespace yvex_formats {

// Combines an XOR with a running key and a reordering inside each block. In a block of 4, stored
// bytes 0, 1, 2, 3 belong at plain positions 3, 1, 2, 0. Both directions walk the stored side in
// order, so they use the same key for the same byte and undo each other.
std::vector<std::uint8_t> descramble_block(std::span<const std::uint8_t> input, const ScrambleParams& params,
                                           ScrambleDirection direction) {
  std::vector<std::uint8_t> out(input.begin(), input.end());
  const std::uint64_t n = input.size();
  const std::uint64_t block = params.block_size;
  if (block == 0) return out;  // no blocks to process
  const std::uint64_t r = n % block;
  // Bytes at the end that stay as they are: a last partial block shorter than a quarter block,
  // plus one more if the length is odd. With blocks of 64, 70 bytes leave 6 untouched, while 84
  // bytes leave none and end in a block of 20.
  const std::uint64_t tail = (r < block / 4 ? r : 0) + (n % 2);
  if (params.limit <= 0 || tail >= n) return out;
  const std::uint64_t processed = n - tail;

  std::uint64_t limit = static_cast<std::uint64_t>(params.limit);
  std::uint8_t key = params.key;
  for (std::uint64_t start = 0; start < processed;) {
    const std::uint64_t b = std::min(block, processed - start);
    const std::uint64_t end = start + b;
    // Odd offsets from the block's end first (e-1, e-3, ...), then the even ones (e-2, ...).
    std::uint64_t i = start;
    for (std::uint64_t first : {std::uint64_t{1}, std::uint64_t{2}}) {
      for (std::uint64_t back = first; back <= b; back += 2, ++i) {
        const std::uint64_t target = end - back;
        if (direction == ScrambleDirection::Descramble) {
          out[target] = static_cast<std::uint8_t>(input[i] ^ key);
        } else {
          out[i] = static_cast<std::uint8_t>(input[target] ^ key);
        }
        // The key wraps at 256 and carries on from block to block; it is not reset.
        key = static_cast<std::uint8_t>(key + params.step);
      }
    }
    // The limit is spent in whole blocks: 100 with blocks of 64 processes two. Bytes after that
    // keep their copied values.
    if (limit <= block) break;
    limit -= block;
    start = end;
  }
  return out;
}

}  // namespace yvex_formats

namespace yvex_formats {
namespace {

constexpr std::size_t kHeaderEnd = 16;
constexpr std::size_t kRecordTail = 12;  // offset, size and the reserved word after the name

struct Header {
  std::uint32_t count = 0;
  std::uint32_t table_off = 0;
  std::uint32_t table_size = 0;
};

// The 12 bytes after the magic are scrambled as one unit, and each word also has a bias to
// subtract, wrapping modulo 2^32. The caller must have checked that 16 bytes exist.
Header read_header(std::span<const std::uint8_t> file) {
  const auto plain = descramble_block(file.subspan(4, 12), game_keys::kArchiveHeader, ScrambleDirection::Descramble);
  return Header{u32_at(plain, 0) - game_keys::kArchiveCountBias, u32_at(plain, 4) - game_keys::kArchiveTableOffsetBias,
                u32_at(plain, 8) - game_keys::kArchiveTableSizeBias};
}

struct Record {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

yvex::Result<std::vector<Record>, ArchiveError> read_records(std::span<const std::uint8_t> table, std::uint32_t count) {
  std::vector<Record> records;
  // The smallest record is an empty name's zero byte plus 12 bytes, 13 in all, so a false count
  // cannot force a large allocation.
  records.reserve(std::min<std::size_t>(table.size() / 13, count));
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (pos >= table.size()) return yvex::err(ArchiveError::bad_table());
    const auto zero = std::find(table.begin() + static_cast<std::ptrdiff_t>(pos), table.end(), 0);
    if (zero == table.end()) return yvex::err(ArchiveError::bad_table());
    const auto name_end = static_cast<std::size_t>(zero - table.begin());
    Record rec;
    rec.name = entry_name(table.subspan(pos, name_end - pos));
    ByteReader r(table);
    (void)r.read_bytes(name_end + 1);
    YVEX_TRY(rec.offset, r.read_u32());
    YVEX_TRY(rec.size, r.read_u32());
    records.push_back(std::move(rec));
    pos = name_end + 1 + kRecordTail;
  }
  return records;
}

}  // namespace

ArchiveError ArchiveError::not_pbgz() { return ArchiveError(Kind::NotPbgz); }
ArchiveError ArchiveError::bad_header(std::uint32_t count, std::uint64_t table_off) {
  ArchiveError e(Kind::BadHeader);
  e.count = count;
  e.table_off = table_off;
  return e;
}
ArchiveError ArchiveError::bad_table() { return ArchiveError(Kind::BadTable); }
ArchiveError ArchiveError::not_found(std::string name) {
  ArchiveError e(Kind::NotFound);
  e.name = std::move(name);
  return e;
}

std::string ArchiveError::display() const {
  switch (kind) {
    case Kind::NotPbgz: return "not a PBGZ archive";
    case Kind::BadHeader: return fmt::format("bad PBGZ header (count {}, table offset {:#x})", count, table_off);
    case Kind::BadTable: return "bad table";
    case Kind::NotFound: return fmt::format("{} not in archive", name);
    case Kind::Truncated: return fmt::format("archive table: {}", read.display());
    case Kind::Pack: return pack.display();
  }
  return "archive error";
}

std::vector<std::string> ArchiveError::causes() const {
  if (kind == Kind::Truncated) return {read.display()};
  if (kind == Kind::Pack) return pack.causes();
  return {};
}

yvex::Result<DataArchive, ArchiveError> open_archive(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < kHeaderEnd || std::memcmp(bytes.data(), "PBGZ", 4) != 0) return yvex::err(ArchiveError::not_pbgz());
  const Header h = read_header(bytes);
  // A count with its top bit set is negative as a signed value and is refused along with zero.
  if (static_cast<std::int32_t>(h.count) <= 0 || h.table_off >= bytes.size()) {
    return yvex::err(ArchiveError::bad_header(h.count, h.table_off));
  }
  const auto stored_table = std::span<const std::uint8_t>(bytes).subspan(h.table_off);
  const auto table = lzss_decode_within(
      descramble_block(stored_table, game_keys::kArchiveTable, ScrambleDirection::Descramble), h.table_size);
  // A table cut short decodes its missing bits as zeros; what they made is not in the file.
  if (table.within < table.bytes.size()) return yvex::err(ArchiveError(ReadError::truncated(table.within)));
  YVEX_TRY(std::vector<Record> records, read_records(table.bytes, h.count));

  DataArchive archive;
  archive.names.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Records hold no stored length, so an entry ends where the next one begins and the last ends
    // at the table. This relies on records being in offset order; one that is not gets an end
    // before its offset and fails when read.
    const std::uint64_t end = i + 1 < records.size() ? records[i + 1].offset : h.table_off;
    archive.names.push_back(records[i].name);
    // For a repeated name the last record wins, though names lists it each time.
    archive.entries.insert_or_assign(std::move(records[i].name), ArchiveEntry{records[i].offset, records[i].size, end});
  }
  archive.bytes = std::move(bytes);
  archive.data_end = h.table_off;
  return archive;
}

yvex::Result<std::vector<std::uint8_t>, ArchiveError> read_archive_entry(const DataArchive& archive,
                                                                        std::string_view name) {
  const auto found = archive.entries.find(ascii_lower(name));
  if (found == archive.entries.end()) return yvex::err(ArchiveError::not_found(std::string(name)));
  const ArchiveEntry& e = found->second;
  // Entry data lies between the header and the table; a range reaching either is not an entry's.
  if (e.offset < kHeaderEnd || e.end < e.offset || e.end > archive.data_end || e.end > archive.bytes.size()) {
    return yvex::err(ArchiveError::bad_table());
  }
  const auto stored = std::span<const std::uint8_t>(archive.bytes).subspan(e.offset, static_cast<std::size_t>(e.end - e.offset));
  // The size from the table only guides the output buffer; the stream itself decides how many
  // bytes come out.
  std::vector<std::uint8_t> decoded = lzss_decode(stored, e.size);
  if (decoded.size() >= 4 && std::memcmp(decoded.data(), "edz", 3) == 0) {
    // The fourth byte picks the parameters, and the 4-byte marker is dropped from the result. If
    // no parameters exist for that byte, the data is returned whole, marker included.
    if (const ScrambleParams* params = game_keys::entry_scramble(decoded[3])) {
      return descramble_block(std::span<const std::uint8_t>(decoded).subspan(4), *params, ScrambleDirection::Descramble);
    }
  }
  return decoded;
}

}  // namespace yvex_formats
