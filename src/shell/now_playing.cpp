/*
 * Wraps an audio sink and notes which track starts, so that its name can be shown.
 * apply_sound_command puts the name into a mutex-guarded slot before handing the command to the
 * inner sink; the other calls are plain forwards. The reader collects the name from the shared
 * slot with take_now_playing.
 */
#include "yvex_app/shell/now_playing.hpp"

#include <type_traits>

namespace yvex {

// The folder is cut first, so a dot in it can't be taken for the extension: "a.b/track.mid" gives
// "track", and so does "a.b/track".
std::string track_display_name(std::string_view name) {
  const auto sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) name = name.substr(sep + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

void set_now_playing(NowPlayingSlot& slot, std::string_view name) {
  std::lock_guard lock(slot.mutex);
  slot.text = track_display_name(name);
}

std::optional<std::string> take_now_playing(NowPlayingSlot& slot) {
  std::lock_guard lock(slot.mutex);
  auto out = std::move(slot.text);
  // A moved-from optional still counts as holding a value; without the reset the next call would
  // report a track again.
  slot.text.reset();
  return out;
}

NowPlayingSink::NowPlayingSink(std::unique_ptr<yvex_core::AudioSink> inner)
    : inner_(std::move(inner)), current_(std::make_shared<NowPlayingSlot>()) {}

void NowPlayingSink::load_sound_bank(const yvex_core::GameData& data, const yvex_core::MountedPack* pack) {
  inner_->load_sound_bank(data, pack);
}
bool NowPlayingSink::set_music_mode() { return inner_->set_music_mode(); }

void NowPlayingSink::apply_sound_command(yvex_core::SoundCommand command) {
  using yvex_core::BgmCommand;
  using yvex_core::MidiCommand;
  if (const auto* bgm = std::get_if<BgmCommand>(&command.v)) {
    if (const auto* play = std::get_if<BgmCommand::Play>(&bgm->v)) set_now_playing(*current_, play->track.name);
  } else if (const auto* midi = std::get_if<MidiCommand>(&command.v)) {
    if (const auto* load = std::get_if<MidiCommand::LoadSlot>(&midi->v)) {
      // Loading only remembers the path, since PlaySlot brings just a slot number. Numbers past
      // the table are left out here but still forwarded.
      if (load->slot < slot_names_.size()) slot_names_[load->slot] = std::string(load->path.begin(), load->path.end());
    } else if (const auto* play = std::get_if<MidiCommand::PlaySlot>(&midi->v)) {
      if (play->slot < slot_names_.size() && slot_names_[play->slot]) set_now_playing(*current_, *slot_names_[play->slot]);
    } else if (const auto* named = std::get_if<MidiCommand::PlayNamed>(&midi->v)) {
      set_now_playing(*current_, named->path);
    }
  }
  // Last, because the pointers above look into command and the move may empty it.
  inner_->apply_sound_command(std::move(command));
}

bool NowPlayingSink::stream_open() { return inner_->stream_open(); }
void NowPlayingSink::open_stream() { inner_->open_stream(); }
void NowPlayingSink::set_hold(std::uint8_t reason) { inner_->set_hold(reason); }
void NowPlayingSink::set_muted(bool muted) { inner_->set_muted(muted); }

NowPlayingPair new_now_playing_sink(std::unique_ptr<yvex_core::AudioSink> inner) {
  auto sink = std::make_unique<NowPlayingSink>(std::move(inner));
  // Fetched before the return moves sink away and leaves it null.
  auto slot = sink->current();
  return {std::move(sink), std::move(slot)};
}

}  // namespace yvex
