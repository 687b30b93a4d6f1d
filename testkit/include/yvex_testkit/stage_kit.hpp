#pragma once
// The game data of a whole stage set-up: the player's shot and sprite files, the stage file and
// its background, the bullet, enemy, effect, HUD, GUI and dialogue files of one stage index,
// each made in code. Scripts show a sprite, draw no random numbers and never end.
#include <cstdint>
#include <string>
#include <vector>

#include "yvex_testkit/world.hpp"

namespace yvex_testkit {

struct StageSetupFiles {
  std::uint64_t stage = 0;
  std::vector<std::uint8_t> shot_types{0, 1};
  // Bombs per life of the first shot file (the new-game bomb count).
  float bombs_per_life = 3.0f;
};

GameFolderOptions stage_setup_files(const StageSetupFiles& spec = {});
// The same folder without one file of the game data.
GameFolderOptions stage_setup_files_without(const std::string& name, const StageSetupFiles& spec = {});

}  // namespace yvex_testkit
