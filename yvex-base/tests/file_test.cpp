#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "yvex/file.hpp"
#include "yvex/text.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using yvex_base_tests::TempDir;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The threads this process runs now, as its status file counts them (-1 when unread).
int threads_now() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// What the observers of the two-writer test share (an observer is a plain function).
struct TwoWriters {
  int ready = -1, go = -1;  // the first writer's "stopped at its sync" and "go on" pipe ends
  pid_t first = -1;
  bool stopped = false;
  int first_status = -1;
  fs::path target;
  std::string between;  // the target while the second writer has its temporary open
};
TwoWriters two;

std::error_code stop_at_first_sync(yvex::FileStep step, const fs::path&) {
  if (step != yvex::FileStep::Sync || two.stopped) return {};
  two.stopped = true;
  char c = 1;
  if (::write(two.ready, &c, 1) != 1 || ::read(two.go, &c, 1) != 1) _exit(3);
  return {};
}

std::error_code let_the_first_finish(yvex::FileStep step, const fs::path&) {
  if (step != yvex::FileStep::Write || two.stopped) return {};
  two.stopped = true;
  char c = 1;
  if (::write(two.go, &c, 1) == 1) ::waitpid(two.first, &two.first_status, 0);
  two.between = slurp(two.target);
  return {};
}

TEST(WriteFileSafely, CreatesParentsReplacesTargetAndLeavesNoTemporary) {
  TempDir dir;
  fs::path target = dir.path / "replay" / "deep" / "score.dat";
  ASSERT_TRUE(yvex::write_file_safely(target, std::string_view("first")).ok());
  ASSERT_TRUE(yvex::write_file_safely(target, std::string_view("second")).ok());
  EXPECT_EQ(slurp(target), "second");
  EXPECT_TRUE(temporaries(dir.path / "replay" / "deep").empty());
}

