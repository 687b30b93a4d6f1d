#pragma once
// RIFF WAVE files: the header reader that yields samples one by one, and a writer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "yvex/result.hpp"

namespace yvex_audio {

enum class WavSampleFormat : std::uint8_t { Int, Float };

struct WavInfo {
  WavSampleFormat format = WavSampleFormat::Int;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  bool operator==(const WavInfo&) const = default;
};

struct WavError {
  enum class Kind : std::uint8_t { NotRiff, NotWave, NoFormat, BadFormat, FormatTag, NoData, PartialSample };
  Kind kind = Kind::NotRiff;
  std::uint32_t value = 0;  // BadFormat: the chunk's size; FormatTag: the tag
  std::string display() const;
  bool operator==(const WavError&) const = default;
};

// The parsed headers and a read position in the data chunk (cut to the bytes present).
struct WavReader {
  WavInfo info;
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

yvex::Result<WavReader, WavError> open_wav(std::span<const std::uint8_t> file);
// The next sample as a signed integer: 8-bit bytes centred (b - 128), wider ones as stored,
// floats by their bit pattern. Nothing at the end; an error for a sample cut short.
yvex::Result<std::optional<std::int32_t>, WavError> next_wav_sample(WavReader& reader);

// A file of the given layout around sample bytes already in the file's order.
std::vector<std::uint8_t> write_wav(const WavInfo& info, std::span<const std::uint8_t> data);

}  // namespace yvex_audio
