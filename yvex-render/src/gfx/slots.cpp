// The GPU side of the draw list's texture slots: each slot's texture and what it was made
// from, so that it can be made again at another scale or on a new device.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>

#include "yvex_render/gfx.hpp"
#include "yvex_out/drawfmt.hpp"

namespace yvex_render {
namespace {

// Carries out texture jobs on two tables with the same index: slots holds the textures drawn with,
// slot_sources the pixels, patches, text runs and scale to make them again. apply_texture_commands
// hands each job to its handler; putting a texture replaces both entries, while region writes and
// slot copies change the texture and then record a patch. Positions and sizes are in unscaled
// units and are multiplied by a slot's scale only where texels are touched. The opaque flag is
// kept cautiously: it may be false for an opaque texture.
constexpr const char* kSlotsTarget = "yvex_render::gfx";
constexpr std::uint32_t kMaxSlots = 1u << 16;
using yvex_out::SharedBytes;
using yvex_out::TextureJob;

// Jobs may name a slot beyond the table or one that was freed, so handlers ask this before they
// index slots.
bool live(const Gfx& gfx, std::uint32_t slot) { return slot < gfx.slots.size() && gfx.slots[slot].live(); }

// The game target follows the frames only while they are drawn: on the window, or always
// without one. A windowed renderer between surfaces keeps a stale picture, not copied.
bool picture_kept(const Gfx& gfx) { return gfx.surface.has_value() || gfx.headless; }

// Widened before multiplying: 65536 × 65536 would already wrap to 0 in 32 bits.
std::uint64_t rgba_size(std::uint32_t w, std::uint32_t h) { return std::uint64_t(w) * h * 4; }

// The pixels of a w × h image, zero-padded when the given bytes are short.
SharedBytes padded(SharedBytes pixels, std::uint32_t w, std::uint32_t h) {
  auto need = rgba_size(w, h);
  // Longer input passes through whole; create_slot_texture uploads just the bytes it needs from
  // the front.
  if (pixels.size() >= need) return pixels;
  std::vector<std::uint8_t> out(need, 0);
  std::copy(pixels.span().begin(), pixels.span().end(), out.begin());
  return SharedBytes::adopt(std::move(out));
}

// Sizes come from game data and packs. Besides the device's side limit, one slot may take at
// most a buffer's worth of memory: an allocation that fails would lose the device, and the
// rebuild would make the same texture again, frame after frame.
bool size_fits(const Gfx& gfx, std::uint32_t w, std::uint32_t h, std::uint32_t scale) {
  // The sides are multiplied out in 64 bits, so a large scale can't wrap round to a small size.
  // For example, 8192 × 8192 takes 256 MiB at scale 1 and 1 GiB at scale 2, so a slot can fit at
  // one scale and not at another.
  const auto& limits = gfx.device->limits();
  std::uint64_t sw = std::uint64_t(w) * scale, sh = std::uint64_t(h) * scale;
  return w != 0 && h != 0 && sw <= limits.max_texture_dimension_2d && sh <= limits.max_texture_dimension_2d &&
         sw * sh * 4 <= limits.max_buffer_size;
}

std::shared_ptr<gpu::Buffer> quad_vertices(Gfx& gfx, const std::array<float, 16>& v) {
  // sizeof on the reference gives the array's own size: 16 floats, 64 bytes, which is four
  // vertices of x, y, u, v.
  std::array<std::uint8_t, sizeof v> bytes;
  std::memcpy(bytes.data(), v.data(), sizeof v);
  return gfx.device->create_buffer_init("quad vertices", bytes, gpu::BufferUsage::Vertex);
}

// Draws the game target's region (in 640×480 units) into a rectangle of an RGBA slot texture.
void draw_from_target(Gfx& gfx, std::uint32_t slot, float sx, float sy, float sw, float sh, Rect dst,
                      const std::shared_ptr<gpu::BindGroup>& source) {
  GpuSlot& s = gfx.slots[slot];
  const bool whole = dst.x == 0 && dst.y == 0 && dst.width == s.width && dst.height == s.height;
  // A draw over the whole slot replaces what was there, so only the target's opacity counts; a
  // partial one leaves old texels, which must have been opaque too.
  s.opaque = (whole || s.opaque) && gfx.pipelines.game_target_opaque;
  // Texture coordinates run from 0 to 1 whatever the target's real size, so x = 320 gives 0.5 at
  // any render scale.
  float u0 = sx / 640, v0 = sy / 480, u1 = (sx + sw) / 640, v1 = (sy + sh) / 480;
  // Strip order: top left, top right, bottom left, bottom right. Clip space has y upwards and
  // texture v downwards, so y = 1 goes with v0.
  auto vb = quad_vertices(gfx, {-1, 1, u0, v0, 1, 1, u1, v0, -1, -1, u0, v1, 1, -1, u1, v1});
  auto enc = gfx.device->create_command_encoder();
  gpu::RenderPassDesc pass;
  pass.label = "capture";
  // Load keeps the texels outside the destination rectangle; a clear would wipe the rest of the
  // slot on a partial capture.
  pass.color = {gpu::create_view(s.texture), gpu::LoadOp::Load, {}};
  auto rp = enc.begin_render_pass(pass);
  rp.set_pipeline(gfx.pipelines.quad_pipeline);
  rp.set_bind_group(0, source);
  rp.set_vertex_buffer(vb);
  // The quad fills clip space, so the viewport alone places it: a destination at 10, 20 in a slot
  // of scale 2 starts at texel 20, 40.
  rp.set_viewport(float(dst.x * s.scale), float(dst.y * s.scale), float(dst.width * s.scale),
                  float(dst.height * s.scale), 0, 1);
  rp.draw(4);
  rp.end();
  gfx.queue->submit(enc.finish());
}

void log_blit(Gfx& gfx, std::string source, std::string target, Rect src, std::uint32_t dx, std::uint32_t dy) {
  if (gfx.draw_log) {
    gfx.draw_log->push_back(
        yvex_out::DrawLogBlit{std::move(source), std::move(target), src.x, src.y, src.width, src.height, dx, dy});
  }
}

// A slot made without pixels starts transparent black, so "no pixels" stands for zero bytes
// and a size the slot table will refuse costs no allocation here.
SharedBytes encoded_image(const Gfx& gfx, const TextureJob::EncodedImage& j) {
  auto zero = [] { return SharedBytes{}; };
  if (!size_fits(gfx, j.width, j.height, 1)) return zero();
  auto img = decode_image(j.bytes.span());
  if (!img.ok()) {
    if (j.from_shared) {
      YVEX_LOG(Warn, kSlotsTarget, "pack image decode failed: {}", img.error());
    } else {
      YVEX_LOG(Warn, kSlotsTarget, "image decode failed: {}", img.error());
    }
    return zero();
  }
  if (img->width == j.width && img->height == j.height) return SharedBytes::adopt(std::move(img->pixels));
  // Only an image marked from_shared may differ from the stated size and is then resized; another
  // one is refused, and its slot starts transparent.
  if (!j.from_shared) {
    YVEX_LOG(Warn, kSlotsTarget, "image {}x{} != header {}x{}", img->width, img->height, j.width, j.height);
    return zero();
  }
  return SharedBytes::adopt(resize_triangle(*img, j.width, j.height));
}

// Falls back to the job's own pixels when the size is refused or the image can't be decoded, so a
// bad replacement leaves the picture as it was.
SharedBytes pack_replacement(const Gfx& gfx, const TextureJob::AnmWithPackImage& j) {
  std::uint32_t w = j.width, h = j.height;
  if (!size_fits(gfx, w, h, 1)) return j.pixels;
  auto img = decode_image(j.image.span());
  if (!img.ok()) {
    YVEX_LOG(Warn, kSlotsTarget, "pack image decode failed: {}", img.error());
    return j.pixels;
  }
  std::vector<std::uint8_t> result;
  std::uint32_t d = img->width, e = img->height;
  if (d == w && e == h) {
    result = std::move(img->pixels);
  } else if (d >= w && std::uint64_t(e) * w == std::uint64_t(d) * h) {
    // Reached for an image at least as wide as the texture and of exactly the same shape, compared
    // by cross-multiplying to stay in integers: 1024 × 512 on 256 × 128 gives 131072 on both
    // sides.
    result = resize_triangle(*img, w, h);
  } else {
    YVEX_LOG(Info, kSlotsTarget, "pack image {}x{} placed 1:1 on a {}x{} texture", d, e, w, h);
    // Other shapes keep their pixels, cut at the right and bottom, with the rest transparent: 300
    // × 100 on 256 × 128 fills 256 columns and 100 rows and leaves 28 rows empty.
    result.assign(rgba_size(w, h), 0);
    std::uint32_t rows = std::min(e, h), cols = std::min(d, w);
    for (std::uint32_t y = 0; y < rows; ++y) {
      std::memcpy(&result[std::size_t(y) * w * 4], &img->pixels[std::size_t(y) * d * 4], std::size_t(cols) * 4);
    }
  }
  // The sprite step below copies from j.pixels at the same offsets as in the result, so it needs
  // both to be the same size.
  if (result.size() != j.pixels.size() || !j.sprites) return SharedBytes::adopt(std::move(result));
  const std::uint8_t* base = j.pixels.data();
  // A sprite whose whole rectangle is transparent in the replacement gets its original pixels
  // back; one texel with any alpha is enough to keep the replacement's version.
  for (const auto& r : *j.sprites) {
    // The 64-bit sums keep a huge x or y from wrapping round and passing the bounds test.
    if (std::uint64_t(r.x) + r.width > w || std::uint64_t(r.y) + r.height > h || r.height == 0) continue;
    bool empty = true;
    for (std::uint32_t y = r.y; y < r.y + r.height && empty; ++y) {
      for (std::uint32_t x = r.x; x < r.x + r.width; ++x) {
        if (result[(std::size_t(y) * w + x) * 4 + 3] != 0) {
          empty = false;
          break;
        }
      }
    }
    if (!empty) continue;
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
      std::size_t at = (std::size_t(y) * w + r.x) * 4;
      std::memcpy(&result[at], base + at, std::size_t(r.width) * 4);
    }
  }
  return SharedBytes::adopt(std::move(result));
}

void whole_picture(Gfx& gfx, const TextureJob::ScreenSlot& j) {
  // Put without pixels and without a patch: the picture lives only on the GPU, so a slot remade
  // from its source starts transparent.
  put_slot_texture(gfx, j.slot, 640, 480, {}, gpu::TextureFormat::Rgba8Unorm);
  // Brings the new slot from scale 1 to the render scale first, so that the picture is drawn in at
  // the target's detail.
  rescale_slot(gfx, j.slot, gfx.render_scale);
  // The game target may be BGRA, which a texture copy into an RGBA slot refuses: draw it.
  if (live(gfx, j.slot) && picture_kept(gfx)) draw_from_target(gfx, j.slot, 0, 0, 640, 480, {0, 0, 640, 480}, gfx.pipelines.target_bind_nearest);
  set_slot_label(gfx.slots, j.slot, j.label, 640, 480);
  log_blit(gfx, "screen", std::string(j.label.span().begin(), j.label.span().end()), {0, 0, 640, 480}, 0, 0);
}

void capture(Gfx& gfx, const TextureJob::FrameCapture& j) {
  if (!live(gfx, j.slot)) return;
  const GpuSlot& s = gfx.slots[j.slot];
  // Subtraction that stops at 0: a destination at x = 700 in a slot 640 wide leaves no width,
  // where plain unsigned arithmetic would leave an enormous one.
  auto sub = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0u; };
  std::uint32_t w = std::min(sub(s.width, j.dest_x), j.dest_width);
  std::uint32_t h = std::min(sub(s.height, j.dest_y), j.dest_height);
  if (j.source_width == 0 || j.source_height == 0 || w == 0 || h == 0) return;
  // Only captures at their own size are logged, with the size before clipping, and even when no
  // picture is kept to copy from.
  if (j.source_width == j.dest_width && j.source_height == j.dest_height) {
    log_blit(gfx, "screen", slot_label(gfx.slots, j.slot), {j.source_x, j.source_y, j.source_width, j.source_height},
             j.dest_x, j.dest_y);
  }
  if (!picture_kept(gfx) || s.texture->desc.format != gpu::TextureFormat::Rgba8Unorm) return;
  // Text under the captured rectangle is painted over, so its runs must leave the record as well.
  trim_text_runs(gfx.slot_sources, j.slot, {j.dest_x, j.dest_y, w, h});
  rescale_slot(gfx, j.slot, gfx.render_scale);
  draw_from_target(gfx, j.slot, float(j.source_x), float(j.source_y), float(j.source_width), float(j.source_height),
                   {j.dest_x, j.dest_y, w, h}, gfx.pipelines.target_bind_linear);
}

