#pragma once
// The supervisor (task kind 0): the frame's housekeeping before every other task (sprite
// globals, music fade, input with key repeat, logo and loading pictures, scripted fades) and
// the scene switches with their steps; the developer input script it can play instead of the
// host's keys.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

struct World;

// Scene numbers of `WorldState::current_scene` and `scene_request`.
namespace scene {
inline constexpr std::int32_t kQuit = -1, kLogo = 0, kTitle = 1, kGame = 2, kNextPart = 3, kRecords = 5,
                              kResult = 6, kTitleAfterReplay = 7, kMusicRoom = 8, kEnding = 9, kRestart = 10,
                              kGameAgain = 11;
}

// The longest input script played: one key word per frame, 10 million frames (about 46 hours
// of play, 20 MB). Longer scripts are cut there with a warning.
inline constexpr std::size_t kMaxInputScriptFrames = 10'000'000;

struct Supervisor {
  // The `slot_test` start option: present, and the ANM slot whose sprite sheet is laid out.
  bool slot_test = false;
  std::uint64_t slot_test_slot = 0;
  // The kind of the current scene's tasks (the game manager's or the scene's); none: no scene.
  std::optional<TaskKind> scene_tasks;
  // The loading and logo sprites.
  std::vector<AnmVm> sprites;
  // The frame-rate text shown during replay playback.
  std::string fps_text;
  std::vector<ScreenText> texts;
  // Key words played one per frame instead of the host's keys.
  std::optional<std::vector<std::uint16_t>> input_script;
  // A full-screen picture (the title logo, or the result picture) held in a texture slot.
  bool texture_held = false;
  std::uint32_t texture_slot = 0;
  // Frames of input read so far (the script's cursor).
  std::uint64_t input_frames = 0;
  // Where the loading sprites stand; added to their positions when drawn.
  Vec2f offset{500.0f, 440.0f};
  std::uint32_t logo_frames = 0;
  std::uint32_t fps_counter = 0;
  bool loading_shown = false;
  // A one-frame request to take a new slot for the logo picture.
  bool logo_requested = false;
  bool operator==(const Supervisor&) const = default;
};

// Builds the supervisor (its input script read from `SessionOptions::input`), stores it,
// replacing an earlier one, and registers its tasks (calc 0; draw 0, 2 and 16); the calc
// registration runs its set-up. Answers the first registration error.
yvex::Result<void, yvex::Error> new_supervisor(World& world);

// "frames:mask" tokens and bare masks, split at blanks, tabs and commas, "#" comments; one
// mask per frame. None when any token is malformed. At most `cap` masks are kept; `cut` tells
// whether the script was longer.
std::optional<std::vector<std::uint16_t>> parse_input_script(std::string_view text,
                                                             std::size_t cap = kMaxInputScriptFrames,
                                                             bool* cut = nullptr);
// Decimal with an optional "+", or "0x" and hexadecimal digits; at most 0xFFFF.
std::optional<std::uint16_t> parse_key_mask(std::string_view token);

// One frame of the supervisor, with the supervisor taken out of the World.
TaskResult supervisor_calc(Supervisor& sup, World& world);
// The frame's keys: the host's (or the script's), held keys and the key repeat.
void read_supervisor_input(Supervisor& sup, World& world);

// ---- the steps of the scene switches ----

// Removes the current scene's tasks and drops the play-field objects, the game manager with
// the replay object, and the scene.
void teardown_scene_tasks(Supervisor& sup, World& world);
// Installs a fresh title menu (scene kind 1) with its tasks; `from` picks the picture and the
// title's wait.
yvex::Result<void, yvex::Error> enter_title_scene(Supervisor& sup, World& world, std::int32_t from);
// Frees the held picture and takes a new slot for the logo picture.
void renew_scene_texture_slot(Supervisor& sup, World& world);
// Starts a game (or its next stage): the game manager, the loading sprites, the fade-in.
yvex::Result<void, yvex::Error> enter_game_scene(Supervisor& sup, World& world);
// Starts the running game again from its first stage (practice and Extra keep theirs).
yvex::Result<void, yvex::Error> restart_game_scene(Supervisor& sup, World& world);
// Holds the title logo picture (when no picture is held) and shows the loading sprites.
yvex::Result<void, yvex::Error> show_title_logo(Supervisor& sup, World& world);
// Three sprites of ANM slot 2 (scripts 0, 1, 2) replace the supervisor's sprites, standing at (x, y).
void show_loading_sprites(Supervisor& sup, World& world, float x, float y);
// Frees the held picture slot, if any.
void release_supervisor_texture(Supervisor& sup, World& world);
// Frees the held picture when it is a copy of the screen (the last picture of the scene before,
// taken for the wait of the scene after it); a picture read from the game data stays.
void release_screen_copy(World& world);

// ---- emission ----

// Values 0 (logo picture, text lines), 2 (sprites) and 16 (the ANM slot test).
void emit_supervisor(const World& world, std::uint8_t value, yvex_out::DrawList& list);
// The slot test's layout: sprites left to right in rows of at most 640 pixels; a sprite that
// does not fit starts a new row below the tallest of the row it ends.
struct SheetPlacement {
  float x = 0, y = 0;
  bool operator==(const SheetPlacement&) const = default;
};
std::vector<SheetPlacement> lay_out_sprite_sheet(std::span<const Vec2f> sizes);

}  // namespace yvex_core
