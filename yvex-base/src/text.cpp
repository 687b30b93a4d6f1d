/*
 * Decodes, checks, trims, repairs and quotes UTF-8 held in plain byte strings. One strict decoder
 * gives a code point with its byte length, where length 0 means ill-formed, and validation,
 * trimming and lossy conversion advance by that length. Lossy conversion asks a second helper how
 * many bytes to skip when decoding fails, so the lead-byte ranges of the two must stay equal. The
 * excerpts instead scan byte by byte and never decode.
 */
#include "yvex/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace yvex {
namespace {


// Needs i < s.size(), since the lead byte is read unchecked. Callers must test len before they use
// cp or advance, because adding a length of 0 would loop forever.
Utf8Char decode_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp;
  // These bounds apply to the second byte alone; later bytes take the full 80..BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    // E0 9F BF would spell U+07FF, which fits in two bytes, so a lower second byte is overlong.
    if (b0 == 0xE0) lo = 0xA0;
    // ED A0 80 would be U+D800, the first surrogate.
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    // F0 90 80 80 is U+10000, the first code point that needs four bytes.
    if (b0 == 0xF0) lo = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0 and C1 (overlong by nature) and F5..FF can't start a sequence.
    return {0, 0};
  }
  if (i + len > s.size()) {
    // The longest valid prefix still counts as one bad sequence for replacement.
    return {0, 0};
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {0, 0};
    // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

// Length of the maximal ill-formed prefix at i (at least 1), as U+FFFD substitution counts it.
std::size_t bad_prefix_len(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t k = 1;
  while (k < need && i + k < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // E3 81 at the end of the text counts 2, one replacement; in ED A0 80 the A0 is out of range,
    // so it counts 1 and each byte is replaced alone.
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    ++k;
  }
  return k;
}

// Start of the code point that ends at s[end - 1], or npos when that is no valid sequence.
std::size_t last_start(std::string_view s, std::size_t end) {
  std::size_t i = end;
  for (int k = 0; k < 4 && i > 0; ++k) {
    --i;
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      Utf8Char d = decode_at(s, i);
      // The sequence must end exactly at end: for "a" followed by a stray 80, the "a" decodes but
      // stops one byte short.
      return d.len != 0 && i + d.len == end ? i : std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

}  // namespace

Utf8Char decode_utf8_at(std::string_view text, std::size_t pos) { return decode_at(text, pos); }

// Expects a Unicode scalar value, as the branch is picked by size alone. U+3042 gives E3 81 82.
void append_utf8(std::string& out, char32_t cp) {
  auto put = [&out](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

// The code points with the White_Space property; U+200B lacks it and so isn't trimmed.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    Utf8Char d = decode_at(text, start);
    // An ill-formed byte counts as content and stops the trim.
    if (d.len == 0 || !is_unicode_space(d.cp)) break;
    start += d.len;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t s = last_start(text, end);
    if (s == std::string_view::npos || s < start) break;
    if (!is_unicode_space(decode_at(text, s).cp)) break;
    end = s;
  }
  // The result points into the caller's bytes, so they must outlive it.
  return text.substr(start, end - start);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    Utf8Char d = decode_at(bytes, i);
    if (d.len == 0) return false;
    i += d.len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    Utf8Char d = decode_at(bytes, i);
    if (d.len == 0) {
      out += "\xEF\xBF\xBD";
      // Always at least 1, so the loop moves on.
      i += bad_prefix_len(bytes, i);
    } else {
      out.append(bytes.substr(i, d.len));
      i += d.len;
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters are above 7F and pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

namespace {

// The limit counts input bytes; escapes and the ellipsis can make the result longer.
std::string excerpt_escaping(std::string_view text, std::size_t limit, bool escape_quotes) {
  // The cut falls before a character, never inside one.
  std::size_t end = std::min(limit, text.size());
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const char ch = text[i];
    // Where char is signed, bytes from 80 up would be negative and pass for control characters
    // below.
    const auto c = static_cast<unsigned char>(ch);
    // U+0080..U+009F are control characters too (two bytes, C2 80..C2 9F).
    if (c == 0xC2 && i + 1 < end && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(text[++i])));
      continue;
    }
    switch (ch) {
      case '"': out += escape_quotes ? "\\\"" : "\""; break;
      case '\\': out += escape_quotes ? "\\\\" : "\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  if (end < text.size()) out += "…";
  return out;
}

}  // namespace

std::string excerpt(std::string_view text, std::size_t limit) { return excerpt_escaping(text, limit, true); }

std::string excerpt_as_written(std::string_view text, std::size_t limit) {
  return excerpt_escaping(text, limit, false);
}

}  // namespace yvex
