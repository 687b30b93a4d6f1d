// The renderer object and its frame: texture jobs in command order, the end of frame.
#include <algorithm>

#include <yvex/log.hpp>

#include "yvex_render/gfx.hpp"
#include "yvex_render/text.hpp"

namespace yvex_render {

// Holds the renderer's lifetime and its frame. render_frame takes the frame out of a draw list,
// runs each texture job at its place among the commands, and hands the commands to draw_command
// until one with tag 18 closes the frame. end_of_frame then encodes the game pass, post pass and
// overlays into one submission, presents it and resets the per-frame state. Quads that no such
// command follows stay in the lists for a later frame.
void drop_surface_binding(std::optional<SurfaceBinding>& binding) {
  if (!binding) return;
  // The surface is let go before the window it belongs to.
  binding->surface.reset();
  binding->config.reset();
  binding->window.reset();
  binding.reset();
}

void drop_surface_binding(Gfx& gfx) {
  drop_surface_binding(gfx.surface);
  gfx.window.reset();
}

Gfx::~Gfx() {
  // The order is written out so that it does not depend on how the members are declared. Each
  // reset drops only this object's share; a device held elsewhere lives on.
  drop_surface_binding(surface);
  touch_overlay_pass.reset();
  port_hud_pass.reset();
  hitbox_pass.reset();
  instance.reset();
  window.reset();
  // Everything made on the device goes before the device itself.
  pipelines = GfxPipelines{};
  depth_target.reset();
  slots.clear();
  slot_sources.clear();
  device.reset();
  queue.reset();
}

std::unique_ptr<Gfx> new_gfx(std::shared_ptr<gpu::Instance> instance, std::optional<SurfaceBinding> surface,
                             std::shared_ptr<gpu::Device> device, std::shared_ptr<gpu::Queue> queue,
                             gpu::SurfaceConfiguration config) {
  auto gfx = std::make_unique<Gfx>();
  // Without a surface, end_of_frame renders but presents nothing.
  gfx->headless = !surface.has_value();
  gfx->surface = std::move(surface);
  gfx->instance = std::move(instance);
  gfx->device = std::move(device);
  gfx->queue = std::move(queue);
  gfx->surface_config = std::move(config);
  gfx->pipelines = build_gfx_pipelines(*gfx->device, gfx->surface_config.format);
  gfx->device_lost = install_device_callbacks(*gfx->device);
  // change_render_scale lays text out again through this pointer and skips that when it is null.
  gfx->layout_text = &layout_text;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  gfx->render_frame(list);
  return gfx;
}

std::shared_ptr<gpu::TextureView> create_default_view(const std::shared_ptr<gpu::Texture>& texture) {
  return gpu::create_view(texture);
}

void reset_frame_state(Gfx& gfx) {
  if (gfx.draw_log) gfx.draw_log->clear();
  // Only the fog mode goes back to 0; the rest of the draw state carries over to the next frame.
  gfx.draw_state.fog_mode = 0;
  gfx.viewport = {0, 0, 640, 480};
  gfx.depth_test = 0;
  // Batches point into the indices and indices into the vertices, so the three lists have to be
  // emptied together.
  gfx.vertices.clear();
  gfx.indices.clear();
  gfx.batches.clear();
}

namespace {

void end_of_frame(Gfx& gfx) {
  auto frame = acquire_surface_texture(gfx);
  if (frame && frame->texture) {
    auto view = create_default_view(frame->texture);
    auto enc = gfx.device->create_command_encoder();
    // The game target has to be filled before the passes that write to the window's view; the
    // overlays come last and so lie on top.
    encode_draw_list(gfx, enc);
    encode_post_pass(gfx, enc, view, gfx.surface_config.width, gfx.surface_config.height);
    run_overlay_passes(gfx, enc, view, gfx.surface_config.width, gfx.surface_config.height);
    gfx.queue->submit(enc.finish());
    gfx.surface->surface->present();
  } else if (gfx.headless) {
    // Without a window the game pass still fills the game target, so that read-back and
    // captures see the frame (the video export reads it).
    auto enc = gfx.device->create_command_encoder();
    encode_draw_list(gfx, enc);
    gfx.queue->submit(enc.finish());
  }
  // Reached even when a window gave no texture, so the quads of a frame not shown do not pile up
  // in the next.
  reset_frame_state(gfx);
}

}  // namespace

void Gfx::render_frame(yvex_out::DrawList& list) {
  rebuild_device(*this);
  yvex_out::DrawFrame frame = yvex_out::take_frame(list);
  // A job runs just before the first command at or after its position, jobs of one command in
  // list order, and those beyond the last command afterwards, in list order.
  auto& jobs = frame.texture_jobs;
  const std::uint64_t n = frame.commands.size();
  // Positions past the end count as equal, so those jobs keep their list order: with three
  // commands, jobs at 7 and 5 both sort as 3 and the one at 7 stays first.
  auto slot_of = [n](const yvex_out::TextureJob& j) { return std::min<std::uint64_t>(j.at, n); };
  auto before = [&](const yvex_out::TextureJob& a, const yvex_out::TextureJob& b) { return slot_of(a) < slot_of(b); };
  // The sort must be stable to keep jobs of one command in order; a list already in order is left
  // alone.
  if (!std::is_sorted(jobs.begin(), jobs.end(), before)) std::stable_sort(jobs.begin(), jobs.end(), before);
  std::size_t next_job = 0;
  // next_job only moves forward, so each job runs once.
  auto apply_until = [&](std::uint64_t limit) {
    while (next_job < frame.texture_jobs.size() && frame.texture_jobs[next_job].at <= limit) {
      apply_texture_commands(*this, frame.texture_jobs[next_job]);
      ++next_job;
    }
  };
  for (std::size_t i = 0; i < frame.commands.size(); ++i) {
    apply_until(i);
    auto& cmd = frame.commands[i];
    if (cmd.tag() == 18) {
      end_of_frame(*this);
    } else {
      draw_command(*this, cmd);
    }
  }
  // Runs the jobs at or past the command count, which is all of them when there are no commands.
  apply_until(UINT64_MAX);
  yvex_out::return_frame(list, std::move(frame));
}

void Gfx::start_capture() {
  // A second call keeps the records gathered so far.
  if (!draw_log) draw_log.emplace();
}

std::vector<yvex_out::DrawLogRecord> Gfx::render_and_take_captures(yvex_out::DrawList& list) {
  render_frame(list);
  if (!draw_log) return {};
  // Leaves an empty log in place, so capturing goes on.
  return std::exchange(*draw_log, {});
}

void Gfx::set_text_override(std::optional<std::span<const std::uint8_t>> path) {
  if (path) {
    // The bytes are copied, so the caller's span need not outlive the call.
    font_path.emplace(path->begin(), path->end());
  } else {
    font_path.reset();
  }
  // Dropped in both cases, so that a font made under the former setting is not kept.
  dialogue_font.reset();
}

void run_overlay_passes(Gfx& gfx, gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::TextureView>& view,
                        std::uint32_t width, std::uint32_t height) {
  GameViewport vp = compute_game_viewport(gfx, width, height);
  OverlayContext ctx{gfx.device, gfx.queue, view, width, height, vp.x, vp.y, vp.width, vp.height,
                     gfx.surface_config.format};
  // The order is fixed and later passes draw after earlier ones; a pass that is not set is
  // skipped.
  for (auto* pass : {gfx.touch_overlay_pass.get(), gfx.port_hud_pass.get(), gfx.hitbox_pass.get()}) {
    if (pass != nullptr) pass->run(ctx, encoder);
  }
}

}  // namespace yvex_render
