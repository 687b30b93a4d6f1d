#pragma once
// The title menu scene.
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
struct TitleMenu {
  bool operator==(const TitleMenu&) const = default;
};

// The scene's task rows (the scene row dispatches to them by the World's scene kind).
yvex::Result<void, yvex::Error> title_scene_setup(World& world, bool is_draw, std::uint8_t value);
TaskResult title_scene_calc(World& world, std::uint8_t value);
TaskResult title_scene_draw(World& world, std::uint8_t value);
void emit_title_scene(const World& world, std::uint8_t value, yvex_out::DrawList& list);
void title_scene_teardown(World& world, bool from_draw, std::uint8_t value);

}  // namespace yvex_core
