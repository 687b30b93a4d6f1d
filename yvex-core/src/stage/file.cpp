// Reading the stage file: header, music texts, objects with their quads, instances, script.
#include <algorithm>
#include <bit>
#include <string_view>

#include "yvex/text.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_core {
namespace {

namespace yf = yvex_formats;
using Bytes = std::span<const std::uint8_t>;
template <class T>
using R = yvex::Result<T, yf::StdError>;

// Offset reads: each checks the length first and names its own start when cut.
struct StdReader {
  // A view only; the file's bytes must outlive the reader.
  Bytes b;

  // Compares with the bytes that remain and never adds at and width, which could wrap. In a 10
  // byte file a 4 byte read at 8 fails because only 2 are left.
  bool fits(std::uint64_t at, std::uint64_t width) const { return at <= b.size() && width <= b.size() - at; }
  R<std::uint32_t> u32(std::uint64_t at) const {
    if (!fits(at, 4)) return yvex::err(yf::StdError::truncated(yf::ReadError::truncated(at)));
    return yf::u32_at(b, static_cast<std::size_t>(at));
  }
  R<std::int32_t> i32(std::uint64_t at) const {
    YVEX_TRY(const std::uint32_t v, u32(at));
    return static_cast<std::int32_t>(v);
  }
  // The bits are taken as signed, so 0xFFFF reads as −1; the negative end marks of the quad and
  // instance lists depend on this.
  R<std::int16_t> i16(std::uint64_t at) const {
    if (!fits(at, 2)) return yvex::err(yf::StdError::truncated(yf::ReadError::truncated(at)));
    return static_cast<std::int16_t>(yf::u16_at(b, static_cast<std::size_t>(at)));
  }
  R<std::uint8_t> u8(std::uint64_t at) const {
    if (!fits(at, 1)) return yvex::err(yf::StdError::truncated(yf::ReadError::truncated(at)));
    return b[static_cast<std::size_t>(at)];
  }
  R<float> f32(std::uint64_t at) const {
    YVEX_TRY(const std::uint32_t v, u32(at));
    return std::bit_cast<float>(v);
  }
  // Floats one by one, so a cut names the first that did not fit.
  yvex::Result<void, yf::StdError> floats(std::uint64_t at, std::initializer_list<float*> out) const {
    for (float* f : out) {
      YVEX_TRY(*f, f32(at));
      at += 4;
    }
    return {};
  }
};

// Up to the first NUL of the field, or the whole field; a field not wholly inside is empty.
std::string music_text(const StdReader& r, std::uint64_t at) {
  if (!r.fits(at, kStdMusicWidth)) return {};
  const auto field = r.b.subspan(static_cast<std::size_t>(at), kStdMusicWidth);
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  const auto len = static_cast<std::size_t>(end - field.begin());
  return yvex::utf8_lossy(std::string_view(reinterpret_cast<const char*>(field.data()), len));
}

// The script number is at byte 4 and the floats start at byte 8: five for type 0, up to byte 28,
// and seven for type 1, up to byte 36. The caller passes no other types.
R<StageQuad> read_quad(const StdReader& r, std::uint64_t at, std::int16_t type) {
  StageQuad q;
  q.is_type1 = type == 1 ? 1 : 0;
  YVEX_TRY(q.script, r.i16(at + 4));
  if (type == 0) {
    YVEX_CHECK(r.floats(at + 8, {&q.x, &q.y, &q.z, &q.width, &q.height}));
  } else {
    YVEX_CHECK(r.floats(at + 8, {&q.x, &q.y, &q.z, &q.width, &q.height, &q.end_z, &q.strip_width}));
  }
  return q;
}

// quads_read counts on across all objects of the file, so the caller must hand the same counter to
// each call.
R<StageObject> read_object(const StdReader& r, std::uint64_t at, std::uint64_t& quads_read) {
  StageObject o;
  YVEX_TRY(o.id, r.i16(at));
  YVEX_TRY(o.layer, r.u8(at + 2));
  YVEX_CHECK(r.floats(at + 4, {&o.box_x, &o.box_y, &o.box_z, &o.size_x, &o.size_y, &o.size_z}));
  // Every record advances by at least 4 bytes and reads inside the file, so this ends.
  for (std::uint64_t q = at + kStdObjectHeader;;) {
    // A negative type ends the list, and only its two bytes have to be present.
    YVEX_TRY(const std::int16_t type, r.i16(q));
    if (type < 0) break;
    YVEX_TRY(const std::int16_t size, r.i16(q + 2));
    // The size includes the type and size fields themselves, so less than 4 would stall the walk
    // or send it backwards.
    if (size < 4) return yvex::err(yf::StdError::quad_size(size, q));
    if (type == 0 || type == 1) {
      if (quads_read >= yf::kMaxStageQuads) return yvex::err(yf::StdError::too_many_quads(q));
      YVEX_TRY(StageQuad quad, read_quad(r, q, type));
      // If the first object has 3 quads they get 0 to 2 and the next object starts at 3. Records
      // of other types are stepped over and take no number.
      quad.sprite = quads_read++;
      o.quads.push_back(quad);
    }
    q += static_cast<std::uint64_t>(size);
  }
  return o;
}

// The list ends at a negative index, or with an error where the file runs out.
R<std::vector<StageInstance>> read_instances(const StdReader& r, std::uint64_t at, std::uint64_t objects) {
  std::vector<StageInstance> out;
  for (;; at += kStdInstanceSize) {
    YVEX_TRY(const std::int16_t index, r.i16(at));
    if (index < 0) break;
    // Keeps every stored index inside the object list, which is why the objects have to be read
    // first.
    if (static_cast<std::uint64_t>(index) >= objects) return yvex::err(yf::StdError::instance(index));
    StageInstance inst;
    inst.object = static_cast<std::uint64_t>(index);
    YVEX_CHECK(r.floats(at + 4, {&inst.x, &inst.y, &inst.z}));
    out.push_back(inst);
  }
  return out;
}

// The instruction with time −1 is stored as well, so a script that was read without error has at
// least one entry. Its a, b and c are not read, and the file may stop right after its opcode.
R<std::vector<StageInstruction>> read_script(const StdReader& r, std::uint64_t at) {
  std::vector<StageInstruction> out;
  for (;; at += kStdInstructionSize) {
    StageInstruction ins;
    YVEX_TRY(ins.time, r.i32(at));
    YVEX_TRY(const std::int16_t op, r.i16(at + 4));
    ins.opcode = static_cast<std::uint16_t>(op);
    if (ins.time == -1) {
      out.push_back(ins);
      break;
    }
    YVEX_TRY(ins.a, r.i32(at + 8));
    YVEX_TRY(ins.b, r.i32(at + 12));
    YVEX_TRY(ins.c, r.i32(at + 16));
    out.push_back(ins);
  }
  return out;
}

constexpr std::array<std::string_view, 9> kStageFiles = {"stage1", "stage2", "stage3", "stage4a", "stage4b",
                                                         "stage5", "stage6", "stage7", "stage8"};
// Runs parallel to kStageFiles. The background of indexes 3 and 4 is the same, and its name is
// repeated to keep the later ones aligned.
constexpr std::array<std::string_view, 9> kBackgroundFiles = {"stg1bg", "stg2bg",  "stg3bg", "stg4abg", "stg4abg",
                                                              "stg5bg", "stg6bg", "stg7bg", "stg8bg"};

}  // namespace

