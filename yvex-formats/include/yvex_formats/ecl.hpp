#pragma once
// ECL enemy-script files: the header with its timelines and subs, the 12-byte
// instruction header, the decoder of the enemy-state instructions and the masked texts.
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "yvex/result.hpp"

namespace yvex_formats {

struct EclFile {
  std::vector<std::uint8_t> data;
  std::vector<std::uint64_t> subs;       // sub start offsets; 0 is allowed
  std::vector<std::uint64_t> timelines;  // at most 16
};

struct EclError {
  enum class Kind : std::uint8_t { NotEcl, BadTimeline, SubTableTruncated, BadSub };
  Kind kind = Kind::NotEcl;
  std::uint32_t index = 0;   // BadTimeline, BadSub
  std::uint64_t offset = 0;  // BadTimeline, BadSub

  static EclError of(Kind kind) {
    EclError e;
    e.kind = kind;
    return e;
  }
  static EclError bad_timeline(std::uint32_t index, std::uint64_t offset) { return at(Kind::BadTimeline, index, offset); }
  static EclError bad_sub(std::uint32_t index, std::uint64_t offset) { return at(Kind::BadSub, index, offset); }
  static EclError at(Kind kind, std::uint32_t index, std::uint64_t offset) {
    EclError e = of(kind);
    e.index = index;
    e.offset = offset;
    return e;
  }

  std::string display() const;
  bool operator==(const EclError&) const = default;
};

// Takes the bytes over; on an error they are released.
yvex::Result<EclFile, EclError> parse_ecl(std::vector<std::uint8_t> bytes);

struct EclInstruction {
  std::uint16_t size = 12;  // header included, never below 12 nor above 0x7FFF
  std::uint32_t offset = 0;
  std::int32_t time = 0;
  std::uint16_t opcode = 0;
  std::uint16_t param_mask = 0;  // bit i: argument i names a variable
  std::uint8_t difficulty_mask = 0;
  bool operator==(const EclInstruction&) const = default;
};

namespace ecl_detail {
// Little-endian reads of bytes the caller has checked; inline because the script machine
// reads every instruction through them. One load each (the compiler does not merge the byte
// reads here), swapped on a big-endian host.
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::uint64_t p) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + p, 2);
  if constexpr (std::endian::native == std::endian::big) v = static_cast<std::uint16_t>(v >> 8 | v << 8);
  return v;
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::uint64_t p) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + p, 4);
  if constexpr (std::endian::native == std::endian::big) {
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  return v;
}
inline bool fits(std::span<const std::uint8_t> b, std::uint64_t pos, std::uint64_t width) {
  return pos <= b.size() && width <= b.size() - pos;
}
}  // namespace ecl_detail

// The instruction header at `offset`. Nothing when the offset does not fit in 32 bits,
// the 12 header bytes are not all in the file, or the stored size is 0x8000 or more
// (such a size would send the script machine backwards).
inline std::optional<EclInstruction> read_ecl_instruction(std::span<const std::uint8_t> file, std::uint64_t offset) {
  if (offset > 0xFFFFFFFFull || !ecl_detail::fits(file, offset, 12)) return std::nullopt;
  const std::uint16_t stored = ecl_detail::le16(file, offset + 6);
  if (stored >= 0x8000) return std::nullopt;
  EclInstruction in;
  in.size = stored < 12 ? std::uint16_t{12} : stored;
  in.offset = static_cast<std::uint32_t>(offset);
  in.time = static_cast<std::int32_t>(ecl_detail::le32(file, offset));
  in.opcode = ecl_detail::le16(file, offset + 4);
  in.difficulty_mask = file[offset + 9];
  in.param_mask = ecl_detail::le16(file, offset + 10);
  return in;
}

struct EclOperand {
  std::int32_t value = 0;
  bool is_variable = false;
  bool operator==(const EclOperand&) const = default;
};

// Argument i of the instruction with bit i of its parameter mask. An argument that does
// not lie wholly inside the file reads 0, whatever the instruction's size says.
inline EclOperand ecl_operand(std::span<const std::uint8_t> file, const EclInstruction& instr, std::uint32_t i) {
  const std::uint64_t pos = std::uint64_t{instr.offset} + 12 + 4ull * i;
  const std::int32_t value = ecl_detail::fits(file, pos, 4) ? static_cast<std::int32_t>(ecl_detail::le32(file, pos)) : 0;
  return {value, i < 16 && ((instr.param_mask >> i) & 1u) != 0};
}

// One enemy-state instruction in decoded form. `kind` names the operation (0..40), or
// kNotDecoded for opcodes that the script machine reads itself; unused places are 0.
struct EclOp {
  static constexpr std::uint8_t kNotDecoded = 255;
  std::uint8_t kind = kNotDecoded;
  std::uint8_t variant = 0;
  std::array<EclOperand, 6> operands{};
  std::int32_t extra_value = 0;  // kind 9 only
  std::uint8_t extra_byte = 0;   // kind 9 only
  bool operator==(const EclOp&) const = default;
};

EclOp decode_ecl_shot_args(std::uint16_t opcode, std::span<const std::uint8_t> file, const EclInstruction& instr);

// The spell-card declaration's numbers and its four texts (Shift_JIS, unmasked).
struct SpellCardTexts {
  std::int16_t number = 0;
  std::int16_t id = 0;
  std::int32_t bonus = 0;
  std::vector<std::uint8_t> name;
  std::vector<std::uint8_t> owner;
  std::vector<std::uint8_t> comment_1;
  std::vector<std::uint8_t> comment_2;
  bool operator==(const SpellCardTexts&) const = default;
};

// `instr` holds the instruction's bytes from its start; missing numbers read 0 and
// fields that do not fit give empty texts.
SpellCardTexts decode_spell_card_texts(std::span<const std::uint8_t> instr);

// A masked text from `start` up to its masked terminator or the end of the bytes.
std::vector<std::uint8_t> unmask_text(std::span<const std::uint8_t> bytes, std::uint64_t start);

}  // namespace yvex_formats