void free_slot(Gfx& gfx, std::uint32_t slot) {
  // The entry is emptied and the table keeps its length, because slot numbers are indices.
  if (slot < gfx.slots.size()) gfx.slots[slot] = GpuSlot{};
  if (slot < gfx.slot_sources.size()) gfx.slot_sources[slot].reset();
}

void copy_between(Gfx& gfx, const TextureJob::SlotCopy& j) {
  if (!live(gfx, j.source_slot) || !live(gfx, j.dest_slot)) return;
  const GpuSlot& s = gfx.slots[j.source_slot];
  const GpuSlot& d = gfx.slots[j.dest_slot];
  auto sub = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0u; };
  // Clipped against both slots, since copy_slot_region does no clipping of its own: 100 wide from
  // x = 600 of a 640 wide source copies 40.
  std::uint32_t w = std::min({sub(s.width, j.source_x), sub(d.width, j.dest_x), j.width});
  std::uint32_t h = std::min({sub(s.height, j.source_y), sub(d.height, j.dest_y), j.height});
  if (w == 0 || h == 0) return;
  Rect r{j.dest_x, j.dest_y, w, h};
  trim_text_runs(gfx.slot_sources, j.dest_slot, r);
  auto enc = gfx.device->create_command_encoder();
  copy_slot_region(gfx, enc, j.source_slot, j.source_x, j.source_y, j.dest_slot, j.dest_x, j.dest_y, w, h);
  gfx.queue->submit(enc.finish());
  // Records the clipped rectangle, the one that was really copied, so that a replay stays inside
  // this destination.
  add_source_patch(gfx.slot_sources, j.dest_slot, CopyPatch{j.source_slot, j.source_x, j.source_y, r});
}

