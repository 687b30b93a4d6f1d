/*
 * Pins the importer's helpers group by group: reading game texts and JSON documents, checking
 * patch metadata, fitting lines, examining printf specs and writing pack files. The tests share no
 * state; each builds its input in memory or in a temporary folder of its own. Failures of the
 * readers come back as values that test false, so a result is asserted before it is dereferenced.
 * Many expectations compare exact text, so a changed message, order or limit shows up here.
 */
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include <yvex_testkit/archive_writer.hpp>
#include <yvex_testkit/end_writer.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/msg_writer.hpp>
#include <yvex_testkit/pack_writer.hpp>

#include "yvex_vantry/lib.hpp"

namespace {
namespace fs = std::filesystem;
using namespace yvex_vantry;

// One tiny message file serves for all stems, as the test asks only whether a slot is filled, not
// what it holds.
std::vector<std::uint8_t> lib_msg_file() {
  return yvex_testkit::write_msg({yvex_testkit::msg_body({yvex_testkit::msg_text_insn(10, 3, "a", {0, 0, 0, 0})})});
}

void lib_write(const fs::path& p, std::string_view text) {
  // An output stream does not create folders, so the parents must exist before the file is opened.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(VanillaTexts, ContainerByNameAndAbsentRows) {
  std::vector<yvex_testkit::ArchiveFileInput> files;
  for (auto stem : yvex_out::MSG_STEMS) {
    // The stem left out here must come back as the empty slot 16, with 15 and 17 filled. Absent
    // files keep their slot, so an index means the same file whatever is missing.
    if (stem != "msg4bd") files.push_back({std::string(stem) + ".dat", lib_msg_file()});
  }
  files.push_back({"end00a.end", yvex_testkit::write_end({"@x", "A"})});
  const auto archive = yvex_testkit::write_archive(files);
  std::vector<yvex_testkit::PackFileInput> pack_files;
  for (const auto& f : files) pack_files.push_back({f.name, f.content});
  const auto pack = yvex_testkit::write_pack(yvex_testkit::pack_spec(pack_files));

  struct Case {
    std::string name;
    bool pack;
  };
  // The name alone picks the reader: a final ".pak" in any case, with or without a folder, means a
  // pack. "yvex.paks", a bare "pak" and an empty name are read as an archive.
  for (const Case& c : {Case{"yvex.PAK", true}, Case{"x/yvex.pak", true}, Case{"yvex.paks", false}, Case{"pak", false},
                        Case{"", false}}) {
    auto texts = read_vanilla_texts(c.name, c.pack ? pack : archive);
    ASSERT_TRUE(texts) << c.name;
    ASSERT_EQ(texts->msg_files.size(), 33u);
    ASSERT_EQ(texts->ending_files.size(), 14u);
    EXPECT_FALSE(texts->msg_files[16]) << c.name;
    EXPECT_TRUE(texts->msg_files[15] && texts->msg_files[17]) << c.name;
    EXPECT_TRUE(texts->ending_files[0]);
    EXPECT_FALSE(texts->ending_files[1]);
    EXPECT_TRUE(texts->music_comments.empty());
    // The other reader refuses the bytes.
    EXPECT_FALSE(read_vanilla_texts(c.name, c.pack ? archive : pack)) << c.name;
  }
}

TEST(VanillaTexts, FindFileIgnoresCaseButNotLinksOrFolders) {
  yvex_testkit::TempDir dir("vantry-lib-1");
  const auto root = dir.path();
  // A folder and a link both match "yvex.pak" when case is ignored, and neither may be returned.
  // The two names differ only in case, so this test needs a case-sensitive file system.
  fs::create_directories(root / "YVEX.PAK");
  lib_write(root / "YvEx.DaT", "x");
  lib_write(root / "real.pak", "x");
  fs::create_symlink(root / "real.pak", root / "yvex.pak");
  auto listed = list_dir_entries(root);
  ASSERT_TRUE(listed);
  EXPECT_FALSE(find_file_nocase(*listed, "yvex.pak"));
  EXPECT_EQ(find_file_nocase(*listed, "yvex.dat"), root / "YvEx.DaT");
  EXPECT_FALSE(find_file_nocase(*listed, "yvex.da"));
  EXPECT_FALSE(find_file_nocase(*listed, "yvex.datx"));
  // Listing something that is not a folder is an error, not an empty list.
  EXPECT_FALSE(list_dir_entries(root / "YvEx.DaT"));
  EXPECT_TRUE(is_plain_file(root / "YvEx.DaT"));
  EXPECT_FALSE(is_plain_file(root / "yvex.pak"));
  EXPECT_FALSE(is_plain_file(root / "YVEX.PAK"));
  EXPECT_FALSE(is_plain_file(root / "missing"));
}

TEST(ChainJson, MergeReadAndLimits) {
  yvex_testkit::TempDir dir("vantry-lib-2");
  const std::vector<fs::path> dirs{dir.path() / "a", dir.path() / "b", dir.path() / "c"};
  for (const auto& d : dirs) fs::create_directories(d);
  lib_write(dirs[0] / "t.js", R"({"a": {"x": 1, "y": [1, 2]}, "b": 1})");
  // Folder b has no such file and is passed over. This copy starts with a byte order mark, which
  // is accepted. Later folders win: objects merge key by key, but the array [1, 2] is replaced by
  // [3], not extended.
  lib_write(dirs[2] / "t.js", "\xef\xbb\xbf" R"({"a": {"y": [3]}, "c": 2})");
  auto merged = read_json_limited(dirs, "t.js");
  // The result has two layers: the outer one tells whether reading failed, the inner one whether
  // any folder had the file. A name missing everywhere is a success with an empty inner value.
  ASSERT_TRUE(merged);
  ASSERT_TRUE(*merged);
  EXPECT_EQ(**merged, Json::parse(R"({"a": {"x": 1, "y": [3]}, "b": 1, "c": 2})"));

  auto none = read_json_limited(dirs, "missing.js");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // Merging goes deeper only where both sides are objects; otherwise the new value replaces the
  // old, in either direction.
  Json a = Json::parse(R"({"a": {"x": 1}})");
  merge_json_objects(a, Json::parse(R"({"a": "text"})"));
  EXPECT_EQ(a, Json::parse(R"({"a": "text"})"));
  merge_json_objects(a, Json::parse(R"({"a": {"x": 1}})"));
  EXPECT_EQ(a, Json::parse(R"({"a": {"x": 1}})"));

  struct Case {
    std::string text;
    std::string error_part;
  };
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  // An empty file is a parse error rather than an empty object, and a byte order mark is refused
  // after the document. The deep input must end in an error instead of exhausting the stack.
  for (const Case& c : {Case{"", "parse error"}, Case{"[1, 2]", "not a JSON object"},
                        Case{"{\"a\": 1}\xef\xbb\xbf", "parse error"}, Case{"{\"a\":" + deep + "}", "nested deeper"}}) {
    lib_write(dirs[1] / "bad.js", c.text);
    // The valid copy in the first folder does not help: one bad file fails the whole read, and the
    // error names that file.
    lib_write(dirs[0] / "bad.js", "{}");
    auto r = read_json_limited(dirs, "bad.js");
    ASSERT_FALSE(r) << c.text.substr(0, 20);
    EXPECT_NE(r.error().chain().find(c.error_part), std::string::npos) << r.error().chain();
    EXPECT_NE(r.error().chain().find((dirs[1] / "bad.js").string()), std::string::npos);
  }
}

TEST(ChainJson, SizeLimitIsSixteenMebibytes) {
  yvex_testkit::TempDir dir("vantry-lib-3");
  const std::vector<fs::path> dirs{dir.path()};
  std::string doc = "{\"a\": \"";
  // The size in the argument is taken before the append. With 7 bytes already there and 2 for the
  // closing quote and brace, the filler of limit - 9 brings the document exactly to the limit.
  doc += std::string(kChainFileLimit - doc.size() - 2, 'x');
  doc += "\"}";
  ASSERT_EQ(doc.size(), kChainFileLimit);
  lib_write(dir.path() / "big.js", doc);
  EXPECT_TRUE(read_json_limited(dirs, "big.js"));
  // The extra space is harmless JSON, but the limit counts bytes of the file, so one more is
  // refused.
  lib_write(dir.path() / "big.js", doc + " ");
  auto r = read_json_limited(dirs, "big.js");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain(), (dir.path() / "big.js").string() + ": too large");
}

