// Composing a text sprite from coverage cells: outline and text passes at 5 bits per channel,
// a shade from top to bottom, and a 2:1 reduction to 4 bits per channel.
#include <algorithm>
#include <array>

#include <yvex/fatal.hpp>

#include "yvex_render/text.hpp"

namespace yvex_render {
namespace {

struct Pass {
  std::uint64_t dx, dy;
  std::array<std::uint8_t, 3> colour;
};

// Calls f(row) for every kept row of the grid, top to bottom.
template <class F>
void for_kept_rows(const GridRows& rows, F&& f) {
  for (std::uint64_t r = 0; r < rows.head; ++r) f(r);
  for (std::uint64_t r = rows.tail_start; r < rows.tail_end; ++r) f(r);
}

// The old 5-bit value widened to 8 bits, blended with the pass colour by u / 255 and cut
// back to 5 bits.
std::uint8_t blend(std::uint32_t u, std::uint32_t pass, std::uint32_t old) {
  const std::uint32_t wide = (old << 3) | (old >> 2);
  return static_cast<std::uint8_t>((u * pass + (255 - u) * wide) / 2040);
}

void run_pass(const Coverage& coverage, TextGrid& grid, const Pass& pass) {
  for_kept_rows(coverage.rows, [&](std::uint64_t r) {
    TextCell* target = grid.row(r + pass.dy);
    if (target == nullptr || pass.dx >= grid.width) return;
    const std::uint8_t* source = coverage.row(r);
    const std::uint64_t columns = grid.width - pass.dx;
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::uint32_t u = source[j];
      if (u == 0) continue;
      TextCell& cell = target[j + pass.dx];
      for (int k = 0; k < 3; ++k) cell.c[k] = blend(u, pass.colour[k], cell.c[k]);
      cell.flag = 1;
    }
  });
}

// Taps of the 2:1 reduction: four cells around each pixel, weighted 1, 7, 7, 1 sixteenths.
constexpr std::array<std::uint32_t, 4> kTapWeights{1, 7, 7, 1};

std::uint64_t wrap_index(std::int64_t i, std::uint64_t n) {
  const auto m = static_cast<std::int64_t>(n);
  return static_cast<std::uint64_t>(((i % m) + m) % m);
}

}  // namespace

TextCell* TextGrid::row(std::uint64_t r) {
  auto i = rows.index(r);
  return i ? cells.data() + *i * width : nullptr;
}
const TextCell* TextGrid::row(std::uint64_t r) const {
  auto i = rows.index(r);
  return i ? cells.data() + *i * width : nullptr;
}

TextGrid composite_text_passes(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s) {
  s = std::max(s, 1u);
  const std::uint64_t width = std::min<std::uint64_t>(2ull * w, 1024) * s;
  const std::uint64_t height = (2ull * h + 6) * s;
  if (coverage.width != width || coverage.rows.height != height || coverage.cells.size() != width * coverage.rows.kept()) {
    yvex::fatal("text sprite: the coverage bitmap does not fit the band");
  }
  TextGrid grid;
  grid.width = coverage.width;
  grid.rows = coverage.rows;
  grid.cells.assign(coverage.cells.size(), TextCell{});
  const std::uint64_t o = style == kThinStyle ? s : 2ull * s;
  const std::uint64_t m = 2ull * s;
  const std::array<std::uint8_t, 3> black{0, 0, 0};
  const Pass passes[] = {
      {m + o, m, black}, {m - o, m, black}, {m, m - o, black}, {m, m + o, black}, {m, m, colour},
  };
  for (const Pass& p : passes) run_pass(coverage, grid, p);
  return grid;
}

