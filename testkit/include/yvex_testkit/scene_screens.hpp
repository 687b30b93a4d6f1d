#pragma once
// The scene screens around a game (result, ending, music room) for tests and benchmarks: the
// kind-1 row that dispatches to their set-ups and teardowns by the World's scene kind, and
// their sprite files.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <yvex_core/task.hpp>

namespace yvex_testkit {

// The set-up and teardown of the scene kind the World holds (the supervisor's own row does the
// same for every kind).
yvex_core::TaskRow scene_screens_row();

// "result00.anm" (72 scripts), "resulttext.anm", "music00.anm" (33 scripts) and "staff01.anm",
// each with 16 sprites.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> scene_screen_files();

}  // namespace yvex_testkit
