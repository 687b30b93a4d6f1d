#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>

#include "../input/overlay/gui_test.hpp"
#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/menuhost/settings_page.hpp"
#include "yvex_app/portmenu/port_menu.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/world.hpp"

namespace {

using yvex::AppAction;
using yvex::PortMenuAction;

std::unique_ptr<yvex::PortMenuState> menu_state(bool touch) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  std::optional<yvex::PortConfig> touch_config;
  if (touch) touch_config = c;
  return yvex::build_immediate_menu(nullptr, c, std::move(touch_config));
}

TEST(PortMenuFrame, TheLastRequestOfAFrameWins) {
  auto s = menu_state(false);
  bool redraw = false;
  const yvex::PortMenuActions a{PortMenuAction::of(PortMenuAction::kResume), PortMenuAction::of(PortMenuAction::kScreenshot)};
  EXPECT_EQ(yvex::apply_menu_actions(*s, a, nullptr, redraw)->kind, AppAction::Kind::Screenshot);
  EXPECT_TRUE(redraw);
  const yvex::PortMenuActions b{PortMenuAction::of(PortMenuAction::kScreenshot), PortMenuAction::of(PortMenuAction::kResume)};
  EXPECT_EQ(yvex::apply_menu_actions(*s, b, nullptr, redraw)->kind, AppAction::Kind::Resume);
  PortMenuAction speed = PortMenuAction::of(PortMenuAction::kSpeed);
  speed.speed = {3, 4};
  const auto out = yvex::apply_menu_actions(*s, {speed}, nullptr, redraw);
  EXPECT_EQ(out->kind, AppAction::Kind::Speed);
  EXPECT_EQ(out->num, 3u);
  EXPECT_EQ(out->den, 4u);
}

// The menu's stage line names the stage on the screen. A stage's end already sets the stage
// index to the stage that follows, while the cleared stage's tally waits for a key: opened over
// that tally, the menu named the next stage.
TEST(PortMenuFrame, TheStageLineOverAWaitingTallyNamesTheStageThatEnded) {
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = 2;
  w.state.difficulty = 1;
  struct Case {
    const char* name;
    std::uint64_t stage_index;
    std::uint32_t end_phase;
    std::uint8_t ended_stage;
    const char* line;
  };
  for (const Case& c : {Case{"in stage 3", 2, 0, 1, "Stage 3 · Normal"}, Case{"stage 2's tally", 2, 3, 1, "Stage 2 · Normal"},
                        Case{"stage 3's tally, 4A next", 3, 3, 2, "Stage 3 · Normal"},
                        Case{"stage 6A's tally", 6, 3, 6, "Stage 6A · Normal"}}) {
    SCOPED_TRACE(c.name);
    w.state.stage_index = c.stage_index;
    w.state.game_flags = (w.state.game_flags & ~yvex_core::game_flag::kStageEndMask) | (c.end_phase << 5);
    w.state.game_flow.ended_stage = c.ended_stage;
    const auto stage = yvex::menu_stage_info(yvex::view_of(w));
    ASSERT_TRUE(stage);
    EXPECT_EQ(yvex::stage_line(yvex::UiLanguage::English, &*stage, false), c.line);
  }
}

TEST(PortMenuFrame, EditTouchLayoutNeedsALayout) {
  auto s = menu_state(false);
  bool redraw = false;
  EXPECT_FALSE(yvex::apply_menu_actions(*s, {PortMenuAction::of(PortMenuAction::kTouchLayout)}, nullptr, redraw));
  EXPECT_TRUE(redraw);
  EXPECT_FALSE(s->editor);
  auto t = menu_state(true);
  yvex::apply_menu_actions(*t, {PortMenuAction::of(PortMenuAction::kTouchLayout)}, nullptr, redraw);
  EXPECT_TRUE(t->editor);
  // Scroll and hover reports ask for no redraw; a changed setting raises the flag.
  redraw = false;
  yvex::apply_menu_actions(*s, {PortMenuAction::of(PortMenuAction::kScrollToTop), PortMenuAction::of(PortMenuAction::kHoverChanged)},
                           nullptr, redraw);
  EXPECT_FALSE(redraw);
  yvex::apply_menu_actions(*s, {PortMenuAction::of(PortMenuAction::kSettingsChanged)}, nullptr, redraw);
  EXPECT_TRUE(s->settings_changed);
}

