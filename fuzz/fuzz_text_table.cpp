// A pack's text table is outside input. The direct reader of flat tables must take only what
// the general JSON reader reads as an object of strings, with the same members.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "yvex_app/packs/text_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  yvex::TextTableViews views;
  if (!yvex::append_flat_text_table(text, views)) {
    if (!views.members.empty()) __builtin_trap();
    return 0;
  }
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) __builtin_trap();
  std::map<std::string, std::string> direct;
  for (const auto& [key, value] : views.members) direct[std::string(key)] = std::string(value);
  if (direct.size() != doc.size()) __builtin_trap();
  for (const auto& [key, value] : doc.items()) {
    const auto hit = direct.find(key);
    if (!value.is_string() || hit == direct.end() || hit->second != value.get<std::string>()) __builtin_trap();
  }
  return 0;
}
