/*
 * Builds small PBGZ archives in memory with the test kit's writer and checks what open_archive and
 * read_archive_entry return for them. Intact archives are read back entry by entry, while the
 * damaged ones are made by overriding the header's count, its table offset or the bytes of the
 * table. Opening reports header and table errors; an entry's own byte range is judged later, when
 * that entry is read. Several tests therefore open an archive successfully and expect the failure
 * from the read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex/text.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/sample_bytes.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;
using Kind = yf::ArchiveError::Kind;

namespace {

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Returns the error of a file that must not open. ADD_FAILURE is used because a fatal assertion
// cannot return from a function with a result; on an unexpected success the caller goes on with a
// default error.
yf::ArchiveError open_error(Bytes file) {
  auto r = yf::open_archive(std::move(file));
  if (r.ok()) {
    ADD_FAILURE() << "archive opened";
    return {};
  }
  return r.error();
}

TEST(Archive, ReadsEveryKindOfEntry) {
  // Type 0 stores content without a tag. The last of these begins with bytes that look like a tag,
  // and they have to come back as part of the content.
  std::vector<tk::ArchiveFileInput> files = {
      {"Stage1.ecl", tk::mixed_bytes(20000, 1), 0},
      {"plain.txt", text("not tagged at all"), 0},
      {"empty.anm", {}, 0},
      {"odd.bin", text("edzBkeeps its tag"), 0},
  };
  for (std::uint8_t type : yf::game_keys::kEntryTypes) {
    // Size and seed both depend on the type, so no two tagged entries share their content: type 65
    // would give 3065 bytes from seed 65.
    files.push_back({fmt::format("tagged_{}.dat", static_cast<char>(type)), tk::mixed_bytes(3000 + type, type),
                     static_cast<char>(type)});
  }
  // A tag with nothing behind it must read as an empty entry and not as an error.
  files.push_back({"only_tag.msg", {}, 'A'});
  auto archive = yf::open_archive(tk::write_archive(files));
  ASSERT_TRUE(archive.ok()) << archive.error().display();

  ASSERT_EQ(archive->names.size(), files.size());
  EXPECT_EQ(archive->names[0], "stage1.ecl");
  // Looks entries up by the spelling they were written with, although the archive lists them in
  // lower case.
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto got = yf::read_archive_entry(*archive, f.name);
    ASSERT_TRUE(got.ok()) << got.error().display();
    EXPECT_EQ(got.value(), f.content);
  }
  EXPECT_EQ(yf::read_archive_entry(*archive, "STAGE1.ECL").value(), files[0].content);
}

// Lookup ignores case, but the error has to quote the caller's spelling and not the folded one.
TEST(Archive, MissReportsTheNameAsGiven) {
  const tk::ArchiveFileInput files[] = {{"a.txt", text("a"), 0}};
  auto archive = yf::open_archive(tk::write_archive(files)).value();
  auto miss = yf::read_archive_entry(archive, "Missing.ANM");
  ASSERT_FALSE(miss.ok());
  EXPECT_EQ(miss.error(), yf::ArchiveError::not_found("Missing.ANM"));
  EXPECT_EQ(miss.error().display(), "Missing.ANM not in archive");
}

// The name list keeps one item per record, while the entry map has one per folded name, so two
// records leave two names and one entry.
TEST(Archive, DuplicateNamesKeepTheLaterRecord) {
  const tk::ArchiveFileInput files[] = {{"Dup.txt", text("first"), 0}, {"dup.TXT", text("second"), 0}};
  auto archive = yf::open_archive(tk::write_archive(files)).value();
  EXPECT_EQ(archive.names, (std::vector<std::string>{"dup.txt", "dup.txt"}));
  EXPECT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(yf::read_archive_entry(archive, "DUP.txt").value(), text("second"));
}

TEST(Archive, NamesBecomeTextWithReplacementCharacters) {
  // C3 89 is a complete sequence and stays as it is. E9 is followed by a dot and F0 9F by the end
  // of the name, so each is broken; the latter's two bytes give a single replacement character.
  const Bytes table = concat({tk::archive_record("\xC3\x89T\xE9.X\xF0\x9F", tk::kArchiveDataStart, 0)});
  tk::ArchiveOverrides o;
  o.count = 1;
  o.table = table;
  auto archive = yf::open_archive(tk::write_archive({}, o)).value();
  // Only A-Z are lower-cased; the broken sequences become U+FFFD each.
  EXPECT_EQ(archive.names.at(0), "\xC3\x89t\xEF\xBF\xBD.x\xEF\xBF\xBD");
}

TEST(Archive, RefusesBadFilesAndHeaders) {
  const tk::ArchiveFileInput one[] = {{"a.txt", text("abc"), 0}};
  const Bytes good = tk::write_archive(one);
  // One byte longer than the too-short case below, with just the first byte changed.
  Bytes other_magic(good.begin(), good.begin() + 16);
  other_magic[0] = 'Q';
  // Keeps the valid file and overrides only the two header fields, so a refusal comes from them.
  auto header = [&](std::uint32_t count, std::uint32_t table_offset) {
    tk::ArchiveOverrides o;
    o.count = count;
    o.table_offset = table_offset;
    return tk::write_archive(one, o);
  };
  // An offset equal to the length points just past the last byte, the smallest offset outside the
  // file.
  const auto len = static_cast<std::uint32_t>(good.size());
  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  // Counts from 2^31 up are refused, yet the message must show them unsigned and not as negative
  // numbers.
  const Case cases[] = {
      {"15 bytes", Bytes(good.begin(), good.begin() + 15), "not a PBGZ archive"},
      {"other magic", other_magic, "not a PBGZ archive"},
      {"count 0", header(0, 0x1c), "bad PBGZ header (count 0, table offset 0x1c)"},
      {"count 2^31", header(0x80000000u, 0x1c), "bad PBGZ header (count 2147483648, table offset 0x1c)"},
      {"count 2^32-1", header(0xffffffffu, 0x1c), "bad PBGZ header (count 4294967295, table offset 0x1c)"},
      {"table at the end", header(1, len), fmt::format("bad PBGZ header (count 1, table offset {:#x})", len)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_error(c.file).display(), c.text);
  }
  EXPECT_EQ(open_error(header(0, 0x1c)), yf::ArchiveError::bad_header(0, 0x1c));
}

TEST(Archive, TableRecordsAreBoundsChecked) {
  const std::string long_name(23, 'n');  // its size field starts at 0x1c
  // The name's 23 bytes and its terminator fill 0x00 to 0x17, the offset field follows at 0x18,
  // the size at 0x1c and the reserved word at 0x20, 36 bytes in all. Cutting 6 leaves two bytes of
  // the size field; keeping 26 leaves two bytes of the offset field.
  const Bytes rec = tk::archive_record(long_name, tk::kArchiveDataStart, 0);
  const Bytes first = tk::archive_record("first", tk::kArchiveDataStart, 0);
  struct Case {
    const char* name;
    std::uint32_t count;
    Bytes table;
    std::string error;  // empty: opens
  };
  // A missing or partial reserved word is tolerated on the last record. A cut offset or size field
  // is a read error that names the field's position, whereas a record with no terminated name
  // makes the whole table bad.
  const Case cases[] = {
      {"reserved word missing", 1, Bytes(rec.begin(), rec.end() - 4), ""},
      {"reserved word cut", 1, Bytes(rec.begin(), rec.end() - 2), ""},
      {"cut inside the size field", 1, Bytes(rec.begin(), rec.end() - 6), "archive table: read past end at 0x1c"},
      {"cut inside the offset field", 1, Bytes(rec.begin(), rec.begin() + 26), "archive table: read past end at 0x18"},
      {"count beyond the records", 2, first, "bad table"},
      {"second record after a cut reserved word", 2, Bytes(first.begin(), first.end() - 1), "bad table"},
      {"no terminator", 1, text("name without end"), "bad table"},
      {"empty table", 1, {}, "bad table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ArchiveOverrides o;
    o.count = c.count;
    o.table = c.table;
    auto r = yf::open_archive(tk::write_archive({}, o));
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().display();
      EXPECT_EQ(r->names.size(), c.count);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), c.error);
    }
  }
}

TEST(Archive, TruncatedHasItsReadErrorAsSource) {
  // Uses the 30-byte cut again, which ends inside the size field at 0x1c.
  const Bytes rec = tk::archive_record(std::string(23, 'n'), 0, 0);
  tk::ArchiveOverrides o;
  o.count = 1;
  o.table = Bytes(rec.begin(), rec.end() - 6);
  const auto e = open_error(tk::write_archive({}, o));
  EXPECT_EQ(e, yf::ArchiveError(yf::ReadError::truncated(0x1c)));
  // The alternate format appends the causes to the message. The message already quotes the read
  // error, so its text appears twice.
  EXPECT_EQ(fmt::format("{:#}", e), "archive table: read past end at 0x1c: read past end at 0x1c");
  EXPECT_TRUE(yf::ArchiveError::bad_table().causes().empty());
}

TEST(Archive, EntryRangesAreCheckedWhenRead) {
  // Records out of offset order, one whose end lies beyond the file, one starting inside the
  // header and one running into the table (which starts after the one file's stream).
  const std::vector<tk::ArchiveFileInput> files = {{"data.bin", tk::mixed_bytes(100, 7), 0}};
  // A stream ends where the next record's offset begins. So "late" runs from 40 back to 20,
  // "early" from 20 to 30, and "beyond" from 30 to 0x7fffffff. "last" and "tail" are not read;
  // they supply the end for the record before them.
  const Bytes table = concat({tk::archive_record("late", 40, 4), tk::archive_record("early", 20, 4),
                              tk::archive_record("beyond", 30, 4), tk::archive_record("last", 0x7fffffff, 4),
                              tk::archive_record("in_header", 0, 4), tk::archive_record("into_table", 100, 4),
                              tk::archive_record("tail", 130, 4)});
  tk::ArchiveOverrides o;
  o.count = 7;
  o.table = table;
  auto archive = yf::open_archive(tk::write_archive(files, o)).value();
  // Makes sure that 130, the end of "into_table", really lies past the start of the table;
  // otherwise that case would prove nothing.
  ASSERT_LT(archive.data_end, 130u);
  for (const char* name : {"late", "beyond", "in_header", "into_table"}) {
    SCOPED_TRACE(name);
    auto r = yf::read_archive_entry(archive, name);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), yf::ArchiveError::bad_table());
  }
  // In order and inside the file: the bytes decode (to whatever they hold).
  EXPECT_TRUE(yf::read_archive_entry(archive, "early").ok());
}

// Every cut of the test kit's archives is refused or still reads the intact entries: never
// bytes that differ from what was stored.
TEST(Archive, TruncatedFilesNeverYieldOtherBytes) {
  const std::vector<tk::ArchiveFileInput> files = {
      {"Stage1.ecl", tk::text_like_bytes(300, 1), 0},
      {"title.anm", tk::image_like_bytes(256, 2), 'A'},
      {"e01.msg", text("edzXuntagged"), 0},
      {"sht.bin", tk::mixed_bytes(200, 3), 'T'},
  };
  // One entry has its stream directly before the table; with four, a cut can also damage the
  // boundaries between streams.
  for (std::size_t count : {std::size_t{1}, files.size()}) {
    const auto kept = std::span(files).first(count);
    const Bytes whole = tk::write_archive(kept);
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      SCOPED_TRACE(fmt::format("{} entries, {} bytes cut", count, cut));
      auto archive = yf::open_archive(Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut)));
      // Refusing the file, or a single entry below, is an accepted outcome; only a successful read
      // is compared.
      if (!archive.ok()) continue;
      for (const std::string& name : archive->names) {
        auto got = yf::read_archive_entry(*archive, name);
        if (!got.ok()) continue;
        // The archive lists folded names while the inputs keep their capitals, as in "Stage1.ecl",
        // so the stored name is folded before comparing.
        const auto original = std::find_if(kept.begin(), kept.end(), [&](const auto& f) { return yvex::ascii_lower(f.name) == name; });
        ASSERT_NE(original, kept.end()) << "an entry that was never stored reads: " << name;
        EXPECT_EQ(got.value(), original->content);
      }
    }
  }
}

TEST(Archive, TableCutInsideItsStreamIsTruncated) {
  // The last byte holds only the end token's tail, which zeros complete as they would; a
  // cut into the record's own tokens is not made good with zeros.
  tk::ArchiveOverrides o;
  o.count = 1;
  o.table = tk::archive_record("name", tk::kArchiveDataStart, 0);
  const Bytes whole = tk::write_archive({}, o);
  EXPECT_TRUE(yf::open_archive(Bytes(whole)).ok());
  EXPECT_TRUE(yf::open_archive(Bytes(whole.begin(), whole.end() - 1)).ok());
  const auto e = open_error(Bytes(whole.begin(), whole.end() - 4));
  EXPECT_EQ(e.kind, Kind::Truncated);
  // A find that may only match at position 0 tests for a prefix. The offset itself is left open.
  EXPECT_EQ(e.display().rfind("archive table: read past end at ", 0), 0u) << e.display();
}

TEST(Archive, PackErrorsPassThrough) {
  const yf::ArchiveError e(yf::PackError::bad_manifest("layer"));
  EXPECT_EQ(e.kind, Kind::Pack);
  EXPECT_EQ(e.display(), "bad pack manifest: layer");
  // The read error sits two wrappers deep, but the chain lists it once after the message: wrapping
  // a pack error adds no text or level of its own.
  const yf::ArchiveError cut(yf::PackError(yf::ReadError::truncated(4)));
  EXPECT_EQ(fmt::format("{:#}", cut), "pack manifest: read past end at 0x4: read past end at 0x4");
}

}  // namespace
