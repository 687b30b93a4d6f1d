#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "yvex/new_file.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Its own folder for each test.
struct NewFileDir : yvex_base_tests::TempDir {
  NewFileDir() : TempDir("newfile") {}
};

std::string new_file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> new_file_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(WriteNewFile, WritesAFreeNameAndNeverATakenOne) {
  NewFileDir dir;
  ASSERT_TRUE(yvex::write_new_file(dir.path / "a.rpy", new_file_bytes("new")).ok());
  EXPECT_EQ(new_file_text(dir.path / "a.rpy"), "new");
  // Readable by all, as a file made by open(0644) is, not the temporary's owner-only mode.
  using fs::perms;
  EXPECT_EQ(fs::status(dir.path / "a.rpy").permissions() & perms::all,
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  // A taken name, whether a file or a link (even one that leads nowhere), stays as it is.
  fs::create_symlink(dir.path / "nowhere", dir.path / "link.rpy");
  for (const char* name : {"a.rpy", "link.rpy"}) {
    const auto r = yvex::write_new_file(dir.path / name, new_file_bytes("other"));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), std::errc::file_exists) << name;
  }
  EXPECT_EQ(new_file_text(dir.path / "a.rpy"), "new");
  EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.rpy", "link.rpy"}));
  // A folder that is not there: the error, and nothing made.
  EXPECT_EQ(yvex::write_new_file(dir.path / "gone" / "b.rpy", new_file_bytes("x")).error(),
            std::errc::no_such_file_or_directory);
}

TEST(WriteNewFile, AKilledWriteLeavesOnlyATemporaryThatTheNextCleanRemoves) {
  NewFileDir dir;
  const auto stop_at_place = [](yvex::NewFileStep s) { return s == yvex::NewFileStep::Place; };
  const auto r = yvex::write_new_file(dir.path / "a.rpy", new_file_bytes("half"), stop_at_place);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::errc::operation_canceled);
  auto names = dir.names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(yvex::is_new_file_temporary(names[0])) << names[0];
  EXPECT_TRUE(names[0].starts_with(".a.rpy.yvex-new-")) << names[0];

  // A temporary whose write still runs (its lock held) is left alone; the ended one goes.
  const auto busy = dir.path / ".b.rpy.yvex-new-AbC123";
  std::ofstream(busy) << "busy";
  const int fd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::ofstream(dir.path / ".c.rpy.yvex-new") << "not ours";
  yvex::remove_stale_new_files(dir.path);
  ::close(fd);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{".b.rpy.yvex-new-AbC123", ".c.rpy.yvex-new"}));
}

// A mount without the refusing rename (EINVAL) and, in the last rows, without hard links too.
yvex::NewFileFault lacking(int rename_answer, int link_answer) {
  return [=](yvex::NewFileStep s) {
    if (s == yvex::NewFileStep::Place) return rename_answer;
    if (s == yvex::NewFileStep::Link) return link_answer;
    return 0;
  };
}

