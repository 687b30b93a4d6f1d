#pragma once
// The prioritised calc and draw task lists, their runner and the removal log.
#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/fatal.hpp"
#include "yvex/result.hpp"
#include "yvex_core/box.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;

// Which object a task runs. Only ScreenEffect carries a payload (its slot index), and only for
// it does the payload take part in equality.
struct TaskKind {
  enum Tag : std::uint64_t {
    Supervisor = 0,
    Scene = 1,
    Ascii = 2,
    AnmDebug = 3,
    GameManager = 4,
    Replay = 5,
    Player = 6,
    Bullets = 7,
    Enemies = 8,
    Stage = 9,
    Hud = 10,
    Gui = 11,
    Effects = 12,
    ScreenEffect = 13,
  };
  Tag tag = Supervisor;
  std::uint64_t payload = 0;

  TaskKind() = default;
  constexpr TaskKind(Tag t, std::uint64_t p = 0) : tag(t), payload(t == ScreenEffect ? p : 0) {}
  static constexpr TaskKind screen_effect(std::uint64_t slot) { return {ScreenEffect, slot}; }

  friend constexpr bool operator==(const TaskKind& a, const TaskKind& b) {
    return a.tag == b.tag && (a.tag != ScreenEffect || a.payload == b.payload);
  }
};

struct TaskEntry {
  TaskKind kind;
  std::uint64_t serial = 0;
  std::uint16_t priority = 0;
  std::uint8_t value = 0;
  bool operator==(const TaskEntry&) const = default;
};

enum class TaskResult : std::uint8_t { Remove = 0, Next = 1, Again = 2, Stop = 3, Quit = 4, ToTitle = 5, Restart = 6 };

struct RemovedTask {
  TaskKind kind;
  bool from_draw = false;
  std::uint8_t value = 0;
  bool operator==(const RemovedTask&) const = default;
};

// One kind's callbacks, filled by the module that owns the kind; an empty callback does nothing
// (and answers success or `Next`).
struct TaskRow {
  // Set-up of a kind at registration, with the kind already on the running stack.
  std::function<yvex::Result<void, yvex::Error>(World&, TaskKind, bool is_draw)> setup;
  std::function<TaskResult(World&, TaskKind, std::uint8_t value)> calc;
  std::function<TaskResult(World&, TaskKind, std::uint8_t value)> draw;
  // Writes the task's draw commands into the lent list; reads the World only.
  std::function<void(const World&, TaskKind, std::uint8_t value, yvex_out::DrawList&)> emit;
  // The kind's teardown after its entry left a list.
  std::function<void(World&, TaskKind, bool from_draw, std::uint8_t value)> teardown;
};

inline constexpr std::size_t kTaskKindCount = 14;

// The scheduler's table: one row per `TaskKind` tag 0..13.
struct TaskDispatch {
  std::array<TaskRow, kTaskKindCount> rows;
  TaskRow& row(TaskKind kind) { return rows[static_cast<std::size_t>(kind.tag)]; }
  const TaskRow& row(TaskKind kind) const { return rows[static_cast<std::size_t>(kind.tag)]; }
  // The same callback in every row (tests and tools that stand in for the game's steps).
  template <class M, class F>
  void set_every(M TaskRow::*member, const F& f) {
    for (auto& r : rows) r.*member = f;
  }
};

// The game's own table, from the rows below.
TaskDispatch game_task_dispatch();

// Each kind's row, defined by the module that owns the kind.
TaskRow supervisor_task_row();
TaskRow scene_task_row();
TaskRow ascii_task_row();
TaskRow anm_debug_task_row();
TaskRow game_manager_task_row();
TaskRow replay_task_row();
TaskRow player_task_row();
TaskRow bullets_task_row();
TaskRow enemies_task_row();
TaskRow stage_task_row();
TaskRow hud_task_row();
TaskRow gui_task_row();
TaskRow effects_task_row();
TaskRow screen_effect_task_row();

