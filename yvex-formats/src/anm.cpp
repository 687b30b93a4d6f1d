/*
 * Reads an animation file as a chain of entries, each holding sprites, scripts and an optional
 * texture. anm_entry_offsets walks the chain and is the one place that checks the version word;
 * its offsets then go to parse_anm_entry for the tables or to decode_zoxi_texture for the pixels.
 * Both start from read_header, and offsets inside an entry count from that entry's start, not the
 * file's. The instruction readers at the end work on the code bytes of one script and answer zero
 * or nothing where those bytes run out.
 */
#include "yvex_formats/anm.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "utf8_lossy.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint64_t kHeaderSize = 64;
constexpr std::uint32_t kVersion = 3;
constexpr std::uint64_t kSpriteRecordSize = 20;
constexpr std::uint64_t kZoxiHeaderSize = 16;
// Script ids may share code, so an entry's scripts may add up to more than its space;
// past this many times that space the table can only be hostile.
constexpr std::uint64_t kScriptBytesPerEntryByte = 8;

// Header words, offsets from the entry's start.
constexpr std::uint64_t kSpriteCount = 0;
constexpr std::uint64_t kScriptCount = 4;
constexpr std::uint64_t kWidth = 12;
constexpr std::uint64_t kHeight = 16;
constexpr std::uint64_t kNameOffset = 28;
constexpr std::uint64_t kVersionWord = 40;
constexpr std::uint64_t kTextureOffset = 48;
constexpr std::uint64_t kNextOffset = 56;

// Subtracts instead of adding, since pos + width could wrap for values taken from a file. Testing
// pos first keeps b.size() - pos from wrapping. With 10 bytes, pos 8 and width 4 fail because only
// 2 remain.
bool fits(Bytes b, std::uint64_t pos, std::uint64_t width) { return pos <= b.size() && width <= b.size() - pos; }

// The words of an entry header that the readers use.
struct Header {
  std::uint64_t start = 0;
  std::uint32_t sprite_count = 0;
  std::uint32_t script_count = 0;
  std::uint32_t texture_offset = 0;
  std::uint32_t next_offset = 0;
  std::uint64_t end = 0;  // where the entry's space ends: the next entry, else the file's end
};

// Checks only that the 64 header bytes are present. The version, counts and offsets are copied as
// found, so callers must range-check them before use.
yvex::Result<Header, ZoxiError> read_header(Bytes file, std::uint64_t entry) {
  if (!fits(file, entry, kHeaderSize)) return yvex::err(ZoxiError::truncated(entry));
  Header h;
  h.start = entry;
  h.sprite_count = u32_at(file, entry + kSpriteCount);
  h.script_count = u32_at(file, entry + kScriptCount);
  h.texture_offset = u32_at(file, entry + kTextureOffset);
  h.next_offset = u32_at(file, entry + kNextOffset);
  // A zero next offset marks the last entry. The cap keeps end inside the file even when
  // next_offset points past it.
  h.end = h.next_offset == 0 ? file.size() : std::min<std::uint64_t>(entry + h.next_offset, file.size());
  return h;
}

// A name offset outside the file, or a name with no closing zero, gives an empty name instead of
// an error, so the rest of the entry can still be read.
std::string anm_entry_name(Bytes file, const Header& h) {
  const std::uint64_t pos = h.start + u32_at(file, h.start + kNameOffset);
  if (pos >= file.size()) return {};
  const Bytes rest = file.subspan(pos);
  const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (nul == rest.end()) return {};
  return utf8_lossy(rest.first(static_cast<std::size_t>(nul - rest.begin())));
}

// The offset table directly follows the header. Its slots are read without a check here, so
// parse_anm_entry must first prove that the tables fit; that also bounds the reserve.
yvex::Result<std::vector<AnmSprite>, ZoxiError> read_sprites(Bytes file, const Header& h) {
  std::vector<AnmSprite> sprites;
  sprites.reserve(h.sprite_count);
  for (std::uint32_t i = 0; i < h.sprite_count; ++i) {
    const std::uint64_t rec = h.start + u32_at(file, h.start + kHeaderSize + 4ull * i);
    if (!fits(file, rec, kSpriteRecordSize)) return yvex::err(ZoxiError::truncated(rec));
    sprites.push_back({u32_at(file, rec), f32_at(file, rec + 4), f32_at(file, rec + 8), f32_at(file, rec + 12),
                       f32_at(file, rec + 16)});
  }
  return sprites;
}