// The first failed read ends the parse with its error and no partial stage is returned. The music
// texts are the exception: one that does not fit is left empty.
R<StageData> parse_std(std::span<const std::uint8_t> file) {
  const StdReader r{file};
  StageData d;
  YVEX_TRY(const std::int16_t object_count, r.i16(0));
  YVEX_TRY(const std::int16_t header_quads, r.i16(2));
  YVEX_TRY(const std::uint32_t instances_at, r.u32(4));
  YVEX_TRY(const std::uint32_t script_at, r.u32(8));
  for (std::uint64_t k = 0; k < 4; ++k) d.music[k] = music_text(r, kStdMusicAt + kStdMusicWidth * k);
  // A negative count is treated as no objects.
  d.object_count = std::max<std::int16_t>(object_count, 0);
  std::uint64_t quads_read = 0;
  for (std::int16_t k = 0; k < d.object_count; ++k) {
    // The table holds one 4 byte file offset per object, so the third is found 8 bytes into it.
    YVEX_TRY(const std::uint32_t at, r.u32(kStdObjectTableAt + 4ull * static_cast<std::uint64_t>(k)));
    YVEX_TRY(StageObject o, read_object(r, at, quads_read));
    d.objects.push_back(std::move(o));
  }
  YVEX_TRY(d.instances, read_instances(r, instances_at, d.objects.size()));
  YVEX_TRY(d.script, read_script(r, script_at));
  // The larger of the two counts, so each quad's sprite number is below quad_count even if the
  // header states too few. A header of 10 with 12 quads read gives 12.
  d.quad_count = std::max<std::uint64_t>(quads_read, static_cast<std::uint64_t>(std::max<std::int16_t>(header_quads, 0)));
  return d;
}

// Index 3 in spell practice gives "stage4a_s.std". An index above 8 makes at() throw
// std::out_of_range.
std::string stage_file_name(std::uint64_t stage_index, bool spell_practice) {
  std::string name(kStageFiles.at(stage_index));
  if (spell_practice) name += "_s";
  return name + ".std";
}

std::string stage_background_name(std::uint64_t stage_index) {
  return std::string(kBackgroundFiles.at(stage_index)) + ".anm";
}

}  // namespace yvex_core
