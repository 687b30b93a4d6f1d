// Instance, surface and adapter over EGL: an X11 display for window surfaces, Mesa's
// surfaceless platform for headless devices (one context per device, any thread).
#include <atomic>
#include <cstring>

#include <fmt/format.h>

#include "gpu/context.hpp"

// Last: the X11 headers define macros (None, Success, ...) that clash with ordinary names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace yvex_render::gpu {
namespace {

// Contexts are told apart by a serial, not their address: one destroyed on another thread
// may leave this thread's record behind, and a new context may reuse the address.
std::atomic<std::uint64_t> g_next_serial{1};
// Serial of the context this thread last made current; 0 means none, which no context can have
// because serials start at 1.
thread_local std::uint64_t t_current = 0;
// The surface belongs to the record too, since the same context with another surface needs a new
// eglMakeCurrent.
thread_local EGLSurface t_current_surface = EGL_NO_SURFACE;

GpuError internal(std::string message) { return GpuError{ErrorKind::Internal, std::move(message)}; }

// Finds a whole space-separated word: "EGL_foo" is not found in "EGL_foo_bar" but is found in
// "EGL_foo_bar EGL_foo". A null list, which eglQueryString returns on failure, holds nothing.
bool has_word(const char* list, std::string_view word) {
  if (list == nullptr) return false;
  std::string_view all(list);
  std::size_t pos = 0;
  while ((pos = all.find(word, pos)) != std::string_view::npos) {
    bool start = pos == 0 || all[pos - 1] == ' ';
    bool end = pos + word.size() == all.size() || all[pos + word.size()] == ' ';
    if (start && end) return true;
    pos += word.size();
  }
  return false;
}

// eglGetError also resets the thread's error, so build this text right after the failing call and
// only once.
std::string egl_error_text(const char* what) { return fmt::format("{} failed (EGL error {:#x})", what, eglGetError()); }

EGLDisplay initialise(EGLDisplay dpy) {
  if (dpy == EGL_NO_DISPLAY) return dpy;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) return EGL_NO_DISPLAY;
  return dpy;
}

// Prefers Mesa's surfaceless platform, which needs no window system, and falls back to the default
// display when the extension is missing or its display does not initialise.
EGLDisplay headless_display() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_word(client, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay dpy = initialise(eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    if (dpy != EGL_NO_DISPLAY) return dpy;
  }
  return initialise(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

struct NativeWindow {
  void* display = nullptr;
  unsigned long window = 0;
};

yvex::Result<NativeWindow, GpuError> native_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks the version in the struct before filling it, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return yvex::err(internal(fmt::format("window handles: {}", SDL_GetError())));
  if (info.subsystem != SDL_SYSWM_X11) return yvex::err(internal("window handles: only X11 windows are supported"));
  return NativeWindow{info.info.x11.display, static_cast<unsigned long>(info.info.x11.window)};
}

// Asks first for a 3.3 core context with robust access and reset notification, then for a plain
// one. The robust flag tells which was obtained, and Device::check_reset asks for the reset status
// only when it is true.
EGLContext create_gl_context(EGLDisplay dpy, EGLConfig config, bool& robust) {
  // The bound API is per-thread state and starts as OpenGL ES, so desktop GL has to be selected
  // before the context is created.
  eglBindAPI(EGL_OPENGL_API);
  const EGLint robust_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE,
                                 EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY, EGL_LOSE_CONTEXT_ON_RESET,
                                 EGL_NONE};
  const EGLint plain_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, robust_attrs);
  robust = ctx != EGL_NO_CONTEXT;
  if (ctx == EGL_NO_CONTEXT) ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, plain_attrs);
  return ctx;
}

// Looks for known renderer names as case-sensitive substrings: a name with llvmpipe in it gives
// Cpu, one with virgl gives VirtualGpu. Integrated and discrete hardware are not told apart and
// both give Other.
DeviceType guess_device_type(std::string_view renderer) {
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "SVGA3D", "virgl"}) {
    if (renderer.find(soft) != std::string_view::npos) return soft == "virgl" || soft == "SVGA3D" ? DeviceType::VirtualGpu : DeviceType::Cpu;
  }
  return DeviceType::Other;
}

}  // namespace

Context::Context() : serial(g_next_serial.fetch_add(1)) {}

// The Context an Instance makes to hold its display owns no GL context, so nothing happens for it.
// A context that is current on this thread is released first, since EGL puts off destroying a
// current one, and the thread's record is reset to match.
Context::~Context() {
  if (context != EGL_NO_CONTEXT && owns_context) {
    if (t_current == serial) {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      t_current = 0;
      t_current_surface = EGL_NO_SURFACE;
    }
    eglDestroyContext(display, context);
  }
}

// The thread's record lets repeated calls return without touching EGL, which matters because
// resource creation, deletion and submission all come through here. Record and surface change only
// after EGL has accepted the switch, so a failure leaves them as they were.
bool Context::make_current(EGLSurface surf) {
  if (context == EGL_NO_CONTEXT) return false;
  if (t_current == serial && t_current_surface == surf) return true;
  eglBindAPI(EGL_OPENGL_API);
  if (!eglMakeCurrent(display, surf, surf, context)) return false;
  t_current = serial;
  t_current_surface = surf;
  surface = surf;
  return true;
}