void text_job(Gfx& gfx, const TextureJob::Text& j) {
  // Comes before the layout, so that the text meets a slot already at the render scale, if that
  // size fits.
  rescale_slot(gfx, j.slot, gfx.render_scale);
  if (gfx.layout_text != nullptr && live(gfx, j.slot)) gfx.layout_text(gfx, j);
  if (j.slot >= gfx.slot_sources.size() || !gfx.slot_sources[j.slot]) return;
  auto& runs = gfx.slot_sources[j.slot]->text_runs;
  // Drops the runs that the new one covers completely. A new run at top 10 with line height 20
  // reaches 30: an old one from 12 to 28 and no wider goes, one that ends at 31 stays.
  std::erase_if(runs, [&](const TextRun& r) {
    return r.top >= j.top && r.bitmap_width <= j.bitmap_width &&
           std::uint64_t(r.top) + r.line_height <= std::uint64_t(j.top) + j.line_height;
  });
  runs.push_back(j);
}

}  // namespace

void apply_texture_commands(Gfx& gfx, TextureJob& job) {
  std::visit(
      [&](auto& j) {
        using T = std::decay_t<decltype(j)>;
        // The chain has no final else: a job kind without a branch here compiles and does nothing.
        if constexpr (std::is_same_v<T, TextureJob::Pixels>) {
          put_slot_texture(gfx, j.slot, j.width, j.height, j.pixels, gpu::TextureFormat::Rgba8Unorm);
        } else if constexpr (std::is_same_v<T, TextureJob::EncodedImage>) {
          put_slot_texture(gfx, j.slot, j.width, j.height, encoded_image(gfx, j), gpu::TextureFormat::Rgba8Unorm);
        } else if constexpr (std::is_same_v<T, TextureJob::AnmWithPackImage>) {
          put_slot_texture(gfx, j.slot, j.width, j.height, pack_replacement(gfx, j), gpu::TextureFormat::Rgba8Unorm);
        } else if constexpr (std::is_same_v<T, TextureJob::ScreenSlot>) {
          whole_picture(gfx, j);
        } else if constexpr (std::is_same_v<T, TextureJob::FrameCapture>) {
          capture(gfx, j);
        } else if constexpr (std::is_same_v<T, TextureJob::Free>) {
          free_slot(gfx, j.slot);
        } else if constexpr (std::is_same_v<T, TextureJob::PixelRect>) {
          // Runs touched by the rectangle are forgotten before the new pixels go in. The pixels
          // come at scale 1 and are resampled to the slot's scale during the upload.
          trim_text_runs(gfx.slot_sources, j.slot, {j.x, j.y, j.width, j.height});
          write_slot_region(gfx, j.slot, j.x, j.y, j.width, j.height, j.pixels, 1);
        } else if constexpr (std::is_same_v<T, TextureJob::SlotCopy>) {
          copy_between(gfx, j);
        } else if constexpr (std::is_same_v<T, TextureJob::Label>) {
          set_slot_label(gfx.slots, j.slot, j.label, j.width, j.height);
        } else if constexpr (std::is_same_v<T, TextureJob::Text>) {
          text_job(gfx, j);
        }
      },
      job.job);
}

