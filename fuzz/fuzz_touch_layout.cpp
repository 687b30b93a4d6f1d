// Touch layout texts: the reader never crashes, and a layout it accepts writes a text that
// reads back to an equal layout.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.hpp"
#include "yvex_app/settings/settings.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool left = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto layout = yvex::parse_touch_layout(text, left);
  if (!layout.ok()) return 0;
  const std::string written = yvex::touch_layout_text(layout.value(), left);
  auto back = yvex::parse_touch_layout(written, left);
  if (!back.ok() || !yvex::touch_layout_eq(back.value(), layout.value())) std::abort();
  return 0;
}