TEST(PortMenuFrame, AnIdleMenuAsksForNoFrame) {
  YVEX_NEED_GFX(gfx);
  auto s = menu_state(false);
  bool redraw = false;
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_FALSE(s->next_frame_at);
  // A press asks for nothing more than its own frame either.
  s->nav_queue.push_back(yvex::MenuNav::Down);
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_EQ(s->menu.focused, yvex::PortMenuItem::Hitboxes);
  EXPECT_FALSE(s->next_frame_at);
  // The window's insets are back after the frame.
  gfx->safe_area = {3, 4, 5, 6};
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(gfx->safe_area, (std::array<std::uint32_t, 4>{3, 4, 5, 6}));
}

// A menu on a 640 × 480 window driven as the program drives it: pointer events folded in, a pass
// for them, then a pass each time one asks for the next frame.
struct TapRig {
  std::unique_ptr<yvex::PortMenuState> s = menu_state(false);
  yvex::MenuLayout layout = yvex::compute_menu_layout(640, 480, {0, 0, 0, 0}, 1, false, false);

  yvex::MenuPass pass() { return yvex::build_menu_pass(*s, layout, 640, 480, {0, 0, 0, 0}, 1.0f / 60); }
  void mouse(Uint32 type, int x, int y) {
    (void)yvex::gui_window_event(s->window_input, yvex_test_gui::mouse_event(type, static_cast<float>(x), static_cast<float>(y)));
  }
  // The passes until one asks for nothing more; none when that never comes within a bound far
  // beyond any follow-up.
  std::optional<yvex::MenuPass> settle() {
    for (int n = 0; n < 8; ++n) {
      yvex::MenuPass last = pass();
      if (!last.owes_frame && !last.hover_changed) return last;
    }
    return std::nullopt;
  }
  // The first point of a sweep of the window where the pointer hovers the control.
  std::optional<std::pair<int, int>> find(const std::function<bool()>& hovering) {
    for (int y = 0; y < 480; y += 4) {
      for (int x = 8; x < 640; x += 16) {
        mouse(SDL_MOUSEMOTION, x, y);
        (void)pass();
        if (hovering()) return std::pair{x, y};
      }
    }
    return std::nullopt;
  }
  // A tap there: the press and the release before one frame.
  std::optional<yvex::MenuPass> tap(std::pair<int, int> at) {
    mouse(SDL_MOUSEMOTION, at.first, at.second);
    if (!settle()) return std::nullopt;
    mouse(SDL_MOUSEBUTTONDOWN, at.first, at.second);
    mouse(SDL_MOUSEBUTTONUP, at.first, at.second);
    return settle();
  }
};

// The id the settings page gives its tab `n` (the pointer over it makes it the hovered id).
ImGuiID settings_tab_id(std::uint64_t n) { return ImHashData(&n, sizeof n, ImHashStr("tab", 3)); }

