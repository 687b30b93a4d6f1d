#pragma once
// The ECL enemy-script machine: one script thread (its current frame, the 16-frame call stack
// and its depth), the interpolation channels a frame carries, what a run borrows, and the run.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "yvex_core/fmath.hpp"

namespace yvex_core {

struct AnmManager;
struct Enemy;
struct EnemyManager;
struct ItemSink;
struct Sys;

inline constexpr std::size_t kEclStackDepth = 16;
inline constexpr std::size_t kEclLocals = 30;
inline constexpr std::size_t kEclChannels = 8;

// One glide of a script variable from a start value to an end value.
struct InterpChannel {
  FrameClock clock;
  std::int32_t duration = 0;
  std::int32_t curve = 0;  // 7: cubic Hermite; anything else: straight line
  std::int32_t ease = 0;   // its low byte selects the easing
  std::array<float, 4> params{};  // start, end, start tangent, end tangent
  std::int32_t target = 0;        // variable id
  std::uint8_t active = 0;
  bool operator==(const InterpChannel&) const = default;
};

// Everything a call saves and a return restores.
struct EclFrame {
  std::array<InterpChannel, kEclChannels> channels{};
  std::uint64_t offset = 0;  // next instruction, a byte offset into the stage's script bytes
  std::array<std::uint32_t, kEclLocals> locals{};  // raw 32 bits, integer or float by slot
  FrameClock clock;
  std::int32_t native_id = -1;
  std::int32_t native_arg = 0;
  FrameClock wait;  // current = frames still to wait
  std::int32_t sub = -1;
  bool operator==(const EclFrame&) const = default;
};

// One script thread. The call stack stays empty until the first push, which makes all 16
// frames at once; calls and returns then only copy frames.
struct EclVm {
  std::vector<EclFrame> call_stack;
  EclFrame frame;
  std::uint32_t depth = 0;
  bool operator==(const EclVm&) const = default;
};

// What the enemy update lends to one run. The running thread is passed beside it, never
// reached through `enemy`, because the instructions may replace the places extra threads live
// in; the main thread may be the enemy's own `ecl`, which nothing replaces during a run.
struct EclContext {
  EnemyManager& manager;
  AnmManager& anm;  // starting a laser starts its sprites
  Enemy& enemy;
  Sys& sys;
  std::uint16_t slot = 0;
  std::uint64_t offset_at_entry = 0;
  // Where the enemies' drops go; nullptr drops nothing.
  ItemSink* items = nullptr;
};

// How a run ended: the enemy lives on, the script deleted it, or an extra thread returned
// from its outermost sub.
inline constexpr std::uint8_t kEclRunOn = 0, kEclRunDelete = 1, kEclRunThreadEnd = 2;

// The most instructions one run executes. A script that jumps onto itself at its own time
// would otherwise never leave the frame; the run stops there with a warning.
inline constexpr std::uint32_t kEclMaxInstructionsPerRun = 65536;

std::uint8_t run_ecl_vm(EclContext& ctx, EclVm& vm);

// Stores `frame` at min(max(depth, 0), 15), filling the stack to 16 frames first; answers
// min(depth + 1, 15).
std::uint32_t push_frame(EclVm& vm, std::int32_t depth, const EclFrame& frame);

// The call of the call instructions: saves the frame (unless `enemy_flags` bit 26), starts
// `sub` when it is in the sub table, and copies the manager's globals into locals 22..29.
void call_sub(EnemyManager& manager, std::uint32_t enemy_flags, EclVm& vm, std::uint64_t return_offset,
              std::int32_t sub);

// A thread that runs sub `sub` from its start with the given locals (an extra thread).
EclVm new_ecl_thread(const EnemyManager& manager, std::int32_t sub, const std::array<std::uint32_t, kEclLocals>& locals);

// Starts the enemy's main thread at `sub` (its offset, fresh clocks, the sub number) when the
// sub is in the table; otherwise leaves it alone.
void start_ecl_sub(const EnemyManager& manager, EclVm& vm, std::int32_t sub);

// The scripts' angle wrap: +0.0 first (so −0.0 becomes +0.0), then the shared wrap of at most
// 18 steps of 2π each way.
inline float ecl_wrap_angle(float angle) { return wrap_angle(angle + 0.0f); }


// One bullet-pattern instruction (a copy of its bytes) filled into the enemy's pattern, rank
// scaled and fired; the enemy update runs it again for automatic re-fire.
void apply_bullet_pattern_insn(EclContext& ctx, EclVm& vm, std::span<const std::uint8_t> insn);

// The fixed routine a script selects by number (`native_id`), run after the thread's run.
void run_native_callback(EclContext& ctx, EclVm& vm, std::int32_t id, std::int32_t arg);

// The per-frame motion step of the modes the movement instructions set (flag bits 12..13).
void step_enemy_motion(Enemy& enemy, const AnmManager& anm);

// The motion setter shared by the movement and enemy-state instructions.
void set_enemy_motion(Enemy& enemy, std::int32_t duration, std::int32_t ease, float angle, float speed, bool mirror);

}  // namespace yvex_core
