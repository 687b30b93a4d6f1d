// The title menu's frame step, its set-up and removal, the top menu, the demo start and
// quitting; the scene functions that the scene row calls.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>

#include "internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/supervisor.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_out/builtin.hpp"
#include "yvex_core/musicroom.hpp"

namespace yvex_core {

using namespace menu_detail;

namespace menu_detail {

// Resets the frame count so that the new state's step function sees frame 0, the frame on which
// step_top_menu does its set-up. A shown_cursor of -1 matches no entry, so the next show_cursor
// starts a label again even if the cursor number is unchanged.
void change_state(TitleMenu& menu, std::uint32_t state) {
  menu.previous_state = menu.state;
  menu.state = state;
  menu.frames_in_state = 0;
  menu.shown_cursor = -1;
}

// Only records the switch. title_menu_calc counts the delay down and makes the change, and until
// then the present state keeps being stepped. Storing a second switch before the first is made
// replaces it.
void start_delayed(TitleMenu& menu, std::int32_t delay, std::uint32_t state, std::uint32_t cursor,
                   std::int32_t clear_flags) {
  menu.pending = 1;
  menu.pending_delay = delay;
  menu.pending_state = state;
  menu.pending_cursor = cursor;
  menu.pending_clear_flags = clear_flags;
}

// The number waits in each item until run_menu_vms runs after the state's step, so when one step
// calls this twice the later number wins. step_top_menu relies on that when it replaces 2 by 5 or
// 13.
void interrupt_all(TitleMenu& menu, std::int16_t n) {
  for (auto& vm : menu.items) vm.pending_interrupt = n;
}

// An index past the list ends the program rather than reading outside it. The list is empty before
// setup_menu and after the teardown, so at those times no index is accepted.
const AnmVm& item_at(const TitleMenu& menu, std::size_t i) {
  if (i >= menu.items.size()) yvex::fatal(fmt::format("title menu item {} of {}", i, menu.items.size()));
  return menu.items[i];
}

// Dropping the const is sound because the menu passed in is itself not const; the range check
// stays in one place.
AnmVm& item(TitleMenu& menu, std::size_t i) { return const_cast<AnmVm&>(item_at(menu, i)); }

// The view points into the score record's own bytes, so it must not be kept beyond a change to
// version_text.
std::optional<std::string_view> replay_version_text(const World& world) {
  const auto& v = world.state.score_record.version_text;
  if (!v) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(v->data()), v->size());
}

// The empty record is static, so the returned reference stays valid for a card number past the
// table too.
const yvex_formats::SpellCardRecord& card_record_or_empty(const World& world, std::uint64_t card) {
  static const yvex_formats::SpellCardRecord kEmpty{};
  const auto& cards = world.state.score_record.score_data.spell_cards;
  return card < cards.size() ? cards[card] : kEmpty;
}

void interrupt_item(TitleMenu& menu, std::size_t i, std::int16_t n) { item(menu, i).pending_interrupt = n; }

// A negative base sprite marks an item whose script gave it none at set-up, and such an item is
// left alone. Otherwise the offset is added to the base: with a base of 12, offset 0 shows sprite
// 12 and offset 1 shows 13.
void show_item(TitleMenu& menu, World& world, std::size_t i, std::int32_t offset) {
  AnmVm& vm = item(menu, i);
  if (i >= menu.item_sprites.size() || menu.item_sprites[i] < 0) return;
  (void)set_vm_sprite(world.state.anm_manager, vm, menu.item_sprites[i] + offset);
}

void set_item_shown(TitleMenu& menu, std::size_t i, bool shown) {
  AnmVm& vm = item(menu, i);
  vm.flags = shown ? (vm.flags | anm_flag::kLive) : (vm.flags & ~anm_flag::kLive);
}

void set_item_visible(TitleMenu& menu, std::size_t i, bool visible) {
  AnmVm& vm = item(menu, i);
  vm.flags = visible ? (vm.flags | anm_flag::kVisible) : (vm.flags & ~anm_flag::kVisible);
}

// Does nothing unless a label is active. Like the items, the label holds one pending number, so a
// later call in the same step replaces an earlier one.
void label_interrupt(TitleMenu& menu, std::int16_t n) {
  if (menu.label_active != 1) return;
  if (menu.label_index >= menu.labels.size()) yvex::fatal("title menu label out of range");
  menu.labels[menu.label_index].pending_interrupt = n;
}

// Acts only when the cursor differs from the one last shown, so the label's interrupt 1 is sent
// once per move and not on each frame.
void show_cursor(TitleMenu& menu) {
  if (static_cast<std::int64_t>(menu.cursor) == menu.shown_cursor) return;
  menu.shown_cursor = static_cast<std::int32_t>(menu.cursor);
  menu.label_active = 1;
  // Cursors beyond the last label share the last one, which keeps the index inside the list.
  menu.label_index = std::min<std::uint64_t>(menu.cursor, kTitleLabelCount - 1);
  label_interrupt(menu, 1);
}

// Only files the request. The step function goes on to its end, then title_menu_calc sees leave
// and removes the menu.
void start_game(TitleMenu& menu, World& world, std::int32_t difficulty, std::uint64_t stage) {
  auto& s = world.state;
  s.difficulty = difficulty;
  s.stage_index = stage;
  s.game_flags &= ~flag::kReplay;
  s.new_game = true;
  stop_bgm(s.sound);
  s.scene_request = 2;
  menu.leave = 1;
}

}  // namespace menu_detail

