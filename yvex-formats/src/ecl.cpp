/*
 * Reads ECL script files and gives their instructions a uniform shape. parse_ecl validates the
 * header and offset tables and keeps the bytes together with the timeline and sub offsets, which
 * count from the file's start. decode_ecl_shot_args looks an opcode up in a sorted table and lets
 * the form found there decide which arguments go to which operand places. The text functions undo
 * a single-byte XOR mask on strings. Damaged tables are errors, while missing bytes in a
 * spell-card declaration give zeros or empty text.
 */
#include "yvex_formats/ecl.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "yvex_formats/game_keys_scripts.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kMagic = 0x800;
constexpr std::uint64_t kEclHeaderSize = 72;
constexpr std::uint64_t kSubTable = 72;
constexpr std::uint64_t kTimelineTable = 8;
// The timeline slots start at 8 and take 4 bytes each, so 16 of them end at 8 + 64 = 72, just
// where the sub table begins.
constexpr std::int32_t kMaxTimelines = 16;

bool ecl_fits(Bytes b, std::uint64_t pos, std::uint64_t width) { return pos <= b.size() && width <= b.size() - pos; }

// 0 when the bytes are not all present.
std::int32_t i32_or_zero(Bytes b, std::uint64_t pos) {
  return ecl_fits(b, pos, 4) ? static_cast<std::int32_t>(u32_at(b, pos)) : 0;
}
std::int16_t i16_or_zero(Bytes b, std::uint64_t pos) {
  return ecl_fits(b, pos, 2) ? static_cast<std::int16_t>(u16_at(b, pos)) : 0;
}

// How an opcode's arguments fill the operation's places.
enum class Shape : std::uint8_t {
  None,
  Op0,         // operand 0
  Op01,        // operands 0, 1
  Op012,       // operands 0, 1, 2
  Op0To5,      // operands 0..5
  Shot,        // operands 0..5, extra value 0, extra byte 2
  ShotSplit,   // operands 0, 1, 2, 4, 5, 6; argument 3 with its bit as the extra
  Value0,      // argument 0 without its variable bit
  Values01,    // arguments 0, 1 without their bits
  Values1234,  // arguments 1..4 without their bits
  Value0Op123, // argument 0 without its bit, then operands 1, 2, 3
};

struct OpForm {
  std::uint16_t opcode;
  std::uint8_t kind;
  std::uint8_t variant;
  Shape shape;
};

// The enemy-state opcodes, ordered by opcode for the lookup.
constexpr OpForm kForms[] = {
    {54, 0, 0, Shape::Op0},         {55, 1, 0, Shape::Op0},        {56, 2, 0, Shape::Op0To5},
    {57, 3, 0, Shape::Op01},        {58, 0, 1, Shape::Op0},        {59, 1, 1, Shape::Op0},
    {60, 2, 1, Shape::Op0To5},      {61, 3, 1, Shape::Op01},       {62, 4, 0, Shape::None},
    {79, 5, 0, Shape::Op0},         {80, 6, 0, Shape::Op0},        {81, 7, 0, Shape::Op0},
    {83, 8, 0, Shape::Op0},         {90, 9, 0, Shape::Shot},       {91, 9, 1, Shape::Shot},
    {92, 9, 2, Shape::Shot},        {93, 9, 3, Shape::ShotSplit},  {94, 9, 4, Shape::ShotSplit},
    {124, 10, 0, Shape::Op0},       {128, 11, 0, Shape::Values1234}, {138, 12, 0, Shape::Value0},
    {139, 13, 0, Shape::Op012},     {140, 14, 0, Shape::Op0To5},   {141, 15, 0, Shape::Op0},
    {142, 16, 0, Shape::Op0},       {143, 18, 0, Shape::Op0},      {144, 19, 0, Shape::Op01},
    {145, 20, 0, Shape::Value0},    {147, 23, 0, Shape::Op0},      {148, 24, 0, Shape::Op0},
    {149, 25, 0, Shape::Op0},       {150, 26, 0, Shape::Values01}, {151, 21, 0, Shape::Value0},
    {156, 22, 0, Shape::Value0},    {157, 27, 0, Shape::Value0Op123}, {159, 28, 0, Shape::Op0},
    {160, 29, 0, Shape::Op0},       {163, 30, 0, Shape::Op0},      {165, 31, 0, Shape::Op0},
    {168, 17, 0, Shape::Op0},       {173, 32, 0, Shape::Op0},      {174, 35, 0, Shape::Op0},
    {175, 36, 0, Shape::Op0},       {177, 37, 0, Shape::Op0},      {179, 38, 0, Shape::None},
    {180, 39, 0, Shape::None},      {181, 40, 0, Shape::None},     {182, 33, 0, Shape::Op0},
    {183, 34, 0, Shape::Op0},
};

