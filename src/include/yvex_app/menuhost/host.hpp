#pragma once
// The declarative port menu inside the game's window: the thread's host slot and the platform
// object it installs into the menu runtime, the session's window adapter whose renderer draws
// with the game's own GPU device, the session record itself, the window's synchronisation with
// the frame, pointer and touch forwarding, and the composite pass that blends the rendered menu
// over the game picture with its CPU and GPU timing.
//
// Everything runs on the event-loop thread. The slot and the platform live as long as the thread;
// a session lives as long as the port menu state holding it (it is carried from one opening to
// the next) and serves one device generation of the `Gfx`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL2/SDL_events.h>

#include <yvex/fatal.hpp>
#include <yvex/result.hpp>
#include <yvex_menu/port_menu.hpp>
#include <yvex_menu/renderer.hpp>
#include <yvex_menu/window.hpp>
#include <yvex_render/gpu.hpp>

#include "yvex_app/portmenu/menu_layout.hpp"
#include "yvex_app/shell/pacer.hpp"

namespace yvex {

inline constexpr const char* kMenuHostTarget = "yvex::menuhost";

// A single-threaded cell with a borrow flag: a second borrow while one is held is a broken
// invariant and stops the program.
template <class T>
class SingleBorrow {
 public:
  class Guard {
   public:
    explicit Guard(SingleBorrow& cell) : cell_(cell) {
      if (cell_.borrowed_) yvex::fatal("declarative menu: a cell of the menu host was borrowed twice");
      cell_.borrowed_ = true;
    }
    ~Guard() { cell_.borrowed_ = false; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    T& operator*() { return cell_.value_; }
    T* operator->() { return &cell_.value_; }

   private:
    SingleBorrow& cell_;
  };
  Guard borrow() { return Guard(*this); }
  bool borrowed() const { return borrowed_; }

 private:
  T value_{};
  bool borrowed_ = false;
};

using RootHandle = std::shared_ptr<menu::PortMenu>;

// What the frame hands to the page updates: the safe-area insets and the surface size
// (physical pixels) and the frame's menu layout.
struct MenuFrameGeometry {
  std::uint32_t inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
  std::uint32_t surface_width = 0, surface_height = 0;
  MenuLayout layout;
};

// The frame's lengths in the menu's logical units (physical pixels ÷ the menu scale).
struct LogicalFrame {
  float width, height, left, top, right, bottom, game_x, game_y, game_width, game_height;
};
LogicalFrame logical_frame(const MenuFrameGeometry& geometry);

struct CardPage;
struct SettingsPageHost;

// The three GPU handles the `Gfx` shares; the host only ever holds clones.
struct GpuHandles {
  std::shared_ptr<yvex_render::gpu::Instance> instance;
  std::shared_ptr<yvex_render::gpu::Device> device;
  std::shared_ptr<yvex_render::gpu::Queue> queue;
};

// The session's window adapter: the menu window it serves, the vector renderer on the game's
// device, and the size and scale last synchronised (1 × 1 and 0.0 until the first frame).
struct MenuWindowAdapter {
  menu::Window* window = nullptr;
  std::unique_ptr<menu::MenuRenderer> renderer;
  std::uint32_t physical_width = 1;
  std::uint32_t physical_height = 1;
  float scale_factor = 0;
  bool needs_redraw = true;
  bool handed_out = false;  // given to a menu window already
};
using AdapterHandle = std::shared_ptr<MenuWindowAdapter>;

// The thread's slot: the handles the next adapter is built on, the adapter made last and not yet
// taken by a session, and the moment the slot was made. Both fields sit behind a borrow flag.
struct MenuHostSlot {
  SingleBorrow<std::optional<GpuHandles>> gpu;
  SingleBorrow<AdapterHandle> adapter;
  MonoInstant start = MonoClock::now();
  bool platform_tried = false;
};
MenuHostSlot& menu_host_slot();
// Forgets the thread's slot and removes the installed menu platform, as in a thread that never
// made a session (a test case, a new session on the same thread).
void reset_menu_host_state();

// Builds the menu renderer on a device and queue. Seam for tests that make canvas creation fail.
using MenuRendererFactory = std::function<yvex::Result<std::unique_ptr<menu::MenuRenderer>, menu::RenderError>(
    std::shared_ptr<yvex_render::gpu::Device>, std::shared_ptr<yvex_render::gpu::Queue>)>;
void set_menu_renderer_factory(MenuRendererFactory factory);  // empty: the real renderer

// The platform object of the menu runtime: window adapters from `create_vector_renderer`, and
// the time since the slot was made.
class MenuPlatform final : public menu::Platform {
 public:
  explicit MenuPlatform(MenuHostSlot* slot) : slot_(slot) {}
  yvex::Result<std::unique_ptr<menu::WindowAdapter>, menu::PlatformError> create_window_adapter() override;
  std::chrono::milliseconds now() const override;

