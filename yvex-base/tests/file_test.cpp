#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "yvex/file.hpp"
#include "yvex/text.hpp"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("yvex-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteFileSafely, CreatesParentsReplacesTargetAndLeavesNoTemporary) {
  TempDir dir;
  fs::path target = dir.path / "replay" / "deep" / "score.dat";
  ASSERT_TRUE(yvex::write_file_safely(target, std::string_view("first")).ok());
  ASSERT_TRUE(yvex::write_file_safely(target, std::string_view("second")).ok());
  EXPECT_EQ(slurp(target), "second");
  EXPECT_FALSE(fs::exists(dir.path / "replay" / "deep" / "score.dat.tmp"));
}

TEST(WriteFileSafely, NeverWritesThroughALeftoverTemporaryLink) {
  TempDir dir;
  std::ofstream(dir.path / "elsewhere") << "keep";
  fs::create_symlink(dir.path / "elsewhere", dir.path / "port.cfg.tmp");
  ASSERT_TRUE(yvex::write_file_safely(dir.path / "port.cfg", std::string_view("new")).ok());
  EXPECT_EQ(slurp(dir.path / "elsewhere"), "keep");
  EXPECT_EQ(slurp(dir.path / "port.cfg"), "new");
}

TEST(WriteFileSafely, FailedRenameKeepsTheOldTargetAndRemovesTheTemporary) {
  TempDir dir;
  // A non-empty folder under the target's name cannot be replaced by a file.
  fs::path target = dir.path / "port.cfg";
  fs::create_directories(target / "inside");
  auto r = yvex::write_file_safely(target, std::string_view("new"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_FALSE(fs::exists(dir.path / "port.cfg.tmp"));
}

TEST(WriteFileSafely, ParentThatIsAFileGivesItsError) {
  TempDir dir;
  std::ofstream(dir.path / "blocker") << "x";
  auto r = yvex::write_file_safely(dir.path / "blocker" / "port.cfg", std::string_view("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(slurp(dir.path / "blocker"), "x");
}

TEST(SaveFailures, KeepsTheLastFourNamesAndTheFirstTextPerName) {
  while (yvex::take_save_failure()) {
  }
  for (int i = 0; i < 5; ++i) yvex::note_save_failure("f" + std::to_string(i), "e" + std::to_string(i));
  yvex::note_save_failure("f4", "later text");
  std::vector<yvex::SaveFailure> got;
  while (auto f = yvex::take_save_failure()) got.push_back(*f);
  std::vector<yvex::SaveFailure> want{{"f1", "e1"}, {"f2", "e2"}, {"f3", "e3"}, {"f4", "e4"}};
  EXPECT_EQ(got, want);
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n x \v\f", "x"},
      {"\u3000全角\u3000", "全角"},
      {"\u00a0\u2028v\u205f\u0085", "v"},
      {"\u200bzero-width\u200b", "\u200bzero-width\u200b"},  // no White_Space property
      {"\xff ", "\xff"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(yvex::trim_unicode(c.in), c.out) << c.in;
}

TEST(Text, LossyDecodingReplacesEachBadSequence) {
  EXPECT_EQ(yvex::utf8_lossy("a\xff" "b"), "a\uFFFD" "b");
  EXPECT_EQ(yvex::utf8_lossy("\xe3\x81"), "\uFFFD");         // cut three-byte sequence
  EXPECT_EQ(yvex::utf8_lossy("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
  EXPECT_EQ(yvex::utf8_lossy("ok ✓"), "ok ✓");
  EXPECT_FALSE(yvex::is_valid_utf8("\xc0\x80"));
  EXPECT_TRUE(yvex::is_valid_utf8("日本語"));
}

TEST(Text, DecodesOneCharacterAndEncodesItBack) {
  struct Case {
    std::string_view in;
    char32_t cp;
    std::size_t len;  // 0: not well formed
  } cases[] = {
      {"a", U'a', 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xed\x9f\xbf", 0xD7FF, 3},
      {"\xef\xbf\xbd", 0xFFFD, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xc0\xaf", 0, 0},          // overlong two bytes
      {"\xe0\x9f\xbf", 0, 0},      // overlong three bytes
      {"\xed\xa0\x80", 0, 0},      // surrogate
      {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong four bytes
      {"\xf4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xe3\x81", 0, 0},          // cut short
      {"\x80", 0, 0},              // a lone continuation byte
      {"\xff", 0, 0},
  };
  for (const auto& c : cases) {
    const yvex::Utf8Char d = yvex::decode_utf8_at(c.in, 0);
    EXPECT_EQ(d.len, c.len) << yvex::utf8_lossy(c.in);
    if (c.len == 0) continue;
    EXPECT_EQ(d.cp, c.cp);
    std::string back;
    yvex::append_utf8(back, d.cp);
    EXPECT_EQ(back, c.in);
  }
  EXPECT_EQ(yvex::decode_utf8_at("x日", 1).cp, U'日');
}

}  // namespace
