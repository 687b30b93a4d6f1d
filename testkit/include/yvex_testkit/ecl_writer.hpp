#pragma once
// A small ECL assembler: instructions with their headers, arguments and parameter masks,
// subs and timelines laid out behind the file header, and masked texts.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace yvex_testkit {

struct EclInstrSpec {
  std::int32_t time = 0;
  std::uint16_t opcode = 0;
  std::vector<std::int32_t> args;
  std::uint16_t param_mask = 0;
  std::uint8_t difficulty_mask = 0xff;
  std::optional<std::uint16_t> size;  // 12 + 4 · args unless given
};

// The bits of a float argument.
std::int32_t ecl_f32(float v);

std::vector<std::uint8_t> ecl_instr(const EclInstrSpec& instr);

// Each sub and timeline is the concatenation of its instructions; subs get an end
// marker (opcode 0xFFFF) appended. Counts may be overridden to build broken headers.
struct EclFileSpec {
  std::vector<std::vector<EclInstrSpec>> subs;
  std::vector<std::vector<std::uint8_t>> timelines;  // raw bytes each
  std::optional<std::int16_t> sub_count;
  std::optional<std::int16_t> timeline_count;
};

struct AssembledEcl {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> subs;       // where each sub starts
  std::vector<std::uint64_t> timelines;  // where each timeline starts
};

AssembledEcl assemble_ecl(const EclFileSpec& spec);

// The spell-card declaration (opcode 122) with its four texts masked by the game's keys.
std::vector<std::uint8_t> spell_card_instr(std::int16_t number, std::int16_t id, std::int32_t bonus,
                                           std::string_view name, std::string_view owner, std::string_view comment_1,
                                           std::string_view comment_2);

// A text masked for the HUD's reader, ended by the masked terminator.
std::vector<std::uint8_t> masked_text(std::string_view text);

}  // namespace yvex_testkit
