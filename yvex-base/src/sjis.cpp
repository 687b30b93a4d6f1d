/*
 * Converts between Shift_JIS and UTF-8 by way of pointers: lead and trail byte give row * 188 +
 * column, the index into the decode table, and encoding finds the code point by binary search and
 * splits its pointer back into two bytes. Decoding a whole text looks for a byte-order mark first
 * and, if there is one, reads UTF-8 or UTF-16 instead. Bad input does not stop either direction:
 * decoding puts U+FFFD, and encoding writes a decimal character reference for what it cannot map.
 */
#include "yvex/sjis.hpp"

#include <algorithm>

#include "sjis_table.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Pointers 8836..10715 are the user-defined area, decoded straight to private use.
constexpr std::size_t kUserDefinedFirst = 8836;
constexpr std::size_t kUserDefinedLast = 10715;
// The area holds 1880 pointers, ten rows of 188, so it ends at U+E757.
constexpr char32_t kUserDefinedBase = 0xE000;

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One UTF-8 character. A malformed sequence yields one U+FFFD and consumes the bytes
// up to, not including, the first byte that cannot continue it (at least one byte).
Decoded next_utf8(std::span<const std::uint8_t> s) {
  // The span must not be empty; both callers loop only while bytes are left.
  const std::uint8_t b = s[0];
  if (b < 0x80) return {b, 1};
  std::size_t needed = 0;
  char32_t cp = 0;
  // The narrowed range holds for the second byte only and keeps out overlong forms, surrogates and
  // values that are too high; the loop widens it again for the bytes after.
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;  // no surrogates
    needed = 2;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    needed = 3;
    cp = b & 0x07;
  } else {
    return {kReplacement, 1};
  }
  for (std::size_t i = 1; i <= needed; ++i) {
    // E3 81 41 stops at i = 2: one U+FFFD for two bytes, and 41 is then read as 'A'.
    if (i >= s.size() || s[i] < lower || s[i] > upper) return {kReplacement, i};
    cp = (cp << 6) | (s[i] & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return {cp, needed + 1};
}

// UTF-16 after its byte-order mark. An unpaired surrogate is one U+FFFD and the unit
// after a lone high surrogate is read again; a dangling odd byte or high surrogate at
// the end is one U+FFFD together.
void decode_utf16(std::span<const std::uint8_t> s, bool big_endian, std::string& out) {
  auto unit = [&](std::size_t i) -> char32_t {
    return big_endian ? (s[i] << 8) | s[i + 1] : (s[i + 1] << 8) | s[i];
  };
  std::size_t i = 0;
  while (i + 2 <= s.size()) {
    const char32_t u = unit(i);
    i += 2;
    if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 > s.size()) {
        append_utf8(out, kReplacement);
        return;
      }
      const char32_t low = unit(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
      } else {
        append_utf8(out, kReplacement);
      }
    } else {
      append_utf8(out, u);
    }
  }
  if (i < s.size()) append_utf8(out, kReplacement);
}

void decode_utf8(std::span<const std::uint8_t> s, std::string& out) {
  while (!s.empty()) {
    const Decoded d = next_utf8(s);
    append_utf8(out, d.code_point);
    s = s.subspan(d.length);
  }
}

// The gap between the ranges holds the single-byte katakana, 0xA1 to 0xDF.
bool is_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

void append_reference(std::vector<std::uint8_t>& out, char32_t cp) {
  // Ten digits hold any 32-bit value. They come out lowest first and are written in reverse:
  // U+FFFD becomes "&#65533;".
  char digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp != 0);
  out.push_back('&');
  out.push_back('#');
  while (n > 0) out.push_back(static_cast<std::uint8_t>(digits[--n]));
  out.push_back(';');
}

}  // namespace

