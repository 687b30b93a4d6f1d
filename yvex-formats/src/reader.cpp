/*
 * Reads and writes little-endian numbers at a byte offset of a record, after one shared range
 * check. A range that does not fit ends in yvex::fatal, not in an error value, so callers have to
 * test the length of file data beforehand.
 */
#include "yvex_formats/reader.hpp"

#include <fmt/format.h>

#include "yvex/fatal.hpp"

namespace yvex_formats {
namespace {

void check_range(const char* what, std::size_t size, std::size_t off, std::size_t width) {
  // Subtracting keeps the test free of overflow: off + width could wrap, while size - off is
  // reached only once off <= size.
  if (off > size || width > size - off) {
    yvex::fatal(fmt::format("{}: offset {} outside a record of {} bytes", what, off, size));
  }
}

}  // namespace

std::string ReadError::display() const { return fmt::format("read past end at {:#x}", at); }

std::uint16_t u16_at(std::span<const std::uint8_t> record, std::size_t off) {
  check_range("u16_at", record.size(), off, 2);
  return static_cast<std::uint16_t>(record[off] | (record[off + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> record, std::size_t off) {
  check_range("u32_at", record.size(), off, 4);
  return static_cast<std::uint32_t>(record[off]) | (static_cast<std::uint32_t>(record[off + 1]) << 8) |
         (static_cast<std::uint32_t>(record[off + 2]) << 16) | (static_cast<std::uint32_t>(record[off + 3]) << 24);
}

float f32_at(std::span<const std::uint8_t> record, std::size_t off) {
  return std::bit_cast<float>(u32_at(record, off));
}

void put_u32_at(std::span<std::uint8_t> record, std::size_t off, std::uint32_t value) {
  check_range("put_u32_at", record.size(), off, 4);
  for (std::size_t i = 0; i < 4; ++i) record[off + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace yvex_formats
