// A pack built from a local copy of a translation chain is the pack the game mounts and draws.
#include <fstream>

#include <gtest/gtest.h>

#include <yvex_core/player.hpp>
#include <yvex_core/task.hpp>
#include <yvex_testkit/archive_writer.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/font_writer.hpp>
#include <yvex_testkit/patch_repo.hpp>
#include <yvex_testkit/patch_writer.hpp>
#include <yvex_testkit/render.hpp>
#include <yvex_testkit/synthetic_game.hpp>
#include <yvex_testkit/world.hpp>
#include <yvex_vantry/build.hpp>

#include "translation_rig.hpp"
#include "yvex_app/packs/mount.hpp"
#include "yvex_app/translations/import_probes.hpp"
#include "yvex_app/translations/job.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
namespace fs = std::filesystem;

namespace {

// Sharing the rig's spec matters because the keys of the texts built here must match those of the
// world drawn at the end.
tk::SyntheticGameSpec import_pack_spec() { return yvex_translation_rig::translation_game_spec(); }

TEST(ImportPack, ABuiltPackMountsWithItsTextsImagesAndFontsAndTheWorldDrawsIt) {
  tk::TempDir dir("import-pack");
  // The game data as the import reads it.
  std::vector<tk::ArchiveFileInput> files;
  for (auto& [name, bytes] : tk::synthetic_game_data_files(import_pack_spec())) files.push_back({name, bytes, 0});
  auto vanilla = yvex_vantry::read_vanilla_texts("yvex.dat", tk::write_archive(files));
  ASSERT_TRUE(vanilla) << vanilla.error().chain();

  // A local copy of the chain: a base patch and the language patch with dialogue, a picture
  // and a font.
  tk::PatchFolderBuilder base{{"base_patch", {}, true}};
  base.add("stringdefs.js", "{}");
  tk::PatchFolderBuilder lang{{"lang_de", {}, true}};
  // Each dialogue line gains a known start and end. "Zeile " is what later tells a pack text from
  // the game's own, both in the mounted table and in the drawn line.
  const auto jdiffs = tk::translated_dialogue_jdiffs(*vanilla, "Zeile ", " Übersetzt");
  ASSERT_FALSE(jdiffs.empty());
  for (const auto& [name, text] : jdiffs) lang.add(name, text);
  // 8 by 8 pixels of four bytes each, 256 bytes in all, every one 120.
  const auto logo = tk::encode_png(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 120));
  lang.add("yvex/data/title/logo.png", logo);
  const auto chain = tk::write_patch_chain(dir.path() / "vantry", {base.spec, lang.spec});
  // The glyphs cover every letter of the added "Zeile" and "Übersetzt", plus the digits.
  auto font_spec = tk::box_font(U"Zeil0123456789Übrstz");
  // In the OpenType name table, id 1 is the family name and id 13 the licence text.
  font_spec.names = {tk::windows_name(1, "Pack Sans"), tk::windows_name(13, "SIL Open Font License 1.1")};
  const auto font_bytes = tk::write_font(font_spec);
  const auto font_path = dir.path() / "vantry" / "fonts" / "pack sans.ttf";
  fs::create_directories(font_path.parent_path());
  // The unnamed stream closes at the end of this statement, so the whole font is on disk before
  // the build starts. Binary mode keeps the bytes exact for the comparison further down.
  std::ofstream(font_path, std::ios::binary).write(reinterpret_cast<const char*>(font_bytes.data()),
                                                   static_cast<std::streamsize>(font_bytes.size()));
  yvex_vantry::FontDeclarations fonts;
  fonts.fonts = {{"root/lang_de", "fonts/pack sans.ttf", "downloaded", font_path}};

  const auto config_dir = dir.path() / "config";
  const auto build_dir = config_dir / "packs" / ".lang_de.new";
  JobContext ctx(new_translation_job());
  auto built = yvex_vantry::build_pack("lang_de", "Deutsch", chain, fonts, *vanilla, build_dir, ctx,
                                       {importer_probes(), yvex_vantry::default_importer_settings(), ""});
  ASSERT_TRUE(built) << built.error().chain();
  EXPECT_NE(pack_job_state(ctx.job()).status.find("on top of base_patch"), std::string::npos);
  // The build goes to a dotted sibling and takes its final name only once it has succeeded. Both
  // names share one parent folder, so this is a plain rename, and it has to come before the mount.
  fs::rename(build_dir, config_dir / "packs" / "lang_de");

  PortConfig config = new_config();
  apply_defaults(config);
  config.dirs.config_dir = config_dir;
  // Interface language and game text are separate settings: with an English interface, "de" still
  // has to select the pack whose id is lang_de.
  config.language = UiLanguage::English;
  config.game_text = "de";
  // The capture must exist before the mount, or the info line checked below would be missed.
  tk::LogCapture logs("info");
  auto pack = mount_pack(config);
  ASSERT_TRUE(pack);
  EXPECT_TRUE(pack->warnings.empty());
  EXPECT_EQ(pack->id, "lang_de");
  EXPECT_EQ(pack->language, "de");
  // The text count comes from the build's own result, so builder, log line and mounted table must
  // all agree on it.
  EXPECT_TRUE(logs.contains(fmt::format("pack lang_de (de) mounted: {} texts, 1 images, 1 pack fonts", built->texts)))
      << fmt::format("{}", fmt::join(logs.messages(), "\n"));
  // The texts are the converted tables', the picture and the font the chain's own.
  EXPECT_EQ(pack->texts.size(), built->texts);
  std::size_t lines = 0;
  for (const auto& [key, text] : pack->texts.items()) {
    if (key.starts_with("msg/")) {
      EXPECT_TRUE(text.starts_with("Zeile ")) << key;
      // Counted so that the prefix check cannot pass merely because no key starts with "msg/".
      ++lines;
    }
  }
  EXPECT_GT(lines, 0u);
  ASSERT_EQ(pack->fonts.size(), 1u);
  EXPECT_EQ(pack->fonts[0], font_bytes);
  EXPECT_EQ(yvex_out::pack_image_count(*pack), 1u);

  // A headless world of the same game draws a dialogue line whose key the pack holds.
  auto session_pack = mount_session_pack(config, nullptr);
  ASSERT_TRUE(session_pack);
  // The prefix exists only in the patch, so finding it here shows that the drawn line came from
  // the pack.
  EXPECT_TRUE(yvex_translation_rig::pack_dialogue_drawn(session_pack).starts_with("Zeile "));
}

}  // namespace