TEST(ImportNotesReport, CategoriesInOrderEveryNote) {
  ImportNotes notes;
  EXPECT_EQ(coverage_report(notes), "");
  add_note(notes, "unmapped", "u");
  add_note(notes, "image", "data/a b.png: odd name, skipped");
  add_note(notes, "image", "title.png: not a decodable image, skipped");
  add_note(notes, "unmapped", "u");
  // "image" comes first although "unmapped" was noted first. Within a category the notes keep
  // their order, and repeated ones are counted and printed again.
  EXPECT_EQ(coverage_report(notes),
            "image: 2\n  data/a b.png: odd name, skipped\n  title.png: not a decodable image, skipped\n"
            "unmapped: 2\n  u\n  u\n");
}

TEST(PatchMetadata, FilesDependenciesAndNames) {
  // Only integers from 0 to 4294967295 are kept. One more, a negative, 1.0, null and a string are
  // dropped without failing the document.
  const std::string files = R"({"a": 4294967295, "b": 4294967296, "c": -1, "d": 1.0, "e": null, "f": "1", "g": 0})";
  auto map = read_files_js(std::span(reinterpret_cast<const std::uint8_t*>(files.data()), files.size()));
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (FileMap{{"a", 4294967295u}, {"g", 0}}));
  const std::string array = "[]";
  auto bad = read_files_js(std::span(reinterpret_cast<const std::uint8_t*>(array.data()), array.size()));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain(), "files.js: not a JSON object");

  // A bare name belongs to the given repository "r", while one slash splits repository and patch.
  // Two slashes, an empty part or a non-string drop the entry.
  auto deps = patch_dependencies(Json::parse(R"({"dependencies": ["base", "r2/p", "a/b/c", "", "/x", 5]})"), "r");
  EXPECT_EQ(deps, (std::vector<Dependency>{{"r", "base"}, {"r2", "p"}}));
  EXPECT_TRUE(patch_dependencies(Json::parse(R"({"dependencies": "x"})"), "r").empty());

  // Empty, "." and ".." segments, blank-only segments and non-ASCII characters are refused; a
  // space inside a name is fine.
  for (auto [path, safe] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"a/b c.png", true}, {"a//b", false}, {"/a", false}, {"a/", false}, {"a/./b", false},
           {"a/../b", false}, {"a/  /b", false}, {"é", false}, {"", false}}) {
    EXPECT_EQ(is_safe_relative_path(path), safe) << path;
  }
  // The folder and the top-level names must match in case, while the ".jdiff" ending may be in
  // capitals.
  for (auto [name, importable] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"themes.js", true}, {"Themes.js", false}, {"stringdefs.js", true}, {"yvex/MSG1A.DAT.JDIFF", true},
           {"yvex/SpellComments.js", true}, {"YVEX/spells.js", false}, {"yvex/.jdiff", true},
           {"yvex/.jdif", false}, {"yvex/logo.png", false}, {"other/x.jdiff", false}, {"yvex/../x.jdiff", false}}) {
    EXPECT_EQ(is_importable_file(name), importable) << name;
  }
  EXPECT_EQ(patch_revision({}), "e3b0c44298fc1c14");
  // A plus sign and leading zeros are allowed, a minus or a space is not. One above the 64-bit
  // maximum gives no value rather than wrapping to 0.
  for (auto [key, value] : std::initializer_list<std::pair<std::string_view, std::optional<std::uint64_t>>>{
           {"07", 7}, {"+5", 5}, {"-1", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt},
           {" 1", std::nullopt}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt}}) {
    EXPECT_EQ(read_number_key(key), value) << key;
  }
  // The optional second argument is an inclusive upper bound.
  EXPECT_EQ(read_number_key("65535", 0xffff), 65535u);
  EXPECT_FALSE(read_number_key("65536", 0xffff));
}

