#pragma once
// Forms of the coverage and sprite steps that fill buffers kept from one text job to the next:
// a dialogue page lays out several bands per frame, and fresh large buffers each time cost
// more in page faults than the work itself.
#include <array>
#include <cstdint>
#include <vector>

#include "yvex_render/text.hpp"

namespace yvex_render {

// `band_coverage` into an existing bitmap, keeping its storage.
void reset_band_coverage(Coverage& coverage, std::uint32_t w, std::uint32_t h, std::uint32_t s,
                         std::uint32_t visible_rows);

// One grid row summed along the row for the 2:1 reduction: for pixel column x, the weighted
// channels of the row's four cells that the pixel reads. Zero outside the columns [lo, hi), but
// for the first and the last, which read across the wrap and are always made.
struct TapRow {
  std::vector<std::uint64_t> sums;
  std::uint64_t lo = 0, hi = 0;
};

// What the composition works in: the grid row being made and the sums of the six grid rows
// that the sprite rows in work read.
struct ComposeRows {
  std::vector<TextCell> cells;
  std::array<TapRow, 6> sums;
};

// `compose_text_sprite` into an existing sprite.
void compose_text_sprite_into(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                              std::uint32_t h, std::uint32_t style, std::uint32_t s, SpriteClip clip,
                              ComposeRows& rows, TextSprite& sprite);

}  // namespace yvex_render
