/*
 * Hosts the declarative menu: it installs the menu platform, renders the menu window into an
 * overlay texture and blends that texture over the game picture. create_declarative_menu puts a
 * new adapter into a per-thread slot, create_window_adapter gives it to the window, and the
 * session then takes it out of the slot. From then on the adapter is the shared state: size
 * changes and redraw requests set its needs_redraw flag, and render_declarative_overlay renders
 * only when the flag is set but composites on each call. Pointer events are converted with the
 * adapter's scale, so sync_declarative_window has to set a positive one before
 * forward_pointer_event accepts any.
 */
#include "yvex_app/menuhost/host.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <yvex/log.hpp>
#include <yvex_menu/card_screen.hpp>
#include <yvex_menu/quick_card.hpp>
#include <yvex_menu/settings_screen.hpp>

#include "yvex_app/input/overlay/ui_fonts.hpp"
#include "yvex_app/menuhost/card.hpp"
#include "yvex_app/menuhost/settings_page.hpp"
#include "yvex_app/portmenu/transition.hpp"

namespace yvex {
namespace gpu = yvex_render::gpu;

namespace {

// These are per thread, so creating a menu, installing a factory or observer and dispatching
// events only work together on the same thread.
thread_local std::unique_ptr<MenuHostSlot> t_slot;
thread_local MenuRendererFactory t_renderer_factory;
thread_local std::function<void(const menu::WindowEvent&)> t_event_observer;

// Returns 0 when the instants are equal or reversed, so a negative span cannot turn into a huge
// unsigned number. Fractions are cut off: 1999 ns gives 1.
std::uint64_t micros_between(MonoInstant from, MonoInstant to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// What the menu window holds: a view of the session's shared adapter.
class SessionWindowAdapter final : public menu::WindowAdapter {
 public:
  explicit SessionWindowAdapter(AdapterHandle adapter) : adapter_(std::move(adapter)) {}
  void set_visible(bool) override {}
  std::uint32_t physical_width() const override { return adapter_->physical_width; }
  std::uint32_t physical_height() const override { return adapter_->physical_height; }
  float scale_factor() const override { return adapter_->scale_factor; }
  // Only raises the flag. The drawing happens in the next render_declarative_overlay, so many
  // requests in between cost one render.
  void request_redraw() override { adapter_->needs_redraw = true; }
  // A raw pointer into the shared adapter, which this object's own handle keeps alive.
  menu::MenuRenderer* renderer() override { return adapter_->renderer.get(); }

 private:
  AdapterHandle adapter_;
};

// The two font files of the menu, copied once from the embedded data.
const menu::MenuFonts& embedded_menu_fonts() {
  static const menu::MenuFonts fonts = [] {
    auto sans = ui_sans_font_data();
    auto serif = serif_font_data();
    return menu::MenuFonts{std::make_shared<const std::vector<std::uint8_t>>(sans.begin(), sans.end()),
                           std::make_shared<const std::vector<std::uint8_t>>(serif.begin(), serif.end())};
  }();
  return fonts;
}

menu::PlatformError no_platform() { return menu::PlatformError{menu::PlatformError::Kind::NoPlatform, {}}; }

}  // namespace

// Creates the slot on first use. The reference stays valid until reset_menu_host_state runs on
// this thread.
MenuHostSlot& menu_host_slot() {
  if (!t_slot) t_slot = std::make_unique<MenuHostSlot>();
  return *t_slot;
}

// The platform goes first, because the MenuPlatform installed by create_declarative_menu holds a
// plain pointer to the slot.
void reset_menu_host_state() {
  menu::uninstall_platform_for_test();
  t_slot.reset();
  t_renderer_factory = nullptr;
  t_event_observer = nullptr;
}

void set_window_event_observer(std::function<void(const menu::WindowEvent&)> observer) {
  t_event_observer = std::move(observer);
}

// Logs the first render and any that took more than 8 ms: 8000 us is not logged, 8001 us is.
bool render_is_logged(std::uint32_t nth, std::uint64_t took_us) { return nth == 0 || took_us > 8'000; }

// Setting an empty factory brings back MenuRenderer::create.
void set_menu_renderer_factory(MenuRendererFactory factory) { t_renderer_factory = std::move(factory); }

yvex::Result<std::unique_ptr<menu::WindowAdapter>, menu::PlatformError> MenuPlatform::create_window_adapter() {
  // The host builds the adapter just before the root asks for it, so that a canvas failure is an
  // error it can fall back from; an adapter not yet given to a window is the one to give.
  AdapterHandle ready;
  {
    auto adapter = slot_->adapter.borrow();
    if (*adapter && !(*adapter)->handed_out) ready = *adapter;
  }
  // The borrow above has ended by now, which matters because create_vector_renderer borrows the
  // same cell to store its adapter.
  if (!ready) {
    auto made = create_vector_renderer();
    if (!made.ok()) return yvex::err(made.error());
    ready = made.value();
  }
  // Marks the adapter as taken, so a second window gets a renderer of its own instead of sharing
  // this one. The returned object is a thin wrapper; the slot and the window then share the same
  // MenuWindowAdapter.
  ready->handed_out = true;
  return std::unique_ptr<menu::WindowAdapter>(std::make_unique<SessionWindowAdapter>(ready));
}

// Counts from the slot's start and returns 0 rather than a negative time if the clock reads
// earlier than that.
std::chrono::milliseconds MenuPlatform::now() const {
  const MonoInstant now = MonoClock::now();
  if (now < slot_->start) return std::chrono::milliseconds{0};
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - slot_->start);
}

// Needs the GPU handles in the slot and reports NoPlatform without them. On success the new
// adapter replaces the one in the slot and is also returned, so both handles name the same object.
// On failure the slot's adapter is left as it was.
yvex::Result<AdapterHandle, menu::PlatformError> create_vector_renderer() {
  MenuHostSlot& slot = menu_host_slot();
  GpuHandles gpu;
  {
    // The handles are copied out so that the borrow is over before the renderer is created.
    auto handles = slot.gpu.borrow();
    if (!handles->has_value()) return yvex::err(no_platform());
    gpu = **handles;
  }
  const MonoInstant t0 = MonoClock::now();
  auto renderer = t_renderer_factory ? t_renderer_factory(gpu.device, gpu.queue)
                                     : menu::MenuRenderer::create(gpu.device, gpu.queue);
  if (!renderer.ok()) {
    return yvex::err(menu::PlatformError{menu::PlatformError::Kind::AdapterFailed,
                                         "the menu renderer could not create its canvas: " + renderer.error().display()});
  }
  YVEX_LOG(Info, kMenuHostTarget, "menu renderer created in {} us", micros_between(t0, MonoClock::now()));
  auto adapter = std::make_shared<MenuWindowAdapter>();
  adapter->renderer = std::move(renderer).value();
  {
    auto stored = slot.adapter.borrow();
    *stored = adapter;
  }
  return adapter;
}

// ---- render state ----

MenuRenderState create_gpu_timer(AdapterHandle adapter, GpuHandles gpu) {
  MenuRenderState s;
  gpu::Device& device = *gpu.device;
  s.sampler = device.create_sampler(gpu::SamplerDesc{});
  // The clock is optional. Without timestamp queries it stays empty, the reason goes into the
  // statistics, and the render path skips each timing step.
  if (!device.has_timestamp_query()) {
    pass_stats().gpu_reason = "the adapter has no TIMESTAMP_QUERY";
  } else {
    GpuClock c;
    c.queries = device.create_query_set(2);
    // 16 bytes hold two 64-bit timestamps. Two buffers are needed because the queries are resolved
    // into one and then copied into the other, which is the one the CPU can map.
    c.resolve = device.create_buffer(kGpuClockLabel, 16, gpu::BufferUsage::CopySrc | gpu::BufferUsage::CopyDst);
    c.readback = device.create_buffer(kGpuClockLabel, 16, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
    // A 1x1 texture is enough: it only gives the empty passes of write_stamp something to clear.
    c.target = device.create_texture(
        {kGpuClockLabel, 1, 1, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::RenderAttachment});
    c.target_view = gpu::create_view(c.target);
    c.period = gpu.queue->timestamp_period();
    s.clock = std::move(c);
  }
  s.adapter = std::move(adapter);
  s.gpu = std::move(gpu);
  return s;
}

namespace {

// One triangle over the whole target; uv runs 0 … 1 over the visible part with row 0 at the
// top, so overlay texel (x, y) lands on surface pixel (x, y). The overlay is premultiplied and
// returned as it is; the pipeline blends it "over" the game picture.
constexpr const char* kCompositeSource = R"(
#ifdef VERTEX
out vec2 v_uv;
void main() {
  int i = gl_VertexID;
  v_uv = vec2(float((i << 1) & 2), float(i & 2));
  gl_Position = vec4(2.0 * v_uv.x - 1.0, 1.0 - 2.0 * v_uv.y, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D tex_g0;
void main() { o_color = texture(tex_g0, v_uv); }
#endif
)";

constexpr const char* kCompositeLabel = "menu composite";

// Runs on the first frame and whenever the target format changes, as a pipeline is tied to the
// format it draws into.
void build_pipeline(MenuRenderState& s, gpu::TextureFormat format) {
  gpu::Device& device = *s.gpu.device;
  s.bind_layout =
      device.create_bind_group_layout({{0, gpu::BindingKind::Texture}, {1, gpu::BindingKind::Sampler}});
  gpu::RenderPipelineDesc d;
  d.label = kCompositeLabel;
  d.layout = device.create_pipeline_layout({s.bind_layout});
  d.module = device.create_shader_module(kCompositeLabel, kCompositeSource);
  d.target.format = format;
  // The overlay colour is already multiplied by its alpha, so the source factor is One.
  // Half-transparent red (0.5, 0, 0, 0.5) over blue (0, 0, 1) gives (0.5, 0, 0.5). A SrcAlpha
  // factor would apply the alpha twice and darken the edges.
  d.target.blend = gpu::BlendState{{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha},
                                   {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha}};
  d.target.write_mask = gpu::ColorWrite::All;
  s.pipeline = device.create_render_pipeline(d);
  s.pipeline_format = format;
  // The old bind group was made for the previous bind layout. Dropping the overlay makes
  // render_declarative_overlay build both again.
  s.overlay.reset();
  s.overlay_bind.reset();
  s.overlay_width = s.overlay_height = 0;
}

// Needs bind_layout, so build_pipeline has to have run. The bind group refers to a view of this
// very texture and is therefore replaced along with it.
void build_overlay(MenuRenderState& s, std::uint32_t width, std::uint32_t height) {
  gpu::Device& device = *s.gpu.device;
  s.overlay = device.create_texture({"menu overlay", width, height, gpu::TextureFormat::Rgba8Unorm,
                                     gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment});
  s.overlay_bind = device.create_bind_group(
      s.bind_layout, {{0, gpu::create_view(s.overlay), nullptr, nullptr}, {1, nullptr, s.sampler, nullptr}});
  s.overlay_width = width;
  s.overlay_height = height;
  // A new texture holds no menu picture yet, so a render is due even if nothing in the menu
  // changed.
  s.adapter->needs_redraw = true;
}

// An empty pass on the clock's target whose beginning writes one timestamp.
void write_stamp(GpuClock& clock, gpu::CommandEncoder& e, std::uint32_t index) {
  e.write_timestamp(clock.queries, index);
  gpu::RenderPassDesc pass;
  pass.label = kGpuClockLabel;
  pass.color = {clock.target_view, gpu::LoadOp::Clear, {0, 0, 0, 0}};
  e.begin_render_pass(pass).end();
}

// Picks up the timing of an earlier render. The state goes from idle to pending when a read-back
// is requested, to done when the mapping succeeds, and back to idle here. While it is still
// pending the function returns, and a later frame looks again.
void collect_gpu_time(MenuRenderState& s) {
  GpuClock& c = *s.clock;
  if (*c.state == GpuClock::kIdle) return;
  s.gpu.device->poll(false);
  if (*c.state != GpuClock::kDone || !c.readback->is_mapped) return;
  // Starts as zeros, so a mapped range that is too short leaves both equal and the test below
  // records no sample.
  std::uint64_t t[2] = {0, 0};
  const auto bytes = c.readback->mapped_range();
  if (bytes.size() >= sizeof t) std::memcpy(t, bytes.data(), sizeof t);
  // The buffer must be unmapped before the next stamped render copies into it, so this happens
  // before the state returns to idle.
  c.readback->unmap();
  *c.state = GpuClock::kIdle;
  // The test keeps the unsigned subtraction from wrapping. The period is in nanoseconds per tick,
  // hence the division by 1000: 50000 ticks at a period of 40 are 2000 us.
  if (t[1] > t[0]) {
    const double us = std::max(0.0, static_cast<double>(t[1] - t[0]) * static_cast<double>(c.period) / 1000.0);
    push_sample(pass_stats().gpu_us, static_cast<std::uint64_t>(us));
  }
}

// A change of screen outranks a change of tab, so a render where both differ is reported as
// "view".
std::string_view render_word(const MenuScreenLabel& now, const MenuScreenLabel& last) {
  if (now.label != last.label) return "view";
  if (now.tab != last.tab) return "tab";
  return "change";
}

// Where every touch target and the focus bar stand after a render, for a driver aiming the
// pointer (debug level only; the program never reads it).
void log_target_rects(const menu::Window& window) {
  std::string out;
  std::vector<const menu::Element*> stack{&window.root()};
  while (!stack.empty()) {
    const menu::Element* e = stack.back();
    stack.pop_back();
    const std::string& id = e->accessible_id.get();
    if (id.starts_with("target|") || id == "focus") {
      menu::Rect r = menu::window_rect(*e);
      out += " " + id + "@" + menu::format_number(r.x) + "," + menu::format_number(r.y) + "," + menu::format_number(r.w) +
             "," + menu::format_number(r.h);
    }
    // Children are pushed in reverse, so the stack yields them in their own order, each parent
    // before its children.
    for (auto it = e->children().rbegin(); it != e->children().rend(); ++it) stack.push_back(it->get());
  }
  const menu::Element& root = window.root();
  YVEX_LOG(Debug, kMenuHostTarget, "menu targets in {}x{}:{}", menu::format_number(root.width.get()),
           menu::format_number(root.height.get()), out);
}

void render_menu(MenuRenderState& s) {
  MenuWindowAdapter& adapter = *s.adapter;
  // Cleared before the render and not after it, so a redraw requested while rendering survives for
  // the next frame.
  adapter.needs_redraw = false;
  // The GPU layer keeps no object counters: the creations since the render read +0.
  constexpr std::uint64_t kNoCounter = 0;
  bool stamped = false;
  // Only one timing can be under way. While an earlier read-back is unfinished, this render goes
  // without stamps.
  if (s.clock && *s.clock->state == GpuClock::kIdle) {
    auto e = s.gpu.device->create_command_encoder();
    write_stamp(*s.clock, e, 0);
    // Submitted on its own ahead of the renderer, which is given no encoder to record into. The
    // second stamp is submitted after it in the same way, so the pair encloses the render.
    s.gpu.queue->submit(e.finish());
    stamped = true;
  }
  const MonoInstant t0 = MonoClock::now();
  if (adapter.renderer && adapter.window) {
    auto done = adapter.renderer->render(*adapter.window, gpu::create_view(s.overlay));
    if (!done.ok()) YVEX_LOG(Error, kMenuHostTarget, "menu runtime: the render failed: {}", done.error().display());
  }
  const std::uint64_t took = micros_between(t0, MonoClock::now());
  // Comes after took is computed, so the walk over the elements does not count as render time. The
  // level test avoids that walk when debug logging is off.
  if (adapter.window && log_enabled(LogLevel::Debug, kMenuHostTarget)) log_target_rects(*adapter.window);
  if (stamped) {
    GpuClock& c = *s.clock;
    // A start stamp needs an idle read-back, so no mapping can be in flight here.
    if (*c.state != GpuClock::kIdle) yvex::fatal("declarative menu: a GPU time read-back was already in flight");
    auto e = s.gpu.device->create_command_encoder();
    write_stamp(c, e, 1);
    // Both stamps are resolved in the submission that writes the second one, and all 16 bytes are
    // then copied to the mappable buffer.
    e.resolve_query_set(c.queries, 0, 2, c.resolve, 0);
    e.copy_buffer_to_buffer(c.resolve, 0, c.readback, 0, 16);
    s.gpu.queue->submit(e.finish());
    *c.state = GpuClock::kPending;
    // The state is already pending at this point, so a callback that runs at once is not
    // overwritten. It captures the state handle and not s, which may have been replaced by then. A
    // failed mapping goes back to idle: that sample is lost, but the next render can be timed.
    s.gpu.device->map_read_async(c.readback, [state = c.state](gpu::MapStatus status) {
      *state = status == gpu::MapStatus::Success ? GpuClock::kDone : GpuClock::kIdle;
    });
  }
  // The number before the increment, so the first render is 0 and render_is_logged always reports
  // it.
  const std::uint32_t nth = s.render_count;
  s.render_count += 1;
  const std::string_view word = render_word(s.current, s.last_rendered);
  s.last_rendered = s.current;
  if (render_is_logged(nth, took)) {
    YVEX_LOG(Info, kMenuHostTarget,
             "menu render: {} us, screen {} tab {} ({}), render {}, pipelines +{} shaders +{} textures +{}", took,
             s.current.label, s.current.tab ? static_cast<std::int64_t>(*s.current.tab) : -1, word, nth,
             kNoCounter, kNoCounter, kNoCounter);
  }
  PassStats& stats = pass_stats();
  // The single value is 32 bits wide, so a longer time is capped instead of wrapped. The sample
  // list and the sums keep the full number.
  stats.render = static_cast<std::uint32_t>(std::min<std::uint64_t>(took, UINT32_MAX));
  push_sample(stats.render_us, took);
  s.window.render_sum += took;
  s.window.render_max = std::max(s.window.render_max, took);
  s.window.renders += 1;
}

}  // namespace

// Call once per frame with the encoder that holds the game picture. The menu render makes its own
// submissions while this encoder is still recording; only the composite pass is recorded into it.
void render_declarative_overlay(MenuRenderState& s, const OverlayTarget& target, gpu::CommandEncoder& encoder) {
  if (!s.pipeline || s.pipeline_format != target.format) build_pipeline(s, target.format);
  // Has to follow the pipeline test, because build_pipeline drops the overlay and relies on this
  // line to build it again.
  if (!s.overlay || s.overlay_width != target.width || s.overlay_height != target.height) {
    build_overlay(s, target.width, target.height);
  }
  // Before the render, so that a finished read-back frees the clock and this frame's render can be
  // timed.
  if (s.clock) collect_gpu_time(s);
  if (s.adapter->needs_redraw) render_menu(s);
  if (s.pipeline && s.overlay) {
    // Measures the CPU time spent recording the pass, not the GPU time of the blend.
    const MonoInstant t0 = MonoClock::now();
    gpu::RenderPassDesc pass;
    pass.label = kCompositeLabel;
    // Load keeps the game picture that is already in the target; Clear would erase it.
    pass.color = {target.view, gpu::LoadOp::Load, {}};
    auto rp = encoder.begin_render_pass(pass);
    rp.set_pipeline(s.pipeline);
    rp.set_bind_group(0, s.overlay_bind);
    // Vertex ids 0, 1 and 2 give the corners (-1, 1), (3, 1) and (-1, -3), a triangle that covers
    // the whole target without a vertex buffer.
    rp.draw(3, 1);
    rp.end();
    s.window.composites += 1;
    s.window.composite_sum += micros_between(t0, MonoClock::now());
  }
  // The report is due after 60 renders, however many composites that takes, so w.renders cannot be
  // zero in the average below.
  if (s.window.renders >= 60) {
    const CompositeWindowStats& w = s.window;
    YVEX_LOG(Info, kMenuHostTarget, "menu renders: {} renders, average {} us, max {} us; {} composites, average {} us",
             w.renders, w.render_sum / w.renders, w.render_max, w.composites,
             w.composite_sum / std::max<std::uint32_t>(w.composites, 1));
    s.window = CompositeWindowStats{};
  }
}

// ---- the session ----

DeclarativeMenu::DeclarativeMenu() = default;
DeclarativeMenu::~DeclarativeMenu() {
  // The release order: the root, the card page, the settings page, the render state, the adapter.
  root.reset();
  // The card page holds its own handles to the root and the adapter, so resetting the root member
  // does not by itself destroy the window.
  card_page.reset();
  settings_page.reset();
  render_state = MenuRenderState{};
  window_adapter.reset();
}

// Any error leaves the caller without a session, and the GPU handles stay in the slot. The handles
// are stored first because create_vector_renderer reads them from there.
yvex::Result<std::unique_ptr<DeclarativeMenu>, menu::PlatformError> create_declarative_menu(const GpuHandles& gpu,
                                                                                          std::uint32_t generation) {
  MenuHostSlot& slot = menu_host_slot();
  {
    auto handles = slot.gpu.borrow();
    *handles = gpu;
  }
  if (!slot.platform_tried) {
    // Set before the attempt, so a failed installation is not repeated. Later calls then depend on
    // whether some platform is installed.
    slot.platform_tried = true;
    auto installed = menu::install_platform(std::make_unique<MenuPlatform>(&slot));
    if (!installed.ok()) return yvex::err(installed.error());
  }
  menu::Platform* platform = menu::installed_platform();
  if (platform == nullptr) return yvex::err(no_platform());
  // Another kind of platform may already be installed. It makes its own adapters, so none is
  // prepared for it here.
  if (dynamic_cast<MenuPlatform*>(platform) != nullptr) {
    // Our platform: the adapter and its renderer first, so that a canvas failure is an error.
    auto made = create_vector_renderer();
    if (!made.ok()) return yvex::err(made.error());
  }
  // The card slot holds the card screen with its three row panels.
  RootHandle root = std::make_shared<menu::PortMenu>(
      embedded_menu_fonts(), menu::PortMenuScreens{menu::card_screen_maker(menu::card_panel_makers()), menu::make_settings_screen});
  menu::Window& window = root->window();
  if (auto* a = window.adapter()) a->set_visible(true);
  AdapterHandle adapter;
  {
    // The session takes over the slot's handle and leaves the slot empty, so the next session
    // cannot pick up this one's adapter.
    auto stored = slot.adapter.borrow();
    adapter = std::move(*stored);
    stored->reset();
  }
  if (!adapter) return yvex::err(no_platform());
  // A plain pointer into the root's window, used for rendering and for pointer events. It is valid
  // only as long as the root lives.
  adapter->window = &window;

  auto m = std::make_unique<DeclarativeMenu>();
  // The pages and the render state get copies of the handles, so the two moves below have to come
  // last.
  m->card_page = std::make_unique<CardPage>(connect_card_callbacks(root, adapter));
  m->settings_page = std::make_unique<SettingsPageHost>(connect_page_callbacks(root, adapter));
  m->render_state = create_gpu_timer(adapter, gpu);
  m->root = std::move(root);
  m->window_adapter = std::move(adapter);
  m->device_generation = generation;
  m->shown_page = 2;
  return m;
}

// Takes ownership, so the destructor and its release order run before this returns.
void drop_declarative_menu(std::unique_ptr<DeclarativeMenu> menu) { menu.reset(); }

// Does nothing and returns no messages while size and scale are unchanged, so it can be called
// each frame. A NaN scale never compares equal and would count as a change every time.
std::vector<menu::WindowSizeMessage> sync_declarative_window(menu::PortMenu& root, MenuWindowAdapter& adapter,
                                                             std::uint32_t surface_width, std::uint32_t surface_height,
                                                             float scale) {
  if (surface_width == adapter.physical_width && surface_height == adapter.physical_height &&
      scale == adapter.scale_factor) {
    return {};
  }
  adapter.physical_width = surface_width;
  adapter.physical_height = surface_height;
  adapter.scale_factor = scale;
  adapter.needs_redraw = true;
  return root.sync_window_size(surface_width, surface_height, scale);
}

// Converts surface pixels to logical ones: 1920 at a menu scale of 1.5 becomes 1280. Callers
// unpack the result by position as W, H, L, T, R, B, gx, gy, gw, gh, so the order of the fields
// must not change.
LogicalFrame logical_frame(const MenuFrameGeometry& g) {
  const float s = g.layout.menu_scale;
  auto lg = [s](auto v) { return static_cast<float>(v) / s; };
  return LogicalFrame{lg(g.surface_width), lg(g.surface_height), lg(g.inset_left), lg(g.inset_top),
                      lg(g.inset_right),   lg(g.inset_bottom),   lg(g.layout.game_x), lg(g.layout.game_y),
                      lg(g.layout.game_width), lg(g.layout.game_height)};
}

menu::SettingsLayout settings_screen_geometry(const MenuFrameGeometry& g) {
  const MenuLayout& l = g.layout;
  const auto [W, H, L, T, R, B, gx, gy, gw, gh] = logical_frame(g);
  (void)gy, (void)gh;
  // u is the right edge inside the inset, m the left edge of the game, o the size of one game
  // pixel on a 640-wide picture.
  const float u = W - R, m = gx, o = gw / 640.0f;
  float x = 0, p0 = 0, p1 = 0;
  switch (l.kind) {
    case LayoutKind::RightPanel:
      // p0 + p1 comes to u - 44. With u = 1000, m = 0 and o = 1, x is 421.33, p1 is 473.33 and p0
      // is 482.67, which add up to 956, the same right edge as the card's panel in this layout.
      x = m + 421.33f * o;
      p0 = u - x - 96;
      p1 = x + 52;
      break;
    case LayoutKind::Overlay:
      // The second bound keeps at least 534 between x and the right edge. With u = 640, m = 0 and
      // o = 1 it wins: x = 106, p0 = 470, p1 = 142.
      x = std::fmin(m + 360 * o, u - 534);  // a NaN side is ignored
      p0 = u - x - 64;
      p1 = x + 36;
      break;
    case LayoutKind::SidePanels: {
      x = m + 416 * o;
      // The right inset only matters once it exceeds 48. With W = 1280 and no inset, e is
      // min(1264, 1216) = 1216; p0 + p1 equals e.
      const float e = std::fmin(u - 16, W - 64);
      p0 = e - x - 48;
      p1 = x + 48;
      break;
    }
  }
  return menu::SettingsLayout{H - B, x, m - L - 56, m, L + 20, T, p0, p1};
}

// Sets for the settings screen what update_card_page sets for the card: target width, text scale,
// layout and window size. The returned messages are those of the size sync and are empty when
// nothing changed.
std::vector<menu::WindowSizeMessage> forward_declarative_events(menu::PortMenu& root, MenuWindowAdapter& adapter,
                                                                const MenuFrameGeometry& g) {
  const MenuLayout& l = g.layout;
  root.style().wide_targets.set(l.kind == LayoutKind::SidePanels);
  root.style().ui_scale.set(l.window_scale / l.menu_scale);
  // The record's own comparison counts a NaN field as changed, so such a record is written anew.
  menu::record_property_set(root.settings().layout, settings_screen_geometry(g));
  return sync_declarative_window(root, adapter, g.surface_width, g.surface_height, l.menu_scale);
}

// The observer sees the event before the window does, so it also sees one the window refuses. A
// refusal ends the program.
void dispatch_window_event(menu::Window& window, const menu::WindowEvent& event) {
  if (t_event_observer) t_event_observer(event);
  auto done = window.dispatch(event);
  if (!done.ok()) yvex::fatal("declarative menu: the window refused an event: " + done.error().display());
}

// Forgets the finger being followed and the last position, then tells the window that the pointer
// left, so no hover remains from before.
void reset_carried_pointer(DeclarativeMenu& m) {
  m.active_touch.reset();
  m.pointer_x = m.pointer_y = 0;
  if (m.window_adapter && m.window_adapter->window) dispatch_window_event(*m.window_adapter->window, menu::PointerExited{});
}

// Returns true when the event was passed to the window and false when it was ignored. Written as
// !(scale > 0), the first test also turns away a NaN scale, which would spoil each division below.
bool forward_pointer_event(DeclarativeMenu& m, const SDL_Event& e, float pixel_ratio) {
  MenuWindowAdapter& a = *m.window_adapter;
  if (!(a.scale_factor > 0) || a.window == nullptr) return false;
  const float s = a.scale_factor;
  // A ratio that is zero, negative or not finite is replaced by 1.
  const float ratio = pixel_ratio > 0 && std::isfinite(pixel_ratio) ? pixel_ratio : 1.0f;
  menu::Window& w = *a.window;
  // Takes physical pixels and stores logical ones. A mouse at x = 100 with a ratio of 2 and a
  // scale of 1.6 lands at 125. The stored position also serves presses, releases and the wheel,
  // which do not read their own coordinates.
  auto move_to = [&](float px, float py) {
    m.pointer_x = px / s;
    m.pointer_y = py / s;
    dispatch_window_event(w, menu::PointerMoved{m.pointer_x, m.pointer_y});
  };
  auto button_of = [](std::uint8_t b) {
    switch (b) {
      case SDL_BUTTON_LEFT: return menu::PointerButton::Primary;
      case SDL_BUTTON_RIGHT: return menu::PointerButton::Secondary;
      case SDL_BUTTON_MIDDLE: return menu::PointerButton::Middle;
      default: return menu::PointerButton::Other;
    }
  };
  switch (e.type) {
    case SDL_MOUSEMOTION:
      // SDL can send a touch a second time as a mouse event with this id. The finger cases already
      // handle touches, so the copy is dropped here and in the wheel and button cases.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      move_to(static_cast<float>(e.motion.x) * ratio, static_cast<float>(e.motion.y) * ratio);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event != SDL_WINDOWEVENT_LEAVE) return false;
      dispatch_window_event(w, menu::PointerExited{});
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
      // SDL negates the amounts when the direction is flipped, so multiplying by -1 restores the
      // usual sign.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      // The window library reports lines; a line scrolls 60 logical pixels.
      dispatch_window_event(w, menu::PointerScrolled{m.pointer_x, m.pointer_y, e.wheel.preciseX * 60 * flip,
                                                     e.wheel.preciseY * 60 * flip});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        dispatch_window_event(w, menu::PointerPressed{m.pointer_x, m.pointer_y, button_of(e.button.button)});
      } else {
        dispatch_window_event(w, menu::PointerReleased{m.pointer_x, m.pointer_y, button_of(e.button.button)});
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const auto id = static_cast<std::uint64_t>(e.tfinger.fingerId);
      // SDL gives finger positions as fractions of the window, so they are scaled by the surface
      // size and need no pixel ratio: 0.5 of 1920 is 960.
      const float px = e.tfinger.x * static_cast<float>(a.physical_width);
      const float py = e.tfinger.y * static_cast<float>(a.physical_height);
      if (e.type == SDL_FINGERDOWN) {
        if (m.active_touch) return false;  // one finger at a time
        m.active_touch = id;
        // The move comes before the press, so the window already has the pointer at the touched
        // place when the button goes down.
        move_to(px, py);
        dispatch_window_event(w, menu::PointerPressed{m.pointer_x, m.pointer_y, menu::PointerButton::Primary});
      } else if (m.active_touch != id) {
        // Reached for any other finger, and also when no finger is being followed, since an empty
        // optional differs from every id.
        return false;
      } else if (e.type == SDL_FINGERMOTION) {
        move_to(px, py);
      } else {
        // The finger is released where it was lifted. The exit follows because, unlike a mouse, a
        // lifted finger leaves no pointer that could keep hovering.
        m.active_touch.reset();
        move_to(px, py);
        dispatch_window_event(w, menu::PointerReleased{m.pointer_x, m.pointer_y, menu::PointerButton::Primary});
        dispatch_window_event(w, menu::PointerExited{});
      }
      break;
    }
    default:
      return false;
  }
  const bool finger = e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION || e.type == SDL_FINGERUP;
  // Remembers whether a finger or the mouse acted last. Leaving the window says nothing about
  // that, so it keeps the earlier value.
  if (e.type != SDL_WINDOWEVENT) m.pointer_input = finger;
  m.root->update();
  return true;
}

}  // namespace yvex
