#pragma once
// An Ogg Vorbis stream held in memory, decoded packet by packet into 16-bit samples.
#include <cstdint>
#include <memory>
#include <span>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_audio {

class VorbisDecoder {
 public:
  virtual ~VorbisDecoder() = default;
  virtual std::uint32_t channels() const = 0;
  virtual std::uint32_t rate() const = 0;
  // The interleaved samples of the next packet, in `buffer`; empty at the end of the stream.
  // The bytes given to open_vorbis must outlive the decoder.
  virtual yvex::Result<std::span<const std::int16_t>, yvex::Error> read(std::span<std::int16_t> buffer) = 0;
};

yvex::Result<std::unique_ptr<VorbisDecoder>, yvex::Error> open_vorbis(std::span<const std::uint8_t> bytes);

}  // namespace yvex_audio
