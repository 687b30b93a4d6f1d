/*
 * Checks the ZIP writer and reader for save archives byte by byte and against Python's zipfile
 * module. One group writes archives and reads header fields back at the fixed offsets of the ZIP
 * format, through small little-endian helpers and a walk over the central directory. Another
 * covers the pieces that feed those headers: the manifest text, the DOS date words and the replay
 * name rule. The last two tests swap archives with Python in both directions, so a mistake shared
 * by our writer and reader would still show. They need python3 to be installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "yvex/hash.hpp"
#include "yvex_app/saves/saves_archive.hpp"
#include "yvex_app/saves/saves_import.hpp"
#include "yvex_app/shell/desktop_dialogs.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/save_files.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace {

using yvex::LocalDateTime;
using Bytes = std::vector<std::uint8_t>;

const LocalDateTime kArchiveStamp{2024, 3, 9, 7, 5, 41};

// ZIP stores its numbers with the low byte first: bytes 69 58 read as 0x5869.
std::uint16_t archive_u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t archive_u32(const Bytes& b, std::size_t at) {
  // The high half is widened to 32 unsigned bits before the shift; as a promoted int, a half of
  // 0x8000 or more would overflow.
  return static_cast<std::uint32_t>(archive_u16(b, at)) | static_cast<std::uint32_t>(archive_u16(b, at + 2)) << 16;
}

Bytes archive_bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes archive_written(const std::vector<yvex::SavesEntry>& entries, const LocalDateTime& stamp = kArchiveStamp) {
  auto zip = yvex::write_saves_zip(entries, stamp);
  EXPECT_TRUE(zip.ok()) << (zip.ok() ? "" : zip.error());
  return zip.ok() ? zip.value() : Bytes{};
}

// The central directory records in order: (offset of the record, its name).
std::vector<std::pair<std::size_t, std::string>> archive_central_records(const Bytes& zip) {
  // The end record is 22 bytes long when it carries no archive comment, so it is found by counting
  // back from the end; a comment added by the writer would break this.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(archive_u32(zip, end), 0x06054b50u);
  std::size_t at = archive_u32(zip, end + 16);
  std::vector<std::pair<std::size_t, std::string>> out;
  for (std::uint16_t i = 0; i < archive_u16(zip, end + 10); ++i) {
    EXPECT_EQ(archive_u32(zip, at), 0x02014b50u);
    const std::size_t name_len = archive_u16(zip, at + 28);
    out.emplace_back(at, std::string(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                                     zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_len)));
    // A record is 46 fixed bytes followed by the name, the extra field and the comment; all three
    // lengths are needed to reach the next record.
    at += 46 + name_len + archive_u16(zip, at + 30) + archive_u16(zip, at + 32);
  }
  return out;
}

TEST(SavesArchive, ManifestIsTheNinetyBytesOfTheExample) {
  const std::string m = yvex::saves_manifest(kArchiveStamp);
  // The keys stand in alphabetical order with no spaces, and the exact length matters: the header
  // test below expects the same 90 as the uncompressed size of manifest.json.
  EXPECT_EQ(m, R"({"channel":"","date":"2024-03-09 07:05:41","format":1,"platform":"desktop","port":"0.1.6"})");
  EXPECT_EQ(m.size(), 90u);
  // The manifest shows the stamp as it is, even where the headers cannot.
  EXPECT_NE(yvex::saves_manifest({2024, 2, 30, 0, 0, 0}).find("\"2024-02-30 00:00:00\""), std::string::npos);
  EXPECT_NE(yvex::saves_manifest({2200, 1, 2, 3, 4, 5}).find("\"2200-01-02 03:04:05\""), std::string::npos);
  // The sign takes one of the four places of the year, so -5 becomes -005.
  EXPECT_NE(yvex::saves_manifest({-5, 1, 2, 3, 4, 5}).find("\"-005-01-02"), std::string::npos);
}

TEST(SavesArchive, DosDateAndTimeWords) {
  struct Case {
    LocalDateTime stamp;
    std::uint16_t date, time;
  };
  // The date word is (year - 1980) << 9 | month << 5 | day: 44, 3 and 9 give 0x5869. The time word
  // is hour << 11 | minute << 5 | second / 2: 7, 5 and 20 give 0x38B4. A leap second of 60 counts
  // as 59. An impossible date or time of day gives 0x0021, which is 1980-01-01, at midnight, while
  // a year outside 1980 to 2107 is moved to the nearest end with its month and day kept.
  const Case cases[] = {
      {kArchiveStamp, 0x5869, 0x38B4},
      {{2024, 3, 9, 7, 5, 59}, 0x5869, 0x38B4 - 20 + 29},  // 59 s is 29 two-second steps
      {{2024, 3, 9, 7, 5, 60}, 0x5869, 0x38B4 - 20 + 29},
      {{2024, 2, 30, 7, 5, 41}, 0x0021, 0},
      {{2023, 2, 29, 0, 0, 0}, 0x0021, 0},
      {{2024, 2, 29, 0, 0, 0}, (44 << 9) | (2 << 5) | 29, 0},
      {{2024, 13, 1, 0, 0, 0}, 0x0021, 0},
      {{2024, 1, 0, 0, 0, 0}, 0x0021, 0},
      {{2024, 1, 1, 24, 0, 0}, 0x0021, 0},
      {{2024, 1, 1, 0, 60, 0}, 0x0021, 0},
      {{2200, 1, 1, 0, 0, 0}, (127 << 9) | (1 << 5) | 1, 0},
      {{1970, 6, 15, 0, 0, 0}, (0 << 9) | (6 << 5) | 15, 0},
  };
  for (const Case& c : cases) {
    const yvex::DosDateTime d = yvex::dos_date_time(c.stamp);
    EXPECT_EQ(d.date, c.date) << yvex::saves_date_text(c.stamp);
    EXPECT_EQ(d.time, c.time) << yvex::saves_date_text(c.stamp);
  }
}

TEST(SavesArchive, ReplayNameRule) {
  // 60 letters and the 4 characters of .rpy make 64 bytes, the longest name accepted; one more
  // letter in front is refused.
  const std::string n64 = std::string(60, 'a') + ".rpy";
  const std::pair<std::string, bool> cases[] = {
      {"yvx_ud01.rpy", true}, {"a.RPY", true},       {"B-1.Rpy", true},    {n64, true},
      {"a" + n64, false},     {".rpy", false},       {".a.rpy", false},    {"a b.rpy", false},
      {"a.rpy.bak", false},   {"a.rpyx", false},     {"r\xc3\xa9.rpy", false}, {"a/b.rpy", false},
      {"a\\b.rpy", false},    {"..rpy", false},      {"", false},          {"a.txt", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(yvex::is_replay_name(name), ok) << name;
}

// Every entry's fields as the layout fixes them, read back from the bytes: the local header holds
// the CRC and both sizes (no data descriptor), Deflate, the stamp, and the Unix mode 0100644.
TEST(SavesArchive, WrittenHeaderFields) {
  const Bytes score(300, 7);
  const Bytes zip = archive_written({{"score.dat", score}, {"replay/a.rpy", Bytes(50, 1)}, {"port.cfg", archive_bytes_of("language = ja\n")}});
  const std::string manifest = yvex::saves_manifest(kArchiveStamp);
  // The writer puts manifest.json first without being given it, so offset 0 is its local header:
  // 30 fixed bytes, then the 13 of its name.
  ASSERT_GE(zip.size(), 30u);
  EXPECT_EQ(archive_u32(zip, 0), 0x04034b50u);
  EXPECT_EQ(archive_u16(zip, 4), 20);      // version needed
  EXPECT_EQ(archive_u16(zip, 6), 0);       // flags: no data descriptor, no UTF-8 name
  EXPECT_EQ(archive_u16(zip, 8), 8);       // Deflate
  EXPECT_EQ(archive_u16(zip, 10), 0x38B4); // time
  EXPECT_EQ(archive_u16(zip, 12), 0x5869); // date
  EXPECT_EQ(archive_u32(zip, 14), yvex::crc32(std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size())));
  EXPECT_GT(archive_u32(zip, 18), 0u);
  EXPECT_EQ(archive_u32(zip, 22), 90u);
  EXPECT_EQ(archive_u16(zip, 26), 13);
  EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 43), "manifest.json");

  const auto records = archive_central_records(zip);
  ASSERT_EQ(records.size(), 4u);
  const char* names[] = {"manifest.json", "score.dat", "replay/a.rpy", "port.cfg"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t at = records[i].first;
    EXPECT_EQ(records[i].second, names[i]);
    // The high byte of the made-by version names the system, and 3 is Unix; it tells a reader to
    // take the upper half of the attributes as a file mode.
    EXPECT_EQ(zip[at + 5], 3) << "made on Unix";
    EXPECT_EQ(archive_u16(zip, at + 8), 0);
    EXPECT_EQ(archive_u16(zip, at + 10), 8);
    EXPECT_EQ(archive_u16(zip, at + 12), 0x38B4);
    EXPECT_EQ(archive_u16(zip, at + 14), 0x5869);
    // The mode sits in the upper 16 bits: 0x81A4 is octal 100644, a regular file with rw-r--r--.
    EXPECT_EQ(archive_u32(zip, at + 38), 0x81A40000u);
    // The local header agrees with the central record on CRC and sizes.
    const std::size_t local = archive_u32(zip, at + 42);
    EXPECT_EQ(archive_u32(zip, local), 0x04034b50u);
    EXPECT_EQ(archive_u16(zip, local + 6), 0);
    // The central record has one more two-byte field near its start, the made-by version, so the
    // same values lie two bytes further on than in the local header.
    EXPECT_EQ(archive_u32(zip, local + 14), archive_u32(zip, at + 16));
    EXPECT_EQ(archive_u32(zip, local + 18), archive_u32(zip, at + 20));
    EXPECT_EQ(archive_u32(zip, local + 22), archive_u32(zip, at + 24));
  }
  EXPECT_EQ(archive_u32(zip, records[1].first + 24), 300u);
  EXPECT_EQ(archive_u32(zip, records[1].first + 16), yvex::crc32(score));
}

TEST(SavesArchive, InvalidStampGivesTheFirstDosDayInEveryHeader) {
  const Bytes zip = archive_written({{"score.dat", Bytes(3, 1)}}, {2024, 2, 30, 7, 5, 41});
  for (const auto& [at, name] : archive_central_records(zip)) {
    EXPECT_EQ(archive_u16(zip, at + 12), 0) << name;
    EXPECT_EQ(archive_u16(zip, at + 14), 0x0021) << name;
  }
}

TEST(SavesArchive, EmptyListGivesTheManifestAlone) {
  const Bytes zip = archive_written({});
  const auto records = archive_central_records(zip);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].second, "manifest.json");
}

std::string archive_python(const std::string& script, const std::vector<std::string>& args) {
  // With -c, Python keeps sys.argv[0] for itself, so args start at sys.argv[1] in the script.
  std::vector<std::string> argv{"python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = yvex::run_for_output(argv, 1 << 20);
  EXPECT_TRUE(out.has_value()) << "python3 failed";
  return out.value_or("");
}

// Another reader of ZIP files: Python's zipfile finds every entry intact, with the names, sizes
// and dates we wrote.
TEST(SavesArchive, PythonReadsWhatWeWrite) {
  yvex_testkit::TempDir dir("saves-python");
  const Bytes zip = archive_written(
      {{"score.dat", Bytes(1000, 3)}, {"yvex.cfg", Bytes(20, 9)}, {"replay/A.rpy", yvex_testkit::saves_replay()}});
  const auto path = dir.path() / "out.zip";
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // Python opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  EXPECT_TRUE(yvex::run_for_output({"python3", "-m", "zipfile", "-t", path.string()}, 4096).has_value());
  const std::string listing = archive_python(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.file_size, i.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, oct(i.external_attr >> 16))\n",
      {path.string()});
  const std::string replay_size = std::to_string(yvex_testkit::saves_replay().size());
  // Second 41 comes back as 40, since DOS time counts in steps of two seconds.
  EXPECT_EQ(listing,
            "manifest.json 90 8 2024-03-09 07:05:40 0o100644\n"
            "score.dat 1000 8 2024-03-09 07:05:40 0o100644\n"
            "yvex.cfg 20 8 2024-03-09 07:05:40 0o100644\n"
            "replay/A.rpy " + replay_size + " 8 2024-03-09 07:05:40 0o100644\n");
}

TEST(SavesArchive, AnArchivePythonWritesIsImported) {
  yvex_testkit::TempDir dir("saves-python-in");
  const Bytes score = yvex_testkit::score_file(yvex_formats::new_score_data());
  const Bytes replay = yvex_testkit::saves_replay();
  auto put = [&](const char* name, const Bytes& b) {
    std::ofstream(dir.path() / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  put("score.dat", score);
  put("r.rpy", replay);
  const auto zip_path = dir.path() / "in.zip";
  // The script builds a layout unlike our own: a directory entry, a stored entry beside deflated
  // ones, and a manifest that comes last with an unknown key.
  archive_python(
      "import sys, zipfile, os\n"
      "d = sys.argv[1]\n"
      "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  z.writestr('replay/', '')\n"
      "  z.write(os.path.join(d, 'r.rpy'), 'replay/r.rpy')\n"
      "  z.write(os.path.join(d, 'score.dat'), 'score.dat', compress_type=zipfile.ZIP_STORED)\n"
      "  z.writestr('port.cfg', 'volume_master = 70\\n')\n"
      "  z.writestr('manifest.json', '{\"format\": 1, \"made by\": \"another tool\"}')\n",
      {dir.path().string(), zip_path.string()});
  std::ifstream in(zip_path, std::ios::binary);
  const Bytes zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto archive = yvex::read_saves_archive(zip);
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(archive.value().score_dat, score);
  // One replay, not two: the bare replay/ entry is passed over, and the folder part is cut from
  // the name.
  ASSERT_EQ(archive.value().replays.size(), 1u);
  EXPECT_EQ(archive.value().replays[0].first, "r.rpy");
  EXPECT_EQ(archive.value().replays[0].second, replay);
  EXPECT_EQ(archive.value().port_cfg, "volume_master = 70\n");
}

}  // namespace