void put_slot_texture(Gfx& gfx, std::uint32_t slot, std::uint32_t width, std::uint32_t height, SharedBytes pixels,
                      gpu::TextureFormat format) {
  if (slot >= kMaxSlots) {
    // The tables grow to the slot number; a wild one would make them enormous.
    YVEX_LOG(Warn, kSlotsTarget, "texture slot {} refused (beyond {})", slot, kMaxSlots - 1);
    return;
  }
  if (!size_fits(gfx, width, height, 1)) {
    // Sizes come from game data and packs: a refused one leaves a transparent 1 × 1 texture, so
    // that drawing the slot stays well defined.
    YVEX_LOG(Warn, kSlotsTarget, "texture slot {}: size {}x{} refused (limit {})", slot, width, height,
             gfx.device->limits().max_texture_dimension_2d);
    width = height = 1;
    pixels = {};
  }
  if (pixels.present()) pixels = padded(std::move(pixels), width, height);
  // The texture is made before either table is touched; the old one in this slot is replaced by
  // the move below.
  GpuSlot made = create_slot_texture(gfx, width, height, 1, pixels.span(), format);
  if (slot >= gfx.slots.size()) {
    // Both tables grow together, so an index that is valid in one is valid in the other.
    gfx.slots.resize(std::size_t(slot) + 1);
    gfx.slot_sources.resize(std::size_t(slot) + 1);
  }
  gfx.slots[slot] = std::move(made);
  // A fresh record: patches and text runs of the earlier texture go with it, and the scale is back
  // at 1. The pixels are kept for making the texture again.
  gfx.slot_sources[slot] = SlotSource{{}, {}, pixels, format, width, height, 1};
}

