#pragma once
// Bytes of unknown quality as UTF-8 text, each malformed sequence becoming U+FFFD
// (one replacement per maximal invalid subpart, as the web platform decodes).
#include <cstdint>
#include <span>
#include <string>

namespace yvex_formats {

std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace yvex_formats
