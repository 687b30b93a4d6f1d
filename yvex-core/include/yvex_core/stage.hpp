#pragma once
// The stage background task: the stage file it is built from, and the task record.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_formats/msg.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {

// A sprite of the scene: type 0 stands at a point, type 1 is a strip stretched between two.
struct StageQuad {
  std::uint8_t is_type1 = 0;
  float x = 0, y = 0, z = 0;  // position, or the first end point
  float width = 0;            // type 1: second end point x
  float height = 0;           // type 1: second end point y
  float end_z = 0;            // type 1 only
  float strip_width = 0;      // type 1 only; 0 = the sprite's own width
  std::uint64_t sprite = 0;   // index among the stage's quad sprites, in file order
  std::int16_t script = 0;    // sprite script of the background slot, as stored
  bool operator==(const StageQuad&) const = default;
};

struct StageObject {
  std::vector<StageQuad> quads;
  float box_x = 0, box_y = 0, box_z = 0;  // corner, relative to an instance
  float size_x = 0, size_y = 0, size_z = 0;
  std::int16_t id = 0;
  std::uint8_t layer = 0;
  bool operator==(const StageObject&) const = default;
};

struct StageInstance {
  std::uint64_t object = 0;
  float x = 0, y = 0, z = 0;
  bool operator==(const StageInstance&) const = default;
};

struct StageInstruction {
  std::int32_t time = 0;  // -1 on the end record
  std::int32_t a = 0, b = 0, c = 0;
  std::uint16_t opcode = 0;
  bool operator==(const StageInstruction&) const = default;
};

// A parsed stage file; immutable and shared by every copy of the stage.
struct StageData {
  std::array<std::string, 4> music;
  std::vector<StageObject> objects;
  std::vector<StageInstance> instances;
  std::vector<StageInstruction> script;  // ends with the end record
  std::int16_t object_count = 0;         // at least 0
  std::uint64_t quad_count = 0;          // max(header count, quads read)
  bool operator==(const StageData&) const = default;
};

// File layout offsets.
inline constexpr std::uint64_t kStdMusicAt = 656;
inline constexpr std::uint64_t kStdMusicWidth = 128;
inline constexpr std::uint64_t kStdObjectTableAt = 1168;
inline constexpr std::uint64_t kStdObjectHeader = 28;
inline constexpr std::uint64_t kStdInstanceSize = 16;
inline constexpr std::uint64_t kStdInstructionSize = 20;

yvex::Result<StageData, yvex_formats::StdError> parse_std(std::span<const std::uint8_t> file);

// The stage file and background sprite file names of stage index 0..8.
std::string stage_file_name(std::uint64_t stage_index, bool spell_practice);
std::string stage_background_name(std::uint64_t stage_index);

// The eased fraction of a camera channel; mode 7 (the curve) is linear here.
float stage_ease(std::int32_t mode, float t);
// The curve's weights h00, h01, h10, h11 at t.
std::array<float, 4> stage_hermite(float t);

// The fog colour part way t (0..1) from `from` to `to`: each byte moves on its own, clamped
// to 0..255 and truncated.
std::uint32_t stage_fog_colour(std::uint32_t from, std::uint32_t to, float t);

struct StageCamera {
  Vec3f eye{0, 0, 1000};
  Vec3f look{0, 0, 0};
  Vec3f up{0, 1, 0};
  float fov = 0.5235988f;
  Vec3f look_dir{};
  Vec3f eye_offset{};
  bool operator==(const StageCamera&) const = default;
};

struct StageMatrices {
  Mat4 view = kIdentityMat4;
  Mat4 projection = kIdentityMat4;
  bool operator==(const StageMatrices&) const = default;
};

// View and projection of the camera. A camera looking at its own position, or with the up
// vector along the look, has no view: `last` is kept (identity before any good one).
StageMatrices stage_view_matrix(const StageCamera& cam, const StageMatrices& last);

// ---- the stage task ----

struct AnmManager;
struct EffectManager;
struct GameRng;
struct Sys;
struct World;

