/*
 * Checks the table of built-in texts and the printf-like formatter that fills its templates. The
 * formatter is tested first on raw templates, then the id table, then game texts whose Shift_JIS
 * bytes travel with a reference to how they were made. The last tests rebuild a text from that
 * reference, putting a pack's strings in place of the game's. The tests share no state: each
 * builds its own texts and pack map.
 */
#include <yvex_out/builtin.hpp>

#include <limits>
#include <set>

#include <gtest/gtest.h>

#include <yvex/sjis.hpp>

namespace {

using namespace yvex_out;

// The vector parameter lets a call pass a braced list that mixes numbers and texts. An empty
// optional means a limit was exceeded; an unknown conversion or a missing argument still gives a
// string.
std::optional<std::string> fmt_args(std::string_view f, std::vector<PrintfArg> args) {
  return format_builtin_for_import(f, args);
}
PrintfArg n(std::int64_t v) { return PrintfArg{v}; }
PrintfArg s(std::string_view v) { return PrintfArg{v}; }

// Conversions take arguments in order even when they print nothing of them: "%%%d" with 1 and 2
// gives "%2" because the percent conversion uses up the 1, and "%d|%s" with two texts gives "|b"
// because %d uses up the first.
TEST(Builtin, FormatterConversions) {
  struct Case {
    const char* name;
    std::string_view format;
    std::vector<PrintfArg> args;
    // Compared with an optional, so an empty string here demands that formatting succeeds and
    // yields nothing; a nullopt would fail the row.
    std::string want;
  };
  // Precision is applied before width: 5 under "%6.3d" becomes 005, then gets three blanks in
  // front. A minus flag or a precision turns zero fill off. Width still pads a conversion that
  // prints nothing, so "[%4x]" leaves four blanks. In "%+d" the plus itself is the unknown
  // conversion, which leaves the d as plain text.
  const std::vector<Case> cases = {
      {"width", "%5d", {n(42)}, "   42"},
      {"left", "%-5d", {n(42)}, "42   "},
      {"zero fill after the sign", "%05d", {n(-42)}, "-0042"},
      {"precision", "%.2d", {n(5)}, "05"},
      {"width and precision", "%6.3d", {n(5)}, "   005"},
      {"never truncated", "%3d", {n(12345)}, "12345"},
      {"text width", "%5s", {s("ab")}, "   ab"},
      {"unknown conversion", "%x", {n(1)}, ""},
      {"unknown conversion with width", "[%4x]", {n(1)}, "[    ]"},
      {"percent uses an argument", "%%%d", {n(1), n(2)}, "%2"},
      {"percent with width", "%3%", {}, "  %"},
      {"missing argument", "%s and %s", {s("cats")}, "cats and "},
      {"d with a text uses it up", "%d|%s", {s("a"), s("b")}, "|b"},
      {"s with a number", "<%3s>", {n(7)}, "<   >"},
      {"ends inside a conversion", "abc%5", {n(1)}, "abc     "},
      {"ends after flags", "x%-0", {}, "x"},
      {"ends after a precision point", "x%4.", {}, "x    "},
      {"minus wins over zero", "%-05d", {n(42)}, "42   "},
      {"flags in any order", "%0-5d|", {n(42)}, "42   |"},
      {"zero ignored with a precision", "%05.3d", {n(7)}, "  007"},
      {"zero flag on text", "%05s", {s("ab")}, "   ab"},
      {"precision on text", "%.1s", {s("abc")}, "abc"},
      {"lone point", "%.d", {n(0)}, "0"},
      {"most negative", "%d", {n(std::numeric_limits<std::int64_t>::min())}, "-9223372036854775808"},
      {"zero fill narrower than the sign", "%01d", {n(-3)}, "-3"},
      {"surplus arguments", "%d", {n(1), n(2), s("x")}, "1"},
      {"shift_jis bytes pass", "\x82\xa0%d\x81\x40", {n(9)}, "\x82\xa0" "9\x81\x40"},
      {"no conversion", "plain", {n(1)}, "plain"},
      // Rows that C's printf formats the same way.
      {"clock", "%d:%.2d:%.2d", {n(1), n(2), n(3)}, "1:02:03"},
      {"wide zero fill of a negative", "%010d", {n(-123)}, "-000000123"},
      {"left with a precision", "%-8.3d|", {n(-5)}, "-005    |"},
      {"columns", "%6d %6d", {n(-1), n(123456789)}, "    -1 123456789"},
      {"left text", "%-5s|", {s("ab")}, "ab   |"},
      // Rows where this formatter departs from C's on purpose.
      {"zero with precision 0 keeps its digit", "%.0d", {n(0)}, "0"},
      {"percent padded to the left", "%-3%|", {}, "%  |"},
      {"plus is no flag", "%+d", {n(3)}, "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt_args(c.format, c.args), c.want) << c.name;
  }
}

// A width of 65535 is accepted and 65536 is refused. Going over a limit fails the whole call with
// nullopt; nothing is clamped or cut.
TEST(Builtin, FormatterLimits) {
  const auto wide = fmt_args("%65535d", {n(1)});
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->size(), 65535u);
  EXPECT_EQ(fmt_args("%65536d", {n(1)}), std::nullopt);
  EXPECT_EQ(fmt_args("%.70000d", {n(1)}), std::nullopt);
  // The number is too large for 64 bits, so a parser that let it wrap could arrive at an
  // acceptable width.
  EXPECT_EQ(fmt_args("%99999999999999999999999s", {s("a")}), std::nullopt);
  // The limit holds even when the template ends before a conversion letter, while "%5" at the end
  // merely pads.
  EXPECT_EQ(fmt_args("%65536", {}), std::nullopt);
  // Many wide fields would grow without bound: the total is capped.
  EXPECT_EQ(fmt_args("%40000d%40000d", {n(1), n(2)}), std::nullopt);
  // Plain text counts towards the cap as well. The cap is inclusive: exactly kPrintfMaxOutput
  // bytes pass and one more fails.
  EXPECT_EQ(fmt_args(std::string(kPrintfMaxOutput + 1, 'a'), {}), std::nullopt);
  EXPECT_TRUE(fmt_args(std::string(kPrintfMaxOutput, 'a'), {}).has_value());
}

TEST(Builtin, TableCoversEveryId) {
  const auto ids = builtin_ids();
  // A set drops duplicates, so equal sizes prove that no id is listed twice.
  EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()).size(), ids.size());
  for (const std::uint32_t id : ids) {
    EXPECT_TRUE(builtin_id_valid(id)) << std::hex << id;
    EXPECT_FALSE(builtin_text_entry(id).text.empty()) << std::hex << id;
  }
  // These sit mostly on the edges of the valid ranges and pair with the ids below: second part 8
  // is the last one valid for group 0, and 9 is the first one refused.
  const std::uint32_t in_range[] = {builtin_id(0, 8), builtin_id(1, 9), builtin_id(2, 11), builtin_id(3, 7, 1),
                                    builtin_id(9, 6), builtin_id(17, 5), builtin_id(20, 12),
                                    builtin_id(21, 204, 0), builtin_id(21, 221, 1), builtin_id(29)};
  for (const std::uint32_t id : in_range) EXPECT_TRUE(builtin_id_valid(id)) << std::hex << id;
  // Group 21 is bounded on both sides, 204 to 221, and its third part may be 0 or 1, so (21, 204,
  // 2) fails on the third part alone.
  const std::uint32_t outside[] = {builtin_id(0, 9), builtin_id(1, 10), builtin_id(2, 12), builtin_id(3, 8),
                                   builtin_id(9, 7), builtin_id(17, 6), builtin_id(20, 13),
                                   builtin_id(21, 203), builtin_id(21, 222), builtin_id(21, 204, 2),
                                   builtin_id(30), 0xff};
  for (const std::uint32_t id : outside) {
    EXPECT_FALSE(builtin_id_valid(id)) << std::hex << id;
    // Looking up an invalid id must yield an entry with empty text, so callers can ask without
    // checking first.
    EXPECT_TRUE(builtin_text_entry(id).text.empty());
  }
  // Bits that choose nothing are ignored.
  EXPECT_EQ(builtin_text_entry(builtin_id(3, 2, 0xfe)).text, builtin_text_entry(builtin_id(3, 2, 0)).text);
  // Id 5 has no variants, so its second and third parts have no effect.
  EXPECT_EQ(builtin_text_entry(builtin_id(5, 7, 9)).text, builtin_text_entry(builtin_id(5)).text);
  // The counterpart to the checks above: they would also pass if the third part were ignored
  // entirely, so bit 0 must be shown to matter.
  EXPECT_NE(builtin_text_entry(builtin_id(3, 2, 1)).text, builtin_text_entry(builtin_id(3, 2, 0)).text);
}

