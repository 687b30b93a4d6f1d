#include <gtest/gtest.h>

#include <fcntl.h>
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
  NewFileDir() : TempDir("yvex-newfile-") {}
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

}  // namespace