// A tap's press and release come before one frame; the pages see the release only in the frame
// after it, which no event asks for: the menu asks for it itself, then for the frame that draws
// what the tap changed (a page the item opened, a settings tab), and then for nothing. A frame
// drawn after that paints what the last one painted.
TEST(PortMenuFrame, ATapIsFollowedByTheFramesThatShowWhatItChanged) {
  TapRig rig;
  auto& s = *rig.s;
  (void)rig.pass();
  const auto settings_item = rig.find([&] {
    const yvex::HoverTarget h = s.menu.hover;
    return h.kind == yvex::HoverTarget::kItem && h.value == static_cast<std::uint8_t>(yvex::PortMenuItem::Settings);
  });
  ASSERT_TRUE(settings_item);
  const auto opened = rig.tap(*settings_item);
  ASSERT_TRUE(opened) << "the menu never rests";
  EXPECT_TRUE(s.menu.settings_open);
  EXPECT_EQ(opened->screen, yvex::MenuScreen::Settings);
  const std::uint64_t page = yvex_test_gui::painted_digest(*s.context);
  (void)rig.pass();
  EXPECT_EQ(yvex_test_gui::painted_digest(*s.context), page);

  ASSERT_EQ(s.menu.tab, 0u);
  const auto second_tab = rig.find([&] { return s.context->HoveredId == settings_tab_id(1); });
  ASSERT_TRUE(second_tab);
  ASSERT_TRUE(rig.tap(*second_tab)) << "the menu never rests";
  EXPECT_EQ(s.menu.tab, 1u);
  const std::uint64_t shown = yvex_test_gui::painted_digest(*s.context);
  EXPECT_FALSE(rig.pass().owes_frame);
  EXPECT_EQ(yvex_test_gui::painted_digest(*s.context), shown) << "the last frame drawn showed the old tab as current";
}

TEST(PortMenuFrame, ADeclarativeSetUpFailureFallsBackOnce) {
  YVEX_NEED_GFX(gfx);
  yvex_testkit::LogCapture log;
  yvex::set_menu_renderer_factory([](auto, auto) -> yvex::Result<std::unique_ptr<yvex::menu::MenuRenderer>, yvex::menu::RenderError> {
    return yvex::err(yvex::menu::RenderError{yvex::menu::RenderError::Kind::CanvasFailed, "refused"});
  });
  auto s = menu_state(false);
  s->declarative = true;
  bool redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_FALSE(s->declarative);
  EXPECT_FALSE(s->declarative_menu);
  EXPECT_TRUE(redraw);
  EXPECT_TRUE(log.contains("immediate-mode pages take over"));
  EXPECT_TRUE(log.contains("refused"));
  // The next frame is the immediate-mode one: it makes no second attempt.
  redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_EQ(log.count("could not be set up"), 1u);
}

TEST(PortMenuFrame, TheDeclarativePathKeepsItsSessionAndPushesThePage) {
  YVEX_NEED_GFX(gfx);
  yvex_testkit::LogCapture log;
  auto s = menu_state(false);
  s->declarative = true;
  bool redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  ASSERT_TRUE(s->declarative);
  ASSERT_TRUE(s->declarative_menu);
  EXPECT_EQ(s->declarative_menu->shown_page, 0);
  EXPECT_EQ(s->declarative_menu->root->card().title.get(), "Game paused");
  EXPECT_TRUE(log.contains("declarative session created in"));
  EXPECT_TRUE(log.contains("first declarative pass"));
  // Settings opens: the settings screen and its rows the frame after.
  for (int i = 0; i < 4; ++i) s->nav_queue.push_back(yvex::MenuNav::Down);
  s->nav_queue.push_back(yvex::MenuNav::Confirm);
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  ASSERT_TRUE(s->menu.settings_open);
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(s->declarative_menu->shown_page, 1);
  EXPECT_EQ(s->declarative_menu->root->screen.get(), 1);
  EXPECT_GT(s->declarative_menu->settings_page->rows->size(), 1u);
  // Back closes the page: nothing drawn, a redraw asked for, the card again after.
  s->nav_queue.push_back(yvex::MenuNav::Back);
  redraw = false;
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_TRUE(redraw);
  EXPECT_FALSE(s->menu.settings_open);
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(s->declarative_menu->shown_page, 0);
  EXPECT_EQ(log.count("declarative session created in"), 1u);
  // A device rebuild: the session of the old generation is replaced.
  gfx->generation += 1;
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(s->declarative_menu->device_generation, gfx->generation);
  EXPECT_EQ(log.count("declarative session created in"), 2u);
}

