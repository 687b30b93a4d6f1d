// Reading the picture back: an asynchronous snapshot, and synchronous renders for the
// screenshot-at-frame mode and the video export.
#include <algorithm>
#include <bit>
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

namespace {

// Four pixels at a time where the byte order allows: three 32-bit words out of four.
void rgba_row_to_rgb(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool bgra) {
  std::uint32_t x = 0;
  if (std::endian::native == std::endian::little && !bgra) {
    // Word by word: a word array copied out whole goes through the stack, and its wider
    // reloads of narrower stores stall.
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
      std::uint32_t p0, p1, p2, p3;
      std::memcpy(&p0, in, 4);
      std::memcpy(&p1, in + 4, 4);
      std::memcpy(&p2, in + 8, 4);
      std::memcpy(&p3, in + 12, 4);
      const std::uint32_t w0 = (p0 & 0xFFFFFFu) | p1 << 24, w1 = (p1 >> 8 & 0xFFFFu) | p2 << 16,
                          w2 = (p2 >> 16 & 0xFFu) | p3 << 8;
      std::memcpy(out, &w0, 4);
      std::memcpy(out + 4, &w1, 4);
      std::memcpy(out + 8, &w2, 4);
    }
  }
  for (; x < width; ++x, in += 4, out += 3) {
    out[0] = in[bgra ? 2 : 0];
    out[1] = in[1];
    out[2] = in[bgra ? 0 : 2];
  }
}

// A kept GPU object of the device's own context that fits; else none.
template <class T>
bool made_on(const std::shared_ptr<T>& object, const Gfx& gfx) {
  return object && object->ctx && object->ctx == gfx.device->shared_context();
}

}  // namespace

void rows_to_rgb(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                 bool bgra, std::span<std::uint8_t> rgb) {
  const std::size_t row = std::size_t(width) * 3;
  if (rgb.size() < row * height || (height > 0 && bytes.size() < std::size_t(pitch) * (height - 1) + width * 4ull)) {
    yvex::fatal("frame rows out of range");
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    rgba_row_to_rgb(bytes.data() + std::size_t(y) * pitch, rgb.data() + y * row, width, bgra);
  }
}

namespace {

// Reads the picture back into `rows` (rows of `pitch` bytes, resized to fit); with the device
// lost, the rows are black.
FrameRows read_back_into(Gfx& gfx, FrameReader& reader, bool overlays, std::vector<std::uint8_t>& rows) {
  std::shared_ptr<gpu::Texture> source = gfx.pipelines.game_target;
  if (overlays) {
    auto enc = gfx.device->create_command_encoder();
    const auto& t = source->desc;
    if (!made_on(reader.overlaid, gfx) || reader.overlaid->desc.width != t.width ||
        reader.overlaid->desc.height != t.height || reader.overlaid->desc.format != gfx.surface_config.format) {
      reader.overlaid = frame_texture(gfx, "overlaid frame", t.width, t.height);
    }
    // The post pass clears the whole target first: nothing of the last frame stays under it.
    auto view = create_default_view(reader.overlaid);
    encode_post_pass(gfx, enc, view, t.width, t.height);
    run_overlay_passes(gfx, enc, view, t.width, t.height);
    gfx.queue->submit(enc.finish());
    source = reader.overlaid;
  }
  const std::uint32_t w = source->desc.width, h = source->desc.height, pitch = readback_pitch(w);
  const FrameRows frame{{w, h}, pitch, gpu::is_bgra(source->desc.format)};
  rows.resize(std::size_t(pitch) * h);
  const auto status = gfx.device->read_texture_now(source, {0, 0}, {w, h}, pitch, rows);
  if (status != gpu::MapStatus::Success) {
    // As with the one-off read-back: a lost device gives a black frame, the rebuild brings it
    // back (and the next frame makes its overlaid target anew).
    if (!gfx.device->is_lost()) yvex::fatal("frame read-back failed");
    std::fill(rows.begin(), rows.end(), std::uint8_t{0});
    reader.overlaid.reset();
  }
  return frame;
}

}  // namespace

FrameSize read_back_rgb(Gfx& gfx, FrameReader& reader, bool overlays, std::vector<std::uint8_t>& rgb) {
  const FrameRows f = read_back_into(gfx, reader, overlays, reader.rows);
  rgb.resize(std::size_t(f.size.width) * f.size.height * 3);
  rows_to_rgb(reader.rows, f.size.width, f.size.height, f.pitch, f.bgra, rgb);
  return f.size;
}

FrameRows read_back_rows(Gfx& gfx, FrameReader& reader, bool overlays, std::vector<std::uint8_t>& rows) {
  return read_back_into(gfx, reader, overlays, rows);
}

}  // namespace yvex_render
