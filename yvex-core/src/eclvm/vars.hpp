#pragma once
// Script variables and arguments: where each variable id lives, how an argument becomes an
// integer or a float, and how a result is stored (into a variable, or into the instruction's
// own argument word in the script bytes).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "eclvm/ops.hpp"
#include "yvex_core/enemy.hpp"

namespace yvex_core::eclvm {

enum class VarKind : std::uint8_t {
  Local,
  EnemyInt,
  EnemyValue,
  Difficulty,
  Rank,
  Life,
  Global,
  ItemDrop,
  ScoreValue,
  EnemyFloat,
  Pos,
  PlayerPos,
  Heading,
  AngularVelocity,
  Speed,
  Acceleration,
  OrbitRadius,
  MoveStart,
  OrbitAngle,
  OrbitSpeed,
  MoveDelta,
};

struct VarSlot {
  VarKind kind = VarKind::Local;
  std::uint8_t index = 0;
  bool operator==(const VarSlot&) const = default;
};

std::optional<VarSlot> int_var_slot(std::int32_t id);
std::optional<VarSlot> float_var_slot(std::int32_t id);

// The variables of one enemy thread as a read or write sees them. For another enemy (op 86/87)
// the frame is that enemy's main thread frame.
struct VarScope {
  EnemyManager& manager;
  const Enemy& enemy;
  const EclFrame& frame;
  Sys& sys;
};

std::int32_t load_int_var(const VarScope& s, VarSlot slot);
float load_float_var(const VarScope& s, VarSlot slot);
void store_int_var(EnemyManager& manager, Enemy& enemy, EclFrame& frame, Sys& sys, VarSlot slot, std::int32_t v);
void store_float_var(EnemyManager& manager, Enemy& enemy, EclFrame& frame, VarSlot slot, float v);

// The value of an integer or float argument whose parameter-mask bit is set.
std::int32_t read_ecl_int(const VarScope& s, std::int32_t id);
float read_ecl_float(const VarScope& s, float value);

// Links walked from the enemy's chain start; 481 when the chain does not end.
std::int32_t chain_length(const EnemyManager& manager, const Enemy& enemy);

// The script bytes as they stand (they may be replaced by a write; fetch them again after one).
inline std::span<const std::uint8_t> ecl_bytes(const EclContext& ctx) {
  if (!ctx.manager.ecl_file) return {};
  return ctx.manager.ecl_file->data;
}

// A copy of an instruction's bytes, cut at the end of the script data: handlers that read
// fields straight from the bytes keep it across variable reads and script writes.
inline std::span<const std::uint8_t> instruction_bytes(const EclContext& ctx, const Insn& in) {
  const std::span<const std::uint8_t> bytes = ecl_bytes(ctx);
  const std::size_t at = std::min<std::size_t>(in.offset, bytes.size());
  return bytes.subspan(at, std::min<std::size_t>(in.size, bytes.size() - at));
}
inline std::vector<std::uint8_t> instruction_copy(const EclContext& ctx, const Insn& in) {
  const std::span<const std::uint8_t> b = instruction_bytes(ctx, in);
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

// A destination argument: its literal, its mask bit, its index.
struct EclDest {
  std::uint32_t bits = 0;
  bool is_variable = false;
  std::uint32_t index = 0;
};

VarScope scope_of(EclContext& ctx, EclVm& vm);

// The thread's own locals by the ids that name them straight (integers I0..I7 at 10000..10007,
// floats F0..F7 at 10016..10023): the scripts' loops and counters use them nearly always, so
// the argument readers and writers below take them without the general variable walk.
inline constexpr std::int32_t kFirstIntLocal = 10000, kFirstFloatLocal = 10016, kPlainLocals = 8;
inline std::uint32_t* int_local(EclVm& vm, std::int32_t id) {
  const std::uint32_t k = static_cast<std::uint32_t>(id) - static_cast<std::uint32_t>(kFirstIntLocal);
  return k < kPlainLocals ? &vm.frame.locals[k] : nullptr;
}
// A float id names the variable its value truncates to: 10016 ≤ f < 10024 gives F0..F7.
inline std::uint32_t* float_local(EclVm& vm, float id) {
  if (!(id >= static_cast<float>(kFirstFloatLocal) && id < static_cast<float>(kFirstFloatLocal + kPlainLocals))) {
    return nullptr;
  }
  return &vm.frame.locals[static_cast<std::size_t>(static_cast<std::int32_t>(id) - kFirstFloatLocal + kPlainLocals)];
}

// Argument readers, inline because every instruction goes through them.
inline EclDest dest_arg(const EclContext& ctx, const Insn& in, std::uint32_t i) {
  const auto op = yvex_formats::ecl_operand(ecl_bytes(ctx), in, i);
  return EclDest{static_cast<std::uint32_t>(op.value), op.is_variable, i};
}
inline std::int32_t int_arg(EclContext& ctx, EclVm& vm, const Insn& in, std::uint32_t i) {
  const auto op = yvex_formats::ecl_operand(ecl_bytes(ctx), in, i);
  if (!op.is_variable) return op.value;
  if (const std::uint32_t* local = int_local(vm, op.value)) return static_cast<std::int32_t>(*local);
  return read_ecl_int(scope_of(ctx, vm), op.value);
}
inline float float_arg(EclContext& ctx, EclVm& vm, const Insn& in, std::uint32_t i) {
  const auto op = yvex_formats::ecl_operand(ecl_bytes(ctx), in, i);
  const float f = std::bit_cast<float>(op.value);
  if (!op.is_variable) return f;
  if (const std::uint32_t* local = float_local(vm, f)) return std::bit_cast<float>(*local);
  return read_ecl_float(scope_of(ctx, vm), f);
}
// The literal bits of argument i, whatever its mask bit says.
inline std::uint32_t raw_arg(const EclContext& ctx, const Insn& in, std::uint32_t i) {
  return static_cast<std::uint32_t>(yvex_formats::ecl_operand(ecl_bytes(ctx), in, i).value);
}

// The current value of an in-place destination.
std::int32_t read_any_counter(EclContext& ctx, EclVm& vm, std::int32_t id, bool flag);
float read_any_float_counter(EclContext& ctx, EclVm& vm, float literal, bool flag);
inline std::int32_t read_counter(EclContext& ctx, EclVm& vm, std::int32_t id, bool flag) {
  if (const std::uint32_t* local = flag ? int_local(vm, id) : nullptr) return static_cast<std::int32_t>(*local);
  return read_any_counter(ctx, vm, id, flag);
}
inline float read_float_counter(EclContext& ctx, EclVm& vm, float literal, bool flag) {
  if (const std::uint32_t* local = flag ? float_local(vm, literal) : nullptr) return std::bit_cast<float>(*local);
  return read_any_float_counter(ctx, vm, literal, flag);
}

void write_any_int_arg(EclContext& ctx, EclVm& vm, std::uint16_t size, std::uint64_t offset, const EclDest& dest,
                       std::int32_t value);
void write_any_float_arg(EclContext& ctx, EclVm& vm, std::uint16_t size, std::uint64_t offset, const EclDest& dest,
                         float value);
inline void write_int_arg(EclContext& ctx, EclVm& vm, std::uint16_t size, std::uint64_t offset, const EclDest& dest,
                          std::int32_t value) {
  if (std::uint32_t* local = dest.is_variable ? int_local(vm, static_cast<std::int32_t>(dest.bits)) : nullptr) {
    *local = static_cast<std::uint32_t>(value);
    return;
  }
  write_any_int_arg(ctx, vm, size, offset, dest, value);
}
inline void write_float_arg(EclContext& ctx, EclVm& vm, std::uint16_t size, std::uint64_t offset, const EclDest& dest,
                            float value) {
  if (std::uint32_t* local = dest.is_variable ? float_local(vm, std::bit_cast<float>(dest.bits)) : nullptr) {
    *local = std::bit_cast<std::uint32_t>(value);
    return;
  }
  write_any_float_arg(ctx, vm, size, offset, dest, value);
}

// The slot held by boss slot `index` (0..3), or nothing; ctx.slot names the running enemy.
std::optional<std::uint16_t> boss_slot(const EclContext& ctx, std::int32_t index);

}  // namespace yvex_core::eclvm
