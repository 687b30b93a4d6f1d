// Decodes any bytes as the Ogg Vorbis stream of a music pack track.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "yvex_audio/vorbis.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoder = yvex_audio::open_vorbis(std::span<const std::uint8_t>(data, size));
  if (!decoder.ok()) return 0;
  std::array<std::int16_t, 8192> samples{};
  // Each read consumes input; the bound only keeps a pathological case short.
  for (int i = 0; i < 100000; ++i) {
    auto got = decoder.value()->read(samples);
    if (!got.ok() || got.value().empty()) break;
  }
  return 0;
}
