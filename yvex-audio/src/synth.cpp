/*
 * Builds FluidSynth synthesizers from SoundFonts held in memory. FluidEngine::make creates the
 * settings, the synthesizer and a loader whose file callbacks read from a byte vector; the address
 * of the font record travels to them inside the file name. build wraps the result in a FluidSynth
 * object, which forwards MIDI messages and render calls, while check performs the same load and
 * discards it. The library's own locking is switched off, so calls on one synthesizer must not
 * overlap.
 */
#include "yvex_audio/synth.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fluidsynth.h>
#include <fmt/format.h>

#include "yvex/log.hpp"

namespace yvex_audio {
namespace {

constexpr const char* kSynthTarget = "yvex_audio::audio";
// mem_open refuses names without this prefix, so an ordinary path is never parsed as an address.
constexpr const char* kMemoryPrefix = "yvex-memory-sf2:";

void route_log(int level, const char* message, void*) {
  // A null message would be invalid for string_view, hence the empty text.
  const std::string_view text = message ? message : "";
  switch (level) {
    case FLUID_PANIC:
    case FLUID_ERR: YVEX_LOG(Warn, kSynthTarget, "fluidsynth: {}", text); break;
    case FLUID_WARN: YVEX_LOG(Info, kSynthTarget, "fluidsynth: {}", text); break;
    default: YVEX_LOG(Debug, kSynthTarget, "fluidsynth: {}", text); break;
  }
}

// FluidSynth's log functions are global to the process, so they are set once. call_once also makes
// other threads wait until the routing stands before they create a synthesizer.
void install_log_routing() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, route_log, nullptr);
    }
  });
}

// The memory loader: the "file name" names the SoundFont record in this process.
struct MemoryFile {
  // Borrowed: the font record has to outlive every open handle.
  const std::vector<std::uint8_t>* bytes = nullptr;
  // Stays within 0..bytes->size(); mem_read and mem_seek both keep this, and the subtraction in
  // mem_read depends on it.
  std::uint64_t pos = 0;
};

// Turns the name written by FluidEngine::make back into a pointer: a record at 0x7f10 arrives as
// the prefix followed by 7f10. The handle created here is freed by mem_close.
void* mem_open(const char* name) {
  const std::size_t plen = std::strlen(kMemoryPrefix);
  if (!name || std::strncmp(name, kMemoryPrefix, plen) != 0) return nullptr;
  std::uintptr_t address = 0;
  if (std::sscanf(name + plen, "%" SCNxPTR, &address) != 1 || address == 0) return nullptr;
  auto* f = new MemoryFile;
  f->bytes = &reinterpret_cast<const SoundFont*>(address)->bytes;
  return f;
}
int mem_read(void* buf, fluid_long_long_t count, void* handle) {
  auto* f = static_cast<MemoryFile*>(handle);
  // All or nothing: with 10 bytes left, a request for 12 fails and leaves the position where it
  // was.
  if (count < 0 || static_cast<std::uint64_t>(count) > f->bytes->size() - f->pos) return FLUID_FAILED;
  std::memcpy(buf, f->bytes->data() + f->pos, static_cast<std::size_t>(count));
  f->pos += static_cast<std::uint64_t>(count);
  return FLUID_OK;
}
int mem_seek(void* handle, fluid_long_long_t offset, int origin) {
  auto* f = static_cast<MemoryFile*>(handle);
  const auto size = static_cast<fluid_long_long_t>(f->bytes->size());
  fluid_long_long_t base = 0;
  if (origin == SEEK_CUR) base = static_cast<fluid_long_long_t>(f->pos);
  if (origin == SEEK_END) base = size;
  // The limits are compared before adding, so base + offset cannot overflow. With 100 bytes and
  // position 40, a relative offset may run from -40 to 60; landing exactly on the end is allowed.
  if (offset < -base || offset > size - base) return FLUID_FAILED;
  f->pos = static_cast<std::uint64_t>(base + offset);
  return FLUID_OK;
}
fluid_long_long_t mem_tell(void* handle) { return static_cast<fluid_long_long_t>(static_cast<MemoryFile*>(handle)->pos); }
int mem_close(void* handle) {
  delete static_cast<MemoryFile*>(handle);
  return FLUID_OK;
}

struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

