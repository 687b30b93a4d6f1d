#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <ostream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "launcher_rig.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/notices.hpp"
#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/launcher/translations.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/startup.hpp"
#include "yvex_app/shell/stats.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/save_files.hpp"
#include "yvex_testkit/score_writer.hpp"
#include "yvex_ui/wrap.hpp"

using namespace yvex;
namespace fs = std::filesystem;

using yvex_launcher_rig::area_of;
using yvex_launcher_rig::LauncherRig;
using yvex_launcher_rig::mouse_event;
using yvex_launcher_rig::NoDialogs;
using yvex_test_gui::painted_digest;

TEST(Launcher, PointsScale) {
  struct Case {
    std::uint32_t w, h;
    float sf, want;
  };
  const Case cases[] = {{640, 480, 1, 1.0f},  {1920, 1080, 1, 2.25f / 1.75f}, {3840, 2160, 1, 1.5f},
                        {320, 240, 1, 0.5f},  {160, 120, 1, 0.5f},           {1280, 960, 2, 2.0f},
                        {640, 480, 0, 1.0f},  {640, 480, std::nanf(""), 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(points_scale(c.w, c.h, {0, 0, 0, 0}, c.sf), c.want, 1e-4) << c.w << "x" << c.h;
  // Margins wider than the window keep the scale finite.
  EXPECT_EQ(points_scale(100, 100, {500, 500, 500, 500}, 1), 0.5f);
}

TEST(Launcher, RepaintDelayUpToFourSeconds) {
  const MonoInstant now = MonoClock::now();
  EXPECT_TRUE(repaint_deadline(now, 4.9));
  EXPECT_FALSE(repaint_deadline(now, 5.0));
  EXPECT_FALSE(repaint_deadline(now, std::numeric_limits<double>::infinity()));
}

TEST(Launcher, AFullscreenChangeIsKindEightUnlessTheScreenAskedForSomething) {
  const auto on = SettingValue::of_bool(true), off = SettingValue::of_bool(false);
  auto a = launcher_outcome(std::nullopt, off, on);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, AppAction::Kind::Fullscreen);
  EXPECT_TRUE(a->on);
  EXPECT_EQ(launcher_outcome(AppAction{AppAction::Kind::Play}, off, on)->kind, AppAction::Kind::Play);
  EXPECT_FALSE(launcher_outcome(std::nullopt, on, on));
}

TEST(Launcher, SlotChecksAndPlay) {
  LauncherRig rig;
  EXPECT_TRUE(play_allowed(*rig.s));
  const auto play = saves_actions(*rig.s, FocusTarget::of(FocusTarget::Kind::Play));
  ASSERT_TRUE(play);
  EXPECT_EQ(play->kind, AppAction::Kind::Play);
  SettingSlot& scale = find_slot(rig.s->store, "scale");
  set_current_value(scale, SettingValue::of_text(SettingValue::Tag::Choice, "99"));
  EXPECT_TRUE(check_slot_value(scale));
  EXPECT_FALSE(saves_actions(*rig.s, FocusTarget::of(FocusTarget::Kind::Play)));

  LauncherRig bare(false);
  EXPECT_FALSE(play_allowed(*bare.s));
  // An empty text passes without being parsed.
  EXPECT_FALSE(check_slot_value(find_slot(bare.s->store, "game_dir")));
}

TEST(Launcher, ResetArmsThenResetsAllButTheGameFolder) {
  LauncherRig rig;
  SettingSlot& vsync = find_slot(rig.s->store, "vsync");
  set_current_value(vsync, SettingValue::of_bool(false));
  const auto folder = find_slot(rig.s->store, "game_dir").current;
  const auto reset = FocusTarget::of(FocusTarget::Kind::Reset);
  saves_actions(*rig.s, reset);
  EXPECT_FALSE(vsync.current.on);
  EXPECT_TRUE(rig.s->reset_armed);
  saves_actions(*rig.s, reset);
  EXPECT_TRUE(vsync.current.on);
  EXPECT_FALSE(rig.s->reset_armed);
  EXPECT_EQ(find_slot(rig.s->store, "game_dir").current, folder);
}

TEST(Launcher, FirstScreen) {
  LauncherRig rig;
  EXPECT_EQ(first_launcher_screen(rig.s->store), LauncherScreen::Main);  // the launcher setting is on
  set_current_value(find_slot(rig.s->store, "launcher"), SettingValue::of_bool(false));
  EXPECT_EQ(first_launcher_screen(rig.s->store), LauncherScreen::Starting);
  set_current_value(find_slot(rig.s->store, "scale"), SettingValue::of_text(SettingValue::Tag::Choice, "99"));
  EXPECT_EQ(first_launcher_screen(rig.s->store), LauncherScreen::Main);
}

TEST(Launcher, PadButtonsAreTheLaunchersKeys) {
  NavPresses p;
  for (std::size_t i : {12u, 13u, 14u, 15u, 0u, 4u, 5u, 9u, 1u}) pad_press_to_nav(p, i);
  EXPECT_EQ(p.up + p.down + p.left + p.right + p.z + p.q + p.e + p.enter, 8u);
  EXPECT_EQ(p.escape, 0u);  // East is not Escape
}

TEST(Launcher, AFrameDrawsTheMainScreenAndEnterOnPlayStarts) {
  LauncherRig rig;
  EXPECT_FALSE(rig.pass());
  EXPECT_EQ(rig.s->focus, FocusTarget::of(FocusTarget::Kind::Play));
  EXPECT_FALSE(rig.s->targets.empty());
  rig.key(SDL_SCANCODE_RETURN);
  auto a = rig.pass();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, AppAction::Kind::Play);
  rig.key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(rig.pass()->kind, AppAction::Kind::Quit);
}

