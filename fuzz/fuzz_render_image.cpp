// Pack images and encoded game images are decoded by the renderer: any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include <yvex_render/gfx.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto img = yvex_render::decode_image(std::span<const std::uint8_t>(data, size));
  if (!img.ok()) return 0;
  if (img->pixels.size() != std::size_t(img->width) * img->height * 4) __builtin_trap();
  // A pack image is fitted to its texture with the triangle filter.
  auto small = yvex_render::resize_triangle(*img, 7, 5);
  if (small.size() != 7 * 5 * 4) __builtin_trap();
  return 0;
}
