/*
 * Makes header-only PNG and JPEG byte strings, fills a draw list with flat pixel slots and quads,
 * and reads builtin text lines back out of texture jobs. The helpers share no state, and only
 * add_pixel_slot changes an object it is given. The sprite lookup hands out a view into the fake's
 * own storage, not a copy.
 */
#include <yvex_testkit/drawlist.hpp>

#include "yvex_testkit/byte_writer.hpp"

namespace yvex_testkit {
namespace {

void put_be16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
  // Counts the chunk's data alone, not its type or CRC: 4 + 4 for the sizes and 5 for the bytes
  // after them.
  put_be32(out, 13);
  for (char c : {'I', 'H', 'D', 'R'}) out.push_back(static_cast<std::uint8_t>(c));
  put_be32(out, width);
  put_be32(out, height);
  for (std::uint8_t b : {8, 6, 0, 0, 0}) out.push_back(b);
  put_be32(out, 0);  // the probe reads no CRC
  return out;
}

std::vector<std::uint8_t> jpeg_header(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> out = {0xff, 0xd8, 0xff, 0xe0};
  // A segment length includes its own two bytes: 2 + 14 payload bytes here, and 2 + 1 + 4 + 10 =
  // 17 in the next segment.
  put_be16(out, 16);
  for (std::uint8_t b : {0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}) out.push_back(b);  // "JFIF"
  for (std::uint8_t b : {0xff, 0xc0}) out.push_back(b);
  put_be16(out, 17);
  out.push_back(8);
  // JPEG stores height first, unlike the PNG header above; a square test image would not show a
  // swap.
  put_be16(out, height);
  put_be16(out, width);
  for (std::uint8_t b : {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}) out.push_back(b);
  return out;
}

std::optional<std::span<const yvex_out::AnmSprite>> FakeAnmSprites::anm_sprites(
    std::uint32_t anm_slot) const {
  const auto it = slots_.find(anm_slot);
  // An unknown slot gives nullopt, while a known slot without sprites gives an empty span.
  if (it == slots_.end()) return std::nullopt;
  return std::span<const yvex_out::AnmSprite>(it->second);
}

std::uint32_t add_pixel_slot(yvex_out::DrawList& list, std::uint32_t width, std::uint32_t height) {
  // Widening width first keeps the product out of 32-bit arithmetic, where 65536 x 65536 would
  // wrap to 0. A 2 x 3 slot takes 24 bytes.
  const std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0x80);
  return yvex_out::insert_pixel_slot(list, width, height, yvex_out::PixelSlotRecord{},
                                     yvex_out::SharedBytes::copy_of(pixels));
}

std::array<yvex_out::DrawVertex, 4> screen_quad(float x, float y, float width, float height,
                                                std::uint32_t colour, bool textured) {
  // Strip order: top left, top right, bottom left, bottom right.
  const float xs[4] = {x, x + width, x, x + width};
  const float ys[4] = {y, y, y + height, y + height};
  const float us[4] = {0, 1, 0, 1};
  const float vs[4] = {0, 0, 1, 1};
  std::array<yvex_out::DrawVertex, 4> out{};
  for (int i = 0; i < 4; ++i) {
    auto& v = out[i];
    // Maps 640 x 480 pixel positions to clip space with a half-pixel shift and y pointing up: x =
    // 319.5 gives 0, and y = 239.5 gives 0.
    v.x = (xs[i] + 0.5f) / 320.0f - 1.0f;
    v.y = 1.0f - (ys[i] + 0.5f) / 240.0f;
    v.z = 0;
    v.w = 1;
    v.u = textured ? us[i] : 0;
    v.v = textured ? vs[i] : 0;
    v.colour = colour;
  }
  return out;
}

namespace {

const yvex_out::TextRef::Builtin* builtin_of(const yvex_out::GameText& text) {
  return std::get_if<yvex_out::TextRef::Builtin>(&text.reference.value);
}

}  // namespace

// Collects the integer arguments of each builtin text line under the line's id; other jobs and
// texts are skipped.
std::map<std::uint32_t, std::vector<std::int64_t>> statistics_lines(std::span<const yvex_out::TextureJob> jobs) {
  constexpr std::uint32_t kCountLine = 26;
  std::map<std::uint32_t, std::vector<std::int64_t>> out;
  for (const auto& job : jobs) {
    const auto* text = std::get_if<yvex_out::TextureJob::Text>(&job.job);
    const auto* line = text ? builtin_of(text->text) : nullptr;
    if (line == nullptr) continue;
    std::uint32_t key = line->id;
    std::vector<std::int64_t> numbers;
    for (const auto& arg : line->args.span()) {
      // An argument that is not an integer must hold a GameText, or std::get throws.
      if (const auto* n = std::get_if<std::int64_t>(&arg.value)) {
        numbers.push_back(*n);
      } else if (const auto* label = builtin_of(std::get<yvex_out::GameText>(arg.value)); label && line->id == kCountLine) {
        // Lines with id 26 differ only by their label, so the label's id becomes the key: label 40
        // with the number 3 is stored as out[40] = {3}.
        key = label->id;
      }
    }
    // A later line with the same key replaces the earlier one.
    out[key] = std::move(numbers);
  }
  return out;
}

}  // namespace yvex_testkit
