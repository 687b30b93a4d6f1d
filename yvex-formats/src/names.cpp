#include "names.hpp"

#include "utf8_lossy.hpp"

namespace yvex_formats {

std::string entry_name(std::span<const std::uint8_t> bytes) { return ascii_lower(utf8_lossy(bytes)); }

}  // namespace yvex_formats
