// The output interface over SDL2's audio devices. SDL converts sample formats and rates
// itself, so it is asked for exactly the configuration chosen and allowed no changes.
#include <SDL.h>

#include <atomic>
#include <fmt/format.h>

#include "yvex_audio/output.hpp"

namespace yvex_audio {
namespace {

// One reference to SDL's audio subsystem, which SDL counts itself.
class SdlAudioRef {
 public:
  // The result is remembered so that a failed start is not paired with a quit, which would take
  // away a reference held elsewhere.
  SdlAudioRef() : ok_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~SdlAudioRef() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // A copy would give back the same reference twice.
  SdlAudioRef(const SdlAudioRef&) = delete;
  SdlAudioRef& operator=(const SdlAudioRef&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// SDL keeps only the latest error message, so this has to run right after the failed call, before
// another SDL call can replace the text.
yvex::Error sdl_error(std::string_view what) { return yvex::Error(fmt::format("{}: {}", what, SDL_GetError())); }

// One open playback device. SDL holds the raw address of this object for both the audio callback
// and the event watch, so the object must not move after open and has to unregister both before
// its members go. The device starts paused and asks for samples once play() is called.
class SdlStream final : public OutputStream {
 public:
  SdlStream(std::unique_ptr<SdlAudioRef> ref, DataCallback data, ErrorCallback error)
      : ref_(std::move(ref)), data_(std::move(data)), error_(std::move(error)) {}
  ~SdlStream() override {
    // The watch goes first, so that closing the device does not race with a removal report through
    // this object.
    if (watching_) SDL_DelEventWatch(&SdlStream::watch, this);
    // Waits for a running callback to finish.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }

  yvex::Result<void, yvex::Error> open(const OutputDevice& device, const StreamConfig& config) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(config.rate);
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(config.channels);
    // Without a wanted buffer size this is 0, which leaves the choice to SDL.
    want.samples = static_cast<Uint16>(config.buffer_frames.value_or(0));
    want.callback = &SdlStream::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // A null name asks SDL for the default device.
    const char* name = device.is_default ? nullptr : device.name.c_str();
    // The final 0 forbids changes to the format, so the callback gets 32-bit floats at the wanted
    // rate and channel count whatever the hardware uses.
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device_ == 0) return yvex::err(sdl_error("cannot open the audio device"));
    // Read from the obtained spec, since the wanted size may have been 0.
    period_ = have.samples;
    // Registered after device_ is set, because watch compares event ids with it.
    SDL_AddEventWatch(&SdlStream::watch, this);
    watching_ = true;
    return {};
  }

  yvex::Result<void, yvex::Error> play() override {
    SDL_PauseAudioDevice(device_, 0);
    // SDL_PauseAudioDevice returns nothing, so the status is what tells whether the device is
    // still alive.
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return yvex::err(yvex::Error("audio device stopped"));
    return {};
  }
  std::uint32_t period_frames() const override { return period_; }

 private:
  // Runs on SDL's audio thread. len is in bytes over all channels: 4096 bytes are 1024 floats, or
  // 512 stereo frames.
  static void callback(void* self, Uint8* stream, int len) {
    auto* s = static_cast<SdlStream*>(self);
    s->data_(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / sizeof(float));
  }
  // SDL calls watches on the thread that adds the event, so this may run beside other code using
  // the stream. The atomic exchange lets one report through, however many removal events follow.
  static int watch(void* self, SDL_Event* event) {
    auto* s = static_cast<SdlStream*>(self);
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture) {
      const bool ours = event->adevice.which == s->device_;
      if ((ours || SDL_GetAudioDeviceStatus(s->device_) == SDL_AUDIO_STOPPED) && !s->reported_.exchange(true)) {
        s->error_(StreamError{StreamErrorKind::DeviceGone, "the audio device was removed"});
      }
    }
    // SDL ignores the result of an event watch.
    return 1;
  }

  // Declared first and so destroyed last: the audio subsystem outlives the callbacks stored below,
  // and the destructor body has closed the device by then.
  std::unique_ptr<SdlAudioRef> ref_;
  DataCallback data_;
  ErrorCallback error_;
  SDL_AudioDeviceID device_ = 0;
  std::uint32_t period_ = 0;
  bool watching_ = false;
  std::atomic<bool> reported_{false};
};

// Keeps no state of its own. Each query holds a subsystem reference only while it runs, whereas a
// built stream carries one for its whole life.
class SdlOutput final : public AudioOutput {
 public:
  std::vector<OutputDevice> devices() override {
    SdlAudioRef ref;
    std::vector<OutputDevice> out;
    if (!ref.ok()) return out;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
      // A device whose name cannot be read matches no fragment.
      if (const char* name = SDL_GetAudioDeviceName(i, 0)) out.push_back({name, false});
    }
    return out;
  }

  std::optional<OutputDevice> default_device() override {
    SdlAudioRef ref;
    if (!ref.ok()) return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    // is_default alone is enough to open the device later, so it is returned even when SDL cannot
    // name it.
    OutputDevice d{"", true};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
      d.name = name;
      // SDL allocated the name for the caller; it is copied above before being freed.
      SDL_free(name);
    }
    return d;
  }

  yvex::Result<OutputConfig, yvex::Error> default_config(const OutputDevice& device) override {
    SdlAudioRef ref;
    if (!ref.ok()) return yvex::err(sdl_error("audio unavailable"));
    SDL_AudioSpec spec{};
    bool known = false;
    if (device.is_default) {
      char* name = nullptr;
      known = SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0;
      if (name) SDL_free(name);
    } else {
      const int n = SDL_GetNumAudioDevices(0);
      // Devices are found again by name, because OutputDevice carries no index. If several share
      // the name, the search goes on until one yields its spec.
      for (int i = 0; i < n && !known; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name && device.name == name) known = SDL_GetAudioDeviceSpec(i, 0, &spec) == 0;
      }
    }
    // Drivers that cannot tell (the dummy and disk drivers among them) take CD stereo.
    if (!known || spec.freq <= 0 || spec.channels == 0) return OutputConfig{2, 44100};
    return OutputConfig{spec.channels, static_cast<std::uint32_t>(spec.freq)};
  }

  // SDL converts any rate and channel layout it is given, so every device takes stereo at any rate.
  yvex::Result<std::vector<OutputConfigRange>, yvex::Error> config_ranges(const OutputDevice&) override {
    return std::vector<OutputConfigRange>{{2, 1, 384000}};
  }

  yvex::Result<std::unique_ptr<OutputStream>, yvex::Error> build_stream(const OutputDevice& device,
                                                                        const StreamConfig& config, DataCallback data,
                                                                        ErrorCallback error) override {
    auto ref = std::make_unique<SdlAudioRef>();
    if (!ref->ok()) return yvex::err(sdl_error("audio unavailable"));
    // The stream owns the reference from here on. If open fails, destroying the stream gives the
    // reference back, and device_ and watching_ tell the destructor what there is to undo.
    auto stream = std::make_unique<SdlStream>(std::move(ref), std::move(data), std::move(error));
    YVEX_CHECK(stream->open(device, config));
    return std::unique_ptr<OutputStream>(std::move(stream));
  }
};

}  // namespace

std::shared_ptr<AudioOutput> sdl_audio_output() { return std::make_shared<SdlOutput>(); }

}  // namespace yvex_audio
