/*
 * Checks how game files are found, opened and compared with the release. A source is handed to
 * OpenContent, which is polled until it yields the mounted game data and a fingerprint, and files
 * are then read by name from that data. Tests of disk behaviour use a real temporary folder, while
 * the others mostly use a folder in memory that records its reads. The fingerprint tests build
 * small packs and compare them with a release list made for the test.
 */
#include "yvex_core/content.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "yvex/hash.hpp"
#include "yvex_core/game.hpp"
#include "yvex_formats/game_keys_world.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/pack_writer.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_formats::game_keys::DataFileDigest;
using yvex_testkit::Bytes;

// Copies the characters without a terminating zero, so the result compares equal to the exact
// bytes of a file.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The test kit's folder of the test's own, with its path as text for the folder source.
struct TempDir {
  // Has to stay declared before the path, whose initializer reads it.
  yvex_testkit::TempDir owned{"core"};
  std::string path = owned.path().string();
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before the next call looks at it.
  void write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
  }
  // Call this before writing a file into the folder, since an output stream does not create
  // folders.
  void mkdir(const std::string& name) const { ::mkdir((path + "/" + name).c_str(), 0755); }
};

// Polls at most 100 times, so an open that never finishes fails a test instead of hanging it. An
// empty optional means still pending, which callers check apart from a finished open that holds an
// error.
std::optional<yvex::Result<GameContent, yvex::Error>> open_now(std::shared_ptr<GameSource> source) {
  OpenContent op(std::move(source));
  for (int i = 0; i < 100; ++i) {
    if (auto r = op.poll()) return r;
  }
  return std::nullopt;
}

TEST(FolderSource, FindsNamesWhateverTheirCaseOnDisk) {
  TempDir dir;
  dir.write("YVEX.DAT", text("archive"));
  dir.mkdir("Replay");
  dir.write("Replay/Yvx_ud01.RPY", text("replay"));
  dir.write("exact.txt", text("exact"));
  auto source = folder_source(dir.path);
  EXPECT_EQ(read_source_file_now(*source, "yvex.dat").value(), text("archive"));
  EXPECT_EQ(read_source_file_now(*source, "Replay/Yvx_ud01.RPY").value(), text("replay"));
  // A name with a folder part matches only as spelled.
  EXPECT_FALSE(read_source_file_now(*source, "replay/yvx_ud01.rpy").ok());
  EXPECT_EQ(read_source_file_now(*source, "exact.txt").value(), text("exact"));
  auto missing = read_source_file_now(*source, "missing.dat");
  ASSERT_FALSE(missing.ok());
  // The message carries the name as asked for, since no spelling of it was found, followed by the
  // system's own error text.
  EXPECT_EQ(missing.error().chain(), dir.path + "/missing.dat: No such file or directory");
  EXPECT_FALSE(read_source_file_now(*source, "../etc/passwd").ok());
  // Files and folders alike, in the order the system lists them.
  auto names = source->list_names();
  std::sort(names.begin(), names.end());
  // Sorting by bytes puts capitals before small letters. The replay inside the subfolder is
  // absent, because only the top level is listed.
  EXPECT_EQ(names, (std::vector<std::string>{"Replay", "YVEX.DAT", "exact.txt"}));
  EXPECT_TRUE(folder_source(dir.path + "/none")->list_names().empty());
}

TEST(FolderSource, WorldBootsFromAFolderWhoseNamesAreInCapitals) {
  TempDir dir;
  yvex_testkit::write_game_folder(dir.path, {.config_file = true, .score_file = true});
  // The folder is written with lower-case names and then renamed, so the boot can succeed only by
  // matching names without regard to case.
  for (const auto& [from, to] : {std::pair{"yvex.dat", "YVEX.DAT"}, std::pair{"lyrix.dat", "Lyrix.Dat"},
                                 std::pair{"yvex.cfg", "YVEX.CFG"}, std::pair{"score.dat", "Score.Dat"}}) {
    ASSERT_EQ(std::rename((dir.path + "/" + from).c_str(), (dir.path + "/" + to).c_str()), 0);
  }
  auto session = yvex_testkit::test_session();
  session.host->has_save_folder = false;
  auto req = session.request();
  req.source = folder_source(dir.path);
  auto r = boot_world_now(std::move(req));
  ASSERT_TRUE(r.ok()) << r.error().chain();
  const World& w = r.value();
  EXPECT_EQ(w.state.config.music_mode, 1);  // lyrix.dat was found
  EXPECT_TRUE(w.state.score_record.score_file_loaded);
  for (const char* name : {"text.anm", "nowloading.anm", "ascii.anm", "capture.anm", "yvexlogo.jpg"}) {
    EXPECT_TRUE(read_data_file(*w.content.game_data, name).ok()) << name;
  }
}

