/*
 * Tables of texts are read by append_flat_text_table, a direct reader that takes only flat objects
 * of strings, and these tests hold it against nlohmann's general JSON reader. text_table_by_json
 * and text_table_direct turn either reader's result into the same kind of map, or into nothing
 * when the table is not accepted, so that the two can be compared. The last test looks at
 * ownership: which views point into the source text and which into memory kept by TextTableViews.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "yvex_app/packs/text_table.hpp"

using namespace yvex;

namespace {

using TextTableMembers = std::map<std::string, std::string>;

// What the general JSON reader makes of a table when it is an object of strings only (later
// members winning), else nothing.
std::optional<TextTableMembers> text_table_by_json(std::string_view text) {
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
  // next line turns into nothing.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  TextTableMembers out;
  for (const auto& [key, value] : doc.items()) {
    // A single member that is not a string disqualifies the whole table, as it does for the direct
    // reader.
    if (!value.is_string()) return std::nullopt;
    out[key] = value.get<std::string>();
  }
  return out;
}

std::optional<TextTableMembers> text_table_direct(std::string_view text) {
  TextTableViews views;
  // A member from an "earlier" table is put in first. A refused table must leave exactly this one,
  // even if it failed after reading some good members.
  views.members.emplace_back("earlier", "table");
  if (!append_flat_text_table(text, views)) {
    EXPECT_EQ(views.members.size(), 1u) << "a refused table left members behind";
    return std::nullopt;
  }
  TextTableMembers out;
  // Index 0 is the member put in above. Assigning by key lets a repeated key overwrite the first:
  // "k" ends up as "two", as in the general reader.
  for (std::size_t i = 1; i < views.members.size(); ++i) {
    out[std::string(views.members[i].first)] = std::string(views.members[i].second);
  }
  return out;
}

// The direct reader takes exactly the tables that are objects of strings to the general
// reader, with the same members; everything else is left to the general reader.
TEST(PackTextTable, ReadsExactlyWhatTheGeneralReaderReadsAsStrings) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string rather than a char pointer, since one case has a raw zero byte in the middle.
    // Its `s` suffix keeps the bytes after the zero.
    std::string text;
    bool direct;
  };
  const Case cases[] = {
      {"empty object", "{}", true},
      {"spaces everywhere", " \r\n\t{ \"a\" :\t\"b\" ,\n\"c\":\"d\" }\n\n", true},
      {"later member wins", R"({"k": "one", "k": "two"})", true},
      {"every short escape", R"({"e": "\" \\ \/ \b \f \n \r \t"})", true},
      {"escapes in a key", R"({"a\nb": "x\"y"})", true},
      {"\\u escapes of one to three bytes", R"({"u": "\u0041\u00e9\u20AC\uffff"})", true},
      {"a surrogate pair", R"({"u": "\ud83d\ude00!"})", true},
      {"\\u0000 keeps a zero byte", R"({"z": "a\u0000b"})", true},
      {"raw UTF-8 of two, three and four bytes", "{\"t\": \"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"}", true},
      {"DEL is a plain byte", "{\"d\": \"\x7f\"}", true},
      {"empty key and value", R"({"": ""})", true},
      {"a lone high surrogate", R"({"u": "\ud83d"})", false},
      {"a high surrogate before another escape", R"({"u": "\ud83d\n"})", false},
      {"a lone low surrogate", R"({"u": "\ude00"})", false},
      {"a short \\u", R"({"u": "\u12"})", false},
      {"a \\u with a non-hex digit", R"({"u": "\u12g4"})", false},
      {"an unknown escape", R"({"u": "\x41"})", false},
      {"a raw control byte", "{\"c\": \"a\tb\"}", false},
      {"a raw zero byte", "{\"c\": \"a\0b\"}"s, false},
      {"an overlong two-byte form", "{\"o\": \"\xc0\x80\"}", false},
      {"an overlong three-byte form", "{\"o\": \"\xe0\x80\x80\"}", false},
      {"an encoded surrogate", "{\"o\": \"\xed\xa0\x80\"}", false},
      {"past U+10FFFF", "{\"o\": \"\xf4\x90\x80\x80\"}", false},
      {"a cut sequence before the quote", "{\"o\": \"\xe2\x82\"}", false},
      {"a stray continuation byte", "{\"o\": \"\x80\"}", false},
      {"a number", R"({"n": 1})", false},
      {"a nested object", R"({"o": {"x": "y"}})", false},
      {"null", R"({"n": null})", false},
      {"an array at the root", R"(["a"])", false},
      {"a trailing comma", R"({"a": "b",})", false},
      {"a missing colon", R"({"a" "b"})", false},
      {"text after the object", R"({"a": "b"} x)", false},
      {"a second object", R"({"a": "b"}{})", false},
      {"an unterminated string", R"({"a": "b)", false},
      {"an unclosed object", R"({"a": "b")", false},
      {"nothing", "", false},
      {"a byte-order mark", "\xef\xbb\xbf{\"a\": \"b\"}", false},
  };
  for (const auto& c : cases) {
    const auto direct = text_table_direct(c.text);
    EXPECT_EQ(direct.has_value(), c.direct) << c.what;
    if (direct) {
      const auto general = text_table_by_json(c.text);
      ASSERT_TRUE(general.has_value()) << c.what;
      EXPECT_EQ(*direct, *general) << c.what;
    } else if (c.direct == false && std::string_view(c.what) != "a byte-order mark") {
      // What the direct reader leaves is never an object of strings to the general reader.
      EXPECT_FALSE(text_table_by_json(c.text).has_value()) << c.what;
    }
  }
}

TEST(PackTextTable, ViewsOutliveTheReaderAndPointIntoTheTableWithoutEscapes) {
  // Both strings are named variables that live to the end of the test, because views without
  // escapes point straight into them.
  const std::string plain = R"({"key": "value", "other": "text"})";
  const std::string escaped = R"({"key": "line\none"})";
  TextTableViews views;
  ASSERT_TRUE(append_flat_text_table(plain, views));
  ASSERT_TRUE(append_flat_text_table(escaped, views));
  ASSERT_EQ(views.members.size(), 3u);
  // Unescaped strings are not copied; the escaped one lies in the decoded room kept here.
  EXPECT_GE(views.members[0].second.data(), plain.data());
  EXPECT_LT(views.members[0].second.data(), plain.data() + plain.size());
  // Three members but one buffer: the table without escapes needed none.
  ASSERT_EQ(views.decoded.size(), 1u);
  EXPECT_EQ(views.members[2].second, "line\none");
  // The view starts exactly at the buffer, so it stays good for as long as `views` keeps that
  // buffer.
  EXPECT_EQ(views.members[2].second.data(), views.decoded[0].get());
}

}  // namespace