void shade_text_grid(TextGrid& grid, std::uint32_t style, std::uint32_t s) {
  s = std::max(s, 1u);
  // 64 bits: the products overflow 32 bits on tall grids.
  const std::uint64_t v = grid.rows.height * s * 2048;
  const bool thin = style == kThinStyle;
  for_kept_rows(grid.rows, [&](std::uint64_t r) {
    TextCell* row = grid.row(r);
    for (std::uint64_t j = 0; j < grid.width; ++j) {
      TextCell& cell = row[j];
      if (cell.flag == 0) {
        cell = TextCell{};
        continue;
      }
      const std::uint64_t a = r * 2048 * s + 2 * j;
      std::uint64_t red = cell.c[0], green = cell.c[1], blue = cell.c[2];
      if (thin) {
        if (blue > red) {
          blue -= (blue * a / v) / 4;
        } else {
          red -= (red * a / v) / 4;
        }
        green -= (green * a / v) / 4;
      } else if (blue > red) {
        blue -= (blue * a / v) / 2;
        green -= (green * a / v) / 2;
      } else {
        red -= ((2 * red * a) / v) / 3;
        green -= ((2 * a * green) / v) / 3;
      }
      cell.c = {static_cast<std::uint8_t>(std::min<std::uint64_t>(red, 31)),
                static_cast<std::uint8_t>(std::min<std::uint64_t>(green, 31)),
                static_cast<std::uint8_t>(std::min<std::uint64_t>(blue, 31))};
    }
  });
}

TextSprite reduce_text_grid(const TextGrid& grid, std::uint32_t w, std::uint32_t h, std::uint32_t s, SpriteClip clip) {
  s = std::max(s, 1u);
  TextSprite sprite;
  sprite.width = std::min(clip.width, w) * s;
  sprite.height = std::min(clip.rows, h) * s;
  sprite.pixels.assign(std::size_t(sprite.width) * sprite.height * 4, 0);
  const std::uint64_t band = 2ull * h * s;
  if (grid.width == 0 || band == 0) return sprite;
  // Columns at and beyond W / 2 (sprites wider than 512 pixels at scale 1) stay transparent.
  const std::uint64_t columns = std::min<std::uint64_t>(grid.width / 2, sprite.width);
  for (std::uint64_t y = 0; y < sprite.height; ++y) {
    std::array<const TextCell*, 4> rows{};
    for (int k = 0; k < 4; ++k) rows[k] = grid.row(wrap_index(std::int64_t(2 * y) - 1 + k, band));
    std::uint8_t* out = &sprite.pixels[y * sprite.width * 4];
    for (std::uint64_t x = 0; x < columns; ++x) {
      std::array<std::uint64_t, 4> cols{};
      for (int k = 0; k < 4; ++k) cols[k] = wrap_index(std::int64_t(2 * x) - 1 + k, grid.width);
      // Weighted sums in 256ths of a cell: of the channels (0..31 each) and of the flag.
      std::array<std::uint32_t, 3> sum{};
      std::uint32_t flags = 0;
      for (int a = 0; a < 4; ++a) {
        if (rows[a] == nullptr) continue;
        for (int b = 0; b < 4; ++b) {
          const TextCell& cell = rows[a][cols[b]];
          const std::uint32_t weight = kTapWeights[a] * kTapWeights[b];
          for (int k = 0; k < 3; ++k) sum[k] += weight * cell.c[k];
          flags += weight * cell.flag;
        }
      }
      // n = sum / (256 · 31) × 15 + 0.5, truncated: (30 · sum + 7936) / 15872 in whole numbers;
      // for the flag, sum / 256 × 15 + 0.5: (30 · flags + 256) / 512.
      for (int k = 0; k < 3; ++k) out[x * 4 + k] = static_cast<std::uint8_t>(std::min((30 * sum[k] + 7936) / 15872, 15u) * 17);
      out[x * 4 + 3] = static_cast<std::uint8_t>(std::min((30 * flags + 256) / 512, 15u) * 17);
    }
  }
  return sprite;
}

TextSprite compose_text_sprite(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s) {
  return compose_text_sprite(coverage, colour, w, h, style, s, SpriteClip{w, h});
}

TextSprite compose_text_sprite(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s, SpriteClip clip) {
  TextGrid grid = composite_text_passes(coverage, colour, w, h, style, s);
  shade_text_grid(grid, style, s);
  return reduce_text_grid(grid, w, h, s, clip);
}

}  // namespace yvex_render
