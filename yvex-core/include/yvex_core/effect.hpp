#pragma once
// The effect manager: the 653 short-lived decorative sprites of the play field (sparks, rings,
// shapes, 3D particles) with their motion, the screen effects (shakes, flashes, fades) whose
// tasks the scheduler runs, and the emission of both.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "yvex_core/anmvm.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct AnmManager;
struct GameRng;
struct Supervisor;
struct Sys;
struct World;
struct ZoneRequest;
enum class TaskResult : std::uint8_t;

// ---- screen effects ----

// One full-screen or play-field overlay (fade, flash, dimming) or camera shake.
struct ScreenEffect {
  std::int32_t param0 = 0;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  float alpha = 0;
  std::int32_t time_previous = -999;
  float time_fraction = 0;
  std::int32_t time_current = 0;
  std::uint16_t draw_priority = 21;
  std::uint8_t kind = 0;
  std::uint8_t task_count = 0;
  std::uint8_t phase = 0;
  std::uint8_t await_release = 0;
  // 0 running, 1 finished, 2 free slot.
  std::uint8_t state = 0;
  std::uint8_t spare = 0;
  bool operator==(const ScreenEffect&) const = default;
};

inline constexpr std::uint8_t kScreenEffectFree = 2;

// ---- effects ----

inline constexpr std::size_t kEffectSlots = 653;
inline constexpr std::size_t kEffectRingSlots = 512;
inline constexpr std::size_t kEffectPassLists = 5;
// The highest type with a motion rule and a sprite script of its own.
inline constexpr std::uint8_t kLastEffectType = 65;

// Fixed slots above the ring.
namespace effect_slot {
inline constexpr std::uint16_t kHeldFirst = 512, kHeldLast = 639;
inline constexpr std::uint16_t kBombStart = 640, kCardCharge = 641, kPlayerFollow = 642, kDeathFlash = 643;
inline constexpr std::uint16_t kBombFirst = 644, kBombLast = 647, kPlayerAura = 648;
inline constexpr std::uint16_t kNativeA = 649, kNativeB = 650, kPlayerHit = 651, kStageObject = 652;
}  // namespace effect_slot

// What a caller hands to `start_effect`.
struct EffectDesc {
  Vec3f position;
  std::array<float, 3> params{};
  std::uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
  std::uint8_t type = 0;
  std::uint8_t no_quad_flag = 0;  // non-zero: the emitted quads carry flag byte 0
  bool operator==(const EffectDesc&) const = default;
};

// The sprite of a free or just-cleared slot: no script, scale 0, colours 0, flags 0, script
// number −1.
AnmVm blank_effect_sprite();

// Effect modes, choosing the pass list.
namespace effect_mode {
inline constexpr std::uint8_t kPlain = 0, kParticle3d = 1, kRing = 2, kStageParticle = 4;
}

struct Effect {
  AnmVm sprite = blank_effect_sprite();
  Vec3f pos;
  std::array<float, 3> params{};
  Vec3f vel, acc;
  Vec3f origin;
  Vec3f dir;  // a direction; the rotation axis of the ring types
  // The shape of the polygon types.
  float radius = 0;
  float angle = 0;
  std::int32_t segments = 0;
  float width = 0;
  float radius2 = 0;
  float tilt = 0;
  float waves = 0;
  FrameClock clock{-999, 0.0f, 0};
  std::int32_t duration = 0;
  float spin = 0;
  float rotation = 0;
  Vec3f follow;  // x = −9999: not set yet
  Vec2f screen_drift;
  float screen_drift_rate = 0;
  std::uint8_t active = 0;
  std::uint8_t fading = 0;
  std::uint8_t bullet_pass = 0;
  std::uint8_t unfrozen = 0;
  std::uint8_t type = 0;
  std::uint8_t fade_count = 0;
  std::uint8_t mode = 0;
  bool operator==(const Effect&) const = default;
};

