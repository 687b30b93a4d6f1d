#pragma once
// ANM sprite files built from entries: sprites, scripts and ZOXI textures.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "yvex_formats/anm.hpp"

namespace yvex_testkit {

// A texture block; `pixels` are stored as the format stores them.
struct ZoxiSpec {
  std::uint16_t format = 1;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// RGBA8 pixels in the stored form of `format` (1 to 5), narrowing each channel.
std::vector<std::uint8_t> encode_zoxi_pixels(std::uint16_t format, std::span<const std::uint8_t> rgba);
// A texture block of the given RGBA8 image.
ZoxiSpec zoxi_from_rgba(std::uint16_t format, std::uint16_t width, std::uint16_t height,
                        std::span<const std::uint8_t> rgba);

struct AnmScriptSpec {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> code;
};

struct AnmEntrySpec {
  std::string name = "data/sheet.png";
  std::uint32_t width = 256;
  std::uint32_t height = 256;
  std::uint32_t version = 3;
  std::vector<yvex_formats::AnmSprite> sprites;
  std::vector<AnmScriptSpec> scripts;
  std::optional<ZoxiSpec> texture;
};

// Each entry is laid out as header, sprite offsets, script table, name, sprite records,
// scripts (in table order) and texture, and chained to the next by its size.
std::vector<std::uint8_t> write_anm(const std::vector<AnmEntrySpec>& entries);

// Where write_anm put the parts of each entry, from the file's start.
struct AnmEntryLayout {
  std::uint64_t start = 0;
  std::uint64_t texture = 0;  // 0 without a texture
  std::uint64_t end = 0;
};
std::vector<AnmEntryLayout> anm_layout(const std::vector<AnmEntrySpec>& entries);

// One sprite-script instruction; the size is 8 + 4 · args unless given.
std::vector<std::uint8_t> anm_instr(std::uint16_t opcode, std::int16_t time, const std::vector<std::uint32_t>& args,
                                    std::uint16_t var_mask = 0, std::optional<std::uint16_t> size = std::nullopt);

}  // namespace yvex_testkit
