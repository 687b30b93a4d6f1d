#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_formats/end.hpp"
#include "yvex_testkit/end_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(EndScript, Numbers) {
  struct Case {
    std::string_view text;
    std::int32_t value;
    std::uint64_t pos;  // where the cursor stops
  };
  const Case cases[] = {
      {"  -12abc\n", -12, 8},  // on the line feed, which is the caller's
      {"+7\n", 7, 2},
      {"\t42", 42, 3},
      {"", 0, 0},
      {"x1\n", 0, 2},                   // no digits
      {"4294967297\n", 1, 10},          // wraps like 32-bit arithmetic
      {"-2147483648\n", INT32_MIN, 11},
      {std::string_view("5\0\0" "9\n", 5), 5, 3},  // NULs after a number are passed over
      {"5 9\n", 5, 2},                  // a blank before another number separates: stop on it
      {"5, -9\n", 5, 3},                // so do a comma and blanks, before a signed number
      {"5\t9\n", 5, 2},
      {"5 x9\n", 5, 4},                 // no number follows: the rest of the line goes
      {"3\r\n", 3, 2},
  };
  for (const auto& c : cases) {
    const Bytes b = bytes_of(c.text);
    yf::EndScriptCursor cur{b, 0};
    EXPECT_EQ(yf::end_script_int(cur), c.value) << c.text;
    EXPECT_EQ(cur.pos, c.pos) << c.text;
  }
  // Numbers separated by NULs read one after another; at the line feed the next reads 0.
  const Bytes two = bytes_of(std::string_view("120\0" "30\n", 7));
  yf::EndScriptCursor cur{two, 0};
  EXPECT_EQ(yf::end_script_int(cur), 120);
  EXPECT_EQ(yf::end_script_int(cur), 30);
  EXPECT_EQ(yf::end_script_int(cur), 0);
  EXPECT_EQ(cur.pos, 6u);
  // One command line in each separator style gives the same numbers; the third reads 0.
  for (std::string_view line : {"10 20\r\n", "10,20\r\n", "10, 20\r\n", "10\t20\r\n"}) {
    const Bytes b = bytes_of(line);
    yf::EndScriptCursor c{b, 0};
    EXPECT_EQ(yf::end_script_int(c), 10) << line;
    EXPECT_EQ(yf::end_script_int(c), 20) << line;
    EXPECT_EQ(yf::end_script_int(c), 0) << line;
  }
  yf::EndScriptCursor past{two, 100};
  EXPECT_EQ(yf::end_script_int(past), 0);
}

TEST(EndScript, Lines) {
  const Bytes script = tk::write_end({"@bstaff\x83\x41.jpg", "next"});
  yf::EndScriptCursor cur{script, 2};
  // Decoded like the archive's entry names: the invalid lead byte becomes U+FFFD.
  EXPECT_EQ(yf::end_script_line(cur), "staff\xef\xbf\xbd" "A.jpg");
  EXPECT_EQ(script[cur.pos], '\n');  // the carriage return was passed over, the LF stays
  ++cur.pos;
  EXPECT_EQ(yf::end_script_line(cur), "next");
  EXPECT_EQ(cur.pos, script.size() - 1);

  struct Case {
    std::string_view text;
    std::string_view line;
    std::uint64_t pos;
  };
  const Case cases[] = {
      {"name", "name", 4},
      {std::string_view("a\0\0b\n", 5), "a", 3},  // NULs after it are skipped
      {"a\rb\n", "a", 3},
      {"\n", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    const Bytes b = bytes_of(c.text);
    yf::EndScriptCursor lc{b, 0};
    EXPECT_EQ(yf::end_script_line(lc), c.line);
    EXPECT_EQ(lc.pos, c.pos);
  }
  const Bytes b = bytes_of("abc");
  yf::EndScriptCursor beyond{b, 9};
  EXPECT_TRUE(yf::end_script_line(beyond).empty());
}

}  // namespace
