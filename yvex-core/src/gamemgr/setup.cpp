// The stage set-up run by the game manager's registration: a new game or the next stage, the
// carried state, the statistics and the score save of a new game, the player's files, every
// object of the stage in a fixed order, the music and the loading screen. The random draws
// made here, their number and their order, are part of the game: replays depend on them.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_core/replay.hpp"

namespace yvex_core {

namespace {

// Builds a stage from the mode bits, shot, difficulty and stage index. It first chooses the run's
// state: new_game_state makes a fresh one, while a next stage takes over what settle_game_over
// left. That state goes to the newly registered player, per-stage values are reset on top of it,
// and a replay then lays its recorded start over the result. Only after that are the stage, its
// managers and displays, and the replay object created, and the loading time worked out from the
// textures loaded on the way.
constexpr const char* kTarget = "yvex_core::gamemgr";

// Draws and discards n values; what counts is that the generator's state and counters move on by
// exactly that many.
void setup_draw_n(GameRng& rng, int n) {
  for (int i = 0; i < n; ++i) rng_next(rng);
}

std::uint32_t setup_count_up(std::uint32_t v) { return std::min(v + 1, kCounterCap); }

// Easy, Normal, Hard, Extreme, Extra.
constexpr std::array<std::int32_t, 5> kPointValue{60000, 100000, 200000, 300000, 300000};
// One row for each difficulty 0 to 4, so an index clamped by mode_of is in range.
constexpr std::array<std::array<std::int32_t, 3>, 5> kDifficultyParams{
    {{10, 16, 8}, {10, 16, 8}, {8, 12, 8}, {8, 12, 8}, {16, 16, 15}}};
// By stage index 0..7 and difficulty 0..3.
constexpr std::array<std::array<std::int32_t, 4>, 8> kTimeThreshold{{{2000, 2500, 2700, 3000},
                                                                     {6500, 7200, 7200, 7200},
                                                                     {7500, 8500, 8800, 8800},
                                                                     {9999, 9999, 9999, 9999},
                                                                     {7500, 8500, 8500, 8500},
                                                                     {9999, 9999, 9999, 9999},
                                                                     {0, 0, 0, 0},
                                                                     {0, 0, 0, 0}}};

std::int32_t time_threshold(std::uint64_t stage, std::int32_t difficulty) {
  // Stage 8 has no row in the table and must be answered before the lookup. Difficulty 4 reads the
  // last column: at stage 0 it gives 3000.
  if (stage == 8) return 10;
  return kTimeThreshold[stage][static_cast<std::size_t>(std::clamp(difficulty, 0, 3))];
}

// Spell practice of the last stages starts with the card background alone, except for these cards.
bool keeps_stage_background(std::uint64_t stage, std::uint16_t card) {
  // The ranges include both ends: at stage 6, card 122 keeps the background and card 123 does not.
  switch (stage) {
    case 6: return card >= 119 && card <= 122;
    case 7: return card >= 147 && card <= 150;
    case 8: return card == 191 || card == 192 || card == 193 || card == 213;
    default: return true;
  }
}

// The mode as read once near the start of the set-up. The reduced shot, difficulty and stage are
// what the tables and score arrays are indexed with.
struct Mode {
  bool practice, spell, replay, demo;
  std::uint8_t shot;    // shot type mod 12
  std::int32_t d;       // difficulty clamped to 0..4
  std::uint64_t stage;  // stage index mod 9
};

// Out-of-range values are brought into range here: shot type 13 becomes 1, difficulty 7 becomes 4
// and stage index 9 becomes 0.
Mode mode_of(const WorldState& s) {
  return Mode{(s.game_flags & game_flag::kPractice) != 0, (s.game_flags & game_flag::kSpellPractice) != 0,
              (s.game_flags & game_flag::kReplay) != 0,   (s.game_flags & game_flag::kDemo) != 0,
              static_cast<std::uint8_t>(s.shot_type % 12), std::clamp(s.difficulty, 0, 4),
              s.stage_index % 9};
}

void set_difficulty_params(WorldState& s, std::int32_t d) {
  s.game_flow.difficulty_params = kDifficultyParams[static_cast<std::size_t>(d)];
}

// Steps of a new game up to the statistics; answers the carried state the player receives.
CarriedState new_game_state(World& w, const Mode& m) {
  WorldState& s = w.state;
  auto& data = s.score_record.score_data;
  // A played new game discards 62, 4, 4 and 8 draws in this function, 78 in all; a replay skips
  // the first block of 4 and discards 74.
  setup_draw_n(s.rng, 62);
  CarriedState c;
  c.difficulty = m.d;
  c.first_group = {0, 0, kPointValue[static_cast<std::size_t>(m.d)], 0};
  c.second_group = {0, 0, s.difficulty >= 4 ? 200 : 100, 0};
  c.high_score = 0;
  c.night_clock = m.stage == 8 ? 6 : 0;
  // A provisional count: a played game replaces it with the shot file's bombs per life, a replay
  // with the recorded value.
  c.bombs = 3.0f;
  start_run_config(s);
  // Entry 28 becomes the starting lives, and a zero in entry 37 lets attempts and plays be counted
  // below. These overrides come after start_run_config so that they have the last word.
  if (s.difficulty >= 4) {
    s.run_config[28] = 2;
    s.run_config[37] = 0;
  } else {
    if (m.practice) s.run_config[28] = 8;
    if (m.practice || m.spell) s.run_config[37] = 0;
  }
  if (!m.replay) setup_draw_n(s.rng, 4);
  c.lives = m.replay ? 2.0f : static_cast<float>(s.run_config[28]);
  s.game_flow.start_lives = yvex::f32_to_u8(c.lives);
  setup_draw_n(s.rng, 4);
  s.score_record.card_bytes.assign(222, 0);
  // The result is dropped on purpose, so a failed save does not stop the game from starting.
  // Without a host nothing is written.
  if (w.host) (void)save_score_file(s, true, *w.host);
  for (auto& card : data.spell_cards) {
    // A record whose mark is not 1 is wiped and then marked, so the snapshot taken further down
    // holds only initialised cards.
    if (card.seen != 1) {
      card = yvex_formats::SpellCardRecord{};
      card.seen = 1;
    }
  }
  const auto d8 = static_cast<std::uint8_t>(m.d);
  c.high_score_digit = yvex_formats::best_high_score_byte(data.high_scores, m.shot, d8);
  // Stage practice compares against the best score of that stage and difficulty; the other modes,
  // spell practice included, use the shot's high score table.
  if (m.practice && !m.spell) {
    auto& practice = data.practice[m.shot];
    c.high_score = practice.best_scores[m.stage][static_cast<std::size_t>(m.d)];
    if (!m.replay && s.run_config[37] == 0) {
      auto& attempts = practice.attempts[m.stage][static_cast<std::size_t>(m.d)];
      attempts += 1;  // no upper bound: it wraps as the game's does
      practice.present = 1;
    }
  } else {
    c.high_score = yvex_formats::hi_score_for(data.high_scores, m.shot, d8);
  }
  s.score_record.spell_snapshot = data.spell_cards;
  set_difficulty_params(s, m.d);
  setup_draw_n(s.rng, 8);
  s.game_flow.after_params = 0;
  // Replays and spell practice leave the play statistics untouched.
  if (!m.replay && !m.spell && s.run_config[37] == 0) {
    // Each play is entered twice, in its difficulty's row and in row 6, which every difficulty
    // shares: a game at difficulty 3 raises rows 3 and 6.
    for (std::size_t row : {static_cast<std::size_t>(m.d), std::size_t{6}}) {
      auto& counts = data.play_stats.counts[row];
      counts.plays = setup_count_up(counts.plays);
      counts.plays_per_shot[m.shot] = setup_count_up(counts.plays_per_shot[m.shot]);
      if (s.game_flow.restarted) counts.restarts = setup_count_up(counts.restarts);
      if (m.practice) counts.practice_plays = setup_count_up(counts.practice_plays);
    }
  }
  return c;
}

void send_popup_interrupts(FieldOverlay& popups, bool new_game) {
  // Taking the smaller of the two sizes keeps the loop in range when fewer sprites exist.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, popups.marker_sprites.size()); ++i) {
    popups.marker_sprites[i].pending_interrupt = 2;
  }
  if (!new_game) return;
  popups.gauge_state = 1;
  for (std::size_t i = 0; i < std::min<std::size_t>(4, popups.gauge_sprites.size()); ++i) {
    popups.gauge_sprites[i].pending_interrupt = 1;
  }
}

Player& setup_player(WorldState& s) {
  if (!s.player) yvex::fatal("no player in this Sys");
  return *s.player;
}

}  // namespace

