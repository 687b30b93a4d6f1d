#pragma once
// The result, records and name-entry scene (scene kind 2): the records screen opened from the
// title and the closing of a game (high-score entry, final page, replay save), the score.txt
// report and the text lines the scene draws.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_out/textref.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;
struct WorldState;
enum class TaskResult : std::uint8_t;

// What the game manager's teardown keeps of the game that just ended, for the result scene.
struct LastGameRecord {
  std::uint64_t score = 0;  // tens of points
  std::uint32_t miss_count = 0;
  std::uint32_t bomb_count = 0;
  std::uint32_t third_counter = 0;
  std::int32_t progress = 0;
  std::uint32_t play_frames = 0;
  std::uint32_t point_items = 0;
  std::uint32_t bombs_used = 0;
  std::uint32_t last_spells = 0;
  std::uint32_t pauses = 0;
  std::uint32_t time_orbs = 0;
  std::array<std::uint32_t, 2> human_rate{};
  // Set once score.dat has been saved this session: the name grid then opens on the end key.
  bool score_saved = false;
  bool operator==(const LastGameRecord&) const = default;
};

// One row of the replay save list.
struct ReplaySlotEntry {
  std::uint8_t loaded = 0;
  std::optional<yvex_formats::ReplaySummary> summary;
  bool operator==(const ReplaySlotEntry&) const = default;
};

inline constexpr std::size_t kResultItemCount = 72;
inline constexpr std::size_t kResultTextVmCount = 28;
inline constexpr std::size_t kReplaySlotCount = 15;

// Owned by the World in a box; one state machine of states 0..22 for both uses.
struct ResultScene {
  AnmVm row_vm;
  std::vector<AnmVm> vms;
  std::vector<AnmVm> text_vms;
  std::vector<ReplaySlotEntry> replay_slots;
  std::string new_replay_date;
  std::int32_t image_shown = 0;
  std::uint32_t image_slot = 0;
  std::array<std::uint8_t, 8> name{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::array<std::array<std::uint32_t, 13>, 6> captured_counts{};
  std::uint64_t sequence_progress = 0;
  std::int32_t state = 0;
  std::int32_t frames_in_state = 0;
  std::uint32_t menu_armed = 0;
  std::int32_t menu_frames = 0;
  std::int32_t cursor = 0;
  std::int32_t history_shot = 12;
  std::int32_t history_shown_shot = 12;
  std::int32_t score_shot = 0;
  std::int32_t history_page = -1;
  std::int32_t score_difficulty = 1;
  std::int32_t history_class = 5;
  std::int32_t name_length = 0;
  std::int32_t grid_cursor = 0;
  std::int32_t clock_seconds = 0;
  std::int32_t slot_cursor = 0;
  std::uint32_t new_replay_score = 0;
  std::uint8_t history_switching = 0;
  std::uint8_t history_leaving = 0;
  std::uint8_t hidden = 0;
  std::uint8_t flush_request = 0;
  std::uint8_t after_game = 0;
  // The keys held when the scene came after a game, each until it is let go: the name entry
  // takes none of them, not even by its repeat, so a shot key held through the game's end
  // neither types nor ends the name.
  std::uint16_t keys_held_in = 0;
  // Set by the teardown: the scene draws nothing afterwards.
  std::uint8_t released = 0;
  bool operator==(const ResultScene&) const = default;
};

// The name buffer holds eight blanks; scene 6 (after a game) sets `with_name_entry`.
ResultScene new_result_scene(bool with_name_entry);

// ---- the scene's task functions (kind 1, scene kind 2) ----

yvex::Result<void, yvex::Error> result_scene_setup(World& world, bool is_draw, std::uint8_t value);
TaskResult result_scene_calc(World& world, std::uint8_t value);
TaskResult result_scene_draw(World& world, std::uint8_t value);
void emit_result_scene(const World& world, std::uint8_t value, yvex_out::DrawList& list);
void result_scene_teardown(World& world, bool from_draw, std::uint8_t value);

// ---- steps, exposed for the tests ----

// One frame of the state machine (without the VM runs and the frame count of the task).
void result_calc(ResultScene& scene, World& world);
// 0 cancelled, 1 chosen, 2 nothing.
std::int32_t result_menu_cursor(ResultScene& scene, World& world, std::int32_t first, std::int32_t count,
                                std::int32_t start, std::int32_t delay);

struct NameEntryOutcome {
  bool finished = false;
  bool pause_pressed = false;
};
// The 96 characters of the name grid; cells 93..95 type nothing through the grid table.
extern const std::array<char, 96> kNameGrid;
// The cell the name grid's cursor goes to from `cell` for a direction (0 up, 1 down, 2 left,
// 3 right): 16 cells a row, wrapping in both directions, the blank cell 93 passed over.
std::int32_t name_grid_move(std::int32_t cell, std::int32_t dir);
NameEntryOutcome name_entry_step(ResultScene& scene, World& world);
// Reads the fifteen slot files into the list and opens it (state 12).
void open_replay_save_list(ResultScene& scene, World& world);

struct HistoryRow {
  std::uint64_t card = 0;
  std::uint64_t row = 0;
  float x = 0, y = 0;
};
std::vector<HistoryRow> spell_history_page_rows(const ResultScene& scene);

// Folds the running clock into the total running time.
void add_play_time(yvex_formats::PlayTime& total, yvex_formats::PlayTimer& clock, std::uint64_t now_ms);
// Statistics line `type` (0..18), the same on the records' page and in score.txt: a count line
// gives the five difficulties' rows and then the all-difficulties row, their total.
yvex_out::GameText result_text_line(const yvex_formats::PlayStats& stats, std::uint32_t type);
// The date text of the report: "yy/mm/dd hh:mm:ss".
std::string score_txt_date(std::int32_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                           std::uint8_t minute, std::uint8_t second);
// The bytes of score.txt (Shift_JIS, CR LF).
std::vector<std::uint8_t> build_score_txt(const yvex_formats::ScoreData& data, std::string_view date);
// Builds and, with the save-files flag, writes score.txt through the host.
void write_score_txt(World& world);

// A text line of the scene's pages; dropped when the frame's list already holds 256.
void push_scene_message(World& world, float x, float y, std::string_view text, std::uint32_t argb);
// The text lines of the current page (the draw step without the VM matrices).
void draw_result_pages(ResultScene& scene, World& world);

}  // namespace yvex_core
