#pragma once
// The play field for tests: sprite files with numbered scripts of a chosen shape (the bullet
// sheet "etama.anm" and the stage effect files are made this way), and a harness that boots a
// test session and installs the play-field objects and their tasks in the order a stage sets
// them up.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yvex_core/anmmgr.hpp>
#include <yvex_core/game.hpp>

#include "yvex_testkit/world.hpp"

namespace yvex_testkit {

// One script of a test sprite file.
struct SpriteScriptShape {
  std::int32_t sprite = 0;  // shown from time 0; −1 shows none
  // Integer (10000..10003, 10008, 10009) and float (10004..10007) variables set at time 0.
  std::vector<std::pair<std::uint32_t, std::int32_t>> int_vars;
  std::vector<std::pair<std::uint32_t, float>> float_vars;
  std::uint8_t blend = 0;  // 1: additive
  // One random integer (two draws) into variable 10003 at time 0.
  bool random = false;
  // Time of the instruction that ends the script; nothing: it waits for an interrupt forever.
  std::optional<std::int16_t> end_at;
};

// The code of one script of that shape.
std::vector<std::uint8_t> sprite_script_code(const SpriteScriptShape& shape);
// An ANM slot holding such scripts and `sprites` sprites of 16 × 16 on texture slot 1, built
// without a file or a draw list.
yvex_core::AnmSlot sprite_script_slot(const std::vector<SpriteScriptShape>& scripts, std::uint32_t sprites = 4);

// A sprite file of one 64 × 64 texture cut into `sprites` sprites of 16 × 16, with one script
// per shape, numbered from 0.
Bytes sprite_script_file(std::string_view image_name, const std::vector<SpriteScriptShape>& scripts,
                         std::uint32_t sprites = 4);
// Scripts 0..104 (every effect type's script number) of the same shape.
std::vector<SpriteScriptShape> effect_scripts(const SpriteScriptShape& shape = {});
// The bullet sheet: "etama.anm" with the given scripts.
Bytes etama_file(const std::vector<SpriteScriptShape>& scripts = effect_scripts());

struct PlayfieldOptions {
  std::vector<SpriteScriptShape> etama_scripts = effect_scripts();
  std::uint64_t stage = 0;
  // The stage's effect file ("eff01.anm" … by stage) in the game data.
  bool effect_file = true;
  std::uint16_t seed = 0;
  // Further files of the game data (a stage's script and sprite files).
  std::vector<std::pair<std::string, Bytes>> data_files;
  // The stage background: the stage file of `stage` (none: no stage), the scripts of its
  // background sprite file, and those of the sheet in slot 0 ("text.anm"), whose script 33
  // is the stage's tint sprite.
  std::optional<Bytes> stage_file;
  std::vector<SpriteScriptShape> stage_scripts = effect_scripts();
  std::vector<SpriteScriptShape> text_scripts = std::vector<SpriteScriptShape>(34);
};

struct Playfield {
  TestSession session;
  yvex_core::World world;
  // The registration error of the effect manager's calc task, if any.
  std::optional<yvex::Error> effects_error;
  // The error of `new_stage`, if any.
  std::optional<yvex::Error> stage_error;
};

// Boots a test session whose game data holds the play-field files, builds the stage when a
// stage file is given, loads "etama.anm" into ANM slot 6 and registers the effect manager
// (calc 13, draw 12).
Playfield boot_playfield(const PlayfieldOptions& options = {});

// One frame of the play field: the calc list with the screen-effect registration, then the
// draw list with emission; answers the frame's draw commands.
yvex_out::DrawFrame step_playfield(yvex_core::World& world);

}  // namespace yvex_testkit
