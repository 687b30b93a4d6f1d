#pragma once
// UTF-8 text helpers shared by every reader of user-written text.
#include <cstddef>
#include <string>
#include <string_view>

namespace yvex {

struct Utf8Char {
  char32_t cp = 0;
  std::size_t len = 0;  // 0: the bytes at the position start no well-formed sequence
};
// The character at a byte position below the text's size: shortest forms only, no surrogates.
Utf8Char decode_utf8_at(std::string_view text, std::size_t pos);
void append_utf8(std::string& out, char32_t cp);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_space(char32_t c);
// The text without Unicode white space at either end. Invalid UTF-8 is not white space.
std::string_view trim_unicode(std::string_view text);
bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

// How much of a user's text a message quotes: enough to recognise it, never a flood.
inline constexpr std::size_t kExcerptBytes = 200;
// The text for a log line or a message: control characters (C0, DEL, C1), backslash and the
// double quote escaped, cut after `limit` bytes of the text (at a character boundary) with "…".
std::string excerpt(std::string_view text, std::size_t limit = kExcerptBytes);
// The same with double quotes and backslashes as the text has them, for texts shown unquoted
// (a value as its line holds it).
std::string excerpt_as_written(std::string_view text, std::size_t limit = kExcerptBytes);

}  // namespace yvex
