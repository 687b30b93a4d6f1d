/*
 * These tests follow a mounted pack from the config folder into a running session: to the
 * renderer's text tables, to the booted world's content and out of both again. The first tests go
 * through session_pack_start, which runs the whole start task with a headless renderer. The later
 * ones call single steps, hand_pack_to_text_layer and mount_session_pack, to look at one handover
 * at a time. The pack is held by shared pointers, so the tests compare pointers to show that both
 * sides have the same object, and weak pointers to show that it is let go.
 */
#include <gtest/gtest.h>

#include "yvex_app/packs/mount.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/music_writer.hpp"
#include "yvex_testkit/presentation_pack.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex;
namespace tk = yvex_testkit;

namespace {

// The tests write their packs to "packs" under this config folder. The fixed language makes the
// search look for "en" whatever the machine's locale is.
PortConfig session_pack_config(const std::filesystem::path& config_dir) {
  PortConfig c = new_config();
  apply_defaults(c);
  c.dirs.config_dir = config_dir;
  c.language = UiLanguage::English;
  return c;
}

// Whoever calls this factory gets an error instead of a window, so the tests can run without a
// display.
GfxFactory session_pack_no_renderer() {
  return [](yvex_render::WindowHandle, bool) -> Result<std::unique_ptr<yvex_render::Gfx>, Error> {
    return err(Error("no window here"));
  };
}

// `out` keeps the session alive, so the returned reference is good only until `out` is reset or
// assigned again. If the start did not end in SessionReady, std::get throws and the test fails
// there.
GameSession& session_pack_start(std::optional<StartOutcome>& out, const PortConfig& c, const tk::TestSession& s) {
  out = run_start_task(*session_start(c, s.folder, tk::headless_gfx(), nullptr, true, {}, session_pack_no_renderer()));
  return *std::get<SessionReady>(*out).session;
}

TEST(SessionPack, TheRendererTakesThePacksFontsAndFitModesAndTheBootItsTextsAndImages) {
  tk::TempDir dir("session-pack");
  tk::write_pack_folder(dir.path() / "packs" / "lang_en", tk::sample_presentation_pack("lang_en", "en"));
  tk::GameFolderOptions options;
  // The game brings its own title for the track. "Pack title" at the end therefore shows that the
  // pack's text was in place when the music list was read.
  options.data_files = {{"musiccmt.txt", tk::write_music_comments({{"bgm/th_01.mid", "Own title", {}}})}};
  const auto session = tk::test_session(options);
  std::optional<StartOutcome> out;
  GameSession& s = session_pack_start(out, session_pack_config(dir.path()), session);
  auto* gfx = yvex_out::sink_as<yvex_render::Gfx>(*s.world.draw_sink);
  ASSERT_TRUE(gfx && gfx->text_tables);
  EXPECT_EQ(gfx->text_tables->fonts.size(), 1u);
  EXPECT_EQ(gfx->text_tables->targets.at(yvex_out::PackSite::Dialogue), yvex_out::FitMode::Squeeze);
  // This compares pointers: the world and the renderer must share one pack, not hold two equal
  // ones.
  EXPECT_EQ(s.world.content.mounted_pack, gfx->text_tables);
  EXPECT_TRUE(yvex_out::pack_image_by_name(*s.world.content.mounted_pack, "LOGO.png").present());
  ASSERT_EQ(s.music_titles.size(), 1u);
  EXPECT_EQ(s.music_titles[0].title, "Pack title");
}

TEST(SessionPack, ThePackIsFreedWhenTheSessionEnds) {
  tk::TempDir dir("session-free");
  tk::write_pack_folder(dir.path() / "packs" / "lang_en", tk::sample_presentation_pack("lang_en", "en"));
  const auto session = tk::test_session();
  std::optional<StartOutcome> out;
  GameSession& s = session_pack_start(out, session_pack_config(dir.path()), session);
  // Weak pointers watch the pack without keeping it alive. The lock() below makes an owner for the
  // length of one statement only.
  const std::weak_ptr<const MountedPack> pack = s.world.content.mounted_pack;
  ASSERT_FALSE(pack.expired());
  // The images sit behind a shared pointer of their own, so they could outlive the pack and are
  // watched separately.
  const std::weak_ptr<const yvex_out::PackImages> images = pack.lock()->images;
  // This destroys the session. Any owner left behind, in the renderer for example, would keep the
  // pack from expiring.
  out.reset();
  EXPECT_TRUE(pack.expired());
  EXPECT_TRUE(images.expired());
}

TEST(SessionPack, APackOfFontsOnlyReachesTheRendererButNotTheBoot) {
  tk::TempDir dir("session-fonts");
  tk::PresentationPack p = tk::sample_presentation_pack("fonts", "en");
  // Everything but the fonts and pack.toml is removed, so the pack has no texts or images to
  // offer.
  std::erase_if(p.files, [](const tk::PresentationFile& f) { return !f.name.starts_with("fonts/") && f.name != "pack.toml"; });
  tk::write_pack_folder(dir.path() / "packs" / "fonts", p);
  const auto session = tk::test_session();
  std::optional<StartOutcome> out;
  GameSession& s = session_pack_start(out, session_pack_config(dir.path()), session);
  auto* gfx = yvex_out::sink_as<yvex_render::Gfx>(*s.world.draw_sink);
  ASSERT_TRUE(gfx && gfx->text_tables);
  EXPECT_EQ(gfx->text_tables->fonts.size(), 1u);
  // Without texts or images the world gets a null pointer, while the renderer above still has the
  // font.
  EXPECT_FALSE(s.world.content.mounted_pack);
}

TEST(SessionPack, NoPackTakesTheLastSessionsPackOutOfTheRenderer) {
  YVEX_NEED_GFX(gfx);
  auto pack = std::make_optional<MountedPack>();
  pack->texts.insert_or_assign("k", "v");
  pack->fonts.push_back({1});
  auto shared = hand_pack_to_text_layer(std::move(pack), gfx.get());
  // Given a pack, the call returns the same pointer it leaves in the renderer. Given none, it
  // returns null and also clears the renderer's pointer, so a renderer used for a second session
  // does not go on showing the first one's pack.
  ASSERT_TRUE(shared);
  EXPECT_EQ(gfx->text_tables, shared);
  EXPECT_FALSE(hand_pack_to_text_layer(std::nullopt, gfx.get()));
  EXPECT_FALSE(gfx->text_tables);
}

}  // namespace