GpuSlot create_slot_texture(Gfx& gfx, std::uint32_t width, std::uint32_t height, std::uint32_t scale,
                            std::span<const std::uint8_t> pixels, gpu::TextureFormat format) {
  // Multiplied in 32 bits, so the size must have passed size_fits at this scale, as
  // put_slot_texture and rescale_slot see to.
  std::uint32_t tw = width * scale, th = height * scale;
  auto tex = gfx.device->create_texture({"texture slot", tw, th, format,
                                         gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst |
                                             gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment});
  std::uint64_t need = rgba_size(tw, th);
  // Without enough pixels nothing is uploaded and the new texture keeps its initial zeros,
  // transparent black.
  if (pixels.size() >= need && need > 0) {
    gfx.queue->write_texture(tex, {0, 0}, {tw, th}, pixels.first(need), tw * 4);
  }
  GpuSlot s;
  // Claimed only when the uploaded bytes prove it. The test for a size above 0 matters because
  // all_texels_opaque is true for an empty span.
  s.opaque = format == gpu::TextureFormat::Rgba8Unorm && pixels.size() >= need && need > 0 &&
             all_texels_opaque(pixels.first(need));
  s.texture = tex;
  s.bind_group = texture_bind_group(gfx, tex, gfx.pipelines.repeat_sampler);
  s.width = width;
  s.height = height;
  s.scale = scale;
  return s;
}