// The binary search needs kForms to stay sorted by opcode; an entry out of order could be missed.
// It lands on the first opcode not below the one asked for, so 82 lands on 83 and the equality
// test turns that into null.
const OpForm* find_form(std::uint16_t opcode) {
  const auto it = std::lower_bound(std::begin(kForms), std::end(kForms), opcode,
                                   [](const OpForm& f, std::uint16_t op) { return f.opcode < op; });
  return it != std::end(kForms) && it->opcode == opcode ? it : nullptr;
}

// Fills operand places [place, place + count) from arguments [first, first + count).
void take(EclOp& op, Bytes file, const EclInstruction& instr, std::size_t place, std::uint32_t first,
          std::uint32_t count, bool with_bits) {
  for (std::uint32_t k = 0; k < count; ++k) {
    EclOperand o = ecl_operand(file, instr, first + k);
    // Some opcodes take the argument as a literal whatever its variable bit says, so the bit is
    // cleared while the value stays.
    if (!with_bits) o.is_variable = false;
    op.operands[place + k] = o;
  }
}

// A text field of the spell-card declaration.
std::vector<std::uint8_t> unmask_field(Bytes instr, std::uint64_t start, std::uint64_t length, std::uint8_t key) {
  // A field that is not wholly present gives an empty text, not a partial one.
  if (!ecl_fits(instr, start, length)) return {};
  std::vector<std::uint8_t> out;
  for (std::uint64_t i = 0; i < length; ++i) {
    const std::uint8_t b = instr[start + i] ^ key;
    // A stored byte equal to the key decodes to zero and ends the text; without one the text fills
    // the whole field.
    if (b == 0) break;
    out.push_back(b);
  }
  return out;
}

}  // namespace

std::string EclError::display() const {
  switch (kind) {
    case Kind::NotEcl: return "not an ECL file";
    case Kind::BadTimeline: return fmt::format("timeline {}: bad offset {:#x}", index, offset);
    case Kind::SubTableTruncated: return "sub table truncated";
    case Kind::BadSub: return fmt::format("sub {}: bad offset {:#x}", index, offset);
  }
  return "ECL error";
}

yvex::Result<EclFile, EclError> parse_ecl(std::vector<std::uint8_t> bytes) {
  // `bytes` is ours: returning an error releases it.
  const Bytes b(bytes);
  if (b.size() < kEclHeaderSize || u32_at(b, 0) != kMagic) return yvex::err(EclError::of(EclError::Kind::NotEcl));
  // The counts are signed 16-bit words, and a negative one is treated as zero.
  const std::int32_t sub_count = std::max<std::int32_t>(static_cast<std::int16_t>(u16_at(b, 4)), 0);
  const std::int32_t timeline_count =
      std::min(std::max<std::int32_t>(static_cast<std::int16_t>(u16_at(b, 6)), 0), kMaxTimelines);
  EclFile file;
  for (std::int32_t i = 0; i < timeline_count; ++i) {
    // No bounds check is needed here: the cap on timeline_count keeps each slot inside the 72
    // header bytes checked above.
    const std::uint32_t off = u32_at(b, kTimelineTable + 4ull * static_cast<std::uint32_t>(i));
    if (off == 0 || off >= b.size()) return yvex::err(EclError::bad_timeline(static_cast<std::uint32_t>(i), off));
    file.timelines.push_back(off);
  }
  // Whole 4-byte slots after the header; the size check above keeps the subtraction from wrapping.
  // A file of 80 bytes has room for 2, so a sub count of 3 fails at the third.
  const std::uint64_t table_room = (b.size() - kSubTable) / 4;
  for (std::int32_t j = 0; j < sub_count; ++j) {
    if (static_cast<std::uint64_t>(j) >= table_room) return yvex::err(EclError::of(EclError::Kind::SubTableTruncated));
    const std::uint32_t off = u32_at(b, kSubTable + 4ull * static_cast<std::uint32_t>(j));
    // Unlike a timeline, a sub may have offset 0; only offsets at or past the end are refused.
    if (off >= b.size()) return yvex::err(EclError::bad_sub(static_cast<std::uint32_t>(j), off));
    file.subs.push_back(off);
  }
  // Moved last, because b views this buffer throughout the checks.
  file.data = std::move(bytes);
  return file;
}

