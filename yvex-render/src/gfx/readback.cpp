// Reading the picture back: an asynchronous snapshot, and synchronous renders for the
// screenshot-at-frame mode and the video export.
#include <cstring>

#include <yvex/fatal.hpp>

#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

std::shared_ptr<gpu::Texture> frame_texture(Gfx& gfx, const char* label, std::uint32_t w, std::uint32_t h) {
  return gfx.device->create_texture({label, w, h, gfx.surface_config.format,
                                     gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
}

// Rows of `pitch` bytes cut to width × 4 and turned into RGBA order.
RgbaImage pack_rows(std::span<const std::uint8_t> bytes, std::uint32_t w, std::uint32_t h, std::uint32_t pitch,
                    bool bgra) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  std::size_t row = std::size_t(w) * 4;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::size_t at = std::size_t(y) * pitch;
    if (at + row > bytes.size()) return {};
    std::memcpy(&img.pixels[y * row], bytes.data() + at, row);
  }
  if (bgra) {
    for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) std::swap(img.pixels[i], img.pixels[i + 2]);
  }
  return img;
}

}  // namespace

std::uint32_t readback_pitch(std::uint32_t width) { return (width + 63) / 64 * 256; }

RgbaImage read_back_chunked(Gfx& gfx, gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::Texture>& texture) {
  std::uint32_t w = texture->desc.width, h = texture->desc.height, pitch = readback_pitch(w);
  auto buffer = gfx.device->create_buffer("read-back", std::uint64_t(pitch) * h,
                                          gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  encoder.copy_texture_to_buffer(texture, {0, 0}, {w, h}, buffer, 0, pitch);
  gfx.queue->submit(encoder.finish());
  std::optional<gpu::MapStatus> status;
  gfx.device->map_read_async(buffer, [&](gpu::MapStatus s) { status = s; });
  while (!status) gfx.device->poll(true);
  if (*status != gpu::MapStatus::Success) {
    // A lost device answers every mapping with a failure; the frame is then black and the
    // next frame's rebuild brings the device back.
    if (gfx.device->is_lost()) return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
    yvex::fatal("frame read-back mapping failed");
  }
  RgbaImage img = pack_rows(buffer->mapped_range(), w, h, pitch, gpu::is_bgra(texture->desc.format));
  buffer->unmap();
  if (img.pixels.size() < std::size_t(w) * h * 4) yvex::fatal("frame read-back is short");
  return img;
}

PendingSnapshot snapshot_frame(Gfx& gfx, std::optional<std::pair<std::uint32_t, std::uint32_t>> size) {
  auto enc = gfx.device->create_command_encoder();
  std::shared_ptr<gpu::Texture> source;
  if (size) {
    source = frame_texture(gfx, "snapshot source", std::max(size->first, 1u), std::max(size->second, 1u));
    encode_post_pass(gfx, enc, create_default_view(source), source->desc.width, source->desc.height);
  } else if (gfx.render_scale <= 1) {
    source = gfx.pipelines.game_target;
  } else {
    std::uint32_t n = gfx.render_scale;
    source = frame_texture(gfx, "snapshot source", 640, 480);
    encode_downscale_pass(gfx.pipelines, *gfx.device, enc, gfx.pipelines.target_bind_nearest, source,
                          {0, 0, 640 * n, 480 * n}, {0, 0, 640, 480});
  }
  PendingSnapshot snap;
  snap.width = source->desc.width;
  snap.height = source->desc.height;
  snap.pitch = readback_pitch(snap.width);
  snap.bgra = gpu::is_bgra(gfx.surface_config.format);
  snap.buffer = gfx.device->create_buffer("snapshot", std::uint64_t(snap.pitch) * snap.height,
                                          gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst);
  enc.copy_texture_to_buffer(source, {0, 0}, {snap.width, snap.height}, snap.buffer, 0, snap.pitch);
  gfx.queue->submit(enc.finish());
  snap.status = std::make_shared<std::atomic<std::uint8_t>>(0);
  gfx.device->map_read_async(snap.buffer, [status = snap.status](gpu::MapStatus s) {
    status->store(s == gpu::MapStatus::Success ? 1 : 2);
  });
  return snap;
}

RgbaImage snapshot_pixels(const PendingSnapshot& snap) {
  if (!snap.status || snap.status->load() != 1 || !snap.buffer) return {};
  return pack_rows(snap.buffer->mapped_range(), snap.width, snap.height, snap.pitch, snap.bgra);
}

namespace {

// Draws the list; a list without an end of frame leaves its batches in the encoder's game pass.
void draw_list_into(Gfx& gfx, yvex_out::DrawList& list, gpu::CommandEncoder& enc) {
  // A list that ends its frame is drawn into the game target by that end of frame (with or
  // without a window); only a list without one still has its batches waiting.
  bool ends_frame = !list.commands.empty() && list.commands.back().tag() == 18;
  gfx.render_frame(list);
  if (!ends_frame) encode_draw_list(gfx, enc);
}

}  // namespace

void draw_to_target(Gfx& gfx, yvex_out::DrawList& list) {
  auto enc = gfx.device->create_command_encoder();
  draw_list_into(gfx, list, enc);
  gfx.queue->submit(enc.finish());
  reset_frame_state(gfx);
}

RgbaImage render_to_target(Gfx& gfx, yvex_out::DrawList& list,
                           std::optional<std::pair<std::uint32_t, std::uint32_t>> size) {
  auto enc = gfx.device->create_command_encoder();
  draw_list_into(gfx, list, enc);
  std::shared_ptr<gpu::Texture> source = gfx.pipelines.game_target;
  if (size) {
    source = frame_texture(gfx, "target frame", size->first, size->second);
    auto view = create_default_view(source);
    encode_post_pass(gfx, enc, view, size->first, size->second);
    run_overlay_passes(gfx, enc, view, size->first, size->second);
  }
  RgbaImage img = read_back_chunked(gfx, enc, source);
  reset_frame_state(gfx);
  return img;
}

RgbaImage render_overlaid_frame(Gfx& gfx) {
  auto& t = gfx.pipelines.game_target;
  auto target = frame_texture(gfx, "overlaid frame", t->desc.width, t->desc.height);
  auto enc = gfx.device->create_command_encoder();
  auto view = create_default_view(target);
  encode_post_pass(gfx, enc, view, target->desc.width, target->desc.height);
  run_overlay_passes(gfx, enc, view, target->desc.width, target->desc.height);
  return read_back_chunked(gfx, enc, target);
}

RgbaImage read_back_now(Gfx& gfx) {
  auto enc = gfx.device->create_command_encoder();
  return read_back_chunked(gfx, enc, gfx.pipelines.game_target);
}

}  // namespace yvex_render