yvex::Result<void, yvex::Error> game_manager_setup(World& w, GameManager& gm) {
  WorldState& s = w.state;
  GameFlowState& flow = s.game_flow;
  // Compared with the count at the end to learn how many textures this set-up loaded.
  const std::uint32_t loads_before = s.anm_manager.loaded_textures;
  s.stage_flags[0] = 1;
  if ((s.game_flags & 0x40u) != 0) s.game_flags = (s.game_flags & ~0x40u) | 0x20u;
  s.game_flags &= ~game_flag::kTimeStop;
  s.anm_manager.time_scale = 1.0f;
  s.stage_flags[1] = 0;

  const Mode m = mode_of(s);
  // Practice, spell practice and difficulty 4 or above start afresh whatever the new_game flag
  // says.
  const bool new_game = m.practice || m.spell || s.new_game || s.difficulty >= 4;
  // The stored state is emptied in either case, so a new game cannot inherit the previous run;
  // there the old values are simply dropped.
  CarriedState aside = std::move(s.score_record.carried);
  s.score_record.carried = CarriedState{};
  CarriedState carried;
  if (new_game) {
    carried = new_game_state(w, m);
    s.continues_used = 0;
  } else {
    setup_draw_n(s.rng, 8);
    flow.after_params = 0;
    carried = std::move(aside);
  }

  // Cleared only now because new_game_state reads it to count a restart.
  flow.restarted = false;
  restart_play_clock(w);
  s.new_game = false;

  YVEX_CHECK(register_player(w));
  YVEX_CHECK(register_task(w, false, 9, 0, TaskKind::Player));
  YVEX_CHECK(register_task(w, true, 9, 0, TaskKind::Player));
  YVEX_CHECK(register_task(w, true, 10, 1, TaskKind::Player));
  send_popup_interrupts(s.popups, new_game);

  Player& p = setup_player(s);
  {
    // The player's own limits outlive the copy: the carried state holds limits too, and in a new
    // game those are just its defaults.
    const auto limits = std::array{p.gauge_lower, p.gauge_upper, p.gauge_far_low, p.gauge_far_high, p.gauge_near_low,
                                   p.gauge_near_high};
    give_carried_to_player(p, carried);
    p.gauge_lower = limits[0];
    p.gauge_upper = limits[1];
    p.gauge_far_low = limits[2];
    p.gauge_far_high = limits[3];
    p.gauge_near_low = limits[4];
    p.gauge_near_high = limits[5];
  }
  p.difficulty = m.d;
  // Bombs are given in whole numbers: 3.7 per life starts with 3. A next stage keeps the carried
  // count.
  if (new_game && !m.replay) p.bombs = std::trunc(p.shot_files[0].bombs_per_life);
  // The resets must follow the copy of the carried state, or it would overwrite them. The run's
  // totals, such as graze_total and point_items_total, are left to carry on.
  p.score_shown = p.score;
  p.stage_word_a = 0;
  p.graze_stage = 0;
  p.point_items = 0;
  p.time_value = 0;
  p.time_steps = 0;
  p.gauge_at_stage_start = p.gauge;

  p.time_threshold = m.spell ? 0 : time_threshold(m.stage, s.difficulty);
  if (m.practice) {
    if (!m.spell) {
      // Stage practice starts with 0 power at stage 0, 112 at stage 1 and 128 later. Spell
      // practice goes by card: card 1 gets 30, card 12 gets 80 and card 13 gets 128.
      p.power = m.stage == 0 ? 0.0f : m.stage == 1 ? 112.0f : 128.0f;
    } else {
      p.power = s.spell_card < 2 ? 30.0f : s.spell_card < 13 ? 80.0f : 128.0f;
    }
    setup_draw_n(s.rng, 4);
  }
  // Applies to the first stage started only, so later stages keep the power the run has reached.
  if (w.session_options.power && flow.stages_started == 0) p.power = std::clamp(*w.session_options.power, 0.0f, 128.0f);

  if (m.replay) {
    set_difficulty_params(s, m.d);
    // The record is first filled from the player and then passed to the replay, so any field the
    // replay leaves alone returns to the player unchanged.
    p.stage_start = stage_start_of(p);
    YVEX_CHECK(apply_replay_stage_start(s, p.stage_start));
    apply_stage_start(p, p.stage_start);
    // The seed is read after the recorded start has been applied, so that it reflects any change
    // made there.
    s.stage_seed = s.rng.state;
    s.rng.stage_calls = 0;
    // Four draws whose values nobody sees: the state comes back, the counters move on.
    setup_draw_n(s.rng, 4);
    s.rng.state = s.stage_seed;
  } else {
    s.stage_seed = s.rng.state;
    s.rng.stage_calls = 0;
  }

  s.stage_flags[2] = 0;
  s.game_flags &= ~(game_flag::kFreeBombs | game_flag::kBossAnywhere);
  YVEX_LOG(Info, kTarget, "stage {} start at frame {}: shot {} difficulty {} seed {:#06x}", s.stage_index,
           s.frame_counter, s.shot_type, m.d, s.stage_seed);
  // The count before this stage, so 0 marks the first; from the second on, the stage and enemy
  // frame counters are set to 0 once their objects exist.
  const std::uint32_t started_before = flow.stages_started;
  flow.stages_started += 1;

  YVEX_CHECK(new_stage(w, m.stage));
  YVEX_CHECK(new_bullet_manager(w));
  YVEX_CHECK(new_enemy_manager(w, m.stage, m.d));
  if (started_before != 0) {
    if (!s.stage) yvex::fatal("no stage");
    if (!s.enemies) yvex::fatal("no enemy manager");
    s.stage->frame = 0;
    s.enemies->frame = 0;
  }
  YVEX_CHECK(register_task(w, false, 13, 0, TaskKind::Effects));
  YVEX_CHECK(register_task(w, true, 12, 0, TaskKind::Effects));
  YVEX_CHECK(new_hud_task(w, new_game));
  YVEX_CHECK(new_gui_task(w));

  if (m.spell && (m.stage == 6 || m.stage == 7 || m.stage == 8) && !keeps_stage_background(m.stage, s.spell_card)) {
    if (!s.stage) yvex::fatal("no stage");
    s.stage->background_mode = 2;
  }
  // Playing a new game drops the old recording before the replay object is made; a next stage
  // keeps it.
  if (new_game && !m.replay) s.score_record.replay_record.reset();

  // Taken after every adjustment to the player, so the snapshot holds the values the stage really
  // begins with.
  gm.stage_start = stage_start_of(setup_player(s));
  YVEX_TRY(ReplayObject replay, new_replay_object(w, m.replay, gm.stage_start));
  s.replay.emplace(std::move(replay));

  if (!s.music_kept && s.stage && s.stage->data) stage_midi_track(w, s.stage->data->music);
  gm.bgm_request = spell_midi_track(w);
  // The flag covers one stage change and must be set again for the next.
  s.music_kept = false;
  s.stage_flags[3] = 0;
  s.game_flags = (s.game_flags & ~game_flag::kCleared) | game_flag::kActive;
  clear_popup_rings(s.popups);

  // The list settle_game_over walks to remove the stage's tasks; a kind left out would not be
  // removed by that loop.
  gm.tasks = {TaskKind::Player, TaskKind::Stage, TaskKind::Bullets, TaskKind::Enemies,
              TaskKind::Effects, TaskKind::Hud,   TaskKind::Gui,     TaskKind::Replay};

  const std::uint32_t loads = s.anm_manager.loaded_textures - loads_before;
  // With 40 textures loaded, a played stage gets 46 frames and a replay its minimum of 81; with 3
  // loaded, a played stage gets its minimum of 31.
  const std::uint32_t length = std::max<std::uint32_t>(loads + 6, m.replay ? 81 : 31);
  std::uint32_t wait = 28;
  if (m.demo) {
    switch (flow.demo_index) {
      case 1: wait = 27; break;
      case 2: wait = 29; break;
      case 3: wait = 33; break;
      default: break;
    }
  }
  gm.popup_reset = 1;
  gm.transition_end = length;
  // A length of 31 and a wait of 28 give frame 4. The comparison comes first because the
  // subtraction is unsigned: with a wait of 33 it would wrap, so the answer is 1.
  gm.popup_reset_frame = length + 1 > wait ? std::max<std::uint32_t>(length + 1 - wait, 1) : 1;
  gm.popup_low = p.gauge_lower;
  gm.popup_high = p.gauge_upper;
  s.blank_frames = 2;
  return {};
}

}  // namespace yvex_core
