/*
 * Checks a declarative menu session from its creation to its end, and how the host passes frame
 * geometry, pointer and touch input to the session's window. Most tests open a HostRig, call the
 * host's functions on its session directly and read the outcome from the session's fields or from
 * an EventLog. Geometry has to go through forward_declarative_events before pointer events count,
 * because the adapter starts with a scale of 0. The installed platform, the host slot and the
 * renderer factory live outside a session, so what a test does to them is seen by later creations.
 */
#include "yvex_app/menuhost/host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "menuhost_rig.hpp"
#include "yvex_app/portmenu/transition.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"

namespace {

using menuhost_rig::EventLog;
using menuhost_rig::HostRig;
using menuhost_rig::frame_geometry;
using namespace yvex;
namespace gpu = yvex_render::gpu;

// Takes the place of a platform that was installed before the host could install its own.
class HostForeignPlatform final : public menu::Platform {
 public:
  // Fails with AdapterFailed, so a creation that wrongly went through this platform could not be
  // mistaken for the AlreadyInstalled the test expects.
  yvex::Result<std::unique_ptr<menu::WindowAdapter>, menu::PlatformError> create_window_adapter() override {
    return yvex::err(menu::PlatformError{menu::PlatformError::Kind::AdapterFailed, "foreign"});
  }
  std::chrono::milliseconds now() const override { return std::chrono::milliseconds{0}; }
};

// Dropping a session leaves the platform installed, so the second session has to get its new
// adapter and device handles through the platform that is already there.
TEST(MenuHost, ASecondSessionReusesThePlatformAndTakesTheNewHandles) {
  HostRig rig;
  yvex_testkit::LogCapture log;
  ASSERT_TRUE(rig.open());
  menu::Platform* platform = menu::installed_platform();
  // The cast gives null both when nothing is installed and when the platform is of another type,
  // so one check covers both.
  ASSERT_NE(dynamic_cast<MenuPlatform*>(platform), nullptr);
  EXPECT_EQ(rig.menu->shown_page, 2);
  // No geometry has been forwarded yet: the adapter starts one pixel wide with a scale of 0, so
  // the first real frame size differs from it.
  EXPECT_EQ(rig.menu->window_adapter->physical_width, 1u);
  EXPECT_EQ(rig.menu->window_adapter->scale_factor, 0.0f);
  // The slot's adapter was taken by the session.
  EXPECT_FALSE(*menu_host_slot().adapter.borrow());
  // The handle is copied before the drop so that the second session's adapter can be compared with
  // it.
  const AdapterHandle first = rig.menu->window_adapter;
  drop_declarative_menu(std::move(rig.menu));
  ASSERT_TRUE(rig.open());
  EXPECT_EQ(menu::installed_platform(), platform);
  EXPECT_NE(rig.menu->window_adapter, first);
  EXPECT_EQ(rig.menu->render_state.gpu.device, rig.gfx->device);
  // One line is logged per creation; a count of 2 shows that the renderer is made anew although
  // the platform is reused.
  EXPECT_EQ(log.count("menu renderer created in"), 2u);
}

TEST(MenuHost, AForeignPlatformFailsOnceAsInstalledThenAsMissing) {
  YVEX_NEED_GFX(gfx);
  // The foreign platform has to be in place before the first creation, because that is when the
  // host tries to install its own.
  ASSERT_TRUE(menu::install_platform(std::make_unique<HostForeignPlatform>()).ok());
  const GpuHandles handles{gfx->instance, gfx->device, gfx->queue};
  auto first = create_declarative_menu(handles, 0);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().kind, menu::PlatformError::Kind::AlreadyInstalled);
  // With the foreign platform gone the second failure has another cause, which is why its kind
  // changes from AlreadyInstalled to NoPlatform.
  menu::uninstall_platform_for_test();
  // The thread tried once: later creations find no platform of theirs.
  auto second = create_declarative_menu(handles, 0);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, menu::PlatformError::Kind::NoPlatform);
}

TEST(MenuHost, ACanvasFailureIsAnErrorAndLeavesNoAdapter) {
  YVEX_NEED_GFX(gfx);
  // The return type is spelled out so that the yvex::err value can convert to the full Result a
  // factory has to return.
  set_menu_renderer_factory([](auto, auto) -> yvex::Result<std::unique_ptr<menu::MenuRenderer>, menu::RenderError> {
    return yvex::err(menu::RenderError{menu::RenderError::Kind::CanvasFailed, "no canvas today"});
  });
  auto made = create_declarative_menu({gfx->instance, gfx->device, gfx->queue}, 0);
  ASSERT_FALSE(made.ok());
  // Only a part of the text is looked for: the factory's message must survive, whatever the
  // creation's error puts around it.
  EXPECT_NE(made.error().display().find("no canvas today"), std::string::npos) << made.error().display();
  EXPECT_FALSE(*menu_host_slot().adapter.borrow());
  // Outside a creation the factory finds no handles... until a creation stores them.
  set_menu_renderer_factory(nullptr);
  // Null takes the test's factory out again. The same handles now work, so the failed attempt left
  // nothing behind that blocks a later one.
  EXPECT_TRUE(create_declarative_menu({gfx->instance, gfx->device, gfx->queue}, 0).ok());
}

