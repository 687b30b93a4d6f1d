/*
 * Checks the host that a video export gives the game in place of the real machine. The clock moves
 * only when advance_tool_clock is called, input comes from a key list or a fixed value, and the
 * local time can be pinned. File calls with relative names must come to nothing, while read_path
 * still opens a whole path.
 */
#include "yvex_app/videoexport/tool_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "yvex_testkit/capture.hpp"

namespace yvex {
namespace {

TEST(ToolHost, FixedStepClockCountsSixtiethsOfASecond) {
  auto host = new_export_tool_host(std::chrono::steady_clock::now());
  host->clock.base_ms = 0;
  std::vector<std::uint64_t> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(host->clock_ms());
    advance_tool_clock(*host);
  }
  // Each time is i * 1000 / 60 rounded down: 16.67 gives 16, 33.33 gives 33 and 50 is exact.
  // Adding a whole 16 for each step would already be wrong at the third value, 32.
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 16, 33, 50}));
}

TEST(ToolHost, KeyListGivesItsEntriesThenReleasedKeys) {
  ToolHost host;
  host.key_list = std::make_shared<const std::vector<std::uint16_t>>(std::vector<std::uint16_t>{1, 65, 129});
  std::vector<std::uint16_t> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(host.read_input().keys);
  EXPECT_EQ(keys, (std::vector<std::uint16_t>{1, 65, 129, 0, 0, 0}));
  // The index goes on counting past the three entries, and those later reads give 0.
  EXPECT_EQ(host.key_index, 6);
  ToolHost fixed;
  fixed.fixed_keys = 8;
  EXPECT_EQ(fixed.read_input(), (yvex_core::InputState{0, 0, 0, 8}));
}

// The export's host has no folder: a relative name reaches no file, not even the game's own
// files in the working folder, so the game reads none of the player's and writes nothing.
TEST(ToolHost, ExportHostLeavesTheDiskAloneAndStillReadsWholePaths) {
  yvex_testkit::TempDir dir("toolhost-disk");
  std::ofstream(dir.path() / "yvex.cfg", std::ios::binary) << "cfg";
  std::ofstream(dir.path() / "score.dat", std::ios::binary) << "score";
  // The working folder belongs to the whole process, so it is put back before the results are
  // looked at.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto host = new_export_tool_host(std::chrono::steady_clock::now());
  EXPECT_FALSE(host->files.root);
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  host->create_dir_all("replay");
  host->write_file("score.dat", bytes);
  host->write_file("yvex.cfg", bytes);
  host->write_file("replay/yvx_01.rpy", bytes);
  EXPECT_FALSE(host->read_file("yvex.cfg"));
  EXPECT_FALSE(host->read_file("score.dat"));
  EXPECT_TRUE(host->list_dir("replay").empty());
  EXPECT_TRUE(host->list_dir("").empty());
  std::filesystem::current_path(cwd);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"score.dat", "yvex.cfg"}));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "yvex.cfg"), 3u);
  // A write that got through would have left the three bytes of the array here, not the five of
  // "score".
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "score.dat"), 5u);

  const auto file = dir.path() / "kept.bin";
  std::ofstream(file, std::ios::binary) << "abc";
  EXPECT_EQ(host->read_path(file.string()).value(), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST(ToolHost, StoredDateWinsOverTheClock) {
  ToolHost host;
  host.stored_date = yvex_core::LocalDateTime{2026, 12, 17, 8, 30, 0};
  EXPECT_EQ(host.local_now(), *host.stored_date);
}

}  // namespace
}  // namespace yvex
