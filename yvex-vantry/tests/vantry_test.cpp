/*
 * Checks how the texts of a translation patch are turned into text tables for the game. Most tests
 * build vanilla data and patch JSON by hand and pass both to convert_translation_files, which
 * returns tables by file name and sorts what it could not place cleanly into ImportNotes by
 * category. The vanilla side supplies the structure, such as message boxes, text blocks and
 * tracks, and the patch fills it. The printf test instead calls convert_builtin_text directly, one
 * string at a time.
 */
#include <gtest/gtest.h>

#include <yvex/sjis.hpp>
#include <yvex_testkit/msg_writer.hpp>

#include "yvex_vantry/vantry.hpp"

namespace {
using namespace yvex_vantry;
using yvex_testkit::msg_insn;
using Bytes = std::vector<std::uint8_t>;

// The slots start empty and a test fills just those it needs: msg_files[0] is msg1a, msg_files[1]
// is msg1b and ending_files[3] is end01a.end. A patch for an empty slot is noted as not in
// yvex.dat.
VanillaTexts vantry_vanilla() {
  VanillaTexts v;
  v.msg_files.resize(33);
  v.ending_files.resize(14);
  return v;
}

// op 3 with its continuation word: 0 opens a box, anything else goes on in the open one.
Bytes vantry_text(std::uint16_t time, std::uint16_t word, std::uint8_t op = 3) {
  return msg_insn(time, op, {0, 0, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8), 'x', 0});
}

// An MSG file whose entries start at the given offsets of one body.
yvex_formats::MsgFile vantry_msg(const std::vector<Bytes>& insns, std::vector<std::uint32_t> entries = {0}) {
  yvex_formats::MsgFile f;
  f.data = yvex_testkit::msg_body(insns);
  // Four zero bytes close the script as an instruction with time 0, op 0 and no arguments.
  f.data.insert(f.data.end(), {0, 0, 0, 0});
  f.entries = std::move(entries);
  return f;
}

Json vantry_box(std::vector<std::string> lines) { return Json{{"lines", lines}}; }

TEST(ConvertDialogue, BoxesAndKeys) {
  auto v = vantry_vanilla();
  // Entry 0: op 3 at 120 three times (one box), then a fresh op 3 at 120 (second box); op 16 at
  // 40, op 4, op 16 at 40 (two boxes); op 8 at 300.
  v.msg_files[0] = vantry_msg({vantry_text(120, 0), vantry_text(120, 1), vantry_text(120, 1), vantry_text(120, 0),
                               vantry_text(40, 0, 16), msg_insn(40, 4), vantry_text(40, 0, 16), vantry_text(50, 0, 16),
                               vantry_text(50, 0, 16), msg_insn(300, 8)});
  PatchTexts p;
  // Slots run on through the entry: 120_0 takes 0 to 2, 120_1 takes 3, 40_0 takes 4, 40_1 takes 5,
  // and 50_0 takes 6 and 7. The op 4 at 40 splits its neighbours into two boxes, while the two
  // texts at 50 have nothing between them and share one.
  p.msg_jdiffs["msg1a"] = Json{{"0",
                                {{"120_0", vantry_box({"a", "b", "c"})},
                                 {"120_1", vantry_box({"d"})},
                                 {"40_0", vantry_box({"e"})},
                                 {"40_1", Json{{"lines", Json::array({1})}}},
                                 {"50_0", vantry_box({"g", "h"})},
                                 {"300_h1_0", vantry_box({"dropped"})},
                                 {"301_h1_0", vantry_box({"dropped"})},
                                 {"99_0", vantry_box({"none"})},
                                 {"120_2", vantry_box({"no box"})}}},
                               {"7", Json::object()}};
  p.msg_jdiffs["msg4bd"] = Json{{"0", Json::object()}};
  // A name that matches no message file is passed over without a note, unlike msg4bd, which is
  // known but has no vanilla data here.
  p.msg_jdiffs["nonsense"] = Json{{"0", Json::object()}};
  ImportNotes notes;
  const auto out = convert_translation_files(p, v, notes);
  ASSERT_EQ(out.size(), 5u);
  // Slot 5 is absent because 40_1 holds a number where a line of text belongs.
  EXPECT_EQ(out.at("msg.json"), (TextTable{{"msg/msg1a.dat/0/0", "a"},
                                           {"msg/msg1a.dat/0/1", "b"},
                                           {"msg/msg1a.dat/0/2", "c"},
                                           {"msg/msg1a.dat/0/3", "d"},
                                           {"msg/msg1a.dat/0/4", "e"},
                                           {"msg/msg1a.dat/0/6", "g"},
                                           {"msg/msg1a.dat/0/7", "h"}}));
  EXPECT_EQ(notes["h1-dropped"], (std::vector<std::string>{"msg1a/0/300_h1_0", "msg1a/0/301_h1_0 (no op 8 there)"}));
  EXPECT_EQ(notes["unmapped"], (std::vector<std::string>{"msg1a/0/120_2: no such box", "msg1a/0/40_1: no lines", "msg1a/0/99_0: no such box",
                                                         "msg1a entry 7: no such entry", "msg4bd: not in yvex.dat"}));
}

