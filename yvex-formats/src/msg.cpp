#include "yvex_formats/msg.hpp"

#include <bit>

#include <fmt/format.h>

#include "yvex_formats/reader.hpp"

namespace yvex_formats {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint64_t kShotHeaderSize = 56;
constexpr std::uint64_t kShotLevelTable = 56;
constexpr std::uint64_t kShotRecordSize = 56;
constexpr std::uint32_t kEndOfLevel = 0xFFFFFFFFu;

// Fixed-position reads of the shot file; a read that does not fit names its position.
struct ShotReader {
  Bytes b;

  bool fits(std::uint64_t pos, std::uint64_t width) const { return pos <= b.size() && width <= b.size() - pos; }
  yvex::Result<std::uint32_t, ShtError> u32(std::uint64_t pos) const {
    if (!fits(pos, 4)) return yvex::err(ShtError::truncated(pos));
    return u32_at(b, pos);
  }
  yvex::Result<float, ShtError> f32(std::uint64_t pos) const {
    YVEX_TRY(const std::uint32_t v, u32(pos));
    return std::bit_cast<float>(v);
  }
  yvex::Result<std::uint16_t, ShtError> u16(std::uint64_t pos) const {
    if (!fits(pos, 2)) return yvex::err(ShtError::truncated(pos));
    return static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8));
  }
};

// The fields after the first word, in file order so that a cut names the first missing one.
yvex::Result<ShotRecord, ShtError> read_record_body(const ShotReader& r, std::uint64_t at, std::uint32_t first) {
  ShotRecord rec;
  rec.first = static_cast<std::int32_t>(first);
  for (int i = 0; i < 6; ++i) {
    YVEX_TRY(rec.floats[i], r.f32(at + 4 + 4u * i));
  }
  for (int i = 0; i < 6; ++i) {
    YVEX_TRY(rec.halves[i], r.u16(at + 28 + 2u * i));
  }
  for (int i = 0; i < 4; ++i) {
    YVEX_TRY(rec.words[i], r.u32(at + 40 + 4u * i));
  }
  return rec;
}

yvex::Result<ShotLevel, ShtError> read_level(const ShotReader& r, std::uint32_t index, std::uint64_t& total) {
  const std::uint64_t entry = kShotLevelTable + 8ull * index;
  YVEX_TRY(const std::uint32_t offset, r.u32(entry));
  ShotLevel level;
  YVEX_TRY(level.value, r.u32(entry + 4));
  for (std::uint64_t k = 0;; ++k) {
    const std::uint64_t at = offset + kShotRecordSize * k;
    YVEX_TRY(const std::uint32_t first, r.u32(at));
    if (first == kEndOfLevel) return level;
    YVEX_TRY(ShotRecord rec, read_record_body(r, at, first));
    if (k == kMaxShotRecordsPerLevel) return yvex::err(ShtError::unterminated(index));
    if (++total > kMaxShotRecords) return yvex::err(ShtError::too_many_records());
    level.records.push_back(rec);
  }
}

yvex::Result<ShotHeader, ShtError> read_shot_header(const ShotReader& r) {
  ShotHeader h;
  YVEX_TRY(h.value1, r.f32(4));
  YVEX_TRY(h.value2, r.u32(8));
  YVEX_TRY(h.value3, r.f32(12));
  YVEX_TRY(h.value4, r.f32(16));
  YVEX_TRY(h.value5, r.f32(20));
  YVEX_TRY(h.value6, r.f32(24));
  YVEX_TRY(h.value7, r.f32(28));
  YVEX_TRY(h.value8, r.u32(32));
  YVEX_TRY(h.value9, r.f32(36));
  YVEX_TRY(h.value10, r.f32(40));
  YVEX_TRY(h.value11, r.f32(44));
  YVEX_TRY(h.value12, r.f32(48));
  YVEX_TRY(h.value13, r.f32(52));
  static_assert(kShotHeaderSize == 56);
  return h;
}

}  // namespace

std::string MsgError::display() const {
  switch (kind) {
    case Kind::TooShort: return "msg file too short";
    case Kind::TableTruncated: return "msg entry table truncated";
    case Kind::OffsetOutOfRange: return "msg entry offset out of range";
  }
  return "msg error";
}

yvex::Result<MsgFile, MsgError> parse_msg(std::vector<std::uint8_t> bytes) {
  // `bytes` is ours: returning an error releases it.
  const Bytes b(bytes);
  if (b.size() < 4) return yvex::err(MsgError{MsgError::Kind::TooShort});
  const std::uint64_t count = u32_at(b, 0);
  if (b.size() < 4 + 4 * count) return yvex::err(MsgError{MsgError::Kind::TableTruncated});
  MsgFile file;
  file.entries.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t off = u32_at(b, 4 + 4 * i);
    if (std::uint64_t{off} + 4 > b.size()) return yvex::err(MsgError{MsgError::Kind::OffsetOutOfRange});
    file.entries.push_back(off);
  }
  file.data = std::move(bytes);
  return file;
}

std::string ShtError::display() const {
  switch (kind) {
    case Kind::Truncated: return fmt::format("sht: {}", read.display());
    case Kind::Unterminated: return fmt::format("sht: unterminated level {}", level);
    case Kind::TooManyRecords: return fmt::format("sht: more than {} shot records", kMaxShotRecords);
  }
  return "sht error";
}

std::vector<std::string> ShtError::causes() const {
  if (kind == Kind::Truncated) return {read.display()};
  return {};
}

yvex::Result<ShotTable, ShtError> parse_shot_file(std::span<const std::uint8_t> bytes) {
  const ShotReader r{bytes};
  YVEX_TRY(const std::uint16_t level_count, r.u16(2));
  ShotTable table;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < level_count; ++i) {
    YVEX_TRY(ShotLevel level, read_level(r, i, total));
    table.levels.push_back(std::move(level));
  }
  YVEX_TRY(table.header, read_shot_header(r));
  return table;
}

std::string StdError::display() const {
  switch (kind) {
    case Kind::Truncated: return fmt::format("std: {}", read.display());
    case Kind::QuadSize: return fmt::format("std: quad record size {} at {:#x}", size, at);
    case Kind::Instance: return fmt::format("std: instance of object {}", object);
    case Kind::TooManyQuads: return fmt::format("std: more than {} quads at {:#x}", kMaxStageQuads, at);
  }
  return "std error";
}

std::vector<std::string> StdError::causes() const {
  if (kind == Kind::Truncated) return {read.display()};
  return {};
}

}  // namespace yvex_formats