namespace {

// The first two slots are loaded by setup_menu and released by the teardown. The label slot is
// neither loaded nor released here, so its sheet has to be in place before the menu starts.
constexpr std::uint64_t kItemSlot = 20, kTextSlot = 22, kLabelSlot = 0;
constexpr std::uint32_t kTopEntries = 9;
// Counted in frames and compared with "greater than", so the demo starts on the 1501st frame in a
// row without a key.
constexpr std::uint32_t kDemoIdle = 1500;

void run_menu_vms(TitleMenu& menu, World& world) {
  auto& s = world.state;
  for (auto& vm : menu.items) {
    if (vm.script) run_anm_vm(vm, s.anm_manager, s.rng);
  }
  // Only the active label advances; the others stand still until show_cursor picks them.
  if (menu.label_active == 1) {
    if (menu.label_index >= menu.labels.size()) yvex::fatal("title menu label out of range");
    run_anm_vm(menu.labels[menu.label_index], s.anm_manager, s.rng);
  }
}

// Posts the state and cursor as they are before a step. The two spell states keep cursors of their
// own, so those replace the common one in the post.
void report(const TitleMenu& menu, World& world) {
  std::uint32_t cursor = menu.cursor;
  if (menu.state == title_state::kSpellStage) cursor = static_cast<std::uint32_t>(menu.spell_stage_cursor);
  if (menu.state == title_state::kSpellCards) cursor = static_cast<std::uint32_t>(menu.spell_card_cursor);
  world.state.menu_post = {true, static_cast<std::int32_t>(menu.state), static_cast<std::int32_t>(cursor)};
}

void run_state(TitleMenu& menu, World& world) {
  switch (menu.state) {
    case title_state::kTop: return step_top_menu(menu, world);
    case title_state::kOptions: return step_options(menu, world);
    case title_state::kPadButtons: return step_pad_buttons(menu, world);
    case title_state::kDifficulty:
    case title_state::kPracticeDifficulty:
    case title_state::kExtraDifficulty: return step_difficulty(menu, world);
    case title_state::kShot:
    case title_state::kPracticeShot:
    case title_state::kExtraShot:
    case title_state::kSpellShot: return step_shot_type(menu, world);
    case title_state::kReplayList: return step_replay_list(menu, world);
    case title_state::kPracticeStage: return step_practice_stage(menu, world);
    case title_state::kSpellStage: return step_spell_stage(menu, world);
    case title_state::kSpellCards: return step_spell_cards(menu, world);
    default: return;  // 1, 6, 10, 14: nothing enters them
  }
}

void start_demo(TitleMenu& menu, World& world) {
  auto& s = world.state;
  // Moves on before the file is opened, so 3 is followed by 0 and a demo that fails to load is not
  // tried again next time; the following one is.
  s.game_flow.demo_index = static_cast<std::uint8_t>((s.game_flow.demo_index + 1) % 4);
  // Read before the playback starts, so that the flags rebuilt below do not depend on what the
  // start does to them.
  const std::uint32_t remembered = s.game_flags;
  const std::string name = fmt::format("demorpy{}.rpy", s.game_flow.demo_index);
  bool started = false;
  if (!world.content.game_data) {
    YVEX_LOG(Warn, kLog, "{}: no game data", name);
  } else if (auto bytes = read_data_file(*world.content.game_data, name); !bytes.ok()) {
    YVEX_LOG(Warn, kLog, "{}: {}", name, bytes.error().display());
  } else if (auto record = yvex_formats::read_replay(bytes.value(), replay_version_text(world)); !record.ok()) {
    YVEX_LOG(Warn, kLog, "{}: {}", name, record.error().display());
  } else {
    started = start_replay_playback(world, std::move(record.value()), false, 0, true, s.game_flow.demo_index);
  }
  // The flags are rebuilt after the playback start, so the rebuilt value is the one that stands.
  // Losing the unlock bits here would make apply_unlock_bits queue their notices again when the
  // title returns.
  if (started) {
    // The demo keeps only the unlock bits of the remembered flags: the bits a finished game
    // left behind (time stop, stage end, card mode, route) would make the demo play differently.
    s.game_flags = demo_game_flags(remembered);
    s.replay_speed = 0;
    stop_bgm(s.sound);
    menu.leave = 1;
  } else {
    YVEX_LOG(Debug, kLog, "error : Demo Play is not ready");
  }
  menu.idle_frames = 0;
}

// Entry numbers 1 and 2 are also the kinds that menu_unlock_mask takes, and its true means locked.
// The other entries are never locked.
bool entry_locked(const World& world, std::uint32_t entry) {
  if (entry == 1) return menu_unlock_mask(world, all_unlocked(world), 1);
  if (entry == 2) return menu_unlock_mask(world, all_unlocked(world), 2);
  return false;
}

// Where the cursor stands once the menu listens and after each move: the entries the records
// lock are passed over, so the log is what tells a player's path through the menu.
void log_top_cursor(const TitleMenu& menu) { YVEX_LOG(Info, kLog, "title menu: cursor on entry {}", menu.cursor); }

void set_menu_item_sprite(TitleMenu& menu, World& world, std::size_t i, bool selected) {
  show_item(menu, world, i, selected ? 0 : 1);
}

void refresh_top_menu_items(TitleMenu& menu, World& world) {
  // Item k belongs to entry k - 1, so with the cursor on 0 item 1 gets its base sprite and items 2
  // to 9 get the one after it.
  for (std::size_t k = 1; k <= kTopEntries; ++k) show_item(menu, world, k, menu.cursor == k - 1 ? 0 : 1);
  // The greyed colour of a locked entry is never set back.
  if (entry_locked(world, 1)) item(menu, 2).colour = 0xFF404040;
  if (entry_locked(world, 2)) item(menu, 3).colour = 0xFF404040;
}

// A stored value of 4 or more is outside the four choices used here and falls back to 1.
std::uint32_t remembered_difficulty(const World& world) {
  const std::uint8_t d = world.state.config.difficulty;
  return d >= 4 ? 1 : d;
}

void select_top_menu_item(TitleMenu& menu, World& world) {
  auto& s = world.state;
  // Entries 0 and 1 clear the 0x4001 bits, entry 2 sets them, and entry 3 clears them before
  // setting kPractice. The clearing matters because the player may have backed out of another
  // entry that left them set.
  switch (menu.cursor) {
    case 0:
      s.game_flags &= ~0x4001u;
      interrupt_all(menu, 5);
      change_state(menu, title_state::kDifficulty);
      menu.cursor = remembered_difficulty(world);
      break;
    case 1:
      s.game_flags &= ~0x4001u;
      interrupt_all(menu, 5);
      change_state(menu, title_state::kExtraDifficulty);
      break;
    case 2:
      s.game_flags |= 0x4001u;
      interrupt_all(menu, 5);
      change_state(menu, title_state::kSpellStage);
      menu.cursor = s.shot_type;
      menu.spell_stage_cursor = s.shot_type;
      break;
    case 3:
      s.game_flags = (s.game_flags & ~0x4001u) | flag::kPractice;
      interrupt_all(menu, 5);
      change_state(menu, title_state::kPracticeDifficulty);
      menu.cursor = remembered_difficulty(world);
      break;
    case 4:
      interrupt_all(menu, 13);
      change_state(menu, title_state::kReplayList);
      break;
    // Entries 5 and 6 leave the menu's state untouched and only ask for another scene. setup_menu
    // finds the same scene number in previous_scene on return and puts the cursor back on the
    // entry.
    case 5: s.scene_request = 5; break;
    case 6: s.scene_request = 8; break;
    case 7:
      menu.cursor = 0;
      // The top menu stays the current state for 29 more frames, but step_top_menu returns early
      // while the switch is pending, so no key is taken in that time.
      start_delayed(menu, 29, title_state::kOptions, 0, 0);
      break;
    case 8:
      if (midi_plays(s.sound)) s.sound.commands.push_back(SoundCommand::midi({MidiCommand::Stop{}}));
      interrupt_all(menu, 1);
      // From the next frame step_top_menu only counts quit_frames and ignores keys. The count
      // starts at 0, so the quit request goes out on the 60th such frame, when it passes 59.
      menu.quitting = 1;
      menu.quit_frames = 0;
      break;
    default: break;
  }
}

}  // namespace

