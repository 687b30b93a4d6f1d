#pragma once
// The text of the corpus golden files: a line of blank-separated fields per frame, numbers
// read whole or not at all.
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace yvex_testkit {

// The whole of `s` as a number in `base`; false for anything else (empty, a sign, a tail).
template <class T>
bool parse_trace_number(std::string_view s, T& out, int base = 10) {
  const auto* end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, out, base);
  return r.ec == std::errc{} && r.ptr == end && !s.empty();
}

// The fields of a line, split at blanks.
std::vector<std::string_view> split_trace_fields(std::string_view line);
// The fields joined by blanks, with the line's end.
void append_trace_line(std::string& out, const std::vector<std::string>& fields);

}  // namespace yvex_testkit
