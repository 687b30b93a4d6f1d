#pragma once
// ANM sprite files: a chain of entries, each with its sprite rectangles, its sprite
// scripts and optionally a ZOXI texture, decoded here into RGBA8.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {

// One 20-byte sprite record: the sprite's rectangle on its texture.
struct AnmSprite {
  std::uint32_t id = 0;
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const AnmSprite&) const = default;
};

struct AnmScript {
  std::vector<std::uint8_t> bytes;
  std::uint32_t id = 0;
  bool operator==(const AnmScript&) const = default;
};

struct AnmEntry {
  std::string name;  // the texture's name, UTF-8
  std::vector<AnmSprite> sprites;
  std::vector<AnmScript> scripts;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool has_texture = false;
};

struct ZoxiTexture {
  std::vector<std::uint8_t> rgba;  // width · height pixels of R, G, B, A
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t format = 0;
};

// Every way an ANM file can fail. The first three are the game's own; the others
// refuse data that is cut short or that points outside its entry.
struct ZoxiError {
  enum class Kind : std::uint8_t {
    BadZoxiMagic,
    UnknownZoxiFormat,
    VersionMismatch,
    Truncated,       // a header, table, record or pixel run that does not fit in the file
    BadEntryOffset,  // a next-entry offset that leaves the file
    BadScript,       // a script whose start lies beyond its end
    EntryTooLarge,   // scripts that add up to many times their entry's space
  };
  Kind kind = Kind::BadZoxiMagic;
  std::uint16_t format = 0;  // UnknownZoxiFormat
  ReadError read{};          // Truncated
  std::uint64_t offset = 0;  // BadEntryOffset: the entry offset reached
  std::uint32_t index = 0;   // BadScript: the script's place in the table

  static ZoxiError of(Kind kind) {
    ZoxiError e;
    e.kind = kind;
    return e;
  }
  static ZoxiError unknown_format(std::uint16_t format) {
    ZoxiError e = of(Kind::UnknownZoxiFormat);
    e.format = format;
    return e;
  }
  static ZoxiError truncated(std::uint64_t at) {
    ZoxiError e = of(Kind::Truncated);
    e.read = ReadError::truncated(at);
    return e;
  }
  static ZoxiError bad_entry_offset(std::uint64_t offset) {
    ZoxiError e = of(Kind::BadEntryOffset);
    e.offset = offset;
    return e;
  }
  static ZoxiError bad_script(std::uint32_t index) {
    ZoxiError e = of(Kind::BadScript);
    e.index = index;
    return e;
  }

  std::string display() const;
  std::vector<std::string> causes() const;
  bool operator==(const ZoxiError&) const = default;
};

// The entries' offsets from the file's start, following each entry's next-entry word.
yvex::Result<std::vector<std::uint64_t>, ZoxiError> anm_entry_offsets(std::span<const std::uint8_t> file);

// The logical part of the entry at `entry`: name, sprites and scripts.
yvex::Result<AnmEntry, ZoxiError> parse_anm_entry(std::span<const std::uint8_t> file, std::uint64_t entry);

// The entry's texture in RGBA8; nothing when the entry has no texture block.
yvex::Result<std::optional<ZoxiTexture>, ZoxiError> decode_zoxi_texture(std::span<const std::uint8_t> file,
                                                                        std::uint64_t entry);

// The 8-byte header of a sprite-script instruction.
struct AnmInstr {
  std::uint64_t offset = 0;  // the instruction's start in the script
  std::uint16_t opcode = 0;  // 0xFFFF ends the script
  std::uint16_t size = 0;
  std::int16_t time = 0;
  std::uint16_t var_mask = 0;  // bit i: argument i names a script variable
  bool operator==(const AnmInstr&) const = default;
};

// The header at `offset`; nothing when its 8 bytes do not lie inside the script.
std::optional<AnmInstr> read_anm_instr(std::span<const std::uint8_t> script, std::uint64_t offset);

// Argument `index` of the instruction at `start`; 0 beyond the instruction's
// (size − 8) / 4 arguments or beyond the script.
std::uint32_t anm_instr_arg(std::uint64_t start, std::uint64_t size, std::span<const std::uint8_t> script,
                            std::uint32_t index);

struct AnmArg {
  std::uint32_t value = 0;
  bool is_variable = false;
  bool operator==(const AnmArg&) const = default;
};

// Arguments first, first + 1 and first + 2 with their variable bits.
std::array<AnmArg, 3> anm_instr_args3(const AnmInstr& instr, std::span<const std::uint8_t> script,
                                      std::uint32_t first);

}  // namespace yvex_formats