namespace menu_detail {

// Works by the frame number: frame 0 sets up or hands over to another state, frames 0 to 8 write
// the labels, moving begins at frame 9, and confirm and cancel are heard from frame 19.
void step_top_menu(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  if (menu.frames_in_state == 0) {
    load_menu_image(menu, world, "title00.png");
    interrupt_all(menu, 2);
    // Coming back from a replay opens the replay list instead. The flag is cleared once used, or
    // each later visit to the top menu would be sent there again.
    if ((s.game_flags & flag::kReplay) != 0) {
      change_state(menu, title_state::kReplayList);
      interrupt_all(menu, 13);
      label_interrupt(menu, 2);
      s.game_flags &= ~flag::kReplay;
      return;
    }
    // setup_menu kept the kind of practice in return_mode before clearing flags. For 2 the spell
    // flag is set again first, because the choice of state below reads the flag and not
    // return_mode.
    if (menu.return_mode != 0) {
      if (menu.return_mode == 2) s.game_flags |= flag::kSpellPractice;
      change_state(menu, (s.game_flags & flag::kSpellPractice) != 0 ? title_state::kSpellShot
                                                                    : title_state::kPracticeDifficulty);
      interrupt_all(menu, 5);
      label_interrupt(menu, 2);
      return;
    }
  }
  // One label is written per frame, which spreads the nine texts out. Frame 3, for example, writes
  // text 768 onto sprite 24, the sprite that setup_menu gave to label 3.
  if (menu.frames_in_state <= 8) push_menu_label(world, menu.frames_in_state, menu.frames_in_state * 256);
  if (menu.frames_in_state == 0) refresh_top_menu_items(menu, world);
  // By now the labels are written, so the shown cursor is forgotten and show_cursor below starts
  // the label of the current entry in this same frame.
  if (menu.frames_in_state == 9) {
    menu.shown_cursor = -1;
    menu.idle_frames = 0;
    log_top_cursor(menu);
  }
  if (menu.frames_in_state < 9 || menu.pending == 1) return;
  if (menu.quitting != 0) {
    show_cursor(menu);
    menu.quit_frames += 1;
    if (menu.quit_frames > 59) s.scene_request = -1;
    return;
  }
  // The filter lets the cursor pass over locked entries, so the confirm below is not reached on
  // one by moving. An unchanged result means no move, and then no sound or redraw.
  const std::uint32_t moved = step_cursor(menu.cursor, k.step(keys::kUp, keys::kDown), kTopEntries,
                                          [&](std::uint32_t e) { return !entry_locked(world, e); });
  if (moved != menu.cursor) {
    menu.cursor = moved;
    play(world, sound::kSelect);
    refresh_top_menu_items(menu, world);
    log_top_cursor(menu);
  }
  if (k.any()) {
    menu.idle_frames = 0;
  } else {
    menu.idle_frames += 1;
    if (menu.idle_frames > kDemoIdle) {
      start_demo(menu, world);
      menu.idle_frames = 0;
    }
  }
  // Has to come before the confirm check: it makes the label of a newly chosen entry active, and
  // the interrupt 2 sent on confirm then goes to that label and replaces the 1.
  show_cursor(menu);
  if (menu.frames_in_state < 19) return;
  if (k.confirm()) {
    play(world, sound::kOk);
    flush_sound(world);
    if (menu.cursor <= 6) label_interrupt(menu, 2);
    select_top_menu_item(menu, world);
    // Of the entries, only 7 leaves a switch pending; after the others the step ends here, so a
    // cancel key held in the same frame cannot move the cursor that the new state was just given.
    if (menu.pending == 0) return;
  }
  // Cancel does not quit at once; it moves to entry 8, where a confirm is still needed. Only the
  // two items concerned change sprite.
  if (k.cancel() && menu.cursor != 8) {
    set_menu_item_sprite(menu, world, menu.cursor + 1, false);
    menu.cursor = 8;
    set_menu_item_sprite(menu, world, 9, true);
    play(world, sound::kCancel);
    log_top_cursor(menu);
  }
}

}  // namespace menu_detail

