// The result scene: construction, set-up, the frame step with its top menu, table and history
// states, and the teardown.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "cards.hpp"
#include "internal.hpp"
#include "scene_input.hpp"
#include "scene_picture.hpp"
#include "yvex/log.hpp"
#include "yvex_core/task.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core {

using namespace result_detail;
namespace in = scene_input;

namespace {

// The game key that writes score.txt; the desktop key map does not produce it, the
// application shell binds it.
constexpr std::uint16_t kScoreTxtKey = 0x2000;
// Bits of game_flags. With either one set, result_scene_setup skips the high score entry and opens
// on the save question.
constexpr std::uint32_t kPracticeFlag = 1u << 0;
constexpr std::uint32_t kSpellPracticeFlag = 1u << 14;

// Builds a sprite that shows one fixed image, with no script started for it, unlike the items set
// up through start_anm_vm.
AnmVm sprite_vm(const AnmManager& anm, std::uint16_t slot, std::int64_t sprite, std::uint32_t flags) {
  AnmVm vm;
  vm.slot = slot;
  set_vm_sprite(anm, vm, sprite);
  vm.flags = flags;
  return vm;
}

// The picture is optional: if it cannot be loaded, image_shown is not set, the scene goes on, and
// the teardown has no texture to free.
void load_background(ResultScene& s, World& w) {
  if (const auto slot = load_scene_picture(w, "result.jpg", kTarget)) {
    s.image_shown = 1;
    s.image_slot = *slot;
  }
}

// The practice score of the practised stage rises to the game's score.
void file_practice_score(World& w) {
  auto& st = w.state;
  // The remainders and the clamp keep the three indices inside the table: a sum of 13 is filed
  // under shot 1, and a difficulty of 5 under 4.
  const std::size_t shot = (static_cast<std::size_t>(st.shot_type) + st.demo_shot_offset) % 12;
  const std::size_t stage = st.stage_index % 9;
  const std::size_t d = static_cast<std::size_t>(std::clamp(st.difficulty, 0, 4));
  std::uint32_t& best = st.score_record.score_data.practice[shot].best_scores[stage][d];
  best = std::max(best, clamped_game_score(w));
}

// For each class and shot, counts the cards captured at least once; a card captured both in a game
// and in practice counts once. It adds to what is there, so it must run only once per scene, on
// zeroed counts.
void count_captures(ResultScene& s, const World& w) {
  const auto& cards = w.state.score_record.score_data.spell_cards;
  for (std::int32_t d = 0; d < 6; ++d) {
    for (std::uint64_t c : cards_of_class(d)) {
      if (c >= cards.size()) yvex::fatal("result scene: card index beyond the spell-card records");
      const auto& r = cards[c];
      for (std::size_t k = 0; k < 13; ++k) {
        if (r.game_captures[k] != 0 || r.practice_captures[k] != 0) ++s.captured_counts[d][k];
      }
    }
  }
}

void top_menu_step(ResultScene& s, World& w) {
  // Sent on the menu's first frame only, and before result_menu_cursor, which then gives items 0
  // to 3 their own interrupts.
  if (s.menu_armed == 0 && s.menu_frames == 0) send_all(s, 1);
  if (s.menu_armed != 0 && in::pressed(w, kScoreTxtKey)) write_score_txt(w);
  // Passing the current cursor as the start lets the state that returns here choose the entry to
  // open on, as history_class_step does with 1.
  const std::int32_t r = result_menu_cursor(s, w, 0, 4, s.cursor, 20);
  if (r == 1) {
    // Next state for each entry: 3 the score tables, 6 the spell history, 19 the statistics, 2
    // leaving.
    static constexpr std::int32_t kNext[4] = {3, 6, 19, 2};
    sound(w, s.cursor == 3 ? 11 : 10);
    go(s, kNext[std::clamp(s.cursor, 0, 3)]);
  } else if (r == 0) {
    // Cancel takes two presses: the first moves the cursor to the last entry, and one made there
    // leaves.
    if (s.cursor == 3) {
      go(s, 2);
      return;
    }
    s.cursor = 3;
    send_range(s, 0, 3, 21);
    send(s, 3, 20);
    // result_menu_cursor tests cancel before confirm and returns 0 when both arrive together, so
    // that confirm has to be handled here.
    if (in::confirm(w)) {
      send_range(s, 0, 3, 1);
      send(s, 3, 23);
      sound(w, 11);
      go(s, 2);
    }
  }
}

void leaving_step(ResultScene& s, World& w) {
  if (s.frames_in_state == 1) {
    w.state.loading_request = 1;  // the supervisor shows the loading sprites
    send_all(s, 2);
  }
  // result_scene_calc tests the same state and count right after this step, so the task is removed
  // in the frame that makes the request.
  if (s.frames_in_state >= 20) w.state.scene_request = 1;
}

void table_difficulty_step(ResultScene& s, World& w) {
  const std::int32_t r = result_menu_cursor(s, w, 4, 5, s.score_difficulty, 6);
  if (r == 1) {
    sound(w, 10);
    s.score_difficulty = s.cursor;
    go(s, 4);
  } else if (r == 0) {
    go(s, 1);
  } else {
    // Reached only when the menu reports neither a choice nor a cancel, so the sequence advances
    // while the menu is idle, opening or moving.
    hidden_sequence_step(s, w);
  }
}

void table_shot_step(ResultScene& s, World& w) {
  const std::int32_t r = result_menu_cursor(s, w, 15, 12, s.score_shot, 6);
  if (r == 1) {
    sound(w, 10);
    send(s, 40, 3);
    // No shot's table is selected until table_step copies the cursor at frame 10.
    s.score_shot = -1;
    go(s, 5);
  } else if (r == 0) {
    s.score_shot = s.cursor;
    send_range(s, 15, 12, 1);
    go(s, 3);
  }
}

void table_step(ResultScene& s, World& w) {
  // The table changes ten frames after a move, while keys are taken from frame 6. A quick second
  // press therefore skips the table in between.
  if (s.frames_in_state == 10) s.score_shot = s.cursor;
  if (s.frames_in_state >= 6) {
    const bool left = in::moving(w, keys::kLeft), right = in::moving(w, keys::kRight);
    if (left || right) {
      const std::int32_t old = s.cursor;
      s.cursor = ((s.cursor + (left ? -1 : 1)) % 12 + 12) % 12;
      sound(w, 12);
      s.frames_in_state = 0;
      // The interrupt depends on the difficulty: difficulty 2 sends 5.
      send(s, 40, static_cast<std::int16_t>(s.score_difficulty + 3));
      send(s, 15 + static_cast<std::size_t>(old), 24);
      send(s, 15 + static_cast<std::size_t>(s.cursor), 25);
    }
  }
  if (in::cancel(w)) {
    // Makes the shot menu reopen on the shot last viewed. A score_shot still at -1 would be
    // clamped to the first one.
    s.score_shot = s.cursor;
    send(s, 40, 1);
    sound(w, 11);
    go(s, 4);
  }
}

void history_class_step(ResultScene& s, World& w) {
  const std::int32_t r = result_menu_cursor(s, w, 9, 6, s.history_class, 6);
  if (r == 1) {
    sound(w, 10);
    s.history_class = s.cursor;
    go(s, 7);
  } else if (r == 0) {
    s.history_class = s.cursor;
    // The top menu starts from the cursor, so this reopens it on the spell history entry.
    s.cursor = 1;
    go(s, 1);
  }
}

void history_shot_step(ResultScene& s, World& w) {
  const std::int32_t r = result_menu_cursor(s, w, 27, 13, s.history_shot, 6);
  if (r == 1) {
    sound(w, 10);
    s.history_shot = s.cursor;
    go(s, 8);
    send(s, 40, 3);
    // From here on the cursor is the page number. Page -1 differs from it, which forces
    // history_step to build the texts at frame 10.
    s.cursor = 0;
    s.history_page = -1;
  } else if (r == 0) {
    s.history_shot = s.cursor;
    send_range(s, 27, 13, 1);
    go(s, 6);
  }
}

void final_page_step(ResultScene& s, World& w) {
  // The interrupt is repeated on every frame up to 30; confirm counts from frame 90.
  if (s.frames_in_state <= 30) send(s, 71, 18);
  if (s.frames_in_state >= 90 && in::confirm(w)) {
    send(s, 71, 2);
    go(s, 16);
  }
}

void state_step(ResultScene& s, World& w) {
  switch (s.state) {
    case 1: top_menu_step(s, w); break;
    case 2: leaving_step(s, w); break;
    case 3: table_difficulty_step(s, w); break;
    case 4: table_shot_step(s, w); break;
    case 5: table_step(s, w); break;
    case 6: history_class_step(s, w); break;
    case 7: history_shot_step(s, w); break;
    case 8: history_step(s, w); break;
    case 9: high_score_entry_step(s, w); break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14: replay_save_step(s, w); break;
    case 15: final_page_step(s, w); break;
    case 16:
      if (s.frames_in_state >= 30) {
        go(s, 10);
        // result_scene_calc adds one after the step, so question_step first sees 10, the frame on
        // which it makes its checks and shows the question.
        s.frames_in_state = 9;  // the save question starts on the next frame
      }
      break;
    case 19:
    case 20:
    case 21: statistics_step(s, w); break;
    default: break;  // 17, 18 and 22 have no step
  }
}

}  // namespace