TEST(ConvertDialogue, SharedEntriesLeadingZerosAndTruncation) {
  auto v = vantry_vanilla();
  // Entries 2 and 5 share offset 0; entry 0 lies after them, its last instruction cut short.
  auto body = yvex_testkit::msg_body({vantry_text(10, 0), vantry_text(10, 1), msg_insn(0, 0)});
  const auto second = static_cast<std::uint32_t>(body.size());
  auto tail = yvex_testkit::msg_body({vantry_text(20, 0)});
  body.insert(body.end(), tail.begin(), tail.end());
  // The body ends right after this header. The reader must stop there without losing the box 20_0
  // that comes before it.
  body.insert(body.end(), {1, 0, 3, 200});  // claims 200 argument bytes
  // Entries 1 to 5 all point at offset 0, and the lowest of them gives its number to the keys.
  // Text for entry 3 therefore lands under msg1b.dat/1.
  yvex_formats::MsgFile f{body, {second, 0, 0, 0, 0, 0}};
  v.msg_files[1] = f;
  PatchTexts p;
  // "03" is read as the number 3, so this key and the next name the same entry. Its one line for
  // two slots is padded, and then "3" overwrites both slots.
  p.msg_jdiffs["msg1b"] = Json{{"03", {{"10_0", vantry_box({"zero-three"})}}},
                               {"3", {{"10_0", vantry_box({"three", "x"})}}},
                               {"0", {{"20_0", vantry_box({"z"})}}},
                               {"1", "text"}};
  ImportNotes notes;
  const auto out = convert_translation_files(p, v, notes);
  const auto& msg = out.at("msg.json");
  EXPECT_EQ(msg.at("msg/msg1b.dat/1/0"), "three");  // "3" after "03" in key order
  EXPECT_EQ(msg.at("msg/msg1b.dat/1/1"), "x");
  EXPECT_EQ(msg.at("msg/msg1b.dat/0/0"), "z");
  EXPECT_FALSE(msg.contains("msg/msg1b.dat/3/0"));
  EXPECT_EQ(notes["shared-entry"],
            (std::vector<std::string>{"msg1b entry 03 → keyed as entry 1", "msg1b entry 3 → keyed as entry 1"}));
  EXPECT_EQ(notes["unmapped"], std::vector<std::string>{"msg1b/1: not an object"});
  EXPECT_EQ(notes["padded"], std::vector<std::string>{"msg1b/03/10_0: 1 lines for 2 slots"});
}

TEST(ConvertDialogue, EntriesBeyondTheKeyRangeAreLeftOut) {
  auto v = vantry_vanilla();
  yvex_formats::MsgFile f = vantry_msg({vantry_text(1, 0)});
  const auto copy = f.data;
  f.data.insert(f.data.end(), copy.begin(), copy.end());
  f.entries.assign(70000, 0);
  // The other entries share offset 0, so only this one keeps a number above 65535. Cut to 16 bits,
  // 65536 would become 0 and its text would land on entry 0, so it must be noted instead.
  f.entries[65536] = static_cast<std::uint32_t>(copy.size());  // a script of its own past 16 bits
  v.msg_files[0] = f;
  PatchTexts p;
  p.msg_jdiffs["msg1a"] = Json{{"65536", {{"1_0", vantry_box({"wraps"})}}}};
  ImportNotes notes;
  const auto out = convert_translation_files(p, v, notes);
  EXPECT_TRUE(out.at("msg.json").empty());
  ASSERT_EQ(notes["unmapped"].size(), 1u);
  EXPECT_NE(notes["unmapped"][0].find("65536"), std::string::npos);
}

