// Reads any bytes as a sound-effect WAV file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "yvex_audio/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto clip = yvex_audio::decode_sound_effect(std::span<const std::uint8_t>(data, size));
  // Never more frames than the bytes can hold.
  if (clip.ok() && clip.value().frames.size() > size) std::abort();
  return 0;
}
