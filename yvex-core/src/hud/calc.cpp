// The HUD's frame step: notices, boss bar, sprites, banners, the stage-clear bonus and tally,
// and the dialogue runner's requests.
#include <algorithm>

#include "hud/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/musicroom.hpp"

namespace yvex_core {

namespace {

// Steps the HUD once per frame: hud_calc runs the capture, enemy signals, boss bar, sprites,
// banners and tally, and ends with the dialogue runner's requests. A stage clear arrives as one of
// those requests; hud_stage_clear copies the player's counts into the HUD and sets tally_state to
// 1. The bonus is then paid by the next tally_step, or sooner through settle_clear_bonus. Because
// requests come last, the sprites and the tally they start get their first step in the following
// frame.
constexpr std::int32_t kBannerDuration[3] = {250, 180, 280};

bool has_script(const AnmVm& vm) { return vm.script.has_value(); }

void run_if_set(World& w, AnmVm& vm) {
  if (has_script(vm)) run_anm_vm(vm, w.state.anm_manager, w.state.rng);
}

void restart_vm(World& w, AnmVm& vm, std::int16_t number, std::uint64_t slot, std::uint64_t script) {
  vm.owner_tag = number;
  vm.pos = {};
  vm.pos_offset = {};
  start_anm_vm(w.state.anm_manager, w.state.rng, vm, slot, script);
}

void capture_step(World& w, HudTask& hud) {
  if (hud.capture_request == 0) return;
  // The request is dropped before the sprite is checked, so one that finds no sprite in slot 3 is
  // not tried again next frame.
  hud.capture_request = 0;
  const SpriteRect* sprite = anm_sprite(w.state.anm_manager, 3, hud.vms[6].sprite);
  if (!sprite || hud.vms[6].slot != 3) return;
  yvex_out::CaptureRequest req{1, sprite->left, sprite->top, sprite->texture, sprite->width, sprite->height};
  yvex_out::queue_frame_capture(req, w.draw_list);
}

void notice_step(World& w, HudTask& hud, Player& player, EnemyManager& enemies) {
  std::vector<std::uint16_t> codes = std::move(enemies.hud_signals);
  // A moved-from vector has no guaranteed content, so it is cleared to make sure no signal is
  // handled twice.
  enemies.hud_signals.clear();
  // The clamped copy picks the sprite, keeping it within 0 to 15; the comparison with 12 further
  // down uses the player's own value.
  const std::int32_t c = std::clamp(player.night_clock, 0, 15);
  AnmManager& anm = w.state.anm_manager;
  for (std::uint16_t code : codes) {
    switch (code) {
      case 148: player.manager_counters[1] = yvex::wrap_add(player.manager_counters[1], 1800); break;
      case 179:
        restart_vm(w, hud.vms[3], 2, 14, 2);
        set_vm_sprite(anm, hud.vms[3], c);
        break;
      // Alpha 0 also switches off the fade in sprite_step, which would otherwise bring the hand
      // back by 4 per frame.
      case 180: hud.vms[3].colour &= 0x00FFFFFFu; break;
      case 181:
        set_vm_sprite(anm, hud.vms[3], c);
        hud.vms[3].pending_interrupt = player.night_clock < 12 ? 1 : 2;
        break;
      default: break;
    }
  }
}

// Drives the bar's script by interrupts and moves the shown life towards the real one. boss_state
// goes from 0 to 1 when a boss appears, and to 2 once the script is found waiting for an
// interrupt.
void boss_bar_step(HudTask& hud, const EnemyManager& enemies) {
  hud.boss_target = enemies.boss_life_ratio;
  // The bar is item 12 of the panel, so a shorter panel must stop the game before the index is
  // used.
  if (hud.panel.size() < 13) yvex::fatal("HUD panel shorter than 13 items");
  AnmVm& bar = hud.panel[12];
  const bool waiting = (bar.flags & anm_flag::kWaitInterrupt) != 0;
  if (enemies.boss_active != 0) {
    if (hud.boss_state == 0) {
      bar.pending_interrupt = 1;
      hud.boss_alpha = 0;
      hud.boss_state = 1;
    } else {
      // Limiting to 251 before adding keeps the result within a byte: 200 becomes 204, and 253
      // becomes 255.
      hud.boss_alpha = std::min(hud.boss_alpha, 251) + 4;
      if (waiting) hud.boss_state = 2;
    }
    // While the bar is still opening, the shown life stays where it is.
    if (hud.boss_state == 1 && !waiting) return;
  } else {
    if (hud.boss_state == 1 || hud.boss_state == 2) {
      bar.pending_interrupt = 2;
      hud.boss_state = 3;
    }
    hud.boss_alpha = std::max(hud.boss_alpha - 4, 0);
    if (waiting) {
      hud.boss_state = 0;
      hud.boss_alpha = 0;
      hud.boss_shown = 0;
      return;
    }
  }
  // The bar fills by 0.01 per frame and drains by 0.02, and the limit stops it from passing the
  // target: 0.50 with a target of 0.49 lands on 0.49, not 0.48. Filling from 0 to 1 takes about
  // 100 frames.
  if (hud.boss_shown < hud.boss_target) {
    hud.boss_shown = std::min(hud.boss_shown + 0.01f, hud.boss_target);
  } else if (hud.boss_shown > hud.boss_target) {
    hud.boss_shown = std::max(hud.boss_shown - 0.02f, hud.boss_target);
  }
}

void sprite_step(World& w, HudTask& hud, const Player& player) {
  for (auto& vm : hud.panel) run_if_set(w, vm);
  for (auto& vm : hud.stage_vms) run_if_set(w, vm);
  const bool sp = (w.state.game_flags & hud_flag::kSpellPractice) != 0;
  if (!hud.stage_vms.empty() && vm_alpha(hud.stage_vms[0]) != 0 && !sp) run_if_set(w, hud.vms[4]);
  run_if_set(w, hud.vms[2]);
  run_if_set(w, hud.vms[3]);
  // The clock hand fades while the player stands under it.
  std::int32_t a = vm_alpha(hud.vms[3]);
  // An alpha of 0 means the hand is hidden and must stay so. Otherwise it sinks by 4 per frame to
  // 64 while the player is under it, and climbs back to 255 after that.
  if (a != 0) {
    const bool under = player.position.x >= 64 && player.position.y < 128;
    if (under) {
      if (a > 64) a = std::max(a - 4, 64);
    } else {
      a = std::min(a + 4, 255);
    }
    hud.vms[3].colour = (hud.vms[3].colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
  }
  run_if_set(w, hud.vms[1]);
  run_if_set(w, hud.vms[0]);
  // A tag of 0 or more shows that hud_stage_clear has started these sprites; until then the whole
  // group rests.
  if (hud.vms[5].owner_tag >= 0) {
    run_if_set(w, hud.vms[5]);
    run_if_set(w, hud.vms[6]);
    for (auto& vm : hud.clear_vms) run_if_set(w, vm);
  }
  if (hud.tiles_alive > 0) {
    for (auto& tile : hud.tiles) {
      if (tile.running != 0 && run_anm_vm(tile, w.state.anm_manager, w.state.rng)) --hud.tiles_alive;
    }
  }
}

// The stage counts are the copies made at the clear, but lives, bombs and the night clock are read
// from the player now, so the total can still change until it is paid.
TallyInput tally_input(const World& w, const HudTask& hud, const Player& player) {
  return TallyInput{hud.tally_stage, hud.stage_base, hud.point_items, hud.graze, hud.time_points,
                    (w.state.game_flags & hud_flag::kPractice) != 0, player.lives, player.bombs,
                    player.night_clock, w.state.difficulty, w.state.run_config[28]};
}

// The one place a clear's bonus is paid: by the tally's first step, or by the stage's end
// when that comes first.
void pay_clear_bonus(World& w, HudTask& hud, Player& player) {
  if (hud.tally_state != 1) return;
  // Leaving state 1 before paying is what keeps the bonus from being paid twice, whichever of the
  // two callers comes first.
  hud.tally_state = 0;
  hud.bonus = tally_bonus(tally_input(w, hud, player));
  // The score gets the bonus cut to a multiple of ten, so 1234567 adds 1234560, while hud.bonus
  // keeps the exact value.
  player.score += static_cast<std::uint64_t>(static_cast<std::int64_t>(hud.bonus / 10) * 10);
  YVEX_LOG(Info, "yvex_core::hud", "clear bonus {}: score {}", hud.bonus, player.score);
}

void tally_step(World& w, HudTask& hud, Player& player) {
  pay_clear_bonus(w, hud, player);
  if (hud.tally_state == 2) return;
  if (hud.time_shown != 0 && hud.time_shown != hud.time_target) {
    // The count waits 60 frames, then rises by 1 per frame, or by 4 while one of the keys in 0x101
    // is held. One clock step is 30 units, so it takes 30 frames or 8, the last one cut short at
    // the target.
    if (hud.tally_delay >= 60 && hud.time_shown < hud.time_target) {
      const std::int32_t step = (w.state.play_keys & 0x101u) != 0 ? 4 : 1;
      hud.time_shown = std::min(hud.time_shown + step, hud.time_target);
      return;
    }
    ++hud.tally_delay;
  }
  // The stage may end only after the count has reached its target, in stages 0 to 5, and while
  // both 0x20 and 0x40 are clear. Request kind 4 sets 0x40 and so shuts this path.
  if ((w.state.game_flags & 0x60u) == 0 && hud.tally_stage <= 5 && hud.time_shown != 0 &&
      hud.time_shown >= hud.time_target) {
    w.state.game_flags |= hud_flag::kStageMayEnd;
  }
}

void music_fade_out(World& w) {
  SoundManager& sm = w.state.sound;
  if (sm.music_mode == 0) return;
  if (sm.music_mode == 2 && sm.midi_ready) {
    sm.commands.push_back(SoundCommand::bgm(BgmCommand{BgmCommand::Volume{4000}}));
    return;
  }
  const float step = w.state.anm_manager.time_scale;
  sm.fade_request.pending = 1;
  // At slower speeds the fade is lengthened to match: a scale of 0.5 gives 8 seconds. Full speed
  // and a scale of zero or less take 4, which also avoids dividing by zero.
  sm.fade_request.seconds = step > 0 && step < 1 ? yvex::f32_to_i32(4.0f / step) : 4;
}

}  // namespace

std::int32_t stage_base_value(std::uint64_t stage) {
  static constexpr std::int32_t kBase[9] = {1000000, 1500000, 2000000, 2500000, 2500000,
                                            3000000, 4000000, 6000000, 6660000};
  return kBase[stage % 9];
}

// Adds up the counts, then applies the difficulty and after it the lives setting, in integers that
// wrap on overflow. With 3000 time points, 40 items, 200 graze and a base of 1000000 the sum is
// 1510000; difficulty 2 makes it 1812000, and lives setting 3 halves that to 906000.
std::int32_t tally_bonus(const TallyInput& in) {
  using yvex::wrap_add, yvex::wrap_mul, yvex::wrap_div;
  std::int32_t b = wrap_add(wrap_add(wrap_mul(in.time_points, 100), wrap_mul(in.point_items, 5000)),
                            wrap_add(wrap_mul(in.graze, 50), in.stage_base));
  if (in.stage >= 6 && !in.practice) {
    // Three lives and two bombs left add 7500000 and 1000000.
    b = wrap_add(b, wrap_mul(yvex::f32_to_i32(in.lives), 2500000));
    b = wrap_add(b, wrap_mul(yvex::f32_to_i32(in.bombs), 500000));
  }
  // An earlier clock pays more: clock 5 adds 14000000, clock 12 adds nothing and clock 13 takes
  // 2000000 away.
  if (in.stage == 7) b = wrap_add(b, wrap_mul(yvex::wrap_sub(12, in.night_clock), 2000000));
  switch (in.difficulty) {
    case 0: b = wrap_div(b, 2); break;
    // Multiplying before dividing keeps the factor of 1.2 in integer arithmetic; 12 / 10 on its
    // own would be 1.
    case 2: b = wrap_div(wrap_mul(b, 12), 10); break;
    case 3: b = wrap_div(wrap_mul(b, 15), 10); break;
    case 4: b = wrap_mul(b, 2); break;
    default: break;
  }
  switch (in.lives_setting) {
    case 3: b = wrap_div(wrap_mul(b, 5), 10); break;
    case 4: b = wrap_div(wrap_mul(b, 2), 10); break;
    case 5: b = wrap_div(b, 10); break;
    case 6: b = wrap_div(b, 20); break;
    default: break;
  }
  return b;
}

std::int32_t hud_tally_total(const World& w, const HudTask& hud, const Player& player) {
  // Until payment the total is worked out afresh from the current values; afterwards the stored
  // bonus is the answer.
  return hud.tally_state == 1 ? tally_bonus(tally_input(w, hud, player)) : hud.bonus;
}

void settle_clear_bonus(World& w) {
  if (!w.state.hud || !w.state.player) return;
  pay_clear_bonus(w, *w.state.hud, *w.state.player);
}

void hud_step_banners(World& w, HudTask& hud, std::vector<std::uint64_t>& words) {
  for (std::uint64_t word : words) {
    const std::uint64_t k = word & 0xffu;
    if (k >= 3) {
      // Outside data can name any slot; one that does not exist is refused.
      YVEX_LOG(Warn, "yvex_core::hud", "banner word {:#x} names slot {}; dropped", word, k);
      continue;
    }
    hud.banners[k] = BannerSlot{word, -999, 0.0f, 0, 416.0f};
    w.state.hud_state.timer = 2;
  }
  words.clear();
  const float speed = w.state.anm_manager.time_scale;
  for (std::size_t k = 0; k < 3; ++k) {
    BannerSlot& b = hud.banners[k];
    if ((b.word & 0xffu) == 0xffu) continue;
    // The banner slides from 416 to 104 over 30 frames and then stays: counter 15 gives 260, and
    // counter 30 gives 104. The fraction keeps the motion smooth when time runs slowly.
    b.position = b.counter <= 29 ? 416.0f - 312.0f * (static_cast<float>(b.counter) + b.fraction) / 30.0f : 104.0f;
    // Slots 0, 1 and 2 run until their counter reaches 250, 180 and 280, and are then reset.
    if (b.counter < kBannerDuration[k]) {
      b.shown_frame = b.counter;
      FrameClock clock{b.shown_frame, b.fraction, b.counter};
      tick_clock(clock, speed);
      b.fraction = clock.fraction;
      b.counter = clock.current;
    } else {
      b = BannerSlot{};
    }
  }
}

void hud_stage_clear(World& w, HudTask& hud) {
  WorldState& s = w.state;
  if (!s.player) yvex::fatal("no player in this Sys");
  Player& p = *s.player;
  YVEX_LOG(Info, "yvex_core::hud", "stage clear (msg op 9) at frame {} score {}", s.frame_counter, p.score);
  s.game_flags |= hud_flag::kStageCleared;
  const std::uint64_t stage = s.stage_index % 9;
  // Must be read before the clock is advanced below, as the tally counts from this old value to
  // the new one.
  const std::int32_t old_clock = p.night_clock;
  AnmManager& anm = s.anm_manager;
  if (stage < 6) {
    // Falling short of the time threshold moves the night clock on by 2 instead of 1, and the same
    // number picks sprite 130 or 129.
    const std::int32_t d = p.time_value < p.time_threshold ? 2 : 1;
    restart_vm(w, hud.vms[2], 3, 1, 3);
    set_vm_sprite(anm, hud.vms[2], 128 + d);
    hud.vms[2].pending_interrupt = 1;
    restart_vm(w, hud.vms[5], 0, 12, 0);
    restart_vm(w, hud.vms[6], 1, 3, 1);
    hud.clear_vms = new_vm_slots(8);
    for (std::size_t k = 0; k < 8; ++k) {
      AnmVm& vm = hud.clear_vms[k];
      start_anm_vm(anm, s.rng, vm, 3, 2);
      // The eight copies get fainter one by one, with alpha going from 64 down to 50 in steps of
      // 2.
      vm.colour = (vm.colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(64 - 2 * k) << 24);
      vm.int_vars[4] = static_cast<std::int32_t>(3 + 4 * k);  // variable 10008
    }
    hud.capture_request = 1;
    p.night_clock = yvex::wrap_add(p.night_clock, d);
    const std::uint8_t t = p.shot_type;
    if ((t == 3 || t == 10 || t == 11) && p.bombs < 3.0f) {
      p.bombs += 1.0f;
      // The four results are thrown away, but the draws advance the shared generator; without them
      // the random numbers that follow would differ.
      for (int i = 0; i < 4; ++i) rng_next(s.rng);
      s.hud_state.state_b = 2;
      queue_sound_effect(s.se_requests, 35, 0);
    }
  } else {
    hud.vms[2].script.reset();
    hud.vms[2].pending_interrupt = 1;
    if (stage == 8) p.night_clock = yvex::wrap_add(p.night_clock, 4);
    p.extends = -1;
  }
  hud.tally_stage = stage;
  hud.tally_delay = 0;
  hud.stage_base = stage_base_value(stage);
  hud.point_items = p.point_items;
  hud.graze = p.graze_stage;
  hud.time_points = p.time_value;
  // With the clock going from 4 to 5, the display counts from 780 to 810. The 660 also keeps the
  // value off zero for a clock of 0 or more, and tally_step passes over a zero.
  hud.time_old = yvex::wrap_add(yvex::wrap_mul(old_clock, 30), 660);
  hud.time_target = yvex::wrap_add(yvex::wrap_mul(p.night_clock, 30), 660);
  hud.time_shown = hud.time_old;
  hud.tally_state = 1;
}

void hud_execute_requests(World& w, HudTask& hud, std::span<const HudRequest> requests) {
  WorldState& s = w.state;
  for (const HudRequest& r : requests) {
    switch (r.kind) {
      case 0:
        // A negative number stops the music. Otherwise the title sprite is changed only if the
        // stage has that item, while the track is played and noted as heard in either case.
        if (r.arg_i32 < 0) {
          stop_bgm(s.sound);
        } else {
          if (hud.stage_vms.size() > 3) {
            restart_vm(w, hud.stage_vms[3], 3, 13, 3);
            set_vm_sprite(s.anm_manager, hud.stage_vms[3], static_cast<std::int64_t>(r.arg_i32) + 3);
          }
          play_bgm_slot(s.sound, static_cast<std::uint64_t>(r.arg_i32));
          note_stage_music_heard(w, static_cast<std::uint64_t>(r.arg_i32));
        }
        break;
      case 1: music_fade_out(w); break;
      case 2:
        push_screen_effect(s.effects, 21, 442, 0x00ffffff, 0, 0);
        s.hud_state.timer = 442;
        break;
      case 3: hud_stage_clear(w, hud); break;
      case 4: s.game_flags = (s.game_flags & ~0x20u) | 0x40u; break;
      case 5:
        YVEX_LOG(Info, "yvex_core::hud", "final route choice {} at frame {}", r.arg_u8, s.frame_counter);
        // The choice is kept in bits 11 and 12, cleared first so that an earlier choice does not
        // mix in: 1 gives 0x800 and 3 gives 0x1800.
        s.game_flags = (s.game_flags & ~0x1800u) | (static_cast<std::uint32_t>(r.arg_u8 & 3u) << 11);
        break;
      case 6: queue_sound_effect(s.se_requests, r.arg_u8, 0); break;
      case 7: yvex_out::queue_slot_copy(AnmSpriteView(s.anm_manager), w.draw_list, r.arg_u64); break;
      case 8: hud_set_stage_mode(w, r.arg_u64); break;
      default: return;
    }
  }
}

void hud_calc(World& w, HudTask& hud) {
  WorldState& s = w.state;
  if (!s.player) yvex::fatal("no player in this Sys");
  if (!s.enemies) yvex::fatal("no enemy manager");
  Player& player = *s.player;
  capture_step(w, hud);
  notice_step(w, hud, player, *s.enemies);
  // The boss bar stands still while a dialogue is running.
  if (!hud_dialogue_running(w)) boss_bar_step(hud, *s.enemies);
  sprite_step(w, hud, player);
  hud_step_banners(w, hud, player.banner_requests);
  tally_step(w, hud, player);
  const std::vector<HudRequest> requests = hud_step_dialogue(w);
  hud_execute_requests(w, hud, requests);
  // Holding the key raises the timer to at least 8 and does not shorten a longer one, such as the
  // 442 set by request kind 2.
  if ((s.play_keys & 0x100u) != 0) s.hud_state.timer = std::max(s.hud_state.timer, 8);
  // The sprites have already run in this frame, so the flag tells whether the clear sprite is
  // waiting for an interrupt now.
  hud_set_tally_flag(w, hud.vms[5].owner_tag >= 0 && (hud.vms[5].flags & anm_flag::kWaitInterrupt) != 0);
  ++hud.frames;
}

}  // namespace yvex_core
