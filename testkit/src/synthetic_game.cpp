#include "yvex_testkit/synthetic_game.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include <yvex_core/bullet.hpp>
#include <yvex_core/effect.hpp>
#include <yvex_core/gui.hpp>
#include <yvex_core/hud.hpp>
#include <yvex_core/menu.hpp>
#include <yvex_core/player.hpp>
#include <yvex_core/task.hpp>
#include <yvex_core/enemy.hpp>
#include <yvex_core/msg.hpp>
#include <yvex_core/stage.hpp>
#include <yvex_formats/msg.hpp>

#include "yvex_testkit/audio.hpp"
#include "yvex_testkit/ecl_thread.hpp"
#include "yvex_testkit/msg_writer.hpp"
#include "yvex_testkit/drawlist.hpp"
#include "yvex_testkit/playfield.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/scene_screens.hpp"
#include "yvex_testkit/std_writer.hpp"

namespace yvex_testkit {
namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;

std::int32_t F(float v) { return ecl_f32(v); }

// The HUD's stage-title digits and the music of each stage index.
constexpr std::array<const char*, 9> kGameStageDigits = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8"};

std::string stage_music(std::uint64_t stage_index) { return stage_index % 2 == 0 ? "bgm/th_01.mid" : "bgm/th_02.mid"; }

std::uint32_t team_of(std::uint32_t shot_type) { return shot_type < 4 ? shot_type : (shot_type - 4) / 2; }

// Bullet pattern ops 96..104: sprite and colour, ways, layers, speeds, angles, flags.
EclInstrSpec pattern(std::int32_t time, std::uint16_t op, std::int32_t ways, std::int32_t layers, float speed1,
                     float speed2, float spread, std::int32_t look = 3) {
  return ecl_op(time, op, {look, ways, layers, F(speed1), F(speed2), F(0.0f), F(spread), 0});
}

// A bullet look of the varied stages: the type in the low half, the colour in the high half;
// otherwise type 3 in colour 0.
std::int32_t look(bool varied, std::int32_t type, std::int32_t colour) { return varied ? type | colour << 16 : 3; }

// Laser op 114: sprite and colour, angle, speed, tail, head, length, width, then the grow,
// active, shrink, hit and end times, flags.
EclInstrSpec laser(std::int32_t time, float angle, std::int32_t look = 0) {
  return ecl_op(time, 114, {look, F(angle), F(2.0f), F(0.0f), F(40.0f), F(160.0f), F(10.0f), 20, 90, 20, 15, 130, 0});
}

// The enemy's sprite script: 0 for every enemy, or one per kind in the varied stages.
EclInstrSpec sprite_of(bool varied, std::int32_t kind) { return ecl_op(0, 54, {varied ? kind : 0}); }

std::vector<EclInstrSpec> wave_fairy(std::int32_t shift, std::int32_t crowd, bool v) {
  return {sprite_of(v, 0),
          ecl_op(0, 65, {F(1.5707964f), F(1.25f)}),
          pattern(30 + shift, 96, 3 * crowd, 1, 2.0f, 1.0f, 0.3f / static_cast<float>(crowd), look(v, 3, 7)),
          pattern(90 + shift, 97, 5 * crowd, 2, 2.5f, 1.5f, 0.2f / static_cast<float>(crowd), look(v, 2, 1)),
          pattern(150 + shift, 96, crowd, 3, 3.0f, 1.0f, 0.1f, look(v, 5, 2)),
          ecl_op(400, 1, {})};
}

std::vector<EclInstrSpec> laser_fairy(bool v) {
  return {sprite_of(v, 1), ecl_op(0, 65, {F(1.5707964f), F(0.25f)}), laser(20, 1.5707964f, v ? 11 << 16 : 0),
          laser(40, 1.9f, v ? 6 << 16 : 0),
          ecl_op(200, 121, {0}), ecl_op(260, 1, {})};
}

std::vector<EclInstrSpec> chain_leader(bool v, std::int32_t points) {
  std::vector<EclInstrSpec> s{sprite_of(v, 2), ecl_op(0, 65, {F(0.3f), F(1.0f)})};
  for (std::int32_t t = 20; t <= 100; t += 20) s.push_back(ecl_op(t, 90, {3, F(0.0f), F(0.0f), 10, 0, 50 * points}));
  s.push_back(ecl_op(320, 1, {}));
  return s;
}

std::vector<EclInstrSpec> chain_link(bool v) {
  return {sprite_of(v, 3), ecl_op(0, 65, {F(1.3f), F(1.5f)}), pattern(15, 96, 2, 1, 1.5f, 1.0f, 0.5f, look(v, 1, 12)),
          ecl_op(240, 1, {})};
}

// A card: the boss declaration with the sub that follows it (at the time-out, or once the card
// has taken `card_life` damage), then bullets until it runs out.
std::vector<EclInstrSpec> boss_card(std::int16_t card, std::int16_t id, const SyntheticGameSpec& spec, std::int32_t next_sub,
                                    std::uint16_t op, std::int32_t bullet_look = 3, bool varied = false) {
  const std::int32_t frames = spec.card_frames;
  BossCardSpec c;
  c.life = 5000000;
  if (spec.card_life) {
    c.threshold = c.life - *spec.card_life;
    c.threshold_sub = next_sub;
  }
  c.time_limit = frames;
  c.timeout_sub = next_sub;
  c.card_number = card;
  c.card_id = id;
  std::vector<EclInstrSpec> s = boss_card_sub(c);
  if (varied) s.front() = sprite_of(true, 4);
  for (std::int32_t t = 20; t < frames; t += 25) s.push_back(pattern(t, op, 8, 1, 1.5f, 1.0f, 0.785f, bullet_look));
  s.push_back(laser(frames / 2, 1.5707964f));
  return s;
}

// Sub numbers of the stage script.
enum : std::int32_t { kWave = 0, kLaser = 1, kChain = 2, kLink = 3, kCard1 = 4, kCard2 = 5, kLeave = 6 };

Bytes sheet(const std::string& name, std::uint32_t sprites = 16) {
  return sprite_script_file(fmt::format("data/{}.png", name), effect_scripts(), sprites);
}

// The bullet, laser, item and effect sheet. Bodies (0..15, 25), laser beams and items (61..70)
// wait for an interrupt as long as their owner lives; the spawn and cancel animations end after
// a few frames and the effects (28..104) after half a second, so that cancelled bullets and
// finished explosions free their slots as they do in a game.
Bytes synthetic_etama() {
  std::vector<SpriteScriptShape> scripts = effect_scripts();
  for (std::size_t i : {16, 17, 21, 22, 23, 24, 26, 27}) scripts[i].end_at = 12;
  for (std::size_t i = 28; i < scripts.size(); ++i) {
    if (i < 61 || i > 70) scripts[i].end_at = 30;
  }
  return etama_file(scripts);
}

Bytes melody(std::uint8_t base) {
  std::vector<MidiEvent> events{{0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}}};
  for (std::uint8_t k : {0, 4, 7, 12}) {
    events.push_back({0, {0x90, static_cast<std::uint8_t>(base + k), 96}});
    events.push_back({96, {0x80, static_cast<std::uint8_t>(base + k), 0}});
  }
  return midi_file(0, 96, {midi_track(events)});
}

