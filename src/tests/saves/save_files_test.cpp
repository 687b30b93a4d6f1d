/*
 * Runs the folder-backed save store against a real temporary folder and checks listing, size
 * limits, writes, name checks and the rows taken from port.cfg. Each test builds its own rig,
 * plants files directly on disk, then compares what the store returns with what lies in the
 * folder. Planting bypasses the store, so odd objects such as pipes and directories can stand
 * where a save file is expected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "yvex/file.hpp"
#include "yvex_app/saves/save_files.hpp"
#include "yvex_testkit/capture.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void save_files_put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Member order matters: saves and config are built from dir, and files from both. Neither folder
// exists at first, so a test creates what it needs.
struct SaveFilesRig {
  yvex_testkit::TempDir dir{"save-files"};
  fs::path saves = dir.path() / "saves";
  fs::path config = dir.path() / "config";
  yvex::FolderSaveFiles files{saves, yvex::PortDirs{{}, config, std::nullopt}};
};

TEST(SaveFiles, ReplayFolderListsRegularFilesOnly) {
  SaveFilesRig rig;
  save_files_put(rig.saves / "replay" / "a.rpy", "r");
  save_files_put(rig.saves / "replay" / "notes.txt", "t");
  fs::create_directories(rig.saves / "replay" / "sub.rpy");
  // The link points at a regular file and still must not be listed, so the check has to look at
  // the entry itself and not follow it.
  fs::create_symlink(rig.saves / "replay" / "a.rpy", rig.saves / "replay" / "link.rpy");
  ASSERT_EQ(::mkfifo((rig.saves / "replay" / "fifo.rpy").c_str(), 0600), 0);
  auto names = rig.files.list_replay_folder();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.rpy", "notes.txt"}));
  EXPECT_TRUE(yvex::FolderSaveFiles(rig.dir.path() / "none", {}).list_replay_folder().empty());
}

TEST(SaveFiles, ReadsAreBoundedAndNeverBlock) {
  SaveFilesRig rig;
  EXPECT_FALSE(rig.files.read_save_file("score.dat"));
  save_files_put(rig.saves / "yvex.cfg", std::string(4096, 'c'));
  EXPECT_EQ(rig.files.read_save_file("yvex.cfg")->size(), 4096u);
  // 4096 bytes is the last size accepted for yvex.cfg; one byte more gives no value at all, not a
  // shortened one.
  save_files_put(rig.saves / "yvex.cfg", std::string(4097, 'c'));
  EXPECT_FALSE(rig.files.read_save_file("yvex.cfg")) << "larger than the import takes";
  fs::create_directories(rig.saves / "score.dat");
  EXPECT_FALSE(rig.files.read_save_file("score.dat"));
  fs::create_directories(rig.saves / "replay");
  ASSERT_EQ(::mkfifo((rig.saves / "replay" / "f.rpy").c_str(), 0600), 0);
  EXPECT_FALSE(rig.files.read_save_file("replay/f.rpy"));  // returns at once: no writer is waited for
  // A replay far beyond the replay limit is left out without being read (a sparse file).
  {
    std::ofstream(rig.saves / "replay" / "huge.rpy").put('x');
  }
  fs::resize_file(rig.saves / "replay" / "huge.rpy", 3ull << 30);
  EXPECT_FALSE(rig.files.read_save_file("replay/huge.rpy"));
  // The refusal names the file type, not the limit of 10 bytes, although reading /dev/zero would
  // run past any limit.
  EXPECT_EQ(yvex::read_regular_file("/dev/zero", 10).error().kind, yvex::RegularFileError::Kind::NotRegular);
  EXPECT_EQ(yvex::read_regular_file(rig.saves / "replay" / "huge.rpy", 100).error().kind,
            yvex::RegularFileError::Kind::TooLarge);
  EXPECT_EQ(yvex::read_regular_file(rig.saves / "none", 100).error().code, std::errc::no_such_file_or_directory);
}

TEST(SaveFiles, WritesMakeTheReplayFolderAndReportTheirPath) {
  SaveFilesRig rig;
  const Bytes data{1, 2, 3};
  ASSERT_TRUE(rig.files.write_save_file("replay/x.rpy", data).ok());
  EXPECT_EQ(rig.files.read_save_file("replay/x.rpy"), data);
  auto path = rig.files.write_save_file_path("b.zip", data);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), (rig.saves / "b.zip").string());
  // A file cannot take the place of a directory, whatever the permissions, so this write fails
  // even when the tests run as root.
  fs::create_directories(rig.saves / "score.dat" / "in-the-way");
  auto failed = rig.files.write_save_file("score.dat", data);
  ASSERT_FALSE(failed.ok());
  // rfind with position 0 tests for a prefix; the wording after the path is left open.
  EXPECT_EQ(failed.error().rfind((rig.saves / "score.dat").string() + ": ", 0), 0u) << failed.error();
}

TEST(SaveFiles, NamesThatLeaveTheSaveFolderAreRefused) {
  // A colon and a backslash are ordinary characters in POSIX names, yet names holding them are
  // refused here too.
  for (std::string_view name : {"../x", "replay/../x", "/etc/passwd", "C:x", "replay\\x.rpy", "replay//x", "./x", "", "x/"}) {
    EXPECT_FALSE(yvex::is_safe_save_name(name)) << name;
  }
  for (std::string_view name : {"score.dat", "replay/a.rpy", "yvex-saves-backup-2024-03-09_070541.zip"}) {
    EXPECT_TRUE(yvex::is_safe_save_name(name)) << name;
  }
  SaveFilesRig rig;
  auto w = rig.files.write_save_file("../escaped", Bytes{1});
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error(), "../escaped: not a file name of the save folder");
  // From saves, this name would land beside the folder, directly in the rig's temporary one.
  EXPECT_FALSE(fs::exists(rig.dir.path() / "escaped"));
}

TEST(SaveFiles, ExportableRowsFollowTheTable) {
  SaveFilesRig rig;
  EXPECT_EQ(rig.files.exportable_cfg_rows(), "");
  save_files_put(rig.config / "port.cfg", "# comments only\n\n");
  EXPECT_EQ(rig.files.exportable_cfg_rows(), "");
  save_files_put(rig.config / "port.cfg",
                 "volume_master = 50\nlanguage = ja\nvolume_master = 70\nseed = 5\nno_such_key = 3\n");
  // The later volume_master row wins, 70 over 50, and language comes first although the file has
  // it second; seed and the unknown key are dropped.
  EXPECT_EQ(rig.files.exportable_cfg_rows(), "language = ja\nvolume_master = 70\n");
  ASSERT_TRUE(rig.files.write_cfg_rows(std::vector<yvex::SettingChange>{{"language", "en"}}).ok());
  std::ifstream in(rig.config / "port.cfg");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("language = en"), std::string::npos);
  EXPECT_EQ(text.find("seed"), std::string::npos) << "developer lines go on every rewrite";
}

}  // namespace
