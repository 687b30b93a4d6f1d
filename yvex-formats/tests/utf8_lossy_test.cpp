#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utf8_lossy.hpp"

namespace {

std::string lossy(std::string_view s) {
  const std::vector<std::uint8_t> b(s.begin(), s.end());
  return yvex_formats::utf8_lossy(b);
}

constexpr std::string_view kR = "\xef\xbf\xbd";

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"plain", "plain"},
      {"\xe6\x9c\x88\xf0\x9f\x8e\xb5", "\xe6\x9c\x88\xf0\x9f\x8e\xb5"},  // 3- and 4-byte sequences
      {"a\xff" "b", std::string("a") + std::string(kR) + "b"},
      {"\xc0\x80", std::string(kR) + std::string(kR)},                  // overlong: two bad bytes
      {"\xed\xa0\x80", std::string(kR) + std::string(kR) + std::string(kR)},  // a surrogate
      {"\xe6\x9c" "x", std::string(kR) + "x"},                            // cut short, then ASCII
      {"\xf4\x90\x80\x80", std::string(kR) + std::string(kR) + std::string(kR) + std::string(kR)},
      {"\xe6\x9c", std::string(kR)},                                      // cut at the end
      {std::string_view("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lossy(in), out);
}

}  // namespace