namespace result_detail {

// Both numbers are padded to two digits: month 3 and day 7 give 03/07.
std::string month_day(const LocalDateTime& t) { return fmt::format("{:02}/{:02}", t.month, t.day); }

// The limit is applied in 64 bits, before the narrowing, so a score beyond 32 bits becomes
// 999,999,999 instead of wrapping to a small number.
std::uint32_t clamped_game_score(const World& w) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(w.state.last_game.score, 999'999'999));
}

// result_scene_setup offers this name at the next entry. The extra bytes are cleared so that none
// remain from the previous name.
void store_last_name(World& w, const std::array<std::uint8_t, 8>& name) {
  auto& data = w.state.score_record.score_data;
  data.last_name = name;
  data.last_name_extra = {};
}

// Queues the text to be drawn into the sprite's image and makes the sprite opaque. A caller that
// fades its texts has to set the alpha after this call.
void set_text_vm(World& w, AnmVm& vm, yvex_out::GameText text) {
  const AnmSpriteView view(w.state.anm_manager);
  yvex_out::queue_vm_text_sprite(w.draw_list, view, {static_cast<std::int16_t>(vm.slot), vm.sprite}, std::move(text));
  vm.colour = (vm.colour & 0x00FFFFFFu) | 0xFF000000u;
}

