#pragma once
// Dialogue (MSG) files from their entries and shot (SHT) files from their tables.
#include <cstdint>
#include <string>
#include <vector>

#include "yvex_formats/msg.hpp"

namespace yvex_testkit {

// The entry count, the offsets, then each entry's bytes in order.
std::vector<std::uint8_t> write_msg(const std::vector<std::vector<std::uint8_t>>& entries);

// One dialogue instruction: u16 time, u8 op, u8 argument length, the arguments.
std::vector<std::uint8_t> msg_insn(std::uint16_t time, std::uint8_t op, const std::vector<std::uint8_t>& args = {});
// The same with a masked text after the given leading argument bytes.
std::vector<std::uint8_t> msg_text_insn(std::uint16_t time, std::uint8_t op, const std::string& text,
                                        const std::vector<std::uint8_t>& lead = {});
// Instructions one after the other.
std::vector<std::uint8_t> msg_body(const std::vector<std::vector<std::uint8_t>>& insns);

// The 56-byte header, the level table, then each level's records and a terminator
// (a whole record whose first word is −1), unless `terminate` is off.
std::vector<std::uint8_t> write_sht(const yvex_formats::ShotTable& table, bool terminate = true);

}  // namespace yvex_testkit
