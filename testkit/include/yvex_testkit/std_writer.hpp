#pragma once
// Builds stage files in code: header, music texts, objects with their quads, instances, script.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace yvex_testkit {

struct StdQuadInput {
  std::int16_t type = 0;     // 0 standing sprite, 1 strip, others are skipped by the reader
  std::int16_t size = 0;     // 0 = the natural size of the type (28, 36, or 8 for others)
  std::int16_t script = 0;
  std::array<float, 7> f{};  // type 0: x y z w h; type 1: x0 y0 z0 x1 y1 z1 strip width
};

struct StdObjectInput {
  std::int16_t id = 0;
  std::uint8_t layer = 0;
  std::array<float, 3> corner{};
  std::array<float, 3> size{};
  std::vector<StdQuadInput> quads;
};

struct StdInstanceInput {
  std::int16_t object = 0;
  float x = 0, y = 0, z = 0;
};

struct StdInstructionInput {
  std::int32_t time = 0;
  std::int16_t opcode = 0;
  std::int32_t a = 0, b = 0, c = 0;
};

struct StdInput {
  std::optional<std::int16_t> object_count;  // none = the number of objects given
  std::int16_t quad_count = 0;
  std::array<std::string, 4> music;  // raw bytes, cut to 128
  std::vector<StdObjectInput> objects;
  std::vector<StdInstanceInput> instances;
  std::vector<StdInstructionInput> script;
  std::int16_t end_opcode = 0;
  bool end_record = true;  // false leaves the script without its end record
};

// Layout: header and music, object table, objects, instances (ended by -1), script.
std::vector<std::uint8_t> write_std(const StdInput& in);

// An instruction whose arguments are the bits of floats.
StdInstructionInput std_float_op(std::int32_t time, std::int16_t opcode, float a, float b, float c);

}  // namespace yvex_testkit

namespace yvex_testkit {

// A stage of `objects` objects with `quads` quads each (alternating types 0 and 1, and one
// skipped record per object), `instances` instances spread along y, and a short camera script.
StdInput sample_std(int objects, int quads, int instances);

}  // namespace yvex_testkit
