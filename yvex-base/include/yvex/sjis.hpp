#pragma once
// Shift_JIS as the web platform defines it, with UTF-8 on the other side.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yvex {

// Encodes UTF-8 text as Shift_JIS. A character Shift_JIS has no code for is written as
// a decimal character reference ("&#128512;"); a malformed UTF-8 sequence counts as
// U+FFFD and so becomes "&#65533;". All-ASCII text comes out unchanged.
std::vector<std::uint8_t> sjis_encode(std::string_view utf8);

// Decodes bytes to UTF-8. A leading byte-order mark selects UTF-8 or UTF-16 LE/BE and is
// dropped; otherwise the bytes are read as Shift_JIS. Malformed sequences become U+FFFD.
std::string sjis_decode(std::span<const std::uint8_t> bytes);

// One Shift_JIS character from the start of `bytes` (no byte-order mark handling).
// `length` is what the character consumed: 1 or 2, and 0 only for empty input.
// After a malformed pair whose second byte is ASCII, only the lead is consumed,
// so that the ASCII byte is read again as itself.
struct SjisChar {
  char32_t code_point;
  std::size_t length;
};
SjisChar sjis_decode_char(std::span<const std::uint8_t> bytes);

// Appends the Shift_JIS code of one character; false, appending nothing, when there is none.
bool sjis_encode_char(char32_t code_point, std::vector<std::uint8_t>& out);

}  // namespace yvex
