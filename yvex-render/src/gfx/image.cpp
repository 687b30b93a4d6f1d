// PNG and JPEG decoding to RGBA, and the triangle-filter resize for pack images.
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

// Decoded images beyond these are refused before their pixels are allocated (a slot takes at
// most 256 MiB anyway).
constexpr std::uint32_t kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImagePixels = 64ull << 20;

constexpr const char* kImageTarget = "yvex_render::gfx";

bool image_size_ok(std::uint64_t w, std::uint64_t h) {
  return w != 0 && h != 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

std::string size_refusal(std::uint64_t w, std::uint64_t h) { return fmt::format("size {}x{} is out of range", w, h); }

// zlib inflates at most 1032 bytes from one stored byte, so the file must hold at least the
// image's unfiltered rows divided by that: a header that asks for more is refused before
// anything is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;

bool png_data_can_fill(std::uint64_t file_bytes, std::uint64_t w, std::uint64_t h, std::uint64_t bits_per_pixel) {
  const std::uint64_t raw = h * (1 + (w * bits_per_pixel + 7) / 8);
  return raw / kMaxInflateRatio <= file_bytes;
}

struct PngRead {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  std::jmp_buf jump;
  std::string message;
};

[[noreturn]] void png_fail(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  r->message = message;
  std::longjmp(r->jump, 1);
}

void png_note(png_structp, png_const_charp message) { YVEX_LOG(Info, kImageTarget, "png: {}", message); }

void png_take(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  if (n > r->bytes.size() - r->at) png_error(png, "the data ends early");
  std::memcpy(out, r->bytes.data() + r->at, n);
  r->at += n;
}

// Everything libpng touches is set up before setjmp and lives in the caller, so nothing with
// a destructor is skipped when an error jumps back; the refusals that build a message are made
// in the caller too, outside the frames an error jumps to.
bool read_png_info(PngRead& r, png_structp png, png_infop info) {
  if (setjmp(r.jump)) return false;
  png_set_read_fn(png, &r, png_take);
  png_read_info(png, info);
  return true;
}

// The samples are taken as stored: no gamma or colour-space conversion, 16-bit samples scaled
// to 8 bits, palettes, transparency keys and grey expanded to RGBA.
bool read_png_pixels(PngRead& r, png_structp png, png_infop info, DecodedImage& out, std::vector<png_bytep>& rows) {
  if (setjmp(r.jump)) return false;
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{w} * 4) {
    r.message = "unexpected row layout after expansion";
    return false;
  }
  out.width = w;
  out.height = h;
  out.pixels.resize(std::size_t{w} * h * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.pixels.data() + std::size_t{y} * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

bool decode_png_raw(PngRead& r, png_structp png, png_infop info, DecodedImage& out, std::vector<png_bytep>& rows) {
  if (!read_png_info(r, png, info)) return false;
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const unsigned bits_per_pixel = unsigned{png_get_channels(png, info)} * png_get_bit_depth(png, info);
  if (!image_size_ok(w, h) || !png_data_can_fill(r.bytes.size(), w, h, bits_per_pixel)) {
    r.message = size_refusal(w, h);
    return false;
  }
  return read_png_pixels(r, png, info, out, rows);
}

yvex::Result<DecodedImage, yvex::Error> decode_png(std::span<const std::uint8_t> bytes) {
  PngRead r;
  r.bytes = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, png_fail, png_note);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return yvex::err(yvex::Error("png: out of memory"));
  }
  DecodedImage out;
  std::vector<png_bytep> rows;
  const bool ok = decode_png_raw(r, png, info, out, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return yvex::err(yvex::Error(fmt::format("png: {}", r.message)));
  return out;
}

// A baseline or progressive Huffman scan spends at least one bit on every 8×8 block of the
// fullest component (its DC code), so the file must hold a byte per 512 pixels. Arithmetic
// coding has no useful floor (a flat picture costs a few bits per thousand blocks, so a
// hundred bytes can claim the largest size): it may go below that rule only up to 2048 × 2048
// pixels, beyond every picture the game draws.
constexpr std::uint64_t kMaxJpegPixelsPerByte = 512;
constexpr std::uint64_t kMaxDenseArithmeticJpegPixels = 2048ull * 2048;

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (level -1) are damaged or missing data, such as a file cut inside its scan whose
// rest libjpeg would fill with grey: they fail the decode. Trace messages are dropped.
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0) jpeg_fail(info);
}

