// Opens any bytes as a pack and reads every entry it lists, twice (the second read comes
// from the frame cache and skips verified digests).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "yvex_formats/pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto pack = yvex_formats::open_pack(std::vector<std::uint8_t>(data, data + size));
  if (!pack.ok()) return 0;
  for (int round = 0; round < 2; ++round) {
    for (const auto& name : pack->names) (void)yvex_formats::read_pack_entry(*pack, name);
  }
  return 0;
}
