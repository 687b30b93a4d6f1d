/*
 * Gives tests a headless renderer, small draw lists and pixel checks, and encodes images in
 * memory. A draw goes from a list through the renderer to an image read back, whose pixels can be
 * compared with a tolerance. The JPEG variants share one compressor and differ in colour space and
 * entropy coding. PNG files come either from libpng or, for free choice of bit depth, colour type
 * and extra chunks, from chunks put together by hand.
 */
#include <yvex_testkit/render.hpp>

#include "yvex_testkit/byte_writer.hpp"

#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE first
#include <jpeglib.h>

#include <cstdlib>
#include <mutex>

#include <zlib.h>

#include <yvex/hash.hpp>
#include <yvex/log.hpp>

namespace yvex_testkit {

namespace gpu = yvex_render::gpu;

// A position outside the image gives -1 in each channel, a value no stored byte can have.
Pixel pixel_at(const yvex_render::RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  if (x >= img.width || y >= img.height) return {-1, -1, -1, -1};
  // Widening to size_t before the multiplication keeps the index from wrapping at 32 bits.
  const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The tolerance holds per channel and is inclusive: 200 and 203 match at t = 3 but not at t = 2.
bool near(Pixel a, Pixel b, int t) {
  return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t && std::abs(a.a - b.a) <= t;
}

// Returns null when the renderer cannot be created, so the caller has to check before use.
std::unique_ptr<yvex_render::Gfx> headless_gfx(gpu::TextureFormat format) {
  auto g = yvex_render::create_headless_gfx(format);
  if (!g.ok()) return nullptr;
  return std::move(g).value();
}

yvex_out::DrawList frame_list() {
  auto list = yvex_out::new_draw_list();
  // Drops the texture jobs a new list starts with, leaving just those the test adds.
  list.texture_jobs.clear();
  return list;
}

void end_frame(yvex_out::DrawList& list) { yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::EndFrame{}}); }

// Appends the end of frame to the caller's list, so the list should not have been ended already.
yvex_render::RgbaImage draw_and_read(yvex_render::Gfx& gfx, yvex_out::DrawList& list) {
  end_frame(list);
  gfx.render_frame(list);
  return yvex_render::read_back_now(gfx);
}

yvex_render::RgbaImage read_slot(yvex_render::Gfx& gfx, std::uint32_t slot) {
  auto enc = gfx.device->create_command_encoder();
  return yvex_render::read_back_chunked(gfx, enc, gfx.slots.at(slot).texture);
}

std::vector<std::uint8_t> solid_rgba(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c) {
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < out.size(); i += 4) std::copy(c.begin(), c.end(), out.begin() + static_cast<std::ptrdiff_t>(i));
  return out;
}

std::vector<std::uint8_t> encode_png(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgba_bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng just reports the size needed; the second call writes the file. A row
  // stride of 0 means tightly packed rows.
  png_image_write_to_memory(&img, nullptr, &size, 0, rgba_bytes.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&img, out.data(), &size, 0, rgba_bytes.data(), 0, nullptr);
  out.resize(size);
  return out;
}

namespace {

// Four samples a pixel at the highest quality, in the given colour space.
std::vector<std::uint8_t> jpeg_file(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> samples,
                                    J_COLOR_SPACE space, bool arithmetic = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  // Must be set before jpeg_create_compress, which may already report errors. The standard handler
  // ends the process on a fatal error.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 4;
  info.in_color_space = space;
  // Picks defaults from in_color_space, so that field has to be set first. RGBA input is stored as
  // YCbCr.
  jpeg_set_defaults(&info);
  if (space == JCS_CMYK) jpeg_set_colorspace(&info, JCS_CMYK);
  jpeg_set_quality(&info, 100, TRUE);
  // Set after jpeg_set_defaults, which would otherwise overwrite it.
  info.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < h) {
    auto* row = const_cast<JSAMPLE*>(samples.data() + std::size_t(info.next_scanline) * w * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The pointer and size are final once compression has finished. libjpeg leaves the buffer to the
  // caller, hence the copy and the free below.
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}


void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers type and data but not the length. For IEND the length is 0 and the sum
  // runs over the four type bytes.
  put_be32(out, yvex::crc32(std::span<const std::uint8_t>(out).subspan(start)));
}

}  // namespace

// JPEG has no alpha channel, so the fourth byte of each pixel is ignored.
std::vector<std::uint8_t> encode_jpeg(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgba_bytes) {
  return jpeg_file(w, h, rgba_bytes, JCS_EXT_RGBA);
}

std::vector<std::uint8_t> encode_arithmetic_jpeg(std::uint32_t w, std::uint32_t h,
                                                 std::span<const std::uint8_t> rgba_bytes) {
  return jpeg_file(w, h, rgba_bytes, JCS_EXT_RGBA, true);
}

std::vector<std::uint8_t> encode_cmyk_jpeg(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> cmyk) {
  return jpeg_file(w, h, cmyk, JCS_CMYK);
}

// The samples must already be packed as PNG rows, h rows of row_bytes each. colour_type indexes
// the table and must be at most 6; types 1 and 5 do not exist in PNG.
std::vector<std::uint8_t> encode_png_samples(std::uint32_t w, std::uint32_t h, std::uint8_t bit_depth,
                                             std::uint8_t colour_type, std::span<const std::uint8_t> samples,
                                             std::span<const PngChunk> chunks) {
  static constexpr unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  // Rounds up to whole bytes: 5 grey pixels of 1 bit take (5 + 7) / 8 = 1 byte, and 3 RGB pixels
  // of 16 bits take 18.
  const std::size_t row_bytes = (std::size_t{w} * kChannels[colour_type] * bit_depth + 7) / 8;
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    const auto row = samples.subspan(std::size_t{y} * row_bytes, row_bytes);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // compressBound gives an upper limit; compress2 then replaces it with the real length, to which
  // the buffer is cut.
  uLongf packed_len = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_len);
  compress2(packed.data(), &packed_len, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_len);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  // The three zeros are the compression method, the filter method and no interlacing.
  ihdr.insert(ihdr.end(), {bit_depth, colour_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  // Extra chunks go before the image data, where PNG wants a palette or transparency, in the
  // caller's order.
  for (const PngChunk& c : chunks) put_chunk(out, c.type, c.data);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

yvex_out::DrawVertex vertex(float x, float y, std::uint32_t colour, float u, float v) {
  return yvex_render::screen_vertex(x, y, 0, u, v, colour);
}

// The corners run in strip order, left before right and the y row before the y + h row, so the two
// triangles share a diagonal. The texture spans the rectangle once.
std::array<yvex_out::DrawVertex, 4> rect_strip(float x, float y, float w, float h, std::uint32_t colour) {
  return {vertex(x, y, colour, 0, 0), vertex(x + w, y, colour, 1, 0), vertex(x, y + h, colour, 0, 1),
          vertex(x + w, y + h, colour, 1, 1)};
}

}  // namespace yvex_testkit