// An opcode without a form gives an EclOp left at its defaults, with no error. Otherwise kind and
// variant come from the table, and opcodes that share a kind, such as 54 and 58, differ in the
// variant.
EclOp decode_ecl_shot_args(std::uint16_t opcode, std::span<const std::uint8_t> file, const EclInstruction& instr) {
  EclOp op;
  const OpForm* form = find_form(opcode);
  if (form == nullptr) return op;
  op.kind = form->kind;
  op.variant = form->variant;
  switch (form->shape) {
    case Shape::None: break;
    case Shape::Op0: take(op, file, instr, 0, 0, 1, true); break;
    case Shape::Op01: take(op, file, instr, 0, 0, 2, true); break;
    case Shape::Op012: take(op, file, instr, 0, 0, 3, true); break;
    case Shape::Op0To5: take(op, file, instr, 0, 0, 6, true); break;
    case Shape::Shot:
      take(op, file, instr, 0, 0, 6, true);
      op.extra_value = 0;
      // The value 2 marks a shot with no extra argument; the split form below stores 0 or 1 here.
      op.extra_byte = 2;
      break;
    case Shape::ShotSplit: {
      take(op, file, instr, 0, 0, 3, true);
      // Argument 3 is lifted out as the extra, so arguments 4 to 6 close the gap and fill places 3
      // to 5. The six operands then sit in the same places as for Shape::Shot.
      take(op, file, instr, 3, 4, 3, true);
      const EclOperand extra = ecl_operand(file, instr, 3);
      op.extra_value = extra.value;
      op.extra_byte = extra.is_variable ? 1 : 0;
      break;
    }
    case Shape::Value0: take(op, file, instr, 0, 0, 1, false); break;
    case Shape::Values01: take(op, file, instr, 0, 0, 2, false); break;
    case Shape::Values1234: take(op, file, instr, 0, 1, 4, false); break;
    case Shape::Value0Op123:
      take(op, file, instr, 0, 0, 1, false);
      take(op, file, instr, 1, 1, 3, true);
      break;
  }
  return op;
}

// Offsets count from the instruction's first byte, and the text fields lie back to back: 20 + 48 =
// 68, 68 + 48 = 116, 116 + 64 = 180, ending at 244. Each has its own key. An instruction of 200
// bytes still yields the first three texts, with comment_2 empty.
SpellCardTexts decode_spell_card_texts(std::span<const std::uint8_t> instr) {
  SpellCardTexts t;
  t.number = i16_or_zero(instr, 12);
  t.id = i16_or_zero(instr, 14);
  t.bonus = i32_or_zero(instr, 16);
  t.name = unmask_field(instr, 20, 48, game_keys::kSpellNameKey);
  t.owner = unmask_field(instr, 68, 48, game_keys::kSpellOwnerKey);
  t.comment_1 = unmask_field(instr, 116, 64, game_keys::kSpellComment1Key);
  t.comment_2 = unmask_field(instr, 180, 64, game_keys::kSpellComment2Key);
  return t;
}

// Reads from start to the first stored byte equal to the key, which would decode to zero, or to
// the end of the bytes if there is none. The terminator is not included, and a start at or past
// the end gives an empty text.
std::vector<std::uint8_t> unmask_text(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  std::vector<std::uint8_t> out;
  for (std::uint64_t i = start; i < bytes.size() && bytes[i] != game_keys::kMaskedTextKey; ++i) {
    out.push_back(bytes[i] ^ game_keys::kMaskedTextKey);
  }
  return out;
}

}  // namespace yvex_formats
