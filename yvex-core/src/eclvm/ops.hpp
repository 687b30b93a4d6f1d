#pragma once
// The opcode table of the ECL machine: one handler per opcode, filled by the module of each
// instruction family, and the native callback entry that the run and op 136 call.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "yvex_core/eclvm.hpp"
#include "yvex_formats/ecl.hpp"

namespace yvex_core::eclvm {

// How an instruction handler hands control back to the run.
enum class Flow : std::uint8_t {
  Next,       // offset += size; go on
  Continue,   // the handler set the offset itself; go on from there
  Stop,       // end the instruction loop for this frame
  Delete,     // the run returns 1 at once
  EndThread,  // the run returns 2 at once
};

using Insn = yvex_formats::EclInstruction;
using OpHandler = Flow (*)(EclContext& ctx, EclVm& vm, const Insn& in);
using NativeCallback = void (*)(EclContext& ctx, EclVm& vm, std::int32_t id, std::int32_t arg);
// Applies a stored bullet-pattern instruction again (the enemy's automatic fire); `vm` is the
// enemy's main thread, whose variables the instruction may read.
using RefireHandler = void (*)(EclContext& ctx, EclVm& vm, std::span<const std::uint8_t> insn);

inline constexpr std::size_t kOpcodeCount = 185;

struct OpTable {
  std::array<OpHandler, kOpcodeCount> ops{};  // empty: skipped like an unassigned opcode
  NativeCallback native = nullptr;
  RefireHandler refire = nullptr;
};

// The bytes of a bullet-pattern instruction that firing it reads: its fields end at byte 44 and
// read 0 past the instruction's end, so a copy of its first 44 bytes fires the same pattern.
struct PatternInsnBytes {
  std::array<std::uint8_t, 44> bytes{};
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};
inline PatternInsnBytes pattern_insn_bytes(std::span<const std::uint8_t> insn) {
  PatternInsnBytes out;
  out.size = std::min(insn.size(), out.bytes.size());
  std::copy_n(insn.begin(), out.size, out.bytes.begin());
  return out;
}

// Built once from the families' fill functions.
const OpTable& op_table();

void fill_flow_ops(OpTable& table);    // control flow
void fill_var_ops(OpTable& table);     // variables, math, interpolation
void fill_motion_ops(OpTable& table);  // movement
void fill_laser_ops(OpTable& table);   // lasers
void fill_bullet_ops(OpTable& table);  // bullet patterns, auto-fire, cancels
void fill_spell_ops(OpTable& table);   // spell cards, bosses, phases
void fill_enemy_state_ops(OpTable& table);  // sprites, flags, drops, effects, children, signals

// A jump of the thread: the clock restarts at `time`, the next instruction is `delta` bytes
// from this one's start.
inline void jump_thread(EclVm& vm, const Insn& in, std::int32_t time, std::int32_t delta) {
  vm.frame.clock = FrameClock{-999, 0.0f, time};
  vm.frame.offset = in.offset + static_cast<std::uint64_t>(static_cast<std::int64_t>(delta));
}

// The interrupt service of the run's start, also run by op 125.
void service_interrupts(EclContext& ctx, EclVm& vm);
// Steps the frame's active interpolation channels once (after the native callback).
void update_channels(EclContext& ctx, EclVm& vm);

}  // namespace yvex_core::eclvm
