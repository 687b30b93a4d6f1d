// Parses any bytes as a dialogue file's entry table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "yvex_formats/msg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = yvex_formats::parse_msg(std::vector<std::uint8_t>(data, data + size));
  if (!file.ok()) return 0;
  for (const std::uint32_t off : file->entries) {
    if (std::uint64_t{off} + 4 > file->data.size()) std::abort();
  }
  return 0;
}
