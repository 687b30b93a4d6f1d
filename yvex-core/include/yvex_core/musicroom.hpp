#pragma once
// The music room scene (scene kind 4): the track list of "musiccmt.txt" with each track's
// comment, and playing a track.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_formats/musiccmt.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;
enum class TaskResult : std::uint8_t;

inline constexpr std::size_t kMusicCommentVms = 7;
inline constexpr std::size_t kMusicRoomRows = 10;
// Tracks beyond this many have no heard flag; a longer comment file keeps its first 32.
inline constexpr std::size_t kMusicRoomMaxTracks = 32;

struct MusicRoom {
  AnmVm vm;
  std::array<AnmVm, kMusicCommentVms> comment_vms{};
  AnmVm now_playing_vm;
  std::vector<yvex_formats::MusicCommentBlock> tracks;
  std::vector<AnmVm> track_vms;
  std::int32_t image_shown = 0;
  std::uint32_t image_slot = 0;
  std::array<std::uint8_t, kMusicRoomMaxTracks> heard{};
  std::int32_t frames = 0;
  std::int32_t ready = 0;
  std::int32_t cursor = 0;
  std::int32_t playing = 0;
  std::int32_t first_row = 0;
  std::uint8_t leaving = 0;
  bool operator==(const MusicRoom&) const = default;
};

MusicRoom new_music_room_state();
// Installs the room as scene kind 4 and registers its tasks (calc 4, draw 3); the supervisor
// records the scene's task kind itself.
yvex::Result<void, yvex::Error> enter_music_room_scene(World& world, MusicRoom room);

yvex::Result<void, yvex::Error> music_room_scene_setup(World& world, bool is_draw, std::uint8_t value);
TaskResult music_room_scene_calc(World& world, std::uint8_t value);
TaskResult music_room_scene_draw(World& world, std::uint8_t value);
void emit_music_room_scene(const World& world, std::uint8_t value, yvex_out::DrawList& list);
void music_room_scene_teardown(World& world, bool from_draw, std::uint8_t value);

// Plays track `playing` and marks the music-played flag (music flag 0).
void music_room_play_track(MusicRoom& room, World& world);

// A track the game itself starts (the title's, a stage's, the ending's) has been heard: the
// music flag of each track of "musiccmt.txt" that names the same music is set, so that the
// room shows its title and comment from then on. Nothing while the music is off or a demo or
// a replay plays, as for the room's own music-played flag.
void note_music_heard(World& world, std::string_view path);
// The same for the music the stage set-up gave music slot `slot` (0..3).
void note_stage_music_heard(World& world, std::uint64_t slot);
// The steps on a room held outside the World (the tests).
TaskResult music_room_calc(MusicRoom& room, World& world);
TaskResult music_room_draw(MusicRoom& room, World& world);

// The rows on screen, [first, end).
std::pair<std::int32_t, std::int32_t> music_room_shown_rows(const MusicRoom& room);
// The now-playing line's sprite as it is drawn: at (320, 52) in opaque white.
AnmVm music_room_now_playing_sprite(const MusicRoom& room);

// The music fade-out of the scenes: with MIDI playing a volume command of `midi_volume`,
// otherwise the fade flag with a step of `step` frames (scaled by a slowed game speed).
void scene_music_fade_out(World& world, float step, std::uint32_t midi_volume);

}  // namespace yvex_core
