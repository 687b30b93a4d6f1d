#pragma once
// The stage background task: the stage file it is built from, and the task record.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_core/fmath.hpp"
#include "yvex_formats/msg.hpp"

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

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct Stage {
  std::shared_ptr<const StageData> data;
  std::uint64_t stage_index = 0;
  bool operator==(const Stage&) const = default;
};

}  // namespace yvex_core