TEST(Launcher, LayoutClassesAndEveryScreenAtSmallSizes) {
  EXPECT_EQ(layout_class(480), LayoutClass::Medium);
  EXPECT_EQ(layout_class(419), LayoutClass::Compact);
  EXPECT_EQ(layout_class(800), LayoutClass::Tall);
  LauncherRig rig(false);
  for (auto screen : {LauncherScreen::Main, LauncherScreen::Starting, LauncherScreen::Loading, LauncherScreen::Failed}) {
    rig.s->set_screen(screen, "yvex.dat: No such file or directory (os error 2)");
    for (auto [w, h] : {std::pair{640u, 480u}, {320u, 200u}, {1920u, 1080u}, {1u, 1u}}) (void)rig.pass(w, h);
  }
}

TEST(Launcher, TheFailureScreensButtons) {
  LauncherRig rig;
  rig.s->set_screen(LauncherScreen::Failed, "pack manifest hash mismatch");
  EXPECT_FALSE(rig.pass());
  EXPECT_EQ(rig.s->focus, FocusTarget::of(FocusTarget::Kind::Folder));
  rig.key(SDL_SCANCODE_DOWN);
  EXPECT_FALSE(rig.pass());
  EXPECT_EQ(rig.s->focus, FocusTarget::of(FocusTarget::Kind::Back));
  rig.key(SDL_SCANCODE_Z);
  EXPECT_EQ(rig.pass()->kind, AppAction::Kind::LeaveFailure);
}

