#pragma once
// The text form shared by key and pad-button rows: "none", or names separated by ",".
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "yvex/result.hpp"
#include "yvex/text.hpp"

namespace yvex::platform_detail {

// `lookup(name)` gives an entry's value or nothing; `unknown` and `too_many` are the messages
// with "{}" for the trimmed name and for the limit. Names are all checked before the count.
template <class T, class Lookup>
Result<std::vector<T>, std::string> parse_name_list(std::string_view text, Lookup lookup, std::string_view unknown,
                                                    std::string_view too_many, std::size_t limit) {
  text = trim_unicode(text);
  std::vector<T> out;
  if (text.empty() || text == "none") return out;
  for (;;) {
    auto comma = text.find(',');
    std::string_view piece = trim_unicode(text.substr(0, comma));
    std::optional<T> value = lookup(piece);
    if (!value) return err(fmt::format(fmt::runtime(unknown), piece));
    if (std::find(out.begin(), out.end(), *value) != out.end()) return err(fmt::format("{} is listed twice", piece));
    out.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (out.size() > limit) return err(fmt::format(fmt::runtime(too_many), limit));
  return out;
}

// Names of the values in order, joined by ","; values without a name are left out.
template <class T, class Name>
std::string name_list_text(const std::vector<T>& values, Name name) {
  if (values.empty()) return "none";
  std::string out;
  for (const T& v : values) {
    std::optional<std::string_view> n = name(v);
    if (!n) continue;
    if (!out.empty()) out += ',';
    out += *n;
  }
  return out;
}

}  // namespace yvex::platform_detail