void rescale_slot(Gfx& gfx, std::uint32_t slot, std::uint32_t scale) {
  if (!live(gfx, slot) || gfx.slots[slot].scale == scale) return;
  GpuSlot& old = gfx.slots[slot];
  // A slot that would grow too large simply keeps its old scale, so code that follows must read
  // the slot's own scale and not assume the requested one.
  if (!size_fits(gfx, old.width, old.height, scale)) return;
  GpuSlot made = create_slot_texture(gfx, old.width, old.height, scale, {}, old.texture->desc.format);
  auto enc = gfx.device->create_command_encoder();
  // The pass draws the whole old texture over the whole new one, and is used for larger scales as
  // well as smaller ones.
  encode_downscale_pass(gfx.pipelines, *gfx.device, enc, texture_bind_group(gfx, old.texture, gfx.pipelines.nearest_sampler),
                        made.texture, {0, 0, old.texture->desc.width, old.texture->desc.height},
                        {0, 0, made.texture->desc.width, made.texture->desc.height});
  gfx.queue->submit(enc.finish());
  if (!live(gfx, slot)) yvex::fatal("checked");
  made.label = std::move(gfx.slots[slot].label);
  made.label_a = gfx.slots[slot].label_a;
  made.label_b = gfx.slots[slot].label_b;
  // Each texel of the new scale is a mean of opaque texels, which is opaque.
  made.opaque = gfx.slots[slot].opaque;
  gfx.slots[slot] = std::move(made);
  // Only the scale is recorded: the stored pixels stay at scale 1 and are resampled when the slot
  // is made again.
  if (slot < gfx.slot_sources.size() && gfx.slot_sources[slot]) gfx.slot_sources[slot]->scale = scale;
}

void copy_slot_region(Gfx& gfx, gpu::CommandEncoder& enc, std::uint32_t src, std::uint32_t sx, std::uint32_t sy,
                      std::uint32_t dst, std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h) {
  if (!live(gfx, src) || !live(gfx, dst)) return;
  const GpuSlot& a = gfx.slots[src];
  GpuSlot& b = gfx.slots[dst];
  // Kept only when both are opaque, even if the copy covers the whole destination.
  b.opaque = b.opaque && a.opaque;
  // A texture copy moves texels one to one and can't resize, so differing scales are drawn
  // instead. A slot copied onto itself has one scale and never comes this way.
  if (a.scale != b.scale) {
    encode_downscale_pass(gfx.pipelines, *gfx.device, enc, texture_bind_group(gfx, a.texture, gfx.pipelines.nearest_sampler),
                          b.texture, {sx * a.scale, sy * a.scale, w * a.scale, h * a.scale},
                          {dx * b.scale, dy * b.scale, w * b.scale, h * b.scale});
    return;
  }
  std::uint32_t s = a.scale;
  gpu::Extent3 size{w * s, h * s};
  if (src != dst) {
    enc.copy_texture_to_texture(a.texture, {sx * s, sy * s}, b.texture, {dx * s, dy * s}, size);
    return;
  }
  // A copy within one texture can't read and write the same subresource, so the region goes out to
  // a scratch texture and back, which also makes overlapping rectangles come out right.
  auto scratch = gfx.device->create_texture({"self-copy scratch", size.width, size.height, a.texture->desc.format,
                                             gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst});
  enc.copy_texture_to_texture(a.texture, {sx * s, sy * s}, scratch, {0, 0}, size);
  enc.copy_texture_to_texture(scratch, {0, 0}, b.texture, {dx * s, dy * s}, size);
}

