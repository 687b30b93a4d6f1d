#include "yvex_app/videoexport/tool_host.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 16, 33, 50}));
}

TEST(ToolHost, KeyListGivesItsEntriesThenReleasedKeys) {
  ToolHost host;
  host.key_list = std::make_shared<const std::vector<std::uint16_t>>(std::vector<std::uint16_t>{1, 65, 129});
  std::vector<std::uint16_t> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(host.read_input().keys);
  EXPECT_EQ(keys, (std::vector<std::uint16_t>{1, 65, 129, 0, 0, 0}));
  EXPECT_EQ(host.key_index, 6);
  ToolHost fixed;
  fixed.fixed_keys = 8;
  EXPECT_EQ(fixed.read_input(), (yvex_core::InputState{0, 0, 0, 8}));
}

TEST(ToolHost, ExportHostLeavesTheDiskAloneAndStillReadsWholePaths) {
  yvex_testkit::TempDir dir("toolhost-disk");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto host = new_export_tool_host(std::chrono::steady_clock::now());
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  host->create_dir_all("replay");
  host->write_file("score.dat", bytes);
  host->write_file("replay/yvx_01.rpy", bytes);
  EXPECT_FALSE(host->read_file("score.dat"));
  EXPECT_TRUE(host->list_dir("replay").empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::filesystem::current_path(cwd);

  const auto file = dir.path() / "kept.bin";
  std::ofstream(file, std::ios::binary) << "abc";
  EXPECT_EQ(host->read_path(file.string()), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST(ToolHost, StoredDateWinsOverTheClock) {
  ToolHost host;
  host.stored_date = yvex_core::LocalDateTime{2026, 12, 17, 8, 30, 0};
  EXPECT_EQ(host.local_now(), *host.stored_date);
}

}  // namespace
}  // namespace yvex