// The table gives each script a start but no length, so a script runs to the next larger start or
// to limit. With starts 100, 100, 160 and limit 200, the first two both get bytes 100 to 159 and
// the third gets 160 to 199.
yvex::Result<std::vector<AnmScript>, ZoxiError> read_scripts(Bytes file, const Header& h) {
  const std::uint64_t table = h.start + kHeaderSize + 4ull * h.sprite_count;
  std::vector<std::uint64_t> starts(h.script_count);
  std::vector<std::uint32_t> ids(h.script_count);
  for (std::uint32_t i = 0; i < h.script_count; ++i) {
    ids[i] = u32_at(file, table + 8ull * i);
    starts[i] = h.start + u32_at(file, table + 8ull * i + 4);
  }
  // Code stops at the texture if there is one, else at the next entry, else at the file's end. The
  // first two come straight from the header and may lie past the file, hence the later test of
  // end.
  const std::uint64_t limit = h.start + (h.texture_offset != 0   ? h.texture_offset
                                         : h.next_offset != 0 ? h.next_offset
                                                              : file.size() - h.start);
  std::vector<std::uint64_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  std::vector<AnmScript> scripts;
  scripts.reserve(h.script_count);
  std::uint64_t total = 0;
  const std::uint64_t budget = kScriptBytesPerEntryByte * (h.end - h.start);
  for (std::uint32_t i = 0; i < h.script_count; ++i) {
    // upper_bound steps over equal starts; lower_bound would find the script's own start and leave
    // it empty.
    const auto larger = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
    const std::uint64_t end = larger == sorted.end() ? limit : std::min(*larger, limit);
    if (end < starts[i]) return yvex::err(ZoxiError::bad_script(i));
    if (end > file.size()) return yvex::err(ZoxiError::truncated(starts[i]));
    total += end - starts[i];
    if (total > budget) return yvex::err(ZoxiError::of(ZoxiError::Kind::EntryTooLarge));
    const Bytes code = file.subspan(starts[i], end - starts[i]);
    scripts.push_back({std::vector<std::uint8_t>(code.begin(), code.end()), ids[i]});
  }
  return scripts;
}

// Widens a channel of `bits` bits to 8 by repeating its high bits.
std::uint8_t widen(std::uint32_t v, int bits) {
  // Full scale reaches 255 at each width: 15 * 17, 31 * 8 + 7 and 63 * 4 + 3.
  switch (bits) {
    case 4: return static_cast<std::uint8_t>(v * 17);
    case 5: return static_cast<std::uint8_t>(v * 8 + v / 4);
    default: return static_cast<std::uint8_t>(v * 4 + v / 16);  // 6 bits
  }
}

std::uint64_t bytes_per_pixel(std::uint16_t format) {
  switch (format) {
    case 1: return 4;
    case 4: return 3;
    default: return 2;
  }
}

// Writes red, green, blue, alpha. Formats 1 and 4 store blue first, so they swap bytes; the others
// unpack v. In format 5, 0xF80C gives red 136, green 0, blue 204 and alpha 255.
void convert_pixel(std::uint16_t format, const std::uint8_t* p, std::uint8_t* out) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0] | (p[1] << 8));
  switch (format) {
    case 1:
      out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
      break;
    case 2:
      out[0] = widen((v >> 10) & 0x1F, 5), out[1] = widen((v >> 5) & 0x1F, 5), out[2] = widen(v & 0x1F, 5);
      out[3] = (v & 0x8000) != 0 ? 255 : 0;
      break;
    case 3:
      out[0] = widen(v >> 11, 5), out[1] = widen((v >> 5) & 0x3F, 6), out[2] = widen(v & 0x1F, 5), out[3] = 255;
      break;
    case 4:
      out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
      break;
    default:  // 5
      out[0] = widen((v >> 8) & 0xF, 4), out[1] = widen((v >> 4) & 0xF, 4), out[2] = widen(v & 0xF, 4);
      out[3] = widen(v >> 12, 4);
      break;
  }
}

}  // namespace

std::string ZoxiError::display() const {
  switch (kind) {
    case Kind::BadZoxiMagic: return "bad ZOXI magic";
    case Kind::UnknownZoxiFormat: return fmt::format("unknown ZOXI format {}", format);
    case Kind::VersionMismatch: return "anm version mismatch";
    case Kind::Truncated: return fmt::format("anm: {}", read.display());
    case Kind::BadEntryOffset: return fmt::format("anm entry offset {:#x} out of range", offset);
    case Kind::BadScript: return fmt::format("anm script {} ends before it starts", index);
    case Kind::EntryTooLarge: return "anm entry larger than its space";
  }
  return "anm error";
}

std::vector<std::string> ZoxiError::causes() const {
  if (kind == Kind::Truncated) return {read.display()};
  return {};
}

// A missing first header is reported as truncation, a later one as a bad entry offset, because
// there the link that led to it is at fault.
yvex::Result<std::vector<std::uint64_t>, ZoxiError> anm_entry_offsets(std::span<const std::uint8_t> file) {
  std::vector<std::uint64_t> offsets;
  std::uint64_t entry = 0;
  if (!fits(file, entry, kHeaderSize)) return yvex::err(ZoxiError::truncated(entry));
  for (;;) {
    if (u32_at(file, entry + kVersionWord) != kVersion) return yvex::err(ZoxiError::of(ZoxiError::Kind::VersionMismatch));
    offsets.push_back(entry);
    const std::uint32_t next = u32_at(file, entry + kNextOffset);
    if (next == 0) return offsets;
    // Offsets only grow and must keep a whole header inside the file, so the walk ends.
    entry += next;
    if (!fits(file, entry, kHeaderSize)) return yvex::err(ZoxiError::bad_entry_offset(entry));
  }
}

