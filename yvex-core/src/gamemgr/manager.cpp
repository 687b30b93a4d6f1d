// The game manager's record, its construction, the kind-4 row and the game-over settlement;
// the player's running values as the World keeps them between stages.
#include <algorithm>

#include "yvex/fatal.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"

namespace yvex_core {

// Moves a run's values between the player and the state carried across stages, builds the game
// manager with its player, and settles the game when it ends. Registering the manager's kind runs
// the stage set-up through the task row, and the row's teardown leads to settle_game_over. That
// settlement copies the player into score_record.carried before removing the stage's tasks, and
// the next stage's set-up takes the run from there. The recording's snapshot holds a smaller set
// of the same player fields.
CarriedState carried_from_player(const Player& p) {
  CarriedState c;
  c.banner_requests = p.banner_requests;
  c.score = p.score;
  // The slot order is shared with give_carried_to_player: lower, upper, far low, far high, near
  // low, near high. Changing it on one side alone would silently swap limits.
  c.limits = {p.gauge_lower, p.gauge_upper, p.gauge_far_low, p.gauge_far_high, p.gauge_near_low, p.gauge_near_high};
  c.score_shown = p.score_shown;
  // The two sides name these words differently: stage_word_a travels as score_step, stage_word_b
  // as high_score and stage_value as stage_word. The way back uses the same pairs.
  c.score_step = p.stage_word_a;
  c.high_score = p.stage_word_b;
  c.stage_word = p.stage_value;
  c.difficulty = p.difficulty;
  // Slots are found by index elsewhere too: new_game_state puts the starting point value in slot 2
  // of this group and the first next_extend in slot 2 of the second.
  c.first_group = {p.graze_stage, p.graze_total, p.point_value, p.point_items};
  c.second_group = {p.point_items_total, p.extends, p.next_extend, p.time_value};
  c.time_threshold = p.time_threshold;
  c.time_steps = p.time_steps;
  c.lives = p.lives;
  c.bombs = p.bombs;
  c.power = p.power;
  c.death_count = p.death_count;
  c.bombs_used = p.bombs_used;
  c.rank_shadow = p.rank_shadow;
  c.frames_played = p.frames_played;
  c.frames_far_low = p.frames_far_low;
  c.frames_far_high = p.frames_far_high;
  c.gauge_items = p.gauge_items;
  c.point_item_count = p.point_item_count;
  c.night_clock = p.night_clock;
  c.manager_counters = p.manager_counters;
  c.normal_bombs_used = p.normal_bombs_used;
  c.death_bombs_used = p.death_bombs_used;
  c.pause_count = p.pause_count;
  c.time_run = p.time_run;
  c.spare_counters = p.spare_counters;
  c.gauge = p.gauge;
  c.gauge_at_stage_start = p.gauge_at_stage_start;
  c.high_score_digit = p.high_score_digit;
  c.continues = p.continues;
  c.power_mark = p.power_mark;
  return c;
}

// Exact inverse of carried_from_player; a field added to one must be added to the other or it is
// lost between stages. It also overwrites the six gauge limits, so game_manager_setup saves the
// player's own before the call and puts them back after it.
void give_carried_to_player(Player& p, const CarriedState& c) {
  p.banner_requests = c.banner_requests;
  p.score = c.score;
  p.gauge_lower = c.limits[0];
  p.gauge_upper = c.limits[1];
  p.gauge_far_low = c.limits[2];
  p.gauge_far_high = c.limits[3];
  p.gauge_near_low = c.limits[4];
  p.gauge_near_high = c.limits[5];
  p.score_shown = c.score_shown;
  p.stage_word_a = c.score_step;
  p.stage_word_b = c.high_score;
  p.stage_value = c.stage_word;
  p.difficulty = c.difficulty;
  p.graze_stage = c.first_group[0];
  p.graze_total = c.first_group[1];
  p.point_value = c.first_group[2];
  p.point_items = c.first_group[3];
  p.point_items_total = c.second_group[0];
  p.extends = c.second_group[1];
  p.next_extend = c.second_group[2];
  p.time_value = c.second_group[3];
  p.time_threshold = c.time_threshold;
  p.time_steps = c.time_steps;
  p.lives = c.lives;
  p.bombs = c.bombs;
  p.power = c.power;
  p.death_count = c.death_count;
  p.bombs_used = c.bombs_used;
  p.rank_shadow = c.rank_shadow;
  p.frames_played = c.frames_played;
  p.frames_far_low = c.frames_far_low;
  p.frames_far_high = c.frames_far_high;
  p.gauge_items = c.gauge_items;
  p.point_item_count = c.point_item_count;
  p.night_clock = c.night_clock;
  p.manager_counters = c.manager_counters;
  p.normal_bombs_used = c.normal_bombs_used;
  p.death_bombs_used = c.death_bombs_used;
  p.pause_count = c.pause_count;
  p.time_run = c.time_run;
  p.spare_counters = c.spare_counters;
  p.gauge = c.gauge;
  p.gauge_at_stage_start = c.gauge_at_stage_start;
  p.high_score_digit = c.high_score_digit;
  p.continues = c.continues;
  p.power_mark = c.power_mark;
}

// Recording and playback take and put back the same fields.
PlayerStageStart stage_start_of(const Player& p) {
  PlayerStageStart st;
  st.score = p.score;
  st.shown_score = p.score_shown;
  st.score_after = p.stage_word_a;
  st.power = p.power;
  st.value_b1 = p.lives;
  st.value_b2 = p.bombs;
  st.value1 = static_cast<std::uint32_t>(p.point_items_total);
  st.value2 = static_cast<std::uint32_t>(p.graze_total);
  // Two 32-bit counts share one word, extends in the low half and next_extend in the high half.
  // Extends 2 with next_extend 300 gives 0x0000012C00000002. Going through uint32 first keeps a
  // negative extends from spreading its sign bits over the high half.
  st.value34 = std::uint64_t{static_cast<std::uint32_t>(p.extends)} |
               std::uint64_t{static_cast<std::uint32_t>(p.next_extend)} << 32;
  st.value5 = static_cast<std::uint32_t>(p.point_value);
  // The signed gauge is stored as its 16-bit pattern: -1 becomes 0xFFFF, and apply_stage_start
  // casts it back to -1.
  st.word0 = static_cast<std::uint16_t>(p.gauge);
  st.byte4 = p.power_mark;
  st.byte5 = static_cast<std::uint32_t>(p.manager_counters[0]);
  st.byte6 = p.night_clock;
  return st;
}

// Undoes stage_start_of. Fields outside the record, such as difficulty, lives' companion counters
// and time_threshold, keep what the player already holds, so the carried state must be given
// first.
void apply_stage_start(Player& p, const PlayerStageStart& st) {
  p.score = st.score;
  p.score_shown = st.shown_score;
  p.stage_word_a = st.score_after;
  p.power = st.power;
  p.lives = st.value_b1;
  p.bombs = st.value_b2;
  p.point_items_total = static_cast<std::int32_t>(st.value1);
  p.graze_total = static_cast<std::int32_t>(st.value2);
  // The inner cast drops the high half and leaves extends; the shift in the next line brings
  // next_extend down.
  p.extends = static_cast<std::int32_t>(static_cast<std::uint32_t>(st.value34));
  p.next_extend = static_cast<std::int32_t>(static_cast<std::uint32_t>(st.value34 >> 32));
  p.point_value = static_cast<std::int32_t>(st.value5);
  p.gauge = static_cast<std::int16_t>(st.word0);
  p.power_mark = st.byte4;
  p.manager_counters[0] = static_cast<std::int32_t>(st.byte5);
  p.night_clock = st.byte6;
}

// Leaves stages_started, restarted and demo_index alone, because the stage set-up that follows
// still reads them.
void reset_game_state_block(WorldState& s) {
  GameFlowState& f = s.game_flow;
  f.next_scene = -2;
  // A stage starts in its loading transition.
  f.stage_transition = 1;
  f.slowdown_frame = 0;
  f.fresh_transition = 0;
  f.transition_frames = 0;
  f.transition_step = 0;
  f.transition_display = 0;
  f.continues_shown = 0;
  f.slow_counter = 0;
  f.demo_frames = 0;
  s.game_frame = 0;
  s.pause_state = 0;
  s.continue_request = 0;
  s.continue_clock_step = 0;
  s.continue_resume = 0;
}

yvex::Result<TaskKind, yvex::Error> new_game_manager(World& world) {
  WorldState& s = world.state;
  // Manager and player must both exist before the kind is registered, since the registration runs
  // game_manager_setup, which needs them.
  s.game_manager.emplace();
  Player p;
  p.bomb_override = world.session_options.bomb;
  p.invulnerable_cheat = world.session_options.invuln ? 1 : 0;
  for (auto& shot : p.shots) shot.vm.owner_tag = -1;
  s.player.emplace(std::move(p));
  reset_game_state_block(s);
  const TaskKind kind(TaskKind::GameManager);
  // This registration builds the whole stage. The second one, for drawing, uses the same kind, but
  // its set-up returns at once, so the stage is not built twice.
  YVEX_CHECK(register_task(world, false, 2, 0, kind));
  YVEX_CHECK(register_task(world, true, 5, 0, kind));
  return kind;
}

// What the result scene and the replay writer read of the game that ended, once the player
// is gone.
static void keep_last_game(LastGameRecord& g, const CarriedState& run) {
  g.score = run.score;
  g.miss_count = static_cast<std::uint32_t>(run.death_count);
  // Both bomb fields of the record take the same count.
  g.bomb_count = static_cast<std::uint32_t>(run.bombs_used);
  g.bombs_used = static_cast<std::uint32_t>(run.bombs_used);
  g.play_frames = static_cast<std::uint32_t>(run.frames_played);
  g.point_items = static_cast<std::uint32_t>(run.point_item_count);
  g.pauses = static_cast<std::uint32_t>(run.pause_count);
}

// The order matters: outstanding bonuses are settled first, then the player is copied, and only
// then are the tasks removed, the player's among them.
void settle_game_over(World& world) {
  WorldState& s = world.state;
  run_taken(s.game_manager, "no game manager", [&](GameManager& gm) {
    s.countdown = 1;
    s.popups.gauge_state = 0;
    if (!s.player) yvex::fatal("no player in this Sys");
    // A card captured shortly before its stage ended is paid now: its settlement comes some
    // two seconds after the card, and its result would leave with the enemy manager.
    settle_world_card_bonus(world);
    // So is a clear whose tally has not yet run (the game left in the frame of its clear).
    settle_clear_bonus(world);
    CarriedState run = carried_from_player(*s.player);
    // The cap is applied to the copy before it is stored, so the last-game record and the carried
    // state agree: 1,000,000,250 becomes 999,999,999 in both, and the shown score matches.
    run.score = std::min<std::uint64_t>(run.score, 999'999'999);
    run.score_shown = run.score;
    // Has to come before the move below, which empties run.
    keep_last_game(s.last_game, run);
    s.score_record.carried = std::move(run);
    s.anm_manager.time_scale = 1.0f;
    // With music_kept set the track plays on into the next stage; game_manager_setup reads the
    // flag once more and then clears it.
    if (!s.music_kept) {
      stop_bgm(s.sound);
      stop_midi_bgm(s.sound);
    }
    resume_bgm(s.sound);
    // The loop walks its own list, so nothing done during a removal can change it underfoot. The
    // explicit clear is there because a moved-from vector has no guaranteed content.
    const std::vector<TaskKind> kinds = std::move(gm.tasks);
    gm.tasks.clear();
    for (const TaskKind& k : kinds) remove_tasks_of_kind(world, k);
    stop_play_clock(world);
    // Only the active bit goes; the mode bits, such as practice and replay, stay as they are for
    // whoever reads them next.
    s.game_flags &= ~game_flag::kActive;
    s.pause_state = 0;
    s.continue_request = 0;
    // Left set, the supervisor would go on adding keys up without ever seeing a new press.
    s.game_flow.slowdown_frame = 0;
    s.game_frame = 0;
    return 0;
  });
}

TaskRow game_manager_task_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind, bool is_draw) -> yvex::Result<void, yvex::Error> {
    // The kind is registered for calc and for draw, and only the calc side sets up the stage.
    if (is_draw) return {};
    return setup_taken(w.state.game_manager, "no game manager",
                       [&](GameManager& gm) { return game_manager_setup(w, gm); });
  };
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    return run_taken(w.state.game_manager, "no game manager", [&](GameManager& gm) { return game_manager_calc(gm, w); });
  };
  // Nothing of the play field is drawn unless a game is on screen and not held.
  r.draw = [](World& w, TaskKind, std::uint8_t) {
    const WorldState& s = w.state;
    if (s.scene_request != 2) return TaskResult::Stop;
    // Bit 0x20 alone stops the drawing, while 0x20 together with 0x40 lets it through. The stage
    // set-up turns a set 0x40 into 0x20.
    if ((s.game_flags & 0x20u) != 0 && (s.game_flags & 0x40u) == 0) return TaskResult::Stop;
    if (s.draw_hold != 0 || (s.draw_hold_bits & 1u) != 0) return TaskResult::Stop;
    return TaskResult::Next;
  };
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    // Both rows are torn down, but only the calc one settles, so the game is not settled twice.
    if (!from_draw) settle_game_over(w);
  };
  return r;
}

}  // namespace yvex_core
