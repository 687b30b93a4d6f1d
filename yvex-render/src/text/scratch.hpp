#pragma once
// Forms of the coverage and sprite steps that fill buffers kept from one text job to the next:
// a dialogue page lays out several bands per frame, and fresh large buffers each time cost
// more in page faults than the work itself.
#include <vector>

#include "yvex_render/text.hpp"

namespace yvex_render {

// `band_coverage` into an existing bitmap, keeping its storage.
void reset_band_coverage(Coverage& coverage, std::uint32_t w, std::uint32_t h, std::uint32_t s,
                         std::uint32_t visible_rows);

// `compose_text_sprite` into an existing sprite; `rows` holds the few grid rows in work.
void compose_text_sprite_into(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                              std::uint32_t h, std::uint32_t style, std::uint32_t s, SpriteClip clip,
                              std::vector<TextCell>& rows, TextSprite& sprite);

}  // namespace yvex_render