yvex::Result<AnmEntry, ZoxiError> parse_anm_entry(std::span<const std::uint8_t> file, std::uint64_t entry) {
  YVEX_TRY(const Header h, read_header(file, entry));
  const std::uint64_t tables = 4ull * h.sprite_count + 8ull * h.script_count;
  // Must come before the readers, which size their vectors from the counts and index the tables
  // directly. Three sprites and two scripts need 3 * 4 + 2 * 8 = 28 bytes after the header.
  if (!fits(file, h.start + kHeaderSize, tables)) return yvex::err(ZoxiError::truncated(h.start + kHeaderSize));
  AnmEntry out;
  out.name = anm_entry_name(file, h);
  YVEX_TRY(out.sprites, read_sprites(file, h));
  YVEX_TRY(out.scripts, read_scripts(file, h));
  out.width = u32_at(file, h.start + kWidth);
  out.height = u32_at(file, h.start + kHeight);
  out.has_texture = h.texture_offset != 0;
  return out;
}

yvex::Result<std::optional<ZoxiTexture>, ZoxiError> decode_zoxi_texture(std::span<const std::uint8_t> file,
                                                                        std::uint64_t entry) {
  YVEX_TRY(const Header h, read_header(file, entry));
  // Having no texture is a success with an empty optional, not an error.
  if (h.texture_offset == 0) return std::optional<ZoxiTexture>{};
  const std::uint64_t block = h.start + h.texture_offset;
  if (!fits(file, block, kZoxiHeaderSize) || file[block] != 'Z' || file[block + 1] != 'O' || file[block + 2] != 'X' ||
      file[block + 3] != 'I') {
    return yvex::err(ZoxiError::of(ZoxiError::Kind::BadZoxiMagic));
  }
  const std::uint16_t format = u16_at(file, block + 6);
  // The pixel helpers send unlisted formats to their default cases, so an unknown one has to be
  // stopped here.
  if (format < 1 || format > 5) return yvex::err(ZoxiError::unknown_format(format));
  ZoxiTexture tex;
  tex.format = format;
  tex.width = u16_at(file, block + 8);
  tex.height = u16_at(file, block + 10);
  // Both sides are 16-bit, so neither this product nor the byte counts made from it can overflow
  // 64 bits.
  const std::uint64_t pixels = std::uint64_t{tex.width} * tex.height;
  const std::uint64_t bpp = bytes_per_pixel(format);
  const std::uint64_t data = block + kZoxiHeaderSize;
  // Checked before allocating: the pixels must all be present.
  if (!fits(file, data, pixels * bpp)) return yvex::err(ZoxiError::truncated(data));
  tex.rgba.resize(pixels * 4);
  const std::uint8_t* src = file.data() + data;
  for (std::uint64_t i = 0; i < pixels; ++i) convert_pixel(format, src + i * bpp, tex.rgba.data() + i * 4);
  return std::optional<ZoxiTexture>(std::move(tex));
}

std::optional<AnmInstr> read_anm_instr(std::span<const std::uint8_t> script, std::uint64_t offset) {
  if (!fits(script, offset, 8)) return std::nullopt;
  return AnmInstr{offset, u16_at(script, offset), u16_at(script, offset + 2),
                  static_cast<std::int16_t>(u16_at(script, offset + 4)), u16_at(script, offset + 6)};
}

// Arguments are 4-byte words after the 8-byte instruction header. A size of 20 gives (20 - 8) / 4
// = 3 arguments, so index 3 reads as 0; a size of 8 or less has none, and a partial last word is
// not counted.
std::uint32_t anm_instr_arg(std::uint64_t start, std::uint64_t size, std::span<const std::uint8_t> script,
                            std::uint32_t index) {
  const std::uint64_t count = size > 8 ? (size - 8) / 4 : 0;
  if (index >= count) return 0;
  // Without this, a huge start could wrap the sum below back to a position inside the script.
  if (start > script.size()) return 0;
  const std::uint64_t pos = start + 8 + 4ull * index;
  return fits(script, pos, 4) ? u32_at(script, pos) : 0;
}

std::array<AnmArg, 3> anm_instr_args3(const AnmInstr& instr, std::span<const std::uint8_t> script,
                                      std::uint32_t first) {
  std::array<AnmArg, 3> out{};
  for (std::uint32_t k = 0; k < 3; ++k) {
    const std::uint32_t i = first + k;
    out[k].value = anm_instr_arg(instr.offset, instr.size, script, i);
    // The mask covers arguments 0 to 15; later ones are plain values. With mask 0b100 and first 1,
    // only out[1], which is argument 2, is a variable.
    out[k].is_variable = i < 16 && ((instr.var_mask >> i) & 1u) != 0;
  }
  return out;
}

}  // namespace yvex_formats
