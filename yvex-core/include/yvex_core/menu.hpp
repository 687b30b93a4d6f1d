#pragma once
// The title menu scene: the top menu, the game-start selections, spell practice, the replay
// list, options and pad buttons, the unlock rules, and the scene's draw and emission.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/config.hpp"
#include "yvex_core/menulist.hpp"
#include "yvex_core/task.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;
struct WorldState;

// The title menu's states (`TitleMenu::state`).
namespace title_state {
inline constexpr std::uint32_t kTop = 0, kOptions = 2, kPadButtons = 3, kDifficulty = 4, kShot = 5, kReplayList = 7,
                               kPracticeDifficulty = 8, kPracticeShot = 9, kPracticeStage = 11, kExtraDifficulty = 12,
                               kExtraShot = 13, kSpellShot = 15, kSpellStage = 16, kSpellCards = 17;
}

inline constexpr std::size_t kTitleItemCount = 142;
inline constexpr std::size_t kTitleLabelCount = 14;

struct TitleMenu {
  std::uint64_t label_active = 0;
  std::uint64_t label_index = 0;
  AnmVm title_text_vm;
  AnmVm header_text_vm;
  AnmVm back_vm;
  std::uint64_t replay_detail_open = 0;
  std::uint64_t replay_detail_entry = 0;
  std::vector<AnmVm> line_vms;
  std::vector<AnmVm> detail_vms;
  std::uint64_t replay_stage = 0;
  std::int32_t spell_list_kind = 0;
  std::int32_t spell_stage_cursor = 0;
  std::int32_t spell_card_cursor = 0;
  std::int32_t spell_card_page = 0;
  std::int32_t spell_card_start = 0;
  std::int32_t detail_countdown = 0;
  std::array<float, 4> gauge_values{};
  std::int32_t replay_list_cursor = 0;
  std::uint32_t replay_frames = 0;
  std::uint8_t spell_input_ready = 0;
  std::uint8_t replay_mode = 0;  // 1 list, 2 stage choice, 3 playback option
  std::vector<AnmVm> items;
  std::vector<std::int32_t> item_sprites;
  std::vector<AnmVm> labels;
  std::vector<ReplayEntry> replay_entries;
  std::uint32_t quitting = 0;
  std::uint32_t quit_frames = 0;
  std::array<std::uint8_t, 8> stage_available{};
  std::uint32_t image_slot = 0;
  std::optional<std::string> image_name;
  // The configuration as it was when the options were entered.
  GameConfig config_snapshot;
  std::uint32_t pending = 0;
  std::int32_t pending_delay = 0;
  std::uint32_t pending_state = 0;
  std::uint32_t pending_cursor = 0;
  std::int32_t pending_clear_flags = 0;
  std::uint32_t state = 0;
  std::uint32_t previous_state = 0;
  std::uint32_t frames_in_state = 0;
  std::uint32_t cursor = 0;
  std::int32_t shown_cursor = -1;
  std::uint32_t idle_frames = 0;
  // Working copy of the pad entries (kNoButton = none).
  std::array<std::uint16_t, 9> pad_buttons{};
  std::int16_t last_pad_button = -1;
  std::uint8_t rerun = 0;
  std::uint8_t restart_request = 0;
  std::uint8_t leave = 0;
  std::uint8_t return_mode = 0;  // 1 back to the practice stage screen, 2 to the card list
  bool operator==(const TitleMenu&) const = default;
};

// ---- the scene functions the scene row calls ----

// The title set-up (calc registration only): music, ANM slots 20 and 22, popups, sprites,
// unlock bits and notices, the cursor to come back to.
yvex::Result<void, yvex::Error> title_scene_setup(World& world, bool is_draw, std::uint8_t value);
TaskResult title_scene_calc(World& world, std::uint8_t value);
TaskResult title_scene_draw(World& world, std::uint8_t value);
void emit_title_scene(const World& world, std::uint8_t value, yvex_out::DrawList& list);
// Calc removal: frees the picture, releases ANM slots 20 and 22 and empties the sprites.
void title_scene_teardown(World& world, bool from_draw, std::uint8_t value);

// ---- the frame step and its helpers ----

TaskResult title_menu_calc(TitleMenu& menu, World& world);
void title_menu_draw(TitleMenu& menu, World& world, std::uint8_t phase);
void push_menu_label(World& world, std::uint64_t index, std::uint32_t text_id);
void load_menu_image(TitleMenu& menu, World& world, const std::string& name);

// The configuration to save: while the pad-button screen runs, with its working copy of the
// pad entries (the live up and down entries are off meanwhile).
GameConfig pad_config_to_save(const WorldState& state);

// The windowed option (1 windowed, 0 full screen) as the window is, in the configuration and
// in the title menu's copy when the title menu runs.
void set_world_windowed(World& world, bool windowed);

// ---- unlock rules ----

// Whether top-menu entry kind 1 (Extra) or 2 (Spell practice) is locked.
bool menu_unlock_mask(const World& world, bool all_unlocked, std::uint32_t kind);
// Whether the eight single-character shot types are offered.
bool team_available(const World& world, bool all_unlocked);
bool team_has_clear(const World& world, std::size_t team);
bool team_has_spell_mark(const World& world, std::size_t team);
// The three unlock bits (0x8000, 0x10000, 0x20000) the records justify.
std::uint32_t unlock_bits(const World& world);
// Stores the unlock bits; from another scene than the start-up, queues the notices of new ones.
void apply_unlock_bits(World& world, std::uint32_t previous_scene);
// Unlocks cards 205..221 by their rules; never locks one.
void update_unlock_state(World& world);

// ---- spell cards ----

inline constexpr std::size_t kSpellCardTotal = 222;
inline constexpr std::size_t kSpellGroups = 10;
struct CardRange {
  std::uint32_t first = 0, end = 0;
};
CardRange spell_group_range(std::size_t group);
// 0 Easy .. 4 Extra, 5 the last group (and any larger index).
std::uint32_t spell_card_difficulty(std::uint64_t card);
std::vector<std::uint32_t> spell_cards_for_difficulty(std::uint32_t difficulty);
bool spell_card_marked(std::uint64_t card);
// The start stage of a last-group card.
std::uint64_t last_group_start_stage(std::uint64_t card);
bool card_seen(const World& world, std::uint64_t card);
bool card_captured(const World& world, std::uint64_t card);
bool card_unlocked(const World& world, std::uint64_t card);

}  // namespace yvex_core
