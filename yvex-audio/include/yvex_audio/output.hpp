#pragma once
// The audio output library behind a small interface: output devices by name, their default
// and supported configurations, and one stream of 32-bit float samples with a data callback
// and an error callback. The real one is SDL2; tests use a fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_audio {

struct OutputDevice {
  std::string name;
  bool is_default = false;  // the host's default device, which may have no name of its own
  bool operator==(const OutputDevice&) const = default;
};

struct OutputConfig {
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  bool operator==(const OutputConfig&) const = default;
};

struct OutputConfigRange {
  std::uint16_t channels = 2;
  std::uint32_t min_rate = 0, max_rate = 0;
};

struct StreamConfig {
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::optional<std::uint32_t> buffer_frames;  // absent: the device's default
};

// How the library classifies a stream error.
enum class StreamErrorKind : std::uint8_t {
  RealtimeDenied,
  Xrun,
  DeviceGone,
  HostGone,
  ConfigInvalid,
  Other,
};

struct StreamError {
  StreamErrorKind kind = StreamErrorKind::Other;
  std::string text;
};

// Interleaved samples: the buffer holds frames × channels floats.
using DataCallback = std::function<void(float* samples, std::size_t count)>;
using ErrorCallback = std::function<void(const StreamError& error)>;

// Closing is destroying: after the destructor no callback runs.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual yvex::Result<void, yvex::Error> play() = 0;
  // The buffer period in frames that the built stream reports.
  virtual std::uint32_t period_frames() const = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // The active output devices in the library's order; a listing error gives none.
  virtual std::vector<OutputDevice> devices() = 0;
  virtual std::optional<OutputDevice> default_device() = 0;
  virtual yvex::Result<OutputConfig, yvex::Error> default_config(const OutputDevice& device) = 0;
  virtual yvex::Result<std::vector<OutputConfigRange>, yvex::Error> config_ranges(const OutputDevice& device) = 0;
  virtual yvex::Result<std::unique_ptr<OutputStream>, yvex::Error> build_stream(const OutputDevice& device,
                                                                                const StreamConfig& config,
                                                                                DataCallback data, ErrorCallback error) = 0;
};

// SDL2's audio subsystem, initialised on first use and released with the last stream.
std::shared_ptr<AudioOutput> sdl_audio_output();

}  // namespace yvex_audio