TEST(Builtin, KnownTableValues) {
  EXPECT_EQ(builtin_text_entry(builtin_id(6)).text,
            "\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f\xef\xbc\x9f");
  for (std::uint32_t a = 0; a <= 12; ++a) {
    // Locations fall by 20 for each step: 4944684 for a = 0, down to 4944444 for a = 12.
    EXPECT_EQ(builtin_text_entry(builtin_id(20, a)).location, 4944684 - 20 * a);
  }
  // All 36 hint entries, 18 numbers with two variants each, have an empty patch id and location 0.
  for (std::uint32_t a = 204; a <= 221; ++a) {
    for (std::uint32_t b = 0; b <= 1; ++b) {
      EXPECT_TRUE(builtin_text_entry(builtin_id(21, a, b)).patch_id.empty());
      EXPECT_EQ(builtin_text_entry(builtin_id(21, a, b)).location, 0u);
    }
  }
  EXPECT_TRUE(builtin_text_entry(builtin_id(8)).patch_id.empty());
  EXPECT_TRUE(builtin_text_entry(builtin_id(13)).patch_id.empty());
}

TEST(Builtin, GameTextsCarryTheirReference) {
  const GameText bomb = builtin_text(builtin_id(3, 2, 1));
  // The table text goes through sjis_encode before the comparison, because a GameText holds
  // Shift_JIS bytes.
  EXPECT_EQ(bomb.text, yvex::sjis_encode(builtin_text_entry(builtin_id(3, 2, 1)).text));
  EXPECT_EQ(text_ref_key(bomb.reference), "builtin/bomb.2.last");
  // The first part takes the low byte and the others follow above it: 3 + (2 << 8) + (1 << 16) =
  // 0x010203.
  EXPECT_EQ((BuiltinTextId{3, 2, 1}).id(), 0x010203u);
  EXPECT_EQ(builtin_ui_key(BuiltinTextId{21, 205, 1}), "spell.hint.205.1");

  // A text argument contributes its Shift_JIS bytes; the arguments move into the reference.
  const GameText name{yvex::sjis_encode("\xe3\x81\x82"), TextRef{TextRef::Spell{4, SpellPart::Name, 0}}};
  const std::uint32_t id = builtin_id(14);
  std::vector<TextArg> args = {TextArg{name}, TextArg{name}};
  const GameText line = format_builtin(id, args);
  const std::string got(line.text.begin(), line.text.end());
  EXPECT_NE(got.find("\x82\xa0"), std::string::npos);
  // No percent sign may remain, which shows that the template's conversions were all replaced. A
  // byte search is exact here, since 0x25 cannot be the second byte of a Shift_JIS character.
  EXPECT_EQ(got.find('%'), std::string::npos);
  const auto& ref = std::get<TextRef::Builtin>(line.reference.value);
  EXPECT_EQ(ref.id, id);
  // The arguments are kept whole, with their own references, which lets the render step translate
  // each one separately later.
  EXPECT_EQ(ref.args, TextArgs(args));
}

