// What a player does on the Language page: Show the languages lists the patch server's
// German, Download installs it (the game then mounts the pack and draws its dialogue), Remove
// takes it away again. A launcher with its GUI context driven by keys, over the loopback
// patch server; the program itself is started where its path is given (YVEX_PROGRAM).
#include <SDL2/SDL.h>

#include <chrono>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <yvex_core/task.hpp>
#include <yvex_testkit/world.hpp>

#include "../launcher/launcher_rig.hpp"
#include "translation_rig.hpp"
#include "yvex_app/launcher/translations.hpp"
#include "yvex_app/packs/mount.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
namespace fs = std::filesystem;

namespace {

struct PanelDriver {
  yvex_launcher_rig::LauncherRig& launcher;

  TranslationJob record() const { return pack_job_state(launcher.s->translations->job); }
  bool has(const FocusTarget& t) const {
    return std::find(launcher.s->targets.begin(), launcher.s->targets.end(), t) != launcher.s->targets.end();
  }
  // The target is focused by keys and Enter pressed on it.
  void press(const FocusTarget& t) {
    launcher.pass();
    ASSERT_TRUE(has(t)) << focus_target_debug(t);
    launcher.s->focus_mode = FocusMode::Keys;
    launcher.s->focus = t;
    launcher.key(SDL_SCANCODE_RETURN);
    launcher.pass();
  }
  // Frames until the record's job has ended; while it runs each frame asks for the next one
  // within 150 ms.
  TranslationJob until_ended() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
      launcher.s->wants_frame_in.reset();
      launcher.pass();
      const TranslationJob j = record();
      if (!j.running) {
        launcher.pass();  // the settings tab's rescan of the installed packs
        return j;
      }
      EXPECT_TRUE(launcher.s->wants_frame_in && *launcher.s->wants_frame_in <= 0.15);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the job did not end";
    return record();
  }
};

PortConfig panel_config(const fs::path& config_dir) {
  PortConfig config = new_config();
  apply_defaults(config);
  config.dirs.config_dir = config_dir;
  config.language = UiLanguage::English;
  config.game_text = "de";
  return config;
}

std::string panel_program_log(const yvex_translation_rig::TranslationRig& rig, const fs::path& config_dir,
                              const char* program, std::string_view name, std::string_view wanted) {
  const fs::path xdg = rig.dir.path() / fmt::format("xdg-{}", name);
  fs::create_directories(xdg);
  if (!fs::exists(xdg / "yvex")) fs::create_directory_symlink(config_dir, xdg / "yvex");
  return yvex_translation_rig::program_log_until(
      program, rig.game, rig.dir.path() / fmt::format("{}.txt", name),
      {"HOME=" + rig.dir.path().string(), "XDG_CONFIG_HOME=" + xdg.string(), "YVEX_GAME_TEXT=de", "YVEX_LAUNCHER=off",
       "YVEX_LOG=info"},
      wanted);
}

}  // namespace

TEST(TranslationsPanelProgram, ShowDownloadPlayAndRemoveAGermanPack) {
  yvex_translation_rig::TranslationRig rig("panel-program");
  yvex_launcher_rig::LauncherRig launcher(yvex_launcher_rig::LauncherRigSetup{"panel-launcher", rig.game, false, {}});
  ASSERT_TRUE(launcher.s->translations);
  launcher.s->translations->server = rig.choice;
  const fs::path config_dir = launcher.s->translations->config_folder;
  PanelDriver panel{launcher};

  // Show the languages: the server's list in the record, lang_de offered for download.
  panel.press({FocusTarget::Kind::Action, "tr_load", 0});
  TranslationJob j = panel.until_ended();
  ASSERT_TRUE(j.server_list) << translation_job_line(UiLanguage::English, j).text;
  ASSERT_EQ(j.server_list->size(), 1u);
  EXPECT_EQ(j.server_list->front().id, "lang_de");

  // Download on its row: the job runs to Installed and the panel says so.
  panel.press({FocusTarget::Kind::Pack, "tr_install", 1000});
  j = panel.until_ended();
  ASSERT_TRUE(j.outcome);
  const auto* installed = std::get_if<JobOutcome::Installed>(&j.outcome->v);
  ASSERT_TRUE(installed) << translation_job_line(UiLanguage::English, j).text;
  EXPECT_EQ(translation_job_line(UiLanguage::English, j).text,
            fmt::format("de installed: {}% translated", one_decimal(installed->percent)));
  ASSERT_EQ(launcher.s->installed_packs.size(), 1u);
  EXPECT_TRUE(launcher.s->installed_packs[0].managed);
  EXPECT_TRUE(panel.has({FocusTarget::Kind::Pack, "tr_update", 1000}));  // its server row now updates

  // The game of those folders mounts the pack and draws the patch's dialogue line.
  const PortConfig config = panel_config(config_dir);
  auto session_pack = mount_session_pack(config, nullptr);
  ASSERT_TRUE(session_pack);
  EXPECT_EQ(session_pack->id, "lang_de");
  const std::string line = yvex_translation_rig::pack_dialogue_drawn(session_pack);
  EXPECT_TRUE(line.starts_with("Zeile ")) << line;

  const char* program = std::getenv("YVEX_PROGRAM");
  const std::string mounted = "pack lang_de (de) mounted: ";
  if (program) {
    const std::string log = panel_program_log(rig, config_dir, program, "installed", mounted);
    EXPECT_NE(log.find(mounted), std::string::npos) << log;
  }

  // Remove: the pack goes, and the next start mounts nothing.
  panel.press({FocusTarget::Kind::Pack, "tr_remove", 0});
  j = panel.until_ended();
  ASSERT_TRUE(j.outcome);
  EXPECT_EQ(j.outcome->v, (JobOutcome{JobOutcome::Removed{"de"}}.v));
  EXPECT_EQ(translation_job_line(UiLanguage::English, j).text, "de removed");
  EXPECT_TRUE(launcher.s->installed_packs.empty());
  EXPECT_FALSE(fs::exists(config_dir / "packs" / "lang_de"));
  EXPECT_FALSE(mount_pack(config));
  if (program) {
    const std::string none = "game_text de: no such pack installed";
    const std::string log = panel_program_log(rig, config_dir, program, "removed", none);
    EXPECT_NE(log.find(none), std::string::npos) << log;
    EXPECT_EQ(log.find(mounted), std::string::npos) << log;
  }
}