TEST(MenuHost, TheSlotsCellsRefuseASecondBorrow) {
  auto& slot = menu_host_slot();
  // The guard has a name so that it lives to the end of the test; a temporary would give the cell
  // back at the end of its statement.
  auto held = slot.gpu.borrow();
  EXPECT_THROW((void)slot.gpu.borrow(), yvex::Panic);
  auto adapter = slot.adapter.borrow();  // the other field has its own flag
  // Both cells are still held here, so the renderer's creation panics instead of going on without
  // what the slot holds.
  EXPECT_THROW((void)create_vector_renderer(), yvex::Panic);
}

TEST(MenuHost, TheWindowFollowsTheFrameOnlyWhenItChanges) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  MenuWindowAdapter& a = *rig.menu->window_adapter;
  auto g = frame_geometry(1280, 720);
  auto sent = forward_declarative_events(rig.root(), a, g);
  // The order is part of the check: the window hears the new scale first and then the size that
  // goes with it.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, menu::WindowSizeMessage::Kind::ScaleFactor);
  EXPECT_EQ(sent[1].kind, menu::WindowSizeMessage::Kind::Resize);
  EXPECT_EQ(a.physical_width, 1280u);
  // Cleared by hand, so that the next check can tell whether an unchanged geometry asks for a
  // redraw.
  a.needs_redraw = false;
  EXPECT_TRUE(forward_declarative_events(rig.root(), a, g).empty());
  EXPECT_FALSE(a.needs_redraw);
  // The scale alone: both messages again.
  g.layout.menu_scale = 2;
  sent = forward_declarative_events(rig.root(), a, g);
  ASSERT_EQ(sent.size(), 2u);
  // The logical width is the surface width divided by menu_scale: 1280 / 2 = 640, while the
  // surface itself stays 1280 pixels wide.
  EXPECT_EQ(sent[1].logical_width, 640.0f);
  EXPECT_TRUE(a.needs_redraw);
  EXPECT_EQ(rig.root().style().ui_scale.get(), g.layout.window_scale / 2);
}

TEST(MenuHost, ANotANumberInTheGeometryRewritesItEveryFrame) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  int evaluations = 0;
  menu::Property<int> reader;
  // Reading the layout inside the binding makes the reader depend on it. Each run raises the
  // counter, so a higher count after get() shows that the layout property was written in between.
  reader.bind([&] {
    (void)rig.root().settings().layout.get();
    return ++evaluations;
  });
  auto g = frame_geometry(1280, 720);
  forward_declarative_events(rig.root(), *rig.menu->window_adapter, g);
  (void)reader.get();
  const int settled = evaluations;
  forward_declarative_events(rig.root(), *rig.menu->window_adapter, g);
  (void)reader.get();
  EXPECT_EQ(evaluations, settled);  // unchanged: nothing marked dirty
  // NaN is unequal to everything, itself included, so the same geometry looks changed on each call
  // and the layout is written again: settled + 1 after the first pass, settled + 2 after the
  // second.
  g.layout.game_x = std::numeric_limits<float>::quiet_NaN();
  for (int i = 1; i <= 2; ++i) {
    forward_declarative_events(rig.root(), *rig.menu->window_adapter, g);
    (void)reader.get();
    EXPECT_EQ(evaluations, settled + i);
  }
}

TEST(MenuHost, SettingsGeometryByLayoutKind) {
  struct Case {
    LayoutKind kind;
    std::uint32_t w;
    float panel_left, content_width;
  };
  // 960 logical wide, game picture 640 wide at 0: one game pixel is one unit. A narrow overlay
  // window caps the panel at u - 534.
  const Case cases[] = {
      {LayoutKind::RightPanel, 960, 421.33f, 960 - 421.33f - 96},
      {LayoutKind::Overlay, 960, 360, 960 - 360 - 64},
      {LayoutKind::Overlay, 800, 800 - 534, 534 - 64},
      {LayoutKind::SidePanels, 960, 416, 960 - 64 - 416 - 48},
  };
  // The layout is filled in by hand instead of by compute_menu_layout, so that each kind can be
  // tried at a chosen width; fields that are not set keep their defaults.
  for (const Case& c : cases) {
    MenuFrameGeometry g;
    g.surface_width = c.w;
    g.surface_height = 480;
    g.layout.kind = c.kind;
    g.layout.menu_scale = 1;
    g.layout.game_width = 640;
    const menu::SettingsLayout s = settings_screen_geometry(g);
    EXPECT_FLOAT_EQ(s.panel_x, c.panel_left) << static_cast<int>(c.kind) << " " << c.w;
    EXPECT_FLOAT_EQ(s.content_width, c.content_width) << static_cast<int>(c.kind) << " " << c.w;
    EXPECT_FLOAT_EQ(s.bottom, 480);
    EXPECT_FLOAT_EQ(s.left_margin, 20);
  }
}