// The stage camera as the stage copies it every frame.
struct EffectCamera {
  Mat4 view = kIdentityMat4;
  Mat4 projection = kIdentityMat4;
  Vec3f eye;
  Vec3f eye_with_offset;
  Vec3f look;      // not normalised
  Vec3f look_dir;  // normalised
  bool operator==(const EffectCamera&) const = default;
};

// The pass lists: 0 ordinary, 1 3D (the stage draws it), 2 rings, 3 drawn with the bullets,
// 4 additive.
namespace effect_pass {
inline constexpr std::size_t kPlain = 0, kStage3d = 1, kRing = 2, kBullets = 3, kAdditive = 4;
}

struct EffectManager {
  // Allocated once, never resized.
  std::vector<Effect> effects = std::vector<Effect>(kEffectSlots);
  // Rebuilt by every step; their storage is kept.
  std::array<std::vector<std::uint16_t>, kEffectPassLists> pass_lists;
  // Entries added since the last collection, not yet running.
  std::vector<ScreenEffect> pending_screen_effects;
  // Running, finished and free entries; a screen-effect task's payload indexes this list.
  std::vector<ScreenEffect> screen_effects;
  std::uint32_t follow_on = 0;  // bit 0: the follow point is valid
  Vec3f follow_point;
  std::uint64_t ring_cursor = 0;
  std::uint64_t active_count = 0;
  std::uint32_t camera_valid = 0;
  EffectCamera camera;
  Vec3f player_pos{192, 384, 0};
  std::uint32_t tint = 0xFFFFFFFF;
  // 1 while the game is paused or the continue menu is asked for; read by the stage's 3D pass.
  std::uint8_t halted = 0;
  std::uint8_t screen_effect_restart = 0;
  // The configuration's effect setting (byte 36), the stage's detail level.
  std::uint8_t effect_setting = 0;
  bool operator==(const EffectManager&) const = default;
};

// The sprite script of each type 0..65, all in ANM slot 6.
extern const std::array<std::uint16_t, kLastEffectType + 1> kEffectScripts;

// The effect sprite file of a stage, or of a practised spell card that has its own.
std::string effect_anm_name(std::uint32_t game_flags, std::uint16_t spell_card, std::uint64_t stage_index);

// Whether a type is drawn as a textured band built from its shape fields.
bool is_shape_effect_type(std::uint8_t type);

EffectManager new_effect_manager();
// A fresh manager that keeps the running screen effects and the player position.
void reset_effect_manager(EffectManager& manager);
// (Re)starts the effect in a slot, whatever it held; a slot of 653 or more is fatal.
void start_effect(EffectManager& manager, AnmManager& anm, GameRng& rng, std::uint16_t slot, const EffectDesc& desc);

// A search of the ring from its cursor. Callers that want several slots at once keep one
// search going: the total examined stays below 512.
struct RingSearch {
  std::uint64_t examined = 0;
  std::uint64_t next = 0;  // the next slot to look at, once the search has begun
};
std::optional<std::uint16_t> take_ring_slot(EffectManager& manager, RingSearch& search);
std::optional<std::uint16_t> take_ring_slot(EffectManager& manager);
// Starts one effect in a ring slot when one is free; the slot or nothing.
std::optional<std::uint16_t> start_ring_effect(EffectManager& manager, AnmManager& anm, GameRng& rng,
                                               const EffectDesc& desc);
// Three effects of a type (white) in the first three free ring slots of one search.
void start_effect_in_ring(EffectManager& manager, AnmManager& anm, GameRng& rng, std::uint8_t type, Vec3f position);

// The first inactive slot of 512..639, the ones enemies hold.
std::optional<std::uint16_t> first_free_held_slot(const EffectManager& manager);
// The held effect of an enemy: deactivates the previous one, takes the first inactive slot of
// 512..639 and starts the effect there; the slot, or nothing when all are taken.
std::optional<std::uint16_t> start_held_effect(EffectManager& manager, AnmManager& anm, GameRng& rng,
                                               std::optional<std::uint16_t> previous, const EffectDesc& desc);
