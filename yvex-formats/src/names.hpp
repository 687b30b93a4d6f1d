#pragma once
// Entry names of the archive and the pack: text from stored bytes, matched without
// regard to ASCII case.
#include <cstdint>
#include <span>
#include <string>

#include "yvex/text.hpp"

namespace yvex_formats {

// A-Z become a-z; every other byte stays.
using yvex::ascii_lower;
// The bytes as UTF-8 with each invalid sequence replaced by U+FFFD, then ascii_lower.
std::string entry_name(std::span<const std::uint8_t> bytes);

}  // namespace yvex_formats