void upload_slot_region(Gfx& gfx, std::uint32_t slot, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height, std::span<const std::uint8_t> pixels, std::uint32_t pixel_scale) {
  if (!live(gfx, slot) || pixel_scale == 0) return;
  GpuSlot& s = gfx.slots[slot];
  auto sub = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0u; };
  std::uint32_t w = std::min(sub(s.width, x), width), h = std::min(sub(s.height, y), height);
  if (w == 0 || h == 0) return;
  // The given rows are `width` pixels apart; cut the clipped rectangle out first.
  std::vector<std::uint8_t> clipped(rgba_size(w, h) * pixel_scale * pixel_scale, 0);
  // Distance between given rows, before clipping: a width of 10 at scale 1 gives 40 bytes, of
  // which 16 are copied when only 4 columns fit.
  std::uint64_t src_row = std::uint64_t(width) * pixel_scale * 4;
  for (std::uint32_t r = 0; r < h * pixel_scale; ++r) {
    std::uint64_t at = r * src_row;
    // Input that ends early is accepted: the last row is copied as far as it goes and the
    // remaining texels stay transparent.
    if (at >= pixels.size()) break;
    std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(w) * pixel_scale * 4, pixels.size() - at);
    std::memcpy(&clipped[std::size_t(r) * w * pixel_scale * 4], pixels.data() + at, n);
  }
  auto scaled = resample_rgba(clipped, w, h, pixel_scale, s.scale);
  s.opaque = s.opaque && all_texels_opaque(scaled);
  gfx.queue->write_texture(s.texture, {x * s.scale, y * s.scale}, {w * s.scale, h * s.scale}, scaled, w * s.scale * 4);
}

void write_slot_region(Gfx& gfx, std::uint32_t slot, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                       std::uint32_t height, std::span<const std::uint8_t> pixels, std::uint32_t pixel_scale) {
  if (!live(gfx, slot)) return;
  // A rectangle that misses the slot changes nothing and leaves no patch behind.
  const GpuSlot& s = gfx.slots[slot];
  if (x >= s.width || y >= s.height || width == 0 || height == 0) return;
  upload_slot_region(gfx, slot, x, y, width, height, pixels, pixel_scale);
  // The patch owns a copy of the full rows with their own scale, because a replay clips and
  // resamples them again for the scale the slot has by then.
  add_source_patch(gfx.slot_sources, slot,
                   PixelPatch{std::vector<std::uint8_t>(pixels.begin(), pixels.end()), pixel_scale, {x, y, width, height}});
}

void add_source_patch(std::vector<std::optional<SlotSource>>& sources, std::uint32_t slot, SourcePatch patch) {
  if (slot >= sources.size() || !sources[slot]) return;
  auto rect_of = [](const SourcePatch& p) { return std::visit([](const auto& v) { return v.rect; }, p); };
  Rect r = rect_of(patch);
  // Patches lying wholly inside the new rectangle are dropped, which keeps the list from growing
  // under repeated writes. A new 64 × 64 at 0, 0 removes a 32 × 32 at 16, 16, which ends at 48,
  // but keeps one at 40, 40, which ends at 72.
  std::erase_if(sources[slot]->patches, [&](const SourcePatch& p) {
    Rect q = rect_of(p);
    return q.x >= r.x && q.y >= r.y && std::uint64_t(q.x) + q.width <= std::uint64_t(r.x) + r.width &&
           std::uint64_t(q.y) + q.height <= std::uint64_t(r.y) + r.height;
  });
  sources[slot]->patches.push_back(std::move(patch));
}