// The dispatchers over the World's table.
yvex::Result<void, yvex::Error> on_register(World& world, TaskKind kind, bool is_draw);
TaskResult calc_task(World& world, TaskKind kind, std::uint8_t value);
TaskResult draw_task(World& world, TaskKind kind, std::uint8_t value);
// Declared with the emitters (emit.hpp): void emit_task(const World&, TaskKind, std::uint8_t, DrawList&).

// ---- hand-over ----

// Runs a step on an object taken out of its slot: a missing object is fatal with `missing`;
// afterwards whatever the slot then holds is dropped and the object is stored back.
template <class T, class F>
decltype(auto) run_taken(Box<T>& slot, const char* missing, F&& step) {
  if (!slot) yvex::fatal(missing);
  std::unique_ptr<T> object = slot.take();
  struct PutBack {
    Box<T>& slot;
    std::unique_ptr<T>& object;
    ~PutBack() { slot.put(std::move(object)); }
  } put_back{slot, object};
  return step(*object);
}

// The set-up of a kind whose object is taken out while it is made ready (supervisor, ASCII
// manager, game manager, HUD, GUI): the object is put back afterwards whatever the outcome,
// replacing anything stored meanwhile. A missing object is fatal with `missing`, or (null
// `missing`, the HUD and the GUI) a success that does nothing.
template <class T, class F>
yvex::Result<void, yvex::Error> setup_taken(Box<T>& slot, const char* missing, F&& step) {
  if (!slot) {
    if (missing) yvex::fatal(missing);
    return {};
  }
  return run_taken(slot, "", std::forward<F>(step));
}

// Runs a step on an object borrowed in place: a missing object is fatal with `missing`.
template <class T, class F>
decltype(auto) run_borrowed(Box<T>& slot, const char* missing, F&& step) {
  if (!slot) yvex::fatal(missing);
  return step(*slot);
}

// ---- the context of the play-field steps ----

struct SeRequest;
struct EffectManager;
struct RankState;
struct FieldOverlay;
struct HudState;
struct ZoneRequest;
struct GuiEvent;
struct GameRng;
struct Player;
struct BulletManager;
struct Stage;
struct DialogueRunner;

// What a play-field step may touch besides its own object, in this order; the stepped object
// is always absent.
struct Sys {
  std::vector<SeRequest>& se_queue;
  EffectManager& effects;
  std::uint32_t& game_flags;
  RankState& rank;
  FieldOverlay& overlay;
  HudState& hud_state;
  std::vector<ZoneRequest>& cross_quads;
  std::int32_t& counter_a;
  std::int32_t& countdown;
  std::vector<GuiEvent>& gui_events;
  GameRng& rng;
  Player* player = nullptr;
  BulletManager* bullets = nullptr;
  Stage* stage = nullptr;
  DialogueRunner* dialogue = nullptr;
};

// Which optional members a `Sys` lends.
namespace sys_lend {
inline constexpr std::uint8_t kPlayer = 1, kBullets = 2, kStage = 4, kDialogue = 8;
inline constexpr std::uint8_t kAll = kPlayer | kBullets | kStage | kDialogue;
}  // namespace sys_lend

// A `Sys` over the World's members; the optional ones named in `lend` are filled when present.
Sys lend_sys(World& world, std::uint8_t lend);

// The optional members, fatal when absent ("no player in this Sys" and the like).
Player& sys_player(Sys& sys);
BulletManager& sys_bullets(Sys& sys);
Stage& sys_stage(Sys& sys);
DialogueRunner& sys_dialogue(Sys& sys);

// The entry is inserted even when the answer is an error.
yvex::Result<std::uint64_t, yvex::Error> register_task(World& world, bool is_draw, std::uint16_t priority,
                                                       std::uint8_t value, TaskKind kind);
// One pass over a list: 0 go on, 1 quit, 2 back to title.
std::uint8_t run_task_list(World& world, bool is_draw);
void register_screen_effect_tasks(World& world);
// Moves every entry of a kind (calc list first, then draw list) into the removal log, then
// tears down what can be.
void remove_tasks_of_kind(World& world, TaskKind kind);
// Drains the removal log, leaving the records whose kind is running for a later call.
void on_remove(World& world);
bool task_running(const World& world, TaskKind kind);

}  // namespace yvex_core
