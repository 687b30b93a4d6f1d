/*
 * Splits a trace line into its space-separated fields and joins fields back into one newline-ended
 * line.
 */
#include "yvex_testkit/trace_text.hpp"

#include <algorithm>

namespace yvex_testkit {

std::vector<std::string_view> split_trace_fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < line.size();) {
    // Without another space the field runs to the line's end; a doubled space gives no empty
    // field.
    const std::size_t next = std::min(line.find(' ', at), line.size());
    if (next > at) out.push_back(line.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

void append_trace_line(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ' ';
    out += fields[i];
  }
  out += '\n';
}

}  // namespace yvex_testkit
