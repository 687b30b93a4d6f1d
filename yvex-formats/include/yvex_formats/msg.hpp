#pragma once
// Dialogue files (their entry table), the player's shot files, and the error type of
// the stage-geometry reader.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {

struct MsgFile {
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> entries;  // each leaves at least 4 bytes before the end
};

struct MsgError {
  enum class Kind : std::uint8_t { TooShort, TableTruncated, OffsetOutOfRange };
  Kind kind = Kind::TooShort;

  std::string display() const;
  bool operator==(const MsgError&) const = default;
};

// Takes the bytes over; on an error they are released.
yvex::Result<MsgFile, MsgError> parse_msg(std::vector<std::uint8_t> bytes);

// One 56-byte shot record; what the fields mean is the player's business.
struct ShotRecord {
  std::int32_t first = 0;
  float floats[6] = {};
  std::uint16_t halves[6] = {};
  std::uint32_t words[4] = {};
  bool operator==(const ShotRecord&) const = default;
};

struct ShotLevel {
  std::vector<ShotRecord> records;  // at most kMaxShotRecordsPerLevel
  std::uint32_t value = 0;          // the level table's second word
  bool operator==(const ShotLevel&) const = default;
};

// The thirteen header values in file order.
struct ShotHeader {
  float value1 = 0;
  std::uint32_t value2 = 0;
  float value3 = 0, value4 = 0, value5 = 0, value6 = 0, value7 = 0;
  std::uint32_t value8 = 0;
  float value9 = 0, value10 = 0, value11 = 0, value12 = 0, value13 = 0;
  bool operator==(const ShotHeader&) const = default;
};

struct ShotTable {
  std::vector<ShotLevel> levels;
  ShotHeader header;
};

inline constexpr std::uint32_t kMaxShotRecordsPerLevel = 4096;
// Levels may share their record lists; past this many records in all, the level table
// can only be hostile (it would multiply a small file into gigabytes).
inline constexpr std::uint64_t kMaxShotRecords = 1u << 16;

struct ShtError {
  enum class Kind : std::uint8_t { Truncated, Unterminated, TooManyRecords };
  Kind kind = Kind::Truncated;
  ReadError read{};        // Truncated
  std::uint32_t level = 0;  // Unterminated

  static ShtError truncated(std::uint64_t at) {
    ShtError e;
    e.read = ReadError::truncated(at);
    return e;
  }
  static ShtError unterminated(std::uint32_t level) {
    ShtError e;
    e.kind = Kind::Unterminated;
    e.level = level;
    return e;
  }
  static ShtError too_many_records() {
    ShtError e;
    e.kind = Kind::TooManyRecords;
    return e;
  }

  std::string display() const;
  std::vector<std::string> causes() const;
  bool operator==(const ShtError&) const = default;
};

yvex::Result<ShotTable, ShtError> parse_shot_file(std::span<const std::uint8_t> bytes);

// Quads of types 0 and 1 a stage file may hold: the most its header can count.
inline constexpr std::uint64_t kMaxStageQuads = 32767;

// The error of the stage-geometry reader (the reader itself lives with the stage).
struct StdError {
  enum class Kind : std::uint8_t { Truncated, QuadSize, Instance, TooManyQuads };
  Kind kind = Kind::Truncated;
  ReadError read{};           // Truncated
  std::int32_t size = 0;      // QuadSize: as read, signed or not
  std::uint64_t at = 0;       // QuadSize
  std::int16_t object = 0;    // Instance

  static StdError truncated(ReadError read) {
    StdError e;
    e.read = read;
    return e;
  }
  static StdError quad_size(std::int32_t size, std::uint64_t at) {
    StdError e;
    e.kind = Kind::QuadSize;
    e.size = size;
    e.at = at;
    return e;
  }
  static StdError instance(std::int16_t object) {
    StdError e;
    e.kind = Kind::Instance;
    e.object = object;
    return e;
  }
  // Objects may share quad records, so the quads read are capped apart from the file size.
  static StdError too_many_quads(std::uint64_t at) {
    StdError e;
    e.kind = Kind::TooManyQuads;
    e.at = at;
    return e;
  }

  std::string display() const;
  std::vector<std::string> causes() const;
  bool operator==(const StdError&) const = default;
};

}  // namespace yvex_formats