TEST(FolderSource, ARangePastTheEndIsAnError) {
  TempDir dir;
  dir.write("lyrix.dat", text("ZWAV0123456789"));
  auto source = folder_source(dir.path);
  // The result is taken from the first poll, so this relies on a folder read being finished at
  // once. Asking in capitals sends each range read through the case search too.
  auto read = [&](std::uint64_t off, std::uint64_t len) { return std::move(*source->read("LYRIX.DAT", ReadRange::range(off, len))->poll()); };
  EXPECT_EQ(read(0, 4).value(), text("ZWAV"));
  // The file is 14 bytes long, so 10 + 4 ends exactly at its end and is still a valid range.
  EXPECT_EQ(read(10, 4).value(), text("6789"));
  // Refused before anything is allocated, however large the length.
  EXPECT_FALSE(read(10, 0xffffffffffffull).ok());
  EXPECT_FALSE(read(100, 4).ok());
  // Nothing asked, nothing read, wherever.
  EXPECT_EQ(read(100, 0).value(), Bytes{});
}

TEST(FolderSource, TwoSpellingsTheFirstListedWinsAndOnlyAsciiFolds) {
  TempDir dir;
  dir.write("Lyrix.dat", text("a"));
  dir.write("lyrix.dat", text("b"));
  dir.write("\xc3\x89t\xc3\xa9.dat", text("e"));
  // The listing order belongs to the file system, so the expected winner is read from the listing
  // and not assumed.
  std::string first;
  for (const auto& n : folder_source(dir.path)->list_names()) {
    if (n == "Lyrix.dat" || n == "lyrix.dat") {
      first = n;
      break;
    }
  }
  // The name is asked in a third spelling, so neither file is an exact match and the listing order
  // decides.
  EXPECT_EQ(find_game_file(dir.path, "LYRIX.DAT"), dir.path + "/" + first);
  // The file on disk starts with the bytes c3 89 and the name asked for with c3 a9. These differ
  // outside ASCII, so nothing matches and the path comes back as asked.
  EXPECT_EQ(find_game_file(dir.path, "\xc3\xa9t\xc3\xa9.dat"), dir.path + "/\xc3\xa9t\xc3\xa9.dat");
}

TEST(FolderSource, ADeviceOrPipeIsAReadErrorNotAHang) {
  TempDir dir;
  // Opening a pipe for reading normally blocks until something opens it for writing, so the file
  // type must be found out without waiting on such an open.
  ASSERT_EQ(::mkfifo((dir.path + "/yvex.dat").c_str(), 0600), 0);
  auto r = read_source_file_now(*folder_source(dir.path), "yvex.dat");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().chain(), dir.path + "/yvex.dat: not a regular file");
}

TEST(GameData, PackIsPreferredAndReadUnderItsLowerCaseName) {
  auto folder = yvex_testkit::minimal_game_folder();  // holds yvex.dat
  std::vector<yvex_testkit::PackFileInput> files{{"yvex_0100d.ver", text("v")}};
  folder->put("YVEX.PAK", yvex_testkit::write_pack(yvex_testkit::pack_spec(files)));
  auto r = open_now(folder);
  ASSERT_TRUE(r && r->ok()) << (r ? r->error().chain() : "pending");
  EXPECT_TRUE(r->value().game_data->is_pack());
  // The single recorded read shows that yvex.dat was not touched once a pack was there.
  EXPECT_EQ(folder->reads, (std::vector<std::string>{"yvex.pak"}));
  // A pack that holds files outside the release's list has a fingerprint.
  EXPECT_EQ(r->value().fingerprint.size(), 32u);
}

TEST(GameData, DamagedPackFailsWithoutFallingBackToTheArchive) {
  auto folder = yvex_testkit::minimal_game_folder();
  // The folder still holds a good yvex.dat, so an error here proves that the presence of a pack
  // settles the choice, even when the pack cannot be opened.
  folder->put("yvex.pak", text("ZOPU but nothing else"));
  auto r = open_now(folder);
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->error().chain(), "yvex.pak: " + yvex_formats::PackError::not_pack().display());
}

// The message of a damaged archive in a folder names the file by its path.
TEST(GameData, ADamagedArchiveInAFolderIsNamedByItsPath) {
  TempDir dir;
  dir.write("Yvex.dat", text("PBGZ but nothing else"));
  auto r = open_now(folder_source(dir.path));
  ASSERT_TRUE(r && !r->ok());
  // The path shows the spelling found on disk, not the lower-case name that was asked for. Only
  // the start is compared, so more detail may follow it.
  EXPECT_TRUE(r->error().chain().starts_with(dir.path + "/Yvex.dat: bad PBGZ header")) << r->error().chain();
}

