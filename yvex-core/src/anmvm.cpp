// The sprite-script machine: one frame of a VM, its interrupts, channels and instructions; its
// start, reset and empty state; and the sprite matrix.
#include "yvex_core/anmvm.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/game.hpp"
#include "script_relation.hpp"

namespace yvex_core {

namespace {

constexpr const char* kLog = "yvex_core::anmvm";
constexpr std::uint16_t kEndMarker = 0xFFFF;
// A clock hold or wait countdown borrows at most this many whole frames in one go; a sane game
// speed borrows one, and the cap keeps an absurd speed from spinning.
constexpr int kMaxBorrow = 64;

// The clock hold of `hold_anm_clock`, inline for the frames of waiting sprites.
[[gnu::always_inline]] inline void hold_clock(FrameClock& clock, float speed, bool extra_step) {
  // The extra step takes back one whole frame on top of the speed hold below, so at full speed
  // with an extra step the clock loses two frames. Zeroing the fraction drops any part-frame
  // first.
  if (extra_step) {
    clock.current = yvex::wrap_sub(clock.current, 1);
    clock.fraction = 0;
  }
  // Close to full speed the hold is exactly one frame, and neither previous nor fraction is
  // written. Slower or odd speeds go through the fractional path.
  if (speed > 0.99f) {
    clock.current = yvex::wrap_sub(clock.current, 1);
    return;
  }
  clock.previous = clock.current;
  // A hold smaller than a frame is borrowed from the whole count. With current 10, fraction 0 and
  // speed 0.5, the fraction falls to -0.5, one borrow makes it 0.5 and current becomes 9, so 10.0
  // turns into 9.5.
  clock.fraction -= speed;
  for (int k = 0; k < kMaxBorrow && clock.fraction < 0; ++k) {
    clock.fraction += 1.0f;
    clock.current = yvex::wrap_sub(clock.current, 1);
  }
}

// These values index ease, channel_clocks and channel_ends alike, and advance_motion steps them in
// this order. apply_channel handles kChScale in its default branch, so a new value needs its own
// case there.
enum Channel : std::size_t { kChPos = 0, kChRgb = 1, kChAlpha = 2, kChRotation = 3, kChScale = 4, kChRgb2 = 5, kChAlpha2 = 6 };

// The copy avoids an unaligned or type-punned read, since script bytes have no promised alignment.
// The caller has to check that four bytes are there.
std::uint32_t read_u32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t read_u16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
// Script arguments are plain 32-bit words, so a float argument is the same word seen as a float,
// with no numeric conversion.
float as_f32(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
std::uint32_t f32_bits(float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

std::uint8_t byte_of(std::uint32_t c, int shift) { return static_cast<std::uint8_t>(c >> shift); }
// Replaces one byte of a packed colour and leaves the other three alone. The new value keeps its
// low eight bits instead of being clamped: 256 becomes 0 and -1 becomes 255.
std::uint32_t with_byte(std::uint32_t c, int shift, std::uint32_t b) {
  return (c & ~(0xFFu << shift)) | ((b & 0xFFu) << shift);
}
// Bit positions within a colour word: 0x80FF0000 is pure red with alpha 0x80.
constexpr int kBlue = 0, kGreen = 8, kRed = 16, kAlpha = 24;

std::uint32_t with_rgb(std::uint32_t c, std::int32_t r, std::int32_t g, std::int32_t b) {
  c = with_byte(c, kRed, static_cast<std::uint32_t>(r));
  c = with_byte(c, kGreen, static_cast<std::uint32_t>(g));
  return with_byte(c, kBlue, static_cast<std::uint32_t>(b));
}

// The decoded header of the instruction at an offset, when it and min(n, 8) arguments fit.
struct Instr {
  std::uint32_t offset = 0;
  std::uint16_t opcode = 0;
  std::uint16_t size = 0;
  std::int16_t time = 0;
  // Bit i says that argument i may name a variable; with the bit clear the argument is a literal.
  std::uint8_t mask = 0;
  std::uint32_t args = 0;  // argument count
};

bool decode(std::span<const std::uint8_t> code, std::uint64_t offset, Instr& out) {
  // The first test keeps the subtraction from wrapping when the offset lies past the end, as it
  // can after a jump. The second makes sure that the 8-byte header can be read.
  if (offset > code.size() || code.size() - offset < 8) return false;
  const std::uint8_t* p = code.data() + offset;
  out.offset = static_cast<std::uint32_t>(offset);
  out.opcode = read_u16(p);
  out.size = read_u16(p + 2);
  out.time = static_cast<std::int16_t>(read_u16(p + 4));
  out.mask = p[6];
  // The size counts the header too, so a size of 20 gives (20 - 8) / 4 = 3 arguments. A size below
  // 8 counts as none, which keeps the unsigned subtraction from wrapping.
  out.args = out.size < 8 ? 0 : (out.size - 8u) / 4u;
  // At most eight arguments are checked here. Exec::raw repeats the bounds check for each read,
  // which covers any later ones.
  const std::uint64_t need = 8ull + 4ull * std::min<std::uint32_t>(out.args, 8);
  return code.size() - offset >= need;
}

// One instruction's execution context.
struct Exec {
  AnmVm& vm;
  AnmManager& anm;
  GameRng& rng;
  // A view of the script bytes. write_script points it at the written code again, so later reads
  // in the same instruction see the change.
  std::span<const std::uint8_t> code;
  Instr in;

  // An argument that the instruction lacks, or that runs past the end of the script, reads as 0.
  // Instructions with optional arguments, such as the arithmetic ones, can therefore ask for more
  // than they hold.
  std::uint32_t raw(std::uint32_t i) const {
    if (i >= in.args) return 0;
    const std::uint64_t at = in.offset + 8ull + 4ull * i;
    if (at + 4 > code.size()) return 0;
    return read_u32(code.data() + at);
  }
  // The mask has eight bits, so arguments from index 8 on are taken as literals.
  bool var_bit(std::uint32_t i) const { return i < 8 && ((in.mask >> i) & 1u) != 0; }

  // The variable a script id names (id − 10000 in 0..9), as an integer or a float.
  std::int32_t int_var(std::int64_t k) const {
    if (k <= 3) return vm.int_vars[static_cast<std::size_t>(k)];
    if (k <= 7) return yvex::f32_to_i32(vm.float_vars[static_cast<std::size_t>(k - 4)]);
    return vm.int_vars[static_cast<std::size_t>(k - 4)];
  }
  float float_var(std::int64_t k) const {
    if (k <= 3) return static_cast<float>(vm.int_vars[static_cast<std::size_t>(k)]);
    if (k <= 7) return vm.float_vars[static_cast<std::size_t>(k - 4)];
    return static_cast<float>(vm.int_vars[static_cast<std::size_t>(k - 4)]);
  }

  // Reads argument n as an integer, going through a variable if the mask allows it. With the bit
  // set, 10005 yields float_vars[1] as an integer, while 10010 names no variable and stays the
  // number 10010.
  std::int32_t i(std::uint32_t n) const {
    const auto v = static_cast<std::int32_t>(raw(n));
    if (var_bit(n)) {
      const std::int64_t k = static_cast<std::int64_t>(v) - 10000;  // wide: v may be near −2³¹
      if (k >= 0 && k <= 9) return int_var(k);
    }
    return v;
  }
  // The same lookup for a float argument, where the id itself is stored as a float: 10004.0 with
  // its bit set yields float_vars[0], and 10000.0 yields int_vars[0] converted to float.
  float f(std::uint32_t n) const {
    const float v = as_f32(raw(n));
    if (var_bit(n)) {
      const std::int64_t k = static_cast<std::int64_t>(yvex::f32_to_i32(v)) - 10000;
      if (k >= 0 && k <= 9) return float_var(k);
    }
    return v;
  }
  Vec3f v3(std::uint32_t n) const { return Vec3f{f(n), f(n + 1), f(n + 2)}; }

  // Destination of an integer instruction: I0..I3, I4, I5 when named; else the script.
  std::int32_t* int_dest() {
    if (!var_bit(0)) return nullptr;
    const std::int64_t k = static_cast<std::int64_t>(static_cast<std::int32_t>(raw(0))) - 10000;
    if (k >= 0 && k <= 3) return &vm.int_vars[static_cast<std::size_t>(k)];
    if (k == 8 || k == 9) return &vm.int_vars[static_cast<std::size_t>(k - 4)];
    return nullptr;
  }
  // Float results have just the ids 10004 to 10007 as destinations. For any other argument the
  // null result sends store_float to the script itself.
  float* float_dest() {
    if (!var_bit(0)) return nullptr;
    const std::int64_t k = static_cast<std::int64_t>(yvex::f32_to_i32(as_f32(raw(0)))) - 10000;
    if (k >= 4 && k <= 7) return &vm.float_vars[static_cast<std::size_t>(k - 4)];
    return nullptr;
  }
  // The old value of the destination, for instructions that update in place. Without a variable it
  // is the literal word in argument 0, the same place store_int writes to, so a counter can live
  // in the script.
  std::int32_t int_dest_value() {
    const std::int32_t* d = int_dest();
    return d ? *d : static_cast<std::int32_t>(raw(0));
  }
  float float_dest_value() {
    const float* d = float_dest();
    return d ? *d : as_f32(raw(0));
  }
  // A result that is not a variable goes into argument 0 of this instruction in the script.
  void write_script(std::uint32_t bits) {
    if (!vm.script) return;
    std::vector<std::uint8_t>* c = script_code_mut(anm, vm.script->slot, vm.script->script);
    // The 12 bytes are the 8-byte header plus the first argument. If the code is not found or is
    // too short, the result is dropped and the script stays as it was.
    if (!c || c->size() < in.offset + 12ull) return;
    std::memcpy(c->data() + in.offset + 8, &bits, 4);
    code = std::span<const std::uint8_t>(*c);
  }
  void store_int(std::int32_t v) {
    if (std::int32_t* d = int_dest()) {
      *d = v;
    } else {
      write_script(static_cast<std::uint32_t>(v));
    }
  }
  void store_float(float v) {
    if (float* d = float_dest()) {
      *d = v;
    } else {
      write_script(f32_bits(v));
    }
  }
};

// A texture offset moved by d and brought back into [0, 1) by one step at most.
void scroll(float& w, float d) {
  // A single step is enough while the speed stays below one texture per frame: 0.9 + 0.2 becomes
  // about 0.1. From 0.5 a move of 2.0 leaves 1.5, still out of range, and the next call takes off
  // another whole step.
  w += d;
  if (w >= 1.0f) {
    w -= 1.0f;
  } else if (w < 0.0f) {
    w += 1.0f;
  }
}

void restart_time(AnmVm& vm, std::int32_t t) { vm.time = restarted_clock(t); }

// Arms a channel: the elapsed clock starts afresh and the end clock holds the duration.
// advance_motion skips a channel whose end clock reads below 1, so such a duration moves nothing
// and does not jump to the target.
void start_channel(AnmVm& vm, std::size_t c, std::int32_t duration, std::uint8_t mode) {
  vm.ease[c] = mode;
  vm.channel_clocks[c] = kFreshClock;
  vm.channel_ends[c] = restarted_clock(duration);
}

// The flag is looked up again on each step of a move, not just at its start. If op 24 changes it
// midway, the remaining steps write to the other vector.
Vec3f& position_target(AnmVm& vm) { return (vm.flags & anm_flag::kPosOffset) ? vm.pos_offset : vm.pos; }

void start_position(AnmVm& vm, Vec3f to, std::int32_t duration, std::uint8_t mode) {
  vm.pos_from = position_target(vm);
  vm.pos_to = to;
  start_channel(vm, kChPos, duration, mode);
}

void start_rgb(AnmVm& vm, bool second, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t duration,
               std::uint8_t mode) {
  const std::uint32_t now = second ? vm.colour2 : vm.colour;
  std::uint32_t& from = second ? vm.colour2_from : vm.colour_from;
  std::uint32_t& to = second ? vm.colour2_to : vm.colour_to;
  // Colour and alpha fades share the from and to words but run on separate channels. Keeping the
  // top byte here lets an alpha fade already under way go on undisturbed; start_alpha keeps the
  // lower three for the same reason.
  from = (from & 0xFF000000u) | (now & 0x00FFFFFFu);
  to = with_rgb(to, r, g, b);
  start_channel(vm, second ? kChRgb2 : kChRgb, duration, mode);
}

void start_alpha(AnmVm& vm, bool second, std::int32_t alpha, std::int32_t duration, std::uint8_t mode) {
  const std::uint32_t now = second ? vm.colour2 : vm.colour;
  std::uint32_t& from = second ? vm.colour2_from : vm.colour_from;
  std::uint32_t& to = second ? vm.colour2_to : vm.colour_to;
  from = with_byte(from, kAlpha, now >> 24);
  to = with_byte(to, kAlpha, static_cast<std::uint32_t>(alpha));
  start_channel(vm, second ? kChAlpha2 : kChAlpha, duration, mode);
}

// Operations 0 to 5 work on the old destination value d and argument a, while the rest combine a
// and b and ignore d. Additions, subtractions and products wrap on overflow instead of being
// undefined.
std::int32_t int_arith(std::uint32_t op, std::int32_t d, std::int32_t a, std::int32_t b) {
  const auto div = [](std::int32_t x, std::int32_t y) -> std::int32_t {
    // Division by zero and INT32_MIN / -1 are undefined in C++ and can trap, so both give 0.
    if (y == 0 || (x == INT32_MIN && y == -1)) return 0;
    return x / y;
  };
  const auto rem = [](std::int32_t x, std::int32_t y) -> std::int32_t {
    // The remainder by -1 is 0 for every integer, and answering it here avoids the overflow of
    // INT32_MIN % -1.
    if (y == 0 || y == -1) return 0;
    return x % y;
  };
  switch (op) {
    case 0: return a;
    case 1: return yvex::wrap_add(d, a);
    case 2: return yvex::wrap_sub(d, a);
    case 3: return yvex::wrap_mul(d, a);
    case 4: return div(d, a);
    case 5: return rem(d, a);
    case 6: return yvex::wrap_add(a, b);
    case 7: return yvex::wrap_sub(a, b);
    case 8: return yvex::wrap_mul(a, b);
    case 9: return div(a, b);
    default: return rem(a, b);
  }
}

// Numbered like int_arith. There is no guard on the divisor: floating-point division by zero gives
// an infinity or NaN, which is stored as the result.
float float_arith(std::uint32_t op, float d, float a, float b) {
  switch (op) {
    case 0: return a;
    case 1: return d + a;
    case 2: return d - a;
    case 3: return d * a;
    case 4: return d / a;
    case 5: return std::fmod(d, a);
    case 6: return a + b;
    case 7: return a - b;
    case 8: return a * b;
    case 9: return a / b;
    default: return std::fmod(a, b);
  }
}

// The countdown of op 79 after its start: the clock goes back one frame at the game speed.
std::int32_t count_down(FrameClock& c, float s, bool extra_step) {
  count_down_clock(c, s, extra_step);
  return c.current;
}

// The interrupt label of number n: the first label n, else the last label −1.
std::optional<Instr> find_label(std::span<const std::uint8_t> code, std::int32_t n) {
  std::optional<Instr> any;
  std::uint64_t at = 0;
  Instr in;
  // A size of 0 ends the search, because it would not move the offset and the loop would spin on
  // the same instruction.
  while (decode(code, at, in) && in.opcode != kEndMarker && in.size != 0) {
    if (in.opcode == 21) {
      const std::int32_t label = in.args > 0 ? static_cast<std::int32_t>(read_u32(code.data() + at + 8)) : 0;
      if (label == n) return in;
      // Later -1 labels overwrite earlier ones, and the scan goes on because an exact match
      // further down still takes precedence.
      if (label == -1) any = in;
    }
    at += in.size;
  }
  return any;
}

// The view is empty when the VM has no script or its code is not found. decode then fails on it,
// which makes run_instructions stop the VM.
std::span<const std::uint8_t> script_span(const AnmManager& anm, const AnmVm& vm) {
  if (!vm.script) return {};
  const auto* c = anm_script_code(anm, vm.script->slot, vm.script->script);
  if (!c) return {};
  return std::span<const std::uint8_t>(*c);
}

// Step 2: a pending interrupt. False when no label took it (the frame runs no instruction).
bool service_interrupt(AnmVm& vm, AnmManager& anm) {
  const std::int32_t n = vm.pending_interrupt;
  // The request is cleared before the search, so an interrupt with no matching label is dropped
  // and not tried again on the next frame.
  vm.pending_interrupt = 0;
  vm.flags &= ~anm_flag::kWaitInterrupt;
  const auto code = script_span(anm, vm);
  const std::optional<Instr> label = find_label(code, n);
  if (!label) {
    // advance_motion still ticks the clock this frame. Holding it first keeps the script from
    // moving on in time while it ran no instruction.
    hold_anm_clock(vm.time, anm.time_scale, anm.extra_step != 0);
    return false;
  }
  // There is one saved place, not a stack: a second interrupt taken before op 89 overwrites the
  // first. For a VM parked on a wait, the saved ip is the wait itself, so returning parks it there
  // again.
  vm.saved_time = vm.time;
  vm.has_return = 1;
  vm.return_ip = vm.ip;
  vm.ip = label->offset + label->size;
  Instr next;
  // The clock takes the time of the instruction after the label, so that this one is due at once
  // whatever the clock read before. If none can be decoded there, the time is 0 and the run loop
  // then stops the VM.
  restart_time(vm, decode(code, vm.ip, next) ? next.time : 0);
  vm.flags |= anm_flag::kVisible;
  return true;
}

enum class Flow : std::uint8_t { Next, Jumped, Park, Ended };

// Ops 20 and 23: the VM stays on the instruction, its clock held, until an interrupt comes.
Flow wait_for_interrupt(AnmVm& vm, AnmManager& anm, std::uint16_t op) {
  // Op 23 hides the sprite while it waits; service_interrupt shows it again once a label is taken.
  if (op == 23) vm.flags &= ~anm_flag::kVisible;
  if (vm.pending_interrupt != 0) return service_interrupt(vm, anm) ? Flow::Jumped : Flow::Park;
  vm.flags |= anm_flag::kWaitInterrupt;
  hold_anm_clock(vm.time, anm.time_scale, anm.extra_step != 0);
  return Flow::Park;
}

// Executes one instruction. `Next` advances past it, `Jumped` continues at the new ip, `Park`
// ends the frame's instructions on it, `Ended` ends the frame and the VM.
Flow execute(Exec& x) {
  AnmVm& vm = x.vm;
  const float s = x.anm.time_scale;
  const std::uint16_t op = x.in.opcode;
  switch (op) {
    case 0: return Flow::Next;
    case 1:
    case kEndMarker:
      vm.flags &= ~anm_flag::kVisible;
      vm.running = 0;
      return Flow::Ended;
    // Unlike op 1, this leaves the visible flag alone, so the last picture can stay on screen
    // while the script is over.
    case 2:
      vm.running = 0;
      return Flow::Ended;
    case 3: {
      vm.flags |= anm_flag::kVisible;
      // An index that finds no sprite leaves the old one in place; the visible flag and the sprite
      // time are set either way.
      set_vm_sprite(x.anm, vm, x.i(0));
      vm.sprite_time = static_cast<std::uint32_t>(vm.time.current);
      return Flow::Next;
    }
    case 4:
      restart_time(vm, x.i(1));
      vm.ip = static_cast<std::uint32_t>(x.i(0));
      return Flow::Jumped;
    case 5: {
      // The target and time are read before the counter is stored, since the store can change a
      // variable they name. A counter of 3 stores 2 and jumps, stores 1 and jumps, then stores 0
      // and falls through.
      const std::int32_t counter = yvex::wrap_sub(x.int_dest_value(), 1);
      const std::int32_t target = x.i(1);
      const std::int32_t t = x.i(2);
      x.store_int(counter);
      if (counter > 0) {
        restart_time(vm, t);
        vm.ip = static_cast<std::uint32_t>(target);
        return Flow::Jumped;
      }
      return Flow::Next;
    }
    case 6: position_target(vm) = x.v3(0); return Flow::Next;
    case 7:
      vm.scale = Vec2f{x.f(0), x.f(1)};
      vm.flags |= anm_flag::kScaleChanged;
      return Flow::Next;
    case 8: vm.colour = with_byte(vm.colour, kAlpha, static_cast<std::uint32_t>(x.i(0))); return Flow::Next;
    case 85: vm.colour2 = with_byte(vm.colour2, kAlpha, static_cast<std::uint32_t>(x.i(0))); return Flow::Next;
    case 9: vm.colour = with_rgb(vm.colour, x.i(0), x.i(1), x.i(2)); return Flow::Next;
    case 84: vm.colour2 = with_rgb(vm.colour2, x.i(0), x.i(1), x.i(2)); return Flow::Next;
    case 10:
      // Flipping the sign and toggling the flag go together, so running the op twice restores
      // both.
      vm.scale.x = -vm.scale.x;
      vm.flags ^= anm_flag::kMirrorX;
      vm.flags |= anm_flag::kScaleChanged;
      return Flow::Next;
    case 11:
      vm.scale.y = -vm.scale.y;
      vm.flags ^= anm_flag::kMirrorY;
      vm.flags |= anm_flag::kScaleChanged;
      return Flow::Next;
    case 12:
      vm.rotation = x.v3(0);
      vm.flags |= anm_flag::kRotationChanged;
      return Flow::Next;
    case 13:
      vm.angular_speed = x.v3(0);
      vm.flags |= anm_flag::kRotationChanged;
      return Flow::Next;
    case 14: vm.scale_speed = Vec2f{x.f(0), x.f(1)}; return Flow::Next;
    case 15: start_alpha(vm, false, x.i(0), x.i(1), 0); return Flow::Next;
    case 16:
      // Any nonzero argument selects blend value 1 here, while op 82 stores the low two bits and
      // can reach values 0 to 3.
      vm.flags = (vm.flags & ~anm_flag::kBlendMask) | ((x.i(0) != 0 ? 1u : 0u) << anm_flag::kBlendShift);
      return Flow::Next;
    case 82:
      vm.flags = (vm.flags & ~anm_flag::kBlendMask) | ((static_cast<std::uint32_t>(x.i(0)) & 3u) << anm_flag::kBlendShift);
      return Flow::Next;
    case 17: start_position(vm, x.v3(0), x.i(3), 0); return Flow::Next;
    case 18: start_position(vm, x.v3(0), x.i(3), 4); return Flow::Next;
    case 19: start_position(vm, x.v3(0), x.i(3), 6); return Flow::Next;
    case 20:
    case 23: return wait_for_interrupt(vm, x.anm, op);
    case 21: return Flow::Next;
    case 22: vm.flags |= anm_flag::kAnchorX | anm_flag::kAnchorY; return Flow::Next;
    case 24:
      vm.flags = (vm.flags & ~anm_flag::kPosOffset) | ((x.i(0) & 1) != 0 ? anm_flag::kPosOffset : 0u);
      return Flow::Next;
    case 25: vm.user_word = static_cast<std::uint16_t>(x.i(0)); return Flow::Next;
    case 26:
    case 27: {
      scroll(op == 26 ? vm.uv_offset.x : vm.uv_offset.y, x.f(0));
      return Flow::Next;
    }
    case 28:
      vm.flags = (vm.flags & ~anm_flag::kVisible) | ((x.i(0) & 1) != 0 ? anm_flag::kVisible : 0u);
      return Flow::Next;
    case 29:
      vm.scale_from = vm.scale;
      vm.scale_to = Vec2f{x.f(0), x.f(1)};
      start_channel(vm, kChScale, x.i(2), 0);
      return Flow::Next;
    case 30:
      vm.flags = (vm.flags & ~anm_flag::kNoQuadFlag) | ((x.i(0) & 1) != 0 ? anm_flag::kNoQuadFlag : 0u);
      return Flow::Next;
    case 31:
      vm.flags = (vm.flags & ~anm_flag::kUseCamera) | ((x.i(0) & 1) != 0 ? anm_flag::kUseCamera : 0u);
      return Flow::Next;
    // Here the duration and ease mode come first and the target starts at argument 2. Ops 17 to 19
    // put the target first and have a fixed ease mode.
    case 32: start_position(vm, x.v3(2), x.i(0), static_cast<std::uint8_t>(x.i(1))); return Flow::Next;
    case 33:
    case 86:
      start_rgb(vm, op == 86, x.i(2), x.i(3), x.i(4), x.i(0), static_cast<std::uint8_t>(x.i(1)));
      return Flow::Next;
    case 34:
    case 87: start_alpha(vm, op == 87, x.i(2), x.i(0), static_cast<std::uint8_t>(x.i(1))); return Flow::Next;
    case 35:
      vm.rotation_from = vm.rotation;
      vm.rotation_to = x.v3(2);
      start_channel(vm, kChRotation, x.i(0), static_cast<std::uint8_t>(x.i(1)));
      vm.flags |= anm_flag::kRotationChanged;
      return Flow::Next;
    case 36:
      vm.scale_from = vm.scale;
      vm.scale_to = Vec2f{x.f(2), x.f(3)};
      start_channel(vm, kChScale, x.i(0), static_cast<std::uint8_t>(x.i(1)));
      vm.flags |= anm_flag::kScaleChanged;
      return Flow::Next;
    case 59: {
      const std::int32_t n = x.i(1);
      std::uint32_t r = 0;
      // With n equal to 0 no number is drawn, which avoids a modulo by zero and leaves the
      // generator where it was. Anything that must replay identically depends on the count of
      // draws.
      if (n != 0) r = rng_next_u32(x.rng) % static_cast<std::uint32_t>(n);
      x.store_int(static_cast<std::int32_t>(r));
      return Flow::Next;
    }
    case 60: {
      const float v = x.f(1);
      // The factor lies in 0 to 1 with both ends possible: draws close to 2^32 round up to 2^32
      // when converted to float, which gives exactly 1.
      const float unit = static_cast<float>(rng_next_u32(x.rng)) * 0x1p-32f;
      x.store_float(v * unit);
      return Flow::Next;
    }
    case 61:
    case 62:
    case 63:
    case 64:
    case 65: {
      const double a = static_cast<double>(x.f(1));
      double r = 0;
      switch (op) {
        case 61: r = std::sin(a); break;
        case 62: r = std::cos(a); break;
        case 63: r = std::tan(a); break;
        case 64: r = std::acos(a); break;
        default: r = std::atan(a); break;
      }
      x.store_float(static_cast<float>(r));
      return Flow::Next;
    }
    case 66: x.store_float(wrap_angle(x.float_dest_value())); return Flow::Next;
    case 79: {
      std::int32_t n;
      // A zero clock means that the wait has not begun. At full speed a count of 3 parks the VM
      // with 3, 2 and 1 left, then reaches 0 on the fourth visit and goes on. A count below 1 does
      // not park at all.
      if (vm.wait_clock.current == 0) {
        n = x.i(0);
        vm.wait_clock = restarted_clock(n);
      } else {
        n = count_down(vm.wait_clock, s, x.anm.extra_step != 0);
      }
      if (n < 1) {
        // The reset is what lets the next op 79 start a count of its own.
        vm.wait_clock = kFreshClock;
        return Flow::Next;
      }
      hold_anm_clock(vm.time, s, x.anm.extra_step != 0);
      return Flow::Park;
    }
    case 80: vm.uv_speed.x = x.f(0); return Flow::Next;
    case 81: vm.uv_speed.y = x.f(0); return Flow::Next;
    // The word is taken as it stands, so the variable mask has no effect on this argument.
    case 83: vm.projection_mode = x.raw(0); return Flow::Next;
    case 88:
      vm.flags = (vm.flags & ~anm_flag::kColour2) | ((x.i(0) & 0x100) != 0 ? anm_flag::kColour2 : 0u);
      return Flow::Next;
    case 89:
      // Goes back to the ip and clock that service_interrupt saved. has_return stays set, and
      // without a recorded interrupt there is nowhere to return to, so the VM stops.
      vm.time = vm.saved_time;
      if (vm.has_return != 0) {
        vm.ip = vm.return_ip;
        return Flow::Jumped;
      }
      vm.running = 0;
      return Flow::Ended;
    default: break;
  }
  if (op >= 37 && op <= 58) {
    // Integer and float forms alternate, odd opcodes being the integer ones. Op 49 gives (49 - 37)
    // / 2 = 6, the integer a + b, and op 50 gives 6 as well, for floats.
    const std::uint32_t which = (op - 37u) / 2u;
    if ((op & 1u) != 0) {
      x.store_int(int_arith(which, x.int_dest_value(), x.i(1), x.i(2)));
    } else {
      x.store_float(float_arith(which, x.float_dest_value(), x.f(1), x.f(2)));
    }
    return Flow::Next;
  }
  if (op >= 67 && op <= 78) {
    const std::uint32_t which = (op - 67u) / 2u;
    // Arguments 0 and 1 are compared, 2 is the byte offset to jump to and 3 the clock to set
    // there. Op 71 gives (71 - 67) / 2 = 2, the third relation, on integers.
    const bool holds = (op & 1u) != 0 ? script_relation(which, x.i(0), x.i(1)) : script_relation(which, x.f(0), x.f(1));
    if (!holds) return Flow::Next;
    restart_time(vm, x.i(3));
    vm.ip = static_cast<std::uint32_t>(x.i(2));
    return Flow::Jumped;
  }
  YVEX_LOG(Warn, kLog, "anm: unknown opcode {}", op);
  return Flow::Next;
}

// The clamp keeps the result within a byte even if the eased t leaves 0 to 1. From 200 to 100 at t
// = 0.25 the result is 175.
std::uint8_t lerp_byte(std::uint32_t from, std::uint32_t to, int shift, float t) {
  const float a = static_cast<float>(byte_of(from, shift));
  const float b = static_cast<float>(byte_of(to, shift));
  const float v = std::clamp(a + (b - a) * t, 0.0f, 255.0f);
  return yvex::f32_to_u8(v);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

[[gnu::always_inline]] inline void apply_channel(AnmVm& vm, std::size_t c, float t) {
  switch (c) {
    case kChPos: {
      Vec3f& p = position_target(vm);
      p = Vec3f{lerp(vm.pos_from.x, vm.pos_to.x, t), lerp(vm.pos_from.y, vm.pos_to.y, t),
                lerp(vm.pos_from.z, vm.pos_to.z, t)};
      break;
    }
    case kChRgb:
    case kChRgb2: {
      const bool second = c == kChRgb2;
      std::uint32_t& col = second ? vm.colour2 : vm.colour;
      const std::uint32_t from = second ? vm.colour2_from : vm.colour_from;
      const std::uint32_t to = second ? vm.colour2_to : vm.colour_to;
      for (int shift : {kRed, kGreen, kBlue}) col = with_byte(col, shift, lerp_byte(from, to, shift, t));
      break;
    }
    case kChAlpha:
    case kChAlpha2: {
      const bool second = c == kChAlpha2;
      std::uint32_t& col = second ? vm.colour2 : vm.colour;
      col = with_byte(col, kAlpha, lerp_byte(second ? vm.colour2_from : vm.colour_from,
                                             second ? vm.colour2_to : vm.colour_to, kAlpha, t));
      break;
    }
    case kChRotation:
      // Interpolation runs straight between the two numbers, and each result is wrapped
      // afterwards. It does not look for the shorter way round: from 3 to -3 the midpoint is 0,
      // not an angle near pi.
      vm.rotation = Vec3f{wrap_angle(lerp(vm.rotation_from.x, vm.rotation_to.x, t)),
                          wrap_angle(lerp(vm.rotation_from.y, vm.rotation_to.y, t)),
                          wrap_angle(lerp(vm.rotation_from.z, vm.rotation_to.z, t))};
      vm.flags |= anm_flag::kRotationChanged;
      break;
    default:
      vm.scale = Vec2f{lerp(vm.scale_from.x, vm.scale_to.x, t), lerp(vm.scale_from.y, vm.scale_to.y, t)};
      vm.flags |= anm_flag::kScaleChanged;
      break;
  }
}

// Steps 5 to 9 of a frame: motions, channels, scroll and the clock.
void advance_motion(AnmVm& vm, AnmManager& anm) {
  const float s = anm.time_scale;
  const auto turn = [&](float& angle, float speed) {
    if (speed == 0.0f) return;
    angle = wrap_angle(angle + speed * s);
    vm.flags |= anm_flag::kRotationChanged;
  };
  // One test for the usual case of no speed at all (±0 on every axis; a NaN is not zero).
  const auto any_speed = [](std::initializer_list<float> speeds) {
    std::uint32_t bits = 0;
    for (float v : speeds) bits |= f32_bits(v);
    return (bits & 0x7FFFFFFFu) != 0;
  };
  if (any_speed({vm.angular_speed.x, vm.angular_speed.y, vm.angular_speed.z})) {
    turn(vm.rotation.x, vm.angular_speed.x);
    turn(vm.rotation.y, vm.angular_speed.y);
    turn(vm.rotation.z, vm.angular_speed.z);
  }
  // The running channels in channel order, each test and step written out with its channel
  // known (no dispatch on the channel): most VMs run none or a few.
  const auto step = [&](std::size_t c) __attribute__((always_inline)) {
    FrameClock& end = vm.channel_ends[c];
    if (end.current < 1) return;
    FrameClock& elapsed = vm.channel_clocks[c];
    // The tick precedes the division, so a channel started by this frame's instructions already
    // moves in this frame. A duration of 4 at full speed gives t = 0.25, 0.5, 0.75 and 1.
    tick_clock(elapsed, s);
    float t;
    if (elapsed.current >= end.current) {
      // Clearing the end clock marks the channel as stopped. Setting t to exactly 1 keeps an
      // overshooting clock from carrying the value past its last step.
      end = kFreshClock;
      t = 1.0f;
    } else {
      t = (static_cast<float>(elapsed.current) + elapsed.fraction) / (static_cast<float>(end.current) + end.fraction);
    }
    apply_channel(vm, c, apply_ease(vm.ease[c], t));
  };
  // The calls below are written out by hand, so a change in the channel count must stop the build
  // until they are updated.
  static_assert(kAnmChannels == 7);
  step(kChPos);
  step(kChRgb);
  step(kChAlpha);
  step(kChRotation);
  step(kChScale);
  step(kChRgb2);
  step(kChAlpha2);
  if (any_speed({vm.scale_speed.x, vm.scale_speed.y})) {
    if (vm.scale_speed.y != 0.0f) {
      vm.scale.y += vm.scale_speed.y * s;
      vm.flags |= anm_flag::kScaleChanged;
    }
    if (vm.scale_speed.x != 0.0f) {
      vm.scale.x += vm.scale_speed.x * s;
      vm.flags |= anm_flag::kRotationChanged | anm_flag::kScaleChanged;
    }
  }
  // A scroll by +0 leaves an offset in [+0, 1) as it is (+0 and positive floats below 1 are
  // the bit patterns below that of 1); −0, NaN and offsets out of range still go through it.
  constexpr std::uint32_t kOneBits = 0x3F800000u;
  if ((f32_bits(vm.uv_speed.x) | f32_bits(vm.uv_speed.y)) != 0 || f32_bits(vm.uv_offset.x) >= kOneBits ||
      f32_bits(vm.uv_offset.y) >= kOneBits) {
    scroll(vm.uv_offset.x, vm.uv_speed.x);
    scroll(vm.uv_offset.y, vm.uv_speed.y);
  }
  // The script clock moves last, after the instructions have been compared with it. Waits rely on
  // this order: they hold the clock earlier in the frame to offset this tick.
  tick_clock(vm.time, s);
  anm.vm_runs += 1;
}

// Notes the instruction at `ip`, decoded from the code under the current epoch.
void remember_wait(AnmVm& vm, const AnmManager& anm, const Instr& in) {
  // Kind 1 is an ordinary instruction, 2 and 3 are the waits of ops 20 and 23, and 0 stands for
  // nothing known.
  const std::uint8_t kind = in.opcode == 20 ? 2 : in.opcode == 23 ? 3 : 1;
  vm.wait.value = AnmWaitCache{anm.code_epoch.value, in.time, kind};
}

// The instructions of a frame without a pending interrupt, when the instruction at `ip` is
// known: true when none is due, or when the due one is a wait for an interrupt, which is then
// carried out as `wait_for_interrupt` would (the clock held, the VM parked on it).
bool waits_this_frame(AnmVm& vm, const AnmManager& anm) {
  const AnmWaitCache& w = vm.wait.value;
  // The note holds for one code epoch. Once the manager's epoch differs, the bytes at ip may have
  // changed and have to be decoded again.
  if (w.kind == 0 || w.epoch != anm.code_epoch.value) return false;
  if (w.time > vm.time.current) return true;
  // An ordinary instruction that is now due needs the full interpreter.
  if (w.kind == 1) return false;
  if (w.kind == 3) vm.flags &= ~anm_flag::kVisible;
  vm.flags |= anm_flag::kWaitInterrupt;
  hold_clock(vm.time, anm.time_scale, anm.extra_step != 0);
  return true;
}

// Steps 2 to 4 of a frame: the pending interrupt and the instructions whose time has come.
// True when the VM ended (its frame ends there).
[[gnu::noinline]] bool run_instructions(AnmVm& vm, AnmManager& anm, GameRng& rng) {
  // Known again only where this frame's instructions stop.
  vm.wait.value.kind = 0;
  bool run = true;
  if (vm.pending_interrupt != 0) run = service_interrupt(vm, anm);
  std::uint32_t executed = 0;
  while (run) {
    // The view is fetched on each pass because the previous instruction may have written into the
    // script.
    const auto code = script_span(anm, vm);
    Instr in;
    // Jump targets are not checked where they are taken; they are caught here. An offset outside
    // the script, including a negative one turned into a huge unsigned value, stops the VM.
    if (!decode(code, vm.ip, in)) {
      vm.running = 0;
      return true;
    }
    if (in.time > vm.time.current) {
      remember_wait(vm, anm, in);
      break;
    }
    // A script that jumps in a circle without waiting would otherwise hang the frame. The VM keeps
    // its ip and carries on from there next frame, with no wait noted.
    if (executed == kAnmMaxInstructionsPerFrame) {
      YVEX_LOG(Warn, kLog, "anm: more than {} instructions in one frame at offset {}; frame cut short",
               kAnmMaxInstructionsPerFrame, vm.ip);
      break;
    }
    ++executed;
    // Most sprites spend their life parked on a wait: that case skips the big switch.
    Flow flow;
    if (in.opcode == 20 || in.opcode == 23) {
      flow = wait_for_interrupt(vm, anm, in.opcode);
    } else {
      Exec x{vm, anm, rng, code, in};
      flow = execute(x);
    }
    if (flow == Flow::Ended) return true;
    if (flow == Flow::Park) {
      // Parked on the instruction just decoded (ops 20, 23 and 79 write no script).
      remember_wait(vm, anm, in);
      break;
    }
    // A size below 9 moves on by the 8-byte header alone, so even a size of 0 makes progress here.
    if (flow == Flow::Next) vm.ip = in.offset + (in.size < 9 ? 8u : static_cast<std::uint32_t>(in.size));
  }
  vm.running = 1;
  return false;
}

}  // namespace

void hold_anm_clock(FrameClock& clock, float speed, bool extra_step) { hold_clock(clock, speed, extra_step); }

// Returns true when the VM is not running or ends in this frame, and false while it goes on.
// Instructions come first and motion second, so a VM that ends gets no motion step in its last
// frame.
bool run_anm_vm(AnmVm& vm, AnmManager& anm, GameRng& rng) {
  if (vm.running != 1) return true;
  // A pending interrupt bypasses the noted wait, because servicing it can move ip to another
  // instruction.
  if ((vm.pending_interrupt != 0 || !waits_this_frame(vm, anm)) && run_instructions(vm, anm, rng)) return true;
  advance_motion(vm, anm);
  return false;
}

// Resets the drawing and timing state but not everything: position, script, ip, sprite and the
// saved return place keep their values. A position set before start_anm_vm therefore stands.
void reset_anm_vm(AnmVm& vm) {
  vm.scale = Vec2f{1, 1};
  vm.scale_speed = {};
  vm.uv_offset = {};
  vm.uv_speed = {};
  vm.int_vars = {};
  vm.float_vars = {};
  vm.matrix = kIdentityMat4;
  vm.rotation = {};
  vm.angular_speed = {};
  vm.sprite_size = {};
  vm.time = kFreshClock;
  vm.wait_clock = kFreshClock;
  vm.channel_clocks.fill(kFreshClock);
  vm.channel_ends.fill(kFreshClock);
  vm.colour = 0xFFFFFFFF;
  vm.colour2 = 0;
  // The rotation-changed flag makes update_vm_matrix build a matrix for the new VM even if its
  // script sets neither scale nor rotation.
  vm.flags = anm_flag::kVisible | anm_flag::kLive | anm_flag::kRotationChanged;
  vm.projection_mode = 0;
  vm.user_word = 0;
  vm.pending_interrupt = 0;
  vm.ease = {};
  // The noted wait is checked against the epoch, not against the script or ip, so a note left from
  // an earlier script could pass for valid.
  vm.wait.value = {};
}

// Clears the whole VM except ip and return_ip, which are carried across the assignment. Zero
// colour means zero alpha, so update_vm_matrix passes over it.
void make_anm_vm_empty(AnmVm& vm) {
  const std::uint32_t ip = vm.ip;
  const std::uint32_t return_ip = vm.return_ip;
  vm = AnmVm{};
  vm.ip = ip;
  vm.return_ip = return_ip;
  vm.scale = Vec2f{0, 0};
  vm.colour = 0;
  vm.time = kFreshClock;
  vm.wait_clock = kFreshClock;
  vm.channel_clocks.fill(kFreshClock);
  vm.channel_ends.fill(kFreshClock);
  vm.saved_time = kFreshClock;
}

AnmVm empty_anm_vm() {
  AnmVm vm;
  make_anm_vm_empty(vm);
  return vm;
}

void start_anm_vm(AnmManager& anm, GameRng& rng, AnmVm& vm, std::uint64_t slot, std::uint64_t script) {
  if (anm_script_code(anm, slot, script) == nullptr) {
    make_anm_vm_empty(vm);
    return;
  }
  reset_anm_vm(vm);
  vm.slot = static_cast<std::uint16_t>(slot);
  // The sprite starts hidden and shows once the script asks for it, for instance with op 3.
  vm.flags &= ~(anm_flag::kVisible | anm_flag::kMirrorX | anm_flag::kMirrorY);
  vm.script = AnmScriptRef{slot, script};
  // run_anm_vm refuses a VM whose running is not 1, so this must be set before the call below.
  // That call runs the first frame, which means that instructions due at time 0 have taken effect
  // on return.
  vm.running = 1;
  vm.ip = 0;
  vm.time = kFreshClock;
  (void)run_anm_vm(vm, anm, rng);
}

// The index is looked up in the VM's own slot, so the slot has to be set first. On failure nothing
// in the VM changes.
bool set_vm_sprite(const AnmManager& anm, AnmVm& vm, std::int64_t index) {
  const SpriteRect* r = anm_sprite(anm, vm.slot, index);
  if (!r) return false;
  vm.sprite = static_cast<std::int16_t>(index);
  vm.has_sprite = 1;
  vm.sprite_size = Vec2f{r->width, r->height};
  return true;
}

void update_vm_matrix(const AnmManager& anm, AnmVm& vm, std::int32_t mode) {
  if (mode != 5 || !vm_shown(vm) || vm_alpha(vm) == 0 || vm.has_sprite == 0) return;
  if (anm_sprite(anm, vm.slot, vm.sprite) == nullptr) return;
  // Without a change the stored matrix is still good. A hidden or fully transparent VM returned
  // earlier with its flags still set, so its matrix is rebuilt once it shows again.
  if ((vm.flags & (anm_flag::kRotationChanged | anm_flag::kScaleChanged)) == 0) return;
  // This is 1/256: a sprite 64 wide at scale 2 gets 64 / 256 * 2 = 0.5 in the matrix.
  constexpr float k256 = 0.00390625f;
  Mat4 m = kIdentityMat4;
  m[0] = vm.sprite_size.x * k256 * vm.scale.x;
  m[5] = vm.sprite_size.y * k256 * vm.scale.y;
  // The product goes through a separate matrix because m is also an input. Scale comes first, then
  // the turns about x, y and z; changing that order changes the result.
  const auto rotate = [&m](const Mat4& r) {
    Mat4 out;
    mat4_mul(out, m, r);
    m = out;
  };
  // NaN counts as a rotation: `!(a == 0)`.
  if (!(vm.rotation.x == 0.0f)) {
    const float c = cos_f32(vm.rotation.x), s = sin_f32(vm.rotation.x);
    rotate(Mat4{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
  }
  if (!(vm.rotation.y == 0.0f)) {
    const float c = cos_f32(vm.rotation.y), s = sin_f32(vm.rotation.y);
    rotate(Mat4{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
  }
  if (!(vm.rotation.z == 0.0f)) {
    const float c = cos_f32(vm.rotation.z), s = sin_f32(vm.rotation.z);
    rotate(Mat4{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  vm.matrix = m;
  // The flags are cleared after the matrix is stored, so each early return above leaves the
  // pending change in place.
  vm.flags &= ~(anm_flag::kRotationChanged | anm_flag::kScaleChanged);
}

}  // namespace yvex_core
