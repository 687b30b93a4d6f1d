// The ECL machine's run: interrupt service, the instruction loop with its waits and
// difficulty masks, the after-loop steps and the thread's clock.
#include <optional>

#include "eclvm/arith.hpp"
#include "eclvm/ops.hpp"
#include "eclvm/vars.hpp"
#include "script_relation.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/enemy.hpp"

namespace yvex_core {

using eclvm::Flow;

std::uint32_t push_frame(EclVm& vm, std::int32_t depth, const EclFrame& frame) {
  if (vm.call_stack.size() < kEclStackDepth) vm.call_stack.resize(kEclStackDepth);
  const std::int32_t at = depth < 0 ? 0 : (depth > 15 ? 15 : depth);
  vm.call_stack[static_cast<std::size_t>(at)] = frame;
  const std::int64_t next = static_cast<std::int64_t>(depth) + 1;
  return static_cast<std::uint32_t>(next > 15 ? 15 : (next < 0 ? 0 : next));
}

namespace {
bool sub_in_table(const EnemyManager& m, std::int32_t sub) {
  return sub >= 0 && static_cast<std::size_t>(sub) < ecl_sub_count(m);
}

void enter_sub(const EnemyManager& m, EclFrame& f, std::int32_t sub) {
  f.offset = m.ecl_file->subs[static_cast<std::size_t>(sub)];
  f.clock = kFreshClock;
  f.wait = kFreshClock;
  f.sub = sub;
}
}  // namespace

void call_sub(EnemyManager& m, std::uint32_t enemy_flags, EclVm& vm, std::uint64_t return_offset, std::int32_t sub) {
  vm.frame.offset = return_offset;
  if (!(enemy_flags & enemy_flag::kNoCallFrames)) {
    vm.depth = push_frame(vm, static_cast<std::int32_t>(vm.depth), vm.frame);
  }
  if (sub_in_table(m, sub)) enter_sub(m, vm.frame, sub);
  for (std::size_t i = 0; i < 8; ++i) vm.frame.locals[22 + i] = m.ecl_globals[i];
}

EclVm new_ecl_thread(const EnemyManager& m, std::int32_t sub, const std::array<std::uint32_t, kEclLocals>& locals) {
  EclVm vm;
  if (sub_in_table(m, sub)) enter_sub(m, vm.frame, sub);
  vm.frame.locals = locals;
  return vm;
}

void start_ecl_sub(const EnemyManager& m, EclVm& vm, std::int32_t sub) {
  if (sub_in_table(m, sub)) enter_sub(m, vm.frame, sub);
}

namespace eclvm {

namespace {
std::uint16_t size_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  const auto in = yvex_formats::read_ecl_instruction(bytes, offset);
  return in ? in->size : 0;
}

OpTable build_table() {
  OpTable t;
  fill_flow_ops(t);
  fill_var_ops(t);
  fill_motion_ops(t);
  fill_laser_ops(t);
  fill_enemy_state_ops(t);
  fill_bullet_ops(t);
  fill_spell_ops(t);
  fill_laser_ops(t);
  t.native = run_native_callback;
  t.refire = apply_bullet_pattern_insn;
  return t;
}
}  // namespace

const OpTable& op_table() {
  static const OpTable table = build_table();
  return table;
}

// While an extra thread runs, the saved frame and the restarted sub are the main thread's,
// but the skip and the push land on the running thread: the game's scripts may rely on that
// split, so it is kept as the game has it.
void service_interrupts(EclContext& ctx, EclVm& vm) {
  Enemy& e = ctx.enemy;
  while (e.pending_interrupt >= 0) {
    const std::int32_t n = e.pending_interrupt;
    e.pending_interrupt = -1;
    const std::int32_t s = n <= 31 ? e.interrupt_subs[static_cast<std::size_t>(n)] : 0;
    vm.frame.offset += size_at(ecl_bytes(ctx), vm.frame.offset);
    EclVm& main = e.thread_running ? e.ecl : vm;
    const EclFrame saved = main.frame;
    if (e.flags & enemy_flag::kNoCallFrames) {
      vm.depth = vm.depth + 1 > 15 ? 15 : vm.depth + 1;
    } else {
      vm.depth = push_frame(vm, static_cast<std::int32_t>(vm.depth), saved);
    }
    if (sub_in_table(ctx.manager, s)) enter_sub(ctx.manager, main.frame, s);
    ctx.offset_at_entry = vm.frame.offset;
  }
}

}  // namespace eclvm

