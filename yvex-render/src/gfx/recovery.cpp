// Rebuilding every device-bound object after a lost device, acquiring the surface texture,
// and presenting the last picture again.
#include <yvex/log.hpp>

#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

// Puts rendering back to work when the device or the window's surface goes away. The shared
// device_lost flag decides whether rebuild_device acts; it replaces device, queue, pipelines and
// surface, then refills the slots from slot_sources. A lost or outdated surface is dealt with
// where its next texture is acquired. Repainting the last picture does the two in that order,
// since a rebuild may replace the surface.
constexpr const char* kRecoveryTarget = "yvex_render::gfx";

void release_overlays(Gfx& gfx) {
  for (auto* pass : {gfx.touch_overlay_pass.get(), gfx.port_hud_pass.get(), gfx.hitbox_pass.get()}) {
    if (pass != nullptr) pass->release();
  }
}

// Works in two passes: the first gives each recorded slot its base texture, the second replays the
// patches. They can't be merged, because a copy patch reads another slot, which may have a higher
// number and must already exist on the new device.
void remake_slots(Gfx& gfx) {
  for (std::uint32_t i = 0; i < gfx.slot_sources.size(); ++i) {
    const auto& src = gfx.slot_sources[i];
    if (!src) {
      // Without a source there is nothing to refill the slot from, and its texture belongs to the
      // old device, so the slot is emptied.
      if (gfx.slots[i].live()) gfx.slots[i] = GpuSlot{};
      continue;
    }
    std::vector<std::uint8_t> pixels;
    if (src->pixels.present()) pixels = resample_rgba(src->pixels.span(), src->width, src->height, 1, src->scale);
    GpuSlot made = create_slot_texture(gfx, src->width, src->height, src->scale, pixels, src->format);
    if (gfx.slots[i].live()) {
      made.label = gfx.slots[i].label;
      made.label_a = gfx.slots[i].label_a;
      made.label_b = gfx.slots[i].label_b;
    }
    gfx.slots[i] = std::move(made);
  }
  auto enc = gfx.device->create_command_encoder();
  for (std::uint32_t i = 0; i < gfx.slot_sources.size(); ++i) {
    if (!gfx.slot_sources[i]) continue;
    for (const auto& patch : gfx.slot_sources[i]->patches) {
      if (const auto* c = std::get_if<CopyPatch>(&patch)) {
        copy_slot_region(gfx, enc, c->source_slot, c->source_x, c->source_y, i, c->rect.x, c->rect.y, c->rect.width,
                         c->rect.height);
      } else if (const auto* p = std::get_if<PixelPatch>(&patch)) {
        upload_slot_region(gfx, i, p->rect.x, p->rect.y, p->rect.width, p->rect.height, p->pixels, p->scale);
      }
    }
  }
  gfx.queue->submit(enc.finish());
}

}  // namespace

void rebuild_device(Gfx& gfx) {
  // The flag stays set when a step below fails, so the next call tries again from the start.
  if (!gfx.device_lost || !gfx.device_lost->load()) return;
  auto fail = [](const yvex::Error& e) { YVEX_LOG(Error, kRecoveryTarget, "device rebuild failed: {:#}", e); };
  drop_surface_binding(gfx.surface);
  std::shared_ptr<gpu::Surface> surface;
  if (gfx.window) {
    auto s = gfx.instance->create_surface(gfx.window.get());
    if (!s.ok()) return fail(yvex::Error(s.error().display()));
    surface = s.value();
    gfx.surface = SurfaceBinding{surface, std::nullopt, gfx.window};
  }
  auto adapter = init_gpu_adapter(*gfx.instance, surface.get());
  if (!adapter.ok()) return fail(adapter.error());
  auto dq = init_gpu_device(*adapter.value());
  if (!dq.ok()) return fail(dq.error());
  auto& [device, queue] = dq.value();
  gfx.device_lost = install_device_callbacks(*device);
  gfx.pipelines = build_gfx_pipelines(*device, gfx.surface_config.format);
  // The pipelines were just built without being given a scale, so the scale goes back to 1 with
  // them; the slots keep the one in their source.
  gfx.render_scale = 1;
  // remake_slots creates and uploads through gfx.device and gfx.queue, so both must be the new
  // ones before it runs.
  gfx.device = device;
  gfx.queue = queue;
  gfx.depth_target.reset();
  if (surface) {
    surface->configure(device, gfx.surface_config);
    gfx.surface->config = gfx.surface_config;
  }
  remake_slots(gfx);
  gfx.generation += 1;
  // Each pass makes its GPU objects again on the new device when it next runs.
  release_overlays(gfx);
  YVEX_LOG(Warn, kRecoveryTarget, "device rebuilt (generation {})", gfx.generation);
}

std::optional<gpu::SurfaceTexture> acquire_surface_texture(Gfx& gfx) {
  if (!gfx.surface) return std::nullopt;
  gpu::SurfaceTexture t = gfx.surface->surface->get_current_texture();
  switch (t.status) {
    case gpu::SurfaceStatus::Good:
    case gpu::SurfaceStatus::Suboptimal:
      if (t.texture) return t;
      return std::nullopt;
    // The surface is kept and only configured afresh; this call gives no texture and leaves the
    // picture to a later one.
    case gpu::SurfaceStatus::Outdated:
      configure_surface(gfx);
      return std::nullopt;
    case gpu::SurfaceStatus::Lost:
      YVEX_LOG(Warn, kRecoveryTarget, "surface lost: made again");
      drop_surface_binding(gfx.surface);
      if (gfx.window) {
        auto r = bind_window_surface(gfx, gfx.window);
        if (!r.ok()) YVEX_LOG(Error, kRecoveryTarget, "surface: {:#}", r.error());
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool redraw_last_frame(Gfx& gfx) {
  // A rebuild calls release on every attached pass, so the passes stay in place across it
  // and only the hit-box pass is held aside while the frame is painted.
  rebuild_device(gfx);
  auto frame = acquire_surface_texture(gfx);
  if (!frame) return false;
  auto view = create_default_view(frame->texture);
  auto enc = gfx.device->create_command_encoder();
  std::uint32_t w = gfx.surface_config.width, h = gfx.surface_config.height;
  encode_post_pass(gfx, enc, view, w, h);
  auto hitbox = std::move(gfx.hitbox_pass);
  run_overlay_passes(gfx, enc, view, w, h);
  gfx.hitbox_pass = std::move(hitbox);
  gfx.queue->submit(enc.finish());
  gfx.surface->surface->present();
  return true;
}

void force_device_loss(Gfx& gfx) {
  gfx.frame_counter += 1;
  // Equality makes this fire once: with a setting of 5, the count of 5 matches and the count of 6
  // no longer does.
  if (!gfx.debug_device_loss || *gfx.debug_device_loss != gfx.frame_counter) return;
  YVEX_LOG(Warn, kRecoveryTarget, "forcing a device loss");
  if (gfx.device) gfx.device->destroy();
  if (gfx.device_lost) gfx.device_lost->store(true);
}

}  // namespace yvex_render