// Back on the failure screen, by the keys or by the pointer, opens the main screen as a fresh
// start does: Play highlighted for the keys with its help line, and Z starts the game at once.
// The folder button, a control the main screen has too, keeps the focus.
TEST(Launcher, LeavingTheFailureScreenOpensMainWithItsOwnFocus) {
  const FocusTarget play = FocusTarget::of(FocusTarget::Kind::Play), folder = FocusTarget::of(FocusTarget::Kind::Folder);
  enum class Way { BackByKeys, BackByPointer, FolderKept };
  struct Case {
    const char* name;
    Way way;
    FocusTarget expected;
  };
  const Case cases[] = {
      {"Back by keys", Way::BackByKeys, play},
      {"Back by the pointer", Way::BackByPointer, play},
      {"the folder button", Way::FolderKept, folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    (void)rig.pass();
    rig.s->set_screen(LauncherScreen::Failed, "pack manifest hash mismatch");
    EXPECT_FALSE(rig.pass());
    ASSERT_EQ(rig.s->focus, folder);
    if (c.way == Way::BackByKeys) {
      rig.key(SDL_SCANCODE_DOWN);
      EXPECT_FALSE(rig.pass());
      rig.key(SDL_SCANCODE_Z);
      const auto left = rig.pass();
      ASSERT_TRUE(left);
      EXPECT_EQ(left->kind, AppAction::Kind::LeaveFailure);
    } else if (c.way == Way::BackByPointer) {
      const auto b = *area_of(*rig.s, FocusTarget::of(FocusTarget::Kind::Back));
      const float px = (b.x0 + b.x1) / 2 * rig.s->zoom, py = (b.y0 + b.y1) / 2 * rig.s->zoom;
      rig.s->input(mouse_event(SDL_MOUSEMOTION, px, py));
      (void)rig.pass();
      rig.s->input(mouse_event(SDL_MOUSEBUTTONDOWN, px, py));
      (void)rig.pass();
      rig.s->input(mouse_event(SDL_MOUSEBUTTONUP, px, py));
      const auto left = rig.pass();
      ASSERT_TRUE(left);
      EXPECT_EQ(left->kind, AppAction::Kind::LeaveFailure);
      EXPECT_EQ(rig.s->focus_mode, FocusMode::Pointer);
    }
    // What the App does with the outcome.
    rig.s->set_screen(LauncherScreen::Main, {});
    EXPECT_FALSE(rig.pass());
    EXPECT_EQ(rig.s->focus, c.expected);
    EXPECT_EQ(rig.s->focus_mode, FocusMode::Keys);
    EXPECT_EQ(rig.s->help_text, help_line(*rig.s, c.expected, UiLanguage::English));
    EXPECT_FALSE(rig.s->help_text.empty());
    if (c.expected == play) {
      rig.key(SDL_SCANCODE_Z);
      const auto started = rig.pass();
      ASSERT_TRUE(started);
      EXPECT_EQ(started->kind, AppAction::Kind::Play);
    }
  }
}

// A launcher that opens on the failure screen on a touch device takes the touch style there:
// the device is known, a finger's press may wander 8 points and still click, the key hints go.
TEST(Launcher, TheFailureScreenOnATouchDeviceHasTheTouchStyle) {
  const auto frame = [](bool touch) {
    LauncherRig rig;
    SettingSlot& slot = find_slot(rig.s->store, "touch");
    set_current_value(slot, parse_value_of_kind(slot.entry->kind.tag, touch ? "on" : "off"));
    rig.s->set_screen(LauncherScreen::Failed, "yvex.dat: No such file or directory (os error 2)");
    (void)rig.pass();
    ImGui::SetCurrentContext(rig.s->gui.context.get());
    const float threshold = ImGui::GetIO().MouseDragThreshold;
    const int vertices = ImGui::GetDrawData()->TotalVtxCount;
    EXPECT_EQ(rig.s->touch_device, touch);
    EXPECT_EQ(rig.s->focus, FocusTarget::of(FocusTarget::Kind::Folder));
    return std::pair{threshold, vertices};
  };
  const auto [keys_threshold, keys_vertices] = frame(false);
  const auto [touch_threshold, touch_vertices] = frame(true);
  EXPECT_EQ(keys_threshold, 6.0f);
  EXPECT_EQ(touch_threshold, 8.0f);
  // The same panel less the row of key caps and their words.
  EXPECT_LT(touch_vertices, keys_vertices);
}

TEST(Launcher, FullscreenFromTheWindowChangesOnlyTheStore) {
  LauncherRig rig;
  rig.s->set_fullscreen_setting(true);
  EXPECT_TRUE(find_slot(rig.s->store, "fullscreen").current.on);
  EXPECT_TRUE(find_slot(rig.s->store, "fullscreen").changed);
  EXPECT_FALSE(fs::exists(rig.dir.path() / "cfg" / "port.cfg"));
}

TEST(Launcher, APassRecordsItsTargetsRectanglesAndPaintsOffScreen) {
  YVEX_NEED_GFX(gfx);
  LauncherRig rig;
  const std::uint32_t w = 1024, h = 768;
  (void)rig.pass(w, h);
  (void)rig.pass(w, h);
  auto& s = *rig.s;
  ASSERT_FALSE(s.targets.empty());
  ASSERT_EQ(s.target_areas.size(), s.targets.size());
  EXPECT_EQ(s.targets.front(), FocusTarget::of(FocusTarget::Kind::Play));
  const float right = static_cast<float>(w) / s.zoom, bottom = static_cast<float>(h) / s.zoom;
  const TargetArea play = s.target_areas.front();
  EXPECT_LT(play.x0, play.x1);
  EXPECT_LT(play.y0, play.y1);
  EXPECT_GE(play.x0, 0);
  EXPECT_LE(play.x1, right);
  EXPECT_LE(play.y1, bottom);
  const TargetArea bar = s.tab_bar_area;
  EXPECT_LT(bar.x0, bar.x1);
  EXPECT_LT(bar.y0, bar.y1);
  EXPECT_LE(bar.y1, bottom);

  namespace gpu = yvex_render::gpu;
  auto texture = gfx->device->create_texture(
      {"launcher test", w, h, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  paint_launcher(s, *gfx, gpu::create_view(texture), w, h, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(s.gui.renderer);
  auto encoder = gfx->device->create_command_encoder();
  const auto picture = yvex_render::read_back_chunked(*gfx, encoder, texture);
  ASSERT_EQ(picture.pixels.size(), std::size_t{w} * h * 4);
  // The panel's ground near the right edge, under the key hints' row; words inside the tab bar.
  EXPECT_TRUE(yvex_testkit::near(yvex_testkit::pixel_at(picture, w - 4, h / 2), {23, 12, 13, 255}, 2));
  bool words = false;
  for (std::uint32_t y = static_cast<std::uint32_t>(bar.y0 * s.zoom); y < static_cast<std::uint32_t>(bar.y1 * s.zoom); ++y) {
    for (std::uint32_t x = static_cast<std::uint32_t>(bar.x0 * s.zoom); x < static_cast<std::uint32_t>(bar.x1 * s.zoom); ++x) {
      words = words || yvex_testkit::pixel_at(picture, x, y).r > 120;
    }
  }
  EXPECT_TRUE(words);
}

// A start error of two hundred lines scrolls in its body: every button is drawn, the keys reach
// each one and bring it into view, and the pointer clicks one that was scrolled to.
TEST(Launcher, ALongStartErrorKeepsEveryButtonReachable) {
  LauncherRig rig;
  std::string message;
  for (int i = 0; i < 200; ++i) message += fmt::format("line {} of a long failure text\n", i);
  rig.s->set_screen(LauncherScreen::Failed, message);
  const std::uint32_t w = 640, h = 480;
  (void)rig.pass(w, h);
  (void)rig.pass(w, h);
  const FocusTarget folder = FocusTarget::of(FocusTarget::Kind::Folder), back = FocusTarget::of(FocusTarget::Kind::Back),
                    exit = FocusTarget::of(FocusTarget::Kind::Exit);
  EXPECT_EQ(rig.s->targets, (std::vector<FocusTarget>{folder, back, exit}));
  EXPECT_EQ(rig.s->focus, folder);
  const float bottom = static_cast<float>(h) / rig.s->zoom;
  // The highlighted button came into view above the help line.
  ASSERT_TRUE(area_of(*rig.s, folder));
  EXPECT_GT(area_of(*rig.s, folder)->y0, 0);
  EXPECT_LT(area_of(*rig.s, folder)->y1, bottom - 40);
  for (int i = 0; i < 2; ++i) {
    rig.key(SDL_SCANCODE_DOWN);
    EXPECT_FALSE(rig.pass(w, h));
    EXPECT_FALSE(rig.pass(w, h));
  }
  EXPECT_EQ(rig.s->focus, exit);
  const auto quit = area_of(*rig.s, exit);
  ASSERT_TRUE(quit);
  EXPECT_LT(quit->y1, bottom - 40);
  // The pointer reaches Back, which is in view now, above Quit.
  const auto b = *area_of(*rig.s, back);
  const float px = (b.x0 + b.x1) / 2 * rig.s->zoom, py = (b.y0 + b.y1) / 2 * rig.s->zoom;
  rig.s->input(mouse_event(SDL_MOUSEMOTION, px, py));
  (void)rig.pass(w, h);
  rig.s->input(mouse_event(SDL_MOUSEBUTTONDOWN, px, py));
  (void)rig.pass(w, h);
  rig.s->input(mouse_event(SDL_MOUSEBUTTONUP, px, py));
  const auto clicked = rig.pass(w, h);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->kind, AppAction::Kind::LeaveFailure);
  // Up on the first button scrolls on towards the message's top, the button leaving the view.
  rig.s->set_screen(LauncherScreen::Failed, message);
  rig.s->focus = folder;
  rig.s->focus_mode = FocusMode::Keys;
  (void)rig.pass(w, h);
  (void)rig.pass(w, h);
  const float shown_at = area_of(*rig.s, folder)->y0;
  for (int i = 0; i < 3; ++i) {
    rig.key(SDL_SCANCODE_UP);
    (void)rig.pass(w, h);
  }
  (void)rig.pass(w, h);
  EXPECT_EQ(rig.s->focus, folder);
  EXPECT_NEAR(area_of(*rig.s, folder)->y0, shown_at + 3 * 94, 1.0f);
  // Z on Quit ends the program.
  rig.s->focus = exit;
  rig.s->focus_mode = FocusMode::Keys;
  rig.key(SDL_SCANCODE_Z);
  EXPECT_EQ(rig.pass(w, h)->kind, AppAction::Kind::Quit);
}

// Data copied into the chosen folder while the launcher runs enables Play without a new pick;
// a name in another letter case counts, a folder named like the archive does not.
TEST(Launcher, TheGameFolderIsLookedAtOnEachCheck) {
  LauncherRig rig(false);
  yvex_testkit::ScriptedDialogs dialogs;
  rig.s->dialogs = &dialogs;
  const fs::path game = rig.dir.path() / "game";
  fs::create_directories(game / "yvex.pak");
  dialogs.answers.push_back(game);
  pick_game_folder(*rig.s);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].second.title, kFolderDialogTitle);
  EXPECT_EQ(setting_value_text(find_slot(rig.s->store, "game_dir").current), game.string());
  EXPECT_FALSE(game_folder_ok(*rig.s));
  EXPECT_FALSE(play_allowed(*rig.s));
  std::ofstream(game / "YVEX.DAT") << "x";
  EXPECT_TRUE(game_folder_ok(*rig.s));
  fs::remove(game / "YVEX.DAT");
  EXPECT_FALSE(game_folder_ok(*rig.s));
  std::ofstream(game / "yvex.dat") << "x";
  EXPECT_TRUE(game_folder_ok(*rig.s));
  EXPECT_TRUE(play_allowed(*rig.s));
  // A cancelled dialog changes nothing.
  dialogs.answers.push_back(std::nullopt);
  pick_game_folder(*rig.s);
  EXPECT_EQ(setting_value_text(find_slot(rig.s->store, "game_dir").current), game.string());
}

// Every control of the main screen and the Settings tab that opens a dialog, without a dialog
// program: none is asked for, the control's own notice says so in the one text naming zenity,
// and the log names the control; once a dialog can open, the row's and the folder's notices go.
TEST(Launcher, EveryDialogControlWithoutADialogProgramSaysSo) {
  using K = FocusTarget::Kind;
  const std::string text(tr(UiLanguage::English, "dialog_missing"));
  EXPECT_NE(text.find("zenity"), std::string::npos);
  const auto row = [](std::string_view key) { return FocusTarget{K::Row, key, 0}; };
  struct Case {
    FocusTarget control;
    std::string log;
  };
  const Case cases[] = {
      {FocusTarget::of(K::Folder), "Folder"},
      {row("save_dir"), "Row(\"save_dir\")"},
      {row("font"), "Row(\"font\")"},
      {row("soundfont"), "Row(\"soundfont\")"},
      {FocusTarget::of(K::SavesExport), "SavesExport"},
      {FocusTarget::of(K::SavesImport), "SavesImport"},
  };
  for (const auto& c : cases) {
    yvex_testkit::LogCapture log("warn");
    NoDialogs dialogs;  // outlives the launcher that points to it
    LauncherRig rig;
    rig.s->dialogs = &dialogs;
    (void)rig.pass();
    // The keys reach the control and confirm it, as a player without a pointer would.
    rig.s->focus = c.control;
    rig.s->focus_mode = FocusMode::Keys;
    rig.key(SDL_SCANCODE_Z);
    (void)rig.pass();
    EXPECT_EQ(dialogs.shown, 0) << c.log;
    const bool saves = c.control.kind == K::SavesExport || c.control.kind == K::SavesImport;
    if (saves) {
      EXPECT_EQ(rig.s->saves_message, (SavesMessage{SavesMessage::Kind::Error, text})) << c.log;
    } else {
      // The folder panel's status line and the start panel's help, or the row under its value.
      EXPECT_EQ(rig.s->dialog_missing, c.control) << c.log;
    }
    EXPECT_TRUE(log.has("yvex::launcher: no file dialog for " + c.log + ": zenity was not found on the search path"))
        << c.log;
    dialogs.missing.reset();
    rig.key(SDL_SCANCODE_Z);
    (void)rig.pass();
    EXPECT_EQ(dialogs.shown, 1) << c.log;
    EXPECT_FALSE(rig.s->dialog_missing) << c.log;
  }
}

// Every path the launcher shows names the home folder "~" by one rule: only the whole folder,
// never the start of a longer name (HOME=/home/al leaves /home/alice as it is).
TEST(Launcher, EveryPathShownNamesTheHomeFolderAlike) {
  const EnvLookup env = [](std::string_view name) {
    return name == "HOME" ? std::optional<std::string>("/home/al/") : std::optional<std::string>();
  };
  const auto failed = [&](std::string error) {
    TranslationJob j;
    j.outcome = JobOutcome{JobOutcome::Failed{"de", std::move(error)}};
    return translation_job_line(UiLanguage::English, j, env).text;
  };
  const auto report_path = [&](const fs::path& config) {
    return last_error_block(UiLanguage::English, "boom", config, env).lines[2][0].text;
  };
  const auto caption = [&](const fs::path& config) { return translations_caption(UiLanguage::English, config, env); };
  struct Case {
    std::string shown, expected;
  };
  const Case cases[] = {
      {tilde_path("/home/al/games/vh", env), "~/games/vh"},
      {tilde_path("/home/alice/games/vh", env), "/home/alice/games/vh"},
      {tilde_paths_in_text("/home/al/s.zip: Permission denied (os error 13)", env), "~/s.zip: Permission denied (os error 13)"},
      {tilde_paths_in_text("copy /home/alice/x.rpy to /home/al: denied", env), "copy /home/alice/x.rpy to ~: denied"},
      {failed("/home/al/.config/yvex/packs/.de.new: No space left"), "de: ~/.config/yvex/packs/.de.new: No space left"},
      {failed("/home/alice/packs: No space left"), "de: /home/alice/packs: No space left"},
      {report_path("/home/al/.config/yvex"), "~/.config/yvex/last_error.txt"},
      {report_path("/home/alice/.config/yvex"), "/home/alice/.config/yvex/last_error.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected);
  EXPECT_NE(caption("/home/al/.config/yvex").find(" into ~/.config/yvex/packs, "), std::string::npos);
  EXPECT_NE(caption("/home/alice/.config/yvex").find(" into /home/alice/.config/yvex/packs, "), std::string::npos);
}

// Switching tabs drops the statistics view, so figures written meanwhile, or those of a save
// folder chosen on the Settings tab, show without Refresh.
TEST(Launcher, TheStatsTabShowsNewFiguresAfterATabSwitch) {
  LauncherRig rig;
  auto runs = [&] { return rig.s->stats_view ? rig.s->stats_view->run_count : 999u; };
  rig.key(SDL_SCANCODE_Q);
  (void)rig.pass();
  ASSERT_EQ(rig.s->tab, LauncherTab::Statistics);
  EXPECT_EQ(runs(), 0u);
  const std::string lines = run_event_json({RunEvent::Start{0, 4, 1, 0}}, 60) + "\n" +
                            run_event_json({RunEvent::End{1234, 216000, 3, 3}}, 61) + "\n";
  const fs::path other = rig.dir.path() / "other";
  yvex_testkit::write_bytes(other / "stats.jsonl", std::vector<std::uint8_t>(lines.begin(), lines.end()));
  rig.key(SDL_SCANCODE_E);
  (void)rig.pass();
  set_current_value(find_slot(rig.s->store, "save_dir"), SettingValue::of_text(SettingValue::Tag::Path, other.string()));
  rig.key(SDL_SCANCODE_Q);
  (void)rig.pass();
  EXPECT_EQ(runs(), 1u);
  const std::string twice = lines + lines;
  yvex_testkit::write_bytes(other / "stats.jsonl", std::vector<std::uint8_t>(twice.begin(), twice.end()));
  // A click on another tab does the same as Q and E.
  switch_tab(*rig.s, LauncherTab::Replays);
  switch_tab(*rig.s, LauncherTab::Statistics);
  (void)rig.pass();
  EXPECT_EQ(runs(), 2u);
}

// Files dragged over the window bring up a pop-up frame at the window's centre, above the
// panels, sized to its label; the launcher's own window is not darkened.
TEST(Launcher, TheDropHintIsACentredPopUpFrame) {
  LauncherRig rig;
  SDL_Event begin{};
  begin.type = SDL_DROPBEGIN;
  rig.s->input(begin);
  (void)rig.pass(1024, 768);
  (void)rig.pass(1024, 768);
  ImGui::SetCurrentContext(rig.s->gui.context.get());
  ImGuiWindow* hint = ImGui::FindWindowByName("##launcher drop hint");
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->Active);
  EXPECT_TRUE(hint->Flags & ImGuiWindowFlags_Tooltip);
  const ImGuiStyle& style = ImGui::GetStyle();
  const TextStyleSpec heading = text_style(TextStyle::Heading);
  const PaintedText label = measure_text(tr(UiLanguage::English, "rp_drop"), heading.size, heading.family);
  EXPECT_NEAR(hint->Size.x, label.width + 2 * style.WindowPadding.x, 1.0f);
  EXPECT_NEAR(hint->Pos.x + hint->Size.x / 2, 1024 / rig.s->zoom / 2, 1.0f);
  EXPECT_NEAR(hint->Pos.y + hint->Size.y / 2, 768 / rig.s->zoom / 2, 1.0f);
  SDL_Event complete{};
  complete.type = SDL_DROPCOMPLETE;
  rig.s->input(complete);
  (void)rig.pass(1024, 768);
  ImGui::SetCurrentContext(rig.s->gui.context.get());
  EXPECT_FALSE(ImGui::FindWindowByName("##launcher drop hint")->Active);
}

// A label without spaces (Japanese) breaks between its phrases: the label column is as wide as
// the widest phrase needs, not as the whole label.
TEST(Launcher, TheLabelColumnFollowsTheWidestPhrase) {
  LauncherRig rig;
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(rig.s->gui.context.get());
  const SettingsStore& store = rig.s->store;
  float whole = 0, phrase = 0;
  for (const auto& slot : store.slots) {
    if (slot.entry->flags.developer) continue;
    const auto texts = entry_texts(store.slots, slot.entry->key, UiLanguage::Japanese);
    const std::string_view label = texts.label;
    whole = std::max(whole, measure_text(label, 19.5f, GuiFamily::Serif).width);
    for (std::string_view piece : yvex_ui::wrap_lines_trimmed(label)) {
      phrase = std::max(phrase, measure_text(piece, 19.5f, GuiFamily::Serif).width);
    }
  }
  ASSERT_GT(whole, phrase + 24);
  // A content width whose half holds the whole widest label: the column follows the widest
  // phrase (or the base share of the width), never the whole label.
  const float cw = 2 * (whole + 24);
  const float column = label_column_width(store, UiLanguage::Japanese, cw);
  EXPECT_FLOAT_EQ(column, std::max(phrase + 24, std::min(0.42f * cw, 262.0f)));
  EXPECT_LT(column, whole + 24);
  ImGui::SetCurrentContext(before);
}

// The key hints stand 18.2 points apart, each cap 0.5 × size (7 points) before its label, and
// the row holds as many as fit the width, one exactly as wide as the width included.
TEST(Launcher, TheHintRowSpacesItsHintsAndStopsAtTheWidth) {
  LauncherRig rig;
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(rig.s->gui.context.get());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1024, 768);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::Begin("##hint row test");
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const LauncherKeyHint hints[] = {{"↑↓", "move"}, {"Z", "select"}, {"Esc", "quit"}};
  float widths[3];
  for (int i = 0; i < 3; ++i) widths[i] = key_hint_width(hints[i].cap, hints[i].label, 14);
  EXPECT_FLOAT_EQ(widths[1], key_cap_width("Z", 14) + 7 + measure_text("select", 14, GuiFamily::Proportional).width);
  const float all = widths[0] + 18.2f + widths[1] + 18.2f + widths[2];
  struct Case {
    float max_width, used;
  };
  for (const Case& c : {Case{all + 50, all}, Case{all, all}, Case{all - 0.5f, widths[0] + 18.2f + widths[1]},
                        Case{widths[0], widths[0]}, Case{widths[0] - 0.5f, 0}}) {
    EXPECT_NEAR(paint_hint_row(painter, 10, 10, hints, c.max_width), c.used, 1e-3) << c.max_width;
  }
  ImGui::End();
  ImGui::Render();
  ImGui::SetCurrentContext(before);
}

namespace {

// What a key may change on each tab: every setting, the Settings tab's switches, the Stats
// tab's filters, the Replays tab's order, and a request left for a control to carry out.
struct TabMarks {
  std::vector<std::string> settings;
  bool developer = false, reset_armed = false, import_settings = false;
  std::uint64_t card_filter = 0;
  bool show_unattempted = false, sort_by_score = false;
  std::optional<FocusTarget> pending;
  bool operator==(const TabMarks&) const = default;
};

void PrintTo(const TabMarks& m, std::ostream* os) {
  *os << fmt::format("developer {} reset armed {} import settings {} card filter {} unattempted {} by score {} pending {}, "
                     "settings {}",
                     m.developer, m.reset_armed, m.import_settings, m.card_filter, m.show_unattempted, m.sort_by_score,
                     m.pending ? focus_target_debug(*m.pending) : "none", fmt::join(m.settings, "|"));
}

TabMarks tab_marks(LauncherState& s) {
  TabMarks m;
  for (const auto& slot : s.store.slots) m.settings.push_back(setting_value_text(slot.current));
  m.developer = s.store.show_developer;
  m.reset_armed = s.reset_armed;
  m.import_settings = s.import_settings;
  m.card_filter = s.card_filter;
  m.show_unattempted = s.show_unattempted;
  m.sort_by_score = replays_tab_state(s).sort_by_score;
  m.pending = s.pending_target;
  return m;
}

// A launcher whose save folder holds a score file (so the Stats tab draws its selectors) and a
// replay (so the Replays tab draws a row).
struct TabKeysRig : LauncherRig {
  TabKeysRig() : LauncherRig(yvex_launcher_rig::LauncherRigSetup{"tab-keys", std::nullopt, true, {"cfg/replay"}}) {
    yvex_testkit::write_bytes(dir.path() / "cfg" / "score.dat", yvex_testkit::score_file(yvex_formats::new_score_data()));
    yvex_testkit::ListedReplay r;
    r.stored_score = 10;
    yvex_testkit::write_bytes(dir.path() / "cfg" / "replay" / "a.rpy", yvex_testkit::listed_replay_file(r));
  }
  // Frames on a tab until what it draws has settled; the outcome of any of them.
  std::optional<AppAction> show(LauncherTab tab) {
    switch_tab(*s, tab);
    std::optional<AppAction> out;
    for (int i = 0; i < 3; ++i) {
      if (auto a = pass()) out = a;
    }
    return out;
  }
  std::optional<AppAction> press(SDL_Scancode key) {
    this->key(key);
    std::optional<AppAction> out;
    for (int i = 0; i < 2; ++i) {
      if (auto a = pass()) out = a;
    }
    return out;
  }
};

constexpr std::string_view kTabNames[] = {"Settings", "Replays", "Stats"};

}  // namespace

// The focus outlives a tab switch. On another tab it names a control that is not drawn: Left,
// Right, Z and Enter there change nothing of the tab it belongs to, ask nothing of it for later,
// and leave the focus where it was, so that the tab shows it again on return; the help line says
// nothing of it meanwhile. Each control is first seen to change under its key on its own tab.
TEST(Launcher, KeysActOnlyOnTheControlsOfTheTabShown) {
  const UiLanguage en = UiLanguage::English;
  struct Control {
    LauncherTab tab;
    FocusTarget target;
    SDL_Scancode changes;  // a key that changes it on its own tab
  };
  const Control controls[] = {
      {LauncherTab::Settings, FocusTarget{FocusTarget::Kind::Row, "now_playing", 0}, SDL_SCANCODE_Z},
      {LauncherTab::Settings, FocusTarget::of(FocusTarget::Kind::Developer), SDL_SCANCODE_Z},
      {LauncherTab::Settings, FocusTarget::of(FocusTarget::Kind::Reset), SDL_SCANCODE_RETURN},
      {LauncherTab::Replays, FocusTarget{FocusTarget::Kind::Choice, "rp_sort", 0}, SDL_SCANCODE_RIGHT},
      {LauncherTab::Replays, FocusTarget{FocusTarget::Kind::Replay, {}, 0}, SDL_SCANCODE_Z},
      {LauncherTab::Statistics, FocusTarget{FocusTarget::Kind::Choice, "st_shot", 0}, SDL_SCANCODE_RIGHT},
      {LauncherTab::Statistics, FocusTarget{FocusTarget::Kind::Choice, "st_cards_all", 0}, SDL_SCANCODE_Z},
  };
  const SDL_Scancode keys[] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z, SDL_SCANCODE_RETURN};
  for (const Control& c : controls) {
    SCOPED_TRACE(focus_target_debug(c.target));
    TabKeysRig rig;
    auto& s = *rig.s;
    (void)rig.show(c.tab);
    s.focus = c.target;
    ASSERT_TRUE(area_of(s, c.target)) << "not drawn on its own tab";
    const TabMarks own = tab_marks(s);
    const auto acted = rig.press(c.changes);
    EXPECT_TRUE(tab_marks(s) != own || acted) << "its key changes nothing on its own tab";
    s.pending_target.reset();
    for (const LauncherTab other : {LauncherTab::Settings, LauncherTab::Replays, LauncherTab::Statistics}) {
      if (other == c.tab) continue;
      for (const SDL_Scancode key : keys) {
        SCOPED_TRACE(fmt::format("on {} with key {}", kTabNames[static_cast<int>(other)], SDL_GetScancodeName(key)));
        (void)rig.show(other);
        ASSERT_EQ(s.focus, c.target);
        ASSERT_FALSE(area_of(s, c.target));
        const TabMarks before = tab_marks(s);
        EXPECT_FALSE(rig.press(key));
        EXPECT_EQ(tab_marks(s), before);
        EXPECT_EQ(s.focus, c.target);
        EXPECT_EQ(s.help_text, "");
        // Back on its own tab the focus is where it was, and the help line speaks of it.
        EXPECT_FALSE(rig.show(c.tab));
        EXPECT_TRUE(is_focused(s, c.target));
        EXPECT_TRUE(area_of(s, c.target));
        EXPECT_EQ(s.help_text, help_line(s, c.target, en));
      }
    }
  }
}