TEST(GameData, ArchiveHasNoFingerprintAndMissingDataIsAnError) {
  auto r = open_now(yvex_testkit::minimal_game_folder());
  ASSERT_TRUE(r && r->ok());
  EXPECT_FALSE(r->value().game_data->is_pack());
  EXPECT_TRUE(r->value().fingerprint.empty());

  auto empty = std::make_shared<yvex_testkit::MemoryFolder>();
  auto none = open_now(empty);
  ASSERT_TRUE(none && !none->ok());
  // The same folder object is used again, and the new open sees the file added since the last one.
  // Both failures must be finished results, not pending ones.
  empty->put("yvex.dat", text("PBGZ?"));
  auto broken = open_now(empty);
  ASSERT_TRUE(broken && !broken->ok());
}

TEST(GameData, MissingFileReadsAsNotFoundWithTheNameAsAsked) {
  // Both containers must give the same answers, so callers need not know which one is mounted.
  for (bool pack : {false, true}) {
    auto r = open_now(yvex_testkit::minimal_game_folder({.pack = pack}));
    ASSERT_TRUE(r && r->ok());
    const GameData& data = *r->value().game_data;
    EXPECT_EQ(read_data_file(data, "YVEX_0100D.VER").value(), yvex_testkit::version_file());
    auto missing = read_data_file(data, "Title.ANM");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), yvex_formats::ArchiveError::not_found("Title.ANM"));
  }
}

TEST(GameData, PackImagesComeBesideTheGameFile) {
  auto r = open_now(yvex_testkit::minimal_game_folder());
  ASSERT_TRUE(r && r->ok());
  MountedPack pack;
  auto images = std::make_shared<yvex_out::PackImages>();
  images->by_name["info00.jpg"] = SharedBytes::copy_of(text("translated"));
  images->by_name["title.png"] = SharedBytes::copy_of(text("only in the pack"));
  images->by_path["info01.jpg"] = SharedBytes::copy_of(text("a sprite sheet's picture, not a game file"));
  pack.images = images;
  auto hit = load_data_file(*r->value().game_data, &pack, "INFO00.JPG");
  ASSERT_TRUE(hit.ok());
  // The game's own bytes come back unchanged, and the pack's image travels beside them under its
  // lower-case key.
  EXPECT_EQ(hit.value().bytes, yvex_testkit::minimal_data_files()[2].second);
  EXPECT_EQ(hit.value().pack_image, images->by_name["info00.jpg"]);
  // An image in the pack does not make a file exist: the name must also be in the game data.
  auto miss = load_data_file(*r->value().game_data, &pack, "title.png");
  ASSERT_FALSE(miss.ok());
  EXPECT_EQ(miss.error().display(), "title.png not in archive");
  EXPECT_FALSE(load_data_file(*r->value().game_data, nullptr, "info01.jpg").value().pack_image.present());
  EXPECT_FALSE(load_data_file(*r->value().game_data, &pack, "info01.jpg").value().pack_image.present());
}

// A small release list whose digests are those of the given contents.
struct Release {
  std::vector<std::pair<std::string, Bytes>> files;
  std::vector<std::string> hex;
  std::vector<DataFileDigest> table;
  explicit Release(std::vector<std::pair<std::string, Bytes>> f) : files(std::move(f)) {
    // All digests are stored before the first table row is made, so no later growth of the vector
    // can move the strings the rows are built from.
    for (const auto& [name, bytes] : files) hex.push_back(yvex::to_hex(yvex::sha256(bytes)));
    for (std::size_t i = 0; i < files.size(); ++i) table.push_back({files[i].first, hex[i]});
  }
};

// Writes a pack and opens it again, so the fingerprint is taken through the real reader. Layers
// are given by position and may be fewer than the files, but not more, since each one indexes an
// entry.
yvex_formats::PackFile pack_of(const std::vector<std::pair<std::string, Bytes>>& files,
                               const std::vector<std::uint8_t>& layers = {}) {
  std::vector<yvex_testkit::PackFileInput> in;
  for (const auto& [n, b] : files) in.push_back({n, b});
  auto layout = yvex_testkit::pack_spec(in);
  for (std::size_t i = 0; i < layers.size(); ++i) layout.entries[i].layer = layers[i];
  return yvex_formats::open_pack(yvex_testkit::write_pack(layout)).value();
}

