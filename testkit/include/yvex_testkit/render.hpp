#pragma once
// Fixtures for renderer tests: headless renderers, small draw lists, images, log capture.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yvex_render/gfx.hpp>
#include <yvex_testkit/capture.hpp>

namespace yvex_testkit {

// A colour word with bytes red, green, blue, alpha in memory order.
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
}

struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Pixel&) const = default;
};
Pixel pixel_at(const yvex_render::RgbaImage& img, std::uint32_t x, std::uint32_t y);
// Whether every channel is within `tolerance` steps.
bool near(Pixel a, Pixel b, int tolerance = 1);

// A headless renderer on its own EGL surfaceless device; null when no GPU is reachable.
std::unique_ptr<yvex_render::Gfx> headless_gfx(
    yvex_render::gpu::TextureFormat format = yvex_render::gpu::TextureFormat::Rgba8Unorm);

// In a GoogleTest body: a headless renderer named `g`, or the test fails when no GPU is reachable.
#define YVEX_NEED_GFX(g, ...)                             \
  auto g = ::yvex_testkit::headless_gfx(__VA_ARGS__); \
  ASSERT_NE(g, nullptr) << "no EGL device"

// A draw list whose own first job (slot 0) is dropped, for a renderer that already holds slot 0.
yvex_out::DrawList frame_list();
void end_frame(yvex_out::DrawList& list);
// Draws the list and reads the game target back.
yvex_render::RgbaImage draw_and_read(yvex_render::Gfx& gfx, yvex_out::DrawList& list);
// The texture of a live slot, read back as RGBA.
yvex_render::RgbaImage read_slot(yvex_render::Gfx& gfx, std::uint32_t slot);

std::vector<std::uint8_t> solid_rgba(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c);
std::vector<std::uint8_t> encode_png(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgba);
// Baseline JPEG at the highest quality (colour survives within a step or two).
std::vector<std::uint8_t> encode_jpeg(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgba);
// The same with arithmetic coding in place of Huffman coding (frame marker SOF9).
std::vector<std::uint8_t> encode_arithmetic_jpeg(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgba);

// A PNG chunk placed before the image data (a "gAMA", a "tRNS", a "PLTE").
struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
// A PNG holding `samples` as stored: rows of the given bit depth and colour type (0 grey,
// 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA), big-endian 16-bit samples, no filtering.
std::vector<std::uint8_t> encode_png_samples(std::uint32_t w, std::uint32_t h, std::uint8_t bit_depth,
                                             std::uint8_t colour_type, std::span<const std::uint8_t> samples,
                                             std::span<const PngChunk> chunks = {});
// A CMYK JPEG written through libjpeg, which marks it as Adobe's (channels stored inverted,
// as photo tools write them: 255 is no ink).
std::vector<std::uint8_t> encode_cmyk_jpeg(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> cmyk);

// A vertex of the 640×480 screen with no fog.
yvex_out::DrawVertex vertex(float x, float y, std::uint32_t colour, float u = 0, float v = 0);
// Strip-order vertices of a rectangle.
std::array<yvex_out::DrawVertex, 4> rect_strip(float x, float y, float w, float h, std::uint32_t colour);

}  // namespace yvex_testkit