// The help line of the frame that switches the tab already speaks only of what that frame draws.
TEST(Launcher, TheHelpLineLeavesARowOfAnotherTabInTheFrameOfTheSwitch) {
  LauncherRig rig;
  auto& s = *rig.s;
  (void)rig.pass();
  const FocusTarget row{FocusTarget::Kind::Row, "now_playing", 0};
  s.focus = row;
  (void)rig.pass();
  ASSERT_EQ(s.help_text, help_line(s, row, UiLanguage::English));
  rig.key(SDL_SCANCODE_Q);
  (void)rig.pass();
  ASSERT_EQ(s.tab, LauncherTab::Statistics);
  EXPECT_EQ(s.help_text, "");
  EXPECT_EQ(s.wants_frame_in, std::optional<double>(0));  // the line is laid out again for it
  // Play is drawn on every tab, and its line speaks of the tab.
  rig.key(SDL_SCANCODE_UP);
  (void)rig.pass();
  EXPECT_EQ(s.focus, FocusTarget::of(FocusTarget::Kind::Play));
  EXPECT_EQ(s.help_text, tr(UiLanguage::English, "help_tab_stats"));
}

namespace {

// Whether the last pass painted a vertex of this colour inside the area (in points).
bool painted_in(const LauncherState& s, const TargetArea& a, ImU32 colour) {
  return yvex_test_gui::painted_colour_in(*s.gui.context, a.x0, a.y0, a.x1, a.y1, colour);
}

// One launcher frame as the program draws it; whether it asked for a further frame at once.
bool frame_asks_another(LauncherRig& rig) {
  rig.s->repaint_at_time.reset();
  (void)rig.pass();
  return rig.s->repaint_at_time && *rig.s->repaint_at_time <= MonoClock::now();
}

}  // namespace

