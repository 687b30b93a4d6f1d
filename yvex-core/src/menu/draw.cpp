// The title scene's draw step: sprite matrices and the text lines, pies and badge of the
// practice stage list, the spell-practice pages and the team selection.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/emit.hpp"

namespace yvex_core {

namespace menu_detail {

namespace {

// Indexed by spell group. The names are padded to one width so that the text after the marker
// lines up.
constexpr std::array<const char*, 10> kStageNames9{"Stage1   ", "Stage2   ", "Stage3   ", "Stage4A  ", "Stage4B  ",
                                                   "Stage5   ", "Stage6A  ", "Stage6B  ", "Extra    ", "Finale   "};
constexpr std::uint32_t kGrey = 0xFFA0A0A0, kDark = 0xFF404040, kTotals = 0xFF6060D0;

// Lists the eight practice stages with best score and attempts for the chosen shot and difficulty,
// placed relative to menu item 141.
void draw_practice_stages(TitleMenu& menu, World& world) {
  const auto& s = world.state;
  const AnmVm& anchor = item_at(menu, 141);
  const float x = anchor.pos.x, y = anchor.pos.y;
  push_menu_text(world, {"Stage    HI-Score", x, y - 96, 0xFFFFFFFF});
  const std::size_t shot = s.shot_type % 12;
  const std::uint8_t d = s.config.difficulty;
  // The clear table is read at difficulty 3 at most, while the score columns below go up to 4.
  std::uint32_t mask = s.second_clear[shot][std::min<std::uint8_t>(d, 3)];
  // Bit k of the mask lights row k. An empty mask still lights the first stage, and bit 7 also
  // lights rows 3 and 4, the two Stage4 routes: 0x87 becomes 0x9F, which lights rows 0 to 4 and 7.
  if (mask == 0) mask = 1;
  if ((mask & 0x80) != 0) mask |= 0x18;
  const auto& practice = s.score_record.score_data.practice[shot];
  const std::size_t col = std::min<std::uint8_t>(d, 4);
  for (std::size_t k = 0; k < 8; ++k) {
    // The stored score lacks its last digit, so a literal 0 follows it: 12345 is shown as 123450.
    const std::string text = fmt::format("{} {:9}0 ({:3})", kStageNames7[k], practice.best_scores[k][col],
                                         practice.attempts[k][col]);
    const bool at = k == menu.cursor;
    // The cursor's row is white even when its mask bit is clear.
    const std::uint32_t colour = at ? 0xFFFFFFFF : ((mask >> k) & 1u) != 0 ? kGrey : kDark;
    push_menu_text(world, {text, x, y - 80 + 16.0f * static_cast<float>(k), colour, at ? std::uint8_t{1} : std::uint8_t{0}});
  }
}

// Over one spell group, a and b count cards captured in practice, by the chosen shot and in record
// entry 12. The count c is of cards met or unlocked, n of all cards, and m of cards captured in
// the game by the chosen shot.
struct RowCounts {
  std::uint32_t a = 0, b = 0, c = 0, n = 0, m = 0;
};

RowCounts count_row(const World& world, std::size_t row, std::size_t shot) {
  const CardRange g = spell_group_range(row);
  RowCounts out;
  for (std::uint64_t card = g.first; card < g.end; ++card) {
    const auto& r = card_record_or_empty(world, card);
    out.n += 1;
    if (r.practice_captures[shot] != 0) out.a += 1;
    if (r.practice_captures[12] != 0) out.b += 1;
    // The last row differs: its cards count toward c when unlocked, not when attempted, and add
    // nothing to m.
    if (row < 9) {
      if (r.game_attempts[12] != 0 || r.practice_attempts[12] != 0) out.c += 1;
      if (r.game_captures[shot] != 0) out.m += 1;
    } else if (card_unlocked(world, card)) {
      out.c += 1;
    }
  }
  return out;
}

// The chosen shot's full set wins over the one from entry 12. With no cards at all, 0 equals 0 and
// the result is "@".
const char* marker(std::uint32_t a, std::uint32_t b, std::uint32_t n) { return a == n ? "@" : b == n ? "*" : " "; }

// Draws one row per spell group and a total line, then moves the four gauges toward their
// fractions. The highlighted row follows spell_stage_cursor, while menu.cursor selects the shot
// whose records are counted.
void draw_spell_stages(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const AnmVm& anchor = item_at(menu, 141);
  if (menu.items.size() < kTitleItemCount) yvex::fatal("title menu: too few items");
  const float x0 = anchor.pos.x - 32, y0 = anchor.pos.y - 136;
  const std::size_t shot = std::min<std::uint32_t>(menu.cursor, 11);
  // These sprites are placed only when the loaded list is kind 16 and holds at least the three of
  // them.
  if (menu.spell_list_kind == 16 && menu.line_vms.size() >= 3) {
    menu.line_vms[0].pos = {x0, anchor.pos.y - 152, 0};
    menu.line_vms[1].pos = {400, 376, 0};
    menu.line_vms[2].pos = {552, 426, 0};
  }
  RowCounts total;
  for (std::size_t j = 0; j < kSpellGroups; ++j) {
    const RowCounts r = count_row(world, j, shot);
    total.a += r.a;
    total.b += r.b;
    total.c += r.c;
    total.m += r.m;
    const bool at = static_cast<std::int32_t>(j) == menu.spell_stage_cursor;
    const std::uint32_t colour = at ? 0xFFFFFFFF : kGrey;
    const std::uint8_t font = at ? 1 : 0;
    const float y = y0 + 16.0f * static_cast<float>(j);
    push_menu_text(world, {fmt::format("{}{}", marker(r.a, r.b, r.n), kStageNames9[j]), x0, y, colour, font});
    // The counts are a text of their own because they are drawn narrower than the name, at a scale
    // of 0.75.
    ScreenTextSpec counts{fmt::format("{:3}({:3})/{:3}/{:3}", r.a, r.b, r.c, r.n), x0 + 182, y, colour, font};
    counts.scale_x = 0.75f;
    push_menu_text(world, counts);
  }
  push_menu_text(world, {fmt::format("{}Total", marker(total.a, total.b, kSpellCardTotal)), x0, y0 + 165, kTotals});
  ScreenTextSpec sums{fmt::format("{:3}({:3})/{:3}/{:3}", total.a, total.b, total.c, kSpellCardTotal), x0 + 182,
                      y0 + 165, kTotals};
  sums.scale_x = 0.75f;
  push_menu_text(world, sums);
  // Counts the first 205 cards that have a game capture in entry 12; this feeds the fourth gauge.
  std::uint32_t main_any = 0;
  for (std::uint64_t card = 0; card < 205; ++card) {
    if (card_record_or_empty(world, card).game_captures[12] != 0) ++main_any;
  }
  // Practice captures are measured against 222 cards and game captures against 205, so 111
  // practice captures fill a gauge to one half.
  const std::array<float, 4> targets{static_cast<float>(total.a) / 222.0f, static_cast<float>(total.m) / 205.0f,
                                     static_cast<float>(total.b) / 222.0f, static_cast<float>(main_any) / 205.0f};
  for (std::size_t i = 0; i < 4; ++i) {
    float& v = menu.gauge_values[i];
    if (menu.frames_in_state <= 49) {
      // Closes a share of the remaining gap that grows with the frame: nothing at frame 0, half of
      // what is left at frame 25. From frame 50 the gauge sits on its target and follows it
      // directly.
      v = v + (targets[i] - v) * static_cast<float>(menu.frames_in_state) / 50.0f;
    } else {
      v = targets[i];
    }
  }
  // Started only while it has no script, so that drawing the page again does not restart its
  // animation.
  if (!menu.back_vm.script) start_anm_vm(s.anm_manager, s.rng, menu.back_vm, 1, 4);
}

// Draws one page of up to 15 cards from the selected group and places the sprites of the detail
// lines. It does nothing until the list of kind 17 is loaded with all 15 line sprites.
void draw_spell_cards(TitleMenu& menu, World& world) {
  if (menu.spell_list_kind != 17 || menu.line_vms.size() < 15) return;
  const std::size_t shot = std::min<std::uint32_t>(menu.cursor, 11);
  const CardRange g = spell_group_range(static_cast<std::size_t>(std::clamp(menu.spell_stage_cursor, 0, 9)));
  menu.header_text_vm.pos = {334, 78, 0};
  for (std::size_t i = 0; i < 15; ++i) {
    // A group starting at card 30, on page 1 and row 2, gives card 47, which is printed as No.048
    // because the shown numbers start at 1.
    const std::uint64_t card = g.first + 15u * static_cast<std::uint64_t>(std::max(menu.spell_card_page, 0)) + i;
    // On a short last page the remaining line sprites keep their old positions.
    if (card >= g.end) break;
    const auto& r = card_record_or_empty(world, card);
    const float y = 94 + 16.0f * static_cast<float>(i);
    // The text takes the colour of the row's sprite, so both change together.
    const std::uint32_t colour = menu.line_vms[i].colour;
    const char* mark = r.practice_captures[shot] != 0 ? "@" : r.practice_captures[12] != 0 ? "*" : " ";
    push_menu_text(world, {fmt::format("{}No.{:03}", mark, card + 1), 16, y, colour});
    ScreenTextSpec stats{fmt::format("{:3}/{:3}({:3}/{:3})", r.practice_captures[shot], r.practice_attempts[shot],
                                     r.game_captures[shot], r.game_attempts[shot]),
                         430, y, colour};
    stats.scale_x = 0.8f;
    push_menu_text(world, stats);
    menu.line_vms[i].pos = {118, y, 0};
  }
  for (std::size_t k = 0; k < menu.detail_vms.size(); ++k) {
    // The first four lines stand at 344 to 392, the fifth at 416 after a wider gap, and later ones
    // continue from 432, indented to x = 96.
    const float y = k < 4 ? 344 + 16.0f * static_cast<float>(k) : k == 4 ? 416.0f : 352 + 16.0f * static_cast<float>(k);
    menu.detail_vms[k].pos = {k < 5 ? 64.0f : 96.0f, y, 0};
  }
}

// Rebuilds the sprite from a reset state on each call, so the slot, sprite, flags and position
// must all be set after the reset. With no badge to show, the sprite is left as it was.
void draw_badge(TitleMenu& menu, World& world) {
  const auto badge = team_badge_sprite(menu, world);
  if (!badge) return;
  auto& vm = menu.title_text_vm;
  reset_anm_vm(vm);
  vm.slot = 20;
  (void)set_vm_sprite(world.state.anm_manager, vm, *badge);
  vm.flags |= anm_flag::kAnchorX | anm_flag::kAnchorY;
  vm.pos = {400, 170, 0};
}

}  // namespace

const std::array<const char*, 9> kStageNames7{"Stage1 ", "Stage2 ", "Stage3 ", "Stage4A", "Stage4B",
                                             "Stage5 ", "Stage6A", "Stage6B", "StageEX"};

void push_menu_text(World& world, const ScreenTextSpec& spec) {
  auto& list = world.state.screen_texts;
  if (list.size() >= 256) return;
  ScreenText t;
  t.text = spec.text;
  t.x = spec.x;
  t.y = spec.y;
  // White has the same value in all four bytes, so the highlighted font can use it directly, while
  // other colours go through vertex_colour.
  t.colour = spec.font == 1 ? 0xFFFFFFFFu : vertex_colour(spec.colour);
  t.scale_x = spec.scale_x;
  t.scale_y = 1;
  t.advance = 13;
  t.layer = 1;
  t.font = spec.font;
  t.play_field = 0;
  list.push_back(std::move(t));
}

// The first match wins: the selected shot's own clear at the current difficulty, then a cursor
// above 3 or bit 0x80 at another difficulty, then bit 0x40. If none applies there is no badge.
std::optional<std::int64_t> team_badge_sprite(const TitleMenu& menu, const World& world) {
  if (menu.state != title_state::kShot || menu.frames_in_state <= 8) return std::nullopt;
  const auto& s = world.state;
  const std::uint32_t c = menu.cursor;
  const std::size_t row = c % 12;
  const std::size_t d = std::min<std::uint8_t>(s.config.difficulty, 4);
  // Looks at difficulties 0 to 3 only; column 4 is read just by the direct test on the current
  // difficulty.
  auto any = [&](const ClearTable& t, std::uint16_t bit) {
    for (std::size_t k = 0; k < 4; ++k) {
      if ((t[row][k] & bit) != 0) return true;
    }
    return false;
  };
  if ((s.first_clear[row][d] & 0x80) != 0) return (s.second_clear[row][d] & 0x40) != 0 ? 146 : 148;
  if (c > 3 || any(s.first_clear, 0x80)) return 147;
  if (any(s.second_clear, 0x40)) return 145;
  return std::nullopt;
}

}  // namespace menu_detail

using namespace menu_detail;

// Updates the matrices of all menu items and of the active label, then adds what the current page
// needs. Nothing happens during the countdown, in phase 1 or before the menu has items, which the
// pages anchored to an item depend on.
void title_menu_draw(TitleMenu& menu, World& world, std::uint8_t phase) {
  auto& s = world.state;
  if (s.countdown != 0 || phase == 1 || menu.items.empty()) return;
  for (auto& vm : menu.items) update_vm_matrix(s.anm_manager, vm, static_cast<std::int32_t>(vm.projection_mode));
  if (menu.label_active == 1) {
    // The index is checked only while a label is active, so it may hold any value otherwise.
    if (menu.label_index >= menu.labels.size()) yvex::fatal("title menu label out of range");
    AnmVm& label = menu.labels[menu.label_index];
    update_vm_matrix(s.anm_manager, label, static_cast<std::int32_t>(label.projection_mode));
  }
  switch (menu.state) {
    case title_state::kReplayList: draw_replay_list(menu, world); break;
    case title_state::kPracticeStage: draw_practice_stages(menu, world); break;
    case title_state::kSpellStage: draw_spell_stages(menu, world); break;
    case title_state::kSpellCards: draw_spell_cards(menu, world); break;
    case title_state::kShot: draw_badge(menu, world); break;
    // The other states have no extra text or badge; their matrices are already updated above.
    default: break;
  }
}

}  // namespace yvex_core
