/*
 * Drives the export and import commands from start to finish: a scripted file dialog supplies the
 * path, the command works on real folders, and the message line tells the outcome. An installation
 * bundles a configuration and save folder with its own settings store, message and dialog script,
 * and its context passes these to the command. Answers are queued before a command runs; with none
 * queued the dialog counts as cancelled. The wording of the messages is part of what is checked,
 * as it says whether anything was changed and where the backup is.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "yvex_app/saves/saves_commands.hpp"
#include "yvex_app/saves/saves_import.hpp"
#include "yvex_app/shell/save_lock.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/save_files.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;
using Kind = yvex::SavesMessage::Kind;

// Every context made here returns this stamp from its clock, so file names that carry the date or
// time can be written out in the expectations.
const yvex::LocalDateTime kCommandStamp{2024, 3, 9, 7, 5, 41};

// One installation: its configuration folder (port.cfg) and, inside it, its save folder, as the
// program lays them out when no save_dir is set.
struct Installation {
  explicit Installation(const fs::path& root, std::vector<std::string> args = {}) : config(root / "config") {
    fs::create_directories(config);
    dirs.config_dir = config;
    load(std::move(args));
  }
  // Settings from the folder come first and the arguments are laid over them. This runs in the
  // constructor, so the store knows nothing of a port.cfg that a test writes later.
  void load(std::vector<std::string> args = {}) {
    yvex::PortConfig c = yvex::load_settings(yvex::clone_dirs(dirs), env);
    if (!args.empty()) c = yvex::parse_command_line(c, args).value();
    store = yvex::store_from_config(c);
  }
  // The context works on this object's own store, message and dialogs, so it must not outlive the
  // installation; answers queued after it was made are still seen.
  yvex::SavesCommandContext context() {
    yvex::SavesCommandContext c{store, message, import_settings, dialogs};
    c.clock = [] { return kCommandStamp; };
    c.env = env;
    return c;
  }
  fs::path config;
  yvex::PortDirs dirs;
  yvex::EnvLookup env = tk::fake_env({});
  yvex::SettingsStore store;
  yvex::SavesMessage message;
  bool import_settings = false;
  tk::ScriptedDialogs dialogs;
};

// The archive an installation below `root` exports when it holds a fresh score.dat alone.
fs::path export_fresh_scores(const fs::path& root) {
  Installation from(root / "from");
  tk::write_bytes(from.config / "score.dat", tk::score_file(yvex_formats::new_score_data()));
  const fs::path zip = root / "s.zip";
  from.dialogs.answers.push_back(zip);
  auto c = from.context();
  yvex::saves_export_command(c);
  return zip;
}

TEST(SavesCommands, NoSaveFolder) {
  yvex::SettingsStore store = yvex::store_from_config(yvex::new_config());
  // With empty dirs there is no folder to find. Export notices this before it opens a dialog, as
  // the empty asked list shows.
  store.dirs = {};
  yvex::SavesMessage message;
  tk::ScriptedDialogs dialogs;
  yvex::SavesCommandContext c{store, message, false, dialogs};
  c.clock = [] { return kCommandStamp; };
  c.env = tk::fake_env({});
  yvex::saves_export_command(c);
  EXPECT_EQ(message, (yvex::SavesMessage{Kind::Error, "Export failed: no save folder"}));
  EXPECT_TRUE(dialogs.asked.empty());
  tk::TempDir dir("saves-cmd-none");
  const fs::path zip = dir.path() / "in.zip";
  // This byte is no ZIP archive, yet the message is about the folder, so the missing folder is
  // reported ahead of the bad contents.
  tk::write_bytes(zip, Bytes{1});
  dialogs.answers.push_back(zip);
  yvex::saves_import_command(c);
  EXPECT_EQ(message, (yvex::SavesMessage{Kind::Error, "Import failed, nothing changed: no save folder"}));
}

TEST(SavesCommands, CancelledDialogsClearTheLine) {
  tk::TempDir dir("saves-cmd-cancel");
  Installation inst(dir.path());
  inst.message = {Kind::Error, "Export failed: earlier"};
  auto c = inst.context();
  yvex::saves_export_command(c);
  EXPECT_EQ(inst.message, (yvex::SavesMessage{Kind::None, ""}));
  ASSERT_EQ(inst.dialogs.asked.size(), 1u);
  const auto& [kind, dialog] = inst.dialogs.asked[0];
  EXPECT_EQ(kind, tk::DialogAsked::Save);
  EXPECT_EQ(dialog.title, "Export saves…");
  EXPECT_EQ(dialog.file_name, "yvex-saves-2024-03-09.zip");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "zip");
  EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"zip"});
  EXPECT_FALSE(dialog.start_folder);
  inst.message = {Kind::Error, "x"};
  yvex::saves_import_command(c);
  EXPECT_EQ(inst.message.kind, Kind::None);
  EXPECT_EQ(inst.dialogs.asked[1].first, tk::DialogAsked::Open);
  EXPECT_EQ(inst.dialogs.asked[1].second.title, "Import saves…");
  EXPECT_EQ(inst.dialogs.asked[1].second.file_name, "");
}

TEST(SavesCommands, ExportThenImportCarriesTheFilesAcross) {
  tk::TempDir dir("saves-cmd-roundtrip");
  Installation from(dir.path() / "from");
  const Bytes score = tk::score_file(yvex_formats::new_score_data());
  const Bytes replay = tk::saves_replay();
  tk::write_bytes(from.config / "score.dat", score);
  tk::write_bytes(from.config / "yvex.cfg", Bytes(20, 4));
  tk::write_bytes(from.config / "replay" / "yvx_ud01.rpy", replay);
  // Written without spaces around the equals sign; after the import the row reads volume_master =
  // 70, so the settings travel as parsed values and not as raw text.
  tk::write_bytes(from.config / "port.cfg", Bytes{'v', 'o', 'l', 'u', 'm', 'e', '_', 'm', 'a', 's', 't', 'e', 'r', '=', '7', '0', '\n'});
  // The out folder does not exist yet, so export has to create it.
  const fs::path zip = dir.path() / "out" / "saves.zip";
  from.dialogs.answers.push_back(zip);
  auto c = from.context();
  yvex::saves_export_command(c);
  // score.dat, yvex.cfg, the replay and port.cfg make 4. The import below reports 3, because
  // port.cfg is not counted there.
  EXPECT_EQ(from.message, (yvex::SavesMessage{Kind::Info, "4 files saved to " + zip.string()}));
  ASSERT_TRUE(fs::exists(zip));

  // Into an empty installation: no backup.
  Installation to(dir.path() / "to");
  to.import_settings = true;
  to.dialogs.answers.push_back(zip);
  auto ct = to.context();
  yvex::saves_import_command(ct);
  EXPECT_EQ(to.message, (yvex::SavesMessage{Kind::Info, "3 files imported"}));
  EXPECT_EQ(tk::read_bytes(to.config / "score.dat"), score);
  EXPECT_EQ(tk::read_bytes(to.config / "yvex.cfg"), Bytes(20, 4));
  EXPECT_EQ(tk::read_bytes(to.config / "replay" / "yvx_ud01.rpy"), replay);
  EXPECT_EQ(tk::read_text(to.config / "port.cfg"), "volume_master = 70\n");
  // The running store follows the import at once, with port.cfg as the source and nothing marked
  // as changed, since the value already matches the file.
  EXPECT_EQ(yvex::setting_value_text(yvex::find_slot(to.store, "volume_master").current), "70");
  EXPECT_EQ(yvex::find_slot(to.store, "volume_master").source, yvex::ValueSource::PortCfg);
  EXPECT_FALSE(yvex::find_slot(to.store, "volume_master").changed);

  // Again: now there are files to keep first.
  to.dialogs.answers.push_back(zip);
  yvex::saves_import_command(ct);
  const fs::path backup = to.config / "yvex-saves-backup-2024-03-09_070541.zip";
  // The same context runs again, now over the files of the first import; the backup goes into the
  // save folder, and its name ends with the clock's date and time, 07:05:41 as 070541.
  EXPECT_EQ(to.message, (yvex::SavesMessage{Kind::Info, "3 files imported; the previous files are in " + backup.string()}));
  EXPECT_TRUE(fs::exists(backup));
}

// An import that crashed while writing its backup left that backup's temporary, whose
// timestamped name no later write has: the next import removes it, but not one of a writer
// that still runs, nor anything else of the folder.
TEST(SavesCommands, ImportRemovesTheBackupTemporariesOfDeadWriters) {
  tk::TempDir dir("saves-cmd-leftover");
  const fs::path zip = export_fresh_scores(dir.path());
  ASSERT_TRUE(fs::exists(zip));

  Installation to(dir.path() / "to");
  // A child that has exited and been waited for leaves a pid that its process no longer holds.
  // Without waitpid it would stay as a zombie, which still counts as a process, and the leftover
  // could look alive. _exit keeps the child from running the test program's exit handlers.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), live = std::to_string(::getpid());
  const std::string crashed = "yvex-saves-backup-2024-02-01_235959.zip." + dead + "-q7w2e9.tmp";
  // Each of these misses one condition for removal: a dead writer, the backup prefix, a full
  // six-digit time, or the .tmp ending.
  const std::vector<std::string> kept{
      "yvex-saves-backup-2024-02-02_000102.zip." + live + "-q7w2e9.tmp",  // its writer runs
      "yvex-saves-2024-02-01.zip." + dead + "-q7w2e9.tmp",                // not a backup's
      "yvex-saves-backup-2024-02-01_2359.zip." + dead + "-q7w2e9.tmp",    // not a stamp
      "yvex-saves-backup-2024-02-01_235959.zip",
  };
  tk::write_bytes(to.config / crashed, Bytes(581, 1));
  for (const auto& name : kept) tk::write_bytes(to.config / name, Bytes(3, 1));
  to.dialogs.answers.push_back(zip);
  auto ct = to.context();
  yvex::saves_import_command(ct);
  // No backup is mentioned: leftovers and old archives do not count as save files to keep first.
  EXPECT_EQ(to.message, (yvex::SavesMessage{Kind::Info, "1 files imported"}));
  EXPECT_FALSE(fs::exists(to.config / crashed));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(to.config / name)) << name;
}

// Another running copy holds the save folder: the import writes nothing there, not even the
// backup, and says why; once that copy has gone, the same archive imports.
TEST(SavesCommands, ImportIntoASaveFolderAnotherCopyHoldsChangesNothing) {
  tk::TempDir dir("saves-cmd-in-use");
  const fs::path zip = export_fresh_scores(dir.path());
  ASSERT_TRUE(fs::exists(zip));

  Installation to(dir.path() / "to");
  tk::write_bytes(to.config / "score.dat", Bytes(7, 1));
  // This same process plays the other copy, so the lock has to conflict between two holders inside
  // one process. Plain fcntl record locks would not, and the import would go through.
  yvex::SaveLockAttempt other = yvex::lock_save_folder(to.config);
  ASSERT_EQ(other.status, yvex::SaveLockStatus::Held);
  to.dialogs.answers.push_back(zip);
  auto ct = to.context();
  yvex::saves_import_command(ct);
  EXPECT_EQ(to.message.kind, Kind::Error);
  EXPECT_NE(to.message.text.find("is in use by another running copy of yvex: nothing was written there"),
            std::string::npos)
      << to.message.text;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(to.config)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The lock file comes from taking the lock above; a backup or a temporary in this list would
  // mean the import had written without holding the lock.
  EXPECT_EQ(names, (std::vector<std::string>{"score.dat", std::string(yvex::kSaveLockName)}));
  EXPECT_EQ(tk::read_bytes(to.config / "score.dat"), Bytes(7, 1));

  // Replacing the held lock with an empty one releases it, which lets the next import succeed.
  other.lock = yvex::SaveFolderLock();
  to.dialogs.answers.push_back(zip);
  yvex::saves_import_command(ct);
  EXPECT_EQ(to.message.kind, Kind::Info) << to.message.text;
  EXPECT_EQ(tk::read_bytes(to.config / "score.dat"), tk::score_file(yvex_formats::new_score_data()));
}

TEST(SavesCommands, ImportRefusesBeforeReading) {
  tk::TempDir dir("saves-cmd-big");
  Installation inst(dir.path());
  const fs::path big = dir.path() / "big.zip";
  { std::ofstream(big).put('x'); }
  fs::resize_file(big, 300ull << 20);  // sparse: refused by its size, never read
  inst.dialogs.answers.push_back(big);
  auto c = inst.context();
  yvex::saves_import_command(c);
  EXPECT_EQ(inst.message, (yvex::SavesMessage{Kind::Error, "Import failed, nothing changed: larger than 256 MiB"}));
  inst.dialogs.answers.push_back(dir.path() / "missing.zip");
  yvex::saves_import_command(c);
  EXPECT_EQ(inst.message.text, "Import failed, nothing changed: No such file or directory");
  inst.dialogs.answers.push_back(dir.path());
  yvex::saves_import_command(c);
  EXPECT_EQ(inst.message.text, "Import failed, nothing changed: not a regular file");
}

TEST(SavesCommands, RefreshKeepsCommandLineAndUnsavedValues) {
  tk::TempDir dir("saves-cmd-refresh");
  Installation inst(dir.path(), {"--volume-bgm", "30"});
  // This value is set in memory and not saved, so the 5 that the file gives must not overwrite it.
  // volume_bgm is kept for another reason, its command-line source, while scale has neither and
  // takes the file's 3.
  yvex::set_current_value(yvex::find_slot(inst.store, "volume_se"), yvex::SettingValue::of_int(10));
  tk::write_bytes(inst.config / "port.cfg",
               Bytes{'v', 'o', 'l', 'u', 'm', 'e', '_', 'b', 'g', 'm', ' ', '=', ' ', '5', '\n', 'v', 'o', 'l', 'u', 'm', 'e',
                     '_', 's', 'e', ' ', '=', ' ', '5', '\n', 's', 'c', 'a', 'l', 'e', ' ', '=', ' ', '3', '\n'});
  yvex::refresh_store_after_import(inst.store, inst.env);
  EXPECT_EQ(yvex::setting_value_text(yvex::find_slot(inst.store, "volume_bgm").current), "30");
  EXPECT_EQ(yvex::find_slot(inst.store, "volume_bgm").source, yvex::ValueSource::CommandLine);
  EXPECT_EQ(yvex::setting_value_text(yvex::find_slot(inst.store, "volume_se").current), "10");
  EXPECT_EQ(yvex::setting_value_text(yvex::find_slot(inst.store, "scale").current), "3");
}

TEST(SavesCommands, SettingsSwitchOffLeavesPortCfg) {
  tk::TempDir dir("saves-cmd-off");
  Installation from(dir.path() / "from");
  tk::write_bytes(from.config / "port.cfg", Bytes{'s', 'c', 'a', 'l', 'e', ' ', '=', ' ', '3', '\n'});
  const fs::path zip = dir.path() / "s.zip";
  from.dialogs.answers.push_back(zip);
  auto cf = from.context();
  yvex::saves_export_command(cf);
  ASSERT_EQ(from.message.kind, Kind::Info) << from.message.text;
  Installation to(dir.path() / "to");
  to.dialogs.answers.push_back(zip);
  auto ct = to.context();
  yvex::saves_import_command(ct);
  // The archive holds settings alone and the switch is off by default, so the import succeeds with
  // nothing to do; it is not an error.
  EXPECT_EQ(to.message, (yvex::SavesMessage{Kind::Info, "0 files imported"}));
  EXPECT_FALSE(fs::exists(to.config / "port.cfg"));
  EXPECT_EQ(yvex::setting_value_text(yvex::find_slot(to.store, "scale").current), yvex::find_slot(to.store, "scale").entry->default_text);
}

TEST(SavesCommands, AWriteFailingAfterTheBackupIsNotCalledNothingChanged) {
  tk::TempDir dir("saves-cmd-partial");
  Installation from(dir.path() / "from");
  tk::write_bytes(from.config / "score.dat", tk::score_file(yvex_formats::new_score_data()));
  tk::write_bytes(from.config / "replay" / "a.rpy", tk::saves_replay());
  const fs::path zip = dir.path() / "p.zip";
  from.dialogs.answers.push_back(zip);
  auto cf = from.context();
  yvex::saves_export_command(cf);
  Installation to(dir.path() / "to");
  // yvex.cfg gives the import something to back up; without a save file here there would be no
  // backup for the message to name.
  tk::write_bytes(to.config / "yvex.cfg", Bytes{1});
  fs::create_directories(to.config / "replay" / "a.rpy" / "in-the-way");
  to.dialogs.answers.push_back(zip);
  auto ct = to.context();
  yvex::saves_import_command(ct);
  const fs::path backup = to.config / "yvex-saves-backup-2024-03-09_070541.zip";
  EXPECT_EQ(to.message.kind, Kind::Error);
  EXPECT_EQ(to.message.text.rfind("Import stopped partway; some files were replaced: " + (to.config / "replay" / "a.rpy").string() + ": ", 0), 0u)
      << to.message.text;
  EXPECT_NE(to.message.text.find("(the previous files are in " + backup.string() + ")"), std::string::npos);
  // score.dat has already been replaced when the replay fails, so the message must not claim that
  // nothing changed.
  EXPECT_EQ(tk::read_bytes(to.config / "score.dat"), tk::read_bytes(from.config / "score.dat"));
}

}  // namespace
