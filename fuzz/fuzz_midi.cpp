// Reads any bytes as a MIDI file and plays it for a few seconds of sequencer steps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "yvex_audio/midi.hpp"
#include "yvex_formats/midi.hpp"

namespace {

class SilentSynth final : public yvex_audio::Synth {
 public:
  void render(std::size_t k, float* left, float* right) override {
    for (std::size_t i = 0; i < k; ++i) left[i] = right[i] = 0.0f;
  }
  void midi_message(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
  void release_all() override {}
  void reset() override {}
  void set_controller(std::uint8_t, std::uint8_t, std::uint8_t) override {}
  std::uint32_t channel_count() const override { return 16; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = yvex_formats::read_midi_file(std::span<const std::uint8_t>(data, size));
  if (!file.ok()) return 0;
  yvex_audio::MidiPlayer p;
  p.synth = std::make_unique<SilentSynth>();
  p.synth_rate = 8000;
  yvex_audio::load_midi_tracks(p, file.value());
  yvex_audio::rewind_midi(p);
  p.playing = true;
  // Three seconds of output at 8 kHz, in callback-sized pieces.
  for (int i = 0; i < 24; ++i) yvex_audio::render_midi(p, 1000);
  return 0;
}