TEST(Fingerprint, EmptyOnlyForExactlyTheReleaseFiles) {
  const Release rel({{"a.anm", text("A")}, {"b.ecl", text("B")}, {"c.msg", text("C")}});
  EXPECT_TRUE(fingerprint_game_data(pack_of(rel.files), rel.table).empty());

  auto extra = rel.files;
  extra.push_back({"z.txt", text("Z")});
  auto removed = rel.files;
  removed.pop_back();
  auto changed = rel.files;
  changed[1].second = text("B2");
  const Bytes fp_extra = fingerprint_game_data(pack_of(extra), rel.table);
  const Bytes fp_removed = fingerprint_game_data(pack_of(removed), rel.table);
  const Bytes fp_changed = fingerprint_game_data(pack_of(changed), rel.table);
  for (const Bytes* fp : {&fp_extra, &fp_removed, &fp_changed}) EXPECT_EQ(fp->size(), 32u);
  EXPECT_NE(fp_extra, fp_removed);
  EXPECT_NE(fp_removed, fp_changed);
  // The same differences in another order of entries give the same fingerprint.
  auto shuffled = extra;
  // Puts z.txt first and a.anm last.
  std::swap(shuffled[0], shuffled[3]);
  EXPECT_EQ(fingerprint_game_data(pack_of(shuffled), rel.table), fp_extra);

  // The digest: each difference's name, a 0 byte and its digest (none for a missing file).
  Bytes expect_removed = text("c.msg");
  expect_removed.push_back(0);
  const auto d = yvex::sha256(expect_removed);
  EXPECT_EQ(fp_removed, Bytes(d.begin(), d.end()));
}

TEST(Fingerprint, DifferencesAreJoinedInNameByteOrder) {
  const Release rel({{"a.anm", text("A")}, {"b.ecl", text("B")}, {"c.msg", text("C")}});
  // Rows are checked first and unlisted entries after, but the digest takes all of them by
  // name, comparing bytes as unsigned: "0.txt" < "b.ecl" < "c.msg" < "\xc3\xa9.txt".
  const std::string accented = "\xc3\xa9.txt";
  // Against the list, a.anm is equal and adds nothing, b.ecl is changed, c.msg is missing and the
  // other two are unlisted.
  const std::vector<std::pair<std::string, Bytes>> files{
      {accented, text("E")}, {"a.anm", text("A")}, {"b.ecl", text("B2")}, {"0.txt", text("Z")}};
  Bytes joined;
  auto add = [&](std::string_view name, const Bytes* content) {
    joined.insert(joined.end(), name.begin(), name.end());
    joined.push_back(0);
    if (content) {
      // The digest goes in as 32 raw bytes, not as hex text, so "0.txt" contributes 5 + 1 + 32 =
      // 38 bytes.
      const auto d = yvex::sha256(*content);
      joined.insert(joined.end(), d.begin(), d.end());
    }
  };
  const Bytes z = text("Z"), b2 = text("B2"), e = text("E");
  // The first bytes are 0x30, 0x62, 0x63 and 0xc3. Compared as signed characters, 0xc3 would be
  // -61 and the accented name would come first, changing the hash.
  add("0.txt", &z);
  add("b.ecl", &b2);
  add("c.msg", nullptr);
  add(accented, &e);
  const auto want = yvex::sha256(joined);
  EXPECT_EQ(fingerprint_game_data(pack_of(files), rel.table), Bytes(want.begin(), want.end()));
}

TEST(Fingerprint, LayersAndMalformedDigests) {
  const Release rel({{"a.anm", text("A")}, {"b.ecl", text("B")}});
  // A listed file in layer 1 differs; an unlisted file in layer 1 is left out.
  EXPECT_EQ(fingerprint_game_data(pack_of(rel.files, {1, 0}), rel.table).size(), 32u);
  auto with_layer1 = rel.files;
  with_layer1.push_back({"extra.png", text("X")});
  EXPECT_TRUE(fingerprint_game_data(pack_of(with_layer1, {0, 0, 1}), rel.table).empty());
  std::vector<DataFileDigest> bad = rel.table;
  // A digest that cannot be parsed matches no content, so its file counts as a difference instead
  // of stopping the fingerprint.
  bad[0].sha256 = "not hex";
  EXPECT_EQ(fingerprint_game_data(pack_of(rel.files), bad).size(), 32u);
}

TEST(Fingerprint, ReleaseTableShape) {
  const auto& t = yvex_formats::game_keys::kDataManifest;
  std::map<std::string, int> kinds;
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].sha256.size(), 64u);
    EXPECT_EQ(ascii_lower(t[i].name), t[i].name);
    if (i > 0) {
      // Strictly ascending order also rules out duplicate names.
      EXPECT_LT(t[i - 1].name, t[i].name);
    }
    // Every name needs a dot: without one the search gives npos, and substr would throw.
    const auto dot = t[i].name.rfind('.');
    kinds[std::string(t[i].name.substr(dot))]++;
  }
  EXPECT_EQ(kinds[".anm"], 113);
  EXPECT_EQ(kinds[".dat"], 33);
  EXPECT_EQ(kinds[".ecl"], 24);
  EXPECT_EQ(kinds[".std"], 18);
  EXPECT_EQ(kinds[".end"], 14);
  EXPECT_EQ(kinds[".sht"], 8);
  EXPECT_EQ(kinds[".rpy"], 4);
}

}  // namespace
}  // namespace yvex_core
