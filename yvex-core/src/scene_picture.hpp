#pragma once
// The background pictures of the scene screens.
#include <cstdint>
#include <optional>
#include <string_view>

namespace yvex_core {

struct World;

// Reads a picture of the game data (or its pack image) and registers it as a texture; on any
// failure logs the warning "{name}: {error}" under `target` and answers nothing.
std::optional<std::uint32_t> load_scene_picture(World& world, std::string_view name, const char* target);

}  // namespace yvex_core
