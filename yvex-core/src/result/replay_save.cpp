// The question whether to save the game's replay, the fifteen slots and the replay's name.
#include <algorithm>

#include "yvex/log.hpp"

#include "internal.hpp"
#include "scene_input.hpp"
#include "yvex_core/replay.hpp"

namespace yvex_core {

using namespace result_detail;
namespace in = scene_input;

namespace {

// Index into run_config; question_step refuses the save when the byte there is not zero.
constexpr std::size_t kSlowModeByte = 37;

// Gives the selected answer the colour 0xFF6060 and the other 0x606060, leaving the alpha alone.
// Both steps call it before they read the keys, so a change of answer shows on the next frame.
void answer_colours(ResultScene& s) {
  for (std::int32_t k = 0; k < 2; ++k) {
    AnmVm& vm = item(s, 50 + static_cast<std::size_t>(k));
    const std::uint32_t red = s.cursor == k ? 0xFF : 0x60;
    vm.colour = (vm.colour & 0xFF000000u) | (red << 16) | 0x6060u;
  }
}

// With two answers, left and right do the same thing. Cursor 0 is yes and 1 is no in both
// questions that use this.
bool toggle_answer(ResultScene& s, World& w) {
  if (!in::moving(w, keys::kLeft) && !in::moving(w, keys::kRight)) return false;
  s.cursor = s.cursor == 0 ? 1 : 0;
  sound(w, 12);
  return true;
}

void leave(ResultScene& s, World& w) {
  sound(w, 11);
  go(s, 2);
  send_all(s, 2);
}

// Sends the refusal page to the items from 4 on and to the first four text sprites, then waits in
// state 11, where confirm or cancel leaves the scene.
void not_saveable(ResultScene& s, std::int16_t page) {
  for (std::size_t k = 4; k < s.vms.size(); ++k) s.vms[k].pending_interrupt = page;
  for (std::size_t k = 0; k < 4 && k < s.text_vms.size(); ++k) s.text_vms[k].pending_interrupt = page;
  s.cursor = 0;
  go(s, 11);
}

void question_step(ResultScene& s, World& w) {
  answer_colours(s);
  if (s.frames_in_state == 10) {
    // Tested before the continues, so a game to which both apply gets page 19.
    if (w.state.run_config[kSlowModeByte] != 0) {
      not_saveable(s, 19);
      return;
    }
    if (w.state.continues_used != 0) {
      not_saveable(s, 14);
      return;
    }
    for (std::size_t k = 4; k < s.vms.size(); ++k) s.vms[k].pending_interrupt = 11;
    for (std::size_t k = 0; k < 4 && k < s.text_vms.size(); ++k) s.text_vms[k].pending_interrupt = 11;
    s.cursor = 0;
  }
  // Answers count once the question has been set up, so that a key pressed before it cannot
  // save what the checks above refuse.
  if (s.frames_in_state < 10) return;
  // Runs before the confirm test, so a move and a confirm in the same frame act on the new answer.
  if (s.frames_in_state >= 12) toggle_answer(s, w);
  if (in::cancel(w) || (in::confirm(w) && s.cursor == 1)) {
    leave(s, w);
  } else if (in::confirm(w)) {
    open_replay_save_list(s, w);
  }
}

void slot_list_step(ResultScene& s, World& w) {
  const LocalDateTime t = w.host ? w.host->local_now() : LocalDateTime{};
  if (s.frames_in_state >= 20) {
    std::int32_t step = 0;
    if (in::moving(w, keys::kUp)) step = -1;
    if (in::moving(w, keys::kDown)) step = 1;
    if (step != 0) {
      // Wraps over the fifteen slots: up from slot 0 gives (-1 + 15) % 15 = 14.
      s.cursor = ((s.cursor + step) % 15 + 15) % 15;
      sound(w, 12);
    }
  }
  // Kept apart from the cursor, which the next states reuse for other things. The file number, the
  // highlighted item and the reopened list all depend on it.
  s.slot_cursor = std::clamp(s.cursor, 0, 14);
  if (in::confirm(w)) {
    sound(w, 10);
    s.new_replay_date = month_day(t);
    s.new_replay_score = clamped_game_score(w);
    // The vector must already have its full size, which open_replay_save_list sees to; at() throws
    // otherwise. A slot in use goes to the replace question (14), a free one straight to the name
    // (13).
    const bool used = s.replay_slots.at(static_cast<std::size_t>(s.slot_cursor)).loaded != 0;
    send_all(s, used ? 13 : 17);
    // Sent after send_all, so that the chosen slot's item ends up with its own interrupt.
    send(s, 56 + static_cast<std::size_t>(s.slot_cursor), 16);
    go(s, used ? 14 : 13);
    // Puts the replace question on answer 0, which is yes.
    s.cursor = 0;
    s.name_length = 0;
    s.grid_cursor = w.state.score_record.score_file_loaded ? 95 : 0;
    YVEX_LOG(Info, "yvex_core::result", "replay save: slot {} chosen{}, cursor on cell {}", s.slot_cursor + 1,
             used ? " (it holds a replay)" : "", s.grid_cursor);
  } else if (in::cancel(w)) {
    sound(w, 11);
    go(s, 10);
    send_all(s, 2);
  }
}

void replay_name_step(ResultScene& s, World& w) {
  if (s.frames_in_state < 30) return;
  const NameEntryOutcome step = name_entry_step(s, w);
  if (step.finished) {
    // Slots count from 0 here and files from 1, so slot_cursor 4 writes replay 5.
    write_replay_file(w, static_cast<std::uint64_t>(s.slot_cursor) + 1, s.name);
    store_last_name(w, s.name);
    go(s, 2);
    send_all(s, 2);
  } else if (step.pause_pressed) {
    // Going back stores neither a replay nor the name.
    open_replay_save_list(s, w);
  }
}

void replace_question_step(ResultScene& s, World& w) {
  answer_colours(s);
  if (s.frames_in_state < 20) return;
  toggle_answer(s, w);
  if (in::cancel(w)) {
    open_replay_save_list(s, w);
  } else if (in::confirm(w)) {
    // State 13 is entered by hand here. The frame count must restart, because replay_name_step
    // ignores input for its first 30 frames. The empty name and the grid position were already
    // prepared by slot_list_step.
    s.frames_in_state = 0;
    if (s.cursor == 0) {
      send_all(s, 17);
      send(s, 56 + static_cast<std::size_t>(s.slot_cursor), 16);
      s.state = 13;
      s.menu_armed = 0;
      s.menu_frames = 0;
    } else {
      open_replay_save_list(s, w);
    }
  }
}

}  // namespace

void open_replay_save_list(ResultScene& s, World& w) {
  sound(w, 10);
  // result_calc flushes the sound once the current step has returned.
  s.flush_request = 1;
  go(s, 12);
  // The list opens on the slot chosen before (the first time, slot 1).
  s.cursor = std::clamp(s.slot_cursor, 0, 14);
  if (w.host) w.host->create_dir_all("replay");
  // Resizing keeps entries from an earlier opening; the loop overwrites only the slots whose file
  // can be read.
  s.replay_slots.resize(kReplaySlotCount);
  std::optional<std::string_view> version;
  if (const auto& text = w.state.score_record.version_text) {
    // A view into version_text without a copy, so that text has to stay unchanged until the loop
    // ends.
    version = std::string_view(reinterpret_cast<const char*>(text->data()), text->size());
  }
  for (std::uint64_t n = 1; n <= kReplaySlotCount && w.host; ++n) {
    auto bytes = w.host->read_file(replay_slot_path(n));
    if (!bytes) continue;
    // The rows show only the info record: the keys are not decoded.
    auto summary = yvex_formats::read_replay_summary(*bytes, version);
    // A file whose summary cannot be read does not mark its slot, and slot_list_step asks about
    // replacing only for marked slots.
    if (!summary.ok()) continue;
    s.replay_slots[n - 1] = {1, std::move(summary).value()};
  }
  send_all(s, 12);
}

namespace result_detail {

// state_step sends only states 10 to 14 here, so the default case is state 14.
void replay_save_step(ResultScene& s, World& w) {
  switch (s.state) {
    case 10: question_step(s, w); break;
    case 11:
      if (s.frames_in_state >= 20 && (in::confirm(w) || in::cancel(w))) leave(s, w);
      break;
    case 12: slot_list_step(s, w); break;
    case 13: replay_name_step(s, w); break;
    default: replace_question_step(s, w); break;
  }
}

}  // namespace result_detail

}  // namespace yvex_core