TaskResult title_menu_calc(TitleMenu& menu, World& world) {
  auto& s = world.state;
  report(menu, world);
  // While the countdown runs nothing is stepped, so frames_in_state, the pending delay and the
  // scripts all stand still.
  if (s.countdown != 0) return TaskResult::Next;
  // Back from a game the title waits over a dimmed loading picture; that dim is the wait's, and
  // the title, its own background being that same picture, shows itself undimmed.
  end_held_scene_dims(world);
  // So is that picture, the copy of the screen the game (or the music room) left. Kept under the
  // title, it was all the title's last frame showed (the title's own picture goes with its
  // teardown in that frame), and the next game's loading screen, a copy of that frame, opened
  // on the old game's last picture. Without it that frame leaves the title on screen.
  release_screen_copy(world);
  // Done once per call and outside the loop, so a rerun does not shorten the delay.
  if (menu.pending == 1) menu.pending_delay = std::max(menu.pending_delay - 1, 0);
  // A step that sets rerun gets another pass within the same frame, scripts included. The request
  // is cleared before that pass, so each pass must ask anew.
  for (;;) {
    report(menu, world);
    const std::uint32_t start = menu.state;
    run_state(menu, world);
    // Checked before a pending switch, so leaving wins. The scripts run once more so that
    // interrupts sent in this step still take effect.
    if (menu.leave != 0) {
      menu.leave = 0;
      run_menu_vms(menu, world);
      return TaskResult::Remove;
    }
    if (menu.restart_request != 0) {
      menu.restart_request = 0;
      return TaskResult::ToTitle;
    }
    // Comes after run_state, so the old state has had its last step. The new one is first stepped
    // on the next pass, with frame 0, its given cursor and the pending flag bits already cleared.
    if (menu.pending == 1 && menu.pending_delay == 0) {
      menu.pending = 0;
      menu.previous_state = menu.state;
      menu.state = menu.pending_state;
      menu.frames_in_state = 0;
      s.game_flags &= ~static_cast<std::uint32_t>(menu.pending_clear_flags);
      menu.shown_cursor = -1;
      menu.cursor = menu.pending_cursor;
      // Copied before step_options first runs, so the snapshot holds the settings as they were on
      // entry.
      if (menu.state == title_state::kOptions) menu.config_snapshot = s.config;
    }
    // A state entered in this pass keeps its 0 and so does not miss its first frame.
    if (menu.state == start) menu.frames_in_state += 1;
    run_menu_vms(menu, world);
    if (menu.rerun == 0) return TaskResult::Next;
    menu.rerun = 0;
  }
}

