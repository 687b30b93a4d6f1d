#pragma once
// Fixtures for the draw list: image headers for the size probe and a stand-in ANM manager.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include <yvex_out/drawlist.hpp>

namespace yvex_testkit {

// The first bytes of a PNG file up to and including its IHDR size fields.
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height);
// A JPEG start: SOI, one APP0 segment and a baseline frame header of the given size.
std::vector<std::uint8_t> jpeg_header(std::uint16_t width, std::uint16_t height);

// ANM file slots holding only the sprite tables that the draw list reads.
class FakeAnmSprites : public yvex_out::AnmSpriteTables {
 public:
  void load(std::uint32_t anm_slot, std::vector<yvex_out::AnmSprite> sprites) {
    slots_[anm_slot] = std::move(sprites);
  }
  std::optional<std::span<const yvex_out::AnmSprite>> anm_sprites(
      std::uint32_t anm_slot) const override;

 private:
  std::map<std::uint32_t, std::vector<yvex_out::AnmSprite>> slots_;
};

// A pixel slot of the given size in the list (solid grey pixels).
std::uint32_t add_pixel_slot(yvex_out::DrawList& list, std::uint32_t width, std::uint32_t height);

// A screen-space textured quad as the renderer would see it, for dump fixtures.
std::array<yvex_out::DrawVertex, 4> screen_quad(float x, float y, float width, float height,
                                                std::uint32_t colour, bool textured = true);

// The lines of the records' statistics page among text jobs, by built-in id, each with the
// numbers it was formatted with: a count line (built-in 26) under its label's id, with the five
// difficulties' counts and then their total; any other built-in text under its own id (the
// play time lines with hours, minutes, seconds). A later job of the same line wins.
std::map<std::uint32_t, std::vector<std::int64_t>> statistics_lines(std::span<const yvex_out::TextureJob> jobs);

}  // namespace yvex_testkit
