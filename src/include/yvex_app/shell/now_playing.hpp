#pragma once
// An audio sink in front of the backend that notes the name of every track that starts, so
// the application can show its title; every operation reaches the backend unchanged.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <yvex_core/game.hpp>

namespace yvex {

struct NowPlayingSlot {
  std::mutex mutex;
  std::optional<std::string> text;
};
using SharedNowPlaying = std::shared_ptr<NowPlayingSlot>;

// The part after the last '/' or '\', cut before its last '.'.
std::string track_display_name(std::string_view name);
void set_now_playing(NowPlayingSlot& slot, std::string_view name);
std::optional<std::string> take_now_playing(NowPlayingSlot& slot);

class NowPlayingSink final : public yvex_core::AudioSink {
 public:
  explicit NowPlayingSink(std::unique_ptr<yvex_core::AudioSink> inner);
  void load_sound_bank(const yvex_core::GameData& data, const yvex_core::MountedPack* pack) override;
  bool set_music_mode() override;
  void apply_sound_command(yvex_core::SoundCommand command) override;
  bool stream_open() override;
  void open_stream() override;
  void set_hold(std::uint8_t reason) override;
  void set_muted(bool muted) override;

  const SharedNowPlaying& current() const { return current_; }
  yvex_core::AudioSink& inner() { return *inner_; }

 private:
  std::array<std::optional<std::string>, 32> slot_names_;
  std::unique_ptr<yvex_core::AudioSink> inner_;
  SharedNowPlaying current_;
};

struct NowPlayingPair {
  std::unique_ptr<NowPlayingSink> sink;
  SharedNowPlaying slot;
};
NowPlayingPair new_now_playing_sink(std::unique_ptr<yvex_core::AudioSink> inner);

}  // namespace yvex
