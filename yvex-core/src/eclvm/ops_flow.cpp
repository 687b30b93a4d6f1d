// Control-flow instructions: waits, jumps, counted and conditional loops, calls and returns,
// interrupts, extra threads, the native callback and deleting the enemy.
#include <cmath>

#include "eclvm/ops.hpp"
#include "eclvm/vars.hpp"
#include "script_relation.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/enemy.hpp"

namespace yvex_core::eclvm {

namespace {

Flow nop(EclContext&, EclVm&, const Insn&) { return Flow::Next; }
Flow delete_enemy(EclContext&, EclVm&, const Insn&) { return Flow::Delete; }

Flow wait(EclContext& ctx, EclVm& vm, const Insn& in) {
  // The count is evaluated once, here. Nothing in this handler blocks; it leaves the wait in the
  // frame and returns Next.
  vm.frame.wait = FrameClock{-999, 0.0f, int_arg(ctx, vm, in, 0)};
  return Flow::Next;
}

// Time argument `ti` and delta argument `ti + 1`, read in that order.
Flow jump_to(EclContext& ctx, EclVm& vm, const Insn& in, std::uint32_t ti) {
  // Both arguments are read before jump_thread moves the thread, since either may be a variable
  // that depends on the current frame. Continue then tells the caller that the frame already holds
  // the place to go on from.
  const std::int32_t time = int_arg(ctx, vm, in, ti);
  const std::int32_t delta = int_arg(ctx, vm, in, ti + 1);
  jump_thread(vm, in, time, delta);
  return Flow::Continue;
}

Flow jump(EclContext& ctx, EclVm& vm, const Insn& in) { return jump_to(ctx, vm, in, 0); }

// A literal count lives in the instruction's own third argument, so it counts down inside the
// script bytes and stays at 0 for every later enemy that runs the same sub.
Flow counter_loop(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 2);
  // The count drops before it is tested and is stored even on the last pass. A count of 3 jumps
  // with 2 and then 1 stored, and falls through once it reaches 0, so the body runs three times
  // when the test sits at its end.
  const std::int32_t c = yvex::wrap_sub(read_counter(ctx, vm, static_cast<std::int32_t>(d.bits), d.is_variable), 1);
  write_int_arg(ctx, vm, in.size, in.offset, d, c);
  if (c > 0) return jump_to(ctx, vm, in, 0);
  return Flow::Next;
}

Flow conditional_jump(EclContext& ctx, EclVm& vm, const Insn& in) {
  // Opcodes 40 to 51 form six pairs, one per relation, the even one comparing ints and the odd one
  // floats. Opcodes 44 and 45 both give k = 2.
  const std::uint32_t k = (in.opcode - 40u) / 2;
  bool holds = false;
  if (in.opcode & 1) {
    // With a NaN, relations 1, 4 and 5 hold, so opcodes 43, 49 and 51 jump while 41, 45 and 47
    // fall through.
    const float a = float_arg(ctx, vm, in, 0);
    const float b = float_arg(ctx, vm, in, 1);
    // A NaN on either side compares as if the first value were the greater.
    holds = (std::isnan(a) || std::isnan(b)) ? (k == 1 || k == 4 || k == 5) : script_relation(k, a, b);
  } else {
    const std::int32_t a = int_arg(ctx, vm, in, 0);
    const std::int32_t b = int_arg(ctx, vm, in, 1);
    holds = script_relation(k, a, b);
  }
  // The jump's time and delta follow the two compared values, at arguments 2 and 3. They are
  // evaluated only when the relation holds.
  return holds ? jump_to(ctx, vm, in, 2) : Flow::Next;
}

// Sub numbers run from 0 to the count minus one. For any other number call and boss_call do
// nothing, while extra_thread still empties the slot it was given.
bool sub_valid(const EclContext& ctx, std::int32_t sub) {
  return sub >= 0 && static_cast<std::size_t>(sub) < ecl_sub_count(ctx.manager);
}

Flow call(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t sub = int_arg(ctx, vm, in, 0);
  if (!sub_valid(ctx, sub)) return Flow::Next;
  // The return offset is the end of this instruction; with its start instead, a return would run
  // the call again.
  call_sub(ctx.manager, ctx.enemy.flags, vm, in.offset + in.size, sub);
  // The entry offset has to follow the frame, because boss_call uses it to work out where a saved
  // frame resumes.
  ctx.offset_at_entry = vm.frame.offset;
  return Flow::Continue;
}

Flow ret(EclContext& ctx, EclVm& vm, const Insn&) {
  // Signed 64-bit arithmetic lets depth 0 become -1 rather than wrap to a huge unsigned value.
  // That case means there is no caller left: an extra thread ends, the main thread stops.
  const std::int64_t depth = static_cast<std::int64_t>(vm.depth) - 1;
  if (depth < 0) {
    if (ctx.enemy.thread_running) return Flow::EndThread;
    vm.depth = 0;
    return Flow::Stop;
  }
  vm.depth = static_cast<std::uint32_t>(depth);
  if (static_cast<std::size_t>(depth) >= vm.call_stack.size()) return Flow::Stop;
  // The whole frame comes back, so the caller's locals, clock and wait replace the ones the sub
  // was using. Depth 1 restores call_stack[0].
  vm.frame = vm.call_stack[static_cast<std::size_t>(depth)];
  ctx.offset_at_entry = vm.frame.offset;
  return Flow::Continue;
}

void copy_globals(EclFrame& f, const std::array<std::uint32_t, 8>& globals) {
  // The eight globals land in locals 22 to 29; global 3 goes to local 25.
  for (std::size_t i = 0; i < 8; ++i) f.locals[22 + i] = globals[i];
}

Flow boss_call(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t index = int_arg(ctx, vm, in, 0);
  const std::int32_t sub = int_arg(ctx, vm, in, 1);
  const auto slot = boss_slot(ctx, index);
  if (!slot || !sub_valid(ctx, sub)) return Flow::Next;
  const std::array<std::uint32_t, 8> globals = ctx.manager.ecl_globals;
  const auto bytes = ecl_bytes(ctx);
  // The running enemy stands outside its slot, so the general path below, which goes through the
  // slot, cannot serve the caller itself.
  if (*slot == ctx.slot) {
    // The game's own effect on the caller itself: the saved frame resumes after the
    // instruction read at the run's entry, and the thread restarts its clock here without
    // jumping to the sub. Kept as the game has it.
    const auto at_entry = yvex_formats::read_ecl_instruction(bytes, ctx.offset_at_entry);
    EclFrame saved = vm.frame;
    saved.offset = ctx.offset_at_entry + (at_entry ? at_entry->size : 0);
    if (!(ctx.enemy.flags & enemy_flag::kNoCallFrames)) {
      vm.depth = push_frame(vm, static_cast<std::int32_t>(vm.depth), saved);
    }
    vm.frame.clock = kFreshClock;
    vm.frame.wait = kFreshClock;
    vm.frame.sub = sub;
    copy_globals(vm.frame, globals);
    return Flow::Next;
  }
  Enemy& boss = *ctx.manager.enemies[*slot];
  EclVm& bvm = boss.ecl;
  const auto cur = yvex_formats::read_ecl_instruction(bytes, bvm.frame.offset);
  // The boss is moved past its current instruction before its frame is pushed, so a later return
  // does not repeat it: offset 64 with size 16 is saved as 80. An instruction that cannot be read
  // adds 0.
  bvm.frame.offset += cur ? cur->size : 0;
  if (!(boss.flags & enemy_flag::kNoCallFrames)) {
    bvm.depth = push_frame(bvm, static_cast<std::int32_t>(bvm.depth), bvm.frame);
  }
  // The push has to come before this start, which puts the boss on a new sub, and the globals are
  // copied after it so that they land in the frame the sub begins with.
  start_ecl_sub(ctx.manager, bvm, sub);
  copy_globals(bvm.frame, globals);
  return Flow::Next;
}

Flow boss_interrupt(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t index = int_arg(ctx, vm, in, 0);
  const std::int32_t n = int_arg(ctx, vm, in, 1);
  const auto slot = boss_slot(ctx, index);
  if (!slot) return Flow::Next;
  Enemy& target = *slot == ctx.slot ? ctx.enemy : *ctx.manager.enemies[*slot];
  // The number is only left pending on the target, unlike raise_interrupt, which services it at
  // once.
  target.pending_interrupt = n;
  return Flow::Next;
}

// A negative number services nothing; the thread goes on with the next instruction.
Flow raise_interrupt(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t n = int_arg(ctx, vm, in, 0);
  ctx.enemy.pending_interrupt = n;
  if (n < 0) return Flow::Next;
  service_interrupts(ctx, vm);
  return Flow::Continue;
}

Flow set_interrupt_sub(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t sub = int_arg(ctx, vm, in, 0);
  const std::int32_t n = int_arg(ctx, vm, in, 1);
  if (n >= 0 && n <= 31) ctx.enemy.interrupt_subs[static_cast<std::size_t>(n)] = sub;
  return Flow::Next;
}

Flow extra_thread(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t index = int_arg(ctx, vm, in, 0);
  const std::int32_t sub = int_arg(ctx, vm, in, 1);
  // The unsigned cast rejects negative indices and those above 3 in one test, as -1 becomes
  // 4294967295.
  if (static_cast<std::uint32_t>(index) > 3) return Flow::Next;
  Enemy& e = ctx.enemy;
  const bool self = e.thread_running && e.thread_index == static_cast<std::uint64_t>(index);
  // A thread aimed at its own slot is marked to end. The mark is taken back below only if a valid
  // sub replaces it, so an invalid sub number such as -1 clears the slot and ends the thread.
  if (self) e.kill_thread = 1;
  Box<EclVm>& place = e.extra_threads[static_cast<std::size_t>(index)];
  place.reset();
  if (sub_valid(ctx, sub)) {
    place.emplace(new_ecl_thread(ctx.manager, sub, vm.frame.locals));
    if (self) e.kill_thread = 0;
  }
  return Flow::Next;
}

Flow native_now(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t id = int_arg(ctx, vm, in, 0);
  const std::int32_t arg = int_arg(ctx, vm, in, 1);
  // The arguments are evaluated even when no callback is installed.
  if (const NativeCallback cb = op_table().native) cb(ctx, vm, id, arg);
  return Flow::Next;
}

Flow set_native(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t id = int_arg(ctx, vm, in, 0);
  const std::int32_t arg = int_arg(ctx, vm, in, 1);
  // Every negative id is stored as -1, so a reader has one value to test for none.
  vm.frame.native_id = id < 0 ? -1 : id;
  vm.frame.native_arg = arg;
  return Flow::Next;
}

Flow skip_time(EclContext& ctx, EclVm& vm, const Insn& in) {
  vm.frame.clock.current = yvex::wrap_add(vm.frame.clock.current, int_arg(ctx, vm, in, 0));
  return Flow::Next;
}

}  // namespace

void fill_flow_ops(OpTable& t) {
  for (const std::uint16_t op : {0, 3, 84, 85}) t.ops[op] = nop;
  t.ops[1] = delete_enemy;
  t.ops[2] = wait;
  t.ops[4] = jump;
  t.ops[5] = counter_loop;
  // The range must keep starting at 40 and stay in step with conditional_jump, which derives its
  // relation and operand type from the opcode.
  for (std::uint16_t op = 40; op <= 51; ++op) t.ops[op] = conditional_jump;
  t.ops[52] = call;
  t.ops[53] = ret;
  t.ops[88] = boss_call;
  t.ops[89] = boss_interrupt;
  t.ops[125] = raise_interrupt;
  t.ops[126] = set_interrupt_sub;
  t.ops[135] = extra_thread;
  t.ops[136] = native_now;
  t.ops[137] = set_native;
  t.ops[146] = skip_time;
}

}  // namespace yvex_core::eclvm
