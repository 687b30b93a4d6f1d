// Decodes any bytes as an LZSS stream, and checks that encoding them decodes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "yvex_formats/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  (void)yvex_formats::lzss_decode(input, UINT64_MAX);
  const auto encoded = yvex_formats::lzss_encode(input);
  const auto back = yvex_formats::lzss_decode(encoded, size);
  if (back.size() != size || !std::equal(back.begin(), back.end(), input.begin())) std::abort();
  return 0;
}