void Context::report(ErrorKind kind, std::string message) {
  if (device != nullptr) device->report(kind, std::move(message));
}

// display_ is a Context used for its EGLDisplay alone: its GL context stays EGL_NO_CONTEXT, so
// make_current on it returns false. Surfaces share it, because they need the display again to
// destroy themselves.
yvex::Result<std::shared_ptr<Instance>, GpuError> Instance::create(const InstanceDesc& desc) {
  auto inst = std::make_shared<Instance>();
  inst->display_ = std::make_shared<Context>();
  if (desc.display_window == nullptr) {
    inst->display_->display = headless_display();
    inst->headless_ = true;
  } else {
    YVEX_TRY(NativeWindow nw, native_window(desc.display_window));
    inst->display_->display = initialise(eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, nw.display, nullptr));
    inst->headless_ = false;
  }
  if (inst->display_->display == EGL_NO_DISPLAY) return yvex::err(internal(egl_error_text("EGL display")));
  return inst;
}

// The chosen configuration is stored with the surface, since request_adapter creates the context
// from it so that the two can be bound together.
yvex::Result<std::shared_ptr<Surface>, GpuError> Instance::create_surface(SDL_Window* window) {
  if (headless_) return yvex::err(internal("a headless instance makes no window surfaces"));
  YVEX_TRY(NativeWindow nw, native_window(window));
  EGLDisplay dpy = display_->display;
  const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                          EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The call can succeed and still match nothing, hence the check of the count.
  if (!eglChooseConfig(dpy, attrs, &config, 1, &count) || count == 0) {
    return yvex::err(internal(egl_error_text("choosing a window configuration")));
  }
  unsigned long xwin = nw.window;
  // On X11 the platform variant takes a pointer to the window id and not the id itself, so a local
  // variable holds it.
  EGLSurface surf = eglCreatePlatformWindowSurfaceEXT(dpy, config, &xwin, nullptr);
  if (surf == EGL_NO_SURFACE) return yvex::err(internal(egl_error_text("window surface")));
  auto s = std::make_shared<Surface>();
  s->display_ = display_;
  s->egl_surface = reinterpret_cast<std::uintptr_t>(surf);
  s->egl_config = reinterpret_cast<std::uintptr_t>(config);
  return s;
}

// Creates and probes the real GL context here, so the adapter already owns it and request_device
// merely passes it on. After owns_context is set, an early return destroys the context through
// ctx.
yvex::Result<std::shared_ptr<Adapter>, GpuError> Instance::request_adapter(const AdapterOptions& options) {
  EGLDisplay dpy = display_->display;
  EGLConfig config = EGL_NO_CONFIG_KHR;
  EGLSurface surf = EGL_NO_SURFACE;
  if (options.compatible_surface != nullptr) {
    config = reinterpret_cast<EGLConfig>(options.compatible_surface->egl_config);
    surf = reinterpret_cast<EGLSurface>(options.compatible_surface->egl_surface);
  }
  auto ctx = std::make_shared<Context>();
  ctx->display = dpy;
  ctx->context = create_gl_context(dpy, config, ctx->robust);
  if (ctx->context == EGL_NO_CONTEXT) return yvex::err(internal(egl_error_text("OpenGL 3.3 core context")));
  ctx->owns_context = true;
  // Binding without a surface is enough for the queries and object creation below, so a refused
  // surface alone is no failure.
  if (!ctx->make_current(surf) && !ctx->make_current(EGL_NO_SURFACE)) {
    return yvex::err(internal(egl_error_text("making the context current")));
  }
  // epoxy gives the version as major times ten plus minor: 3.1 is 31 and is refused, while 4.5 is
  // 45 and has clip control built in.
  int version = epoxy_gl_version();
  if (version < 33) return yvex::err(internal(fmt::format("OpenGL {}.{} is below 3.3", version / 10, version % 10)));
  if (version < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
    return yvex::err(internal("OpenGL lacks ARB_clip_control"));
  }
  // Places the top of clip space at row 0 of the target and maps depth to 0..1, as WebGPU does.
  // present() relies on row 0 being the top.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // The core profile refuses to draw without a vertex array object, so one is made for the whole
  // life of the context.
  glGenVertexArrays(1, &ctx->vao);
  glBindVertexArray(ctx->vao);
  glGenFramebuffers(1, &ctx->read_fbo);
  glGenFramebuffers(1, &ctx->draw_fbo);

  auto adapter = std::make_shared<Adapter>();
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  adapter->info_.name = renderer ? renderer : "OpenGL";
  adapter->info_.backend = Backend::Gl;
  adapter->info_.device_type = guess_device_type(adapter->info_.name);
  GLint max2d = 0, max3d = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max2d);
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3d);
  adapter->limits_.max_texture_dimension_1d = static_cast<std::uint32_t>(max2d);
  adapter->limits_.max_texture_dimension_2d = static_cast<std::uint32_t>(max2d);
  adapter->limits_.max_texture_dimension_3d = static_cast<std::uint32_t>(max3d);
  GLint bits = 0;
  glGetQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
  // Zero counter bits mean that the driver has no usable timestamps.
  adapter->timestamp_query_ = bits > 0;
  adapter->ctx_ = std::move(ctx);
  return adapter;
}

