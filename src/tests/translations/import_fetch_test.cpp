// A language fetched from a patch server over TLS becomes a pack the game mounts, and a second
// fetch asks only for the chain's documents.
#include <set>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <yvex_testkit/archive_writer.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/font_writer.hpp>
#include <yvex_testkit/https_server.hpp>
#include <yvex_testkit/patch_repo.hpp>
#include <yvex_testkit/render.hpp>
#include <yvex_testkit/synthetic_game.hpp>
#include <yvex_vantry/build.hpp>
#include <yvex_vantry/manage.hpp>

#include "yvex_app/packs/mount.hpp"
#include "yvex_app/translations/import_probes.hpp"
#include "yvex_app/translations/job.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
namespace fs = std::filesystem;

namespace {

TEST(ImportFetch, AFetchedLanguageBuildsAPackThatMountsAndIsNotFetchedTwice) {
  tk::TempDir dir("import-fetch");
  tk::SyntheticGameSpec spec;
  spec.stages = {0};
  std::vector<tk::ArchiveFileInput> files;
  for (auto& [name, bytes] : tk::synthetic_game_data_files(spec)) files.push_back({name, bytes, 0});
  // The original texts are used twice: to write the server's dialogue patches, and later as the
  // base the pack is built on.
  auto vanilla = yvex_vantry::read_vanilla_texts("yvex.dat", tk::write_archive(files));
  ASSERT_TRUE(vanilla) << vanilla.error().chain();

  // The server: a base patch and the German language patch with one dialogue file per MSG
  // file, a picture and a declared font.
  tk::PatchRepoSpec repo{.id = "root"};
  tk::RepoPatch base{.id = "base_yvex"};
  base.add("stringdefs.js", "{}");
  // The dependency is what makes the base patch part of the chain, so its documents are fetched
  // although only the language is asked for.
  tk::RepoPatch de{.id = "lang_de", .title = "Deutsch", .dependencies = {"base_yvex"}};
  for (const auto& [name, text] : tk::translated_dialogue_jdiffs(*vanilla, "Zeile ")) de.add(name, text);
  de.add("yvex/data/title/logo.png", tk::encode_png(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 120)));
  // Covers the letters of the translated word \"Zeile\" and the digits, which are the characters
  // the lines' prefix and numbers need.
  auto font_spec = tk::box_font(U"Zeil0123456789");
  // In a font's name table, id 1 is the family name and id 13 the licence description.
  font_spec.names = {tk::windows_name(1, "Pack Sans"), tk::windows_name(13, "SIL Open Font License 1.1")};
  de.add("Pack Sans.ttf", tk::write_font(font_spec));
  de.fonts = {"Pack Sans.ttf"};
  repo.patches = {base, de};
  tk::HttpsServer server;
  tk::mount_patch_repo(server, "/root/", repo);

  auto options = yvex_vantry::patch_client_options();
  options.server_base = server.url("/root/");
  options.root_repository = "root";
  // The client gets the test server's own CA certificate, so TLS verification can succeed without
  // any system certificate.
  options.ca_pem = server.ca_pem();
  auto client = yvex_vantry::default_patch_servers(options);
  JobContext ctx(new_translation_job());
  auto id = yvex_vantry::patch_id_for_language("de");
  ASSERT_TRUE(id);
  const fs::path config_dir = dir.path() / "config";
  auto chain = yvex_vantry::fetch_translation_chain(*client, *id, config_dir / "vantry", ctx);
  ASSERT_TRUE(chain) << chain.error().chain();
  // Only the prefix is checked, because the copy lies in a folder of its own below the language's.
  EXPECT_TRUE(chain->cache_dir.native().starts_with((config_dir / "vantry" / "lang_de").native()));

  // Only the chain's documents and the language patch's files and font were asked for.
  std::set<std::string> expected = {"/root/lang_de/patch.js", "/root/lang_de/files.js", "/root/base_yvex/patch.js",
                                    "/root/base_yvex/files.js", "/root/lang_de/Pack%20Sans.ttf"};
  // The font is listed by hand above because its space becomes %20 in the request path. The base
  // patch's stringdefs.js is left out on purpose: only that patch's two documents are expected.
  for (const auto& f : de.files)
    if (f.name != "Pack Sans.ttf") expected.insert("/root/lang_de/" + f.name);
  std::set<std::string> asked;
  for (const auto& r : server.requests()) asked.insert(r.path);
  EXPECT_EQ(asked, expected);
  const std::size_t first_requests = server.request_count();
  // The set above hides repeats, so the count is compared too: equal numbers mean that no path was
  // asked for twice.
  EXPECT_EQ(first_requests, expected.size());

  const fs::path build_dir = config_dir / "packs" / ".lang_de.new";
  auto built = yvex_vantry::build_pack(*id, chain->title, chain->patch_dirs, chain->fonts, *vanilla, build_dir, ctx,
                                       {importer_probes(), yvex_vantry::default_importer_settings(), ""});
  ASSERT_TRUE(built) << built.error().chain();
  // The pack is built under a dot name beside its final place and gets its real name only once the
  // build has succeeded.
  fs::rename(build_dir, config_dir / "packs" / "lang_de");

  PortConfig config = new_config();
  apply_defaults(config);
  config.dirs.config_dir = config_dir;
  config.language = UiLanguage::English;
  // The interface stays English while the game text is German; this code is what leads the mount
  // to the pack lang_de.
  config.game_text = "de";
  auto pack = mount_pack(config);
  ASSERT_TRUE(pack);
  EXPECT_TRUE(pack->warnings.empty()) << fmt::format("{}", fmt::join(pack->warnings, "\n"));
  EXPECT_EQ(pack->id, "lang_de");
  // One font and one image match what the language patch offered, so both made it through the
  // build into the mounted pack.
  EXPECT_EQ(pack->fonts.size(), 1u);
  EXPECT_EQ(yvex_out::pack_image_count(*pack), 1u);

  // Again with a fresh client: the four documents, no file whose CRC still matches.
  auto again_client = yvex_vantry::default_patch_servers(options);
  // The client is new but the download folder is the same, so whatever spares a request must come
  // from the files on disk.
  auto again = yvex_vantry::fetch_translation_chain(*again_client, *id, config_dir / "vantry", ctx);
  ASSERT_TRUE(again) << again.error().chain();
  const auto requests = server.requests();
  std::vector<std::string> second;
  // The server's log keeps growing across both fetches, so the second one's requests start at the
  // first one's count.
  for (std::size_t i = first_requests; i < requests.size(); ++i) second.push_back(requests[i].path);
  // Sorting makes the check independent of the request order, and a vector, unlike a set, would
  // still show a document asked for twice.
  std::sort(second.begin(), second.end());
  EXPECT_EQ(second, (std::vector<std::string>{"/root/base_yvex/files.js", "/root/base_yvex/patch.js",
                                              "/root/lang_de/files.js", "/root/lang_de/patch.js"}));
}

}  // namespace