 private:
  MenuHostSlot* slot_;
};

// Builds a new adapter with its renderer on the slot's handles and leaves it in the slot.
yvex::Result<AdapterHandle, menu::PlatformError> create_vector_renderer();

// ---- the composite pass's state ----

// Timestamp objects on the game's device around the menu's rendering.
struct GpuClock {
  static constexpr std::uint8_t kIdle = 0, kPending = 1, kDone = 2;
  std::shared_ptr<yvex_render::gpu::QuerySet> queries;
  std::shared_ptr<yvex_render::gpu::Buffer> resolve;
  std::shared_ptr<yvex_render::gpu::Buffer> readback;
  std::shared_ptr<yvex_render::gpu::Texture> target;
  std::shared_ptr<yvex_render::gpu::TextureView> target_view;
  float period = 1;  // nanoseconds per tick
  std::shared_ptr<std::uint8_t> state = std::make_shared<std::uint8_t>(kIdle);
};
inline constexpr const char* kGpuClockLabel = "menu gpu timer";  // 15 characters

struct MenuScreenLabel {
  std::string label;
  std::optional<std::uint64_t> tab;
  bool operator==(const MenuScreenLabel&) const = default;
};

struct CompositeWindowStats {
  std::uint64_t render_sum = 0, render_max = 0, composite_sum = 0;
  std::uint32_t renders = 0, composites = 0;
};

struct MenuRenderState {
  MenuScreenLabel current, last_rendered;
  std::shared_ptr<yvex_render::gpu::RenderPipeline> pipeline;
  std::shared_ptr<yvex_render::gpu::BindGroupLayout> bind_layout;
  yvex_render::gpu::TextureFormat pipeline_format = yvex_render::gpu::TextureFormat::Undefined;
  std::shared_ptr<yvex_render::gpu::Texture> overlay;
  std::shared_ptr<yvex_render::gpu::BindGroup> overlay_bind;
  std::uint32_t overlay_width = 0, overlay_height = 0;
  CompositeWindowStats window;
  std::uint32_t render_count = 0;
  std::optional<GpuClock> clock;
  AdapterHandle adapter;
  GpuHandles gpu;
  std::shared_ptr<yvex_render::gpu::Sampler> sampler;
};

// The sampler, and a clock where the device has timestamp queries (else the reason goes into
// the pass statistics).
MenuRenderState create_gpu_timer(AdapterHandle adapter, GpuHandles gpu);

struct OverlayTarget {
  std::shared_ptr<yvex_render::gpu::TextureView> view;
  std::uint32_t width = 0, height = 0;
  yvex_render::gpu::TextureFormat format = yvex_render::gpu::TextureFormat::Rgba8Unorm;
};
// Renders the menu into its overlay when it needs a redraw and blends the overlay over the
// target; the composite pass goes into `encoder`.
void render_declarative_overlay(MenuRenderState& state, const OverlayTarget& target,
                                yvex_render::gpu::CommandEncoder& encoder);

// ---- the session ----

struct DeclarativeMenu {
  MenuRenderState render_state;
  std::optional<std::uint64_t> active_touch;
  float pointer_x = 0, pointer_y = 0;
  // A mouse (false) or finger (true) event forwarded since the page's last frame: the page then
  // takes the pointer's input mode, as the immediate pages do.
  std::optional<bool> pointer_input;
  std::unique_ptr<SettingsPageHost> settings_page;
  std::unique_ptr<CardPage> card_page;
  RootHandle root;
  AdapterHandle window_adapter;
  std::uint32_t device_generation = 0;
  std::uint8_t shown_page = 2;  // 0 card, 1 settings, 2 none yet

  DeclarativeMenu();
  ~DeclarativeMenu();
};

// Builds a session on clones of `gpu`; the error is the menu runtime's platform error.
yvex::Result<std::unique_ptr<DeclarativeMenu>, menu::PlatformError> create_declarative_menu(const GpuHandles& gpu,
                                                                                          std::uint32_t generation);
// Releases the root, the card page, the settings page, the render state, then the adapter.
void drop_declarative_menu(std::unique_ptr<DeclarativeMenu> menu);

// Brings the window's size and scale in step with the frame: when the surface size or the scale
// differ from the adapter's, both are stored, the scale-factor and resize messages are sent and a
// redraw is asked for. What was sent (nothing when unchanged).
std::vector<menu::WindowSizeMessage> sync_declarative_window(menu::PortMenu& root, MenuWindowAdapter& adapter,
                                                             std::uint32_t surface_width, std::uint32_t surface_height,
                                                             float scale);
// The settings page's frame step: the style switches, the screen geometry, then the window.
std::vector<menu::WindowSizeMessage> forward_declarative_events(menu::PortMenu& root, MenuWindowAdapter& adapter,
                                                                const MenuFrameGeometry& geometry);
menu::SettingsLayout settings_screen_geometry(const MenuFrameGeometry& geometry);

// Hands one event to the menu window; an error of the window is fatal.
void dispatch_window_event(menu::Window& window, const menu::WindowEvent& event);
// Sees every event the host hands to a menu window, before the window does (tests); empty: none.
void set_window_event_observer(std::function<void(const menu::WindowEvent&)> observer);
// Whether a render of `took_us` is logged: the first one, and any over 8 ms.
bool render_is_logged(std::uint32_t nth, std::uint64_t took_us);

// The shell's pointer and touch input for the session's window: positions in window-library
// units times `pixel_ratio` are physical pixels. True when the event was translated (the window
// then ran its update pass and the caller asks for a redraw). Nothing reaches a window that was
// never synchronised.
bool forward_pointer_event(DeclarativeMenu& menu, const SDL_Event& event, float pixel_ratio);
// The first frame of an opening with a carried session: no touch followed, pointer at the
// origin, and the window told the pointer left.
void reset_carried_pointer(DeclarativeMenu& menu);

}  // namespace yvex
