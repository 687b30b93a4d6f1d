/*
 * Serialises instruction specs into the bytes of an ECL file and records where each timeline and
 * sub begins. assemble_ecl reserves zeroed offset tables, appends the timelines and then the subs,
 * and patches each table entry once its position is known. The text helpers XOR each byte with a
 * key.
 */
#include "yvex_testkit/ecl_writer.hpp"

#include <bit>

#include "yvex_formats/game_keys_scripts.hpp"
#include "yvex_testkit/byte_writer.hpp"

namespace yvex_testkit {
namespace {

namespace keys = yvex_formats::game_keys;

// A text in a fixed field, NUL-padded, every byte masked with the field's key.
void masked_field(ByteWriter& w, std::string_view text, std::size_t length, std::uint8_t key) {
  // Longer text is cut at the field's length and then has no NUL. Padding comes out as the key
  // itself, since 0 ^ key is key.
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    w.u8(b ^ key);
  }
}

}  // namespace

// Float arguments travel as raw bits in the integer list: 1.0f becomes 0x3f800000.
std::int32_t ecl_f32(float v) { return std::bit_cast<std::int32_t>(v); }

std::vector<std::uint8_t> ecl_instr(const EclInstrSpec& in) {
  ByteWriter w;
  w.i32(in.time);
  w.u16(in.opcode);
  // The header takes 12 bytes and each argument 4, so three arguments give 24. An explicit size
  // changes only this field, not the bytes written.
  w.u16(in.size.value_or(static_cast<std::uint16_t>(12 + 4 * in.args.size())));
  w.u8(0);
  w.u8(in.difficulty_mask);
  w.u16(in.param_mask);
  for (const std::int32_t a : in.args) w.i32(a);
  return std::move(w).bytes();
}

AssembledEcl assemble_ecl(const EclFileSpec& spec) {
  AssembledEcl out;
  ByteWriter w;
  w.u32(0x800);
  // A count override alters the header alone; the tables and data still follow the real lists.
  w.i16(spec.sub_count.value_or(static_cast<std::int16_t>(spec.subs.size())));
  w.i16(spec.timeline_count.value_or(static_cast<std::int16_t>(spec.timelines.size())));
  w.zeros(64);
  // The sub table starts at 72: 8 header bytes plus 64 for 16 timeline offsets.
  const std::size_t table = w.size();
  w.zeros(4 * spec.subs.size());
  for (std::size_t i = 0; i < spec.timelines.size(); ++i) {
    out.timelines.push_back(w.size());
    // Timeline 2 is patched in at byte 16. From index 16 on, the write would land in the sub
    // table, so those are only appended and listed in out.timelines.
    if (i < 16) w.put_u32(8 + 4 * i, static_cast<std::uint32_t>(w.size()));
    w.append(spec.timelines[i]);
  }
  for (std::size_t i = 0; i < spec.subs.size(); ++i) {
    out.subs.push_back(w.size());
    w.put_u32(table + 4 * i, static_cast<std::uint32_t>(w.size()));
    for (const auto& in : spec.subs[i]) w.append(ecl_instr(in));
    // Each sub gets this closing instruction, so even an empty one occupies 12 bytes.
    EclInstrSpec end;
    end.opcode = 0xffff;
    w.append(ecl_instr(end));
  }
  out.bytes = std::move(w).bytes();
  return out;
}

std::vector<std::uint8_t> spell_card_instr(std::int16_t number, std::int16_t id, std::int32_t bonus,
                                           std::string_view name, std::string_view owner, std::string_view comment_1,
                                           std::string_view comment_2) {
  ByteWriter w;
  w.i32(0);
  w.u16(122);
  // 12 header bytes, 8 for the three numbers and 224 for the four text fields; changing a field's
  // length changes this total.
  w.u16(244);
  w.u8(0);
  w.u8(0xff);
  w.u16(0);
  w.i16(number);
  w.i16(id);
  w.i32(bonus);
  masked_field(w, name, 48, keys::kSpellNameKey);
  masked_field(w, owner, 48, keys::kSpellOwnerKey);
  masked_field(w, comment_1, 64, keys::kSpellComment1Key);
  masked_field(w, comment_2, 64, keys::kSpellComment2Key);
  return std::move(w).bytes();
}

std::vector<std::uint8_t> masked_text(std::string_view text) {
  ByteWriter w;
  for (const char c : text) w.u8(static_cast<std::uint8_t>(c) ^ keys::kMaskedTextKey);
  // The masked terminator: a NUL XORed with the key is the key.
  w.u8(keys::kMaskedTextKey);
  return std::move(w).bytes();
}

}  // namespace yvex_testkit
