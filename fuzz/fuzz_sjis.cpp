// Decodes any bytes as Shift_JIS (with byte-order-mark sniffing) and encodes text back:
// decoded text must be valid UTF-8, and text decoded from Shift_JIS (no byte-order mark) that
// encodes without character references must decode back to itself. Text from a byte-order
// mark may hold characters only the encoder maps (U+00A5 → 0x5C), so it is left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "yvex/sjis.hpp"

namespace {

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const std::string text = yvex::sjis_decode(input);
  if (!valid_utf8(text)) std::abort();
  // The encoder takes arbitrary bytes as UTF-8 as well.
  (void)yvex::sjis_encode(std::string_view(reinterpret_cast<const char*>(data), size));
  const bool input_bom = size >= 2 && (data[0] == 0xEF || data[0] == 0xFE || data[0] == 0xFF);
  if (!input_bom && text.find('&') == std::string::npos) {
    const auto again = yvex::sjis_encode(text);
    const std::string_view again_text(reinterpret_cast<const char*>(again.data()), again.size());
    const bool has_bom = again.size() >= 2 && (again[0] == 0xEF || again[0] == 0xFE || again[0] == 0xFF);
    if (again_text.find("&#") == std::string_view::npos && !has_bom && yvex::sjis_decode(again) != text) {
      std::abort();
    }
  }
  return 0;
}
