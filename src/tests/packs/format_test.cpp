/*
 * Checks how a pack's files become a MountedPack, and how packs are found and read on disk. The
 * table test feeds parse_pack_toml lists of named byte strings and compares the error, or else the
 * warnings, texts, image keys and fonts. The items are put in name order first, because that order
 * decides which text table wins and how the warnings follow each other. The later tests cover
 * defaults for the id and language, control characters in warnings, and image bytes that are moved
 * and not copied. The last ones use a temporary folder for read_pack_toml and list_pack_dir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "yvex_app/packs/format.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;

namespace {

// Bytes are taken as they are, without a terminating zero, so invalid UTF-8 can be passed on
// purpose.
std::vector<std::uint8_t> format_bytes(std::string_view s) { return {s.begin(), s.end()}; }

PackItem format_item(std::string name, std::string_view text) { return {std::move(name), format_bytes(text)}; }

// Sorts by byte value, so capitals come before small letters: BGM/Theme.WAV and Notes.txt stand
// before images/logo.jpeg, and their warnings are expected in that order.
std::vector<PackItem> format_sorted(std::vector<PackItem> items) {
  std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
  return items;
}

// One input with its complete expected outcome. When error is set, the other expectations are not
// looked at.
struct FormatCase {
  const char* what;
  // May be written in any order, since the test sorts them before parsing.
  std::vector<PackItem> items;
  std::string error;                   // empty: mounts
  std::vector<std::string> warnings;   // in order; a final "*": known by its start
  // The full set of texts: the number of entries is compared as well, so an extra text fails the
  // case.
  std::vector<std::pair<std::string, std::string>> texts;
  // Only the keys of the two image maps, listed in sorted order because the test sorts what it
  // finds.
  std::vector<std::string> by_path, by_name;
  std::vector<std::string> fonts;      // the font files' bytes, in order
};

// A small valid description for cases that are about other files. It has no [fonts] table, so the
// first font by name is expected there.
const char* kToml = "language = \"en\"\n";

TEST(PackFormat, ItemsAreClassifiedAsTheLayoutSays) {
  // Expected keys are in lower case: Images/Data/Title/Logo.PNG loses images/data/ and becomes
  // title/logo.png in by_path, while extra/Logo.png is kept in by_name as logo.png. Warnings about
  // [targets] come in key order, not as written: nowhere is reported before spell. Positions in a
  // JSON table count from 1, so the stray x after {"k": "v"} and a space is at column 12.
  const std::vector<FormatCase> cases = {
      {"a pack.toml in a top folder", {format_item("mypack/pack.toml", kToml)}, "no pack.toml", {}, {}, {}, {}, {}},
      {"PACK.TOML at the root", {format_item("PACK.TOML", kToml)}, "", {}, {}, {}, {}, {}},
      {"a class of another word", {format_item("pack.toml", "class = \"logic\"")},
       "class = \"logic\": only presentation packs are mounted", {}, {}, {}, {}, {}},
      {"a class that is a number", {format_item("pack.toml", "class = 3")}, "", {}, {}, {}, {}, {}},
      {"pack.toml that is not UTF-8", {format_item("pack.toml", "id = \"\xff\"")}, "stream did not contain valid UTF-8",
       {}, {}, {}, {}, {}},
      {"targets: words are exact",
       {format_item("pack.toml", "[targets]\ndialogue = \"Clip\"\nspell = 2\nending = \"wrap\"\nnowhere = \"clip\"\n")},
       "",
       {"[targets] dialogue = \"Clip\": unknown site or mode", "[targets] nowhere = \"clip\": unknown site or mode",
        "[targets] spell = 2: unknown site or mode"},
       {}, {}, {}, {}},
      {"documentation is skipped silently",
       {format_item("pack.toml", kToml), format_item("text/readme.json", "junk"), format_item("fonts/LICENSE.txt", "x"),
        format_item("images/copying.png", "x")},
       "", {}, {}, {}, {}, {}},
      {"text/.json is a table, text/notes.txt is not",
       {format_item("pack.toml", kToml), format_item("text/.json", "{\"a\": \"A\"}"), format_item("text/notes.txt", "x")},
       "", {"text/notes.txt: not a .json text table, ignored"}, {{"a", "A"}}, {}, {}, {}},
      {"images by path and by name, the rest refused",
       {format_item("pack.toml", kToml), format_item("Images/Data/Title/Logo.PNG", "p1"), format_item("extra/Logo.png", "p2"),
        format_item("images/logo.jpeg", "p3"), format_item("Notes.txt", "n"), format_item("BGM/Theme.WAV", "w"),
        format_item("sub/pack.toml", kToml)},
       "",
       {"bgm/theme.wav: not a texture, ignored",
        "notes.txt: logic key, rejected (presentation packs never change logic)",
        "images/logo.jpeg: logic key, rejected (presentation packs never change logic)",
        "sub/pack.toml: logic key, rejected (presentation packs never change logic)"},
       {}, {"title/logo.png"}, {"logo.png"}, {}},
      {"names that leave the pack are keyed by their file names",
       {format_item("pack.toml", kToml), format_item("../up.png", "x"), format_item("/root.png", "x"),
        format_item("C:\\drive.png", "x"), format_item("images\\..\\..\\x.png", "x")},
       "", {}, {}, {}, {"drive.png", "root.png", "up.png", "x.png"}, {}},
      {"a repeated key keeps its last value",
       {format_item("pack.toml", kToml), format_item("text/a.json", "{\"s\": \"str\", \"s\": 1, \"n\": 1, \"n\": \"back\"}")},
       "", {"text/a.json: s: not a string"}, {{"n", "back"}}, {}, {}, {}},
      {"a later table wins; values that are no strings are refused",
       {format_item("pack.toml", kToml), format_item("text/a.json", "{\"k\": \"first\", \"n\": 1, \"o\": {\"x\": \"y\"}}"),
        format_item("text/b.json", "{\"k\": \"second\", \"k2\": \"x\", \"k2\": \"last\"}"), format_item("text/c.json", "{}")},
       "", {"text/a.json: n: not a string", "text/a.json: o: not a string"}, {{"k", "second"}, {"k2", "last"}}, {}, {}, {}},
      {"a table that does not read adds nothing",
       {format_item("pack.toml", kToml), format_item("text/bad.json", "{\"k\": \"v\",\n \"j\": }"),
        format_item("text/list.json", "  [\"k\"]"), format_item("text/tail.json", "{\"k\": \"v\"} x")},
       "",
       {"text/bad.json: parse error at line 2, column 7*", "text/list.json: expected '{' at line 1, column 3",
        "text/tail.json: parse error at line 1, column 12*"},
       {}, {}, {}, {}},
      {"a chain name without fonts/ misses and leaves no font",
       {format_item("pack.toml", "[fonts]\ntext = \"myfont.ttf\"\n"), format_item("fonts/myfont.ttf", "F")},
       "", {"[fonts] \"myfont.ttf\": no such file"}, {}, {}, {}, {}},
      {"the chain in order, fallbacks that are no strings skipped",
       {format_item("pack.toml", "[fonts]\ntext = \"Fonts/B.ttf\"\nfallback = [1, \"fonts/a.otf\"]\n"),
        format_item("fonts/a.otf", "A"), format_item("fonts/b.ttf", "B"), format_item("fonts/notes.txt", "x")},
       "", {"fonts/notes.txt: not a font file, ignored"}, {}, {}, {}, {"B", "A"}},
      {"no [fonts]: the first font by name",
       {format_item("pack.toml", kToml), format_item("fonts/z.ttc", "Z"), format_item("fonts/m.ttf", "M")},
       "", {}, {}, {}, {}, {"M"}},
  };
  for (const auto& c : cases) {
    auto r = parse_pack_toml(format_sorted(c.items), "fallback-id");
    if (!c.error.empty()) {
      // An ASSERT leaves the whole test, so the cases after a failing one do not run; the EXPECT
      // checks below let them go on.
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error().display(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().display();
    const MountedPack& pack = r.value();
    // The counts must agree before the loop below, which uses one index for both lists. The found
    // warnings are printed, as a bare count would not show which one is extra.
    ASSERT_EQ(pack.warnings.size(), c.warnings.size()) << c.what << ": " << ::testing::PrintToString(pack.warnings);
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      const std::string& want = c.warnings[i];
      // The star marks a message of which only the beginning is fixed; it is cut off before the
      // comparison, so it is not itself expected in the warning.
      if (want.ends_with('*')) {
        EXPECT_TRUE(pack.warnings[i].starts_with(want.substr(0, want.size() - 1))) << pack.warnings[i];
      } else {
        EXPECT_EQ(pack.warnings[i], want) << c.what;
      }
    }
    EXPECT_EQ(pack.texts.size(), c.texts.size()) << c.what;
    // at() throws for a missing key, so a text under a wrong key fails the test even when the
    // count fits.
    for (const auto& [k, v] : c.texts) EXPECT_EQ(pack.texts.at(k), v) << c.what;
    // The image set has to be there even for a pack without images, and the loops below
    // dereference it.
    ASSERT_TRUE(pack.images) << c.what;
    std::vector<std::string> by_path, by_name, fonts;
    for (const auto& [k, v] : pack.images->by_path) by_path.push_back(k);
    for (const auto& [k, v] : pack.images->by_name) by_name.push_back(k);
    for (const auto& f : pack.fonts) fonts.emplace_back(f.begin(), f.end());
    // Paths and names are sorted because their order in the maps does not matter. The fonts are
    // left as they are, since their order is the fallback chain: the font named by text comes
    // first, then the fallbacks.
    std::sort(by_path.begin(), by_path.end());
    std::sort(by_name.begin(), by_name.end());
    EXPECT_EQ(by_path, c.by_path) << c.what;
    EXPECT_EQ(by_name, c.by_name) << c.what;
    EXPECT_EQ(fonts, c.fonts) << c.what;
  }
}

TEST(PackFormat, IdAndLanguageComeFromTheDescriptionOrTheDefault) {
  auto own = parse_pack_toml({format_item("pack.toml", "id = \"lang_en\"\nlanguage = \"en\"\n")}, "folder");
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own.value().id, "lang_en");
  EXPECT_EQ(own.value().language, "en");
  // Values of the wrong type count as missing and do not refuse the pack: the number 7 gives way
  // to the folder name, and the list leaves the language empty.
  auto fallback = parse_pack_toml({format_item("pack.toml", "id = 7\nlanguage = [\"en\"]\n")}, "folder");
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(fallback.value().id, "folder");
  EXPECT_EQ(fallback.value().language, "");
  // A key without a value is a syntax error, which does refuse the pack; the message has to say on
  // which line it is.
  auto broken = parse_pack_toml({format_item("pack.toml", "id = \n")}, "folder");
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().display().find("line 1"), std::string::npos) << broken.error().display();
}

TEST(PackFormat, HostileKeysAreEscapedInWarnings) {
  // The doubled backslashes leave the escapes to the TOML and JSON readers, which turn them into a
  // real escape character, line break and bell. Warnings quote these keys and values, so the raw
  // characters would otherwise end up in them.
  auto r = parse_pack_toml({format_item("pack.toml", "[targets]\n\"a\\u001b[31m\" = \"x\\ny\"\n"),
                            format_item("text/t.json", "{\"\\u0007bell\": 1}")},
                           "p");
  ASSERT_TRUE(r.ok());
  // One warning for the unknown target and one for the text that is no string; with none at all
  // the loop below would prove nothing.
  ASSERT_EQ(r.value().warnings.size(), 2u);
  for (const auto& w : r.value().warnings) {
    EXPECT_EQ(w.find('\x1b'), std::string::npos) << w;
    EXPECT_EQ(w.find('\x07'), std::string::npos) << w;
    EXPECT_EQ(w.find('\n'), std::string::npos) << w;
  }
}

TEST(PackFormat, ImagesAreTakenOverAndALaterOneReplacesTheEarlier) {
  PackImages images;
  auto first = yvex_out::SharedBytes::copy_of(std::string_view("one"));
  // Nothing was stored under this key yet, so there is no earlier image to hand back.
  EXPECT_FALSE(yvex_out::insert_pack_file(images, yvex_out::PackImageMap::ByName, "Logo.PNG", first).present());
  auto replaced =
      yvex_out::insert_pack_file(images, yvex_out::PackImageMap::ByName, "logo.png", yvex_out::SharedBytes::copy_of(std::string_view("two")));
  // Logo.PNG and logo.png are the same key, so the second insertion returns the first image's
  // bytes and the map still has one entry.
  EXPECT_EQ(replaced, first);
  EXPECT_EQ(images.by_name.size(), 1u);
  EXPECT_TRUE(images.by_path.empty());

  std::vector<std::uint8_t> png(1000, 7);
  // Moving a vector keeps its buffer where it is, so this address must turn up again in the
  // mounted pack.
  const std::uint8_t* at = png.data();
  std::vector<PackItem> items;  // an initializer list would copy the bytes
  items.push_back(format_item("pack.toml", kToml));
  items.push_back({"a.png", std::move(png)});
  auto r = parse_pack_toml(std::move(items), "p");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().images->by_name.at("a.png").data(), at);  // no copy
}

// ---- read_pack_toml and list_pack_dir ----

void format_write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  // Binary mode writes the bytes unchanged. The stream is a temporary, so the file is closed and
  // complete when the function returns.
  std::ofstream(p, std::ios::binary) << text;
}

TEST(PackFormat, ReadPackTomlReadsAFolderAndRefusesWhatIsNoPack) {
  yvex_testkit::TempDir dir("pack-toml");
  format_write(dir.path() / "good" / "pack.toml", "title = \"T\"\nrevision = \"+7\"\n");
  auto good = read_pack_toml(dir.path() / "good");
  ASSERT_TRUE(good.ok()) << good.error().display();
  // The revision is a string in the file and keeps its plus sign; it is not turned into a number.
  EXPECT_EQ(good.value()["revision"].value_or(std::string()), "+7");

  // The limit itself is still allowed: a file of kPackTomlCap bytes is read, one byte more is
  // refused. Spaces alone are valid TOML, so nothing but the size can make the difference.
  format_write(dir.path() / "big" / "pack.toml", std::string(kPackTomlCap + 1, ' '));
  EXPECT_EQ(read_pack_toml(dir.path() / "big").error().display(), "pack.toml: larger than 1 MiB");
  format_write(dir.path() / "fits" / "pack.toml", std::string(kPackTomlCap, ' '));
  EXPECT_TRUE(read_pack_toml(dir.path() / "fits").ok());

  // A missing path, a folder without pack.toml and a file that only begins like a zip archive are
  // all reported as errors.
  EXPECT_FALSE(read_pack_toml(dir.path() / "missing").ok());
  std::filesystem::create_directories(dir.path() / "empty");
  EXPECT_FALSE(read_pack_toml(dir.path() / "empty").ok());
  format_write(dir.path() / "notzip.zip", "PK not really");
  EXPECT_FALSE(read_pack_toml(dir.path() / "notzip.zip").ok());
  // The byte 0xFE does not occur in UTF-8, so the text is refused before its TOML matters.
  format_write(dir.path() / "bad" / "pack.toml", "a = \xfe");
  EXPECT_EQ(read_pack_toml(dir.path() / "bad").error().display(), "stream did not contain valid UTF-8");
}

TEST(PackFormat, ListPackDirSortsAndIsEmptyForAMissingFolder) {
  yvex_testkit::TempDir dir("pack-list");
  // Empty files are enough here, because the list goes by names and does not check whether an
  // entry is a readable pack.
  format_write(dir.path() / "b.zip", "");
  format_write(dir.path() / "a" / "pack.toml", "");
  format_write(dir.path() / "C", "");
  // The import's work folders (a crash may leave the replaced pack aside) are never searched.
  format_write(dir.path() / ".lang_de.old" / "pack.toml", "language = \"de\"\n");
  format_write(dir.path() / ".lang_de.new" / "pack.toml", "language = \"de\"\n");
  format_write(dir.path() / ".hidden", "");
  // Entries are in byte order: the dot comes before C, and capitals before small letters. The
  // leading dot alone does not hide an entry, as .hidden is listed while the .old and .new folders
  // are not.
  EXPECT_EQ(list_pack_dir(dir.path()), (std::vector<std::filesystem::path>{dir.path() / ".hidden", dir.path() / "C",
                                                                           dir.path() / "a", dir.path() / "b.zip"}));
  // A folder that does not exist gives an empty list instead of an error, so callers need not
  // create it first.
  EXPECT_TRUE(list_pack_dir(dir.path() / "none").empty());
}

}  // namespace