inline constexpr std::uint64_t kStageAnmSlot = 4;
inline constexpr std::uint64_t kCardBackgroundAnmSlot = 9;
inline constexpr std::size_t kStageMarkers = 32;
// Work caps of one stage step: a script that jumps back onto itself never reaches a later
// time, and a developer setting asks for the catch-up steps.
inline constexpr std::uint32_t kStageMaxInstructionsPerStep = 4096;
inline constexpr std::int32_t kStageMaxCatchUp = 36000;

// What one stage draw entry emits; the numbers are the entry kinds.
namespace stage_entry {
inline constexpr std::uint8_t kStrip = 0, kScriptedStrip = 1, kViewport = 2, kResetCache = 3, kDepthTest = 4,
                              kClear = 5, kFill = 6, kFogColour = 7, kDarken = 8, kSprite = 9, kSprite3d = 10,
                              kEffectPolygon = 12, kEffectRef = 13, kLens = 14;
}

// Kinds 0 and 1: a strip between two projected points, its vertices ready.
struct StageStrip {
  AnmVm vm;
  std::array<yvex_out::DrawVertex, 4> vertices{};
  std::uint32_t texture = 0;
  bool operator==(const StageStrip&) const = default;
};
// Kinds 4..8 and 12: one byte, colour or slot.
struct StageValue {
  std::uint64_t value = 0;
  bool operator==(const StageValue&) const = default;
};
// Kind 9.
struct StageSprite {
  AnmVm vm;
  std::uint32_t mode = 0;
  float z = 0;
  bool operator==(const StageSprite&) const = default;
};
// Kind 10: a sprite at its place in the scene, drawn through the camera with fog.
struct StageSprite3d {
  AnmVm vm;
  Mat4 view = kIdentityMat4;
  Mat4 projection = kIdentityMat4;
  float fog_near = 0, fog_far = 0;
  std::uint8_t fog_r = 0, fog_g = 0, fog_b = 0;
  bool operator==(const StageSprite3d&) const = default;
};
// Kind 13: kind 0 a stage particle drawn where it is, kind 1 projected onto (x, y, depth).
struct StageEffectRef {
  std::uint16_t kind = 0;
  std::uint16_t slot = 0;
  float x = 0, y = 0, depth = 0, size = 0;
  bool operator==(const StageEffectRef&) const = default;
};
// Kind 14: the black frame around the spell background's lens.
struct StageLens {
  float inner = 0, outer = 0;
  float x = 0, y = 0, z = 0;
  bool operator==(const StageLens&) const = default;
};

struct StageDrawEntry {
  std::uint8_t kind = 0;
  std::variant<std::monostate, StageStrip, StageValue, StageSprite, StageSprite3d, StageEffectRef, StageLens> payload;
  bool operator==(const StageDrawEntry&) const = default;
};

struct StageFog {
  float near_distance = 200, far_distance = 500;
  std::uint32_t colour = 0xFF000000;  // 0xAARRGGBB
  bool operator==(const StageFog&) const = default;
};

// Channels 0 eye, 1 look vector, 2 up vector, 3 field of view.
struct StageChannels {
  std::array<std::int32_t, 4> duration{};  // 0 = idle
  std::array<FrameClock, 4> clock{};
  std::array<std::int32_t, 4> ease{};
  std::array<Vec3f, 3> target{Vec3f{0, 0, 1000}, Vec3f{0, 0, 0}, Vec3f{0, 1, 0}};
  float fov_target = 0.5235988f;
  std::array<Vec3f, 3> start{Vec3f{0, 0, 1000}, Vec3f{0, 0, 0}, Vec3f{0, 1, 0}};
  float fov_start = 0.5235988f;
  std::array<Vec3f, 3> tangent_g{};
  std::array<Vec3f, 3> tangent_h{};
  bool operator==(const StageChannels&) const = default;
};