SDL_Event host_finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(MenuHost, PointerAndTouchReachTheWindowAsOnePointer) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  EventLog log;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 50;
  // Before the first synchronisation nothing reaches the window.
  EXPECT_FALSE(forward_pointer_event(*rig.menu, motion, 1));
  EXPECT_TRUE(log.kinds.empty());
  forward_declarative_events(rig.root(), *rig.menu->window_adapter, frame_geometry(800, 600, 2));
  // The scale is read back instead of assumed, and must be above 0 because the expected positions
  // are divided by it.
  const float s = rig.menu->window_adapter->scale_factor;
  ASSERT_GT(s, 0);
  EXPECT_TRUE(forward_pointer_event(*rig.menu, motion, 1));
  EXPECT_FLOAT_EQ(rig.menu->pointer_x, 100 / s);
  EXPECT_FLOAT_EQ(rig.menu->pointer_y, 50 / s);

  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 2;
  log.events.clear();
  EXPECT_TRUE(forward_pointer_event(*rig.menu, wheel, 1));
  ASSERT_EQ(log.events.size(), 1u);
  const auto& scrolled = std::get<menu::PointerScrolled>(log.events[0]);
  // A wheel step of 2 becomes 120, so one step scrolls by 60. The position is that of the last
  // motion event, as this wheel event sets none.
  EXPECT_FLOAT_EQ(scrolled.dy, 120);
  EXPECT_FLOAT_EQ(scrolled.x, 100 / s);

  struct ButtonCase {
    Uint8 sdl;
    menu::PointerButton button;
  };
  for (const ButtonCase& c : {ButtonCase{SDL_BUTTON_LEFT, menu::PointerButton::Primary},
                              ButtonCase{SDL_BUTTON_RIGHT, menu::PointerButton::Secondary},
                              ButtonCase{SDL_BUTTON_MIDDLE, menu::PointerButton::Middle},
                              ButtonCase{SDL_BUTTON_X1, menu::PointerButton::Other}}) {
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = c.sdl;
    log.events.clear();
    EXPECT_TRUE(forward_pointer_event(*rig.menu, press, 1));
    // Both at() and std::get throw when no event arrived or it is of another type, so a wrong
    // event fails the test instead of being misread.
    EXPECT_EQ(std::get<menu::PointerPressed>(log.events.at(0)).button, c.button);
  }

  using K = menu::WindowEvent;
  // These are positions in the WindowEvent variant, as EventLog records them; reordering the
  // variant's types changes their meaning.
  constexpr std::size_t kMoved = 0, kPressed = 1, kReleased = 2, kExited = 3;
  static_assert(std::is_same_v<std::variant_alternative_t<kExited, K>, menu::PointerExited>);
  log.kinds.clear();
  EXPECT_TRUE(forward_pointer_event(*rig.menu, host_finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f), 1));
  // The move comes before the press, so the window knows where the pointer is when the button goes
  // down. The finger at 0.5 of 800 pixels lands at 400, again divided by the scale.
  EXPECT_EQ(log.kinds, (std::vector<std::size_t>{kMoved, kPressed}));
  EXPECT_FLOAT_EQ(rig.menu->pointer_x, 400 / s);
  // A second finger: its start, moves and end change nothing.
  log.kinds.clear();
  EXPECT_FALSE(forward_pointer_event(*rig.menu, host_finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f), 1));
  EXPECT_FALSE(forward_pointer_event(*rig.menu, host_finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f), 1));
  EXPECT_FALSE(forward_pointer_event(*rig.menu, host_finger(SDL_FINGERUP, 8, 0.2f, 0.2f), 1));
  EXPECT_TRUE(log.kinds.empty());
  EXPECT_EQ(rig.menu->active_touch, 7u);
  EXPECT_TRUE(forward_pointer_event(*rig.menu, host_finger(SDL_FINGERUP, 7, 0.5f, 0.5f), 1));
  // Lifting the tracked finger releases the button and then sends an exit, so no hover stays where
  // the finger was.
  EXPECT_EQ(log.kinds, (std::vector<std::size_t>{kMoved, kReleased, kExited}));
  EXPECT_FALSE(rig.menu->active_touch);
}

TEST(MenuHost, ACarriedSessionHearsThePointerLeave) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  EventLog log;
  // The state is set by hand as if finger 3 were still down. No geometry has been forwarded, yet
  // the exit must reach the window, unlike events sent through forward_pointer_event.
  rig.menu->active_touch = 3;
  rig.menu->pointer_x = 12;
  reset_carried_pointer(*rig.menu);
  EXPECT_FALSE(rig.menu->active_touch);
  EXPECT_EQ(rig.menu->pointer_x, 0);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<menu::PointerExited>(log.events[0]));
}

}  // namespace
