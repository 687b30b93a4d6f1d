/*
 * Builds small stages in memory for enemy tests and puts them into a world that can be stepped.
 * Timelines are written out as bytes here, subs stay instruction lists, and assemble_stage hands
 * both to assemble_ecl. enemy_world builds the enemy manager from the result, after which calc and
 * spawn drive that manager with a newly fetched Sys and the same item list.
 */
#include "yvex_testkit/enemy_kit.hpp"

#include "yvex_testkit/byte_writer.hpp"
#include "yvex_testkit/playfield.hpp"

namespace yvex_testkit {

namespace yc = yvex_core;

std::vector<std::uint8_t> timeline_bytes(const std::vector<TimelineEntrySpec>& entries, bool end) {
  ByteWriter w;
  for (const TimelineEntrySpec& e : entries) {
    w.i32(e.time);
    w.u16(e.op);
    // Without an explicit size this is 8 header bytes plus 4 per argument, so the six arguments of
    // spawn_entry give 32. The field is one byte, which holds the derived size for up to 61
    // arguments (252). An explicit size is written as given, even if it disagrees with the
    // arguments.
    w.u8(e.size.value_or(static_cast<std::uint8_t>(8 + 4 * e.args.size())));
    w.u8(e.difficulty_mask);
    for (const std::int32_t a : e.args) w.i32(a);
  }
  if (end) {
    w.i32(-1);
    w.u16(0);
    w.u8(8);
    w.u8(0xFF);
  }
  return std::move(w).bytes();
}

TimelineEntrySpec spawn_entry(std::int32_t time, std::int32_t sub, float x, float y, std::int32_t life,
                              std::int32_t item, std::int32_t score, std::uint16_t op) {
  return TimelineEntrySpec{time, op, {sub, ecl_f32(x), ecl_f32(y), life, item, score}};
}

// Needs at least the 12 header bytes. The time comes from the caller, not from bytes 0 to 3, and a
// tail shorter than 4 bytes is dropped.
EclInstrSpec instr_from_bytes(std::int32_t time, const std::vector<std::uint8_t>& bytes) {
  EclInstrSpec in;
  in.time = time;
  in.opcode = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  in.difficulty_mask = bytes[9];
  in.param_mask = static_cast<std::uint16_t>(bytes[10] | (bytes[11] << 8));
  for (std::size_t i = 12; i + 4 <= bytes.size(); i += 4) {
    // The top byte is widened to unsigned first, since a value of 0x80 or more shifted by 24 does
    // not fit an int.
    in.args.push_back(static_cast<std::int32_t>(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                                                (static_cast<std::uint32_t>(bytes[i + 3]) << 24)));
  }
  return in;
}

std::vector<EclInstrSpec> boss_card_sub(const BossCardSpec& s) {
  std::vector<EclInstrSpec> sub;
  sub.push_back(ecl_op(0, 54, {0}));   // main sprite: script 0
  sub.push_back(ecl_op(0, 127, {0}));  // boss 0
  sub.push_back(ecl_op(0, 131, {s.life}));
  // A negative threshold means the card has no life threshold, and the instruction is left out.
  if (s.threshold >= 0) sub.push_back(ecl_op(0, 133, {0, s.threshold, s.threshold_sub}));
  sub.push_back(ecl_op(0, 134, {s.time_limit, s.timeout_sub}));
  sub.push_back(instr_from_bytes(0, spell_card_instr(s.card_number, s.card_id, s.card_bonus, "Test Sign", "Boss", "", "")));
  return sub;
}

AssembledEcl assemble_stage(const SyntheticStage& stage) {
  EclFileSpec spec;
  spec.subs = stage.subs;
  for (const auto& t : stage.timelines) spec.timelines.push_back(timeline_bytes(t));
  return assemble_ecl(spec);
}

yvex_formats::EclFile stage_ecl(const SyntheticStage& stage) {
  AssembledEcl a = assemble_stage(stage);
  return yvex_formats::EclFile{std::move(a.bytes), std::move(a.subs), std::move(a.timelines)};
}

void EnemyWorld::calc() {
  yc::Sys s = sys();
  yc::enemy_manager_calc(manager(), world.state.anm_manager, s, &items);
}

yc::SpawnResult EnemyWorld::spawn(const yc::SpawnRecord& record) {
  yc::Sys s = sys();
  return yc::spawn_enemy(manager(), world.state.anm_manager, record, s, &items);
}

std::unique_ptr<EnemyWorld> enemy_world(const SyntheticStage& stage, std::int32_t difficulty) {
  auto w = std::make_unique<EnemyWorld>();
  w->world = player_world(0);
  yc::WorldState& s = w->world.state;
  make_normal(*s.player);
  const std::vector<SpriteScriptShape> scripts = effect_scripts();
  s.anm_manager.slots[7] = sprite_script_slot(scripts, 4);
  s.anm_manager.slots[8] = sprite_script_slot(scripts, 4);
  s.bullets.emplace(yc::make_bullet_manager(s.anm_manager, s.rng));
  s.enemies.emplace(yc::make_enemy_manager(stage_ecl(stage), difficulty));
  s.difficulty = difficulty;
  return w;
}

}  // namespace yvex_testkit