void trim_text_runs(std::vector<std::optional<SlotSource>>& sources, std::uint32_t slot, Rect r) {
  if (std::uint64_t(r.x) + r.width == 0) return;
  if (slot >= sources.size() || !sources[slot]) return;
  // A run counts as the area from x = 0 to its bitmap width, so only the rectangle's left edge is
  // compared. Edges that merely touch don't overlap: a run at top 10 with line height 20 survives
  // a rectangle starting at y = 30.
  std::erase_if(sources[slot]->text_runs, [&](const TextRun& t) {
    return r.x < t.bitmap_width && t.top < std::uint64_t(r.y) + r.height && r.y < std::uint64_t(t.top) + t.line_height;
  });
}

void set_slot_label(std::vector<GpuSlot>& slots, std::uint32_t slot, SharedBytes label, std::uint32_t a,
                    std::uint32_t b) {
  // Putting a texture replaces the whole GpuSlot, label included, so a label must be set after the
  // texture.
  if (slot >= slots.size() || !slots[slot].live()) return;
  slots[slot].label = std::move(label);
  slots[slot].label_a = a;
  slots[slot].label_b = b;
}

std::string slot_label(const std::vector<GpuSlot>& slots, std::uint32_t slot) {
  const bool live = slot < slots.size() && slots[slot].live();
  return yvex_out::capture_slot_name(live ? slots[slot].label : SharedBytes{}, slot);
}

// Looks at the fourth byte of each texel and stops at the first that isn't 255.
bool all_texels_opaque(std::span<const std::uint8_t> rgba) {
  for (std::size_t at = 3; at < rgba.size(); at += 4) {
    if (rgba[at] != 255) return false;
  }
  return true;
}

std::vector<std::uint8_t> resample_rgba(std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                                        std::uint32_t a, std::uint32_t b) {
  // Here w × h is the unscaled size, a the scale of the input and b that of the output. Equal
  // scales, or a zero one, give the input back unchanged.
  if (a == b || a == 0 || b == 0) return {pixels.begin(), pixels.end()};
  std::uint32_t ow = w * b, oh = h * b, sw = w * a, sh = h * a;
  std::vector<std::uint8_t> out(std::size_t(ow) * oh * 4);
  double r = double(a) / double(b);
  // Samples per side for one output texel: from scale 3 to 2, r is 1.5 and k is 2, so four samples
  // are averaged; from 1 to 4, k is 1 and the nearest texel is repeated.
  auto k = static_cast<std::uint32_t>(std::max(1.0, std::ceil(r)));
  std::uint32_t k2 = k * k;
  for (std::uint32_t i = 0; i < oh; ++i) {
    for (std::uint32_t j = 0; j < ow; ++j) {
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t p = 0; p < k; ++p) {
        for (std::uint32_t q = 0; q < k; ++q) {
          // Samples sit at the centres of k equal parts of the output texel. From scale 3 to 2,
          // output column 0 reads columns 0 and 1, and output column 1 reads 1 and 2; the min
          // keeps rounding from stepping past the last one.
          auto col = std::min(static_cast<std::uint32_t>(((q + 0.5) / k + j) * r), sw - 1);
          auto row = std::min(static_cast<std::uint32_t>(((p + 0.5) / k + i) * r), sh - 1);
          std::size_t at = (std::size_t(row) * sw + col) * 4;
          // Samples missing from short input add nothing but still count in the divisor, so they
          // act as transparent black.
          if (at + 4 > pixels.size()) continue;
          for (int c = 0; c < 4; ++c) sum[c] += pixels[at + c];
        }
      }
      // Adding half the divisor rounds to nearest: a sum of 6 over 4 samples gives 2. Samples that
      // are all 255 give exactly 255, so opaque input stays opaque.
      for (int c = 0; c < 4; ++c) out[(std::size_t(i) * ow + j) * 4 + c] = static_cast<std::uint8_t>((sum[c] + k2 / 2) / k2);
    }
  }
  return out;
}

}  // namespace yvex_render
