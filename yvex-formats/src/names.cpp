#include "names.hpp"

#include "utf8_lossy.hpp"
#include "yvex/text.hpp"

namespace yvex_formats {

std::string ascii_lower(std::string_view text) { return yvex::ascii_lower(text); }

std::string entry_name(std::span<const std::uint8_t> bytes) { return ascii_lower(utf8_lossy(bytes)); }

}  // namespace yvex_formats
