#pragma once
// One animated sprite: the state of one sprite script running over a file of an ANM slot, the
// frame step that runs its instructions, its start and reset, and its sprite matrix.
#include <array>
#include <cstdint>
#include <optional>

#include "yvex_core/derived.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_core {

struct AnmManager;
struct GameRng;

// The running script: a slot of the ANM manager and an index into that slot's script list.
struct AnmScriptRef {
  std::uint64_t slot = 0;
  std::uint64_t script = 0;
  bool operator==(const AnmScriptRef&) const = default;
};

// Bits of `AnmVm::flags`.
namespace anm_flag {
inline constexpr std::uint32_t kVisible = 1u << 0;
inline constexpr std::uint32_t kLive = 1u << 1;
inline constexpr std::uint32_t kRotationChanged = 1u << 2;
inline constexpr std::uint32_t kScaleChanged = 1u << 3;
inline constexpr std::uint32_t kBlendShift = 4;
inline constexpr std::uint32_t kBlendMask = 3u << kBlendShift;
inline constexpr std::uint32_t kPosOffset = 1u << 8;
inline constexpr std::uint32_t kMirrorX = 1u << 9;
inline constexpr std::uint32_t kMirrorY = 1u << 10;
inline constexpr std::uint32_t kAnchorX = 1u << 11;
inline constexpr std::uint32_t kAnchorY = 1u << 12;
inline constexpr std::uint32_t kNoQuadFlag = 1u << 13;
inline constexpr std::uint32_t kWaitInterrupt = 1u << 14;
inline constexpr std::uint32_t kUseCamera = 1u << 15;
inline constexpr std::uint32_t kColour2 = 1u << 17;
}  // namespace anm_flag

// Interpolation channels: 0 position, 1 colour RGB, 2 colour alpha, 3 rotation, 4 scale,
// 5 colour-2 RGB, 6 colour-2 alpha.
inline constexpr std::size_t kAnmChannels = 7;

// What the last frame found at `ip`, so that the frames a sprite spends waiting read no script:
// the instruction's time and kind while the manager's script epoch is the one it was read at.
struct AnmWaitCache {
  std::uint32_t epoch = 0;
  std::int16_t time = 0;
  // 0 nothing known, 1 an instruction that runs at `time`, 2 op 20, 3 op 23 (the waits for an
  // interrupt, which hold the clock once their time has come).
  std::uint8_t kind = 0;
};

// Colours are u32 0xAARRGGBB (in memory: blue, green, red, alpha). What the frame of a waiting
// sprite reads and writes comes first, so that it touches as few cache lines as it can; the
// state hash visits the members in their order of `visit_anm_vm_hashed`, not in this one.
struct AnmVm {
  std::uint32_t running = 0;
  std::int16_t pending_interrupt = 0;
  Derived<AnmWaitCache> wait;
  FrameClock time;
  std::uint32_t flags = 0;
  Vec3f angular_speed;
  Vec2f scale_speed;
  Vec2f uv_speed;
  Vec2f uv_offset;  // kept in [0, 1)
  std::array<FrameClock, kAnmChannels> channel_ends{};
  std::optional<AnmScriptRef> script;  // absent: empty VM
  std::uint32_t ip = 0;
  std::uint32_t has_return = 0;
  std::uint32_t return_ip = 0;
  Vec2f scale{1, 1};
  std::array<std::int32_t, 6> int_vars{};
  std::array<float, 4> float_vars{};
  Mat4 matrix = kIdentityMat4;
  Vec2f scale_from, scale_to;
  Vec3f rotation;
  Vec2f sprite_size;
  FrameClock wait_clock;
  std::array<FrameClock, kAnmChannels> channel_clocks{};
  std::uint32_t colour = 0xFFFFFFFF;
  std::uint32_t colour2 = 0;
  std::uint32_t projection_mode = 0;
  Vec3f pos;
  FrameClock saved_time;
  Vec3f pos_from, pos_to;
  Vec3f rotation_from, rotation_to;
  std::uint32_t colour_from = 0, colour_to = 0;
  std::uint32_t colour2_from = 0, colour2_to = 0;
  Vec3f pos_offset;
  std::uint32_t sprite_time = 0;
  std::uint16_t user_word = 0;
  std::uint16_t slot = 0;
  std::int16_t sprite = 0;
  // Kept for the owner (the script number it started, −1 for an unused list entry); the VM
  // never touches it and a reset keeps it.
  std::int16_t owner_tag = 0;
  std::uint8_t has_sprite = 0;
  std::array<std::uint8_t, kAnmChannels> ease{};
  bool operator==(const AnmVm&) const = default;
};

