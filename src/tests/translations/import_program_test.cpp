// The program itself, started on a configuration folder holding an imported pack, mounts it.
// Runs only where the program's path is given (the ProgramImportPack test, under xvfb-run).
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/export_replay.hpp>
#include <yvex_testkit/patch_writer.hpp>
#include <yvex_vantry/build.hpp>

#include "translation_rig.hpp"
#include "yvex_app/translations/import_probes.hpp"
#include "yvex_app/translations/job.hpp"

namespace tk = yvex_testkit;
namespace fs = std::filesystem;

namespace {

TEST(ImportPackProgram, TheProgramLogsTheImportedPackMounted) {
  const char* program = std::getenv("YVEX_PROGRAM");
  if (!program) GTEST_SKIP() << "YVEX_PROGRAM names no program";
  tk::TempDir dir("import-program");
  auto game = tk::write_export_replay_game(dir.path(), 10);
  ASSERT_TRUE(game) << game.error().chain();
  auto data = tk::read_bytes(game->folder / "yvex.dat");
  ASSERT_FALSE(data.empty());
  auto vanilla = yvex_vantry::read_vanilla_texts("yvex.dat", std::move(data));
  ASSERT_TRUE(vanilla) << vanilla.error().chain();

  std::vector<tk::JdiffEntry> entries;
  std::string stem;
  for (std::size_t row = 0; row < vanilla->msg_files.size() && stem.empty(); ++row) {
    if (!vanilla->msg_files[row]) continue;
    stem = yvex_out::MSG_STEMS[row];
    const auto& msg = *vanilla->msg_files[row];
    for (const auto& box : yvex_vantry::scan_dialogue_boxes(msg.data, msg.entries[0]).boxes) {
      entries.push_back({"0", {{box.key, {"Hallo"}}}});
    }
  }
  ASSERT_FALSE(stem.empty());
  tk::PatchFolderBuilder lang{{"lang_de", {}, true}};
  lang.add(fmt::format("yvex/{}.dat.jdiff", stem), tk::dialogue_jdiff(entries));
  const auto chain = tk::write_patch_chain(dir.path() / "vantry", {lang.spec});
  const auto xdg = dir.path() / "xdg";
  const auto packs = xdg / "yvex" / "packs";
  yvex::JobContext ctx(yvex::new_translation_job());
  auto built = yvex_vantry::build_pack("lang_de", "Deutsch", chain, {}, *vanilla, packs / ".lang_de.new", ctx,
                                       {yvex::importer_probes(), yvex_vantry::default_importer_settings(), ""});
  ASSERT_TRUE(built) << built.error().chain();
  fs::rename(packs / ".lang_de.new", packs / "lang_de");

  // A game started on that configuration folder mounts the pack at its boot; it is ended by
  // SIGTERM once it has said so (or has ended by itself, or two minutes have passed).
  const auto log = dir.path() / "stderr.txt";
  const std::string wanted = fmt::format("pack lang_de (de) mounted: {} texts, 0 images, 0 pack fonts", built->texts);
  const std::string text = yvex_translation_rig::program_log_until(
      program, game->folder, log,
      {"HOME=" + dir.path().string(), "XDG_CONFIG_HOME=" + xdg.string(), "YVEX_GAME_TEXT=de", "YVEX_LAUNCHER=off",
       "YVEX_LOG=info"},
      wanted);
  EXPECT_NE(text.find(wanted), std::string::npos) << text;
  EXPECT_EQ(text.find("[WARN yvex::packs]"), std::string::npos) << text;
}

}  // namespace