namespace {

// The frames the program draws after input: one for the events, then one more each time a
// frame asks for it at once. Answers how many it drew before the launcher rested (0: it never
// rested within a bound far beyond any follow-up).
int frames_until_rest(LauncherRig& rig) {
  for (int n = 1; n <= 8; ++n) {
    if (!frame_asks_another(rig)) return n;
  }
  return 0;
}

// How a pointer click reaches the launcher: the press and the release each with a frame of its
// own (a held click), or both before the next frame (a touchpad's tap-to-click, a touch screen's
// tap, a click sent whole).
enum class Click : std::uint8_t { Held, Tap };

void click_at(LauncherRig& rig, float px, float py, Click how) {
  LauncherState& s = *rig.s;
  s.input(mouse_event(SDL_MOUSEMOTION, px, py));
  ASSERT_NE(frames_until_rest(rig), 0);
  s.input(mouse_event(SDL_MOUSEBUTTONDOWN, px, py));
  if (how == Click::Held) {
    ASSERT_NE(frames_until_rest(rig), 0);
  }
  s.input(mouse_event(SDL_MOUSEBUTTONUP, px, py));
}

// What a frame drawn now would paint is what the program's last frame painted, and that frame
// asks for nothing more.
void expect_rest_shows_current_state(LauncherRig& rig) {
  ASSERT_NE(frames_until_rest(rig), 0) << "the launcher never rests";
  const std::uint64_t shown = painted_digest(*rig.s->gui.context);
  EXPECT_FALSE(frame_asks_another(rig));
  EXPECT_EQ(painted_digest(*rig.s->gui.context), shown) << "the last frame drawn showed an older state";
}

}  // namespace

