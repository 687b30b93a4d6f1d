// Script variables and arguments.
#include "eclvm/vars.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core::eclvm {

namespace {

// Turns the variable numbers of scripts into reads and writes of the enemy, its frame, the manager
// and the Sys. Two tables built at compile time map a number to a storage slot, one for integers
// and one for floats; the load and store functions act on such a slot. read_ecl_int and
// read_ecl_float add the values that are computed or drawn at random, and hand back a number they
// do not know as a literal. Results go through write_int_arg and write_float_arg, which store into
// a slot or, failing that, into the instruction's own bytes in the script file.
constexpr VarSlot at(VarKind k, std::int32_t index) { return VarSlot{k, static_cast<std::uint8_t>(index)}; }

// Index 0 is x, 1 is y, and anything else is z.
float& component(Vec3f& v, std::uint8_t i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float component(const Vec3f& v, std::uint8_t i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

std::int32_t as_int(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
float var_as_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The angle from a point to the player in the plane, π/2 when they coincide.
float aim_from(const Vec3f& from, const Vec3f& player) {
  const float dx = player.x - from.x;
  const float dy = player.y - from.y;
  // std::atan2 would give 0 here, so the case needs its own answer.
  if (dx == 0.0f && dy == 0.0f) return 1.5707964f;
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// The card-count test of 10098: 2 once the pending card result and the gauge items on the
// field will bring the player's counter up to its threshold.
std::int32_t card_count_test(const VarScope& s) {
  BulletManager* bullets = s.sys.bullets;
  if (!bullets) yvex::fatal("bullet manager");
  Player* player = s.sys.player;
  if (!player) yvex::fatal("no player in this Sys");
  std::int32_t c = 0;
  for (const Item& it : bullets->items.items) {
    if (it.live == 1 && it.type == kGaugeItemType) c = yvex::wrap_add(c, 1);
  }
  // Only the low bit marks a result as pending; otherwise the extra amount counts as 0.
  const std::int32_t p = (s.manager.card_result_pending & 1) ? s.manager.card_result_extra : 0;
  // Summed in 64 bits so that large counters cannot wrap before the comparison. With 3 pending, a
  // counter of 40 and 2 items, a threshold of 45 is just reached and the answer is 2.
  const std::int64_t sum = static_cast<std::int64_t>(p) + player->time_value + c;
  return sum >= player->time_threshold ? 2 : 0;
}

// Numbers without a slot that only read_ecl_float can answer; read_ecl_int converts its result. A
// computed float variable added there must be listed here too, or an integer read returns the bare
// number.
bool reads_through_float(std::int32_t id) {
  return id == 10035 || id == 10048 || id == 10050 || id == 10052 || (id >= 10083 && id <= 10091) ||
         id == 10096 || id == 10097 || id == 10099;
}

}  // namespace

namespace {
// Integer and float locals share one array of words without overlapping: integers take 0–7, 16–19
// and 22–25, floats 8–15, 20–21 and 26–29. So 10054 is word 10054 − 10053 + 22 = 23. The globals
// are split likewise, integers in 0–3 and floats in 4–7.
constexpr std::optional<VarSlot> int_slot_of(std::int32_t id) {
  if (id >= 10000 && id <= 10007) return at(VarKind::Local, id - 10000);
  if (id >= 10008 && id <= 10015) return at(VarKind::EnemyInt, id - 10008);
  if (id >= 10036 && id <= 10039) return at(VarKind::Local, id - 10036 + 16);
  if (id == 10040) return at(VarKind::Difficulty, 0);
  if (id == 10041) return at(VarKind::Rank, 0);
  if (id == 10049) return at(VarKind::EnemyValue, 0);
  if (id == 10051) return at(VarKind::Life, 0);
  if (id >= 10053 && id <= 10056) return at(VarKind::Local, id - 10053 + 22);
  if (id >= 10061 && id <= 10064) return at(VarKind::Global, id - 10061);
  if (id == 10092) return at(VarKind::ItemDrop, 0);
  if (id == 10093) return at(VarKind::ScoreValue, 0);
  return std::nullopt;
}

// The float half of the layout in int_slot_of: 10095 is local word 21 and 10068 is global word 7.
// For vectors the index is the component, so 10043 is the y of the position.
constexpr std::optional<VarSlot> float_slot_of(std::int32_t id) {
  if (id >= 10016 && id <= 10023) return at(VarKind::Local, id - 10016 + 8);
  if (id >= 10024 && id <= 10031) return at(VarKind::EnemyFloat, id - 10024);
  if (id >= 10042 && id <= 10044) return at(VarKind::Pos, id - 10042);
  if (id >= 10045 && id <= 10047) return at(VarKind::PlayerPos, id - 10045);
  if (id >= 10057 && id <= 10060) return at(VarKind::Local, id - 10057 + 26);
  if (id >= 10065 && id <= 10068) return at(VarKind::Global, id - 10065 + 4);
  if (id == 10069) return at(VarKind::Heading, 0);
  if (id == 10070) return at(VarKind::AngularVelocity, 0);
  if (id == 10071) return at(VarKind::Speed, 0);
  if (id == 10072) return at(VarKind::Acceleration, 0);
  if (id == 10073) return at(VarKind::OrbitRadius, 0);
  if (id >= 10074 && id <= 10076) return at(VarKind::MoveStart, id - 10074);
  if (id == 10077) return at(VarKind::OrbitAngle, 0);
  if (id == 10078) return at(VarKind::OrbitSpeed, 0);
  if (id >= 10079 && id <= 10081) return at(VarKind::MoveDelta, id - 10079);
  if (id >= 10094 && id <= 10095) return at(VarKind::Local, id - 10094 + 20);
  return std::nullopt;
}

// The tables cover 10000 to 10100; a slot for a higher number needs a larger count, or the lookups
// will miss it.
constexpr std::int32_t kFirstVar = 10000, kVarCount = 101;

// Every instruction looks its destinations up, so the two tables are built once at compile time.
template <auto Of>
constexpr std::array<std::optional<VarSlot>, kVarCount> slot_table() {
  std::array<std::optional<VarSlot>, kVarCount> t{};
  for (std::int32_t i = 0; i < kVarCount; ++i) t[static_cast<std::size_t>(i)] = Of(kFirstVar + i);
  return t;
}
constexpr auto kIntSlots = slot_table<int_slot_of>();
constexpr auto kFloatSlots = slot_table<float_slot_of>();
}  // namespace

std::optional<VarSlot> int_var_slot(std::int32_t id) {
  // The unsigned subtraction lets one comparison check both ends: 9999 becomes 0xFFFFFFFF and
  // fails, as does 10101 with 101.
  const std::uint32_t i = static_cast<std::uint32_t>(id) - static_cast<std::uint32_t>(kFirstVar);
  return i < kVarCount ? kIntSlots[i] : std::nullopt;
}

std::optional<VarSlot> float_var_slot(std::int32_t id) {
  const std::uint32_t i = static_cast<std::uint32_t>(id) - static_cast<std::uint32_t>(kFirstVar);
  return i < kVarCount ? kFloatSlots[i] : std::nullopt;
}

// Expects a slot from int_var_slot; the kinds that only floats use fall to the default and read as
// 0. Local and global words are raw 32-bit storage, reinterpreted here as signed.
std::int32_t load_int_var(const VarScope& s, VarSlot v) {
  switch (v.kind) {
    case VarKind::Local: return as_int(s.frame.locals[v.index]);
    case VarKind::EnemyInt: return s.enemy.ecl_ints[v.index];
    case VarKind::EnemyValue: return s.enemy.ecl_value;
    case VarKind::Difficulty: return s.manager.difficulty;
    case VarKind::Rank: return s.sys.rank.rank;
    case VarKind::Life: return s.enemy.life;
    case VarKind::Global: return as_int(s.manager.ecl_globals[v.index]);
    case VarKind::ItemDrop: return s.enemy.item_drop;
    case VarKind::ScoreValue: return s.enemy.score_value;
    default: return 0;
  }
}

// Local and global words hold the float's bit pattern, not a converted number, so a word must be
// read with the same type it was written with.
float load_float_var(const VarScope& s, VarSlot v) {
  const Enemy& e = s.enemy;
  switch (v.kind) {
    case VarKind::Local: return var_as_float(s.frame.locals[v.index]);
    case VarKind::EnemyFloat: return e.ecl_floats[v.index];
    // This is e.pos, while read_ecl_float answers the same numbers from e.abs_pos. In-place
    // arithmetic comes through here, so it reads the field that store_float_var writes.
    case VarKind::Pos: return component(e.pos, v.index);
    case VarKind::PlayerPos: return component(s.manager.player_pos, v.index);
    case VarKind::Global: return var_as_float(s.manager.ecl_globals[v.index]);
    case VarKind::Heading: return e.heading;
    case VarKind::AngularVelocity: return e.angular_velocity;
    case VarKind::Speed: return e.speed;
    case VarKind::Acceleration: return e.acceleration;
    case VarKind::OrbitRadius: return e.orbit_radius;
    case VarKind::MoveStart: return component(e.move_start, v.index);
    case VarKind::OrbitAngle: return e.orbit_angle;
    case VarKind::OrbitSpeed: return e.orbit_speed;
    case VarKind::MoveDelta: return component(e.move_delta, v.index);
    default: return 0.0f;
  }
}

// Takes the Sys, unlike store_float_var, because the rank lives there. A kind without integer
// storage is ignored.
void store_int_var(EnemyManager& m, Enemy& e, EclFrame& f, Sys& sys, VarSlot v, std::int32_t x) {
  switch (v.kind) {
    case VarKind::Local: f.locals[v.index] = static_cast<std::uint32_t>(x); break;
    case VarKind::EnemyInt: e.ecl_ints[v.index] = x; break;
    case VarKind::EnemyValue: e.ecl_value = x; break;
    case VarKind::Difficulty: m.difficulty = x; break;
    case VarKind::Rank: sys.rank.rank = x; break;
    case VarKind::Life: e.life = x; break;
    case VarKind::Global: m.ecl_globals[v.index] = static_cast<std::uint32_t>(x); break;
    case VarKind::ItemDrop: e.item_drop = x; break;
    case VarKind::ScoreValue: e.score_value = x; break;
    default: break;
  }
}

void store_float_var(EnemyManager& m, Enemy& e, EclFrame& f, VarSlot v, float x) {
  switch (v.kind) {
    case VarKind::Local: f.locals[v.index] = std::bit_cast<std::uint32_t>(x); break;
    case VarKind::EnemyFloat: e.ecl_floats[v.index] = x; break;
    // Changes e.pos only; e.abs_pos, which ordinary script reads return, is not updated here.
    case VarKind::Pos: component(e.pos, v.index) = x; break;
    case VarKind::PlayerPos: component(m.player_pos, v.index) = x; break;
    case VarKind::Global: m.ecl_globals[v.index] = std::bit_cast<std::uint32_t>(x); break;
    case VarKind::Heading: e.heading = x; break;
    case VarKind::AngularVelocity: e.angular_velocity = x; break;
    case VarKind::Speed: e.speed = x; break;
    case VarKind::Acceleration: e.acceleration = x; break;
    case VarKind::OrbitRadius: e.orbit_radius = x; break;
    case VarKind::MoveStart: component(e.move_start, v.index) = x; break;
    case VarKind::OrbitAngle: e.orbit_angle = x; break;
    case VarKind::OrbitSpeed: e.orbit_speed = x; break;
    case VarKind::MoveDelta: component(e.move_delta, v.index) = x; break;
    default: break;
  }
}

// Tries the slots first, then the integer forms of computed values, then the float reader;
// whatever is left is a literal, so 500 returns 500.
std::int32_t read_ecl_int(const VarScope& s, std::int32_t id) {
  if (const auto v = int_var_slot(id)) return load_int_var(s, *v);
  GameRng& rng = s.sys.rng;
  switch (id) {
    case 10032: {
      // Two separate statements fix the order of the draws. The first supplies bits 16 to 30 and
      // the second the low 16, so the result is never negative: 0xFFFF and 0x0001 give 0x7FFF0001.
      const std::uint32_t r1 = rng_next(rng);
      const std::uint32_t r2 = rng_next(rng);
      return static_cast<std::int32_t>(((r1 << 16) & 0x7FFF0000u) | (r2 & 0xFFFFu));
    }
    case 10033: return yvex::f32_to_i32(read_ecl_float(s, 10033.0f));
    case 10034: return static_cast<std::int32_t>(rng_next_u32(rng));
    case 10098: return card_count_test(s);
    case 10100: return s.manager.card_clock.current;
    default: break;
  }
  // Must stand before the float lookup: 10079 to 10081 have float slots, yet an integer read gives
  // the number itself.
  if (id >= 10079 && id <= 10082) return id;
  if (float_var_slot(id) || reads_through_float(id)) {
    // Numbers of this size are exact in a float, so the id survives the trip through
    // read_ecl_float.
    return yvex::f32_to_i32(read_ecl_float(s, static_cast<float>(id)));
  }
  return id;
}

float read_ecl_float(const VarScope& s, float value) {
  const std::int32_t id = yvex::f32_to_i32(value);
  const Enemy& e = s.enemy;
  // Must come before the slot lookup, which would find the position slot and return e.pos instead.
  if (id >= 10042 && id <= 10044) return component(e.abs_pos, static_cast<std::uint8_t>(id - 10042));
  if (const auto v = float_var_slot(id)) return load_float_var(s, *v);
  // An integer variable is converted by value: a local holding 3 reads as 3.0, not as the float
  // with those bits.
  if (const auto v = int_var_slot(id)) return static_cast<float>(load_int_var(s, *v));
  GameRng& rng = s.sys.rng;
  switch (id) {
    case 10032: return static_cast<float>(rng_next_u32(rng) & 0x7FFFFFFFu);
    case 10033: return rng_next_unit(rng);
    case 10034: return static_cast<float>(static_cast<std::int32_t>(rng_next_u32(rng)));
    // Scales the draw to −1 through 1: 0 gives −1 and 0x80000000 gives 0. The largest draws round
    // up to exactly 1.
    case 10035: return static_cast<float>(rng_next_u32(rng)) * 0x1p-31f - 1.0f;
    case 10048: return aim_from(e.abs_pos, s.manager.player_pos);
    case 10050: {
      const float dx = s.manager.player_pos.x - e.abs_pos.x;
      const float dy = s.manager.player_pos.y - e.abs_pos.y;
      return std::sqrt(dy * dy + dx * dx);
    }
    case 10052: return static_cast<float>(s.manager.active_character);
    // Spreads the unit draw around zero: 0 gives −π and 0.5 gives 0.
    case 10082: return rng_next_unit(rng) * 2.0f * kPi - kPi;
    case 10083: return static_cast<float>(e.damage_taken);
    case 10084: return static_cast<float>(e.boss_index);
    case 10085: return e.delta.x;
    case 10086: return e.delta.y;
    case 10087: return e.delta.z;
    case 10088:
    case 10089:
    case 10090:
    case 10091: return static_cast<float>(e.life_thresholds[static_cast<std::size_t>(id - 10088)]);
    case 10096: return static_cast<float>(chain_length(s.manager, e));
    case 10097: return static_cast<float>(s.manager.shot_type);
    case 10099: {
      // The running spell card answers while there is one, else the manager's stored byte. The
      // byte is then read as signed, so 0xFF becomes −1.
      const std::uint8_t b = s.manager.spell_card ? s.manager.spell_card->capturable : s.manager.captured;
      return static_cast<float>(static_cast<std::int8_t>(b));
    }
    // Returns the argument itself, not the converted id, so a literal such as 1.5 keeps its
    // fraction.
    default: return value;
  }
}

// Counts the links of the chain the enemy belongs to, starting at its parent if it has one. A
// parent that is gone or has a parent of its own gives 0.
std::int32_t chain_length(const EnemyManager& m, const Enemy& enemy) {
  auto at_slot = [&](const EnemySlot& s) -> const Enemy* {
    if (!s || *s >= m.enemies.size() || !m.enemies[*s]) return nullptr;
    return m.enemies[*s].get();
  };
  const Enemy* start = &enemy;
  if (enemy.parent) {
    const Enemy* p = at_slot(enemy.parent);
    if (!p) return 0;
    if (p->parent) return 0;
    start = p;
  }
  if (!start->chain_next) return 0;
  const Enemy* cur = start;
  // For a head followed by A and B, the first pass reaches A and goes on, the second reaches B,
  // which has no successor, and returns 2. A link to an empty slot is still counted but ends the
  // walk. The limit stops a chain that loops back on itself.
  for (std::int32_t links = 1; links < kChainWalkLimit; ++links) {
    cur = at_slot(cur->chain_next);
    if (!cur || !cur->chain_next) return links;
  }
  return kChainWalkLimit;
}




VarScope scope_of(EclContext& ctx, EclVm& vm) { return VarScope{ctx.manager, ctx.enemy, vm.frame, ctx.sys}; }

std::optional<std::uint16_t> boss_slot(const EclContext& ctx, std::int32_t index) {
  // The cast makes a negative index large, so this one test admits only 0 to 3.
  if (static_cast<std::uint32_t>(index) > 3) return std::nullopt;
  const EnemySlot s = ctx.manager.boss_slots[static_cast<std::size_t>(index)];
  if (!s) return std::nullopt;
  // The running enemy's slot is accepted without looking inside, so a caller must compare the
  // result with ctx.slot before using the manager's pointer. For another slot a missing enemy is
  // fatal, not an empty result.
  if (*s != ctx.slot && (*s >= ctx.manager.enemies.size() || !ctx.manager.enemies[*s])) {
    yvex::fatal("index out of range");
  }
  return s;
}



// Looks only at integer slots, so a number such as 10034 is returned as it is and nothing is
// drawn, unlike in read_ecl_int.
std::int32_t read_counter(EclContext& ctx, EclVm& vm, std::int32_t id, bool flag) {
  if (flag) {
    if (const auto v = int_var_slot(id)) return load_int_var(scope_of(ctx, vm), *v);
  }
  return id;
}

// For 10042 to 10044 this reads e.pos, the field write_float_arg stores to. Reading e.abs_pos here
// would mix the difference between the two into each in-place update.
float read_float_counter(EclContext& ctx, EclVm& vm, float literal, bool flag) {
  if (flag) {
    if (const auto v = float_var_slot(yvex::f32_to_i32(literal))) return load_float_var(scope_of(ctx, vm), *v);
  }
  return literal;
}

namespace {
// Puts a result into the instruction's own argument word, when that word lies inside both
// the instruction and the file.
void write_back(EclContext& ctx, std::uint16_t size, std::uint64_t offset, std::uint32_t index, std::uint32_t bits) {
  if (!ctx.manager.ecl_file) return;
  // Arguments are four-byte words after 12 bytes of header, so index 2 starts 20 bytes into the
  // instruction.
  const std::uint64_t at = offset + 12 + 4ull * index;
  // In a 20-byte instruction index 1 ends exactly at 20 and is written; index 2 would end at 24
  // and is dropped, which protects the next instruction.
  if (at + 4 > offset + size) return;
  if (at + 4 > ctx.manager.ecl_file->data.size()) return;
  std::vector<std::uint8_t>& bytes = ecl_file_mut(ctx.manager.ecl_file);
  // Stores the low byte first: 0x12345678 becomes 78 56 34 12.
  for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::uint64_t>(k)] = static_cast<std::uint8_t>(bits >> (8 * k));
}
}  // namespace

void write_int_arg(EclContext& ctx, EclVm& vm, std::uint16_t size, std::uint64_t offset, const EclDest& dest,
                   std::int32_t value) {
  if (dest.is_variable) {
    if (const auto v = int_var_slot(static_cast<std::int32_t>(dest.bits))) {
      store_int_var(ctx.manager, ctx.enemy, vm.frame, ctx.sys, *v, value);
      return;
    }
  }
  // Reached for a literal destination and also for a variable number without an integer slot. The
  // word is replaced in the script data itself, so a later read of those bytes sees the result.
  write_back(ctx, size, offset, dest.index, static_cast<std::uint32_t>(value));
}

void write_float_arg(EclContext& ctx, EclVm& vm, std::uint16_t size, std::uint64_t offset, const EclDest& dest,
                     float value) {
  if (dest.is_variable) {
    // The word holds the number as a float, hence the conversion before the lookup; write_int_arg
    // takes the bits directly.
    if (const auto v = float_var_slot(yvex::f32_to_i32(var_as_float(dest.bits)))) {
      store_float_var(ctx.manager, ctx.enemy, vm.frame, *v, value);
      return;
    }
  }
  write_back(ctx, size, offset, dest.index, std::bit_cast<std::uint32_t>(value));
}

}  // namespace yvex_core::eclvm
