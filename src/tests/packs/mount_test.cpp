/*
 * These tests build small presentation packs on disk as folders or zips, then check which one
 * mount_pack picks, what it holds and what it logs. MountFolders gives a test a config and a game
 * folder plus settings that point at them; mount_pack_of makes the pack, and the testkit writes it
 * into one of the "packs" folders. The result is read back through mount_text, which shows the
 * text under the key "k", and mount_pack_lines, which keeps the log lines of the pack code. Size
 * limits and malformed zips are tried one level down, through read_pack_files, so that the error
 * text or the item list can be checked directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "yvex/text.hpp"
#include "yvex_app/packs/mount.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/presentation_pack.hpp"
#include "yvex_testkit/zip_writer.hpp"

using namespace yvex;
namespace tk = yvex_testkit;

namespace {

// A configuration folder and a game folder, each with its "packs".
struct MountFolders {
  // Only the temporary folder itself exists at first. The two "packs" folders come into being when
  // a pack is written there or a test calls create_directories.
  tk::TempDir dir{"pack-mount"};
  std::filesystem::path config() const { return dir.path() / "config"; }
  std::filesystem::path game() const { return dir.path() / "game"; }
  std::filesystem::path config_packs() const { return config() / "packs"; }
  std::filesystem::path game_packs() const { return game() / "packs"; }
  // The language is fixed to English, so a search without a pack setting looks for "en" packs
  // whatever the machine's locale is. Tests of automatic languages reset it and pass a fake
  // environment.
  PortConfig settings() const {
    PortConfig c = new_config();
    apply_defaults(c);
    c.dirs.config_dir = config();
    c.game_dir = game();
    c.language = UiLanguage::English;
    return c;
  }
};

// An empty id leaves the mounted pack to take its id from its folder or zip name. `more` is extra
// pack.toml text, such as revision and source lines, which must end in its own newlines.
tk::PresentationPack mount_pack_of(std::string_view id, std::string_view language, std::string_view text,
                                   std::string_view more = {}) {
  tk::PresentationPack p;
  p.add_text("pack.toml", tk::pack_toml_text(id, language, more));
  p.add_text("text/t.json", tk::text_table_json({{"k", std::string(text)}}));
  return p;
}

// Filtering by target lets tests compare the whole list exactly, order included, without being
// upset by messages from other parts of the program.
std::vector<std::string> mount_pack_lines(const tk::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& l : log.lines()) {
    if (l.target == "yvex::packs") out.push_back(l.message);
  }
  return out;
}

// Gives "none" when nothing was mounted, so a failed mount shows up as a readable mismatch instead
// of reading an empty optional. A pack without the key "k" makes at() throw.
std::string mount_text(const std::optional<MountedPack>& p) { return p ? std::string(p->texts.at("k")) : "none"; }

TEST(PackMount, APackSettingIsLookedUpInTheFoldersInOrder) {
  MountFolders f;
  // The same name lies in both folders with different texts, so the text that comes back tells
  // which folder was asked first: config comes before game.
  tk::write_pack_folder(f.config_packs() / "lang_ru", mount_pack_of("", "ru", "config"));
  tk::write_pack_folder(f.game_packs() / "lang_ru", mount_pack_of("", "ru", "game"));
  tk::write_pack_zip(f.game_packs() / "zipped.zip", mount_pack_of("", "ru", "zip"));
  PortConfig c = f.settings();
  c.pack = "lang_ru";
  auto folder = mount_pack(c);
  EXPECT_EQ(mount_text(folder), "config");
  EXPECT_EQ(folder->id, "lang_ru");
  // The setting has no extension, yet it finds zipped.zip in the second folder, and the id is the
  // file name without ".zip".
  c.pack = "zipped";
  auto zipped = mount_pack(c);
  EXPECT_EQ(mount_text(zipped), "zip");
  EXPECT_EQ(zipped->id, "zipped");
  // A full path is taken as it is. The config folder also has a lang_ru, which would win if only
  // the last name were looked up.
  c.pack = f.game_packs() / "lang_ru";  // a path of its own
  EXPECT_EQ(mount_text(mount_pack(c)), "game");

  // The capture starts after the successful mounts, so the exact comparison below sees just the
  // line about the missing pack.
  tk::LogCapture log("info");
  c.pack = "nothing";
  EXPECT_FALSE(mount_pack(c));
  EXPECT_EQ(mount_pack_lines(log), std::vector<std::string>{fmt::format("pack nothing: not found in [\"{}\", \"{}\"]",
                                                                        f.config_packs().string(), f.game_packs().string())});
}

// The table checks the pairwise rule alone, then the dates are parsed out of free text, and last a
// real search has to combine both.
TEST(PackMount, TheGameTextSearchWeighsDatesThenRevisions) {
  struct Case {
    PackCandidate chosen, later;
    bool replaces;
  };
  // With different dates, the later candidate must be newer and also have a different revision
  // text. With equal dates the revisions are compared as numbers: "+7" counts as 7, so it beats 6
  // but not 8, while "7a", "unknown" and a number too large for 64 bits leave the first candidate
  // in place.
  const Case cases[] = {
      {{"a", "2024-01-01", "1"}, {"b", "2024-02-01", "1"}, false},  // same revision text: the first stays
      {{"a", "2024-01-01", "1"}, {"b", "2024-02-01", "0"}, true},
      {{"a", "2024-02-01", "1"}, {"b", "2024-01-01", "2"}, false},
      {{"a", "", "x"}, {"b", "2024-01-01", "y"}, true},  // a date beats none
      {{"a", "2024-01-01", "6"}, {"b", "2024-01-01", "+7"}, true},
      {{"a", "2024-01-01", "8"}, {"b", "2024-01-01", "+7"}, false},
      {{"a", "2024-01-01", "6"}, {"b", "2024-01-01", "7a"}, false},  // a non-number never wins a tie
      {{"a", "2024-01-01", "unknown"}, {"b", "2024-01-01", "7"}, false},
      {{"a", "2024-01-01", "1"}, {"b", "2024-01-01", "99999999999999999999"}, false},
      {{"a", "2024-01-01", "1"}, {"b", "2024-01-01 10:00", "0"}, true},  // a prefix is smaller
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_candidate_replaces(c.chosen, c.later), c.replaces) << c.later.date << " " << c.later.revision;
  }
  // The time is kept to the minute, so the seconds ":11" are dropped.
  EXPECT_EQ(pack_source_date("fetched 2024-03-05 12:30:11 from x"), "2024-03-05 12:30");
  // "2024-3-05" has a one-digit month and is passed over. The search goes on to the next date, and
  // the "x" right behind that one does no harm.
  EXPECT_EQ(pack_source_date("v1 2024-3-05, then 2025-10-01x"), "2025-10-01");
  // An hour of one digit is not a time, so just the date remains.
  EXPECT_EQ(pack_source_date("2024-03-05 1:30"), "2024-03-05");
  EXPECT_EQ(pack_source_date("no date"), "");

  MountFolders f;
  // The older pack lies in the folder that is searched first, so "new" can win only by its date
  // and revision. The Russian pack is there to show that other languages stay out of an English
  // search.
  tk::write_pack_folder(f.config_packs() / "a_old", mount_pack_of("", "en", "old", "revision = \"1\"\nsource = \"s 2024-01-01\"\n"));
  tk::write_pack_folder(f.game_packs() / "b_new", mount_pack_of("", "en", "new", "revision = \"2\"\nsource = \"s 2024-06-01\"\n"));
  tk::write_pack_folder(f.config_packs() / "c_ru", mount_pack_of("", "ru", "ru"));
  EXPECT_EQ(mount_text(mount_pack(f.settings())), "new");
}

TEST(PackMount, WhatTheLanguagesAskForAndWhatIsSaidWhenNothingIsThere) {
  MountFolders f;
  tk::write_pack_folder(f.config_packs() / "lang_ru", mount_pack_of("", "ru", "ru"));
  PortConfig c = f.settings();
  {
    // Capturing from trace level up means that the empty list proves silence at every level, not
    // just at info.
    tk::LogCapture log("trace");
    c.game_text = "ja";
    EXPECT_FALSE(mount_pack(c));
    EXPECT_TRUE(mount_pack_lines(log).empty());
  }
  {
    tk::LogCapture log("trace");
    c.game_text.reset();
    c.language.reset();
    c.shot = 5;  // a developer-tool run with automatic languages shows the game's own texts
    // The same environment mounts the Russian pack further down, once `shot` is reset, so it is
    // the shot setting alone that stops the mount here.
    EXPECT_FALSE(mount_pack(c, tk::fake_env({{"LANG", "ru_RU.UTF-8"}})));
    EXPECT_TRUE(mount_pack_lines(log).empty());
    c.shot.reset();
  }
  EXPECT_EQ(mount_text(mount_pack(c, tk::fake_env({{"LANG", "ru_RU.UTF-8"}}))), "ru");
  // The expected messages take the folder list from the same functions, because the temporary path
  // differs from run to run.
  const std::string folders = pack_folder_list(pack_folders(c));
  {
    tk::LogCapture log("info");
    // With no language set and an empty environment the search falls back to "en". Just a Russian
    // pack is installed, so the miss is logged.
    EXPECT_FALSE(mount_pack(c, tk::fake_env({})));
    EXPECT_EQ(mount_pack_lines(log), std::vector<std::string>{"no en presentation pack in " + folders + "; vanilla text"});
  }
  {
    tk::LogCapture log("info");
    // A language asked for by game_text gets its own wording, which names the setting and ends in
    // "original text" instead of "vanilla text".
    c.game_text = "pt-br";
    EXPECT_FALSE(mount_pack(c));
    EXPECT_EQ(mount_pack_lines(log), std::vector<std::string>{"game_text pt-br: no such pack installed in " + folders +
                                                              "; original text"});
  }
  // Backslashes and quotes inside a folder name are escaped, so each name can still be told apart
  // within its quotes.
  EXPECT_EQ(pack_folder_list({"a\\b", "c\"d"}), "[\"a\\\\b\", \"c\\\"d\"]");
}

TEST(PackMount, WarningsAreLoggedBeforeTheMountedLine) {
  MountFolders f;
  auto p = mount_pack_of("lang_en", "en", "hello");
  // Added as "Notes.txt" but reported as "notes.txt": names are put in lower case before they are
  // judged and logged.
  p.add_text("Notes.txt", "x");
  // Three bytes are no real PNG, yet this file and logo.png both count in "2 images", so mounting
  // does not depend on decoding them.
  p.add("images/title/logo.png", {1, 2, 3});
  p.add("logo.png", {4});
  tk::write_pack_zip(f.config_packs() / "lang_en.zip", p, true);
  tk::LogCapture log("info");
  auto pack = mount_pack(f.settings());
  ASSERT_TRUE(pack);
  EXPECT_EQ(mount_pack_lines(log),
            (std::vector<std::string>{"pack lang_en: notes.txt: logic key, rejected (presentation packs never change logic)",
                                      "pack lang_en (en) mounted: 1 texts, 2 images, 0 pack fonts"}));
}

TEST(PackMount, EveryWarningIsLogged) {
  MountFolders f;
  auto p = mount_pack_of("many", "en", "x");
  // The two-digit padding makes name order equal number order, so logic29.bin must be the last
  // warning, at index 29, and the mounted line follows at index 30.
  for (int i = 0; i < 30; ++i) p.add_text(fmt::format("logic{:02}.bin", i), "");
  tk::write_pack_folder(f.config_packs() / "many", p);
  tk::LogCapture log("info");
  auto pack = mount_pack(f.settings());
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->warnings.size(), 30u);
  const auto lines = mount_pack_lines(log);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[29], "pack many: logic29.bin: logic key, rejected (presentation packs never change logic)");
  EXPECT_EQ(lines[30], "pack many (en) mounted: 1 texts, 0 images, 0 pack fonts");
}

TEST(PackMount, ZipEntryAndByteLimits) {
  MountFolders f;
  tk::PresentationPack p;
  // pack.toml counts as an entry too: it and readme1 to readme65535 make exactly 65536. Adding
  // readme0 later gives 65537, one too many. The entries are empty, so the byte limit plays no
  // part.
  p.add_text("pack.toml", "");
  for (int i = 1; i < 65536; ++i) p.add(fmt::format("readme{}", i), {});
  const auto at_limit = f.dir.path() / "at.zip";
  tk::write_pack_zip(at_limit, p);
  auto fits = read_pack_files(at_limit);
  ASSERT_TRUE(fits.ok()) << fits.error().display();
  EXPECT_EQ(fits.value().items.size(), 65536u);
  p.add("readme0", {});
  const auto over = f.dir.path() / "over.zip";
  tk::write_pack_zip(over, p);
  EXPECT_EQ(read_pack_files(over).error().display(), "pack zip has more than 65536 entries");

  // The byte budget, at one MiB here: the whole of it passes, a byte more does not, and a
  // folder is held to the same.
  const PackLimits small{16, 1u << 20};
  for (bool zip : {true, false}) {
    tk::PresentationPack b;
    // 512 << 10 is 524288 bytes, and two such files make 1048576, exactly the 1 MiB allowed. The
    // byte pushed on below makes it 1048577.
    b.add("a.png", std::vector<std::uint8_t>(512u << 10, 1));
    b.add("b.png", std::vector<std::uint8_t>(512u << 10, 2));
    const auto path = f.dir.path() / (zip ? "bytes.zip" : "bytes");
    zip ? tk::write_pack_zip(path, b, true) : tk::write_pack_folder(path, b);
    EXPECT_TRUE(read_pack_files(path, small).ok());
    b.files[1].bytes.push_back(0);
    // The first version is removed before the larger one is written, so nothing of it can remain
    // to be counted.
    std::filesystem::remove_all(path);
    zip ? tk::write_pack_zip(path, b, true) : tk::write_pack_folder(path, b);
    auto r = read_pack_files(path, small);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), zip ? "pack zip unpacks to more than 1 MiB" : "pack folder unpacks to more than 1 MiB");
  }
}

TEST(PackMount, BrokenArchivesAreRefusedWithAWarning) {
  MountFolders f;
  // An ofstream does not create missing folders, and no pack is written into this one by the
  // testkit.
  std::filesystem::create_directories(f.config_packs());
  // The text starts with the signature of a local zip header, so a look at the first four bytes
  // would not be enough to refuse it. The stream is a temporary, closed at the end of the
  // statement and thus before the mount reads the file.
  std::ofstream(f.config_packs() / "junk.zip") << "PK\x03\x04 not a zip at all";
  auto good = mount_pack_of("", "en", "x");
  tk::write_pack_zip(f.dir.path() / "good.zip", good);
  std::string bytes = tk::read_text(f.dir.path() / "good.zip");
  // A zip keeps its central directory at the end, so the first half of the file has lost the index
  // of its entries.
  std::ofstream(f.config_packs() / "cut.zip", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  PortConfig c = f.settings();
  for (const char* name : {"junk", "cut"}) {
    tk::LogCapture log("info");
    c.pack = name;
    EXPECT_FALSE(mount_pack(c));
    const auto lines = mount_pack_lines(log);
    // Exactly one line: a file that was found but cannot be read gives its own warning, with the
    // full path, and no "not found" line on top.
    ASSERT_EQ(lines.size(), 1u) << name;
    EXPECT_TRUE(lines[0].starts_with(fmt::format("pack {}: ", (f.config_packs() / (std::string(name) + ".zip")).string())))
        << lines[0];
  }
}

// Opening a FIFO for reading normally waits until someone writes to it. Nobody does here, so code
// that opened one before checking the file type would hang the test rather than fail it.
TEST(PackMount, AFifoNeitherBlocksTheSearchNorAFolderPack) {
  MountFolders f;
  std::filesystem::create_directories(f.config_packs());
  ASSERT_EQ(::mkfifo((f.config_packs() / "fifo.zip").c_str(), 0600), 0);
  auto p = mount_pack_of("", "en", "with a fifo");
  tk::write_pack_folder(f.config_packs() / "lang_en", p);
  // This has to follow write_pack_folder, which creates the "text" folder the pipe is placed in.
  ASSERT_EQ(::mkfifo((f.config_packs() / "lang_en" / "text" / "pipe.json").c_str(), 0600), 0);
  tk::LogCapture log("info");
  EXPECT_EQ(mount_text(mount_pack(f.settings())), "with a fifo");
  EXPECT_TRUE(log.contains("text/pipe.json: not a regular file, skipped"));
  PortConfig c = f.settings();
  // Naming the pipe directly takes the path of the pack setting instead of the search, and it must
  // be refused there as well.
  c.pack = "fifo.zip";
  EXPECT_FALSE(mount_pack(c));
  EXPECT_TRUE(log.contains("fifo.zip: not a regular file"));
}

TEST(PackMount, ALinkLoopInAFolderPackIsNotFollowed) {
  MountFolders f;
  tk::write_pack_folder(f.config_packs() / "lang_en", mount_pack_of("", "en", "looped"));
  // Link targets are relative to the folder holding the link: "loop" leads back to "text" itself,
  // and "up" leads to the "packs" folder, which contains this very pack. Following either would
  // never come to an end by itself.
  std::filesystem::create_directory_symlink(".", f.config_packs() / "lang_en" / "text" / "loop");
  std::filesystem::create_directory_symlink("..", f.config_packs() / "lang_en" / "up");
  tk::LogCapture log("info");
  auto pack = mount_pack(f.settings());
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->texts.size(), 1u);
  EXPECT_TRUE(log.contains("text/loop: a link to a folder, not followed"));
  EXPECT_TRUE(log.contains("up: a link to a folder, not followed"));
}

// Only a final ".zip" is removed, so other dots stay. A trailing slash is ignored, and names made
// of dots or nothing come back unchanged.
TEST(PackMount, DefaultIds) {
  EXPECT_EQ(default_pack_id("packs/lang_ru.zip"), "lang_ru");
  EXPECT_EQ(default_pack_id("packs/a.b.zip"), "a.b");
  EXPECT_EQ(default_pack_id("packs/.hidden"), ".hidden");
  EXPECT_EQ(default_pack_id("packs/lang_ru/"), "lang_ru");
  EXPECT_EQ(default_pack_id(".."), "..");
  EXPECT_EQ(default_pack_id(""), "");
}

}  // namespace

namespace {

// Overwrites the 32-bit field at `offset` of every record with the signature (local or central
// header) in the archive's bytes: the archive then lies about what it holds.
std::string mount_patch_field(std::string bytes, std::string_view signature, std::size_t offset, std::uint32_t value) {
  for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
    // Zip fields are little-endian, so the lowest byte goes first: 10 is written as 0a 00 00 00.
    // The caller must pass whole records, as the write is not checked against the end of the
    // string.
    for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  }
  return bytes;
}

TEST(PackMount, HostileZipsAreReadWithinBoundsOrRefused) {
  MountFolders f;
  tk::PresentationPack p = mount_pack_of("z", "en", "x");
  // The real size of 200000 lies between the two false claims, so one claim is far too large and
  // the other far too small.
  p.add("images/a.png", std::vector<std::uint8_t>(200000, 9));
  const auto plain = f.dir.path() / "plain.zip";
  tk::write_pack_zip(plain, p, true);
  const std::string bytes = tk::read_text(plain);
  // Uncompressed sizes of 4 GiB, and of 10 bytes, in both headers: nothing is sized from them.
  for (std::uint32_t claimed : {0xfffffff0u, 10u}) {
    const auto lying = f.dir.path() / fmt::format("lying{}.zip", claimed);
    // The uncompressed size is at offset 24 in a central header and at 22 in a local one. Both are
    // changed to the same value, so the reader cannot notice the lie by comparing the headers.
    std::ofstream(lying, std::ios::binary)
        << mount_patch_field(mount_patch_field(bytes, "PK\x01\x02", 24, claimed), "PK\x03\x04", 22, claimed);
    auto r = read_pack_files(lying);
    // Refusing the archive is as good as reading it. If it is read, no item may be larger than the
    // bytes that were really packed.
    if (r.ok()) {
      for (const auto& item : r.value().items) EXPECT_LE(item.bytes.size(), 200000u) << item.name;
    }
  }
  // Names that are not UTF-8 are read as code page 437, so every name is text.
  tk::PresentationPack odd = mount_pack_of("odd", "en", "x");
  odd.add("images/\xe9t\xe9.png", {1});
  odd.add("\x81\x40.png", {2});
  tk::write_pack_zip(f.dir.path() / "names.zip", odd, false, true);
  auto names = read_pack_files(f.dir.path() / "names.zip");
  ASSERT_TRUE(names.ok()) << names.error().display();
  for (const auto& item : names.value().items) EXPECT_TRUE(is_valid_utf8(item.name)) << item.name;
}

// An entry marked as having a UTF-8 name whose name is not UTF-8 is read as code page 437, and
// the pack mounts (found by the game-text search, which reads its pack.toml the same way).
TEST(PackMount, AFalseUtf8MarkIsReadAsCodePage437) {
  MountFolders f;
  const std::string toml = tk::pack_toml_text("marked", "en", {});
  tk::RawZipEntry image = tk::raw_stored_entry("\x81\x40.png", std::vector<std::uint8_t>{7});
  // Bit 11 of a zip entry's flags says that its name is UTF-8. A UTF-8 sequence cannot start with
  // 0x81, so the claim is false for this name.
  image.flags = 1u << 11;
  const std::vector<tk::RawZipEntry> entries{
      tk::raw_stored_entry("pack.toml", std::vector<std::uint8_t>(toml.begin(), toml.end())), image};
  std::filesystem::create_directories(f.config_packs());
  const auto zip = tk::write_raw_zip(entries);
  std::ofstream(f.config_packs() / "marked.zip", std::ios::binary)
      .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  tk::LogCapture log("info");
  auto pack = mount_pack(f.settings());
  // On failure the captured pack lines are printed, since they carry the reason for the refusal.
  ASSERT_TRUE(pack) << ::testing::PrintToString(mount_pack_lines(log));
  ASSERT_EQ(pack->images->by_name.count("\xc3\xbc@.png"), 1u);  // 0x81 is "ü" in code page 437
}

}  // namespace