// The hidden key sequence of the tables' difficulty menu.
void hidden_sequence_step(ResultScene& s, World& w) {
  using yvex_formats::game_keys::kHiddenSequenceKeys;
  // One of these two keys must stay down throughout; letting go of both starts the sequence over.
  if ((in::held(w) & (keys::kFocus | keys::kSkip)) == 0) {
    s.sequence_progress = 0;
    return;
  }
  constexpr std::uint16_t kWatched = 0x160B;
  // True when a watched key is down and the watched set differs from the last frame's. Releasing
  // them all does not count, so the keys can be let go between entries.
  const bool watched_changed =
      (in::held(w) & kWatched) != 0 && (in::held(w) & kWatched) != (in::before(w) & kWatched);
  // Completion is noticed on the call after the last key. Testing it here also keeps the index
  // below within the array.
  if (s.sequence_progress >= kHiddenSequenceKeys.size()) {
    s.sequence_progress = 0;
    for (auto* table : {&w.state.first_clear, &w.state.second_clear}) {
      for (auto& row : *table) row.fill(0xFFFF);
    }
    for (auto& card : w.state.score_record.score_data.spell_cards) {
      // This raises entry 12 as well, the one build_history_page looks at before it shows a card's
      // name.
      for (auto& n : card.game_attempts) n += 1;
    }
    sound(w, 28);
    return;
  }
  // The expected key is tested first, since pressing it usually changes the watched set too and
  // would otherwise reset the progress.
  if (in::pressed(w, kHiddenSequenceKeys[s.sequence_progress])) {
    ++s.sequence_progress;
  } else if (watched_changed) {
    s.sequence_progress = 0;
  }
}

}  // namespace result_detail