TEST(ConvertEndings, TextBlocks) {
  auto v = vantry_vanilla();
  // Lines are numbered from 0: @cmd is 0, A is 1, B is 2, the empty line is 3, @other is 4 and C
  // is 5. The text blocks start at 1 and 5, and only those numbers are accepted as keys.
  const std::string script = "@cmd\r\nA\r\nB\r\n\r\n@other\r\nC\r\n";
  v.ending_files[3] = Bytes(script.begin(), script.end());
  PatchTexts p;
  // The two lines fill slots 1 and 2. That is why the table has a key 2 although the patch's own
  // "2" is refused as the middle of a block.
  p.ending_jdiffs["end01a.end"] = Json{{"1", vantry_box({"eins", "zwei"})},
                                       {"2", vantry_box({"x"})},
                                       {"5", vantry_box({"drei", "  vier"})},
                                       {"+5x", vantry_box({"x"})},
                                       {"0", Json{{"lines", 3}}}};
  p.ending_jdiffs["end00b.end"] = Json{{"1", vantry_box({"x"})}};
  ImportNotes notes;
  const auto out = convert_translation_files(p, v, notes);
  EXPECT_EQ(out.at("end.json"), (TextTable{{"end/end01a.end/1", "eins"}, {"end/end01a.end/2", "zwei"},
                                           {"end/end01a.end/5", "drei vier"}}));
  EXPECT_EQ(notes["unmapped"], (std::vector<std::string>{"end00b.end: not in yvex.dat",
                                                         "end01a.end/+5x: not the first line of a text block",
                                                         "end01a.end/0: not the first line of a text block",
                                                         "end01a.end/2: not the first line of a text block"}));
  EXPECT_EQ(notes["joined"], std::vector<std::string>{"end01a.end/5: 2 lines into 1 slots"});
  // Line feeds alone number the lines the same way.
  const std::string bare = "@cmd\nA\nB\n\n@other\nC\n";
  EXPECT_EQ(ending_lines(Bytes(bare.begin(), bare.end())), ending_lines(*v.ending_files[3]));
}

TEST(ConvertSpellsAndMusic, KeysAndNotes) {
  auto v = vantry_vanilla();
  for (int t = 0; t < 3; ++t) {
    yvex_formats::MusicCommentBlock b;
    b.title = yvex::sjis_encode("title");
    b.lines = {yvex::sjis_encode(fmt::format("own {}", t)), yvex::sjis_encode("second"), yvex::sjis_encode("third")};
    v.music_comments.push_back(b);
  }
  PatchTexts p;
  // The highest number accepted is 221. "+5" is read as 5 and sorts before "5", so "five" replaces
  // "plus" without a note. The value under 6 is not text and is noted.
  p.spells = Json{{"221", "last"}, {"222", "beyond"}, {"+5", "plus"}, {"5", "five"}, {"x", "bad"}, {"6", 1}};
  // The first line becomes comment0, and the remaining two are joined into comment1 as "c2 c3".
  // Entries 8 and 9 have values of the wrong type and are passed over without a note.
  p.spellcomments = Json{{"7", {{"owner", "Owner"}, {"comment_1", {"c1", "c2", "  c3"}}}},
                         {"8", "a string"},
                         {"9", {{"owner", 5}}},
                         {"65536", Json::object()}};
  // Track numbers start at 1 in the patch and at 0 in the tables, so yvex_03 becomes music/2. The
  // qesh_03 key is passed over without a note, while yvex_4 is noted because there are three
  // tracks.
  p.themes = Json{{"yvex_03", "T"}, {"yvex_03/alt", "alt"}, {"qesh_03", "q"}, {"yvex_4", "no track"},
                  {"yvex_2", "Zwei"}};
  // The first "@" stands for a title line built from the themes, here "No. 2  Zwei". The second
  // "@" is left out, so "line b" moves up to slot 2.
  p.musiccmt = Json{{"2", {"@", "line a", "@", "line b"}},
                    {"1", {"@", "x"}},
                    {"0", {"x"}},
                    {"4", {"x"}},
                    {"3", 5}};
  ImportNotes notes;
  const auto out = convert_translation_files(p, v, notes);
  const auto& spell = out.at("spell.json");
  EXPECT_EQ(spell.at("spell/221/name"), "last");
  EXPECT_EQ(spell.at("spell/5/name"), "five");
  EXPECT_EQ(spell.at("spell/7/owner"), "Owner");
  EXPECT_EQ(spell.at("spell/7/comment0"), "c1");
  EXPECT_EQ(spell.at("spell/7/comment1"), "c2 c3");
  EXPECT_EQ(spell.size(), 5u);
  const auto& music = out.at("music.json");
  EXPECT_EQ(music.at("music/2/title"), "T");
  EXPECT_EQ(music.at("musiccmt/1/0"), "No. 2  Zwei");
  EXPECT_EQ(music.at("musiccmt/1/1"), "line a");
  EXPECT_EQ(music.at("musiccmt/1/2"), "line b");
  EXPECT_EQ(music.at("musiccmt/0/0"), "own 0");  // no title remembered: the game's own first line
  EXPECT_EQ(notes["theme-variant"], std::vector<std::string>{"themes.js yvex_03/alt: skipped"});
  // The notes are grouped by source in the order of conversion, and follow the key order within
  // each group.
  EXPECT_EQ(notes["unmapped"],
            (std::vector<std::string>{"spells.js 222", "spells.js 6", "spells.js x", "spellcomments.js 65536",
                                      "themes.js yvex_4", "musiccmt.js 0", "musiccmt.js 3: no lines",
                                      "musiccmt.js 4"}));
}

