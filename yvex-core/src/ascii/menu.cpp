// The pause and continue menus of the text manager, and the opening of the pause menu.
#include <algorithm>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_core/hud.hpp"

namespace yvex_core {

namespace {

constexpr std::uint32_t kPracticeFlag = 0x1, kReplayFlag = 0x8, kSpellPracticeFlag = 0x4000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kGrey = 0xFF505050, kHighlight = 0xFFFF8080;

struct MenuKeys {
  std::uint16_t now = 0, before = 0;
  // True just on the frame a key goes down, so holding it does not repeat a menu move.
  bool pressed(std::uint16_t k) const { return (now & k) != 0 && (before & k) == 0; }
};

MenuKeys menu_keys(const World& w) { return {w.state.input.held_keys, w.state.input.previous_held_keys}; }

bool spell_practice(const World& w) { return (w.state.game_flags & kSpellPracticeFlag) != 0; }

bool special_card(const World& w) { return is_special_music_card(w.state.spell_card); }

void set_rgb(AnmVm& vm, std::uint32_t colour) { vm.colour = colour; }

void pause_music(SoundManager& sm) {
  // Without music, or with MIDI playing, no pause command is queued.
  if (sm.music_mode == 0 || midi_plays(sm)) return;
  sm.commands.push_back(SoundCommand::bgm(BgmCommand{BgmCommand::SetPaused{true}}));
}

// The spell-practice retry's fade-in: silent at full volume, as the game has it.
void start_retry_fade(SoundManager& sm) {
  resume_bgm(sm);
  sm.fade = MusicFade{1, 120, 120, 2};
  // The same -10000 that retry_fade_level puts into the curve, so the stored offset and the level
  // sent below agree.
  sm.volume_offset = -10000;
  sm.commands.push_back(SoundCommand::bgm(BgmCommand{BgmCommand::Volume{retry_fade_level(sm.bgm_volume)}}));
}

void interrupt(AnmVm& vm, std::int16_t n) { vm.pending_interrupt = n; }

void close_pause_menu(World& w, AsciiManager& m) {
  w.state.pause_state = 0;
  restart_play_clock(w);
  // Back to 0, which tells pause_menu_step that the menu is gone and makes the next opening build
  // it again.
  m.menu_state = 0;
  m.items.clear();
  m.menu_bg = empty_anm_vm();
}

void build_pause_menu(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  m.items.assign(10, empty_anm_vm());
  for (std::size_t i = 0; i < 10; ++i) start_anm_vm(s.anm_manager, s.rng, m.items[i], 1, 12 + i);
  const bool practice = (s.game_flags & kPracticeFlag) != 0;
  const bool slow = s.run_config[37] != 0;
  // Items 8 and 9 are started with the rest and then hidden by flag when they do not apply, so the
  // item indexes stay the same in every mode.
  if (!practice) m.items[8].flags &= ~anm_flag::kVisible;
  if (!slow) m.items[9].flags &= ~anm_flag::kVisible;
  m.shown.fill(0);
  m.menu_bg = empty_anm_vm();
  start_anm_vm(s.anm_manager, s.rng, m.menu_bg, 3, 0);
  m.menu_bg.pos = {32, 16, 0};
  // Comes after the start of menu_bg, whose sprite number it reads.
  register_capture_rect(s.anm_manager, m.menu_bg);
  // Sprites 283 to 287 follow the difficulty, so difficulty 2 gives 285; 288 is for spell practice
  // with a card above 204.
  const std::int64_t label =
      spell_practice(w) && s.spell_card > 204 ? 288 : 283 + std::clamp(s.difficulty, 0, 4);
  set_vm_sprite(s.anm_manager, m.items[7], label);
  // Items 0 to 3 are the top list. Items 4 to 6 belong to the yes/no question and wait for
  // highlight_choice.
  for (std::size_t i = 0; i < 4; ++i) {
    m.shown[i] = 1;
    interrupt(m.items[i], 1);
  }
  m.shown[7] = 1;
  m.shown[8] = practice ? 1 : 0;
  m.shown[9] = slow ? 1 : 0;
  m.menu_state = 1;
  m.frames_open = 0;
  YVEX_LOG(Info, "yvex_core::ascii", "pause menu opened");
}

// In states 1 to 3 the state number is also the index of the chosen item. In 5 to 8 the odd states
// mean yes (item 5) and the even ones no (item 6).
void highlight(AsciiManager& m) {
  if (m.items.size() < 10) return;
  if (m.menu_state >= 1 && m.menu_state <= 3) {
    for (std::uint8_t i = 1; i <= 3; ++i) set_rgb(m.items[i], i == m.menu_state ? kWhite : kGrey);
  } else if (m.menu_state >= 5 && m.menu_state <= 8) {
    const bool yes = m.menu_state == 5 || m.menu_state == 7;
    set_rgb(m.items[5], yes ? kHighlight : kGrey);
    set_rgb(m.items[6], yes ? kGrey : kHighlight);
  }
}

// Sends the closing interrupt just to items marked as shown, so one already on its way out does
// not start leaving again. With close set, the background leaves too.
void hide_items(AsciiManager& m, bool close) {
  for (std::size_t i = 0; i < m.items.size() && i < m.shown.size(); ++i) {
    if (m.shown[i] == 0) continue;
    m.shown[i] = 0;
    interrupt(m.items[i], 2);
  }
  if (close) interrupt(m.menu_bg, 1);
}

// Used when resume is confirmed. Unlike hide_items it sends nothing to items 7 to 9.
void hide_top_items(AsciiManager& m) {
  for (std::size_t i = 0; i < 4 && i < m.items.size(); ++i) {
    m.shown[i] = 0;
    interrupt(m.items[i], 2);
  }
  interrupt(m.menu_bg, 1);
}

// Swaps the top list and the question. b = 1 sends interrupt 2 to items 0 to 3 and interrupt 1 to
// items 4 to 6; b = 0 does the reverse. Other values of b do not fit the arithmetic.
void highlight_choice(AsciiManager& m, std::uint8_t b) {
  for (std::size_t i = 0; i < 7 && i < m.items.size(); ++i) {
    if (i < 4) {
      m.shown[i] = b ^ 1u;
      interrupt(m.items[i], static_cast<std::int16_t>(b + 1));
    } else {
      m.shown[i] = b;
      interrupt(m.items[i], static_cast<std::int16_t>(2 - b));
    }
  }
}

void hide_confirm(AsciiManager& m) {
  for (std::size_t i = 4; i < 7 && i < m.items.size(); ++i) {
    m.shown[i] = 0;
    interrupt(m.items[i], 2);
  }
}

// The state the keys lead to from a choosing state, or the state itself.
std::uint8_t choose(World& w, AsciiManager& m, MenuKeys k) {
  const bool replay = (w.state.game_flags & kReplayFlag) != 0;
  // Moves and confirms wait until the menu has been in its state for 4 counted frames. The pause,
  // quit and retry keys below are not held back by this.
  const bool wait = m.frames_open < 4;
  const bool up = !wait && k.pressed(keys::kUp), down = !wait && k.pressed(keys::kDown);
  const bool confirm = !wait && (k.pressed(keys::kShot) || k.pressed(keys::kEnter));
  if (up || down) {
    queue_sound_effect(w.state.se_requests, 0, 0);
  } else if (confirm) {
    queue_sound_effect(w.state.se_requests, 10, 0);
  }
  // The shortcut keys are tested before the list, so they win over a move or confirm pressed in
  // the same frame.
  if (k.pressed(keys::kPause)) {
    hide_items(m, true);
    return 4;
  }
  if (k.pressed(keys::kQuit)) {
    hide_items(m, false);
    return 9;
  }
  // A replay cannot be restarted: this key is ignored, and the list below skips state 3.
  if (k.pressed(keys::kRetry) && !replay) {
    hide_items(m, false);
    return 10;
  }
  const std::uint8_t st = m.menu_state;
  switch (st) {
    case 1:
      if (up) return replay ? 2 : 3;
      if (down) return 2;
      if (confirm) {
        hide_top_items(m);
        return 4;
      }
      break;
    case 2:
      if (up) return 1;
      if (down) return replay ? 1 : 3;
      if (confirm) {
        // The question opens on no (state 6, or 8 for a restart), so a second confirm by itself
        // goes back to the list.
        highlight_choice(m, 1);
        return 6;
      }
      break;
    case 3:
      if (up) return 2;
      if (down) return 1;
      if (confirm) {
        highlight_choice(m, 1);
        return 8;
      }
      break;
    case 5:
    case 6:
    case 7:
    case 8: {
      // The states pair up as 5/6 for quitting and 7/8 for restarting, with yes as the base.
      // Confirming in state 8 brings the top list back in state 3, on the entry it came from.
      const std::uint8_t base = st <= 6 ? 5 : 7;
      if (up || down) return st == base ? base + 1 : base;
      if (confirm) {
        if (st == base) {
          hide_confirm(m);
          return base == 5 ? 9 : 10;
        }
        highlight_choice(m, 0);
        return base == 5 ? 2 : 3;
      }
      break;
    }
    default: break;
  }
  return st;
}

void retry(World& w) {
  WorldState& s = w.state;
  const bool practice = (s.game_flags & kPracticeFlag) != 0;
  const bool sp = spell_practice(w);
  // An ordinary run up to difficulty 3 asks for scene 10 and leaves the music alone. Practice,
  // spell practice and higher difficulties ask for scene 11 with the capture banner.
  if (!practice && !sp && s.difficulty <= 3) {
    s.scene_request = 10;
    return;
  }
  if (sp && !special_card(w)) {
    start_retry_fade(s.sound);
  } else {
    stop_bgm(s.sound);
  }
  start_capture_banner(s.hud.get(), s.anm_manager, s.rng);
  s.scene_request = 11;
}

// States 4, 9 and 10 act once the closing has shown for 20 frames.
void act_closing(World& w, AsciiManager& m) {
  // pause_menu_step zeroes frames_open on each state change, so this counts from the moment of
  // choosing.
  if (m.frames_open < 20) return;
  WorldState& s = w.state;
  switch (m.menu_state) {
    case 4: resume_bgm(s.sound); break;
    case 9:
      // A failed write is the host's to report; the way back to the title stays open.
      if (w.host) save_score_file(s, true, *w.host);
      s.scene_request = 1;
      break;
    default: retry(w); break;
  }
  // Logged before close_pause_menu, which clears the menu_state it reads.
  YVEX_LOG(Info, "yvex_core::ascii", "pause menu closed: {}",
           m.menu_state == 4 ? "resume" : m.menu_state == 9 ? "title" : "restart");
  close_pause_menu(w, m);
}

void run_menu_sprites(World& w, AsciiManager& m) {
  for (auto& vm : m.items) {
    if (vm.script) run_anm_vm(vm, w.state.anm_manager, w.state.rng);
  }
  if (m.menu_bg.script) run_anm_vm(m.menu_bg, w.state.anm_manager, w.state.rng);
  // This counter drives both the key delay in choose and the wait in act_closing, so it has to
  // advance once for each step the menu stays open.
  ++m.frames_open;
}

// ---- continue menu ----

void close_continue(World& w, AsciiManager& m) {
  w.state.continue_request = 0;
  restart_play_clock(w);
  m.continue_open = 0;
}

// Leaves the continue menu towards another scene. Unlike close_continue it does not restart the
// play clock.
void end_at_scene(World& w, AsciiManager& m, std::int32_t scene) {
  w.state.continue_request = 0;
  w.state.scene_request = scene;
  m.continue_open = 0;
  if (w.state.player) show_whole_score(*w.state.player);
}

void show_continue_menu(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  stop_play_clock(w);
  // Ordinary spell practice lets the music fade and keeps it running; the other modes pause it.
  // accept_elsewhere undoes whichever applies.
  if (!spell_practice(w) || special_card(w)) {
    pause_music(s.sound);
  } else {
    s.sound.fade = MusicFade{1, 60, 60, 4};
  }
  m.continue_items.assign(3, empty_anm_vm());
  for (std::size_t i = 0; i < 3; ++i) {
    start_anm_vm(s.anm_manager, s.rng, m.continue_items[i], 1, 22 + i);
    interrupt(m.continue_items[i], 1);
  }
  m.clock_vm = empty_anm_vm();
  m.clock_vm.owner_tag = 1;
  start_anm_vm(s.anm_manager, s.rng, m.clock_vm, 14, 1);
  // The sprites cover clock values 0 to 15, so a value outside is shown as the nearest end.
  set_vm_sprite(s.anm_manager, m.clock_vm, std::clamp(s.night_clock, 0, 15));
  m.continue_bg = empty_anm_vm();
  start_anm_vm(s.anm_manager, s.rng, m.continue_bg, 3, 0);
  m.continue_bg.pos = {32, 16, 0};
  register_capture_rect(s.anm_manager, m.continue_bg);
  m.continue_choice = 0;
  // Choice 1 continues and 0 gives up. Spell practice opens on giving up after a capture and on
  // trying again otherwise; with no enemies record it opens on 1.
  if (spell_practice(w)) m.continue_choice = s.enemies && s.enemies->captured != 0 ? 0 : 1;
}

// Answers false when the menu was not shown (the step has ended).
bool build_continue_menu(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  m.clock_vm = empty_anm_vm();
  m.continue_bg = empty_anm_vm();
  m.continue_items.clear();
  m.continue_frames = m.step_frames = 0;
  // Set first so that the early endings below can clear it again through end_at_scene.
  m.continue_open = 1;
  m.continue_choice = 0;
  m.continue_step = 0;
  YVEX_LOG(Info, "yvex_core::ascii", "continue menu opened");
  const bool sp = spell_practice(w);
  // These three cases end the run without showing a menu: practice goes to scene 6, a replay to 7,
  // and a run that may not continue to 9. Practice is tested first, so a replay of a practice run
  // ends in 6.
  if ((s.game_flags & kPracticeFlag) != 0 && !sp) {
    end_at_scene(w, m, 6);
    return false;
  }
  if ((s.game_flags & kReplayFlag) != 0) {
    end_at_scene(w, m, 7);
    return false;
  }
  if (!sp && s.difficulty < 4 && (s.night_clock > 10 || s.stage_index % 9 == 7)) {
    // The tests above mean 0x8 and 0x4000 are already clear here, so 0x10 is the one bit this can
    // change.
    s.game_flags &= ~(0x8u | 0x10u | 0x4000u);
    end_at_scene(w, m, 9);
    return false;
  }
  show_continue_menu(w, m);
  return true;
}

void accept_elsewhere(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  if (spell_practice(w)) {
    if (special_card(w)) {
      stop_bgm(s.sound);
    } else {
      resume_bgm(s.sound);
      // Needed because show_continue_menu had set the music fading for this mode.
      restore_bgm_volume(s.sound);
    }
  } else {
    stop_bgm(s.sound);
  }
  s.scene_request = 11;
  start_capture_banner(s.hud.get(), s.anm_manager, s.rng);
  close_continue(w, m);
}

// Answers false when the menu closed or the step ended this frame.
bool continue_keys(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  // Worked out anew each frame from the current choice. In spell practice, keys count from frame 4
  // while choice 1 is marked; moving to choice 0 at frame 10 locks them again until frame 30.
  const std::int32_t gate = spell_practice(w) && m.continue_choice == 1 ? 4 : 30;
  if (m.continue_items.size() == 3) {
    set_rgb(m.continue_items[1], m.continue_choice == 1 ? kHighlight : kGrey);
    set_rgb(m.continue_items[2], m.continue_choice == 1 ? kGrey : kHighlight);
  }
  if (m.continue_frames < gate) return true;
  const MenuKeys k = menu_keys(w);
  if (k.pressed(keys::kUp) || k.pressed(keys::kDown)) {
    // With two entries, up and down are the same move. A confirm in the same frame then acts on
    // the new choice.
    m.continue_choice ^= 1u;
    queue_sound_effect(s.se_requests, 0, 0);
  }
  if (!(k.pressed(keys::kShot) || k.pressed(keys::kEnter))) return true;
  queue_sound_effect(s.se_requests, 10, 0);
  YVEX_LOG(Info, "yvex_core::ascii", "continue menu closed: {}", m.continue_choice == 1 ? "continue" : "give up");
  if (m.continue_choice == 1) {
    if (s.difficulty <= 3 && !spell_practice(w)) {
      // Step 3 keeps the menu open while continue_accepted plays out. The other way to continue
      // restarts the scene and closes the menu at once.
      m.continue_step = 3;
      m.step_frames = 0;
      return true;
    }
    accept_elsewhere(w, m);
    return false;
  }
  m.continue_step = 1;
  m.step_frames = 0;
  for (auto& vm : m.continue_items) interrupt(vm, 2);
  interrupt(m.clock_vm, 2);
  return true;
}

bool continue_accepted(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  // An exact match, so the clock moves on once per continue. It relies on step_frames rising by
  // one per step from 0.
  if (m.step_frames == 15) {
    s.continue_clock_step = 1;
    s.night_clock = yvex::wrap_add(s.night_clock, 1);
    set_vm_sprite(s.anm_manager, m.clock_vm, std::clamp(s.night_clock, 0, 15));
    interrupt(m.clock_vm, 1);
  }
  if (m.step_frames == 60) {
    for (auto& vm : m.continue_items) interrupt(vm, 2);
    interrupt(m.clock_vm, 2);
  }
  if (m.step_frames >= 90) {
    s.hud_state.timer = 8;
    s.continue_resume = 1;
    close_continue(w, m);
    return false;
  }
  return true;
}

}  // namespace

// The volume is capped at 100 before it enters the curve.
std::int32_t retry_fade_level(std::uint8_t volume) { return bgm_volume_curve(-10000, std::min<std::uint8_t>(volume, 100)); }

bool open_pause_menu(World& w, bool held_slow_frame) {
  WorldState& s = w.state;
  // Refuses while either menu is up, while game flag 0x2 is set, or on a held slow frame. Nothing
  // has been changed at that point.
  if (s.pause_state != 0 || s.continue_request != 0 || (s.game_flags & 0x2u) != 0 || held_slow_frame) return false;
  if (!menu_keys(w).pressed(keys::kPause)) return false;
  s.pause_state = 1;
  if (s.player) ++s.player->pause_count;
  stop_play_clock(w);
  queue_sound_effect(s.se_requests, 34, 0);
  pause_music(s.sound);
  // Four draws whose values nobody sees: the state comes back, the counters move on.
  const std::uint16_t saved = s.rng.state;
  for (int i = 0; i < 4; ++i) rng_next(s.rng);
  s.rng.state = saved;
  return true;
}

void pause_menu_step(World& w, AsciiManager& m) {
  if (m.menu_state == 0) build_pause_menu(w, m);
  // Read after the build, so a fresh menu takes keys in its first step, subject to the delay in
  // choose.
  const std::uint8_t st = m.menu_state;
  if (st == 4 || st == 9 || st == 10) {
    act_closing(w, m);
    // The menu has closed and its items are cleared, so there is nothing left to run.
    if (m.menu_state == 0) return;
  } else {
    highlight(m);
    const std::uint8_t next = choose(w, m, menu_keys(w));
    if (next != st) {
      m.menu_state = next;
      // run_menu_sprites raises this to 1 in the same step, so after a change moves and confirms
      // are ignored for the next three steps.
      m.frames_open = 0;
    }
  }
  run_menu_sprites(w, m);
}

void continue_menu_step(World& w, AsciiManager& m) {
  if (w.host) w.host->clock_ms();
  // A newly built menu goes straight on to its keys in the same frame. False means the run was
  // sent to another scene and the menu is already closed.
  if (m.continue_open != 1 && !build_continue_menu(w, m)) return;
  bool go_on = true;
  if (m.continue_step == 0) {
    go_on = continue_keys(w, m);
  } else if (m.continue_step == 1) {
    // Leaves the items 20 frames to play the leaving interrupt before they are hidden and scene 6
    // is asked for.
    if (m.step_frames >= 20) {
      for (auto& vm : m.continue_items) vm.flags &= ~anm_flag::kVisible;
      m.clock_vm.flags &= ~anm_flag::kVisible;
      end_at_scene(w, m, 6);
      return;
    }
  } else if (m.continue_step == 3) {
    go_on = continue_accepted(w, m);
  }
  // The menu closed in this step, so sprites and counters stay untouched.
  if (!go_on) return;
  WorldState& s = w.state;
  for (auto& vm : m.continue_items) {
    if (vm.script) run_anm_vm(vm, s.anm_manager, s.rng);
  }
  if (m.clock_vm.script) run_anm_vm(m.clock_vm, s.anm_manager, s.rng);
  if (m.continue_bg.script) run_anm_vm(m.continue_bg, s.anm_manager, s.rng);
  ++m.continue_frames;
  ++m.step_frames;
}

}  // namespace yvex_core
