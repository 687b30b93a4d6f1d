#pragma once
// The SoundFont synthesizer behind a small interface: the engine turns a SoundFont's bytes
// into synthesizers at a given rate. The real one is FluidSynth; tests use a recording fake.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_audio {

class Synth {
 public:
  virtual ~Synth() = default;
  // Writes k frames to left[0..k) and right[0..k).
  virtual void render(std::size_t k, float* left, float* right) = 0;
  // A channel message: status is its high nibble (0x80..0xE0); lower statuses are ignored.
  virtual void midi_message(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
  // Every sounding voice goes into its release.
  virtual void release_all() = 0;
  // All voices cleared, every channel back to its defaults, effects cleared.
  virtual void reset() = 0;
  virtual void set_controller(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) = 0;
  virtual std::uint32_t channel_count() const = 0;
};

class SynthEngine;

// A SoundFont file's bytes, shared by every synthesizer built from it.
struct SoundFont {
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<SynthEngine> engine;
};

class SynthEngine {
 public:
  virtual ~SynthEngine() = default;
  // Whether the bytes load as a SoundFont.
  virtual yvex::Result<void, yvex::Error> check(const SoundFont& font) = 0;
  // 64 voices, reverb and chorus on, rendering in 64-frame blocks.
  virtual yvex::Result<std::unique_ptr<Synth>, yvex::Error> build(std::shared_ptr<const SoundFont> font,
                                                                  std::uint32_t rate) = 0;
};

std::shared_ptr<SynthEngine> fluid_synth_engine();

// The rates the synthesizer accepts.
inline constexpr std::uint32_t kSynthMinRate = 8000, kSynthMaxRate = 96000;

}  // namespace yvex_audio