// A tab's label is painted before its click is taken, so the frame of the click still paints
// the old tab as current; with a tap, the toolkit sees the release only in the frame after the
// press, and no event comes for it. Either way the frames that follow paint the clicked tab
// with the current tab's colour and underline, and the launcher then rests while the pointer
// stays still.
TEST(Launcher, AClickOrTapOnATabIsFollowedByFramesThatPaintItAsCurrent) {
  const ImU32 current_label = IM_COL32(252, 252, 252, 255), underline = IM_COL32(202, 194, 209, 255);
  const LauncherTab tabs[] = {LauncherTab::Settings, LauncherTab::Replays, LauncherTab::Statistics};
  for (const Click how : {Click::Held, Click::Tap}) {
    for (const LauncherTab from : tabs) {
      for (const LauncherTab to : tabs) {
        if (from == to) continue;
        SCOPED_TRACE(fmt::format("{} from tab {} to tab {}", how == Click::Tap ? "tap" : "held click",
                                 static_cast<int>(from), static_cast<int>(to)));
        LauncherRig rig;
        LauncherState& s = *rig.s;
        switch_tab(s, from);
        ASSERT_NE(frames_until_rest(rig), 0);
        const TargetArea area = s.tab_areas[static_cast<std::size_t>(to)];
        click_at(rig, (area.x0 + area.x1) / 2 * s.zoom, (area.y0 + area.y1) / 2 * s.zoom, how);
        expect_rest_shows_current_state(rig);
        ASSERT_EQ(s.tab, to);
        EXPECT_TRUE(painted_in(s, area, current_label));
        EXPECT_TRUE(painted_in(s, area, underline));
        const TargetArea old = s.tab_areas[static_cast<std::size_t>(from)];
        EXPECT_FALSE(painted_in(s, old, current_label));
        EXPECT_FALSE(painted_in(s, old, underline));
      }
    }
  }
}

