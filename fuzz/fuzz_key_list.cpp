// Key and pad-button lists: the readers never crash, accepted lists hold at most four distinct
// entries and their written form reads back to the same list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.hpp"
#include "yvex_app/input/keymap.hpp"
#include "yvex_app/input/padmap.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto keys = yvex::parse_key_list(text); keys.ok()) {
    if (keys.value().size() > yvex::kMaxKeysPerRow) std::abort();
    auto back = yvex::parse_key_list(yvex::key_list_text(keys.value()));
    if (!back.ok() || back.value() != keys.value()) std::abort();
  }
  if (auto pads = yvex::parse_pad_buttons(text); pads.ok()) {
    if (pads.value().size() > yvex::kMaxPadButtonsPerRow) std::abort();
    auto back = yvex::parse_pad_buttons(yvex::pad_button_text(pads.value()));
    if (!back.ok() || back.value() != pads.value()) std::abort();
  }
  return 0;
}
