/*
 * Exports one installation's saves to an archive through the launcher's commands, imports them
 * into a second one, and compares the bytes at the far end. File dialogs are scripted: an answer
 * is queued before each command that opens one. Results are read from the launcher's saves_message
 * and from the files on disk. A second import over existing files must first keep them in a
 * backup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/settings/settings.hpp"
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
using Target = yvex::FocusTarget::Kind;

// A launcher over one installation whose configuration folder is also its save folder.
struct LauncherInstallation {
  explicit LauncherInstallation(const fs::path& root) : config(root / "config") {
    fs::create_directories(config);
    dirs.config_dir = config;
  }
  std::unique_ptr<yvex::LauncherState> open() {
    auto s = yvex::launcher_start_state(yvex::load_settings(yvex::clone_dirs(dirs), env));
    // The launcher holds a plain pointer to this object's dialogs, so the installation has to
    // outlive each launcher it opens; the tests declare it first, and it is destroyed last.
    s->dialogs = &dialogs;
    s->env = env;
    return s;
  }
  fs::path config;
  yvex::PortDirs dirs;
  yvex::EnvLookup env = tk::fake_env({});
  tk::ScriptedDialogs dialogs;
};

TEST(LauncherSaves, TheSettingsTabTargetsExportAndImportAnInstallation) {
  tk::TempDir dir("launcher-saves");
  LauncherInstallation from(dir.path() / "from");
  const Bytes score = tk::score_file(yvex_formats::new_score_data());
  const Bytes replay = tk::saves_replay();
  tk::write_bytes(from.config / "score.dat", score);
  tk::write_bytes(from.config / "replay" / "yvx_ud01.rpy", replay);
  const fs::path zip = dir.path() / "out" / "saves.zip";
  from.dialogs.answers.push_back(zip);
  auto exporter = from.open();
  // The command is finished inside the launcher, so no action is handed back for the program to
  // carry out.
  EXPECT_FALSE(yvex::saves_actions(*exporter, {Target::SavesExport}).has_value());
  EXPECT_EQ(exporter->saves_message, (yvex::SavesMessage{Kind::Info, "2 files saved to " + zip.string()}));
  ASSERT_TRUE(fs::exists(zip));

  LauncherInstallation to(dir.path() / "to");
  auto importer = to.open();
  to.dialogs.answers.push_back(zip);
  yvex::saves_actions(*importer, {Target::SavesImport});
  EXPECT_EQ(importer->saves_message, (yvex::SavesMessage{Kind::Info, "2 files imported"}));
  EXPECT_EQ(tk::read_bytes(to.config / "score.dat"), score);
  EXPECT_EQ(tk::read_bytes(to.config / "replay" / "yvx_ud01.rpy"), replay);

  // Again, over the files it brought: those are kept in a backup archive beside them first.
  to.dialogs.answers.push_back(zip);
  yvex::saves_actions(*importer, {Target::SavesImport});
  const std::string kept = "2 files imported; the previous files are in ";
  // An ASSERT, because the next line cuts the prefix off: substr throws if the text is shorter
  // than the position given.
  ASSERT_EQ(importer->saves_message.text.substr(0, kept.size()), kept);
  // The backup's path is taken from the message itself, so it must stand last in the text with
  // nothing after it.
  const fs::path backup = importer->saves_message.text.substr(kept.size());
  EXPECT_EQ(backup.parent_path(), to.config);
  EXPECT_TRUE(fs::is_regular_file(backup));
  EXPECT_EQ(tk::read_bytes(to.config / "score.dat"), score);
}

TEST(LauncherSaves, WithoutDialogsTheCommandsDoNothing) {
  tk::TempDir dir("launcher-saves-nodialogs");
  LauncherInstallation inst(dir.path());
  auto s = inst.open();
  // Replaces the scripted dialogs that open() attached. A null service must be accepted quietly,
  // leaving neither a message nor an error.
  s->dialogs = nullptr;
  yvex::saves_actions(*s, {Target::SavesExport});
  EXPECT_EQ(s->saves_message.kind, Kind::None);
  // The installation's own dialogs were detached, so a request recorded here would mean that the
  // command had reached them by another way.
  EXPECT_TRUE(inst.dialogs.asked.empty());
}

}  // namespace
