/*
 * Lays out animation files entry by entry. The offsets of an entry's parts are summed first,
 * because its header and tables point forward to data written later; write_entry then emits the
 * parts in exactly that order. anm_layout reuses the same sums to tell where each entry and
 * texture lies, so a change to the written order or sizes must be made in parts_of as well.
 */
#include "yvex_testkit/anm_writer.hpp"

#include "yvex_testkit/byte_writer.hpp"

namespace yvex_testkit {
namespace {

// The fixed fields that write_entry emits before the sprite table add up to this; every later
// offset builds on it.
constexpr std::size_t kHeaderSize = 64;

// Offsets of an entry's parts from the entry's start.
struct Parts {
  std::size_t name = 0, sprites = 0, scripts = 0, texture = 0, size = 0;
};

// With one sprite, one script of 16 bytes and a name of 5 characters, the name lies at 64 + 4 + 8
// = 76, the sprites at 82, the script at 102, and the entry ends at 118 if it has no texture.
Parts parts_of(const AnmEntrySpec& e) {
  Parts p;
  p.name = kHeaderSize + 4 * e.sprites.size() + 8 * e.scripts.size();
  p.sprites = p.name + e.name.size() + 1;
  p.scripts = p.sprites + 20 * e.sprites.size();
  p.texture = p.scripts;
  for (const auto& s : e.scripts) p.texture += s.code.size();
  p.size = p.texture + (e.texture ? 16 + e.texture->pixels.size() : 0);
  return p;
}

// Channels lose their low bits: in format 3, pure red (255, 0, 0) becomes 31 << 11 = 0xF800.
// Format 2 keeps one bit of alpha, set from 128 up. An unlisted format gives a zero pixel.
std::uint32_t pack_pixel(std::uint16_t format, const std::uint8_t* p) {
  const std::uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
  switch (format) {
    case 2: return (a >= 128 ? 0x8000u : 0u) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 3: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case 5: return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    default: return 0;
  }
}

void write_entry(ByteWriter& w, const AnmEntrySpec& e, bool last) {
  const std::size_t start = w.size();
  const Parts p = parts_of(e);
  std::size_t scripts_at = p.scripts;

  w.u32(static_cast<std::uint32_t>(e.sprites.size()));
  w.u32(static_cast<std::uint32_t>(e.scripts.size()));
  w.u32(0);
  w.u32(e.width);
  w.u32(e.height);
  w.zeros(8);
  w.u32(static_cast<std::uint32_t>(p.name));
  w.zeros(8);
  w.u32(e.version);
  w.zeros(4);
  // Zero tells of an entry without a texture.
  w.u32(e.texture ? static_cast<std::uint32_t>(p.texture) : 0);
  w.zeros(4);
  // The distance to the next entry counts from this entry's start, and zero ends the chain.
  w.u32(last ? 0 : static_cast<std::uint32_t>(p.size));
  w.zeros(4);
  for (std::size_t i = 0; i < e.sprites.size(); ++i) w.u32(static_cast<std::uint32_t>(p.sprites + 20 * i));
  for (const auto& s : e.scripts) {
    w.u32(s.id);
    w.u32(static_cast<std::uint32_t>(scripts_at));
    // Scripts differ in length, so their offsets need a running sum, unlike the fixed 20-byte
    // sprites above.
    scripts_at += s.code.size();
  }
  w.append(e.name);
  w.u8(0);
  for (const auto& s : e.sprites) {
    w.u32(s.id);
    w.f32(s.x);
    w.f32(s.y);
    w.f32(s.width);
    w.f32(s.height);
  }
  for (const auto& s : e.scripts) w.append(s.code);
  if (e.texture) {
    w.append("ZOXI");
    w.u16(0);
    w.u16(e.texture->format);
    w.u16(e.texture->width);
    w.u16(e.texture->height);
    // Fills the texture's header up to the 16 bytes that parts_of counts before the pixels.
    w.zeros(4);
    w.append(e.texture->pixels);
  }
  w.pad_to(start + p.size);
}

}  // namespace

std::vector<std::uint8_t> encode_zoxi_pixels(std::uint16_t format, std::span<const std::uint8_t> rgba) {
  ByteWriter w;
  // One to three bytes left over at the end do not make a pixel and are dropped.
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    const std::uint8_t* p = rgba.data() + i;
    switch (format) {
      case 1: w.u8(p[2]), w.u8(p[1]), w.u8(p[0]), w.u8(p[3]); break;
      case 4: w.u8(p[2]), w.u8(p[1]), w.u8(p[0]); break;
      default: w.u16(static_cast<std::uint16_t>(pack_pixel(format, p))); break;
    }
  }
  return std::move(w).bytes();
}

ZoxiSpec zoxi_from_rgba(std::uint16_t format, std::uint16_t width, std::uint16_t height,
                        std::span<const std::uint8_t> rgba) {
  return ZoxiSpec{format, width, height, encode_zoxi_pixels(format, rgba)};
}

std::vector<std::uint8_t> write_anm(const std::vector<AnmEntrySpec>& entries) {
  ByteWriter w;
  for (std::size_t i = 0; i < entries.size(); ++i) write_entry(w, entries[i], i + 1 == entries.size());
  return std::move(w).bytes();
}

std::vector<AnmEntryLayout> anm_layout(const std::vector<AnmEntrySpec>& entries) {
  std::vector<AnmEntryLayout> out;
  std::uint64_t start = 0;
  for (const auto& e : entries) {
    const Parts p = parts_of(e);
    // Positions count from the file's start, unlike those in the entry's header; a missing texture
    // is reported as 0.
    out.push_back({start, e.texture ? start + p.texture : 0, start + p.size});
    start += p.size;
  }
  return out;
}

std::vector<std::uint8_t> anm_instr(std::uint16_t opcode, std::int16_t time, const std::vector<std::uint32_t>& args,
                                    std::uint16_t var_mask, std::optional<std::uint16_t> size) {
  ByteWriter w;
  w.u16(opcode);
  // A size given by the caller changes this field alone; the arguments below are still written in
  // full, so the two can disagree.
  w.u16(size.value_or(static_cast<std::uint16_t>(8 + 4 * args.size())));
  w.i16(time);
  w.u16(var_mask);
  for (const std::uint32_t a : args) w.u32(a);
  return std::move(w).bytes();
}

}  // namespace yvex_testkit
