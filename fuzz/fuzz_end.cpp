// Reads any bytes as an ending script the way the ending scene does: a command's numbers
// and names, else a line, each step moving on past the line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "yvex_formats/end.hpp"

namespace yf = yvex_formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  yf::EndScriptCursor cur{std::span<const std::uint8_t>(data, size), 0};
  while (cur.pos < size) {
    const std::uint64_t before = cur.pos;
    if (data[cur.pos] == '@') {
      ++cur.pos;
      (void)yf::end_script_int(cur);
      (void)yf::end_script_int(cur);
    } else {
      (void)yf::end_script_line(cur);
    }
    if (cur.pos > size || cur.pos < before) std::abort();
    while (cur.pos < size && (data[cur.pos] == '\r' || data[cur.pos] == '\n')) ++cur.pos;
    if (cur.pos == before) ++cur.pos;
  }
  return 0;
}
