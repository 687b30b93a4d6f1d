// Reads any bytes as the music format table `lyrix.fmt`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "yvex_formats/musiccmt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  yvex_formats::BgmFormatCursor cur{std::span<const std::uint8_t>(data, size)};
  std::size_t count = 0;
  while (yvex_formats::next_bgm_format_record(cur)) ++count;
  if (count > size / yvex_formats::kBgmFormatRecordSize) std::abort();
  return 0;
}