GameText sjis_text(std::string_view utf8, TextRef ref) { return GameText{yvex::sjis_encode(utf8), std::move(ref)}; }

TEST(Builtin, RenderTextPrefersThePack) {
  const std::string kana = "\xe3\x81\x8b\xe3\x81\xaa";  // かな
  const GameText owner = sjis_text(kana, TextRef{TextRef::Spell{5, SpellPart::Owner, 0}});
  const GameText hard = builtin_text(builtin_id(17, 2));
  // With a default reference there is no pack key to look up, so this argument keeps its own text.
  const GameText blank = sjis_text(" ", TextRef{});
  const GameText line = format_builtin(builtin_id(15), {TextArg{owner}, TextArg{hard}, TextArg{blank}});
  const GameText cards = format_builtin(builtin_id(22), {TextArg{std::int64_t{3}}, TextArg{std::int64_t{10}}});
  // Two entries are bad on purpose: \xff is not valid UTF-8, and a width of 70000 is over the
  // formatter's limit.
  const PackTextMap pack = {
      {"builtin/spell.owner_line", "%s (%s)%s|"},
      {"spell/5/owner", "Owner"},
      {"builtin/spell.diff.2", "Hard"},
      {"builtin/result.cards", "\xff%d of %d"},
      {"music/1/title", "Title"},
      {"builtin/stats.row", "%70000s"},
  };
  // The reference decides what is looked up; the game's own bytes go along as the fallback.
  const auto render = [&](const PackTextMap& texts, const GameText& t) {
    return format_builtin_for_render(texts, t.reference, t.text);
  };
  // Each argument is resolved through its own reference before the pack template is filled: the
  // owner and difficulty come from the pack, the blank stays a blank.
  EXPECT_EQ(render(pack, line), "Owner (Hard) |");
  EXPECT_EQ(render(pack, cards), "\xef\xbf\xbd" "3 of 10");  // invalid UTF-8 replaced
  EXPECT_EQ(render(pack, owner), "Owner");
  EXPECT_EQ(render(pack, hard), "Hard");
  EXPECT_EQ(render(pack, sjis_text(kana, TextRef{TextRef::MusicTitle{1}})), "Title");
  EXPECT_EQ(render(pack, sjis_text(kana, TextRef{TextRef::MusicTitle{2}})), kana);
  EXPECT_EQ(render({}, line), yvex::sjis_decode(line.text));
  EXPECT_EQ(render({}, owner), kana);

  // Without a pack template, the built-in template is filled with the resolved arguments.
  const PackTextMap names_only = {{"spell/5/owner", "Owner"}};
  // The expected text is built from the table instead of being spelled out, so the test does not
  // depend on the template's wording.
  const auto filled = format_builtin_for_import(
      builtin_text_entry(builtin_id(15)).text,
      std::vector<PrintfArg>{s("Owner"), s(builtin_text_entry(builtin_id(17, 2)).text), s(" ")});
  ASSERT_TRUE(filled.has_value());
  EXPECT_EQ(render(names_only, line), *filled);

  // A pack template that cannot be formatted shows the game's text.
  const GameText row = format_builtin(builtin_id(26), {TextArg{blank}, TextArg{std::int64_t{1}}});
  EXPECT_EQ(render(pack, row), yvex::sjis_decode(row.text));
  // Raw bytes with a byte-order mark are read as UTF-8.
  const std::vector<std::uint8_t> bom = {0xef, 0xbb, 0xbf, 'h', 'i'};
  // The three mark bytes are dropped from the result, leaving the two letters.
  EXPECT_EQ(format_builtin_for_render({}, TextRef{}, bom), "hi");
}

TEST(Builtin, DeeplyNestedArgumentsStayBounded) {
  GameText t = builtin_text(builtin_id(18));
  // Every pass wraps the previous text as an argument of the next, so the reference ends up 41
  // levels deep.
  for (int i = 0; i < 40; ++i) t = format_builtin(builtin_id(18), {TextArg{t}});
  const PackTextMap pack = {{"builtin/spell.score_line", "(%s)"}};
  const std::string out = format_builtin_for_render(pack, t.reference, t.text);
  // At least nine levels must be resolved through the pack; the depth at which resolving ends is
  // left open.
  EXPECT_EQ(out.substr(0, 9), "(((((((((");
  EXPECT_LT(out.size(), kPrintfMaxOutput);
}

}  // namespace