// Writes one text onto sprite 21 + index of the label sheet. A missing sheet or a sprite past its
// end is passed over quietly.
void push_menu_label(World& world, std::uint64_t index, std::uint32_t text_id) {
  const AnmSpriteView view(world.state.anm_manager);
  const auto sprites = view.anm_sprites(static_cast<std::uint32_t>(kLabelSlot));
  const std::uint64_t sprite = 21 + index;
  if (!sprites || sprite >= sprites->size()) return;
  // The position is worked out before the text is moved into the draw list. A text of 10 bytes
  // takes 256 - 37.5 = 218.5, cut to 218.
  yvex_out::GameText text = yvex_out::builtin_text(text_id);
  // Centred on the label sprite the way the game lays its labels out: 3.75 pixels a byte.
  const float left = std::trunc(256.0f - 3.75f * static_cast<float>(text.text.size()));
  (void)yvex_out::queue_gui_text_sprite(world.draw_list, view, {static_cast<std::int16_t>(kLabelSlot),
                                                                static_cast<std::int16_t>(sprite)},
                                        std::move(text), left, 0, 0.0f, {0xff, 0xff, 0xff});
}

// The old picture is given up before the new one is loaded, so a failure leaves no picture and no
// name, and a later call with the same name tries again.
void load_menu_image(TitleMenu& menu, World& world, const std::string& name) {
  if (menu.image_name == name) return;
  if (menu.image_name) {
    yvex_out::free_texture_slot(world.draw_list, menu.image_slot);
    menu.image_name.reset();
  }
  if (!world.content.game_data) {
    YVEX_LOG(Warn, kLog, "{}: {}", name, "no game data");
    return;
  }
  auto file = load_data_file(*world.content.game_data, world.content.mounted_pack.get(), name);
  if (!file.ok()) {
    YVEX_LOG(Warn, kLog, "{}: {}", name, file.error());
    return;
  }
  const auto name_bytes = std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  auto slot = yvex_out::register_image_texture(world.draw_list, name_bytes, file.value().bytes, file.value().pack_image);
  if (!slot.ok()) {
    YVEX_LOG(Warn, kLog, "{}: {}", name, slot.error());
    return;
  }
  // The name is set only once the slot is held. It is what tells this function and the teardown
  // that there is a slot to free, so the two must change together.
  menu.image_slot = slot.value();
  menu.image_name = name;
}