// A control's look follows its click or tap in the frames after it, as a tab's does: here a
// settings row, whose value steps on the release.
TEST(Launcher, AClickOrTapOnAControlIsFollowedByFramesThatShowItsNewValue) {
  const FocusTarget row{FocusTarget::Kind::Row, "stats", 0};
  for (const Click how : {Click::Held, Click::Tap}) {
    SCOPED_TRACE(how == Click::Tap ? "tap" : "held click");
    LauncherRig rig;
    LauncherState& s = *rig.s;
    ASSERT_NE(frames_until_rest(rig), 0);
    const auto area = area_of(s, row);
    ASSERT_TRUE(area);
    const std::string before = setting_value_text(find_slot(s.store, "stats").current);
    click_at(rig, (area->x0 + 24) * s.zoom, (area->y0 + area->y1) / 2 * s.zoom, how);
    expect_rest_shows_current_state(rig);
    EXPECT_NE(setting_value_text(find_slot(s.store, "stats").current), before);
    EXPECT_EQ(s.focus, row);
  }
}

// A finger's drag on a settings track, from the touch look or from the mouse look: one that goes
// down the window leaves the value (the list may scroll instead), a tap sets the value under it
// and a sideways drag moves it along.
TEST(Launcher, AFingersVerticalDragOnATrackLeavesItsValue) {
  const FocusTarget row{FocusTarget::Kind::Row, "volume_master", 0};
  struct Case {
    const char* name;
    float dx, dy;
    int moves;  // none: a tap
    bool acts;
  };
  const Case cases[] = {{"a vertical drag", 0, 14, 7, false}, {"a tap", 0, 0, 0, true}, {"a sideways drag", 40, 0, 8, true}};
  for (const FocusMode look : {FocusMode::Touch, FocusMode::Pointer}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} from the {} look", c.name, look == FocusMode::Touch ? "touch" : "mouse"));
      LauncherRig rig;
      LauncherState& s = *rig.s;
      SettingSlot& volume = find_slot(s.store, "volume_master");
      set_current_value(volume, parse_value_of_kind(volume.entry->kind.tag, "100"));
      s.focus = row;
      s.scroll_to_focus = true;
      ASSERT_NE(frames_until_rest(rig), 0);
      s.focus_mode = look;
      ASSERT_NE(frames_until_rest(rig), 0);
      const auto area = area_of(s, row);
      ASSERT_TRUE(area);
      // The track's ends, where its bar is painted on the row.
      float t0 = 1e9f, t1 = -1e9f;
      ImGui::SetCurrentContext(s.gui.context.get());
      for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l) {
        for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[l]->VtxBuffer) {
          if (v.col != theme_colour(palette::kTrack) || v.pos.y < area->y0 || v.pos.y > area->y1) continue;
          t0 = std::min(t0, v.pos.x);
          t1 = std::max(t1, v.pos.x);
        }
      }
      ASSERT_LT(t0 + 60, t1) << "no track painted on the row";
      const float x = t0 + 0.3f * (t1 - t0), y = (area->y0 + area->y1) / 2;
      rig.finger(SDL_FINGERDOWN, x, y);
      (void)rig.pass();
      for (int i = 1; i <= c.moves; ++i) {
        rig.finger(SDL_FINGERMOTION, x + c.dx * static_cast<float>(i) / static_cast<float>(c.moves),
                   y + c.dy * static_cast<float>(i) / static_cast<float>(c.moves));
        (void)rig.pass();
      }
      rig.finger(SDL_FINGERUP, x + c.dx, y + c.dy);
      ASSERT_NE(frames_until_rest(rig), 0) << "the launcher never rests";
      const std::string now = setting_value_text(volume.current);
      if (c.acts) {
        EXPECT_NE(now, "100");
      } else {
        EXPECT_EQ(now, "100");
      }
    }
  }
}

