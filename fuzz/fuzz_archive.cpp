// Opens any bytes as a data archive and reads every entry it lists.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "yvex_formats/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto archive = yvex_formats::open_archive(std::vector<std::uint8_t>(data, data + size));
  if (!archive.ok()) return 0;
  for (const auto& name : archive->names) (void)yvex_formats::read_archive_entry(*archive, name);
  return 0;
}
