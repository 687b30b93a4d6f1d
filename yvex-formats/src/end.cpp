#include "yvex_formats/end.hpp"

#include "utf8_lossy.hpp"

namespace yvex_formats {
namespace {

bool is_line_break_or_nul(std::uint8_t b) { return b == '\n' || b == 0; }

// Moves on to the next LF or NUL, stopping on it, then past any NUL bytes.
void to_line_end(EndScriptCursor& c) {
  const auto& s = c.script;
  while (c.pos < s.size() && !is_line_break_or_nul(s[c.pos])) ++c.pos;
  while (c.pos < s.size() && s[c.pos] == 0) ++c.pos;
}

bool is_separator(std::uint8_t b) { return b == ' ' || b == '\t' || b == ','; }
bool starts_number(std::span<const std::uint8_t> s, std::uint64_t pos) {
  if (pos >= s.size()) return false;
  if (s[pos] >= '0' && s[pos] <= '9') return true;
  return (s[pos] == '+' || s[pos] == '-') && pos + 1 < s.size() && s[pos + 1] >= '0' && s[pos + 1] <= '9';
}

}  // namespace

std::int32_t end_script_int(EndScriptCursor& c) {
  const auto& s = c.script;
  if (c.pos >= s.size()) return 0;
  while (c.pos < s.size() && (s[c.pos] == ' ' || s[c.pos] == '\t')) ++c.pos;
  bool negative = false;
  if (c.pos < s.size() && (s[c.pos] == '+' || s[c.pos] == '-')) {
    negative = s[c.pos] == '-';
    ++c.pos;
  }
  std::uint32_t value = 0;
  while (c.pos < s.size() && s[c.pos] >= '0' && s[c.pos] <= '9') {
    value = value * 10u + static_cast<std::uint32_t>(s[c.pos] - '0');
    ++c.pos;
  }
  // Blanks, tabs and commas between the numbers of one command line separate them; after
  // the last number the rest of the line is passed over.
  std::uint64_t next = c.pos;
  while (next < s.size() && is_separator(s[next])) ++next;
  if (starts_number(s, next)) {
    c.pos = next;
  } else {
    to_line_end(c);
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::string end_script_line(EndScriptCursor& c) {
  const auto& s = c.script;
  const std::uint64_t start = c.pos < s.size() ? c.pos : s.size();
  std::uint64_t end = start;
  while (end < s.size() && s[end] != 0 && s[end] != '\r' && s[end] != '\n') ++end;
  std::string line = utf8_lossy(s.subspan(start, end - start));
  c.pos = end;
  if (end < s.size()) to_line_end(c);
  return line;
}

}  // namespace yvex_formats
