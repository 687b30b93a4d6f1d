/*
 * Checks the file store against real folders: a test points a FileStore at a TempDir, at a plain
 * file or at nothing, and compares what the store functions answer with what is on disk. Failed
 * writes are seen through the log and through take_save_failure, whose queue belongs to no store
 * and so is shared between tests. Tests that make writes fail empty that queue before or after
 * their own writes, or entries of one test could turn up in another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "yvex/file.hpp"
#include "yvex_app/shell/file_store.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FileStore, ListingsFollowThePatternAndHideTemporaryFiles) {
  yvex_testkit::TempDir dir("store-list");
  fs::create_directories(dir.path() / "replay");
  for (auto n : {"yvx_ud01.rpy", "yvx_ud02.rpy.tmp", "other.rpy"}) touch(dir.path() / "replay" / n);
  const FileStore store{dir.path()};
  // The pattern may stop in the middle of a name. yvx_ud02.rpy.tmp matches it too and is left out
  // as temporary; the names that come back keep their folder part.
  EXPECT_EQ(file_store_list(store, "replay/yvx_ud"), std::vector<std::string>{"replay/yvx_ud01.rpy"});
  EXPECT_EQ(sorted(file_store_list(store, "replay/")),
            (std::vector<std::string>{"replay/other.rpy", "replay/yvx_ud01.rpy"}));
  EXPECT_TRUE(file_store_list(store, "missing/").empty());
  EXPECT_TRUE(file_store_list(FileStore{}, "replay/").empty());
}

TEST(FileStore, WritesCreateFoldersAndLeaveNoTemporaryFile) {
  yvex_testkit::TempDir dir("store-write");
  const FileStore store{dir.path()};
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  file_store_write(store, "replay/yvx_ud01.rpy", bytes);
  file_store_write(store, "score.dat", bytes);
  EXPECT_TRUE(fs::exists(dir.path() / "replay/yvx_ud01.rpy"));
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  EXPECT_EQ(file_store_read(store, "score.dat"), bytes);
}

TEST(FileStore, NamesFromTheGameStayInsideTheFolder) {
  yvex_testkit::TempDir dir("store-names");
  yvex_testkit::LogCapture log("warn");
  // The root lies one level down, so a name that climbs out would land in the TempDir, where the
  // test can look: "../escape" and "replay/../../escape" both lead to the same file beside
  // "inner".
  const FileStore store{dir.path() / "inner"};
  fs::create_directories(dir.path() / "inner");
  const std::vector<std::uint8_t> bytes{9};
  for (auto n : {"/etc/x", "../escape", "replay/../../escape", ""}) {
    EXPECT_FALSE(store_name_ok(n)) << n;
    file_store_write(store, n, bytes);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
  EXPECT_FALSE(file_store_read(store, "../inner/x"));
  EXPECT_TRUE(store_name_ok("replay/yvx_ud01.rpy"));
  while (take_save_failure()) {
  }
}

TEST(FileStore, FailedWritesAreLoggedAndQueuedOncePerName) {
  yvex_testkit::TempDir dir("store-fail");
  yvex_testkit::LogCapture log("warn");
  while (take_save_failure()) {
  }
  touch(dir.path() / "file");
  const FileStore store{dir.path() / "file"};  // the root is a file: every write fails
  const std::vector<std::uint8_t> bytes{1};
  // Six failures give six log entries but four queued names: the second "e" adds none, and of the
  // five different names the oldest, "a", is dropped.
  for (auto n : {"a", "b", "c", "d", "e", "e"}) file_store_write(store, n, bytes);
  EXPECT_EQ(log.count(": "), 6u);
  std::vector<std::string> names;
  while (auto f = take_save_failure()) names.push_back(f->name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "d", "e"}));
}

TEST(FileStore, WithoutARootNothingHappens) {
  // Captured from trace up, so that even the least message would show: a store without a root is
  // silent and its writes are no failures.
  yvex_testkit::LogCapture log("trace");
  const FileStore store{};
  file_store_write(store, "score.dat", std::vector<std::uint8_t>{1});
  file_store_create_dir(store, "replay");
  EXPECT_FALSE(file_store_read(store, "score.dat"));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