TEST(WriteNewFile, AMountWithoutTheRefusingRenameOrLinksStillNeverReplacesAName) {
  struct Case {
    const char* what;
    int rename_answer, link_answer;
  } cases[] = {
      {"no refusing rename", EINVAL, 0},
      {"neither (FUSE)", EINVAL, EPERM},
      {"neither (SMB)", ENOSYS, ENOTSUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewFileDir dir;
    const auto fault = lacking(c.rename_answer, c.link_answer);
    ASSERT_TRUE(yvex::write_new_file(dir.path / "a.rpy", new_file_bytes("new"), {}, fault).ok());
    EXPECT_EQ(new_file_text(dir.path / "a.rpy"), "new");
    using fs::perms;
    EXPECT_EQ(fs::status(dir.path / "a.rpy").permissions() & perms::all,
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    fs::create_symlink(dir.path / "nowhere", dir.path / "link.rpy");
    for (const char* name : {"a.rpy", "link.rpy"}) {
      const auto r = yvex::write_new_file(dir.path / name, new_file_bytes("other"), {}, fault);
      ASSERT_FALSE(r.ok()) << name;
      EXPECT_EQ(r.error(), std::errc::file_exists) << name;
    }
    EXPECT_EQ(new_file_text(dir.path / "a.rpy"), "new");
    EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.rpy", "link.rpy"}));
  }
}

TEST(WriteNewFile, AFailureAfterTheNameIsReservedTakesTheReservationAway) {
  NewFileDir dir;
  const auto lacking_both = lacking(EINVAL, EPERM);
  const auto replace_fails = [&](yvex::NewFileStep s) { return s == yvex::NewFileStep::Replace ? EIO : lacking_both(s); };
  const auto r = yvex::write_new_file(dir.path / "a.rpy", new_file_bytes("x"), {}, replace_fails);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::error_code(EIO, std::generic_category()));
  // A link that fails for another reason is the write's failure, not a missing link.
  const auto link_fails = lacking(EINVAL, EIO);
  const auto l = yvex::write_new_file(dir.path / "b.rpy", new_file_bytes("x"), {}, link_fails);
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.error(), std::error_code(EIO, std::generic_category()));
  EXPECT_TRUE(dir.names().empty());
}

// Holds a file open under an exclusive lock, as a running write holds its files.
struct HeldFile {
  int fd = -1;
  HeldFile(const fs::path& p, std::string_view text) {
    std::ofstream(p) << text;
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  }
  ~HeldFile() { ::close(fd); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
};

TEST(WriteNewFile, AnEmptyReservationLeftByAKillGoesWithItsTemporaryAndNothingElseDoes) {
  NewFileDir dir;
  const auto lacking_both = lacking(EINVAL, EPERM);
  const auto stop_at = [](yvex::NewFileStep at) { return [at](yvex::NewFileStep s) { return s == at; }; };
  // Killed between reserving the name and the rename: the empty name and its temporary.
  auto r = yvex::write_new_file(dir.path / "a.rpy", new_file_bytes("half"), stop_at(yvex::NewFileStep::Replace), lacking_both);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::errc::operation_canceled);
  ASSERT_EQ(dir.names().size(), 2u);
  EXPECT_TRUE(dir.names()[0].starts_with(".a.rpy.yvex-new-")) << dir.names()[0];
  EXPECT_EQ(fs::file_size(dir.path / "a.rpy"), 0u);
  // Killed after linking an empty file, before its temporary name went: the file is in place,
  // its temporary is the same file, and only that second name goes.
  r = yvex::write_new_file(dir.path / "e.rpy", {}, stop_at(yvex::NewFileStep::RemoveTemporary), lacking(EINVAL, 0));
  ASSERT_FALSE(r.ok());
  // An empty file with no temporary of its own, and a full one beside a temporary of its name.
  std::ofstream(dir.path / "empty.rpy") << "";
  std::ofstream(dir.path / "full.rpy") << "data";
  std::ofstream(dir.path / ".full.rpy.yvex-new-ZzZ123") << "data";
  // A running write's reservation and temporary; and a reservation still held by its write
  // beside a temporary that an earlier, killed write of the same name left.
  const HeldFile busy_name(dir.path / "busy.rpy", "");
  const HeldFile busy_temporary(dir.path / ".busy.rpy.yvex-new-AbC123", "busy");
  const HeldFile held_name(dir.path / "held.rpy", "");
  std::ofstream(dir.path / ".held.rpy.yvex-new-XyZ789") << "old";

  yvex::remove_stale_new_files(dir.path);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{".busy.rpy.yvex-new-AbC123", "busy.rpy", "e.rpy", "empty.rpy",
                                                   "full.rpy", "held.rpy"}));
  // The name is free again for the next write.
  ASSERT_TRUE(yvex::write_new_file(dir.path / "a.rpy", new_file_bytes("whole"), {}, lacking_both).ok());
  EXPECT_EQ(new_file_text(dir.path / "a.rpy"), "whole");
}

}  // namespace
