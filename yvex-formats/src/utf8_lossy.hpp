#pragma once
// Bytes of unknown quality as UTF-8 text, each malformed sequence becoming U+FFFD
// (one replacement per maximal invalid subpart, as the web platform decodes). The one
// lossy decoder of the format readers: names and texts that must match each other
// across formats are decoded alike.
#include <cstdint>
#include <span>
#include <string>

namespace yvex_formats {

std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace yvex_formats