ResultScene new_result_scene(bool with_name_entry) {
  ResultScene s;
  s.after_game = with_name_entry ? 1 : 0;
  return s;
}

// Runs one frame of a vertical menu over count items beginning at first. Returns 1 on confirm, 0
// on cancel and 2 otherwise, including while it opens. menu_armed and menu_frames must both be 0
// when a menu begins, or the opening is skipped and the cursor keeps its old value.
std::int32_t result_menu_cursor(ResultScene& s, World& w, std::int32_t first, std::int32_t count, std::int32_t start,
                                std::int32_t delay) {
  const auto first_item = static_cast<std::size_t>(first);
  const auto n = static_cast<std::size_t>(count);
  auto mark = [&] {
    for (std::size_t k = 0; k < n; ++k) send(s, first_item + k, k == static_cast<std::size_t>(s.cursor) ? 20 : 21);
  };
  if (s.menu_armed == 0) {
    if (s.menu_frames == 0) {
      // Accepts a start outside the menu: -1 opens on entry 0.
      s.cursor = std::clamp(start, 0, count - 1);
      for (std::size_t k = 0; k < n; ++k) {
        send(s, first_item + k, 22);
        // Run at once so that interrupt 22 takes effect before mark sends 20 or 21 to the same
        // item.
        run_anm_vm(item(s, first_item + k), w.state.anm_manager, w.state.rng);
      }
      mark();
    }
    // With a delay of 6, the first six calls return 2 without reading a key, and the seventh takes
    // input.
    if (++s.menu_frames >= delay) s.menu_armed = 1;
    return 2;
  }
  std::int32_t step = 0;
  if (in::moving(w, keys::kUp)) {
    step = -1;
  } else if (in::moving(w, keys::kDown)) {
    step = 1;
  }
  if (step != 0) {
    s.cursor = ((s.cursor + step) % count + count) % count;
    sound(w, 12);
    mark();
  }
  if (in::cancel(w)) {
    sound(w, 11);
    return 0;
  }
  if (in::confirm(w)) {
    // The chosen item gets 23 and the others 1; mark, in contrast, uses 20 and 21 while the choice
    // is open.
    for (std::size_t k = 0; k < n; ++k) send(s, first_item + k, k == static_cast<std::size_t>(s.cursor) ? 23 : 1);
    return 1;
  }
  return 2;
}

void result_calc(ResultScene& s, World& w) {
  // Keeps only those keys from the scene's start that are still down. A key that is released once
  // drops out for good.
  s.keys_held_in &= w.state.input.held_keys;
  // State 0 becomes the top menu and runs at once, also when a step has just gone back to it.
  for (int pass = 0; pass < 2; ++pass) {
    if (s.state == 0) s.state = 1;
    state_step(s, w);
    if (s.state != 0) break;
  }
  // Handled after the step, so that sounds the step has just asked for are included.
  if (s.flush_request != 0) {
    s.flush_request = 0;
    flush_sound(w);
  }
}

