#pragma once
// RIFF WAVE files: the header reader that yields samples one by one, and a writer.
#include <array>
#include <cstddef>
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
  enum class Kind : std::uint8_t { NotRiff, NotWave, NoFormat, BadFormat, FormatTag, NoData, PartialSample, DataCut };
  Kind kind = Kind::NotRiff;
  // BadFormat: the chunk's size; FormatTag: the tag; DataCut: the bytes missing from the data
  std::uint32_t value = 0;
  std::string display() const;
  bool operator==(const WavError&) const = default;
};

// The parsed headers and a read position in the data chunk. `data` holds the bytes present;
// `missing` counts the bytes of the stated size past the end of the file.
struct WavReader {
  WavInfo info;
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
  std::uint32_t missing = 0;
};

yvex::Result<WavReader, WavError> open_wav(std::span<const std::uint8_t> file);
// The next sample as a signed integer: 8-bit bytes centred (b - 128), wider ones as stored,
// floats by their bit pattern. Nothing at the end; an error for a sample cut short, and for
// the end of the bytes present when the data chunk stated more (wherever the cut falls).
yvex::Result<std::optional<std::int32_t>, WavError> next_wav_sample(WavReader& reader);

inline constexpr std::size_t kWavHeaderSize = 44;
// The 44-byte header of a plain file: RIFF size, a 16-byte fmt chunk, the data chunk's size.
std::array<std::uint8_t, kWavHeaderSize> wav_header(const WavInfo& info, std::uint32_t data_size);
// A file of the given layout around sample bytes already in the file's order.
std::vector<std::uint8_t> write_wav(const WavInfo& info, std::span<const std::uint8_t> data);

}  // namespace yvex_audio