// The length is 0 for empty input only, so a caller that steps by it always moves on.
SjisChar sjis_decode_char(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {kReplacement, 0};
  const std::uint8_t lead = bytes[0];
  if (lead <= 0x80) return {lead, 1};
  if (lead >= 0xA1 && lead <= 0xDF) return {0xFF61 - 0xA1 + char32_t{lead}, 1};
  if (!is_lead(lead)) return {kReplacement, 1};
  if (bytes.size() < 2) return {kReplacement, 1};

  const std::uint8_t trail = bytes[1];
  if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
    const std::size_t lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
    const std::size_t trail_offset = trail < 0x7F ? 0x40 : 0x41;
    // 82 A0 gives (0x82 - 0x81) * 188 + 0xA0 - 0x41 = 283. The trail offset grows by one after
    // 0x7F, which is no trail byte, and the lead offset jumps over the katakana gap.
    const std::size_t pointer = (lead - lead_offset) * 188 + trail - trail_offset;
    if (pointer >= kUserDefinedFirst && pointer <= kUserDefinedLast) {
      return {kUserDefinedBase + static_cast<char32_t>(pointer - kUserDefinedFirst), 2};
    }
    // A zero in the table marks a pointer without a character.
    if (pointer < sjis_detail::kDecodeSize && sjis_detail::kDecode[pointer] != 0) {
      return {sjis_detail::kDecode[pointer], 2};
    }
  }
  // An ASCII second byte is not part of the bad pair: leave it to be read on its own.
  return {kReplacement, trail < 0x80 ? std::size_t{1} : std::size_t{2}};
}

bool sjis_encode_char(char32_t cp, std::vector<std::uint8_t>& out) {
  if (cp <= 0x80) {
    out.push_back(static_cast<std::uint8_t>(cp));
    return true;
  }
  // This and the overline below go one way only: 0x5C and 0x7E decode as the ASCII characters.
  if (cp == 0xA5) {
    out.push_back(0x5C);
    return true;
  }
  if (cp == 0x203E) {
    out.push_back(0x7E);
    return true;
  }
  if (cp >= 0xFF61 && cp <= 0xFF9F) {
    out.push_back(static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1));
    return true;
  }
  // The minus sign is looked up as the fullwidth hyphen-minus.
  if (cp == 0x2212) cp = 0xFF0D;
  // Has to come before the cast to 16 bits, which would turn U+1FF0D into U+FF0D and find a wrong
  // character.
  if (cp > 0xFFFF) return false;

  const std::uint16_t* first = sjis_detail::kEncodeCodePoints;
  const std::uint16_t* last = first + sjis_detail::kEncodeSize;
  // Needs the code points in ascending order, with each pointer at the same index in the other
  // table.
  const std::uint16_t* it = std::lower_bound(first, last, static_cast<std::uint16_t>(cp));
  if (it == last || *it != cp) return false;

  const unsigned pointer = sjis_detail::kEncodePointers[it - first];
  const unsigned lead = pointer / 188;
  const unsigned trail = pointer % 188;
  // Undoes the sum in sjis_decode_char: 283 splits into 1 and 95, which give 82 A0.
  out.push_back(static_cast<std::uint8_t>(lead + (lead < 0x1F ? 0x81 : 0xC1)));
  out.push_back(static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41)));
  return true;
}

// Malformed UTF-8 arrives here as U+FFFD and is encoded or written as a reference like any other
// character.
std::vector<std::uint8_t> sjis_encode(std::string_view utf8) {
  std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
  std::vector<std::uint8_t> out;
  out.reserve(s.size());
  while (!s.empty()) {
    const Decoded d = next_utf8(s);
    if (!sjis_encode_char(d.code_point, out)) append_reference(out, d.code_point);
    s = s.subspan(d.length);
  }
  return out;
}

std::string sjis_decode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Fits two-byte characters that become three bytes; half-width katakana grow from one byte to
  // three and may make the string reallocate.
  out.reserve(bytes.size() * 3 / 2);
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    decode_utf8(bytes.subspan(3), out);
    return out;
  }
  // Neither 0xFE nor 0xFF can start a Shift_JIS character, so these marks cannot be mistaken for
  // text.
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    decode_utf16(bytes.subspan(2), true, out);
    return out;
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    decode_utf16(bytes.subspan(2), false, out);
    return out;
  }
  while (!bytes.empty()) {
    const SjisChar c = sjis_decode_char(bytes);
    append_utf8(out, c.code_point);
    bytes = bytes.subspan(c.length);
  }
  return out;
}

}  // namespace yvex
