// One frame of the game flow: continues, the stage end and the choice of what follows, the
// loading transition, the pause, demo play, replay slowdown and the slow mode's dropped
// frames; the player's score display.
#include <algorithm>
#include <cmath>

#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_core/musicroom.hpp"

namespace yvex_core {

namespace {

std::uint32_t count_up(std::uint32_t v) { return std::min(v + 1, kCounterCap); }

void draw_n(GameRng& rng, int n) {
  for (int i = 0; i < n; ++i) rng_next(rng);
}

std::uint32_t stage_end_phase(std::uint32_t flags) { return (flags >> 5) & 3u; }
void set_stage_end_phase(std::uint32_t& flags, std::uint32_t phase) {
  flags = (flags & ~game_flag::kStageEndMask) | ((phase & 3u) << 5);
}

void count_play(yvex_formats::PlayCounts& c, std::uint8_t shot) {
  c.plays = count_up(c.plays);
  c.plays_per_shot[shot] = count_up(c.plays_per_shot[shot]);
}

void continue_confirmed(World& w, Player& p) {
  WorldState& s = w.state;
  const bool replay = (s.game_flags & game_flag::kReplay) != 0;
  const bool spell = (s.game_flags & game_flag::kSpellPractice) != 0;
  if (!replay && !spell && s.run_config[37] == 0) {
    auto& counts = s.score_record.score_data.play_stats.counts;
    const std::uint8_t shot = s.shot_type % 12;
    for (std::size_t row : {static_cast<std::size_t>(std::clamp(s.difficulty, 0, 4)), std::size_t{6}}) {
      count_play(counts[row], shot);
      counts[row].continues = count_up(counts[row].continues);
    }
  }
  p.continues = static_cast<std::uint8_t>(p.continues + 1);
  // The game's own count, read after the game by the replay save, the high score and the
  // result page; it stops at its largest value rather than wrap round to "no continue".
  s.continues_used = yvex::saturating_add<std::uint8_t>(s.continues_used, 1);
  // The score starts again from the continue count, the last digit of the shown score.
  p.score = p.score_shown = p.continues;
  p.death_count = 0;
  p.lives = static_cast<float>(s.game_flow.start_lives);
  draw_n(s.rng, 4);
  p.bombs = std::trunc(p.shot_files[0].bombs_per_life);
  p.point_items = 0;
  p.point_items_total = 0;
  draw_n(s.rng, 4);
  p.extends = 0;
  p.next_extend = 100;
  resume_bgm(s.sound);
}

// The stage just cleared: the clear tables and what comes next. Answers true when the frame
// stops here.
bool stage_end(World& w, Player& p) {
  WorldState& s = w.state;
  GameFlowState& f = s.game_flow;
  // A final stage's dialogue may ask for the clear and the end in the same frame, and this
  // step stops the frame before the HUD's tally runs again: the bonus is paid here then, before
  // the score is shown whole and the game's end keeps it.
  settle_clear_bonus(w);
  set_stage_end_phase(s.game_flags, 3);
  f.stage_transition = 1;
  f.next_scene = -2;
  const std::uint64_t e = s.stage_index % 9;
  f.ended_stage = static_cast<std::uint8_t>(e);
  const std::uint8_t shot = s.shot_type % 12;
  const bool replay = (s.game_flags & game_flag::kReplay) != 0;
  const auto d = static_cast<std::size_t>(std::clamp(s.difficulty, 0, 4));
  const auto bit = static_cast<std::uint16_t>(1u << e);
  if (!replay) {
    s.second_clear[shot][d] |= bit;
    s.second_clear[12][d] |= bit;
    if (p.continues == 0) {
      s.first_clear[shot][d] |= bit;
      s.first_clear[12][d] |= bit;
    }
  }
  // The score step no longer runs while the stage end waits, so the high score follows the
  // shown score here: a record would otherwise stand below the score for the whole tally.
  show_whole_score(p);
  if ((s.game_flags & game_flag::kPractice) != 0) {
    f.next_scene = 6;
    return true;
  }
  if (e <= 5) {
    if (replay) {
      const auto& record = s.score_record.replay_record;
      std::optional<std::uint64_t> next;
      if (record) {
        for (std::uint64_t k = e + 1; k < 9 && !next; ++k) {
          if (k < record->stages.size() && record->stages[k]) next = k;
        }
      }
      if (next) {
        s.stage_index = *next;
        s.scene_request = 3;
      } else {
        s.scene_request = 7;
      }
      return false;
    }
    if (p.night_clock >= 12) {
      f.next_scene = 9;
      s.game_flags &= ~(game_flag::kPractice | game_flag::kReplay | game_flag::kCleared);
      return true;
    }
    switch (e) {
      case 0: case 1: s.stage_index = e + 1; break;
      case 2: {
        static constexpr std::array<std::uint8_t, 12> kAfterThree{4, 3, 3, 4, 4, 4, 3, 3, 3, 3, 4, 4};
        s.stage_index = kAfterThree[shot];
        break;
      }
      case 3: case 4: s.stage_index = 5; break;
      default: s.stage_index = (s.game_flags & game_flag::kRouteMask) == 0 ? 6 : 7; break;
    }
    s.scene_request = 3;
    return false;
  }
  if (replay) {
    f.next_scene = 7;
    return false;
  }
  if (s.difficulty <= 3) {
    s.game_flags |= 0x70u;
    f.next_scene = 9;
    return true;
  }
  s.first_clear[shot][4] |= 0x8000u;
  s.second_clear[12][4] |= 0x8000u;
  auto& counts = s.score_record.score_data.play_stats.counts;
  counts[4].clears = count_up(counts[4].clears);
  counts[6].clears = count_up(counts[6].clears);
  s.game_flags |= game_flag::kCleared;
  f.next_scene = 6;
  return true;
}

struct DemoRow {
  std::uint32_t end, fade_end;
};
constexpr std::array<DemoRow, 4> kDemoRows{{{6000, 6120}, {4800, 4920}, {4920, 5040}, {6900, 7020}}};

// Answers true when the frame stops here.
bool demo_step(World& w) {
  WorldState& s = w.state;
  GameFlowState& f = s.game_flow;
  f.demo_frames += 1;
  const std::uint32_t n = f.demo_frames;
  const DemoRow row = kDemoRows[f.demo_index % 4];
  if ((s.input.held_keys & ~s.input.previous_held_keys) != 0) s.scene_request = 1;
  if (n == row.end) {
    SoundManager& sm = s.sound;
    if (sm.music_mode != 0) {
      if (midi_plays(sm)) {
        sm.commands.push_back(SoundCommand::midi({MidiCommand::FadeOut{3000}}));
      } else {
        const float scale = s.anm_manager.time_scale;
        sm.fade_request.pending = 1;
        sm.fade_request.seconds = scale <= 1.0f && scale != 0.0f ? yvex::f32_to_i32(3.0f / scale) : 3;
      }
    }
    push_screen_effect(s.effects, 2, static_cast<std::int32_t>(row.fade_end - row.end), 0, 0, 0);
  }
  if (n >= row.fade_end) {
    s.scene_request = 1;
    return true;
  }
  return false;
}

bool replay_frame_dropped(World& w) {
  WorldState& s = w.state;
  GameFlowState& f = s.game_flow;
  const std::uint32_t c = f.slow_counter;
  const std::uint32_t c1 = c + 1;
  f.slow_counter = c1;
  const std::uint8_t fps = f.fps_byte;
  if (fps < 20) return c1 % 3 != 0;
  if (fps < 30) return c % 2 == 0;
  if (fps < 40) return c1 % 3 == 0;
  if (fps < 50) return c1 % 6 == 0;
  return false;
}

bool slow_frame_dropped(World& w) {
  WorldState& s = w.state;
  GameFlowState& f = s.game_flow;
  f.slowdown_frame = 0;
  const std::uint32_t c = f.slow_counter + 1;
  f.slow_counter = c;
  const std::uint64_t n = s.bullets ? s.bullets->live_count : 0;
  bool drop = false;
  if (n >= 320) drop = c % 3 == 0;
  else if (n >= 224) drop = c % 4 == 0;
  else if (n >= 128) drop = c % 5 == 0;
  else f.slow_counter = 0;
  if (drop) f.slowdown_frame = 1;
  return drop;
}

// The frame's viewport and clear, pushed only into a list that is shown: frames that are not
// shown would pile them up.
void push_frame_clear(World& w) {
  yvex_out::DrawList& list = w.draw_list;
  list.last_viewport = {0.0f, 0.0f, 640.0f, 480.0f};
  if (!w.emit || list.suppress) return;
  const std::uint32_t colour = w.state.stage ? w.state.stage->fog.colour : 0xFF000000u;
  yvex_out::push_cmd_viewport(list, 0.0f, 0.0f, 640.0f, 480.0f);
  yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::Clear{vertex_colour(colour)}});
}