void add(Files& out, std::set<std::string>& seen, std::string name, Bytes bytes) {
  if (seen.insert(name).second) out.emplace_back(std::move(name), std::move(bytes));
}

}  // namespace

namespace {

constexpr std::uint32_t kSpellPracticeFlag = 1u << 14;
// The practised card, which native callback 19 writes into the thread's first local.
constexpr std::int32_t kPracticeCardVar = 10000;

// The spell practice of stage `g`'s boss card: the boss comes at once, and once it has gone (its
// card captured or timed out) the game-end request opens the continue menu, which offers the
// practice again. The request waits for the card's result first: a capture is settled, and its
// "Spell Card Bonus!" shown, some two seconds after the card. Where the script serves `others` too, the boss asks which card is practised
// and declares that one, or the stage's card when it is none of them.
SyntheticStage practice_script(std::uint64_t g, const SyntheticGameSpec& spec, const std::vector<std::int16_t>& others) {
  SyntheticStage s = synthetic_stage_script(g, spec);
  std::int32_t boss = kCard1;
  if (!others.empty()) {
    const bool v = spec.varied_looks;
    const auto size = [](const EclInstrSpec& i) { return static_cast<std::int32_t>(ecl_instr(i).size()); };
    std::vector<EclInstrSpec> ask{ecl_op(0, 136, {19, 0})};
    for (const std::int16_t card : others) {
      const auto sub = static_cast<std::int32_t>(s.subs.size());
      s.subs.push_back(boss_card(synthetic_boss_cards(g).first, card, spec, kLeave, 96, look(v, 8, 9), v));
      const EclInstrSpec call = ecl_op(0, 52, {sub});
      // Past the call when the practised card is another.
      EclInstrSpec unless = ecl_op(0, 42, {kPracticeCardVar, card, 0, 0}, 0b1);
      unless.args[3] = size(unless) + size(call);
      ask.push_back(unless);
      ask.push_back(call);
    }
    ask.push_back(ecl_op(0, 52, {kCard1}));
    boss = static_cast<std::int32_t>(s.subs.size());
    s.subs.push_back(std::move(ask));
  }
  constexpr std::int32_t kResultWait = 200;
  s.timelines = {{spawn_entry(60, boss, 192.0f, 96.0f, 5000000, 0, 10000), TimelineEntrySpec{61, 10, {0}, 0xFF, {}},
                  TimelineEntrySpec{62 + kResultWait, 16, {}, 0xFF, {}}}};
  return s;
}

// The portraits that stage `g` shows, in a game and in the practice of `card`.
void add_faces(Files& out, std::set<std::string>& seen, std::uint64_t g, std::uint16_t card, std::uint8_t shot_type) {
  for (const bool sp : {false, true}) {
    for (const auto& face : yvex_core::stage_image_stem(g, shot_type, sp, card)) {
      if (face) add(out, seen, *face, sheet(face->substr(0, face->size() - 4)));
    }
  }
}

// The card whose practice stage `g`'s practice script plays: the boss's record where the spec
// names one.
std::uint16_t practice_card(const SyntheticGameSpec& spec, std::uint64_t g) {
  return static_cast<std::uint16_t>(spec.card_ids ? (*spec.card_ids)[g % 9] : synthetic_boss_cards(g).first);
}

// With `last_cards`, the last group's cards that start on stage `g`, split into those that the
// engine plays from the stage's practice script and those with files of their own.
std::pair<std::vector<std::int16_t>, std::vector<std::int16_t>> last_cards_of(const SyntheticGameSpec& spec, std::uint64_t g) {
  constexpr std::uint16_t kFirstLastCard = 205;
  const std::string script = yvex_core::enemy_file_names(kSpellPracticeFlag, practice_card(spec, g), g).ecl;
  std::pair<std::vector<std::int16_t>, std::vector<std::int16_t>> out;
  for (std::uint16_t c = kFirstLastCard; spec.last_cards && c < yvex_core::kSpellCardTotal; ++c) {
    if (yvex_core::last_group_start_stage(c) != g) continue;
    const bool shared = yvex_core::enemy_file_names(kSpellPracticeFlag, c, g).ecl == script;
    (shared ? out.first : out.second).push_back(static_cast<std::int16_t>(c));
  }
  return out;
}

// The practice of a last card on stage `g` from files of its own: its script, enemy and effect
// sprites.
void add_own_practice_files(Files& out, std::set<std::string>& seen, const SyntheticGameSpec& spec, std::uint64_t g,
                            std::int16_t card) {
  SyntheticGameSpec one = spec;
  std::array<std::int16_t, 9> ids = spec.card_ids.value_or(std::array<std::int16_t, 9>{});
  ids[g % 9] = card;
  one.card_ids = ids;
  const auto c = static_cast<std::uint16_t>(card);
  const yvex_core::EnemyFileNames names = yvex_core::enemy_file_names(kSpellPracticeFlag, c, g);
  add(out, seen, names.ecl, assemble_stage(practice_script(g, one, {})).bytes);
  add(out, seen, names.anm, sheet(names.anm.substr(0, names.anm.size() - 4)));
  const std::string fx = yvex_core::effect_anm_name(kSpellPracticeFlag, c, g);
  add(out, seen, fx, sheet(fx.substr(0, fx.size() - 4)));
}

// The files that the last group's practices on stage `g` open besides the stage's own.
void add_last_card_files(Files& out, std::set<std::string>& seen, const SyntheticGameSpec& spec, std::uint64_t g) {
  const auto [shared, own] = last_cards_of(spec, g);
  for (const std::int16_t card : own) add_own_practice_files(out, seen, spec, g, card);
  for (const auto& cards : {shared, own}) {
    for (const std::int16_t card : cards) {
      for (std::uint8_t s = 0; s < 12; ++s) add_faces(out, seen, g, static_cast<std::uint16_t>(card), s);
    }
  }
}

}  // namespace

