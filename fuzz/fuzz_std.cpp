// Parses any bytes as a stage file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "yvex_core/stage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto d = yvex_core::parse_std(std::span<const std::uint8_t>(data, size));
  if (!d.ok()) return 0;
  for (const auto& inst : d->instances) {
    if (inst.object >= d->objects.size()) std::abort();
  }
  if (d->script.empty() || d->script.back().time != -1) std::abort();
  return 0;
}
