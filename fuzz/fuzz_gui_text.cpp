// Overlay texts of any bytes, size, wrap width and family: the layout never crashes, stays
// within its bounds and keeps its lines the size tall.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_common.hpp"
#include "yvex_app/input/overlay/gui_text.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static yvex::GuiText text(yvex::ui_font_defs(std::nullopt), 2);
  if (size < 3) return 0;
  const float em = static_cast<float>(data[0]) / 4.0f;                  // 0 .. 63.75 pixels
  const float wrap = static_cast<float>(data[1]) * 2.0f;                // 0: one line
  const auto family = static_cast<yvex::GuiFamily>(data[2] % 3);
  const std::string_view s(reinterpret_cast<const char*>(data + 3), size - 3);
  const auto laid = text.layout(s, em, wrap, family);
  if (laid->quads.size() > yvex::kGuiMaxLayoutChars) std::abort();
  if (std::fabs(laid->height - static_cast<float>(laid->lines) * em) > 0.05f * static_cast<float>(laid->lines) + 0.01f) {
    std::abort();
  }
  if (!(text.width(s, em, family) >= 0)) std::abort();
  (void)text.take_texture_changes();
  if (text.page_count() > yvex::kGuiAtlasMaxPages) std::abort();
  return 0;
}
