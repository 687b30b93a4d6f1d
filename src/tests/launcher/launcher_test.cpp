#include <gtest/gtest.h>

#include <imgui.h>

#include <fstream>

#include "launcher_rig.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_ui/wrap.hpp"

using namespace yvex;
namespace fs = std::filesystem;

using yvex_launcher_rig::LauncherRig;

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