// An enemy letting go of its held effect: the sprite of an active one gets interrupt 3.
void detach_held_effect(EffectManager& manager, std::optional<std::uint16_t> slot);
// The pair of effects 649 and 650 of the enemy scripts' card background: both started at the
// position, then effect 650's sprite restarted on `script` of ANM slot 6.
void start_native_effects(EffectManager& manager, AnmManager& anm, GameRng& rng, std::uint8_t type,
                          std::uint16_t script, Vec3f position);
void stop_native_effects(EffectManager& manager);

// The calc step of task kind 12: moves, shapes, runs and files every active effect.
// `halted`: the game is paused or the continue menu is asked for.
TaskResult effect_manager_step(AnmManager& anm, Sys& sys, bool halted);

// Four pairs of bomb-beam zones in a cross around (x, y): the effect's radius, angle and width
// are read as size, angle and height.
void push_quad_cross(float x, float y, float size, float angle, float height, std::int32_t zone_a_frames,
                     std::int32_t zone_a_period, std::int32_t zone_b_frames, std::vector<ZoneRequest>& requests);

// ---- screen effects ----

// Places the pending screen effects into free slots (appending slots when none is free) and
// answers their indices in the order in which they were added.
std::vector<std::uint32_t> collect_screen_effect_tasks(EffectManager& effects);
// Appends a pending entry; the world step turns it into running tasks.
void push_screen_effect(EffectManager& effects, std::uint8_t kind, std::int32_t param0, std::int32_t param1,
                        std::int32_t param2, std::int32_t param3);
// The white flash of a scene change, running at once; releases the supervisor's picture slot
// and sends its sprites interrupt 1.
void start_scene_fade_out(Supervisor& supervisor, World& world);
// The dimming that a starting scene clears, running at once; it first ends the dim an
// earlier scene held.
void start_scene_fade_in(World& world);
// Ends at once every scene dim still held (dimmed and waiting for the release flag).
void end_held_scene_dims(World& world);
// The shake offset: 0, +amplitude or −amplitude for x and for y, four draws whatever the amplitude.
void random_sign(AnmManager& anm, GameRng& rng, float amplitude);
// One frame of the entry behind a kind-13 calc task.
TaskResult screen_effect_calc(World& world, std::uint64_t index);

// ---- emission ----

// The context of one band: the shape fields with the segment count and half-width worked out.
struct ShapeBand {
  float cx = 0, cy = 0;
  float radius = 0, radius2 = 0, angle = 0, tilt = 0, waves = 0;
  float cos_tilt = 1, sin_tilt = 0;
  std::int32_t n = 3;
  float step = 0;
  float half_width = 0;
};
// The most quads one band may push; a script asking for more is capped with a warning.
inline constexpr std::int32_t kMaxBandSegments = 1024;

ShapeBand shape_band(const Effect& effect);
// The outer and inner corners of the band at segment boundary i.
struct BandEdge {
  Vec2f outer, inner;
};
BandEdge band_edge(const ShapeBand& band, std::int32_t i);
// One corner of the band: the outer or the inner edge at segment boundary i.
Vec2f ring_vertex(const ShapeBand& band, std::int32_t i, bool outer);
// One effect: shape types as their band, others as their sprite.
void emit_effect(const std::vector<Effect>& effects, const AnmManager& anm, yvex_out::DrawList& list,
                 std::uint16_t slot, float z);
void emit_effect_polygon(const AnmManager& anm, yvex_out::DrawList& list, const Effect& effect);
// The effect task's emission: pass lists 0, 2 and 4 inside the play field.
void emit_effects(const World& world, yvex_out::DrawList& list);
// Pass list 3, drawn by the bullet manager's emission after its bullets; `tinted` while time
// stands still.
void emit_bullet_pass_effects(const EffectManager& manager, const AnmManager& anm, yvex_out::DrawList& list,
                              bool tinted);
// The overlay of one screen-effect entry.
void emit_screen_effect(const World& world, std::uint64_t index, yvex_out::DrawList& list);

}  // namespace yvex_core
