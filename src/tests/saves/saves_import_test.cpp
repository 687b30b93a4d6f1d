/*
 * Checks the way of a save archive from raw ZIP bytes to written files. The archives are built
 * entry by entry with RawZipEntry, so a test can make single header fields disagree with the data.
 * The first tests stop at read_saves_archive or ZipMemoryReader and compare exact error texts and
 * limits. The later ones run import_saves on an ImportRig, whose fake files record the writes, to
 * hold the order: the whole archive is checked, then the backup is written, then the files.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "yvex_app/saves/saves_import.hpp"
#include "yvex_app/saves/zip_memory.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/save_files.hpp"
#include "yvex_testkit/score_writer.hpp"
#include "yvex_testkit/zip_writer.hpp"

namespace {

namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;
using tk::RawZipEntry;

// One-digit fields on purpose: the backup's name must pad them, so this stamp becomes
// 2024-03-09_070541.
const yvex::LocalDateTime kImportStamp{2024, 3, 9, 7, 5, 41};

Bytes import_text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Tests put this entry first, so it has index 0 and the entry under test index 1. Its text is 12
// bytes long, which UnpackedTotalLimit counts on.
RawZipEntry import_manifest() { return tk::raw_deflated_entry("manifest.json", import_text(R"({"format":1})")); }

// Turns both outcomes into a string, so that accepted and refused archives can share one table and
// one comparison.
std::string import_refusal(const std::vector<RawZipEntry>& entries, const tk::RawZipOptions& options = {}) {
  auto r = yvex::read_saves_archive(tk::write_raw_zip(entries, options));
  return r.ok() ? "accepted" : r.error();
}

// Changes the name alone; the data, CRC and sizes stay those of `like`, so a refusal can only come
// from the name.
RawZipEntry import_named(std::string_view name, const RawZipEntry& like) {
  RawZipEntry e = like;
  e.name = import_text(name);
  return e;
}

TEST(SavesImport, RefusalsNameTheEntry) {
  const RawZipEntry m = import_manifest();
  const RawZipEntry score = tk::raw_deflated_entry("score.dat", tk::score_file(yvex_formats::new_score_data()));
  const RawZipEntry replay = tk::raw_deflated_entry("replay/a.rpy", tk::saves_replay());
  RawZipEntry encrypted = score;
  // Bit 0 of the general purpose flags marks an encrypted entry. The data itself stays as it was,
  // so the flag alone must cause the refusal.
  encrypted.flags |= 1;
  RawZipEntry bzip2 = score;
  bzip2.method = 12;
  RawZipEntry xz = score;
  xz.method = 95;
  RawZipEntry bad_crc = score;
  bad_crc.crc ^= 1;
  RawZipEntry broken_stream = tk::raw_deflated_entry("score.dat", Bytes(4000, 1));
  // Deflate reads a byte from its lowest bit: 0xff gives a final-block bit of 1 and then the block
  // type 11.
  broken_stream.stored[0] = 0xff;  // reserved block type
  // The same entry is refused as a link in the table. Once it is marked as made on MS-DOS, its
  // content, the 11 characters of the target, is read as score data and fails for its size
  // instead.
  RawZipEntry dos_link = tk::raw_link_entry("score.dat", "/etc/passwd");
  dos_link.made_by = 20;  // MS-DOS: the mode bits mean nothing there
  RawZipEntry cfg_4097 = tk::raw_deflated_entry("yvex.cfg", Bytes(4097, 'x'));
  // Both headers claim 10 bytes and so agree with each other. The claim also fits under the 4096
  // limit, so the lie can only come out while the data is unpacked.
  RawZipEntry cfg_lying = cfg_4097;
  cfg_lying.uncompressed_size = 10;
  cfg_lying.local_uncompressed_size = 10;
  RawZipEntry cfg_4096 = tk::raw_deflated_entry("yvex.cfg", Bytes(4096, 'x'));
  // The stored form of the same lie: two bytes of data, one byte recorded in both headers.
  RawZipEntry one_byte_more = tk::raw_stored_entry("score.dat", Bytes(2, 0));
  one_byte_more.uncompressed_size = 1;
  one_byte_more.local_uncompressed_size = 1;
  // From here on the central directory is right and the local header alone differs, in one field
  // each: the name, the method, then the CRC.
  RawZipEntry local_name = score;
  local_name.local_name = import_text("score.dab");
  RawZipEntry local_method = tk::raw_stored_entry("score.dat", Bytes(1, 0));
  // 8 means Deflate, while the central directory says stored.
  local_method.local_method = 8;
  RawZipEntry local_crc = score;
  local_crc.local_crc = score.crc ^ 1;
  RawZipEntry descriptor_crc = tk::raw_stored_entry("score.dat", Bytes(1, 0));
  // With this flag set, a local CRC of 0 must not count as a mismatch. The entry gets past the
  // header comparison and stops at the score check, because one byte is too small for a score
  // file.
  descriptor_crc.flags |= 1u << 3;  // the CRC follows the data: the local header holds none
  descriptor_crc.local_crc = 0;
  // 2000 nested lists are still valid JSON. The expected answer is therefore the one for a list
  // without a format, not the one for a manifest that cannot be parsed.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');

  // `text` is the whole error text or "accepted"; `what` only labels a failed comparison.
  struct Case {
    const char* what;
    std::vector<RawZipEntry> entries;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"valid", {m, score, replay}, "accepted"},
      {"replay/ folder skipped", {m, tk::raw_stored_entry("replay/", {}), replay}, "accepted"},
      {"capital .RPY", {m, import_named("replay/B.RPY", replay)}, "accepted"},
      {"Replay/ folder", {m, tk::raw_stored_entry("Replay/", {})}, "unexpected folder Replay/"},
      {"replay\\ folder", {m, tk::raw_stored_entry("replay\\", {})}, "unexpected folder replay\\"},
      {"replay/sub/", {m, tk::raw_stored_entry("replay/sub/", {})}, "unexpected folder replay/sub/"},
      {"replay/../x.rpy", {m, import_named("replay/../x.rpy", replay)}, "unexpected file replay/../x.rpy"},
      {"../score.dat", {m, import_named("../score.dat", score)}, "unexpected file ../score.dat"},
      {"/x", {m, import_named("/x", score)}, "unexpected file /x"},
      {"C:\\x", {m, import_named("C:\\x", score)}, "unexpected file C:\\x"},
      {"replay\\x.rpy", {m, import_named("replay\\x.rpy", replay)}, "unexpected file replay\\x.rpy"},
      {"replay/.a.rpy", {m, import_named("replay/.a.rpy", replay)}, "unexpected file replay/.a.rpy"},
      {"replay/a b.rpy", {m, import_named("replay/a b.rpy", replay)}, "unexpected file replay/a b.rpy"},
      {"Manifest.json", {m, import_named("Manifest.json", m)}, "unexpected file Manifest.json"},
      {"Score.dat", {m, import_named("Score.dat", score)}, "unexpected file Score.dat"},
      {"non-UTF-8 name", {m, import_named("replay/\xff\x01.rpy", replay)}, "unexpected file replay/\xef\xbf\xbd\\u{1}.rpy"},
      {"link", {m, tk::raw_link_entry("score.dat", "/etc/passwd")}, "score.dat: a link"},
      {"twice", {m, score, score}, "score.dat twice"},
      {"encrypted", {m, encrypted}, "entry 1: encrypted"},
      {"bzip2", {m, bzip2}, "entry 1: compression method 12 not supported"},
      {"xz", {m, xz}, "entry 1: compression method 95 not supported"},
      {"CRC", {m, bad_crc}, "score.dat: CRC error"},
      {"broken Deflate", {m, broken_stream}, "score.dat: Zlib error: data error"},
      {"yvex.cfg 4096", {m, cfg_4096}, "accepted"},
      {"yvex.cfg 4097", {m, cfg_4097}, "yvex.cfg: larger than 4096 bytes"},
      {"yvex.cfg 4097 claiming 10", {m, cfg_lying}, "yvex.cfg: more data than recorded"},
      {"one byte more than recorded", {m, one_byte_more}, "score.dat: more data than recorded"},
      {"local name differs", {m, local_name}, "entry 1: local header does not match the central directory"},
      {"local method differs", {m, local_method}, "entry 1: local header does not match the central directory"},
      {"local CRC differs", {m, local_crc}, "entry 1: local header does not match the central directory"},
      {"CRC after the data", {m, descriptor_crc}, "score.dat: score.dat too small"},
      {"score.dat 1048577", {m, tk::raw_stored_entry("score.dat", Bytes(1048577, 0))}, "score.dat: larger than 1048576 bytes"},
      {"port.cfg not UTF-8", {m, tk::raw_stored_entry("port.cfg", import_text("language = \xff\n"))}, "port.cfg: not UTF-8"},
      {"no manifest", {score, replay}, "no yvex save manifest"},
      {"garbage manifest", {tk::raw_stored_entry("manifest.json", import_text("{format: 1"))}, "no yvex save manifest"},
      {"deep manifest", {tk::raw_stored_entry("manifest.json", import_text(deep))}, "unknown save format null"},
      {"format 2", {tk::raw_stored_entry("manifest.json", import_text(R"({"format":2})"))}, "unknown save format 2"},
      {"format 1.0", {tk::raw_stored_entry("manifest.json", import_text(R"({"format":1.0})"))}, "unknown save format 1.0"},
      {"format \"1\"", {tk::raw_stored_entry("manifest.json", import_text(R"({"format":"1"})"))}, "unknown save format \"1\""},
      {"format missing", {tk::raw_stored_entry("manifest.json", import_text(R"({"port":"0.1.6"})"))}, "unknown save format null"},
      {"format -1", {tk::raw_stored_entry("manifest.json", import_text(R"({"format":-1})"))}, "unknown save format -1"},
      {"manifest a list", {tk::raw_stored_entry("manifest.json", import_text("[1]"))}, "unknown save format null"},
      {"score.dat of one byte", {m, tk::raw_stored_entry("score.dat", Bytes(1, 0))}, "score.dat: score.dat too small"},
      {"replay checksum", {m, tk::raw_stored_entry("replay/bad.rpy", [] { Bytes b = tk::saves_replay(); b[150] ^= 1; return b; }())}, "replay/bad.rpy: replay checksum"},
      {"slow-mode replay", {m, tk::raw_stored_entry("replay/slow.rpy", tk::saves_replay(true))}, "accepted"},
      {"MS-DOS mode bits are no link", {m, dos_link}, "score.dat: score.dat too small"},
  };
  for (const Case& c : cases) EXPECT_EQ(import_refusal(c.entries), c.text) << c.what;
}

TEST(SavesImport, NotAZipAndTheArchiveSize) {
  // The bytes begin with the signature of a local header, but no end record follows, so they get
  // the same answer as empty input.
  auto r = yvex::read_saves_archive(import_text("PK\x03\x04 but nothing more"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "not a zip: Not a zip archive");
  EXPECT_EQ(yvex::read_saves_archive(Bytes{}).error(), "not a zip: Not a zip archive");
  // Exactly the limit is opened (and found to be no ZIP); one byte more is refused unopened.
  Bytes big(268435456, 0);
  EXPECT_EQ(yvex::read_saves_archive(big).error(), "not a zip: Not a zip archive");
  big.push_back(0);
  EXPECT_EQ(yvex::read_saves_archive(big).error(), "larger than 256 MiB");
}

TEST(SavesImport, EntryCountLimit) {
  const Bytes replay = tk::saves_replay();
  std::vector<RawZipEntry> entries{import_manifest()};
  // The loop ends at 2005 entries with the manifest among them, which leaves 2004 replays. The
  // limit therefore counts all entries, not just replays.
  for (int i = 0; entries.size() < 2005; ++i) {
    entries.push_back(tk::raw_stored_entry("replay/r" + std::to_string(i) + ".rpy", replay));
  }
  auto ok = yvex::read_saves_archive(tk::write_raw_zip(entries));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value().replays.size(), 2004u);
  entries.push_back(tk::raw_stored_entry("replay/last.rpy", replay));
  EXPECT_EQ(import_refusal(entries), "2006 entries");
  // A ZIP64 end record that claims billions of entries is refused before any table is sized by it.
  EXPECT_EQ(import_refusal({import_manifest()}, {.zip64_entry_count = 4000000000ull}), "4000000000 entries");
}

// 256 MiB unpacked in all passes; one more byte is refused at the entry that crosses the limit.
TEST(SavesImport, UnpackedTotalLimit) {
  // 16 MiB of zeros, deflated once and used under 15 names, which keeps the archive small while
  // its unpacked size is large. CRC and sizes are right, so nothing but the total can stop it
  // during unpacking.
  RawZipEntry zeros;
  zeros.method = 8;
  zeros.stored = tk::deflated_zeros(16u << 20);
  zeros.crc = tk::crc32_of_zeros(16u << 20);
  zeros.compressed_size = static_cast<std::uint32_t>(zeros.stored.size());
  zeros.uncompressed_size = 16u << 20;
  std::vector<RawZipEntry> entries{import_manifest()};
  // The length of {"format":1}. The manifest counts towards the total as well.
  const std::size_t manifest_size = 12;
  for (int i = 0; i < 15; ++i) entries.push_back(import_named("replay/z" + std::to_string(i) + ".rpy", zeros));
  // Fills the total to the byte: 12 for the manifest, 15 times 16777216, and 16777216 - 12 here
  // make 268435456, which is 256 MiB.
  RawZipEntry last = tk::raw_deflated_entry("replay/last.rpy", Bytes((16u << 20) - manifest_size, 0));
  entries.push_back(last);
  // The total passes; what stops the archive is the replay check that follows.
  EXPECT_EQ(import_refusal(entries), "replay/z0.rpy: not a yvex replay");
  // This one byte crosses the limit. It would also be too small for a score file, and the replays
  // before it are no replays, yet the total is what gets reported: all entries are unpacked before
  // any content is checked.
  entries.push_back(tk::raw_stored_entry("score.dat", Bytes(1, 0)));
  EXPECT_EQ(import_refusal(entries), "more than 256 MiB unpacked");
}

// An entry that claims 10 bytes and inflates to 1 GiB fails at its eleventh byte.
TEST(SavesImport, ZipBombStopsAtTheCap) {
  RawZipEntry bomb;
  bomb.name = import_text("replay/bomb.rpy");
  bomb.method = 8;
  bomb.stored = tk::deflated_zeros(1ull << 30);
  // The CRC need not be right, since the length error comes before there is a complete content to
  // sum.
  bomb.crc = 0;
  bomb.compressed_size = static_cast<std::uint32_t>(bomb.stored.size());
  bomb.uncompressed_size = 10;
  const Bytes zip = tk::write_raw_zip(std::vector<RawZipEntry>{import_manifest(), bomb});
  EXPECT_EQ(yvex::read_saves_archive(zip).error(), "replay/bomb.rpy: more data than recorded");
}

// Entries whose records agree are inflated from the archive's bytes in place; any fault in
// them still reads as libzip names it, and every good entry reads whole.
TEST(SavesImport, ZipEntriesReadWholeOrNameTheirFault) {
  Bytes patterned(70000);
  // Since 251 is prime, the values run through 0 to 250 and repeat every 251 bytes. A block that
  // is missing, repeated or shifted by a round size such as 4096 then shows up in the comparison.
  for (std::size_t i = 0; i < patterned.size(); ++i) patterned[i] = static_cast<std::uint8_t>(i * 7 % 251);
  RawZipEntry stored_bad_crc = tk::raw_stored_entry("a", patterned);
  stored_bad_crc.crc ^= 0x80;
  RawZipEntry deflated_bad_crc = tk::raw_deflated_entry("a", patterned);
  deflated_bad_crc.crc ^= 0x80;
  RawZipEntry cut_stream = tk::raw_deflated_entry("a", patterned);
  cut_stream.stored.resize(cut_stream.stored.size() / 2);
  // The recorded size follows the cut, so the entry's bounds are consistent and only the Deflate
  // stream lacks its end.
  cut_stream.compressed_size = static_cast<std::uint32_t>(cut_stream.stored.size());
  RawZipEntry longer_than_recorded = tk::raw_deflated_entry("a", patterned);
  // 1000 is recorded for 70000 bytes. The case reads with a limit of 5000, so the recorded size is
  // what is exceeded first, and the error must say so.
  longer_than_recorded.uncompressed_size = 1000;
  longer_than_recorded.local_uncompressed_size = 1000;
  // `bytes` decides which way a case is judged. An error case with an empty `error` only has to
  // fail, whatever the text, as for the stream cut short.
  struct Case {
    const char* what;
    RawZipEntry entry;
    std::size_t limit;
    std::optional<Bytes> bytes;  // none: an error
    std::string error;           // when not empty, the error's text
  };
  const std::vector<Case> cases = {
      {"deflated", tk::raw_deflated_entry("a", patterned), 1u << 20, patterned, ""},
      {"stored", tk::raw_stored_entry("a", patterned), 1u << 20, patterned, ""},
      {"empty deflated", tk::raw_deflated_entry("a", {}), 10, Bytes{}, ""},
      {"empty stored", tk::raw_stored_entry("a", {}), 10, Bytes{}, ""},
      {"stored, CRC wrong", stored_bad_crc, 1u << 20, std::nullopt, "CRC error"},
      {"deflated, CRC wrong", deflated_bad_crc, 1u << 20, std::nullopt, "CRC error"},
      {"stream cut short", cut_stream, 1u << 20, std::nullopt, ""},
      {"longer than recorded", longer_than_recorded, 5000, std::nullopt, "more data than recorded"},
  };
  for (const Case& c : cases) {
    const Bytes zip = tk::write_raw_zip(std::vector<RawZipEntry>{import_manifest(), c.entry});
    auto reader = yvex::ZipMemoryReader::open(zip);
    ASSERT_TRUE(reader.ok()) << c.what;
    auto entry = reader.value().open_entry(1);
    // Opening must succeed even for the faulty entries, because these faults lie in the data and
    // come out in read.
    ASSERT_TRUE(entry.ok()) << c.what << ": " << entry.error();
    auto data = entry.value().read(c.limit);
    if (c.bytes) {
      ASSERT_TRUE(data.ok()) << c.what << ": " << data.error();
      EXPECT_EQ(data.value(), *c.bytes) << c.what;
    } else {
      ASSERT_FALSE(data.ok()) << c.what;
      if (!c.error.empty()) {
        EXPECT_EQ(data.error(), c.error) << c.what;
      }
    }
  }
}

TEST(SavesImport, SettingsRowsOfTheArchive) {
  // One row survives. Keys match without regard to case, with - equal to _, and the later
  // volume_master replaces the earlier one. The others are dropped: seed, an unknown key, a scale
  // that is no valid value, a comment, the three paths and a line without an equals sign.
  const auto rows = yvex::import_settings_rows(
      "volume_master = 50\r\n"
      "VOLUME-MASTER = 70\n"
      "seed = 5\n"
      "no_such_key = 1\n"
      "scale = big\n"
      "# language = ja\n"
      "game_dir = /elsewhere\n"
      "save_dir = /elsewhere\n"
      "font = /x.ttf\n"
      "no equals sign\n");
  EXPECT_EQ(rows, (std::vector<yvex::SettingChange>{{"volume_master", "70"}}));
  // A repeated key takes the place of its last row: language stands first in the text but comes
  // after volume_master in the result. The last row counts even without a line end.
  EXPECT_EQ(yvex::import_settings_rows("language = ja\nvolume_master = 70\nlanguage = en"),
            (std::vector<yvex::SettingChange>{{"volume_master", "70"}, {"language", "en"}}));
}

// An installation without files and the parts of a valid archive. Tests add to `files` whatever
// should exist before the import.
struct ImportRig {
  tk::FakeSaveFiles files;
  Bytes score = tk::score_file(yvex_formats::new_score_data());
  Bytes replay = tk::saves_replay();
  // Built anew on each call from `score` and `replay`. The game_dir row in port.cfg is there to be
  // dropped.
  Bytes archive() {
    return tk::write_raw_zip(std::vector<RawZipEntry>{
        import_manifest(), tk::raw_deflated_entry("score.dat", score), tk::raw_deflated_entry("yvex.cfg", Bytes(16, 2)),
        tk::raw_deflated_entry("replay/a.rpy", replay), tk::raw_deflated_entry("replay/b.rpy", replay),
        tk::raw_stored_entry("port.cfg", import_text("volume_master = 70\ngame_dir = /elsewhere\n"))});
  }
};

TEST(SavesImport, ImportWritesInOrderAfterTheBackup) {
  ImportRig rig;
  // Five bytes are no valid score file, yet the backup must take them as they are. junk.rpy, in
  // contrast, does not read as a replay and stays out of the backup.
  rig.files.files["score.dat"] = Bytes(5, 5);
  rig.files.files["replay/old.rpy"] = rig.replay;
  rig.files.files["replay/junk.rpy"] = Bytes(3, 3);
  auto r = yvex::import_saves(rig.files, rig.archive(), true, kImportStamp);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r.value().backup, "/saves/yvex-saves-backup-2024-03-09_070541.zip");
  // score.dat, yvex.cfg and two replays. The manifest and port.cfg are not counted, since neither
  // is written as a file.
  EXPECT_EQ(r.value().files, 4u);
  EXPECT_EQ(r.value().replays, 2u);
  EXPECT_TRUE(r.value().settings_applied);
  EXPECT_EQ(rig.files.writes, (std::vector<std::string>{"yvex-saves-backup-2024-03-09_070541.zip", "score.dat",
                                                        "yvex.cfg", "replay/a.rpy", "replay/b.rpy"}));
  // The settings go through one separate write of the changed rows, so port.cfg does not appear
  // among the file writes above.
  EXPECT_EQ(rig.files.cfg_writes, (std::vector<std::vector<yvex::SettingChange>>{{{"volume_master", "70"}}}));
  EXPECT_EQ(rig.files.files["score.dat"], rig.score);
  EXPECT_TRUE(rig.files.files.contains("replay/junk.rpy")) << "the import deletes nothing";
  // The backup holds the files as they were, without the replay that does not read as one.
  const Bytes& backup = rig.files.files["yvex-saves-backup-2024-03-09_070541.zip"];
  auto reader = yvex::ZipMemoryReader::open(backup);
  ASSERT_TRUE(reader.ok());
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < reader.value().entry_count(); ++i) names.push_back(reader.value().open_entry(i).value().info().name);
  // The backup has a manifest of its own in front, as an archive to import needs. The a.rpy and
  // b.rpy of the import are absent because it was written before them.
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "score.dat", "replay/old.rpy"}));
  // The old five bytes, not the new score, show that the backup was taken before score.dat was
  // replaced.
  EXPECT_EQ(reader.value().open_entry(1).value().read(100).value(), Bytes(5, 5));
}

// Without existing files no backup is made, so score.dat is the first write. The archive still
// carries port.cfg; the false argument alone keeps its rows out.
TEST(SavesImport, NothingToBackUpAndSettingsOff) {
  ImportRig rig;
  auto r = yvex::import_saves(rig.files, rig.archive(), false, kImportStamp);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_FALSE(r.value().backup);
  EXPECT_FALSE(r.value().settings_applied);
  EXPECT_TRUE(rig.files.cfg_writes.empty());
  EXPECT_EQ(rig.files.writes.front(), "score.dat");
}

TEST(SavesImport, FailuresLeaveWhatTheySay) {
  {
    ImportRig rig;
    // Some file has to exist, or no backup would be attempted and its failure could not occur.
    rig.files.files["yvex.cfg"] = Bytes(4, 4);
    rig.files.failing.insert("yvex-saves-backup-2024-03-09_070541.zip");
    auto r = yvex::import_saves(rig.files, rig.archive(), false, kImportStamp);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text,
              "backup not saved, nothing imported: /saves/yvex-saves-backup-2024-03-09_070541.zip: Permission denied");
    EXPECT_FALSE(r.error().files_changed);
    EXPECT_TRUE(rig.files.writes.empty());
  }
  {
    ImportRig rig;
    rig.files.files["yvex.cfg"] = Bytes(4, 4);
    // The replays come after score.dat and yvex.cfg, so this failure strikes halfway. The import
    // stops there and undoes nothing: the new score stays, b.rpy is not reached, and the error
    // names the backup that holds the old files.
    rig.files.failing.insert("replay/a.rpy");
    auto r = yvex::import_saves(rig.files, rig.archive(), false, kImportStamp);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "/saves/replay/a.rpy: Permission denied (the previous files are in "
                              "/saves/yvex-saves-backup-2024-03-09_070541.zip)");
    EXPECT_TRUE(r.error().files_changed);
    EXPECT_EQ(rig.files.files["score.dat"], rig.score);
    EXPECT_FALSE(rig.files.files.contains("replay/b.rpy"));
  }
  {
    ImportRig rig;
    const Bytes refused = tk::write_raw_zip(std::vector<RawZipEntry>{import_manifest(), import_named("../score.dat", tk::raw_stored_entry("x", rig.score))});
    // An existing score.dat would call for a backup. That no write happens at all shows the
    // archive is checked before the backup is made.
    rig.files.files["score.dat"] = Bytes(4, 4);
    auto r = yvex::import_saves(rig.files, refused, true, kImportStamp);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "unexpected file ../score.dat");
    EXPECT_TRUE(rig.files.writes.empty());
  }
}

}  // namespace
