// The text lines of the result scene's pages: the high-score table, the spell-card history,
// the final result page, the name grid and the replay save list.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "internal.hpp"
#include "yvex/text.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/hud.hpp"

namespace yvex_core {

using namespace result_detail;

namespace {

// Indexed by shot type 0..11 and padded to seven characters, the width of the player column in the
// save list.
constexpr std::array<const char*, 12> kPlayerLabels = {"Tv & Or", "Kd & Nv", "Iv & Dv", "Ts & Bm",
                                                       "Talvi  ", "Oresse ", "Kelda  ", "Nuvi   ",
                                                       "Ilvane ", "Dovra  ", "Tesk   ", "Brimma "};
// Right-aligned to ten characters, so the words end in the same column.
constexpr std::array<const char*, 5> kDifficultyRight = {"      Easy", "    Normal", "      Hard", "   Extreme",
                                                         "     Extra"};

// The common style of the scene's text: 13 pixels from one character to the next, on layer 1.
// Scale is left alone, so callers that want another size set it on the returned value.
ScreenText scene_text(float x, float y, std::string text, std::uint32_t argb) {
  ScreenText t;
  t.text = std::move(text);
  t.x = x;
  t.y = y;
  t.colour = vertex_colour(argb);
  t.advance = 13;
  t.layer = 1;
  return t;
}

void say(World& w, float x, float y, std::string text, std::uint32_t argb) {
  push_screen_text(w.state.screen_texts, scene_text(x, y, std::move(text), argb));
}

// Eight blanks with an underscore at the typing position, drawn at the same place as the name. A
// full name, length 8, keeps the mark on the last letter.
std::string name_cursor(std::int32_t length) {
  std::string s(8, ' ');
  s[static_cast<std::size_t>(std::clamp(length, 0, 7))] = '_';
  return s;
}

// Takes the stage byte of a score record. Indexes 3 and 4 both read "4", 6 and 7 both "6", and 8
// reads "1"; 99 is a cleared game. Values 9 to 98 print as they are.
std::string stage_text(std::uint8_t stage) {
  static constexpr int kShown[9] = {1, 2, 3, 4, 4, 5, 6, 6, 1};
  if (stage > 98) return "C";
  if (stage <= 8) return fmt::format("{}", kShown[stage]);
  return fmt::format("{}", stage);
}

// Builds the bits from the lowest byte up and copies them into the float, which needs no alignment
// of the record bytes.
float f32_at(const yvex_formats::HighScoreRecord& r, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{r[at + i]} << (8 * i);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void history_page(ResultScene& s, World& w) {
  // The page counts as switching for the first 20 frames of the state.
  if (s.frames_in_state >= 20) s.history_switching = 0;
  // One more entry than there are shot types: index 12 is accepted here, whereas the label tables
  // end at 11.
  const auto shot = static_cast<std::size_t>(std::clamp(s.history_shot, 0, 12));
  const auto& cards = w.state.score_record.score_data.spell_cards;
  static constexpr const char* kLetters[4] = {"E", "N", "H", "L"};
  for (const HistoryRow& row : spell_history_page_rows(s)) {
    if (row.card >= cards.size()) yvex::fatal("result scene: card beyond the spell-card records");
    const auto& c = cards[row.card];
    // From index 205 on, the attempts and captures come from the practice counters. The row colour
    // and the bonus line use the game counters for all cards.
    const bool last_word = row.card >= 205;
    const auto& b_attempts = last_word ? c.practice_attempts : c.game_attempts;
    const auto& b_captures = last_word ? c.practice_captures : c.game_captures;
    // Each row takes 8 from red and from green and leaves blue, so row 2 is 0xFFE0E0FF. Cards
    // without a game attempt, or attempted without a capture, replace this with a fixed colour.
    std::uint32_t colour = 0xFFF0F0FFu - 0x80800u * static_cast<std::uint32_t>(row.row);
    if (c.game_attempts[shot] == 0) {
      colour = 0xC0C0C0FFu;
    } else if (c.game_captures[shot] == 0) {
      colour = 0xFFC0A0A0u;
    }
    say(w, row.x, row.y, fmt::format("No.{:02}", row.card + 1), colour);
    say(w, row.x + 446, row.y,
        b_attempts[shot] != 0
            ? fmt::format("{:3}/{:3}({})", b_captures[shot], b_attempts[shot], c.difficulty < 4 ? kLetters[c.difficulty] : "-")
            : std::string("---/---(-)"),
        colour);
    if (c.game_captures[shot] != 0) {
      // Drawn smaller and 13 pixels above the row, and only for a card captured in a game with
      // this shot.
      ScreenText t = scene_text(row.x + 424, row.y - 13, fmt::format("MaxBonus {:8}", c.game_bonus[shot]), 0xFFA08090u);
      t.scale_x = t.scale_y = 0.8f;
      push_screen_text(w.state.screen_texts, std::move(t));
    }
  }
}

// Lays the table out from item 40, so the text moves with it. `draw_result_pages` makes sure that
// the item exists before calling this.
void high_score_table(ResultScene& s, World& w) {
  const Vec3f at = s.vms[40].pos;
  const auto d = static_cast<std::uint8_t>(std::clamp(s.score_difficulty, 0, 4));
  const float x0 = at.x + 24;
  const auto table = yvex_formats::high_scores_of(w.state.score_record.score_data.high_scores,
                                                  static_cast<std::uint8_t>(s.score_shot), d);
  say(w, x0, at.y + 18, "No  Name       Score(Stage)   Date   Slow", 0xFFE0E0EFu);
  for (std::size_t r = 0; r < table.size(); ++r) {
    const auto& rec = table[r];
    const float y = at.y + 36 + 18 * static_cast<float>(r);
    const bool fresh = rec[9] != 0;
    // In state 9, the name entry, the new record stands out against dimmer, partly transparent
    // rows; in other states all rows look alike.
    const std::uint32_t colour = s.state == 9 ? (fresh ? 0xFFF0F0FFu : 0xC0FFC0C0u) : 0xFFFFC0C0u;
    say(w, x0, y, fmt::format("{:2}", r + 1), colour);
    if (s.state == 9 && fresh) say(w, x0 + 48, y, name_cursor(s.name_length), colour);
    // The score is kept in tens and the continue count follows it directly as the last digit: a
    // stored 1234567 with 2 continues reads 12345672.
    say(w, x0 + 48, y,
        fmt::format("{:>8} {:9}{:1}({})", yvex_formats::high_score_name(rec), yvex_formats::high_score_value(rec),
                    rec[38], stage_text(rec[22])),
        colour);
    say(w, x0 + 368, y, fmt::format(" {:>5}   {:.2f}", yvex_formats::high_score_date(rec), f32_at(rec, 16)), colour);
  }
}

// Position and colour come from item 71, so the text moves and fades with it. Fetching it through
// `item` stops the game if the scene's files lack that item.
void final_page(ResultScene& s, World& w) {
  const AnmVm& anchor = item(s, 71);
  const Vec3f at = anchor.pos;
  const std::uint32_t colour = anchor.colour;
  auto row_y = [&](int k) { return at.y + 32 + 22 * static_cast<float>(k); };
  const auto& st = w.state;
  say(w, at.x + 210, row_y(0), fmt::format("{:9}", clamped_game_score(w)), colour);
  // Nine score characters at 13 pixels end at 210 + 117 = 327, where the continue count stands as
  // the score's last digit. The cap of 9 keeps it to one character.
  say(w, at.x + 327, row_y(0), fmt::format("{}", std::min<int>(st.continues_used, 9)), colour);
  say(w, at.x + 210, row_y(1), kDifficultyRight[static_cast<std::size_t>(std::clamp(st.difficulty, 0, 4))], colour);
  std::string done = "      100%";
  if ((st.game_flags & (1u << 4)) == 0) {
    // Only a cleared game reads 100%. Otherwise progress is divided by a total for the difficulty
    // and held at 99%: 40000 of 80000 on difficulty 4 reads 50.00%, and 80000 still reads 99.00%.
    const float total = st.difficulty >= 4 ? 80000.0f : 195559.0f;
    done = fmt::format("    {:.2f}%", std::min(static_cast<float>(st.last_game.progress) / total, 0.99f) * 100.0f);
  }
  say(w, at.x + 223, row_y(2), done, colour);
  const std::uint32_t counts[4] = {st.continues_used, st.last_game.miss_count, st.last_game.bomb_count,
                                   st.last_game.third_counter};
  for (int k = 0; k < 4; ++k) say(w, at.x + 223, row_y(3 + k), fmt::format("{:9}", counts[k]), colour);
  say(w, at.x + 223, row_y(7), "    0.00%", colour);
}

void name_grid(ResultScene& s, World& w) {
  const std::int32_t f = s.frames_in_state;
  // The second remainder keeps the phase in 0..31 even for a negative frame count.
  const float e = static_cast<float>(((f % 32) + 32) % 32);
  // The scale swings over 64 frames: 1.2 at frame 0, 1.6 at 16, 2.0 at 32, 1.6 again at 48, then
  // back to 1.2.
  const float p = ((f % 64) + 64) % 64 < 32 ? 1.2f + e * 0.8f / 32.0f : 2.0f - e * 0.8f / 32.0f;
  for (std::int32_t k = 0; k < 96; ++k) {
    // Cells 94 and 95 draw two special characters in UTF-8 instead of the placeholder dashes in
    // `kNameGrid`.
    std::string glyph = k == 94 ? "\xC2\x80" : k == 95 ? "\xC2\x81" : std::string(1, k == 93 ? ' ' : kNameGrid[k]);
    const float x = static_cast<float>((k % 16) * 20 + 160), y = static_cast<float>((k / 16) * 18 + 356);
    if (k == s.grid_cursor) {
      // Shifted up and left as it grows, 8 pixels at scale 2, so the glyph swells around its cell
      // and not away from the corner.
      ScreenText t = scene_text(x - (p - 1) * 8, y - (p - 1) * 8, std::move(glyph), 0xFFFFFFC0u);
      t.scale_x = t.scale_y = p;
      push_screen_text(w.state.screen_texts, std::move(t));
    } else {
      say(w, x, y, std::move(glyph), 0xC0C0C0C0u);
    }
  }
}

void save_list(ResultScene& s, World& w) {
  // The rows and the heading index the items directly, so the count is checked once here.
  if (s.vms.size() < 71) yvex::fatal("result scene: fewer than 71 items for the save list");
  for (std::size_t k = 49; k <= 54; ++k) {
    update_vm_matrix(w.state.anm_manager, s.vms[k], static_cast<std::int32_t>(s.vms[k].projection_mode));
  }
  // While a name is typed the heading lights up only with the cursor on the end key.
  const std::uint32_t head = s.state == 13 ? (s.grid_cursor == 95 ? 0xFFFFFFC0u : 0xC0C0C0C0u) : 0xFFFFFFFFu;
  say(w, s.vms[55].pos.x, s.vms[55].pos.y, "No.   Name     Date   Player Score", head);
  const auto& st = w.state;
  for (std::size_t k = 0; k < kReplaySlotCount; ++k) {
    const Vec3f at = s.vms[56 + k].pos;
    const std::uint32_t colour = static_cast<std::int32_t>(k) == s.slot_cursor ? 0xFFFF8080u : 0xFF808080u;
    // During name entry the rows show the replay about to be saved, not what the slots hold; each
    // row still follows its own item.
    if (s.state == 13) {
      const std::size_t label = (static_cast<std::size_t>(st.shot_type) + st.demo_shot_offset) % 12;
      // The literal 0 at the end turns the score, kept in tens, into the full number.
      say(w, at.x, at.y,
          fmt::format("No.{:02} {:>8} {:>5}  {:>7} {:9}0", k + 1, yvex::utf8_lossy(std::string_view(reinterpret_cast<const char*>(s.name.data()), s.name.size())), s.new_replay_date,
                      kPlayerLabels[label], s.new_replay_score),
          colour);
      // The six spaces match the width of "No.01 ", which puts the underscore in the name column.
      say(w, at.x, at.y, fmt::format("      {}", name_cursor(s.name_length)), 0xFFF0F0FFu);
      continue;
    }
    const ReplaySlotEntry* entry = k < s.replay_slots.size() ? &s.replay_slots[k] : nullptr;
    // A slot file whose info is too short to show is shown as an empty row.
    if (entry && entry->loaded != 0 && entry->summary && entry->summary->info.size() >= 76) {
      const auto& info = entry->summary->info;
      // Lowest byte first, and the last byte read is 75, hence the minimum of 76 above. Bytes 0x10
      // 0x27 0 0 are 10000, shown as 100000.
      const std::uint32_t score = std::uint32_t{info[72]} | std::uint32_t{info[73]} << 8 |
                                  std::uint32_t{info[74]} << 16 | std::uint32_t{info[75]} << 24;
      say(w, at.x, at.y,
          fmt::format("No.{:02} {:>8} {:>5}  {:>7} {:9}0", k + 1, yvex_formats::replay_info_name(info),
                      yvex_formats::replay_info_date(info), kPlayerLabels[info[2] % 12], score),
          colour);
    } else {
      say(w, at.x, at.y, fmt::format("No.{:02} -------- --/--  -------          0", k + 1), colour);
    }
  }
}

}  // namespace

void push_scene_message(World& w, float x, float y, std::string_view text, std::uint32_t argb) {
  push_screen_text(w.state.screen_texts, scene_text(x, y, std::string(text), argb));
}

// The parts are chosen by state and may overlap: state 9 can show the table with the name grid,
// and state 13 draws the grid and then the save list.
void draw_result_pages(ResultScene& s, World& w) {
  // Item 40 at x 640 or beyond counts as out of view, and the table or history text is then left
  // out.
  const bool table_shown = s.vms.size() >= 41 && s.vms[40].pos.x < 640.0f;
  if (s.state == 8) {
    if (table_shown && s.history_page >= 0) history_page(s, w);
  } else if (table_shown && s.score_shot >= 0) {
    high_score_table(s, w);
  }
  if (s.state == 15 || s.state == 16) final_page(s, w);
  if (s.state == 9 || s.state == 13) name_grid(s, w);
  if (s.state >= 10 && s.state <= 14) save_list(s, w);
}

// Does nothing unless the current scene is a result scene that is neither hidden nor released; the
// task goes on to the next either way.
TaskResult result_scene_draw(World& w, std::uint8_t) {
  auto* box = std::get_if<Box<ResultScene>>(&w.state.scene);
  if (box == nullptr || !*box) return TaskResult::Next;
  ResultScene& s = **box;
  if (s.hidden != 0 || s.released != 0) return TaskResult::Next;
  for (AnmVm& vm : s.vms) {
    const Vec3f kept = vm.pos;
    // The offset applies only while the matrix is built. Without putting the position back, it
    // would add up from frame to frame.
    vm.pos = {kept.x + vm.pos_offset.x, kept.y + vm.pos_offset.y, kept.z + vm.pos_offset.z};
    update_vm_matrix(w.state.anm_manager, vm, static_cast<std::int32_t>(vm.projection_mode));
    vm.pos = kept;
  }
  // After the loop, so the pages place their text by the restored positions, without the offsets.
  draw_result_pages(s, w);
  return TaskResult::Next;
}

}  // namespace yvex_core