std::pair<std::int16_t, std::int16_t> synthetic_boss_cards(std::uint64_t stage_index) {
  if (stage_index == kSyntheticExtraStage) return {194, 195};
  const auto first = static_cast<std::int16_t>(2 + 4 * stage_index);
  return {first, static_cast<std::int16_t>(first + 1)};
}

SyntheticStage synthetic_stage_script(std::uint64_t stage_index, const SyntheticGameSpec& spec) {
  const auto [card1, card2] = synthetic_boss_cards(stage_index);
  const std::int16_t id = spec.card_ids ? (*spec.card_ids)[stage_index % 9] : 0;
  const auto g = static_cast<std::int32_t>(stage_index);
  SyntheticStage s;
  const std::int32_t crowd = std::max(spec.crowd, 1);
  const bool v = spec.varied_looks;
  const std::int32_t points = std::max(spec.enemy_points, 1);
  s.subs = {wave_fairy(g * 3, crowd, v),
            laser_fairy(v),
            chain_leader(v, points),
            chain_link(v),
            boss_card(card1, id, spec, spec.second_card ? kCard2 : kLeave, 96, look(v, 8, 9), v),
            boss_card(card2, id, spec, kLeave, 97, look(v, 4, 6), v),
            {ecl_op(0, 123, {}), ecl_op(10, 1, {})}};
  std::vector<TimelineEntrySpec> t;
  const std::int32_t w = std::max(spec.wave_frames, 240);
  for (std::int32_t at = 60, k = 0; at < w - 60; at += 40, ++k) {
    for (std::int32_t c = 0; c < crowd; ++c) {
      const float x = k % 2 == 0 ? 96.0f + 8.0f * static_cast<float>(g) : 288.0f - 8.0f * static_cast<float>(g);
      t.push_back(spawn_entry(at, kWave, x + 24.0f * static_cast<float>(c % 8), -16.0f - 12.0f * static_cast<float>(c / 8),
                              20, 0, 100 * points));
    }
  }
  if (spec.middle_lane) {
    for (std::int32_t at = 80; at < w - 60; at += 80) t.push_back(spawn_entry(at, kWave, 192.0f, -16.0f, 20, 0, 100 * points));
  }
  t.push_back(spawn_entry(120, kLaser, 320.0f, 48.0f, 40, 0, 300 * points));
  t.push_back(spawn_entry(200, kChain, 48.0f, 32.0f, 60, 0, 500 * points));
  // The timeline runs its entries in file order.
  std::stable_sort(t.begin(), t.end(), [](const TimelineEntrySpec& a, const TimelineEntrySpec& b) { return a.time < b.time; });
  t.push_back(TimelineEntrySpec{w, 6, {0}, 0xFF, {}});
  t.push_back(TimelineEntrySpec{w, 7, {}, 0xFF, {}});
  t.push_back(spawn_entry(w + 1, kCard1, 192.0f, 96.0f, 5000000, 0, 10000 * points));
  t.push_back(TimelineEntrySpec{w + 2, 10, {0}, 0xFF, {}});
  // Stage 5's closing asks for the route start (entry 10), which the route decision turns
  // into one of entries 1..3.
  t.push_back(TimelineEntrySpec{w + 3, 6, {stage_index == kSyntheticRouteStage ? 10 : 1}, 0xFF, {}});
  t.push_back(TimelineEntrySpec{w + 3, 7, {}, 0xFF, {}});
  s.timelines = {std::move(t)};
  return s;
}