namespace {

yvex::Result<void, yvex::Error> setup_menu(TitleMenu& menu, World& world) {
  auto& s = world.state;
  s.blank_frames = 0;
  // Returning from scene 5 starts no track here, whatever the music mode.
  if (s.config.music_mode != 0 && s.previous_scene != 5) {
    play_bgm(s.sound, kTitleTrack);
    note_music_heard(world, kTitleTrack);
  }
  YVEX_CHECK(load_world_anm_slot(world, kItemSlot, "title01.anm"));
  YVEX_CHECK(load_world_anm_slot(world, kTextSlot, "resulttext.anm"));
  for (auto& p : s.popups.value_popups) p = {};
  for (auto& p : s.popups.score_popups) p = {};
  s.popups.value_cursor = 0;
  s.popups.big_value_cursor = 0;
  reset_score_popups(s.popups, s.anm_manager, s.rng, -10000, 10000);
  menu.items.assign(kTitleItemCount, AnmVm{});
  menu.item_sprites.assign(kTitleItemCount, -1);
  for (std::size_t i = 0; i < kTitleItemCount; ++i) {
    AnmVm& vm = menu.items[i];
    start_anm_vm(s.anm_manager, s.rng, vm, kItemSlot, i);
    // Remembers the sprite each script started with as the base that show_item adds to. It must be
    // read before any show_item call changes the sprite.
    if (vm.script && vm.has_sprite != 0) menu.item_sprites[i] = vm.sprite;
  }
  apply_unlock_bits(world, s.previous_scene);
  update_unlock_state(world);
  menu.labels.assign(kTitleLabelCount, AnmVm{});
  for (std::size_t k = 0; k < kTitleLabelCount; ++k) {
    // All labels run the same script, and the sprite is set after the start so that it replaces
    // the one the script chose.
    start_anm_vm(s.anm_manager, s.rng, menu.labels[k], kLabelSlot, 9);
    (void)set_vm_sprite(s.anm_manager, menu.labels[k], static_cast<std::int64_t>(21 + k));
  }
  menu.label_active = 1;
  menu.label_index = 0;
  // Must read kReplay before the next line, which drops it after a demo so that step_top_menu does
  // not open the replay list.
  if ((s.game_flags & flag::kReplay) != 0) s.shot_type = 0;
  if ((s.game_flags & flag::kDemo) != 0) s.game_flags &= ~flag::kReplay;
  // Whatever led here, no demo plays any more: the character bit a demo started with would
  // otherwise file the next game's score, result and replay under the neighbouring team.
  s.demo_shot_offset = 0;
  // Both flags are read before the mask at the end of this function clears bits; return_mode
  // carries the result on to step_top_menu.
  const bool practice = (s.game_flags & flag::kPractice) != 0;
  const bool spell = (s.game_flags & flag::kSpellPractice) != 0;
  menu.return_mode = practice && spell ? 2 : practice ? 1 : 0;
  if (practice && spell) {
    menu.cursor = 2;
  } else if (practice) {
    menu.cursor = 3;
  } else {
    // After scenes 2, 3 and 6 the cursor goes to the entry the game was started from: difficulty 4
    // or more means entry 1, anything lower entry 0.
    switch (s.previous_scene) {
      case 2:
      case 3:
      case 6: menu.cursor = s.difficulty >= 4 ? 1 : 0; break;
      case 5: menu.cursor = 5; break;
      case 8: menu.cursor = 6; break;
      default: menu.cursor = 0; break;
    }
  }
  s.game_flags &= ~0x4003u;
  return {};
}

// Null when the scene holds something else or an empty box. Set-up, step and drawing treat that as
// fatal, while the teardown simply returns.
TitleMenu* title_of(World& world) {
  auto* box = std::get_if<Box<TitleMenu>>(&world.state.scene);
  return box != nullptr && *box ? box->get() : nullptr;
}

}  // namespace