TEST(ConvertBuiltins, PrintfChecks) {
  struct Case {
    std::uint8_t kind;
    std::string vanilla, translation;
    std::optional<std::string> written;  // none: noted instead
    std::string note;
  };
  // Specifiers must match the vanilla ones, because printf reads its arguments by them. Where
  // vanilla has none, a single %d or %3d is filled with the number in the vanilla text: "Stage 12"
  // with %3d gives a space and 12. Two specifiers, zero padding or a huge width are refused. Kind
  // 27 drops the six trailing %6d, while kind 20 refuses the same text.
  const std::vector<Case> cases = {
      {0, "Score %d", "Punkte %d", "Punkte %d", ""},
      {0, "Score %d", "Punkte %%d %d", "Punkte %%d %d", ""},
      {0, "Score %d", "Punkte %s", std::nullopt, R"(specifiers ["%s"] ≠ vanilla ["%d"])"},
      {0, "Score %d", "Punkte", std::nullopt, R"(specifiers [] ≠ vanilla ["%d"])"},
      {0, "Score %d", "Punkte %x", std::nullopt, R"(unsupported spec "%x")"},
      {0, "Score %d", "Punkte %", std::nullopt, R"(unsupported spec "%")"},
      {0, "Full power", "Volle Kraft", "Volle Kraft", ""},
      {0, "Full power", "100%% Kraft", std::nullopt, R"(unsupported spec "% K")"},
      {0, "Rate 100%", "Rate", std::nullopt, "vanilla bad spec %"},
      {0, "Stage 3", "Stufe %d", "Stufe 3", ""},
      {0, "Stage 3", "Stufe %02d", std::nullopt, R"(specifiers ["%02d"] ≠ vanilla [])"},
      {0, "Stage 3", "Stufe %d/%d", std::nullopt, R"(specifiers ["%d", "%d"] ≠ vanilla [])"},
      {0, "Stage 12", "Stufe %3d", "Stufe  12", ""},
      {27, "Clears", "Clears %6d %6d %6d %6d %6d %6d", "Clears", ""},
      {20, "Clears", "Clears %6d %6d %6d %6d %6d %6d", std::nullopt,
       R"(specifiers ["%6d", "%6d", "%6d", "%6d", "%6d", "%6d"] ≠ vanilla [])"},
      {0, "Stage 3", "Stufe %99999d", std::nullopt, R"(specifiers ["%99999d"] ≠ vanilla [])"},
  };
  for (const auto& c : cases) {
    ImportNotes notes;
    TextTable table;
    convert_builtin_text(c.kind, "ui.key", c.vanilla, "K", c.translation, notes, table);
    // A text is either written without a note or noted without being written. Checking both sides
    // catches a refused text that still reaches the table.
    if (c.written) {
      EXPECT_EQ(table, (TextTable{{"builtin/ui.key", *c.written}})) << c.translation;
      EXPECT_TRUE(notes.empty()) << c.translation;
    } else {
      EXPECT_TRUE(table.empty()) << c.translation;
      EXPECT_EQ(notes["printf"], std::vector<std::string>{"ui.key (K): " + c.note + "; kept vanilla"}) << c.translation;
    }
  }
}

TEST(ConvertBuiltins, SpellHintSearchAndMissingIds) {
  PatchTexts p;
  p.stringdefs = Json{{"yvex Spell Condition Line 1 205 206", "Bedingung"},
                      {"yvex Spell Condition Line 1 2050", "nie"},
                      {"yvex Spell Condition Line 2 205", "zweite"}};
  ImportNotes notes;
  const auto out = convert_translation_files(p, vantry_vanilla(), notes);
  const auto& b = out.at("builtin.json");
  EXPECT_EQ(b.at("builtin/spell.hint.204.0"), "Bedingung");
  EXPECT_EQ(b.at("builtin/spell.hint.205.0"), "Bedingung");
  EXPECT_EQ(b.at("builtin/spell.hint.204.1"), "zweite");
  EXPECT_EQ(b.size(), 3u);
  // Every other id is missing (the ids without a string identifier always are).
  EXPECT_EQ(notes["builtin-missing"].size(), 128u);
  EXPECT_EQ(notes["builtin-missing"].front(), "menu.top.0 (\"\")");
}

}  // namespace
