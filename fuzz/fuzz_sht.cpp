// Parses any bytes as a player shot file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "yvex_formats/msg.hpp"

// Aborts when a table that parsed holds a level with more shot records than the limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto table = yvex_formats::parse_shot_file(std::span<const std::uint8_t>(data, size));
  // Rejected bytes are a normal result, not a failure.
  if (!table.ok()) return 0;
  for (const auto& level : table->levels) {
    if (level.records.size() > yvex_formats::kMaxShotRecordsPerLevel) std::abort();
  }
  return 0;
}
