/*
 * Checks which save files an export picks up, in what order and with what bytes. Each test fills a
 * FakeSaveFiles, hands it to export_saves and compares the entries that come back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yvex_app/saves/saves_export.hpp"
#include "yvex_testkit/save_files.hpp"

namespace {

namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> export_names(const std::vector<yvex::SavesEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

TEST(SavesExport, EntriesInArchiveOrder) {
  tk::FakeSaveFiles files;
  const Bytes replay = tk::saves_replay();
  files.files["score.dat"] = Bytes{1};
  for (const char* n : {"b.rpy", "A.rpy", "a.rpy", "x.RPY", "c.txt", ".d.rpy"}) files.files[std::string("replay/") + n] = replay;
  // The listing is unsorted and names a.rpy twice. The export must give it once, drop c.txt and
  // the dot file, and sort by byte value, so A (0x41) comes before a (0x61).
  files.replay_order = std::vector<std::string>{"b.rpy", "A.rpy", "a.rpy", "x.RPY", "c.txt", ".d.rpy", "a.rpy"};
  files.cfg_rows = "language = ja\n";
  const auto entries = yvex::export_saves(files);
  EXPECT_EQ(export_names(entries), (std::vector<std::string>{"score.dat", "replay/A.rpy", "replay/a.rpy", "replay/b.rpy",
                                                             "replay/x.RPY", "port.cfg"}));
  EXPECT_EQ(entries.front().bytes, Bytes{1}) << "score.dat is exported as it is";
  EXPECT_EQ(entries.back().bytes, Bytes({'l', 'a', 'n', 'g', 'u', 'a', 'g', 'e', ' ', '=', ' ', 'j', 'a', '\n'}));
}

TEST(SavesExport, OnlyReplaysThatReadAsReplays) {
  tk::FakeSaveFiles files;
  Bytes bad_sum = tk::saves_replay();
  // One flipped bit inside the replay is enough to leave it out of the export.
  bad_sum[150] ^= 1;
  Bytes bad_magic = tk::saves_replay();
  bad_magic[0] ^= 0xff;
  files.files["replay/slow.rpy"] = tk::saves_replay(true);
  files.files["replay/sum.rpy"] = bad_sum;
  files.files["replay/magic.rpy"] = bad_magic;
  // Two arbitrary bytes will do here: unlike a replay, yvex.cfg is exported without a look at its
  // contents.
  files.files["yvex.cfg"] = Bytes{9, 9};
  EXPECT_EQ(export_names(yvex::export_saves(files)), (std::vector<std::string>{"yvex.cfg", "replay/slow.rpy"}));
}

TEST(SavesExport, EmptyInstallationGivesNothing) {
  tk::FakeSaveFiles files;
  EXPECT_TRUE(yvex::export_saves(files).empty());
}

}  // namespace
