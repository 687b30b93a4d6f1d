// The stage-start values of a stage record: one table of fields, read when a recording
// starts a stage and written back when a replayed stage starts, so the two cannot drift.
#include <variant>

#include "yvex/numeric.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"

namespace yvex_core {

namespace {

using yvex_formats::ReplayStageSlot;

// Where a value sits in the decoded stage record (`ReplayStageSlot`): one of the five
// 32-bit values (bytes 4..23), the two 16-bit words (24..27) or the seven bytes (28..34).
enum class Place : std::uint8_t { Value, Word, Byte };

// One half of a 64-bit field.
struct Half {
  std::uint64_t* field;
  unsigned shift;
};
// A float stored as a byte: clamped to 0..255 and truncated.
struct FloatByte {
  float* field;
};
// A field whose stored low bits come back sign-extended.
struct Signed {
  std::int32_t* field;
};
using Target = std::variant<std::uint32_t*, std::uint16_t*, std::uint8_t*, Half, FloatByte, Signed>;

struct Refs {
  PlayerStageStart& c;
  WorldState& w;
};

struct Field {
  Place place;
  std::size_t index;
  Target (*target)(Refs&);
};

// Record order: point items, graze, the two extend values, the point-item value, the gauge,
// the stage-start generator state, power, lives, bombs, the rank byte, the power mark, the
// counter after the night clock, the night clock.
constexpr Field kFields[] = {
    {Place::Value, 0, [](Refs& r) -> Target { return &r.c.value1; }},
    {Place::Value, 1, [](Refs& r) -> Target { return &r.c.value2; }},
    {Place::Value, 2, [](Refs& r) -> Target { return Half{&r.c.value34, 0}; }},
    {Place::Value, 3, [](Refs& r) -> Target { return Half{&r.c.value34, 32}; }},
    {Place::Value, 4, [](Refs& r) -> Target { return &r.c.value5; }},
    {Place::Word, 0, [](Refs& r) -> Target { return &r.c.word0; }},
    {Place::Word, 1, [](Refs& r) -> Target { return &r.w.stage_seed; }},
    {Place::Byte, 0, [](Refs& r) -> Target { return FloatByte{&r.c.power}; }},
    {Place::Byte, 1, [](Refs& r) -> Target { return FloatByte{&r.c.value_b1}; }},
    {Place::Byte, 2, [](Refs& r) -> Target { return FloatByte{&r.c.value_b2}; }},
    {Place::Byte, 3, [](Refs& r) -> Target { return &r.w.stage_start_value; }},
    {Place::Byte, 4, [](Refs& r) -> Target { return &r.c.byte4; }},
    {Place::Byte, 5, [](Refs& r) -> Target { return &r.c.byte5; }},
    {Place::Byte, 6, [](Refs& r) -> Target { return Signed{&r.c.byte6}; }},
};

std::uint32_t width_mask(Place p) {
  switch (p) {
    case Place::Value: return 0xFFFFFFFFu;
    case Place::Word: return 0xFFFFu;
    case Place::Byte: return 0xFFu;
  }
  return 0;
}

std::uint32_t stored(const ReplayStageSlot& s, const Field& f) {
  switch (f.place) {
    case Place::Value: return s.start_values[f.index];
    case Place::Word: return s.start_words[f.index];
    case Place::Byte: return s.start_bytes[f.index];
  }
  return 0;
}

void store(ReplayStageSlot& s, const Field& f, std::uint32_t v) {
  switch (f.place) {
    case Place::Value: s.start_values[f.index] = v; break;
    case Place::Word: s.start_words[f.index] = static_cast<std::uint16_t>(v); break;
    case Place::Byte: s.start_bytes[f.index] = static_cast<std::uint8_t>(v); break;
  }
}

struct Read {
  std::uint32_t operator()(std::uint32_t* p) const { return *p; }
  std::uint32_t operator()(std::uint16_t* p) const { return *p; }
  std::uint32_t operator()(std::uint8_t* p) const { return *p; }
  std::uint32_t operator()(Half h) const { return static_cast<std::uint32_t>(*h.field >> h.shift); }
  std::uint32_t operator()(FloatByte f) const { return yvex::f32_to_u8(*f.field); }
  std::uint32_t operator()(Signed s) const { return static_cast<std::uint32_t>(*s.field); }
};

struct Write {
  std::uint32_t v;
  Place place;
  void operator()(std::uint32_t* p) const { *p = v; }
  void operator()(std::uint16_t* p) const { *p = static_cast<std::uint16_t>(v); }
  void operator()(std::uint8_t* p) const { *p = static_cast<std::uint8_t>(v); }
  void operator()(Half h) const {
    const std::uint64_t keep = *h.field & ~(std::uint64_t{0xFFFFFFFFu} << h.shift);
    *h.field = keep | std::uint64_t{v} << h.shift;
  }
  void operator()(FloatByte f) const { *f.field = static_cast<float>(v); }
  void operator()(Signed s) const {
    // The stored low bits come back as a signed value of the same width.
    const std::uint32_t m = width_mask(place);
    const std::uint32_t sign = (m >> 1) + 1;
    const std::uint32_t x = v & m;
    *s.field = static_cast<std::int32_t>((x ^ sign) - sign);
  }
};

}  // namespace

void take_stage_start(const PlayerStageStart& counters, const WorldState& state, ReplayStageSlot& slot) {
  // The table lends write access; nothing is written here.
  Refs refs{const_cast<PlayerStageStart&>(counters), const_cast<WorldState&>(state)};
  for (const Field& f : kFields) store(slot, f, std::visit(Read{}, f.target(refs)) & width_mask(f.place));
}

void put_stage_start(const ReplayStageSlot& slot, PlayerStageStart& counters, WorldState& state) {
  Refs refs{counters, state};
  for (const Field& f : kFields) std::visit(Write{stored(slot, f), f.place}, f.target(refs));
}

yvex::Result<void, yvex::Error> apply_replay_stage_start(WorldState& s, PlayerStageStart& player) {
  const auto& record = s.score_record.replay_record;
  if (!record) return yvex::err(yvex::Error("no replay loaded"));
  s.run_config = yvex_formats::replay_config_record(record->info);
  YVEX_TRY(const yvex_formats::ReplayStageStart start, yvex_formats::replay_stage_start(*record, s.stage_index));
  if (start.carried_score) player.score = player.shown_score = *start.carried_score;
  player.score_after = 0;
  put_stage_start(*start.slot, player, s);
  // Eight draws that only count: the generator state is replaced by the recorded one.
  for (int i = 0; i < 8; ++i) rng_next(s.rng);
  s.rng.state = s.stage_seed;
  return {};
}

}  // namespace yvex_core