TEST(BuiltinIdList, OrderAndCount) {
  const auto ids = build_group_index_list();
  ASSERT_EQ(ids.size(), 131u);
  EXPECT_EQ(ids.front(), (yvex_out::BuiltinTextId{0, 0, 0}));
  EXPECT_EQ(ids.back().kind, 29);
  std::vector<int> kinds;
  for (const auto& id : ids) {
    // A kind is recorded only when it changes, so one split into two runs would appear twice. This
    // checks both the order, with 17 after 19, and that each kind is contiguous.
    if (kinds.empty() || kinds.back() != id.kind) kinds.push_back(id.kind);
  }
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 17, 20, 21,
                                     22, 23, 24, 25, 26, 27, 28, 29}));
  auto three = std::find(ids.begin(), ids.end(), yvex_out::BuiltinTextId{3, 7, 1});
  ASSERT_NE(three, ids.end());
  EXPECT_EQ((three + 1)->kind, 4);
  std::set<std::uint32_t> unique;
  for (const auto& id : ids) unique.insert(id.id());
  EXPECT_EQ(unique.size(), 131u);
}

TEST(LineFitting, CleanFitAndPercent) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A tag is replaced by the field after its first "$", and later fields are dropped. An unclosed
  // tag, or one starting with a digit, stays as it is. Runs of blanks become one space, and
  // trailing ones go, the ideographic space included.
  for (const Case& c : {Case{"<x$Hello$world>  there", "Hello there"}, Case{"a < b", "a < b"},
                        Case{"<1$x>", "<1$x>"}, Case{"one\ttwo\t", "one two"}, Case{"<ab$x", "<ab$x"},
                        Case{"end\xe3\x80\x80", "end"}}) {
    std::uint64_t counter = 0;
    EXPECT_EQ(clean_patch_text(c.in, counter), c.out) << c.in;
  }
  std::uint64_t counter = 0;
  // The counter carries over between calls: "Hello" and its space set it to 6, and the tag with an
  // empty field below is then replaced by six spaces.
  EXPECT_EQ(clean_patch_text("<x$Hello>a", counter), "Hello a");
  EXPECT_EQ(counter, 6u);
  EXPECT_EQ(clean_patch_text("<x$>b", counter), "      b");
  // Pairs are taken from the left, so "%%%" becomes "%%": one pair reduced and one sign left over.
  EXPECT_EQ(unescape_percent("100%% sure %%% %%%%"), "100% sure %% %%");

  TextTable table;
  ImportNotes notes;
  const std::vector<std::string> two{"k0", "k1"};
  const std::vector<std::string> three_lines{"A", "  B", "  C"};
  // Surplus lines are joined into the last slot. "  B" keeps its indent, while "  C" loses its own
  // and is added after one space.
  fit_text_lines(table, two, three_lines, "lbl", notes);
  EXPECT_EQ(table, (TextTable{{"k0", "A"}, {"k1", "  B C"}}));
  EXPECT_EQ(notes["joined"], std::vector<std::string>{"lbl: 3 lines into 2 slots"});
  const std::vector<std::string> slots3{"s0", "s1", "s2"};
  const std::vector<std::string> blank{"   "};
  fit_text_lines(table, slots3, blank, "p", notes);
  EXPECT_EQ(table["s0"], " ");
  EXPECT_EQ(table["s2"], " ");
  EXPECT_EQ(notes["padded"], std::vector<std::string>{"p: 1 lines for 3 slots"});
  // Without slots nothing is written and no note is made, so the two categories above remain the
  // only ones.
  fit_text_lines(table, {}, three_lines, "none", notes);
  EXPECT_EQ(notes.size(), 2u);

  EXPECT_EQ(json_lines(Json("a")), std::vector<std::string>{"a"});
  EXPECT_EQ(json_lines(Json::array()), std::vector<std::string>{});
  EXPECT_FALSE(json_lines(Json::parse(R"(["a", 1])")));
  EXPECT_FALSE(json_lines(Json(5)));

  BoxCounters counters;
  std::vector<DialogueBox> boxes;
  // Each number has its own count, so the 2 after three 7s starts again at 0.
  for (std::uint16_t k : {7, 7, 7, 2}) new_dialogue_box(counters, boxes, k);
  std::vector<std::string> keys;
  for (const auto& b : boxes) keys.push_back(b.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"7_0", "7_1", "7_2", "2_0"}));
}