Bytes synthetic_dialogue_file(std::uint64_t stage_index) {
  const auto line = [](std::uint16_t who, const std::string& text) {
    return msg_text_insn(0, 3, text, {static_cast<std::uint8_t>(who), 0, 0, 0});
  };
  const auto wait = [](std::int32_t frames) {
    const auto u = static_cast<std::uint32_t>(frames);
    return msg_insn(0, 4, {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), 0, 0});
  };
  const std::string stage = fmt::format("stage {}", stage_index + 1);
  const Bytes before = msg_body({msg_insn(0, 1, {0, 0, 0, 0}), msg_insn(0, 1, {2, 0, 0, 0}), line(0, "Who waits on " + stage + "?"),
                                 wait(60), line(2, "Only the night."), wait(60), msg_insn(0, 0)});
  // A final stage (6 and on) ends its game from the dialogue: the stage-end request (op 11)
  // stands where the other stages' tally would ask for the next one.
  const auto closing = [&](const std::string& text) {
    std::vector<Bytes> c{line(2, text), wait(60), msg_insn(0, 9), wait(30)};
    c.push_back(stage_index >= 6 ? msg_insn(0, 11) : msg_insn(0, 0));
    return msg_body(c);
  };
  if (stage_index == kSyntheticRouteStage) {
    // The three ends of the route decision, told apart by their text.
    return write_msg({before, closing("The first road."), closing("The second road."), closing("The third road.")});
  }
  return write_msg({before, closing("The lanterns go out.")});
}

