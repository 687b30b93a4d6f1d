// Parses any bytes as an ECL file and decodes every instruction of every sub and timeline,
// with the spell-card texts and masked texts read from each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "yvex_formats/ecl.hpp"

namespace yf = yvex_formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = yf::parse_ecl(std::vector<std::uint8_t>(data, data + size));
  if (!file.ok()) return 0;
  const std::span<const std::uint8_t> bytes(file->data);
  std::vector<std::uint64_t> starts = file->subs;
  starts.insert(starts.end(), file->timelines.begin(), file->timelines.end());
  // Many subs may share a start; walking each once keeps the target fast.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (const std::uint64_t start : starts) {
    std::uint64_t ip = start;
    while (const auto in = yf::read_ecl_instruction(bytes, ip)) {
      (void)yf::decode_ecl_shot_args(in->opcode, bytes, *in);
      (void)yf::ecl_operand(bytes, *in, 15);
      (void)yf::decode_spell_card_texts(bytes.subspan(ip));
      (void)yf::unmask_text(bytes, ip + 12);
      if (in->opcode == 0xffff) break;
      ip += in->size;
    }
  }
  return 0;
}
