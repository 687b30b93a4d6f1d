/*
 * Passes the bytes on to yvex::utf8_lossy as a string_view of the same memory.
 */
#include "utf8_lossy.hpp"

#include <string_view>

#include "yvex/text.hpp"

namespace yvex_formats {

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  return yvex::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace yvex_formats