TEST(PrintfSpecs, ListsBadSpecsAndQuoting) {
  using Specs = std::vector<std::string>;
  EXPECT_EQ(std::get<Specs>(printf_specs("100%% done")), Specs{});
  EXPECT_EQ(std::get<Specs>(printf_specs("%d of %-3s %.2d")), (Specs{"%d", "%-3s", "%.2d"}));
  // The bad spec is reported up to and including the character that spoils it. For é that means
  // both of its bytes, so the quoted text stays valid UTF-8.
  for (auto [text, bad] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"Rate 100%", "%"}, {"%x", "%x"}, {"%5%", "%5%"}, {"a %\xc3\xa9!", "%\xc3\xa9"}, {"%5", "%5"}}) {
    auto r = printf_specs(text);
    ASSERT_TRUE(std::holds_alternative<BadSpec>(r)) << text;
    EXPECT_EQ(std::get<BadSpec>(r).text, bad);
  }
  const Specs specs{"%d", "%s"};
  EXPECT_EQ(spec_kinds(specs), (std::vector<char>{'d', 's'}));
  EXPECT_EQ(format_spec_list(specs), R"(["%d", "%s"])");
  EXPECT_EQ(format_spec_list({}), "[]");
  EXPECT_EQ(quote_text("a\"b\\c\td\x01'"), R"("a\"b\\c\td\u{1}'")");
}

