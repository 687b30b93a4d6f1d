// Two patch documents (split at the first NUL byte) read and merged as the chain merges them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "yvex_vantry/lib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::size_t cut = 0;
  while (cut < size && input[cut] != 0) ++cut;
  auto a = yvex_vantry::read_json_object(input.first(cut), "a");
  auto b = yvex_vantry::read_json_object(cut < size ? input.subspan(cut + 1) : input.subspan(size), "b");
  if (!a || !b) return 0;
  yvex_vantry::merge_json_objects(*a, *b);
  return a->is_object() ? 0 : 1;
}
