// PNG and JPEG decoding to RGBA, and the triangle-filter resize for pack images.
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

#include <fmt/format.h>

#include "yvex_render/gfx.hpp"

namespace yvex_render {
namespace {

// Decoded images beyond these are refused before their pixels are allocated (a slot takes at
// most 256 MiB anyway).
constexpr std::uint32_t kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImagePixels = 64ull << 20;

bool image_size_ok(std::uint64_t w, std::uint64_t h) {
  return w != 0 && h != 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

yvex::Result<DecodedImage, yvex::Error> decode_png(std::span<const std::uint8_t> bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    std::string msg = img.message;
    png_image_free(&img);
    return yvex::err(yvex::Error(fmt::format("png: {}", msg)));
  }
  if (!image_size_ok(img.width, img.height)) {
    png_image_free(&img);
    return yvex::err(yvex::Error(fmt::format("png: size {}x{} is out of range", img.width, img.height)));
  }
  img.format = PNG_FORMAT_RGBA;
  DecodedImage out{img.width, img.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(img))};
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return yvex::err(yvex::Error(fmt::format("png: {}", msg)));
  }
  return out;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool decode_jpeg_raw(std::span<const std::uint8_t> bytes, DecodedImage& out, std::string& error) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  if (setjmp(err.jump)) {
    error = err.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!image_size_ok(info.image_width, info.image_height)) {
    std::snprintf(err.message, sizeof err.message, "size %ux%u is out of range", info.image_width, info.image_height);
    error = err.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + std::size_t(info.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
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