// The stage task's object (task kind 9), owned by the World in its stage box.
struct Stage {
  std::array<AnmVm, 3> script_sprites;
  std::uint64_t stage7_started = 0;
  std::uint64_t stage7_slot = 0;
  AnmVm tint_sprite;
  // Bit 0: a quad sprite of the object still runs; bit 1: drawn at least once.
  std::vector<std::uint8_t> object_flags;
  std::vector<AnmVm> quad_sprites;
  // The spell-card background.
  std::vector<AnmVm> spell_sprites;
  std::array<std::vector<StageDrawEntry>, 2> draw_lists;
  std::shared_ptr<const StageData> data;
  std::uint64_t stage_index = 0;
  std::uint64_t cursor = 0;
  StageChannels channels;
  StageCamera camera;
  std::uint64_t spell_sprite_count = 2;
  std::uint64_t first_spell_script = 0;
  std::uint64_t marker_count = 0;
  std::array<Vec3f, kStageMarkers> markers{};
  FrameClock script_clock;
  std::uint32_t frame = 0;
  Vec3f scroll;
  std::uint32_t overlay_colour = 0;
  StageFog fog, fog_start, fog_end;
  std::int32_t fog_duration = 0;
  FrameClock fog_clock;
  std::int32_t signal = 0;
  FrameClock sway_clock;
  float draw_distance = 1322500.0f;  // squared
  std::int32_t catch_up = 0;
  FrameClock tint_clock;
  // 0 stage background, 1 spell background fading in, 2 spell background only.
  std::int32_t background_mode = 0;
  std::int32_t mode_counter = 0;
  std::uint8_t jumped = 0;
  std::uint8_t spell_flag = 0;
  std::uint8_t spell_practice_hide = 0;  // written by the HUD
  std::uint8_t stepped = 0;
  std::uint8_t sway_mode = 0;
  std::uint8_t player_flag = 0;
  std::uint8_t detail = 0;  // the configuration's effect setting
  // The camera's last good matrices, kept for frames whose camera has no view.
  StageMatrices matrices;
  bool operator==(const Stage&) const = default;
};

// The squared draw distance of a stage index.
float stage_draw_distance(std::uint64_t stage_index);
// A stage built from parsed data, its sprites not yet started.
Stage make_stage(std::shared_ptr<const StageData> data, std::uint64_t stage_index);
// Starts the tint sprite (script 33 of slot 0, then interrupt 2) and the quad sprites (slot 4).
void start_stage_sprites(Stage& stage, AnmManager& anm, GameRng& rng);
// Reads and parses the stage file, loads the background sprites into slot 4, puts the stage
// into the World and registers its tasks (calc 8; draws 6, 7, 7 with values 0, 1, 2). On an
// error nothing is replaced and nothing registered.
yvex::Result<void, yvex::Error> new_stage(World& world, std::uint64_t stage_index);

// One stage step: script, camera, fog, sprites, the camera hand-off, particles.
void stage_calc(Stage& stage, AnmManager& anm, Sys& sys);

// The draw of value 0, 1 or 2; changes the stage's sprites, the markers, the manager's camera
// and the drift of 3D effects.
void stage_draw(World& world, Stage& stage, std::uint8_t value);
// The entries of one layer of the stage file, seen through the stage camera.
void draw_stage(Stage& stage, AnmManager& anm, std::uint8_t layer, std::vector<StageDrawEntry>& list);
// The 3D effects of pass list 1 as kind-13 entries.
void draw_stage_effects(EffectManager& effects, const AnmManager& anm, std::vector<StageDrawEntry>& list);

// The emission of one list of entries, in order.
void emit_stage_entries(const AnmManager& anm, const EffectManager& effects, std::span<const StageDrawEntry> entries,
                        yvex_out::DrawList& list);
// The emission of draw value 0 or 1 (value 2 emits nothing).
void emit_stage(const World& world, std::uint8_t value, yvex_out::DrawList& list);

// ---- what the enemy scripts do to the stage ----

// Operation 147: the script jumps to label `label` at its next step.
void set_stage_signal(Stage& stage, std::int32_t label);
// The stage interrupt: the first and the second spell sprite, when present, get `interrupt`.
void send_stage_interrupt(Stage& stage, std::int16_t interrupt);
// The spell-card declaration: background mode 1, counter 0, spell flag 0, and a new list of
// spell sprites started on slot 9 with the scripts first, first + 1, ...
void restart_card_background(Stage& stage, AnmManager& anm, GameRng& rng);
// The end of a card: background mode 0, no spell sprites.
void end_card_background(Stage& stage);
// The card-background effects: spell flag 1 (a stage may be absent), then effects 649 and 650.
void start_card_background_effects(Stage* stage, EffectManager& effects, AnmManager& anm, GameRng& rng,
                                   std::uint8_t type, std::uint16_t script, Vec3f position);

}  // namespace yvex_core