// Owns one loaded synthesizer together with its settings and font.
class FluidSynth final : public Synth {
 public:
  FluidSynth(std::unique_ptr<fluid_settings_t, SettingsDeleter> settings, std::unique_ptr<fluid_synth_t, SynthDeleter> synth,
             std::shared_ptr<const SoundFont> font)
      : font_(std::move(font)), settings_(std::move(settings)), synth_(std::move(synth)) {
    // The channel count is fixed when the synthesizer is created, so it is read once here.
    channels_ = static_cast<std::uint32_t>(fluid_synth_count_midi_channels(synth_.get()));
  }
  void render(std::size_t k, float* left, float* right) override {
    // fluid_synth_write_float overwrites; the mixer hands zeroed space.
    fluid_synth_write_float(synth_.get(), static_cast<int>(k), left, 0, 1, right, 0, 1);
  }
  void midi_message(std::uint8_t channel, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) override {
    auto* s = synth_.get();
    const int ch = channel;
    // Only the high half of status counts, as the channel comes separately. Data bytes are cut to
    // the seven bits MIDI allows.
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(s, ch, d1 & 0x7F); break;
      case 0x90: fluid_synth_noteon(s, ch, d1 & 0x7F, d2 & 0x7F); break;
      case 0xA0: fluid_synth_key_pressure(s, ch, d1 & 0x7F, d2 & 0x7F); break;
      case 0xB0: fluid_synth_cc(s, ch, d1 & 0x7F, d2 & 0x7F); break;
      case 0xC0: fluid_synth_program_change(s, ch, d1 & 0x7F); break;
      case 0xD0: fluid_synth_channel_pressure(s, ch, d1 & 0x7F); break;
      // The first data byte holds the low seven bits. 0x00 and 0x40 give 0x40 << 7 = 8192, the
      // centre of the 14-bit range.
      case 0xE0: fluid_synth_pitch_bend(s, ch, ((d2 & 0x7F) << 7) | (d1 & 0x7F)); break;
      default: break;  // not a channel message
    }
  }
  // Channel -1 means all channels. The notes are released and fade by their own envelopes instead
  // of being cut.
  void release_all() override { fluid_synth_all_notes_off(synth_.get(), -1); }
  void reset() override { fluid_synth_system_reset(synth_.get()); }
  void set_controller(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) override {
    fluid_synth_cc(synth_.get(), channel, controller & 0x7F, value & 0x7F);
  }
  std::uint32_t channel_count() const override { return channels_; }

 private:
  // The order of these members matters. Destruction runs backwards, so the synthesizer goes before
  // the settings it was made from, and the font bytes go last.
  std::shared_ptr<const SoundFont> font_;
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings_;
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth_;
  std::uint32_t channels_ = 0;
};

class FluidEngine final : public SynthEngine {
 public:
  yvex::Result<void, yvex::Error> check(const SoundFont& font) override {
    // A full load at a common rate, so a font is judged by the same code that build uses.
    auto synth = make(font, 44100);
    if (!synth.ok()) return yvex::err(std::move(synth).error());
    return {};
  }
  yvex::Result<std::unique_ptr<Synth>, yvex::Error> build(std::shared_ptr<const SoundFont> font,
                                                          std::uint32_t rate) override {
    // make puts the address of the record into the file name; handing over the shared pointer
    // afterwards does not move the record, and keeps it alive as long as the synthesizer.
    YVEX_TRY(auto parts, make(*font, rate));
    return std::unique_ptr<Synth>(
        std::make_unique<FluidSynth>(std::move(parts.first), std::move(parts.second), std::move(font)));
  }

 private:
  using Parts = std::pair<std::unique_ptr<fluid_settings_t, SettingsDeleter>, std::unique_ptr<fluid_synth_t, SynthDeleter>>;

  static yvex::Result<Parts, yvex::Error> make(const SoundFont& font, std::uint32_t rate) {
    install_log_routing();
    if (rate < kSynthMinRate || rate > kSynthMaxRate) {
      return yvex::err(yvex::Error(fmt::format("sample rate {} Hz outside {}..{} Hz", rate, kSynthMinRate, kSynthMaxRate)));
    }
    // Declared before the synthesizer, so that an early return destroys the synthesizer first.
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    if (!settings) return yvex::err(yvex::Error("cannot create synthesizer settings"));
    // The settings are filled in before new_fluid_synth, which reads them when it creates the
    // synthesizer.
    fluid_settings_setnum(settings.get(), "synth.sample-rate", static_cast<double>(rate));
    fluid_settings_setint(settings.get(), "synth.polyphony", 64);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 1);
    // Turns off the mutex around FluidSynth's public calls; the user of a Synth has to keep its
    // calls from overlapping.
    fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) return yvex::err(yvex::Error("cannot create the synthesizer"));
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings.get());
    if (!loader) return yvex::err(yvex::Error("cannot create the SoundFont loader"));
    // The callbacks must be in place before the load below, since the default loader would look
    // for a file on disk under this name.
    fluid_sfloader_set_callbacks(loader, mem_open, mem_read, mem_seek, mem_tell, mem_close);
    // The synthesizer owns the loader from here on.
    fluid_synth_add_sfloader(synth.get(), loader);
    const std::string name = fmt::format("{}{:x}", kMemoryPrefix, reinterpret_cast<std::uintptr_t>(&font));
    // The 1 makes the channels take up their presets from the new font.
    if (fluid_synth_sfload(synth.get(), name.c_str(), 1) == FLUID_FAILED) {
      return yvex::err(yvex::Error("not a SoundFont the synthesizer can load"));
    }
    return Parts{std::move(settings), std::move(synth)};
  }
};

}  // namespace

std::shared_ptr<SynthEngine> fluid_synth_engine() {
  // One engine for all callers. It holds no state, so sharing it couples nothing.
  static const auto engine = std::make_shared<FluidEngine>();
  return engine;
}

}  // namespace yvex_audio