// The vertices of the last GUI pass: texts in another language draw other glyphs.
int drawn_vertices(yvex::PortMenuState& s) {
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(s.context.get());
  const int n = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : -1;
  ImGui::SetCurrentContext(before);
  return n;
}

void set_language(yvex::PortMenuState& s, const char* language) {
  yvex::set_current_value(yvex::find_slot(s.menu.store, "language"),
                          yvex::SettingValue::of_text(yvex::SettingValue::Tag::Choice, language));
}

// Every page of the immediate-mode menu draws in the language the settings store holds now: a
// Language change inside the open menu looks as the menu opened in that language does.
TEST(PortMenuFrame, ALanguageChangedInTheMenuShowsOnTheNextFrameOfEveryPage) {
  const yvex::MenuLayout layout = yvex::compute_menu_layout(1024, 768, {0, 0, 0, 0}, 1, false, false);
  enum class Page { Card, Settings, Confirm, Editor };
  const auto open_on = [](Page page, const char* language) {
    auto s = menu_state(page == Page::Editor);
    set_language(*s, language);
    if (page == Page::Settings) s->menu.settings_open = true;
    if (page == Page::Confirm) s->menu.confirmation = yvex::ConfirmKind::Quit;
    if (page == Page::Editor) s->editor = yvex::new_touch_editor(*s->touch_config);
    return s;
  };
  const auto frames = [&](yvex::PortMenuState& s, int n) {
    for (int i = 0; i < n; ++i) (void)yvex::build_menu_pass(s, layout, 1024, 768, {0, 0, 0, 0}, 1.0f / 60);
    return drawn_vertices(s);
  };
  for (const Page page : {Page::Card, Page::Settings, Page::Confirm, Page::Editor}) {
    SCOPED_TRACE(static_cast<int>(page));
    auto switched = open_on(page, "en");
    const int english = frames(*switched, 2);
    for (const char* language : {"ja", "ru", "en"}) {
      SCOPED_TRACE(language);
      set_language(*switched, language);
      auto opened = open_on(page, language);
      EXPECT_EQ(frames(*switched, 2), frames(*opened, 4));
      if (std::string_view(language) != "en") {
        EXPECT_NE(drawn_vertices(*switched), english);
      }
    }
  }
}

// The help line follows the pointer: a pass whose hover target changed reports it (the frame
// asks for the next one at once), and a pass without a change reports nothing.
TEST(PortMenuFrame, AChangedHoverAsksForAnotherFrame) {
  auto s = menu_state(false);
  const yvex::MenuLayout layout = yvex::compute_menu_layout(640, 480, {0, 0, 0, 0}, 1, false, false);
  const auto pass = [&] { return yvex::build_menu_pass(*s, layout, 640, 480, {0, 0, 0, 0}, 1.0f / 60); };
  (void)pass();
  int changes = 0;
  for (int y = 0; y < 480; y += 6) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 200;  // through the items of the overlay's list
    motion.motion.y = y;
    (void)yvex::gui_window_event(s->window_input, motion);
    const yvex::HoverTarget before = s->menu.hover;
    const bool reported = pass().hover_changed;
    const bool changed = !(s->menu.hover == before);
    changes += changed ? 1 : 0;
    EXPECT_EQ(reported, changed) << y;
  }
  EXPECT_GE(changes, 3);
  EXPECT_FALSE(pass().hover_changed);
  // The report itself is not handed on as an action.
  SDL_Event away{};
  away.type = SDL_MOUSEMOTION;
  (void)yvex::gui_window_event(s->window_input, away);
  const yvex::MenuPass last = pass();
  EXPECT_TRUE(std::none_of(last.actions.begin(), last.actions.end(),
                           [](const PortMenuAction& a) { return a.kind == PortMenuAction::kHoverChanged; }));
}

namespace gpu = yvex_render::gpu;

