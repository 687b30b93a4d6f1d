// The options screen (state 2) and the pad-button screen (state 3).
#include <algorithm>
#include <bit>
#include <variant>

#include "internal.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/supervisor.hpp"

namespace yvex_core {

namespace menu_detail {

namespace {

// The idle limit is tested with >, so it is passed at 3600. A key frame leaves idle_frames at 1,
// and the 3600th quiet frame after it sees 3600 and closes the screen.
constexpr std::uint32_t kOptionRows = 10, kPadRows = 12;
constexpr std::uint32_t kIdleLeave = 3599;
// Both tables belong together: a screen row is mapped to an entry of pad_buttons here, while the
// defaults are indexed by entry. Row 3 shows entry 8, whose default is button 3, and row 4 shows
// entry 3 with button 4, so the first five rows read 0 to 4 from top to bottom and the other four
// start unassigned.
constexpr std::array<std::size_t, 9> kPadEntryOfRow{0, 1, 2, 8, 3, 4, 5, 6, 7};
constexpr std::array<std::uint16_t, 9> kDefaultPad{0, 1, 2, 4, kNoButton, kNoButton, kNoButton, kNoButton, 3};

std::uint32_t total_plays(const World& world) { return world.state.score_record.score_data.play_stats.counts[6].plays; }

// Gives how many of the seven values of the lives row can be chosen: 29 plays give 5, 30 give 6
// and 60 give 7. The thresholds are repeated in step_options, which hides the items of the values
// held back, so the two must change together.
std::uint32_t player_count_values(const World& world) {
  if (all_unlocked(world)) return 7;
  const std::uint32_t plays = total_plays(world);
  return plays >= 60 ? 7 : plays >= 30 ? 6 : 5;
}

// The value row's byte in the configuration, its value count and its first item.
struct ValueRow {
  std::uint8_t GameConfig::*field;
  std::uint32_t count;
  // The item of value v is first_item + v, so the items of a row must be contiguous. The lives row
  // takes items 20 to 26 and the next row starts at 27.
  std::size_t first_item;
};

// Rows without a plain list of values give nullopt: the volumes (3 and 4) have their own routines,
// and 7 to 9 are actions handled in step_options.
std::optional<ValueRow> value_row(const World& world, std::uint32_t row) {
  switch (row) {
    case 0: return ValueRow{&GameConfig::lives, player_count_values(world), 20};
    case 1: return ValueRow{&GameConfig::option30, 2, 27};
    case 2: return ValueRow{&GameConfig::music_mode, 3, 29};
    case 5: return ValueRow{&GameConfig::window_mode, 2, 40};
    case 6: return ValueRow{&GameConfig::slow_mode, 2, 42};
    default: return std::nullopt;
  }
}

// Compares the two display settings with the snapshot instead of noting each change, so a setting
// switched away and back again asks for no restart.
bool display_changed(const TitleMenu& menu, const World& world) {
  return world.state.config.option30 != menu.config_snapshot.option30 ||
         world.state.config.window_mode != menu.config_snapshot.window_mode;
}

void leave_options_menu(TitleMenu& menu, World& world) {
  play(world, sound::kCancel);
  change_state(menu, title_state::kTop);
  menu.cursor = 7;
  if (display_changed(menu, world)) menu.restart_request = 1;
}

// Draws a volume in four items from first on: hundreds, tens, units and a trailing item. Even
// offsets are used while the cursor is on the row and odd ones otherwise, hence the doubled digit.
// A volume of 75 off the row gives offsets 15 for the tens and 11 for the units, with the hundreds
// hidden.
void show_volume(TitleMenu& menu, World& world, std::size_t first, std::uint8_t v, bool on_row) {
  const std::int32_t h = on_row ? 0 : 1;
  auto digit = [&](std::size_t i, std::int32_t offset, bool wanted) {
    show_item(menu, world, i, offset);
    // A leading digit that is wanted still stays hidden while its alpha is 0.
    set_item_visible(menu, i, wanted && vm_alpha(item(menu, i)) != 0);
  };
  digit(first, h, v > 99);
  digit(first + 1, h + 2 * ((v / 10) % 10), v > 9);
  show_item(menu, world, first + 2, h + 2 * (v % 10));
  show_item(menu, world, first + 3, h);
}

// A fresh press moves by 5, and a key held for a repeat count of 30 or more moves by 1 per call.
// The value stays within 0 to 100.
void change_volume(World& world, std::uint8_t& v, const Keys& k) {
  const std::uint8_t before = v;
  if (k.pressed(keys::kLeft)) {
    v = v < 5 ? 0 : static_cast<std::uint8_t>(v - 5);
  } else if (k.pressed(keys::kRight)) {
    // Capping at 96 before adding keeps the sum near the limit: 97 becomes 96 + 5 = 101 and then
    // 100.
    v = static_cast<std::uint8_t>(std::min<std::uint32_t>(std::min<std::uint8_t>(v, 96) + 5u, 100u));
  } else if (world.state.input.repeat_counter >= 30) {
    if ((k.now & keys::kLeft) != 0) {
      if (v > 0) v = static_cast<std::uint8_t>(v - 1);
    } else if ((k.now & keys::kRight) != 0) {
      if (v < 100) v = static_cast<std::uint8_t>(v + 1);
    }
  }
  if (v != before) apply_bgm_settings(world.state.sound, world.state.config.music_mode, world.state.config.music_volume);
}

void change_value(World& world, const ValueRow& row, const Keys& k) {
  auto& s = world.state;
  const int step = k.step(keys::kLeft, keys::kRight);
  if (step == 0) return;
  std::uint8_t& value = s.config.*row.field;
  const std::uint8_t before = value;
  const std::uint32_t n = row.count;
  // The stored value is first brought into range by % n, since it may exceed what the row now
  // offers. With n = 5, a stored 6 counts as 1 and a step right gives 2. Adding n before
  // subtracting lets 0 step left to n - 1.
  value = static_cast<std::uint8_t>(step < 0 ? (before % n + n - 1) % n : (before % n + 1) % n);
  if (value == before) return;
  play(world, sound::kValue);
  if (row.field != &GameConfig::music_mode) {
    apply_bgm_settings(s.sound, s.config.music_mode, s.config.music_volume);
    return;
  }
  // A new music mode needs the track started again: the old one is stopped first, then the mode is
  // applied, and then the title track is put back in slot 8 and played.
  stop_bgm(s.sound);
  if (step < 0 && before == 2) stop_midi_bgm(s.sound);
  apply_bgm_settings(s.sound, value, s.config.music_volume);
  set_bgm_slot(s.sound, 8, kTitleTrack);
  play_bgm_slot(s.sound, 8);
  if ((value == 1 || value == 2) && (s.game_flags & (flag::kDemo | flag::kReplay)) == 0) {
    s.score_record.score_data.play_stats.flags[0] = 1;
  }
}

void refresh_option_values(TitleMenu& menu, World& world) {
  // The items 45 to 56 are the twelve rows of the pad screen, so i - 45 is the row and must stay
  // in step with kPadRows.
  for (std::size_t i = 45; i <= 56; ++i) show_item(menu, world, i, menu.cursor == i - 45 ? 0 : 1);
}

void leave_pad_buttons(TitleMenu& menu, World& world) {
  play(world, sound::kCancel);
  // The working copy replaces the whole array in the configuration, which also brings back entries
  // 4 and 5, switched off by step_pad_buttons on entry. The cursor returns to row 8, the one that
  // opened the screen.
  world.state.config.pad_buttons = menu.pad_buttons;
  change_state(menu, title_state::kOptions);
  menu.cursor = 8;
}

}  // namespace

// Runs one frame of the options screen. The items are drawn before the keys are read, so a value
// changed in this frame is drawn with its new state in the next one.
void step_options(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  if (menu.frames_in_state == 0) {
    interrupt_all(menu, 3);
    menu.idle_frames = 0;
    for (std::uint32_t r = 0; r < kOptionRows; ++r) push_menu_label(world, r, r * 256 + 1);
  }
  for (std::size_t r = 0; r < kOptionRows; ++r) show_item(menu, world, 10 + r, menu.cursor == r ? 0 : 1);
  for (std::uint32_t r = 0; r < kOptionRows; ++r) {
    const auto row = value_row(world, r);
    if (!row) continue;
    // The lives row goes through all seven items even when fewer values can be chosen, and the
    // surplus ones are hidden just below. With 45 plays only item 26 is hidden.
    const std::uint32_t shown_values = r == 0 ? 7 : row->count;
    for (std::uint32_t v = 0; v < shown_values; ++v) show_item(menu, world, row->first_item + v, s.config.*row->field == v ? 0 : 1);
  }
  if (!all_unlocked(world)) {
    const std::uint32_t plays = total_plays(world);
    if (plays < 30) set_item_visible(menu, 25, false);
    if (plays < 60) set_item_visible(menu, 26, false);
  }
  show_volume(menu, world, 32, s.config.music_volume, menu.cursor == 3);
  show_volume(menu, world, 36, s.config.se_volume, menu.cursor == 4);
  if (menu.pending == 0) {
    // The row count is added first because a step of -1 becomes a huge unsigned number. From row 0
    // the sum wraps to 9, whereas without the addition it would be 4294967295 % 10 = 5.
    const std::uint32_t c = (menu.cursor + kOptionRows + static_cast<std::uint32_t>(k.step(keys::kUp, keys::kDown))) % kOptionRows;
    if (c != menu.cursor) play(world, sound::kSelect);
    menu.cursor = c;
    show_cursor(menu);
  }
  // While the cursor rests on a volume row, a sound every 50 frames lets the player hear the
  // level.
  if (menu.frames_in_state % 50 == 0 && (menu.cursor == 3 || menu.cursor == 4)) play(world, sound::kValue);
  // The first four frames change no value, so a key still down from the previous screen does not
  // alter a setting.
  if (menu.frames_in_state >= 4) {
    if (menu.cursor == 3) {
      change_volume(world, s.config.music_volume, k);
    } else if (menu.cursor == 4) {
      change_volume(world, s.config.se_volume, k);
    } else if (const auto row = value_row(world, menu.cursor)) {
      change_value(world, *row, k);
    }
  }
  if (k.any()) {
    menu.idle_frames = 0;
    // The reset covers the five fields set here. The volumes, the pad buttons, option30 and
    // window_mode keep their values.
    if (k.confirm() && menu.cursor == 7) {
      play(world, sound::kOk);
      s.config.lives = 2;
      s.config.option29 = 3;
      s.config.music_mode = 1;
      s.config.se_enabled = 1;
      s.config.slow_mode = 0;
      apply_bgm_settings(s.sound, 1, s.config.music_volume);
    } else if (k.confirm() && menu.cursor == 8) {
      play(world, sound::kOk);
      change_state(menu, title_state::kPadButtons);
      menu.cursor = 0;
    } else if (k.confirm() && menu.cursor == 9) {
      leave_options_menu(menu, world);
    } else if (k.cancel()) {
      // Cancel works in two steps: from another row it moves the cursor to the exit row, and from
      // there it leaves.
      if (menu.cursor == 9) {
        leave_options_menu(menu, world);
      } else {
        play(world, sound::kCancel);
        menu.cursor = 9;
      }
    }
  } else if (menu.idle_frames > kIdleLeave) {
    leave_options_menu(menu, world);
  }
  // The state is read again because the branches above may have left the screen. In that case the
  // count goes to 0 and the next screen does not inherit it.
  menu.idle_frames = menu.state == title_state::kOptions ? menu.idle_frames + 1 : 0;
}

// Runs one frame of the pad screen. Assignments go to menu.pad_buttons and reach the configuration
// through leave_pad_buttons, by row 11 or by the idle limit; auto_focus is written to the
// configuration directly.
void step_pad_buttons(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  if (menu.frames_in_state == 0) {
    interrupt_all(menu, 4);
    refresh_option_values(menu, world);
    for (std::uint32_t r = 0; r < kPadRows; ++r) push_menu_label(world, r, r * 256 + 2);
    // The copy must be taken before the two entries below are switched off. Otherwise leaving the
    // screen would write kNoButton back over the player's up and down buttons.
    menu.pad_buttons = s.config.pad_buttons;
    // The pad's up and down stay off while buttons are assigned; saving takes the working
    // copy (pad_config_to_save), so a save meanwhile loses nothing.
    s.config.pad_buttons[4] = kNoButton;
    s.config.pad_buttons[5] = kNoButton;
    menu.idle_frames = 0;
  }
  const std::uint32_t c = (menu.cursor + kPadRows + static_cast<std::uint32_t>(k.step(keys::kUp, keys::kDown))) % kPadRows;
  if (c != menu.cursor) {
    menu.cursor = c;
    play(world, sound::kSelect);
    refresh_option_values(menu, world);
  }
  show_cursor(menu);
  for (std::size_t r = 0; r < 9; ++r) {
    const std::uint16_t b = menu.pad_buttons[kPadEntryOfRow[r]];
    // Each row owns two neighbouring items for its digits, from 57 and 58 for row 0 to 73 and 74
    // for row 8. Button 12 is drawn with offsets 2 and 4.
    const std::size_t tens = 57 + 2 * r, units = 58 + 2 * r;
    if (b != kNoButton) {
      set_item_shown(menu, tens, true);
      set_item_shown(menu, units, true);
      show_item(menu, world, tens, 2 * (b / 10));
      show_item(menu, world, units, 2 * (b % 10));
    } else {
      set_item_shown(menu, tens, false);
      set_item_shown(menu, units, false);
    }
  }
  // The two items get opposite offsets: 76 has offset 0 while auto_focus is set, and 75 while it
  // is clear.
  show_item(menu, world, 75, s.config.auto_focus != 0 ? 1 : 0);
  show_item(menu, world, 76, s.config.auto_focus == 0 ? 1 : 0);
  const std::uint32_t bits = s.input.buttons;
  // With several buttons held the lowest one counts: bits 1100 give button 2. With none held b is
  // -1.
  const std::int16_t b = bits == 0 ? -1 : static_cast<std::int16_t>(std::countr_zero(bits));
  // Comparing with last frame's button makes a held button count once and not again on each frame.
  if (bits != 0 && menu.cursor <= 8 && b != menu.last_pad_button) {
    const std::size_t e = kPadEntryOfRow[menu.cursor];
    const std::uint16_t old = menu.pad_buttons[e];
    // An assignment swaps, so a button does not end up on two rows. If row 0 holds 0 and row 1
    // holds 1, pressing 1 on row 0 leaves row 1 with 0. If the row was unassigned, the former
    // owner of the button becomes unassigned.
    for (auto& entry : menu.pad_buttons) {
      if (entry == static_cast<std::uint16_t>(b)) entry = old;
    }
    menu.pad_buttons[e] = static_cast<std::uint16_t>(b);
    play(world, sound::kOk);
  }
  menu.last_pad_button = b;
  if (menu.cursor == 9 && (k.pressed(keys::kLeft) || k.pressed(keys::kRight))) {
    s.config.auto_focus = s.config.auto_focus == 0 ? 1 : 0;
  }
  if (k.any()) {
    menu.idle_frames = 0;
    if (k.confirm() && menu.cursor == 10) {
      play(world, sound::kOk);
      menu.pad_buttons = kDefaultPad;
      s.config.auto_focus = 1;
    } else if (k.confirm() && menu.cursor == 11) {
      leave_pad_buttons(menu, world);
    }
  } else if (menu.idle_frames > kIdleLeave) {
    leave_pad_buttons(menu, world);
  }
  menu.idle_frames = menu.state == title_state::kPadButtons ? menu.idle_frames + 1 : 0;
}

}  // namespace menu_detail

GameConfig pad_config_to_save(const WorldState& state) {
  GameConfig config = state.config;
  const auto* box = std::get_if<Box<TitleMenu>>(&state.scene);
  // In the first frame of the state the working copy may not be filled yet, so the configuration's
  // own buttons are saved then. A scene other than the title menu makes get_if return null and is
  // left alone too.
  if (box != nullptr && *box && (*box)->state == title_state::kPadButtons &&
      (*box)->frames_in_state > 0) config.pad_buttons = (*box)->pad_buttons;
  return config;
}

// display_changed compares window_mode with the snapshot, so both must receive the same value. A
// changed option30 still asks for a restart.
void set_world_windowed(World& world, bool windowed) {
  auto& s = world.state;
  s.config.window_mode = windowed ? 1 : 0;
  // The title menu's copy too, so that a window change is not taken for an options change
  // that asks for a restart.
  auto* box = std::get_if<Box<TitleMenu>>(&s.scene);
  if (s.current_scene == scene::kTitle && box != nullptr && *box) {
    (*box)->config_snapshot.window_mode = s.config.window_mode;
  }
}

}  // namespace yvex_core