// A finger tap acts on the tab drawn where the finger touched. The first tap from the key or
// mouse look (key caps beside the tabs) is taken against that look, and the touch look (no key
// caps, the tabs further left) follows it; later taps are taken against the touch look, and a
// mouse move between taps brings the mouse look back for the next one.
TEST(Launcher, AFingerTapSwitchesToTheTabDrawnWhereItTouched) {
  struct Case {
    const char* name;
    bool mouse_first;    // the mouse has moved before the first tap
    bool mouse_between;  // and moves again before each later one
  };
  const Case cases[] = {{"from the key look", false, false},
                        {"from the mouse look", true, false},
                        {"with the mouse moved between taps", true, true}};
  const LauncherTab order[] = {LauncherTab::Replays, LauncherTab::Statistics, LauncherTab::Settings,
                               LauncherTab::Statistics, LauncherTab::Replays, LauncherTab::Settings};
  for (const Case& c : cases) {
    LauncherRig rig;
    LauncherState& s = *rig.s;
    ASSERT_NE(frames_until_rest(rig), 0);
    for (std::size_t i = 0; i < std::size(order); ++i) {
      SCOPED_TRACE(fmt::format("{}, tap {}", c.name, i));
      if (i == 0 ? c.mouse_first : c.mouse_between) {
        s.input(mouse_event(SDL_MOUSEMOTION, 4, 4));
        ASSERT_NE(frames_until_rest(rig), 0);
        ASSERT_EQ(s.focus_mode, FocusMode::Pointer);
      }
      const bool caps_shown = s.focus_mode != FocusMode::Touch;
      const TargetArea area = s.tab_areas[static_cast<std::size_t>(order[i])];
      rig.tap((area.x0 + area.x1) / 2, (area.y0 + area.y1) / 2);
      expect_rest_shows_current_state(rig);
      EXPECT_EQ(s.tab, order[i]);
      EXPECT_EQ(s.focus_mode, FocusMode::Touch);
      // The tabs moved left when the key caps went.
      if (caps_shown) {
        EXPECT_LT(s.tab_areas[static_cast<std::size_t>(order[i])].x0, area.x0);
      }
    }
  }
}