namespace {

// Every key a dialogue line of the first entries of any dialogue file can have.
std::vector<std::pair<std::string, std::string>> session_pack_dialogue_keys() {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto stem : yvex_out::MSG_STEMS) {
    for (int entry = 0; entry < 8; ++entry) {
      for (int line = 0; line < 8; ++line) out.emplace_back(fmt::format("msg/{}.dat/{}/{}", stem, entry, line), "Pack line");
    }
  }
  return out;
}

TEST(SessionPack, AHeadlessWorldDrawsADialogueLineWhoseKeyThePackHolds) {
  tk::TempDir dir("session-world");
  tk::PresentationPack p;
  p.add_text("pack.toml", tk::pack_toml_text("lang_en", "en"));
  p.add_text("text/msg.json", tk::text_table_json(session_pack_dialogue_keys()));
  tk::write_pack_folder(dir.path() / "packs" / "lang_en", p);
  auto pack = mount_session_pack(session_pack_config(dir.path()), nullptr);
  ASSERT_TRUE(pack);

  tk::SyntheticGameSpec spec;
  spec.stages = {0};
  spec.wave_frames = 300;
  spec.card_frames = 120;
  const tk::TestSession session = tk::synthetic_game_session(spec);
  yvex_core::BootRequest request = session.request();
  // The pack has to be in the request before the boot. The world then holds this same pointer, as
  // the comparison below checks.
  request.mounted_pack = pack;
  auto booted = yvex_core::boot_world_now(std::move(request));
  ASSERT_TRUE(booted.ok()) << booted.error().display();
  yvex_core::World w = std::move(booted).value();
  EXPECT_EQ(w.content.mounted_pack, pack);
  ASSERT_TRUE(tk::set_up_synthetic_stage(w, 0, 0, 1).ok());
  // The key is empty when no dialogue line was drawn. That must fail by itself, as there would be
  // no key to look up in the pack.
  const std::optional<std::string> drawn = tk::first_drawn_dialogue_key(w);
  ASSERT_TRUE(drawn) << "the stage's dialogue drew no line";
  EXPECT_TRUE(w.content.mounted_pack->texts.contains(*drawn)) << *drawn;
}

}  // namespace
