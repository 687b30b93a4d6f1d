#pragma once
// UTF-8 text helpers shared by every reader of user-written text.
#include <string>
#include <string_view>

namespace yvex {

// Whether the code point has the Unicode White_Space property.
bool is_unicode_space(char32_t c);
// The text without Unicode white space at either end. Invalid UTF-8 is not white space.
std::string_view trim_unicode(std::string_view text);
bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace yvex
