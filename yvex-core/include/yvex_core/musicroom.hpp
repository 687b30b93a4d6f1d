#pragma once
// The music room scene.
#include <cstdint>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/task.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct MusicRoom {
  bool operator==(const MusicRoom&) const = default;
};

// The scene's task rows (the scene row dispatches to them by the World's scene kind).
yvex::Result<void, yvex::Error> music_room_scene_setup(World& world, bool is_draw, std::uint8_t value);
TaskResult music_room_scene_calc(World& world, std::uint8_t value);
TaskResult music_room_scene_draw(World& world, std::uint8_t value);
void emit_music_room_scene(const World& world, std::uint8_t value, yvex_out::DrawList& list);
void music_room_scene_teardown(World& world, bool from_draw, std::uint8_t value);
MusicRoom new_music_room_state();
// Installs the room as scene kind 4 and registers its tasks; the supervisor records the
// scene's task kind (kind 1) itself.
yvex::Result<void, yvex::Error> enter_music_room_scene(World& world, MusicRoom room);

}  // namespace yvex_core
