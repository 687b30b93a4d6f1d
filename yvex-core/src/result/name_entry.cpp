// Filing a finished game as a high score, and the 96-cell name grid.
#include <algorithm>
#include <cstring>
#include <string>

#include "yvex/log.hpp"

#include "internal.hpp"
#include "scene_input.hpp"

namespace yvex_core {

using namespace result_detail;
namespace in = scene_input;

// Six rows of 16 cells, so cell 17 is row 1, column 1. The dashes in the last two cells are
// placeholders: 94 types a space and 95 ends the entry. The assertion catches an edit that would
// shift those cells.
const std::array<char, 96> kNameGrid = [] {
  constexpr std::string_view kCells =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ.,:;_@abcdefghijklmnopqrstuvwxyz+-/*=%0123456789#!?'\"$(){}[]<>&\\|~^ --";
  static_assert(kCells.size() == 96);
  std::array<char, 96> out{};
  std::copy(kCells.begin(), kCells.end(), out.begin());
  return out;
}();

namespace {

constexpr std::int32_t kBlankCell = 93, kSpaceKey = 94, kEndKey = 95;
constexpr std::uint32_t kAllClearFlag = 1u << 4;

// The eighth letter sends the cursor to the end key. With the name already full, a further letter
// replaces the last one and the length stays 8.
void type_char(ResultScene& s, std::uint8_t c) {
  s.name[static_cast<std::size_t>(std::min(s.name_length, 7))] = c;
  if (s.name_length < 8 && ++s.name_length == 8) s.grid_cursor = kEndKey;
}

// Lowest byte first, whatever the byte order of the machine.
void put_u32(yvex_formats::HighScoreRecord& r, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

yvex_formats::HighScoreRecord game_record(const ResultScene& s, const World& w, const LocalDateTime& t) {
  const auto& st = w.state;
  const auto& g = st.last_game;
  yvex_formats::HighScoreRecord r = yvex_formats::new_high_score_chunk();
  // 99 marks a cleared game, which the table shows as "C"; other games store 0..8, which
  // `stage_text` turns into the shown stage.
  const std::uint8_t stage = (st.game_flags & kAllClearFlag) != 0 ? 99 : static_cast<std::uint8_t>(st.stage_index % 9);
  yvex_formats::fill_high_score_record(r, clamped_game_score(w), static_cast<std::uint8_t>(s.score_shot),
                                       static_cast<std::uint8_t>(s.score_difficulty), stage,
                                       st.score_record.score_data.last_name, month_day(t));
  r[38] = st.continues_used;
  const auto config = encode_config_record(st.config);
  std::copy(config.begin(), config.end(), r.begin() + 40);
  put_u32(r, 100, g.play_frames);
  put_u32(r, 104, g.point_items);
  put_u32(r, 112, g.miss_count);
  put_u32(r, 116, g.bombs_used);
  put_u32(r, 120, g.last_spells);
  put_u32(r, 124, g.pauses);
  put_u32(r, 128, g.time_orbs);
  // In 64 bits: the first counter times 10000 passes 32 bits after about two hours of play.
  const std::uint64_t rate =
      g.human_rate[1] == 0 ? 0 : std::uint64_t{g.human_rate[0]} * 10000 / std::uint64_t{g.human_rate[1]};
  put_u32(r, 132, static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, 0xFFFFFFFFu)));
  const auto& cards = st.score_record.card_bytes;
  // At most 222 bytes go in from offset 136; a shorter list leaves the remaining bytes as the new
  // chunk had them.
  std::copy_n(cards.begin(), std::min<std::size_t>(cards.size(), 222), r.begin() + 136);
  put_u32(r, 16, 0);
  // The table page reads this byte to pick out the row being entered, and `high_score_entry_step`
  // then has a record to write the name into.
  r[9] = 1;
  return r;
}

// Runs once, on the state's first frame. It either leaves the state in place for typing or moves
// on to state 15, when the game files no score or the score earns no place.
void start_high_score_entry(ResultScene& s, World& w) {
  auto& st = w.state;
  const LocalDateTime t = w.host ? w.host->local_now() : LocalDateTime{};
  s.score_shot = (static_cast<std::int32_t>(st.shot_type) + st.demo_shot_offset) % 12;
  s.score_difficulty = std::clamp(st.difficulty, 0, 4);
  // A slow-mode game on difficulties 0 to 3 leaves before a record is built; difficulty 4 is filed
  // even in slow mode.
  if (st.difficulty <= 3 && st.config.slow_mode != 0) {
    clone_spell_records(st);
    go(s, 15);
    return;
  }
  send_all(s, static_cast<std::int16_t>(s.score_difficulty + 3));
  const auto record = game_record(s, w, t);
  s.name = st.score_record.score_data.last_name;
  if (yvex_formats::insert_high_score(st.score_record.score_data.high_scores, record)) {
    // The last name is already filled in while the length is 0, so typing overwrites it from the
    // first letter. With a score file loaded the cursor waits on the end key, and one confirm
    // accepts that name.
    s.name_length = 0;
    s.grid_cursor = st.score_record.score_file_loaded ? kEndKey : 0;
    YVEX_LOG(Info, "yvex_core::result", "high-score entry opened, cursor on cell {}", s.grid_cursor);
  } else {
    send_all(s, 2);
    go(s, 15);
  }
}

}  // namespace

// Expects a cell in 0..95. Rows and columns wrap: adding 80 modulo 96 is one row up, adding 15
// modulo 16 one column left. The blank cell is stepped over in the direction of travel, so up from
// 13 would reach 93 and goes on to 77, and right from 92 lands on 94.
std::int32_t name_grid_move(std::int32_t cell, std::int32_t dir) {
  const std::int32_t row = cell / 16, col = cell % 16;
  switch (dir) {
    case 0: cell = (cell + 80) % 96; return cell == kBlankCell ? 77 : cell;
    case 1: cell = (cell + 16) % 96; return cell == kBlankCell ? 13 : cell;
    case 2: cell = row * 16 + (col + 15) % 16; return cell == kBlankCell ? 92 : cell;
    default: cell = row * 16 + (col + 1) % 16; return cell == kBlankCell ? kSpaceKey : cell;
  }
}

NameEntryOutcome name_entry_step(ResultScene& s, World& w) {
  static constexpr std::uint16_t kDirs[4] = {keys::kUp, keys::kDown, keys::kLeft, keys::kRight};
  // Keys recorded in `keys_held_in` are masked out of each test below, so a key in that mask has
  // no effect here.
  const auto taken = [&](std::uint16_t mask) { return static_cast<std::uint16_t>(mask & ~s.keys_held_in); };
  // Each direction is tested on its own, so up and right in one frame move the cursor diagonally.
  for (std::int32_t d = 0; d < 4; ++d) {
    if (!in::moving(w, taken(kDirs[d]))) continue;
    s.grid_cursor = name_grid_move(std::clamp(s.grid_cursor, 0, 95), d);
    sound(w, 12);
  }
  NameEntryOutcome out;
  if (in::moving(w, taken(in::kConfirm))) {
    if (s.grid_cursor == kEndKey) {
      sound(w, 11);
      out.finished = true;
    } else {
      type_char(s, s.grid_cursor == kSpaceKey ? ' ' : static_cast<std::uint8_t>(kNameGrid[s.grid_cursor]));
      sound(w, 10);
    }
  }
  out.pause_pressed = in::pressed(w, taken(keys::kPause));
  // Pause finishes the name as the end key does, so the press that finishes it deletes nothing;
  // bomb, and pause held on with the repeat, still take a letter back.
  const std::uint16_t back = out.pause_pressed ? keys::kBomb : in::kCancel;
  if (in::moving(w, taken(back)) && s.name_length > 0) {
    // Clears the cell under the typing position as well as the letter before it: at length 3 cells
    // 3 and 2 become blank and the length is 2. At length 8 both writes hit cell 7.
    s.name[static_cast<std::size_t>(std::min(s.name_length, 7))] = ' ';
    s.name[static_cast<std::size_t>(s.name_length - 1)] = ' ';
    --s.name_length;
    sound(w, 11);
  }
  return out;
}

namespace result_detail {

// Frame 0 files the record, frames 1 to 9 ignore input, and typing starts at frame 10.
void high_score_entry_step(ResultScene& s, World& w) {
  if (s.frames_in_state == 0) {
    start_high_score_entry(s, w);
    return;
  }
  if (s.frames_in_state < 10) return;
  const NameEntryOutcome step = name_entry_step(s, w);
  // Copied on each typing frame, before the finish test, so the table shows the name as it grows
  // and the record holds its final form when the state ends.
  if (auto* record = yvex_formats::find_new_high_score(w.state.score_record.score_data.high_scores)) {
    std::copy(s.name.begin(), s.name.end(), record->begin() + 23);
  }
  if (step.finished || step.pause_pressed) {
    YVEX_LOG(Info, "yvex_core::result", "high-score entry closed: name \"{}\"",
             std::string(s.name.begin(), s.name.end()));
    // Kept as the name that the next entry starts from.
    store_last_name(w, s.name);
    send_all(s, 2);
    go(s, 15);
  }
}

}  // namespace result_detail

}  // namespace yvex_core