Adapter::~Adapter() = default;

// Moves the context out of the adapter, so an adapter gives one device and a second call fails. A
// refused limit leaves the context in place, and the caller may ask again.
yvex::Result<std::pair<std::shared_ptr<Device>, std::shared_ptr<Queue>>, GpuError> Adapter::request_device(
    const DeviceDesc& desc) {
  if (!ctx_) return yvex::err(internal("the adapter already gave its device"));
  if (desc.limits.max_texture_dimension_2d > limits_.max_texture_dimension_2d) {
    return yvex::err(internal("requested limits exceed the adapter's"));
  }
  std::shared_ptr<Device> dev(new Device());
  dev->ctx_ = std::move(ctx_);
  // A plain back pointer, since resources share the context and may outlive the device; ~Device
  // clears it.
  dev->ctx_->device = dev.get();
  dev->limits_ = desc.limits;
  dev->info_ = info_;
  dev->timestamp_query_ = desc.timestamp_query && timestamp_query_;
  auto queue = std::make_shared<Queue>();
  queue->dev_ = dev;
  return std::pair{std::move(dev), std::move(queue)};
}

// The surface is unbound from the context before it is destroyed, and the frame texture goes
// first, while the device is still held.
Surface::~Surface() {
  frame_.reset();
  EGLSurface surf = reinterpret_cast<EGLSurface>(egl_surface);
  if (device_ && device_->context() != nullptr && device_->context()->surface == surf) {
    device_->context()->make_current(EGL_NO_SURFACE);
  }
  device_.reset();
  if (surf != EGL_NO_SURFACE && display_) eglDestroySurface(display_->display, surf);
}

SurfaceCapabilities Surface::capabilities(const Adapter&) const {
  // Window framebuffers on X11 are BGRA in memory; RGBA is offered as well.
  return {{TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm},
          {PresentMode::Fifo, PresentMode::Immediate, PresentMode::AutoVsync, PresentMode::AutoNoVsync}};
}

// Rendering goes into an offscreen frame texture that present() copies to the window, so every
// accepted call allocates a new frame. A zero or oversized configuration is reported and leaves
// the earlier one in force.
void Surface::configure(const std::shared_ptr<Device>& device, const SurfaceConfiguration& config) {
  if (!device || device->is_lost()) return;
  if (config.width == 0 || config.height == 0 ||
      config.width > device->limits().max_texture_dimension_2d ||
      config.height > device->limits().max_texture_dimension_2d) {
    device->report(ErrorKind::Validation, fmt::format("surface size {}x{} is invalid", config.width, config.height));
    return;
  }
  device_ = device;
  config_ = config;
  // A frame handed out under the old configuration can no longer be presented.
  acquired_ = false;
  Context* ctx = device->context();
  EGLSurface surf = reinterpret_cast<EGLSurface>(egl_surface);
  if (ctx->make_current(surf)) {
    bool vsync = config.present_mode == PresentMode::AutoVsync || config.present_mode == PresentMode::Fifo;
    // The interval applies to the surface bound to the current context, so it is set after
    // make_current. Fifo and AutoVsync wait for one refresh, the other modes for none.
    eglSwapInterval(ctx->display, vsync ? 1 : 0);
  }
  frame_ = device->create_texture({"surface frame", config.width, config.height, config.format,
                                   TextureUsage::RenderAttachment | TextureUsage::CopySrc});
}

// A forced status is returned once and then cleared. Otherwise the same frame texture is handed
// out until configure() replaces it, and acquired_ allows one present().
SurfaceTexture Surface::get_current_texture() {
  if (forced_) {
    SurfaceStatus s = *forced_;
    forced_.reset();
    return {s, nullptr};
  }
  if (!device_ || !frame_ || device_->is_lost()) return {SurfaceStatus::Error, nullptr};
  acquired_ = true;
  return {SurfaceStatus::Good, frame_};
}

void Surface::present() {
  if (!acquired_ || !device_ || device_->is_lost()) return;
  acquired_ = false;
  Context* ctx = device_->context();
  EGLSurface surf = reinterpret_cast<EGLSurface>(egl_surface);
  if (!ctx->make_current(surf)) {
    device_->report(ErrorKind::Internal, egl_error_text("binding the window surface"));
    return;
  }
  // The frame's row 0 is its top; the window's row 0 is its bottom.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx->read_fbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_->name, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Blits are clipped by the scissor test, so a leftover box would cut the image.
  glDisable(GL_SCISSOR_TEST);
  auto w = static_cast<GLint>(config_.width), h = static_cast<GLint>(config_.height);
  // The swapped destination y coordinates flip the image: with h = 480, source row 0 lands in
  // window row 479.
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  eglSwapBuffers(ctx->display, surf);
}

}  // namespace yvex_render::gpu
