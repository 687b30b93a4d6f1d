#pragma once
// The window icon: an ICO file of seven square PNG images (16 to 256 pixels) drawn by code,
// decoded entry by entry; a broken entry costs only that entry.
#include <cstdint>
#include <span>
#include <vector>

#include <SDL2/SDL.h>

namespace yvex {

inline constexpr std::uint32_t kIconEntries = 7;
inline constexpr std::uint32_t kIconSizes[kIconEntries] = {16, 24, 32, 48, 64, 128, 256};

struct IconImage {
  std::uint32_t size = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, size × size × 4
};

// The program's icon art at one size, RGBA.
std::vector<std::uint8_t> draw_icon_art(std::uint32_t size);
// The ICO file: header, seven directory entries, then the PNG streams.
const std::vector<std::uint8_t>& window_icon_ico();
// Every entry of `ico` that decodes to a square picture, in index order.
std::vector<IconImage> load_window_icon(std::span<const std::uint8_t> ico);
// The largest decoded image as an SDL surface (the caller frees it), or none.
SDL_Surface* window_icon();

}  // namespace yvex
