#pragma once
// A 16-bit stereo WAV file written while the audio is produced: the header goes first with
// sizes of 0, samples pass through an 8 KiB buffer, and finishing patches the two sizes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_audio/wav.hpp"

namespace yvex_audio {

// The largest data chunk whose RIFF size (data + 36) still fits the header's 32 bits.
inline constexpr std::uint64_t kWavMaxData = 0xFFFFFFFFull - 36 - 1;

// A float sample as 16-bit PCM: × 32767, rounded half away from zero, clamped.
std::int16_t pcm16_sample(float s);

class WavFileWriter {
 public:
  // `exclusive`: the name must not exist yet (a file or link of that name is refused, never
  // followed); otherwise an existing file is replaced.
  static yvex::Result<WavFileWriter, yvex::Error> create(const std::filesystem::path& path, std::uint32_t rate,
                                                         bool exclusive);
  WavFileWriter(WavFileWriter&& other) noexcept;
  WavFileWriter& operator=(WavFileWriter&& other) noexcept;
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;
  // Finishes the file when it was not finished, ignoring what fails.
  ~WavFileWriter();

  // Interleaved left/right floats; refused once the file would outgrow its 32-bit sizes.
  yvex::Result<void, yvex::Error> write_floats(std::span<const float> samples);
  // Flushes, patches the sizes and closes; a second call does nothing.
  yvex::Result<void, yvex::Error> finalize();
  // Stereo frames written so far.
  std::uint64_t frames() const { return data_bytes_ / 4; }
  const std::filesystem::path& path() const { return path_; }

 private:
  WavFileWriter() = default;
  yvex::Result<void, yvex::Error> flush();
  void close_fd();

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint32_t rate_ = 0;
  std::uint64_t data_bytes_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace yvex_audio