TaskResult transition_step(GameManager& gm, World& w) {
  WorldState& s = w.state;
  GameFlowState& f = s.game_flow;
  f.fresh_transition = gm.stage_clear_seen ? 0 : 1;
  f.transition_frames += 1;
  if (gm.stage_clear_seen) return TaskResult::Stop;
  bool popup_due = false, t1 = false, t2 = false;
  const auto& history = s.score_record.frame_history;
  if (history && !history->queue64.empty()) {
    const std::uint64_t i = history->running_index + 1;
    // The history keeps its marks as triples: popup, step, end.
    const auto mark = [&](std::size_t k) { return k < history->queue64.size() ? history->queue64[k] : ~0ull; };
    popup_due = i >= mark(0);
    t1 = i >= mark(1);
    t2 = i >= mark(2);
  } else {
    t1 = t2 = f.transition_frames >= gm.transition_end;
    popup_due = f.transition_frames >= gm.popup_reset_frame;
  }
  if (gm.popup_reset == 1 && popup_due) {
    gm.popup_reset = 0;
    reset_score_popups(s.popups, s.anm_manager, s.rng, gm.popup_low, gm.popup_high);
  }
  if (!t1 && !t2) return TaskResult::Stop;
  if (t2 && stage_end_phase(s.game_flags) == 0) {
    f.stage_transition = 0;
    s.hud_state.timer = 60;
    f.transition_step = 0;
    s.game_flags &= ~(0x60u | game_flag::kLimitedRecording);
    s.effects.screen_effect_restart = 1;
    if (history) {
      auto& q = s.score_record.frame_history->queue64;
      for (int k = 0; k < 3 && !q.empty(); ++k) q.pop_front();
    }
  } else {
    if (f.transition_step == 0) s.effects.screen_effect_restart = 1;
    if (f.transition_step == 1 && f.transition_display <= 1) f.transition_display = 2;
    f.transition_step += 1;
  }
  return TaskResult::Stop;
}

