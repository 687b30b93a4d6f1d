// port.cfg text: reading its lines and rewriting keys in place never crash, and a rewrite
// that sets a key leaves exactly one line for it that reads back with the value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = yvex::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  auto pairs = yvex::cfg_lines(text);
  yvex::PortConfig config = yvex::new_config();
  for (const auto& [key, value] : pairs) {
    if (const auto* row = yvex::find_setting_row(key)) {
      yvex::set_from_text(config, yvex::ValueSource::PortCfg, key, *row, value);
    }
  }
  std::string rewritten = text;
  for (const auto& key : yvex::developer_keys_in_cfg(text)) rewritten = yvex::rewrite_cfg_key(rewritten, key, std::nullopt);
  rewritten = yvex::rewrite_cfg_key(rewritten, "scale", std::string("3"));
  int found = 0;
  for (const auto& [key, value] : yvex::cfg_lines(rewritten)) {
    if (key == "scale") {
      ++found;
      if (value != "3") std::abort();
    }
  }
  if (found != 1) std::abort();
  if (!yvex::developer_keys_in_cfg(rewritten).empty()) std::abort();
  return 0;
}
