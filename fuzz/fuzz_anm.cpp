// Walks any bytes as an ANM file: every entry parsed and its texture decoded, and every
// instruction of every script read with its arguments.
#include <cstddef>
#include <cstdint>
#include <span>

#include "yvex_formats/anm.hpp"

namespace yf = yvex_formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto offsets = yf::anm_entry_offsets(file);
  if (!offsets.ok()) return 0;
  for (const std::uint64_t off : offsets.value()) {
    const auto entry = yf::parse_anm_entry(file, off);
    if (!entry.ok()) return 0;
    for (const auto& script : entry->scripts) {
      std::uint64_t ip = 0;
      while (const auto in = yf::read_anm_instr(script.bytes, ip)) {
        (void)yf::anm_instr_args3(*in, script.bytes, 0);
        (void)yf::anm_instr_args3(*in, script.bytes, 14);
        ip += in->size < 8 ? 8 : in->size;
      }
    }
    const auto tex = yf::decode_zoxi_texture(file, off);
    if (!tex.ok()) return 0;
  }
  return 0;
}