Bytes synthetic_stage_file(std::uint64_t stage_index) {
  StdInput in = sample_std(2, 2, 6);
  in.music = {stage_music(stage_index), " ", " ", " "};
  return write_std(in);
}

Bytes synthetic_shot_file(bool focused) {
  yvex_formats::ShotTable t;
  auto& h = t.header;
  h.value1 = 3.0f;  // bombs
  h.value2 = 2;
  h.value3 = 3.0f;   // hit size
  h.value4 = 24.0f;  // graze size
  h.value5 = 10.0f;
  h.value6 = 16.0f;
  h.value7 = 128.0f;
  h.value8 = 10;  // the damage per dropped item: above zero
  h.value9 = focused ? 2.0f : 4.0f;
  h.value10 = 2.0f;
  h.value11 = focused ? 1.4142f : 2.8284f;
  h.value12 = 1.4142f;
  h.value13 = 1.0f;
  const auto record = [](float x, std::int16_t period) {
    yvex_formats::ShotRecord r;
    r.first = period;
    r.floats[0] = x;
    r.floats[2] = 8;
    r.floats[3] = 16;
    r.floats[4] = -1.5707964f;
    r.floats[5] = 8;
    r.halves[0] = 10;  // damage
    r.halves[4] = 1;   // sprite script
    r.words[0] = 2;    // fire mode
    r.words[3] = 1;    // hit mode
    return r;
  };
  t.levels = {{{record(0.0f, 4)}, 8}, {{record(-8.0f, 4), record(8.0f, 4)}, 999}};
  if (focused) t.levels[1].records.push_back(record(0.0f, 2));
  return write_sht(t);
}

std::optional<std::string> first_drawn_dialogue_key(yvex_core::World& w, int frames) {
  w.state.player->invulnerable_cheat = 1;
  for (int frame = 0; frame < frames; ++frame) {
    w.state.play_keys = yvex_core::keys::kShot;
    (void)yvex_core::world_step(w);
    (void)yvex_core::run_task_list(w, true);
    for (const auto& job : yvex_out::take_frame(w.draw_list).texture_jobs) {
      const auto* text = std::get_if<yvex_out::TextureJob::Text>(&job.job);
      if (!text || !std::holds_alternative<yvex_out::TextRef::Msg>(text->text.reference.value)) continue;
      return yvex_out::text_ref_key(text->text.reference);
    }
  }
  return std::nullopt;
}

yvex::Result<void, yvex::Error> set_up_synthetic_stage(yvex_core::World& w, std::uint64_t stage, std::uint8_t shot_type,
                                                       std::int32_t difficulty) {
  using yvex_core::TaskKind;
  w.state.stage_index = stage;
  w.state.shot_type = shot_type;
  w.state.difficulty = difficulty;
  // The stage is the current scene, so that the supervisor switches nothing under it.
  w.state.current_scene = w.state.scene_request = 2;
  // The game manager's stage set-up prepares the player before its tasks are registered.
  if (!w.state.player) w.state.player.emplace();
  YVEX_CHECK(yvex_core::register_player(w));
  YVEX_CHECK(yvex_core::register_task(w, false, 9, 0, TaskKind::Player));
  YVEX_CHECK(yvex_core::register_task(w, true, 9, 0, TaskKind::Player));
  YVEX_CHECK(yvex_core::register_task(w, true, 10, 1, TaskKind::Player));
  YVEX_CHECK(yvex_core::new_stage(w, stage));
  YVEX_CHECK(yvex_core::new_bullet_manager(w));
  YVEX_CHECK(yvex_core::new_enemy_manager(w, stage, difficulty));
  YVEX_CHECK(yvex_core::register_task(w, false, 13, 0, TaskKind::Effects));
  YVEX_CHECK(yvex_core::register_task(w, true, 12, 0, TaskKind::Effects));
  YVEX_CHECK(yvex_core::new_hud_task(w, true));
  YVEX_CHECK(yvex_core::new_gui_task(w));
  return {};
}

