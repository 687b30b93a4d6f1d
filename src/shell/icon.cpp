/*
 * Draws the window icon in code, packs it as an ICO file of PNG pictures, and turns that file back
 * into an SDL surface. window_icon_ico builds the bytes once from draw_icon_art, load_window_icon
 * decodes the usable entries, and window_icon copies the largest. Pixels are RGBA, 4 bytes each,
 * with colour not multiplied by alpha.
 */
#include "yvex_app/shell/icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <yvex_render/gfx.hpp>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_app/shell/screenshot.hpp"

namespace yvex {
namespace {

constexpr const char* kIconTarget = "yvex::icon";

// Low byte first whatever the host order, as ICO wants: 0x0120 is stored as 20 01. The buffer must
// already reach at + 1.
void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xff);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put_u16(b, at, v & 0xffff);
  put_u16(b, at + 2, v >> 16);
}
// Each byte is widened before its shift; as a plain int, a byte of 0x80 or more shifted by 24
// would reach the sign bit.
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// Coverage of the art at a point of the unit square: a dusk disc with a pale crescent moon
// and a falling spark.
struct Sample {
  double r, g, b, a;
};
// Later shapes paint over earlier ones, so the order of the tests matters. The rim comes last and
// covers distances from 0.44 to 0.47.
Sample art_at(double x, double y) {
  const double cx = x - 0.5, cy = y - 0.5;
  const double d = std::sqrt(cx * cx + cy * cy);
  if (d > 0.47) return {0, 0, 0, 0};
  // Dusk gradient, violet at the top to deep blue below.
  Sample s{0.30 - 0.18 * y, 0.12 + 0.05 * y, 0.42 + 0.20 * y, 1.0};
  const double mx = x - 0.46, my = y - 0.44;
  const double ox = x - 0.56, oy = y - 0.38;
  // The crescent is what one circle keeps after a second, smaller one, shifted right and up, is
  // cut from it.
  const bool in_moon = mx * mx + my * my < 0.27 * 0.27 && ox * ox + oy * oy > 0.23 * 0.23;
  if (in_moon) s = {0.98, 0.90, 0.70, 1.0};
  const double sx = x - 0.70, sy = y - 0.70;
  // The sum of the two distances makes a diamond, not a disc.
  if (std::abs(sx) + std::abs(sy) < 0.07) s = {1.0, 0.55, 0.72, 1.0};
  if (d > 0.44) s = {0.08, 0.05, 0.15, 1.0};  // rim
  return s;
}

// Adding 0.5 rounds to nearest: 0.5 becomes 128.
std::uint8_t channel(double v) { return saturate_cast<std::uint8_t>(v * 255.0 + 0.5); }

}  // namespace

std::vector<std::uint8_t> draw_icon_art(std::uint32_t size) {
  std::vector<std::uint8_t> px(std::size_t{size} * size * 4);
  constexpr int kSub = 4;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          // 16 samples per pixel, each at the centre of its sub-cell. At size 32 the first lies at
          // 0.125 / 32.
          const Sample s = art_at((x + (sx + 0.5) / kSub) / size, (y + (sy + 0.5) / kSub) / size);
          // Colour is weighted by alpha so that clear samples, which are black, don't darken the
          // edge. With 8 of 16 samples covered, colour is divided by 8 and keeps its tone, while
          // alpha becomes 8 / 16.
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      const std::size_t i = (std::size_t{y} * size + x) * 4;
      if (a > 0) {
        px[i] = channel(r / a);
        px[i + 1] = channel(g / a);
        px[i + 2] = channel(b / a);
      }
      px[i + 3] = channel(a / (kSub * kSub));
    }
  }
  return px;
}

const std::vector<std::uint8_t>& window_icon_ico() {
  static const std::vector<std::uint8_t> ico = [] {
    std::vector<std::vector<std::uint8_t>> images;
    for (auto size : kIconSizes) {
      auto png = encode_png(draw_icon_art(size), size, size, 4);
      // A failed encode leaves an empty picture in its place, so images[i] still matches
      // kIconSizes[i].
      images.push_back(png.ok() ? std::move(png).value() : std::vector<std::uint8_t>{});
    }
    // A 6-byte header, then a 16-byte directory entry per picture; the picture data is appended
    // behind them.
    std::vector<std::uint8_t> out(6 + 16 * kIconEntries);
    put_u16(out, 2, 1);
    put_u16(out, 4, kIconEntries);
    for (std::uint32_t i = 0; i < kIconEntries; ++i) {
      const std::size_t e = 6 + 16 * i;
      out[e] = static_cast<std::uint8_t>(kIconSizes[i] & 0xff);  // 256 is written as 0
      out[e + 1] = out[e];
      put_u16(out, e + 6, 32);
      put_u32(out, e + 8, static_cast<std::uint32_t>(images[i].size()));
      // The offset is the length before the insert below, which is where this picture will start.
      put_u32(out, e + 12, static_cast<std::uint32_t>(out.size()));
      out.insert(out.end(), images[i].begin(), images[i].end());
    }
    return out;
  }();
  return ico;
}

std::vector<IconImage> load_window_icon(std::span<const std::uint8_t> ico) {
  std::vector<IconImage> out;
  for (std::uint32_t i = 0; i < kIconEntries; ++i) {
    const std::size_t e = 6 + 16 * std::size_t{i};
    if (e + 16 > ico.size()) continue;
    // Held in 64 bits so that the sum of two 32-bit fields can't wrap round and pass the bounds
    // check.
    const std::uint64_t size = get_u32(ico, e + 8), offset = get_u32(ico, e + 12);
    if (offset + size > ico.size()) continue;
    auto img = yvex_render::decode_image(ico.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
    if (!img.ok()) {
      YVEX_LOG(Warn, kIconTarget, "window icon: {}", img.error());
      continue;
    }
    // IconImage stores a single side length, so only square pictures fit it.
    if (img.value().width != img.value().height) continue;
    out.push_back({img.value().width, std::move(img.value().pixels)});
  }
  return out;
}

// The caller owns the returned surface. Null means that no picture was usable or that SDL could
// not make the surface.
SDL_Surface* window_icon() {
  auto images = load_window_icon(window_icon_ico());
  if (images.empty()) return nullptr;
  std::stable_sort(images.begin(), images.end(), [](const IconImage& a, const IconImage& b) { return a.size < b.size; });
  const IconImage& big = images.back();
  if (big.pixels.size() != std::size_t{big.size} * big.size * 4) {
    YVEX_LOG(Warn, kIconTarget, "window icon: {}", "the picture is not width × height pixels");
    return nullptr;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(big.size), static_cast<int>(big.size), 32,
                                                  SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    YVEX_LOG(Warn, kIconTarget, "window icon: {}", SDL_GetError());
    return nullptr;
  }
  for (std::uint32_t y = 0; y < big.size; ++y) {
    // Copied row by row because the surface's pitch may be wider than size * 4.
    std::memcpy(static_cast<std::uint8_t*>(s->pixels) + std::size_t{y} * s->pitch, big.pixels.data() + y * big.size * 4,
                big.size * 4);
  }
  return s;
}

}  // namespace yvex
