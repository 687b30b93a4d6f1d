/*
 * Joins lines into one byte buffer with line_break after each, the last included; no lines give no
 * bytes.
 */
#include "yvex_testkit/end_writer.hpp"

#include "yvex_testkit/byte_writer.hpp"

namespace yvex_testkit {

std::vector<std::uint8_t> write_end(const std::vector<std::string>& lines, std::string_view line_break) {
  ByteWriter w;
  for (const auto& l : lines) {
    w.append(l);
    w.append(line_break);
  }
  return std::move(w).bytes();
}

}  // namespace yvex_testkit
