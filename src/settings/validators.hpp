#pragma once
// Readers shared by the row validators (private to the settings module).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yvex/result.hpp"

namespace yvex::settings_detail {

// Splits at every character of `seps`; every piece counts, an empty one included.
template <class T, class Parse>
Result<std::vector<T>, std::string> read_list(std::string_view text, std::string_view seps, Parse parse_item) {
  std::vector<T> out;
  for (;;) {
    auto cut = text.find_first_of(seps);
    auto item = parse_item(text.substr(0, cut));
    if (!item.ok()) return err(std::move(item).error());
    out.push_back(std::move(item).value());
    if (cut == std::string_view::npos) return out;
    text.remove_prefix(cut + 1);
  }
}

// Splits at the first `sep`; the two sides go through their parsers, left first.
template <class A, class B, class PA, class PB>
Result<std::pair<A, B>, std::string> read_pair(std::string_view text, char sep, PA parse_a, PB parse_b) {
  auto cut = text.find(sep);
  if (cut == std::string_view::npos) return err("expected <a>" + std::string(1, sep) + "<b>");
  YVEX_TRY(A a, parse_a(text.substr(0, cut)));
  YVEX_TRY(B b, parse_b(text.substr(cut + 1)));
  return std::pair<A, B>{a, b};
}

}  // namespace yvex::settings_detail