void jpeg_output(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  YVEX_LOG(Warn, kImageTarget, "jpeg: {}", text);
}

// CMYK as photo tools write it (with an Adobe marker the channels are stored inverted) to RGBA.
void cmyk_to_rgba(std::uint8_t* row, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + std::size_t{x} * 4;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

bool jpeg_data_can_fill(const jpeg_decompress_struct& info, std::uint64_t file_bytes) {
  const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
  if (info.arith_code && pixels <= kMaxDenseArithmeticJpegPixels) return true;
  return pixels / kMaxJpegPixelsPerByte <= file_bytes;
}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool decode_jpeg_raw(std::span<const std::uint8_t> bytes, DecodedImage& out, std::string& error) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_message;
  err.mgr.output_message = jpeg_output;
  if (setjmp(err.jump)) {
    error = err.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!image_size_ok(info.image_width, info.image_height) || !jpeg_data_can_fill(info, bytes.size())) {
    std::snprintf(err.message, sizeof err.message, "size %ux%u is out of range", info.image_width, info.image_height);
    error = err.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool inverted = cmyk && info.saw_Adobe_marker;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + std::size_t(info.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) cmyk_to_rgba(row, out.width, inverted);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Weights of a triangle filter for one axis.
struct Taps {
  std::vector<std::uint32_t> start;
  std::vector<std::vector<float>> weights;
};

Taps triangle_taps(std::uint32_t src, std::uint32_t dst) {
  Taps t;
  double scale = double(src) / double(dst);
  double support = std::max(1.0, scale);
  for (std::uint32_t i = 0; i < dst; ++i) {
    double centre = (i + 0.5) * scale;
    auto lo = static_cast<std::int64_t>(std::floor(centre - support));
    auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, src);
    std::vector<float> w;
    double sum = 0;
    for (std::int64_t j = lo; j < hi; ++j) {
      double x = std::abs((j + 0.5 - centre) / support);
      double v = std::max(0.0, 1.0 - x);
      w.push_back(static_cast<float>(v));
      sum += v;
    }
    if (sum <= 0) {
      w.assign(1, 1.0f);
      lo = std::min<std::int64_t>(static_cast<std::int64_t>(centre), src - 1);
      sum = 1;
    }
    for (auto& v : w) v = static_cast<float>(v / sum);
    t.start.push_back(static_cast<std::uint32_t>(lo));
    t.weights.push_back(std::move(w));
  }
  return t;
}

}  // namespace

yvex::Result<DecodedImage, yvex::Error> decode_image(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
  if (bytes.size() >= 4 && std::equal(kPng, kPng + 4, bytes.begin())) return decode_png(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    DecodedImage out;
    std::string error;
    if (!decode_jpeg_raw(bytes, out, error)) return yvex::err(yvex::Error(fmt::format("jpeg: {}", error)));
    return out;
  }
  return yvex::err(yvex::Error("the image format could not be determined"));
}

std::vector<std::uint8_t> resize_triangle(const DecodedImage& img, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || img.width == 0 || img.height == 0) return {};
  Taps tx = triangle_taps(img.width, width), ty = triangle_taps(img.height, height);
  // Horizontal pass into floats, then vertical.
  std::vector<float> mid(std::size_t(width) * img.height * 4);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < tx.weights[x].size(); ++k) {
        const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + tx.start[x] + k) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += tx.weights[x][k] * p[c];
      }
      for (int c = 0; c < 4; ++c) mid[(std::size_t(y) * width + x) * 4 + c] = acc[c];
    }
  }
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < ty.weights[y].size(); ++k) {
        const float* p = &mid[((ty.start[y] + k) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += ty.weights[y][k] * p[c];
      }
      for (int c = 0; c < 4; ++c) {
        out[(std::size_t(y) * width + x) * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0l, 255l));
      }
    }
  }
  return out;
}

}  // namespace yvex_render