yvex::Result<void, yvex::Error> title_scene_setup(World& world, bool is_draw, std::uint8_t) {
  // The set-up is also called for the draw side, where it must do nothing, or the sheets would be
  // loaded and the menu reset twice.
  if (is_draw) return {};
  TitleMenu* menu = title_of(world);
  if (menu == nullptr) yvex::fatal("no title menu");
  return setup_menu(*menu, world);
}

TaskResult title_scene_calc(World& world, std::uint8_t) {
  TitleMenu* menu = title_of(world);
  if (menu == nullptr) yvex::fatal("no title menu");
  return title_menu_calc(*menu, world);
}

TaskResult title_scene_draw(World& world, std::uint8_t value) {
  TitleMenu* menu = title_of(world);
  if (menu == nullptr) yvex::fatal("no title menu");
  title_menu_draw(*menu, world, value);
  return TaskResult::Next;
}

// Undoes what setup_menu and load_menu_image took, on the calc side only. Clearing image_name
// along with the slot keeps it from being freed a second time.
void title_scene_teardown(World& world, bool from_draw, std::uint8_t) {
  if (from_draw) return;
  TitleMenu* menu = title_of(world);
  if (menu == nullptr) return;
  if (menu->image_name) {
    yvex_out::free_texture_slot(world.draw_list, menu->image_slot);
    menu->image_name.reset();
  }
  release_anm_slot(world.state.anm_manager, world.draw_list, kItemSlot);
  release_anm_slot(world.state.anm_manager, world.draw_list, kTextSlot);
  menu->items.clear();
  menu->state = 0;
  menu->previous_state = 0;
}

}  // namespace yvex_core