namespace {
// The difficulty bits an instruction's mask must hold.
std::uint8_t difficulty_bits(const EnemyManager& m, const Enemy& e) {
  const std::int32_t d = m.difficulty;
  const std::uint8_t base = d >= 4 ? 0x0F : static_cast<std::uint8_t>(1u << (static_cast<std::uint32_t>(d) & 7u));
  return static_cast<std::uint8_t>(base | e.extra_difficulty_bits);
}

// The integer instructions the scripts' loops and counters are made of, when every operand is
// a literal or one of the thread's locals I0..I7 and all four argument words lie in the file:
// run here, without the handler call and the general variable walk. Anything else (another
// variable, a result written into the script) is left to the handler, which computes the same
// in general; nothing read here draws a number or changes state, so handing over is clean, and
// nothing written here is the position, the script or the difficulty.
std::optional<Flow> run_plain(std::span<const std::uint8_t> bytes, EclVm& vm, const eclvm::Insn& in) {
  const std::uint64_t at = std::uint64_t{in.offset} + 12;
  if (at + 16 > bytes.size()) return std::nullopt;
  const auto word = [&](std::uint32_t i) {
    return static_cast<std::int32_t>(yvex_formats::ecl_detail::le32(bytes, at + 4ull * i));
  };
  const auto arg = [&](std::uint32_t i, std::int32_t& out) {
    out = word(i);
    if (((in.param_mask >> i) & 1u) == 0) return true;
    const std::uint32_t* local = eclvm::int_local(vm, out);
    if (local) out = static_cast<std::int32_t>(*local);
    return local != nullptr;
  };
  const auto dest = [&]() { return (in.param_mask & 1u) != 0 ? eclvm::int_local(vm, word(0)) : nullptr; };
  const std::uint16_t op = in.opcode;
  std::int32_t a = 0, b = 0;
  if (op == 6) {
    std::uint32_t* d = dest();
    if (!d || !arg(1, a)) return std::nullopt;
    *d = static_cast<std::uint32_t>(a);
    return Flow::Next;
  }
  if (op >= 10 && op <= 14) {
    std::uint32_t* d = dest();
    if (!d || !arg(1, a)) return std::nullopt;
    *d = static_cast<std::uint32_t>(eclvm::int_op(op - 10u, static_cast<std::int32_t>(*d), a));
    return Flow::Next;
  }
  if (op >= 20 && op <= 24) {
    std::uint32_t* d = dest();
    if (!d || !arg(1, a) || !arg(2, b)) return std::nullopt;
    *d = static_cast<std::uint32_t>(eclvm::int_op(op - 20u, a, b));
    return Flow::Next;
  }
  std::uint32_t time_arg = 0;
  if (op >= 40 && op <= 51 && (op & 1u) == 0) {
    if (!arg(0, a) || !arg(1, b)) return std::nullopt;
    if (!script_relation((op - 40u) / 2, a, b)) return Flow::Next;
    time_arg = 2;
  } else if (op != 4) {
    return std::nullopt;
  }
  std::int32_t time = 0, delta = 0;
  if (!arg(time_arg, time) || !arg(time_arg + 1, delta)) return std::nullopt;
  eclvm::jump_thread(vm, in, time, delta);
  return Flow::Continue;
}

void hold_back(EclVm& vm, const AnmManager& anm) {
  count_down_clock(vm.frame.wait, anm.time_scale, anm.extra_step != 0);
  count_down_clock(vm.frame.clock, anm.time_scale, anm.extra_step != 0);
}
}  // namespace

std::uint8_t run_ecl_vm(EclContext& ctx, EclVm& vm) {
  const eclvm::OpTable& table = eclvm::op_table();
  Enemy& e = ctx.enemy;
  ctx.offset_at_entry = vm.frame.offset;
  eclvm::service_interrupts(ctx, vm);
  // What only a handler can change (the position, the script bytes, the difficulty bits) is
  // worked out again after each handler; skipped and plain instructions leave it as it was.
  std::span<const std::uint8_t> bytes;
  std::uint8_t need = 0;
  const auto refresh = [&] {
    e.abs_pos = Vec3f{e.pos.x + e.origin.x, e.pos.y + e.origin.y, e.pos.z + e.origin.z};
    bytes = eclvm::ecl_bytes(ctx);
    need = difficulty_bits(ctx.manager, e);
  };
  refresh();
  for (std::uint32_t executed = 0;;) {
    if (vm.frame.wait.current > 0) {
      hold_back(vm, ctx.anm);
      break;
    }
    const auto in = yvex_formats::read_ecl_instruction(bytes, vm.frame.offset);
    if (!in || in->opcode == 0xFFFF || in->time != vm.frame.clock.current) break;
    if (++executed > kEclMaxInstructionsPerRun) {
      YVEX_LOG(Warn, "yvex_core::eclvm", "ecl: sub {} ran {} instructions in one frame; stopped",
               vm.frame.sub, kEclMaxInstructionsPerRun);
      break;
    }
    const eclvm::OpHandler h = in->opcode < eclvm::kOpcodeCount ? table.ops[in->opcode] : nullptr;
    if ((in->difficulty_mask & need) != need || !h) {
      vm.frame.offset += in->size;
      continue;
    }
    if (const std::optional<Flow> plain = run_plain(bytes, vm, *in)) {
      if (*plain == Flow::Next) vm.frame.offset += in->size;
      continue;
    }
    const Flow flow = h(ctx, vm, *in);
    if (flow == Flow::Stop) break;
    if (flow == Flow::Delete) return kEclRunDelete;
    if (flow == Flow::EndThread) return kEclRunThreadEnd;
    if (flow == Flow::Next) vm.frame.offset += in->size;
    refresh();
  }
  if (e.life > 0) {
    if (vm.frame.native_id >= 0 && table.native) table.native(ctx, vm, vm.frame.native_id, vm.frame.native_arg);
    eclvm::update_channels(ctx, vm);
  }
  tick_clock(vm.frame.clock, ctx.anm.time_scale);
  return kEclRunOn;
}

}  // namespace yvex_core