TEST(PackWriters, JsonTableFileAndToml) {
  EXPECT_EQ(write_text_table({}), "{}\n");
  EXPECT_EQ(write_text_table({{"k", "v"}}), "{\n  \"k\": \"v\"\n}\n");
  std::string s;
  json_escape_string(s, "\t\n\"\\\x01\xc3\xa9\x7f");
  EXPECT_EQ(s, "\"\\t\\n\\\"\\\\\\u0001\xc3\xa9\x7f\"");
  // The same bytes as the JSON library's own writer.
  const TextTable table{{"b", "x\by\f"}, {"a", "\x1f\xe3\x81\x82"}};
  Json doc(table);
  EXPECT_EQ(write_text_table(table), doc.dump(2) + "\n");

  yvex_testkit::TempDir dir("vantry-lib-4");
  ASSERT_TRUE(write_pack_file(dir.path(), "fonts/x.ttf", std::vector<std::uint8_t>{1, 2}));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "fonts/x.ttf"));
  // The link points to a file that does not exist, so following it would create "elsewhere"; the
  // check below shows that it was not followed.
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
  for (std::string_view name : {"/abs", "../x", "a/../../x", "a//b", "./a", "link"}) {
    EXPECT_FALSE(write_pack_file(dir.path(), name, std::vector<std::uint8_t>{1})) << name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
  EXPECT_EQ(quoted_list({}), "");
  EXPECT_EQ(toml_string("a\"b\\c\nd\re\x01"), R"("a\"b\\c\nd\re\u0001")");
  // The first line with the prefix wins, and blanks around its value are trimmed; without such a
  // line the result is empty.
  EXPECT_EQ(source_line_value("x\nurl  https://a/b \r\nurl c\n", "url "), "https://a/b");
  EXPECT_EQ(source_line_value("x\n", "url "), "");
}

}  // namespace