// The members in the order the state hash has always walked them, which the hash lines of
// every corpus depend on (the wait cache is not among them: it follows from the rest).
template <class F>
void visit_anm_vm_hashed(const AnmVm& vm, F&& f) {
  f(vm.script); f(vm.running); f(vm.ip); f(vm.has_return); f(vm.return_ip); f(vm.scale); f(vm.scale_speed);
  f(vm.uv_offset); f(vm.int_vars); f(vm.float_vars); f(vm.uv_speed); f(vm.matrix); f(vm.scale_from);
  f(vm.scale_to); f(vm.rotation); f(vm.angular_speed); f(vm.sprite_size); f(vm.time); f(vm.wait_clock);
  f(vm.channel_clocks); f(vm.channel_ends); f(vm.colour); f(vm.colour2); f(vm.flags); f(vm.projection_mode);
  f(vm.pos); f(vm.saved_time); f(vm.pos_from); f(vm.pos_to); f(vm.rotation_from); f(vm.rotation_to);
  f(vm.colour_from); f(vm.colour_to); f(vm.colour2_from); f(vm.colour2_to); f(vm.pos_offset);
  f(vm.sprite_time); f(vm.user_word); f(vm.pending_interrupt); f(vm.slot); f(vm.sprite); f(vm.owner_tag);
  f(vm.has_sprite); f(vm.ease);
}

// Work cap of one frame of one VM: a script that jumps back to itself without waiting would
// otherwise never let the frame end. Reaching it logs a warning and ends the VM's frame.
inline constexpr std::uint32_t kAnmMaxInstructionsPerFrame = 4096;

// The defaults of a reset; the script position, positions, end points and owner fields stay.
void reset_anm_vm(AnmVm& vm);
// The state of a VM that could not start (no script, hidden, scale 0, colours 0).
AnmVm empty_anm_vm();
void make_anm_vm_empty(AnmVm& vm);
// Binds the VM to a script of a slot and runs its first frame; a slot above 24, an empty slot
// or a script index out of range leaves the VM empty.
void start_anm_vm(AnmManager& anm, GameRng& rng, AnmVm& vm, std::uint64_t slot, std::uint64_t script);
// One frame of the sprite. True when the VM is not running or has just ended.
bool run_anm_vm(AnmVm& vm, AnmManager& anm, GameRng& rng);
// Rebuilds the matrix for projection mode 5 when the VM is drawable and bit 2 or 3 asks for it.
void update_vm_matrix(const AnmManager& anm, AnmVm& vm, std::int32_t mode);
// Sets the sprite shown when the VM's slot has it: sprite, has_sprite and sprite_size; false
// (and nothing changed) otherwise.
bool set_vm_sprite(const AnmManager& anm, AnmVm& vm, std::int64_t index);

// Whether the VM holds a script reference (the emitters' "present").
inline bool vm_present(const AnmVm& vm) { return vm.script.has_value(); }
// Flag bits 0 and 1 both set.
inline bool vm_shown(const AnmVm& vm) {
  return (vm.flags & (anm_flag::kVisible | anm_flag::kLive)) == (anm_flag::kVisible | anm_flag::kLive);
}
inline std::uint8_t vm_alpha(const AnmVm& vm) { return static_cast<std::uint8_t>(vm.colour >> 24); }

// The clock hold of a VM waiting on an instruction: undoes the coming tick (and one frame more
// while `extra_step` is set).
void hold_anm_clock(FrameClock& clock, float speed, bool extra_step);

}  // namespace yvex_core
