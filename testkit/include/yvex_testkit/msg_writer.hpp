#pragma once
// Dialogue (MSG) files from their entries and shot (SHT) files from their tables.
#include <cstdint>
#include <vector>

#include "yvex_formats/msg.hpp"

namespace yvex_testkit {

// The entry count, the offsets, then each entry's bytes in order.
std::vector<std::uint8_t> write_msg(const std::vector<std::vector<std::uint8_t>>& entries);

// The 56-byte header, the level table, then each level's records and a terminator
// (a whole record whose first word is −1), unless `terminate` is off.
std::vector<std::uint8_t> write_sht(const yvex_formats::ShotTable& table, bool terminate = true);

}  // namespace yvex_testkit
