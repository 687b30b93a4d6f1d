// A presentation pack's files are outside input: items built from the bytes, the first one
// the pack.toml, each of the others "name\nbytes", separated by 0xFF.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_common.hpp"
#include "yvex_app/packs/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silence_logs();
  std::vector<yvex::PackItem> items;
  std::size_t at = 0;
  for (bool first = true; at <= size; first = false) {
    const std::uint8_t* end = std::find(data + at, data + size, 0xFF);
    const std::string_view chunk(reinterpret_cast<const char*>(data + at), static_cast<std::size_t>(end - (data + at)));
    at = static_cast<std::size_t>(end - data) + 1;
    yvex::PackItem item;
    std::string_view body = chunk;
    if (first) {
      item.name = "pack.toml";
    } else {
      const auto nl = chunk.find('\n');
      item.name = std::string(chunk.substr(0, nl));
      body = nl == std::string_view::npos ? std::string_view{} : chunk.substr(nl + 1);
    }
    item.bytes.assign(body.begin(), body.end());
    items.push_back(std::move(item));
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  auto pack = yvex::parse_pack_toml(std::move(items), "fuzz");
  if (pack.ok() && !pack.value().images) __builtin_trap();
  return 0;
}
