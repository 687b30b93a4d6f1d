#pragma once
// Ending scripts: text lines joined by a chosen line break.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yvex_testkit {

// Every line followed by `line_break` ("\r\n" as the game's files have it).
std::vector<std::uint8_t> write_end(const std::vector<std::string>& lines, std::string_view line_break = "\r\n");

}  // namespace yvex_testkit