std::vector<std::pair<std::string, Bytes>> synthetic_game_data_files(const SyntheticGameSpec& spec) {
  Files out;
  std::set<std::string> seen;
  // Every shot type's files: teams 0..3.
  for (std::uint32_t team = 0; team < 4; ++team) {
    add(out, seen, fmt::format("player{:02}.anm", team), sheet(fmt::format("player{:02}", team)));
    add(out, seen, fmt::format("ply{:02}a.sht", team), synthetic_shot_file(false));
    add(out, seen, fmt::format("ply{:02}as.sht", team), synthetic_shot_file(true));
  }
  for (std::uint32_t s = 0; s < 12; ++s) {
    const std::string suffix = s < 4 ? "" : (s % 2 == 0 ? "h" : "a");
    const std::string name = fmt::format("loading{:02}{}", team_of(s), suffix);
    add(out, seen, name + ".anm", sheet(name));
  }
  add(out, seen, "etama.anm", synthetic_etama());
  add(out, seen, "enemy.anm", sheet("enemy"));
  add(out, seen, "front.anm", sheet("front", 40));
  add(out, seen, "times.anm", sheet("times"));
  add(out, seen, "face_cdbg.anm", sheet("face_cdbg"));
  // The screens around the stages: the title and its menus, the result and name entry (the
  // Extra stage's clear leads there), the music room and the ending.
  add(out, seen, "title01.anm", sprite_script_file("data/title01.png", std::vector<SpriteScriptShape>(145), 200));
  add(out, seen, "resulttext.anm", sprite_script_file("data/resulttext.png", std::vector<SpriteScriptShape>(20), 40));
  for (auto& [name, bytes] : scene_screen_files()) add(out, seen, name, std::move(bytes));
  const std::vector<std::uint8_t> grey(4 * 4 * 4, 0x80);
  add(out, seen, "title00.png", encode_png(4, 4, grey));
  add(out, seen, "select00.png", encode_png(4, 4, grey));
  add(out, seen, "result.jpg", jpeg_header(640, 480));
  add(out, seen, "bgm/th_01.mid", melody(60));
  add(out, seen, "bgm/th_02.mid", melody(64));
  for (const std::uint64_t g : spec.stages) {
    const std::string bg = yvex_core::stage_background_name(g);
    add(out, seen, yvex_core::stage_file_name(g, false), synthetic_stage_file(g));
    // Spell practice reads the stage's other stage file.
    add(out, seen, yvex_core::stage_file_name(g, true), synthetic_stage_file(g));
    add(out, seen, bg, sheet(bg.substr(0, bg.size() - 4)));
    const yvex_core::EnemyFileNames enemy = yvex_core::enemy_file_names(0, 0, g);
    add(out, seen, enemy.ecl, assemble_stage(synthetic_stage_script(g, spec)).bytes);
    const std::uint16_t card = practice_card(spec, g);
    add(out, seen, yvex_core::enemy_file_names(kSpellPracticeFlag, card, g).ecl,
        assemble_stage(practice_script(g, spec, last_cards_of(spec, g).first)).bytes);
    add(out, seen, enemy.anm, sheet(enemy.anm.substr(0, enemy.anm.size() - 4)));
    const std::string fx = yvex_core::effect_anm_name(0, 0, g);
    add(out, seen, fx, sheet(fx.substr(0, fx.size() - 4)));
    add(out, seen, fmt::format("stg{}txt.anm", kGameStageDigits[g % 9]), sheet(fmt::format("stg{}txt", kGameStageDigits[g % 9])));
    for (std::uint8_t s = 0; s < 12; ++s) {
      add_faces(out, seen, g, card, s);
      add(out, seen, yvex_core::dialogue_stem(g, s) + ".dat", synthetic_dialogue_file(g));
    }
    add_last_card_files(out, seen, spec, g);
  }
  return out;
}

GameFolderOptions synthetic_game_options(const SyntheticGameSpec& spec) {
  GameFolderOptions o;
  o.data_files = synthetic_game_data_files(spec);
  return o;
}

std::shared_ptr<MemoryFolder> synthetic_game_folder(const SyntheticGameSpec& spec) {
  return minimal_game_folder(synthetic_game_options(spec));
}

TestSession synthetic_game_session(const SyntheticGameSpec& spec) { return test_session(synthetic_game_options(spec)); }

}  // namespace yvex_testkit