// One pause-page frame over a target filled with `fill`, read back.
yvex_render::RgbaImage pause_frame(yvex_render::Gfx& gfx, yvex::PortMenuState& s, const yvex::MenuLayout& layout,
                                   gpu::Color fill) {
  const std::uint32_t w = 640, h = 480;
  auto texture = gfx.device->create_texture({"port menu test", w, h, gpu::TextureFormat::Rgba8Unorm,
                                             gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  yvex_render::OverlayContext target;
  target.device = gfx.device;
  target.queue = gfx.queue;
  target.view = gpu::create_view(texture);
  target.width = w;
  target.height = h;
  auto encoder = gfx.device->create_command_encoder();
  gpu::RenderPassDesc clear;
  clear.label = "fill";
  clear.color.view = target.view;
  clear.color.load = gpu::LoadOp::Clear;
  clear.color.clear = fill;
  encoder.begin_render_pass(clear).end();
  (void)yvex::run_menu_pass(s, layout, w, h, {0, 0, 0, 0}, &target, &encoder, 1.0f / 60);
  return yvex_render::read_back_chunked(gfx, encoder, texture);
}

TEST(PortMenuFrame, PausePagePixels) {
  YVEX_NEED_GFX(gfx);
  auto s = menu_state(false);
  // A 640 × 480 window is too small for the right panel: that layout is built by hand.
  yvex::MenuLayout layout = yvex::compute_menu_layout(640, 480, {0, 0, 0, 0}, 1, false, false);
  ASSERT_EQ(layout.kind, yvex::LayoutKind::Overlay);
  const auto overlay = pause_frame(*gfx, *s, layout, {1, 1, 1, 1});
  // Outside the play field the white picture stays as it was.
  EXPECT_EQ(yvex_testkit::pixel_at(overlay, 5, 5), (yvex_testkit::Pixel{255, 255, 255, 255}));
  // The play field is dimmed (4, 1, 2 at 184 / 255, premultiplied), and left of the text column,
  // inside the backdrop's plateau, darkened again by 90 / 255.
  const auto dim = yvex_testkit::pixel_at(overlay, 97, 200);
  EXPECT_NEAR(dim.r, (4 + 71) * 165 / 255, 3);
  EXPECT_NEAR(dim.g, (1 + 71) * 165 / 255, 3);
  const auto field = yvex_testkit::pixel_at(overlay, 40, 460);
  EXPECT_NEAR(field.r, 4 + 71, 2);
  EXPECT_NEAR(field.b, 2 + 71, 2);
  // Over black the dimming adds only its own faint colour.
  const auto black = pause_frame(*gfx, *s, layout, {0, 0, 0, 1});
  EXPECT_EQ(yvex_testkit::pixel_at(black, 5, 5), (yvex_testkit::Pixel{0, 0, 0, 255}));
  const auto dark = yvex_testkit::pixel_at(black, 97, 200);
  EXPECT_LE(dark.r, 4);
  EXPECT_LE(dark.g, 2);
  EXPECT_EQ(yvex_testkit::pixel_at(black, 600, 400), (yvex_testkit::Pixel{0, 0, 0, 255}));

  layout.kind = yvex::LayoutKind::RightPanel;
  layout.game_width = 400;
  layout.game_height = 300;
  layout.game_x = layout.game_y = 0;
  const auto panel = pause_frame(*gfx, *s, layout, {0, 0, 1, 1});
  // The panel right of the picture is its opaque fill; the picture's left edge keeps its blue.
  EXPECT_EQ(yvex_testkit::pixel_at(panel, 630, 470), (yvex_testkit::Pixel{23, 12, 13, 255}));
  EXPECT_EQ(yvex_testkit::pixel_at(panel, 10, 470), (yvex_testkit::Pixel{0, 0, 255, 255}));
  // Beside the panel the whole picture is dimmed by half (3, 0, 1 at 128 / 255, premultiplied).
  const auto half = yvex_testkit::pixel_at(panel, 10, 290);
  EXPECT_NEAR(half.r, 3, 2);
  EXPECT_NEAR(half.b, 1 + 127, 2);
}

}  // namespace