// The panel's high score (and its continue digit) taken up to the shown score once that passes it.
void raise_high_score(Player& p) {
  if (p.score_shown > p.stage_word_b) {
    p.stage_word_b = p.score_shown;
    p.high_score_digit = p.continues;
  }
}

}  // namespace

void score_display_step(Player& p) {
  p.score = std::min<std::uint64_t>(p.score, 999'999'999);
  const auto score = static_cast<std::int64_t>(p.score);
  auto shown = static_cast<std::int64_t>(p.score_shown);
  auto step = static_cast<std::int64_t>(p.stage_word_a);
  const std::int64_t d = score - shown;
  std::int64_t inc = d >> 5;
  if (inc < 2) inc = 1;
  inc = std::min<std::int64_t>(inc, 578'910);
  step = std::max(inc, step);
  if (shown + step > score) step = d;
  shown += step;
  if (shown >= score) {
    shown = score;
    step = 0;
  }
  p.score_shown = static_cast<std::uint64_t>(shown);
  p.stage_word_a = static_cast<std::uint64_t>(step);
  raise_high_score(p);
}

void show_whole_score(Player& p) {
  p.score_shown = p.score;
  raise_high_score(p);
}

TaskResult game_manager_calc(GameManager& gm, World& w) {
  WorldState& s = w.state;
  GameFlowState& f = s.game_flow;
  if (!s.player) yvex::fatal("no player in this Sys");
  Player& p = *s.player;
  p.frame = yvex::wrap_add(p.frame, 1);
  if (s.continue_clock_step != 0) {
    s.continue_clock_step = 0;
    p.night_clock = yvex::wrap_add(p.night_clock, 1);
  }
  if (s.continue_resume != 0) {
    s.continue_resume = 0;
    continue_confirmed(w, p);
  }
  f.continues_shown = static_cast<std::uint32_t>(p.night_clock);
  const std::uint16_t fresh_keys = static_cast<std::uint16_t>(s.input.held_keys & ~s.input.previous_held_keys);
  const bool pressed = (fresh_keys & (keys::kShot | keys::kEnter)) != 0;
  const bool replay = (s.game_flags & game_flag::kReplay) != 0;

  const bool end_requested = stage_end_phase(s.game_flags) == 2;
  if (end_requested) {
    if (stage_end(w, p)) return TaskResult::Stop;
  }
  if (stage_end_phase(s.game_flags) != 0) {
    // The stage that ended decides the wait, not the one chosen to follow it: the wait goes
    // on through the switch to the next stage.
    if (pressed || replay || f.ended_stage >= 6) {
      set_stage_end_phase(s.game_flags, 0);
      if (f.next_scene != -2) {
        s.scene_request = f.next_scene;
        return TaskResult::Stop;
      }
    }
  }
  if (end_requested && f.next_scene == -2 && s.hud) start_capture_banner(s.hud.get(), s.anm_manager, s.rng);
  if (end_requested) gm.stage_clear_seen = 1;

  if (f.stage_transition != 0) return transition_step(gm, w);

  f.fresh_transition = 0;
  f.transition_display = 0;
  if (gm.bgm_request == 1) {
    gm.bgm_request = 0;
    play_bgm_slot(s.sound, 0);
    note_stage_music_heard(w, 0);
  }
  (void)open_pause_menu(w, f.slowdown_frame != 0);
  if (replay && s.replay_speed == 1) {
    const bool talking = s.dialogue && dialogue_running(*s.dialogue);
    if (!talking && replay_frame_dropped(w)) return TaskResult::Stop;
  }
  if ((s.game_flags & game_flag::kDemo) != 0 && demo_step(w)) return TaskResult::Stop;
  push_frame_clear(w);
  if (s.pause_state != 0) {
    s.game_flags &= ~game_flag::kActive;
    return TaskResult::Stop;
  }
  if (s.continue_request != 0) {
    s.game_flags &= ~game_flag::kActive;
    return TaskResult::Stop;
  }
  s.game_flags |= game_flag::kActive;
  score_display_step(p);
  p.frame_gauge_items = 0;
  if (s.enemies) s.enemies->shot_type = s.shot_type;
  if (s.run_config[37] != 0 && slow_frame_dropped(w)) return TaskResult::Stop;
  s.game_frame += 1;
  const auto& fx = w.session_options.screen_fx;
  if (fx && fx->frame == s.game_frame) push_screen_effect(s.effects, fx->kind, fx->params[0], fx->params[1], fx->params[2], fx->params[3]);
  return TaskResult::Next;
}

std::uint32_t demo_length(std::uint8_t index) { return kDemoRows[index % 4].fade_end; }

}  // namespace yvex_core
