#include <gtest/gtest.h>

#include <string>

#include "yvex/text.hpp"

namespace {

// Texts quoted in messages: escaped, and cut after a bounded prefix at a character boundary.
TEST(Excerpt, EscapesAndCuts) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "port.cfg", 200, "port.cfg"},
      {"controls", std::string("a\0b\rc\td\ne\x7f", 10), 200, "a\\0b\\rc\\td\\ne\\u{7f}"},
      {"C1 control", "x\xc2\x85y", 200, "x\\u{85}y"},
      {"quote and backslash", "say \"a\\b\"", 200, "say \\\"a\\\\b\\\""},
      {"cut", std::string(300, 'v'), 200, std::string(200, 'v') + "…"},
      {"exactly the limit", std::string(200, 'v'), 200, std::string(200, 'v')},
      // The cut would split "é" (C3 A9): it falls before the character instead.
      {"cut before a character", "abc\xc3\xa9zz", 4, "abc…"},
      {"C1 control at the cut", "ab\xc2\x85zz", 3, "ab…"},
      {"empty", "", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(yvex::excerpt(c.text, c.limit), c.shown);
  }
}

// Texts shown as written: quotes and backslashes stay; controls are escaped and long texts cut.
TEST(Excerpt, AsWrittenKeepsQuotesAndBackslashes) {
  EXPECT_EQ(yvex::excerpt_as_written("\"2\""), "\"2\"");
  EXPECT_EQ(yvex::excerpt_as_written("C:\\games"), "C:\\games");
  EXPECT_EQ(yvex::excerpt_as_written(std::string("a\0\"\r", 4)), "a\\0\"\\r");
  EXPECT_EQ(yvex::excerpt_as_written(std::string(300, '"'), 200), std::string(200, '"') + "…");
}

}  // namespace
