// Making the GPU objects for the window (or for a headless renderer) and keeping the window
// surface in step with the window.
#include <SDL2/SDL.h>

#include <algorithm>

#include <fmt/format.h>

#include <yvex/log.hpp>

#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

// Builds a Gfx in a fixed order of instance, surface, adapter, device with its queue, and surface
// configuration, and hands the first failure back as an error. The headless path leaves out the
// surface steps. Afterwards gfx.surface_config is the record that counts: binding another window
// or resizing updates it first, and configuring then passes it to the surface and copies it into
// the binding.
constexpr const char* kStartupTarget = "yvex_render::gfx";

yvex::Error gpu_error(const gpu::GpuError& e) { return yvex::Error(e.display()); }

// Size in pixels of the drawable, or the window size when SDL reports no drawable. Negative values
// become 0 before the cast, since -1 would turn into 4294967295.
std::pair<std::uint32_t, std::uint32_t> client_size(SDL_Window* w) {
  int pw = 0, ph = 0;
  SDL_GL_GetDrawableSize(w, &pw, &ph);
  if (pw <= 0 || ph <= 0) SDL_GetWindowSize(w, &pw, &ph);
  return {static_cast<std::uint32_t>(std::max(pw, 0)), static_cast<std::uint32_t>(std::max(ph, 0))};
}

}  // namespace

gpu::PresentMode present_mode_for(bool vsync) { return vsync ? gpu::PresentMode::AutoVsync : gpu::PresentMode::AutoNoVsync; }

// Takes the first 8-bit format without sRGB encoding in the surface's own order, so the list
// Bgra8Unorm, Rgba8Unorm gives Bgra8Unorm. Without one the first entry is used, and an empty list
// gives Undefined.
gpu::TextureFormat choose_surface_format(const std::vector<gpu::TextureFormat>& formats) {
  for (auto f : formats) {
    if (f == gpu::TextureFormat::Rgba8Unorm || f == gpu::TextureFormat::Bgra8Unorm) return f;
  }
  return formats.empty() ? gpu::TextureFormat::Undefined : formats.front();
}

// GL answers adapter and device requests at once, so both steps finish in one call.
yvex::Result<std::shared_ptr<gpu::Adapter>, yvex::Error> init_gpu_adapter(gpu::Instance& instance,
                                                                          const gpu::Surface* surface) {
  auto a = instance.request_adapter({surface, false});
  if (!a.ok()) return yvex::err(gpu_error(a.error()));
  return std::move(a).value();
}

yvex::Result<std::pair<std::shared_ptr<gpu::Device>, std::shared_ptr<gpu::Queue>>, yvex::Error> init_gpu_device(
    gpu::Adapter& adapter) {
  gpu::DeviceDesc d;
  d.timestamp_query = adapter.has_timestamp_query();
  // The 2D texture limit asked for equals the adapter's, so request_device does not refuse it as
  // too large.
  d.limits = gpu::downlevel_limits_with_textures_of(adapter.limits());
  auto r = adapter.request_device(d);
  if (!r.ok()) return yvex::err(gpu_error(r.error()));
  return std::move(r).value();
}

yvex::Result<std::unique_ptr<Gfx>, yvex::Error> create_gfx_for_window(WindowHandle window, bool vsync) {
  auto [w, h] = client_size(window.get());
  auto inst = gpu::Instance::create({window.get()});
  if (!inst.ok()) return yvex::err(gpu_error(inst.error()));
  auto surface = inst.value()->create_surface(window.get());
  if (!surface.ok()) return yvex::err(gpu_error(surface.error()));
  // The surface has to exist by now, because the GL context is created with that surface's EGL
  // configuration.
  YVEX_TRY(auto adapter, init_gpu_adapter(*inst.value(), surface.value().get()));
  const auto& info = adapter->info();
  YVEX_LOG(Info, kStartupTarget, "adapter: {} ({}, {})", info.name, gpu::backend_name(info.backend),
           gpu::device_type_name(info.device_type));
  YVEX_TRY(auto dq, init_gpu_device(*adapter));
  auto caps = surface.value()->capabilities(*adapter);
  if (caps.formats.empty() || caps.present_modes.empty()) return yvex::err(yvex::Error("surface unsupported"));
  gpu::SurfaceConfiguration config;
  config.usage = gpu::TextureUsage::RenderAttachment;
  config.format = choose_surface_format(caps.formats);
  // A window without area gives 0x0, which Surface::configure rejects, so at least 1x1 is
  // configured.
  config.width = std::max(w, 1u);
  config.height = std::max(h, 1u);
  config.desired_maximum_frame_latency = 1;
  config.present_mode = present_mode_for(vsync);
  surface.value()->configure(dq.first, config);
  // The binding takes its own copy of the handle, so the parameter may be moved from only after
  // this.
  SurfaceBinding binding{surface.value(), config, window};
  auto gfx = new_gfx(inst.value(), std::move(binding), dq.first, dq.second, config);
  gfx->window = std::move(window);
  return gfx;
}

yvex::Result<std::unique_ptr<Gfx>, yvex::Error> create_headless_gfx(gpu::TextureFormat format) {
  auto inst = gpu::Instance::create({});
  if (!inst.ok()) return yvex::err(gpu_error(inst.error()));
  YVEX_TRY(auto adapter, init_gpu_adapter(*inst.value(), nullptr));
  YVEX_TRY(auto dq, init_gpu_device(*adapter));
  gpu::SurfaceConfiguration config;
  config.format = format;
  config.width = 640;
  config.height = 480;
  config.desired_maximum_frame_latency = 1;
  return new_gfx(inst.value(), std::nullopt, dq.first, dq.second, config);
}

yvex::Result<void, yvex::Error> bind_window_surface(Gfx& gfx, WindowHandle window) {
  if (gfx.headless) return yvex::err(yvex::Error("headless device has no window surface"));
  auto [w, h] = client_size(window.get());
  auto surface = gfx.instance->create_surface(window.get());
  if (!surface.ok()) return yvex::err(gpu_error(surface.error()));
  // Changed only once the new surface exists, so a failed creation leaves the old size and binding
  // as they were.
  gfx.surface_config.width = std::max(w, 1u);
  gfx.surface_config.height = std::max(h, 1u);
  surface.value()->configure(gfx.device, gfx.surface_config);
  drop_surface_binding(gfx.surface);
  gfx.surface = SurfaceBinding{surface.value(), gfx.surface_config, window};
  gfx.window = std::move(window);
  return {};
}

// Zero sizes keep the last configuration, and an unchanged size returns early because configuring
// allocates a new frame texture.
void resize_surface(Gfx& gfx, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return;
  if (width == gfx.surface_config.width && height == gfx.surface_config.height) return;
  gfx.surface_config.width = width;
  gfx.surface_config.height = height;
  configure_surface(gfx);
}

// A Gfx without a surface keeps its surface_config but has nothing to configure. The binding's
// copy is refreshed here so that it matches what the surface was given.
void configure_surface(Gfx& gfx) {
  if (!gfx.surface) return;
  gfx.surface->surface->configure(gfx.device, gfx.surface_config);
  gfx.surface->config = gfx.surface_config;
}

}  // namespace yvex_render
