#pragma once
// The ending scene (scene kind 3): an ending script of text lines and '@' commands with
// fades, a scrolled picture, music and chained files (the staff roll); its set-up records the
// game's clear.
#include <cstdint>
#include <string_view>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;
enum class TaskResult : std::uint8_t;

inline constexpr std::size_t kEndingLineVms = 15;
// Work caps of one step: script lines read by one iteration, and files loaded by '@F' in one
// step. A script that names itself (or a cycle of files) would otherwise never let the step end.
inline constexpr std::uint32_t kEndingMaxLinesPerIteration = 4096;
inline constexpr std::uint32_t kEndingMaxLoadsPerStep = 16;

struct EndingScene {
  std::vector<std::uint8_t> script;
  std::uint64_t read_pos = 0;
  std::vector<AnmVm> line_vms;
  std::int32_t picture_shown = 0;
  std::uint32_t picture_slot = 0;
  std::uint64_t next_line = 0;
  float scroll_y = 0;
  float scroll_speed = 0;
  std::int32_t frames = 0;
  std::int32_t line_wait = 0;
  std::int32_t line_wait_min = 0;
  std::int32_t page_wait = 0;
  std::int32_t page_wait_min = 0;
  std::int32_t line_delay = 8;
  std::int32_t line_delay_fast = 0;
  std::uint32_t text_colour = 0;
  std::int32_t fade_count = 0;
  std::int32_t fade_length = 1;
  std::uint32_t fade_colour = 0;
  std::uint8_t known_file = 0;
  std::uint8_t ending_number = 0;
  std::uint8_t skip_allowed = 0;
  std::uint8_t staff_skip_allowed = 0;
  std::uint8_t ended = 0;
  // 0 none, 1 in from black, 2 out to black, 3 in from white, 4 out to white.
  std::uint8_t fade_mode = 0;
  // '@F' loads in the current step (the cap above).
  std::uint32_t loads_this_step = 0;
  bool operator==(const EndingScene&) const = default;
};

EndingScene new_ending_scene();

yvex::Result<void, yvex::Error> ending_scene_setup(World& world, bool is_draw, std::uint8_t value);
TaskResult ending_scene_calc(World& world, std::uint8_t value);
TaskResult ending_scene_draw(World& world, std::uint8_t value);
void emit_ending_scene(const World& world, std::uint8_t value, yvex_out::DrawList& list);
void ending_scene_teardown(World& world, bool from_draw, std::uint8_t value);

// Reads an ending file of the game data (the name cut to its last path component); on an
// error nothing changes.
yvex::Result<void, yvex::Error> load_ending_script(EndingScene& scene, World& world, std::string_view name);
// The ending file of the game just played: "end{team:02}{a|b|c}.end".
std::string ending_file_name(std::uint8_t shot_type, bool cleared, std::uint64_t stage);
// The clear marks, counters and music flags of an ending, and the two skip permissions.
void record_ending(EndingScene& scene, World& world);
// The steps on a scene held outside the World (the tests).
TaskResult ending_calc(EndingScene& scene, World& world);
void ending_draw(EndingScene& scene, World& world);

}  // namespace yvex_core