// Two processes save score.dat at once: the first stops before its sync (a slow disk) and
// finishes while the second has its temporary open and still empty. Each moves its own whole
// bytes into place, never the other's.
TEST(WriteFileSafely, TwoWritersAtOnceEachMoveTheirOwnWholeBytes) {
  TempDir dir;
  two = TwoWriters{};
  two.target = dir.path / "score.dat";
  ASSERT_TRUE(yvex::write_file_safely(two.target, std::string_view("old")).ok());
  const std::string first(64 * 1024, 'a'), second(100, 'b');
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // The first writer runs on after fork(), which is sound in a process of one thread alone (a
  // lock another thread held at the fork would stay held in the child): no test here starts one.
  ASSERT_EQ(threads_now(), 1);
  two.first = ::fork();
  ASSERT_GE(two.first, 0);
  if (two.first == 0) {
    two.ready = ready[1];
    two.go = go[0];
    yvex::set_file_step_observer(stop_at_first_sync);
    _exit(yvex::write_file_safely(two.target, first).ok() ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(slurp(two.target), "old");
  two.go = go[1];
  yvex::set_file_step_observer(let_the_first_finish);
  const bool saved = yvex::write_file_safely(two.target, second).ok();
  yvex::set_file_step_observer(nullptr);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(WIFEXITED(two.first_status));
  EXPECT_EQ(WEXITSTATUS(two.first_status), 0);
  EXPECT_EQ(two.between, first);
  EXPECT_EQ(slurp(two.target), second);
  EXPECT_TRUE(temporaries(dir.path).empty());
}

// A crash leaves its temporary behind: the next write of that file removes it, but neither the
// temporary of a writer that still runs nor a file of another name.
TEST(WriteFileSafely, RemovesTheTemporariesOfWritersThatNoLongerRun) {
  TempDir dir;
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string stale = "score.dat." + std::to_string(gone) + "-k3x9q2.tmp";
  const std::string running = "score.dat." + std::to_string(::getpid()) + "-k3x9q2.tmp";
  for (const std::string& name : {stale, running, std::string("score.dat.tmp"), std::string("other.dat.1-abcdef.tmp")}) {
    std::ofstream(dir.path / name) << "half";
  }
  ASSERT_TRUE(yvex::write_file_safely(dir.path / "score.dat", std::string_view("new")).ok());
  std::vector<std::string> want{"other.dat.1-abcdef.tmp", running, "score.dat.tmp"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(temporaries(dir.path), want);
  EXPECT_EQ(slurp(dir.path / "score.dat"), "new");
}

// Names with the time in them are never written twice, so their writers' leftovers go by the
// folder: only temporaries of accepted names whose writer has ended, nothing of another form.
TEST(WriteFileSafely, RemovesDeadWritersTemporariesOfAFamilyOfNames) {
  TempDir dir;
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), live = std::to_string(::getpid());
  const std::vector<std::string> removed{"backup-1.zip." + dead + "-k3x9q2.tmp", "backup-2.a.zip." + dead + "-000000.tmp"};
  const std::vector<std::string> kept{
      "backup-3.zip." + live + "-k3x9q2.tmp",   // a running writer's
      "other.zip." + dead + "-k3x9q2.tmp",      // a name not accepted
      "backup-4.zip." + dead + "-K3X9Q2.tmp",   // not letters of ours
      "backup-5.zip." + dead + "-k3x9q.tmp",    // five letters
      "backup-6.zip." + dead + "k3x9q2.tmp",    // no dash
      "backup-7.zip.0-k3x9q2.tmp",              // no process
      "backup-8.zip." + dead + "-k3x9q2.tmp.x",
      "backup-9.zip",
  };
  for (const auto& name : removed) std::ofstream(dir.path / name) << "half";
  for (const auto& name : kept) std::ofstream(dir.path / name) << "half";
  const std::string folder = "backup-10.zip." + dead + "-k3x9q2.tmp";
  fs::create_directory(dir.path / folder);
  yvex::remove_dead_writers_temporaries(dir.path, [](std::string_view name) {
    return name.starts_with("backup-") && name.ends_with(".zip");
  });
  std::vector<std::string> want = kept;
  want.push_back(folder);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir.names(), want);
}

// A failed step removes the write's temporary and keeps the old target.
TEST(WriteFileSafely, AFailedSyncKeepsTheOldTarget) {
  TempDir dir;
  const fs::path target = dir.path / "score.dat";
  ASSERT_TRUE(yvex::write_file_safely(target, std::string_view("old")).ok());
  yvex::set_file_step_observer([](yvex::FileStep step, const fs::path&) {
    return step == yvex::FileStep::Sync ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  auto r = yvex::write_file_safely(target, std::string_view("new"));
  yvex::set_file_step_observer(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::errc::no_space_on_device);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_TRUE(temporaries(dir.path).empty());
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
  EXPECT_TRUE(temporaries(dir.path).empty());
}

TEST(WriteFileSafely, ParentThatIsAFileGivesItsError) {
  TempDir dir;
  std::ofstream(dir.path / "blocker") << "x";
  auto r = yvex::write_file_safely(dir.path / "blocker" / "port.cfg", std::string_view("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(slurp(dir.path / "blocker"), "x");
}

// A file's head is read without the rest: a longer file gives the count, a shorter one all it
// holds; a FIFO is refused at once rather than waited on, an absent file gives the system's error.
TEST(ReadRegularFileHead, GivesTheFirstBytesOfRegularFilesOnly) {
  TempDir dir("head");
  std::ofstream(dir.path / "long", std::ios::binary) << "RIFF1234sfbk and the rest";
  std::ofstream(dir.path / "short", std::ios::binary) << "RIF";
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  const auto head = [](const fs::path& p) {
    auto r = yvex::read_regular_file_head(p, 12);
    return r.ok() ? std::string(r.value().begin(), r.value().end()) : std::string("error");
  };
  EXPECT_EQ(head(dir.path / "long"), "RIFF1234sfbk");
  EXPECT_EQ(head(dir.path / "short"), "RIF");
  EXPECT_EQ(yvex::read_regular_file_head(dir.path / "fifo", 12).error().kind, yvex::RegularFileError::Kind::NotRegular);
  EXPECT_EQ(yvex::read_regular_file_head(dir.path, 12).error().kind, yvex::RegularFileError::Kind::NotRegular);
  EXPECT_EQ(yvex::read_regular_file_head(dir.path / "none", 12).error().code, std::errc::no_such_file_or_directory);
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