yvex::Result<void, yvex::Error> result_scene_setup(World& w, bool is_draw, std::uint8_t) {
  if (is_draw) return {};
  auto* box = std::get_if<Box<ResultScene>>(&w.state.scene);
  if (box == nullptr || !*box) yvex::fatal("result scene set-up without a result scene");
  ResultScene& s = **box;
  auto& st = w.state;
  st.blank_frames = 0;
  // Trimmed to ten real records per table, then completed: the list keeps real records only and
  // every table is read through high_scores_of, which fills the free places with the default
  // entries, so each table shows ten rows.
  yvex_formats::trim_high_score_tables(st.score_record.score_data.high_scores);
  load_background(s, w);
  // Both files must be in their slots before the loops below, which start scripts from slot 21 and
  // take sprites from slot 22.
  YVEX_CHECK(load_world_anm_slot(w, 21, "result00.anm"));
  YVEX_CHECK(load_world_anm_slot(w, 22, "resulttext.anm"));
  s.vms.assign(kResultItemCount, AnmVm{});
  for (std::size_t k = 0; k < kResultItemCount; ++k) start_anm_vm(st.anm_manager, st.rng, s.vms[k], 21, k);
  s.text_vms.clear();
  for (std::size_t k = 0; k < kResultTextVmCount; ++k) {
    // The first fourteen texts use slot 0, sprites 21 to 34. The others use slot 22 from sprite 2
    // on: k = 14 gives 14 - 12 = 2.
    const bool own = k < 14;
    s.text_vms.push_back(sprite_vm(st.anm_manager, own ? 0 : 22, own ? 21 + static_cast<std::int64_t>(k)
                                                                     : static_cast<std::int64_t>(k) - 12,
                                   0x1807));
  }
  s.row_vm = sprite_vm(st.anm_manager, 21, 32, 0x7);
  s.name = st.score_record.score_data.last_name;
  if (s.after_game != 0) {
    // Remembers the keys still down from the game; result_calc drops each one when it is released.
    s.keys_held_in = st.input.held_keys;
    // A full game goes to the high score entry. Practice of either kind goes to the save question,
    // and only stage practice files a practice score.
    if ((st.game_flags & (kPracticeFlag | kSpellPracticeFlag)) == 0) {
      s.state = 9;
    } else {
      if (st.config.slow_mode != 0) clone_spell_records(st);
      if ((st.game_flags & kSpellPracticeFlag) == 0) file_practice_score(w);
      s.state = 10;
    }
  }
  count_captures(s, w);
  return {};
}

TaskResult result_scene_calc(World& w, std::uint8_t) {
  auto* box = std::get_if<Box<ResultScene>>(&w.state.scene);
  if (box == nullptr || !*box) return TaskResult::Next;
  ResultScene& s = **box;
  result_calc(s, w);
  w.state.menu_post = {true, s.state, 0};
  // Returns before the items run, so they get no further step once the scene is ending.
  if (s.state == 2 && s.frames_in_state >= 20) return TaskResult::Remove;
  // Runs after the step, so interrupts sent in this frame reach the items in the same frame.
  for (AnmVm& vm : s.vms) run_anm_vm(vm, w.state.anm_manager, w.state.rng);
  // Counting after the step means that a step which sets the count to 0 is followed by one that
  // sees 1.
  ++s.frames_in_state;
  return TaskResult::Next;
}

void result_scene_teardown(World& w, bool from_draw, std::uint8_t) {
  if (from_draw) return;
  auto* box = std::get_if<Box<ResultScene>>(&w.state.scene);
  if (box == nullptr || !*box) return;
  ResultScene& s = **box;
  s.released = 1;
  // Must come before the save below, which writes the score data out.
  for (auto& r : w.state.score_record.score_data.high_scores) r[9] = 0;
  if (w.host) save_score_file(w.state, false, *w.host);
  // The slot number is valid only if the picture was loaded. Clearing the flag afterwards prevents
  // a second release.
  if (s.image_shown == 1) {
    yvex_out::free_texture_slot(w.draw_list, s.image_slot);
    s.image_shown = 0;
  }
  release_anm_slot(w.state.anm_manager, w.draw_list, 21);
  release_anm_slot(w.state.anm_manager, w.draw_list, 22);
}

}  // namespace yvex_core
