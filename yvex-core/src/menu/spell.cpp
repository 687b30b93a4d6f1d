// Spell practice: the shot type and stage group (state 16) and the card list with its detail
// lines (state 17).
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "internal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core::menu_detail {

namespace {

using yvex_out::GameText;
using yvex_out::TextArg;
using yvex_out::TextRef;

constexpr std::uint64_t kSpellTextSlot = 22, kSpellItemSlot = 20;
// One page of the card list. The lines use scripts 2 to 16 of the text slot and the header uses
// 17, so a longer page would run into the header's script.
constexpr std::int32_t kPageRows = 15;
// Two full-width blanks in Shift_JIS.
constexpr std::string_view kWideBlanks = "\x81\x40\x81\x40";

// Wraps bytes as text with an empty reference, for text that does not come from a card record.
GameText plain(std::string_view s) { return GameText{std::vector<std::uint8_t>(s.begin(), s.end()), {}}; }

// Cuts a fixed-size field at its first zero byte. A field without one is copied whole.
template <std::size_t N>
std::vector<std::uint8_t> up_to_nul(const std::array<std::uint8_t, N>& bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {bytes.begin(), end};
}

// Single characters, entries above 3, never need a mark, so a list that includes them has
// somewhere for the cursor to go.
bool team_needs_mark(const World& world, std::uint32_t entry) {
  return !all_unlocked(world) && entry <= 3 && !team_has_spell_mark(world, entry);
}

// The text is addressed to the slot and sprite the VM holds at this moment, so a caller must start
// the VM or set its sprite first.
void queue_vm_text(World& world, const AnmVm& vm, GameText text) {
  const AnmSpriteView view(world.state.anm_manager);
  (void)yvex_out::queue_vm_text_sprite(world.draw_list, view,
                                       {static_cast<std::int16_t>(vm.slot), vm.sprite}, std::move(text));
}

// The colour word holds alpha in its top byte. The two setters each keep the other's bits, so
// lines can be recoloured without showing hidden ones.
void set_rgb(AnmVm& vm, std::uint32_t rgb) { vm.colour = (vm.colour & 0xFF000000u) | rgb; }
void set_alpha(AnmVm& vm, std::uint8_t a) { vm.colour = (vm.colour & 0x00FFFFFFu) | (std::uint32_t{a} << 24); }

void colour_lines(TitleMenu& menu) {
  const std::int32_t at = menu.spell_card_cursor - kPageRows * menu.spell_card_page;
  for (std::size_t i = 0; i < menu.line_vms.size(); ++i) {
    set_rgb(menu.line_vms[i], static_cast<std::int32_t>(i) == at ? 0xFFFFFF : 0x606060);
  }
}

// The clamp keeps the index within the ten groups even when step_shot_type has put a larger stage
// number in spell_stage_cursor.
CardRange current_group(const TitleMenu& menu) {
  return spell_group_range(static_cast<std::size_t>(std::clamp(menu.spell_stage_cursor, 0, 9)));
}

std::int32_t clamp_stage(std::uint64_t stage) { return static_cast<std::int32_t>(std::min<std::uint64_t>(stage, 9)); }

// Writes the last three digits in full-width Shift_JIS, where the digit 0 is the byte pair 82 4F
// and the others follow it. 7 becomes 007, with 82 56 as its last pair.
std::string wide_number(std::uint64_t n) {
  const std::string digits = fmt::format("{:03}", n % 1000);
  std::string out;
  for (char d : digits) {
    out += '\x82';
    out += static_cast<char>(0x4F + (d - '0'));
  }
  return out;
}

// Builds one block of counts for shot s, or for the totals when s is 12: practice captures and
// attempts, game captures and attempts, and the bonus. 3 of 12 in practice and 1 of 5 in the game
// give "  3/ 12(  1/  5)" before the bracket. Cards of the last group show dashes for the game
// counts.
std::string stat_part(const yvex_formats::SpellCardRecord& r, std::size_t s, bool last_group) {
  const std::string middle =
      last_group ? std::string("(---/---)") : fmt::format("({:3}/{:3})", r.game_captures[s], r.game_attempts[s]);
  return fmt::format("{:3}/{:3}{}[{:08}]", r.practice_captures[s], r.practice_attempts[s], middle,
                     static_cast<std::int32_t>(r.practice_bonus[s]));
}

}  // namespace

// The text carries a reference to the card and the field besides its bytes. An unseen card gives
// the built-in text 6 without that reference, so its name and owner stay undisclosed.
GameText spell_list_line_text(bool seen, std::int16_t card, std::span<const std::uint8_t> bytes,
                              yvex_out::SpellPart field) {
  if (!seen) return yvex_out::builtin_text(6);
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  TextRef ref;
  ref.value = TextRef::Spell{static_cast<std::uint16_t>(card), field, 0};
  return GameText{std::vector<std::uint8_t>(bytes.begin(), end), ref};
}

// Fills one of the seven detail lines for the card under the cursor. One line per call lets
// step_spell_cards spread the work over several frames.
void build_spell_list_lines(TitleMenu& menu, World& world, std::size_t line) {
  if (line >= menu.detail_vms.size()) return;
  const CardRange g = current_group(menu);
  const std::uint64_t c = g.first + static_cast<std::uint64_t>(std::max(menu.spell_card_cursor, 0));
  const auto& r = card_record_or_empty(world, c);
  const bool seen = card_seen(world, c);
  const std::int16_t card = static_cast<std::int16_t>(c);
  // On the card screen menu.cursor still holds the shot chosen on the stage screen, while the card
  // has its own spell_card_cursor.
  const std::size_t shot = std::min<std::uint32_t>(menu.cursor, 11);
  GameText text;
  switch (line) {
    case 0:
      // Cards are counted from 0 inside and shown from 1, so card 0 appears as 001.
      text = yvex_out::format_builtin(
          14, {TextArg{plain(wide_number(c + 1))}, TextArg{spell_list_line_text(seen, card, r.name, yvex_out::SpellPart::Name)}});
      break;
    case 1: {
      const std::uint32_t cls = spell_card_difficulty(c);
      text = yvex_out::format_builtin(
          15, {TextArg{spell_list_line_text(seen, card, r.owner, yvex_out::SpellPart::Owner)},
               TextArg{yvex_out::builtin_text(yvex_out::builtin_id(17, cls))},
               TextArg{spell_card_marked(c) ? yvex_out::builtin_text(16) : plain(" ")}});
      break;
    }
    case 2:
      text = yvex_out::format_builtin(18, {TextArg{yvex_out::builtin_text(yvex_out::builtin_id(20, shot))}});
      break;
    case 3: {
      std::string s(kWideBlanks);
      if (seen) {
        s += stat_part(r, shot, c > 204);
        s += kWideBlanks;
        s += stat_part(r, 12, c > 204);
      } else {
        // The dashes take 26 characters, just like a block from stat_part with counts of up to
        // three digits and an eight-digit bonus, so the second block stays in its column.
        s += "---/---(---/---)[--------]";
        s += kWideBlanks;
        s += "---/---(---/---)[--------]";
      }
      text = plain(s);
      break;
    }
    case 4: text = yvex_out::builtin_text(19); break;
    default: {
      const std::uint32_t j = static_cast<std::uint32_t>(line - 5);
      // Card 204 goes by whether it has been seen, and the others by card_unlocked. From 204 on, a
      // card neither seen nor open gets its own built-in text, chosen by card and line.
      const bool open = c == 204 ? seen : card_unlocked(world, c);
      if (c >= 204 && !seen && !open) {
        text = yvex_out::builtin_text(yvex_out::builtin_id(21, c & 0xff, j));
      } else if (r.practice_captures[12] == 0) {
        text = yvex_out::builtin_text(7);
      } else {
        const auto& bytes = j == 0 ? r.first_practice_text : r.second_practice_text;
        TextRef ref;
        ref.value = TextRef::Spell{static_cast<std::uint16_t>(c), yvex_out::SpellPart::Comment,
                                   static_cast<std::uint8_t>(j)};
        // An empty comment keeps its reference, so the text can still be traced to its card and
        // line.
        text = GameText{bytes[0] == 0 ? std::vector<std::uint8_t>{} : up_to_nul(bytes), ref};
      }
      break;
    }
  }
  queue_vm_text(world, menu.detail_vms[line], std::move(text));
}

// Rebuilds the whole page: the VMs are replaced, started and given their text. It has to run again
// whenever the page changes, because the lines belong to one page.
void open_spell_practice_list(TitleMenu& menu, World& world) {
  auto& s = world.state;
  menu.spell_list_kind = 17;
  menu.line_vms.assign(kPageRows, AnmVm{});
  const CardRange g = current_group(menu);
  for (std::size_t i = 0; i < kPageRows; ++i) {
    AnmVm& vm = menu.line_vms[i];
    start_anm_vm(s.anm_manager, s.rng, vm, kSpellTextSlot, i + 2);
    const std::uint64_t h = g.first + static_cast<std::uint64_t>(kPageRows * menu.spell_card_page) + i;
    // The last page may be short. Its spare lines are started but get no text.
    if (h >= g.end) continue;
    const auto& r = card_record_or_empty(world, h);
    GameText text;
    // Three cases: a seen card shows its name, one unlocked but not yet seen gets text 13, and the
    // rest get text 6.
    if (card_seen(world, h)) {
      text = spell_list_line_text(true, static_cast<std::int16_t>(h), r.name, yvex_out::SpellPart::Name);
    } else if (card_unlocked(world, h)) {
      text = yvex_out::builtin_text(13);
    } else {
      text = yvex_out::builtin_text(6);
    }
    queue_vm_text(world, vm, std::move(text));
  }
  // The lines are new VMs, so the highlight has to be applied again.
  colour_lines(menu);
}

// Chooses two things on one screen: left and right move the shot, up and down move the stage
// group. Confirm leads to the card list and cancel to the top menu.
void step_spell_stage(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  const std::uint32_t solo = team_available(world, all_unlocked(world)) ? 1 : 0;
  const std::uint32_t n = 4 + 8 * solo;
  if (menu.frames_in_state == 0) {
    menu.spell_stage_cursor = clamp_stage(s.stage_index);
    menu.spell_input_ready = 0;
    load_menu_image(menu, world, "select00.png");
    s.game_flags |= 0x4001u;
    interrupt_all(menu, 18);
    menu.cursor = std::min<std::uint32_t>(n - 1, s.shot_type);
    // Moves on to the first entry that needs no mark. The bound n ends the search: with four teams
    // and none marked, four steps bring the cursor back to where it began.
    for (std::uint32_t step = 0; step < n && team_needs_mark(world, menu.cursor); ++step) {
      menu.cursor = (menu.cursor + 1) % n;
    }
    // The value -1 differs from every cursor position, so the portraits are drawn further down in
    // this same frame.
    menu.shown_cursor = -1;
    menu.spell_list_kind = 16;
    menu.gauge_values = {};
    menu.line_vms.assign(3, AnmVm{});
    start_anm_vm(s.anm_manager, s.rng, menu.line_vms[0], kSpellTextSlot, 2);
    queue_vm_text(world, menu.line_vms[0], yvex_out::builtin_text(10));
    start_anm_vm(s.anm_manager, s.rng, menu.line_vms[1], kSpellTextSlot, 3);
    queue_vm_text(world, menu.line_vms[1], yvex_out::builtin_text(11));
    start_anm_vm(s.anm_manager, s.rng, menu.line_vms[2], kSpellItemSlot, 144);
    // The VM is started when it has no script yet, so returning from the card list leaves a
    // running one as it is.
    if (!menu.back_vm.script) start_anm_vm(s.anm_manager, s.rng, menu.back_vm, 1, 4);
    interrupt_item(menu, 138, 27);
    interrupt_item(menu, 139, 27);
  }
  auto to_cards = [&] {
    // The 0 is provisional: step_spell_cards sets the cursor again from s.spell_card in its first
    // frame.
    menu.spell_card_cursor = 0;
    change_state(menu, title_state::kSpellCards);
    menu.rerun = 1;
  };
  if (menu.return_mode != 0) {
    // Cards above 204 belong to the last group whatever stage they were played on, so the group is
    // set to 9 instead of being taken from stage_index.
    if (s.spell_card <= 204) {
      menu.spell_stage_cursor = clamp_stage(s.stage_index);
    } else {
      s.stage_index = 9;
      menu.spell_stage_cursor = 9;
    }
    s.stage_index = static_cast<std::uint64_t>(menu.spell_stage_cursor);
    play(world, sound::kOk);
    to_cards();
    return;
  }
  if (static_cast<std::int64_t>(menu.cursor) != menu.shown_cursor) {
    // The frame count starts again with each change of shot, but spell_input_ready is cleared only
    // on entry, so the wait of eight frames is not repeated for each step.
    menu.frames_in_state = 0;
    menu.shown_cursor = static_cast<std::int32_t>(menu.cursor);
    s.shot_type = static_cast<std::uint8_t>(menu.cursor);
    show_shot_portraits(menu, menu.cursor);
  } else if (menu.frames_in_state >= 8) {
    menu.spell_input_ready = 1;
  }
  if (menu.spell_input_ready != 1 || menu.pending == 1) return;
  const std::uint32_t c = step_cursor(menu.cursor, k.step(keys::kLeft, keys::kRight), n,
                                      [&](std::uint32_t e) { return !team_needs_mark(world, e); });
  if (c != menu.cursor) {
    menu.cursor = c;
    play(world, sound::kSelect);
  }
  if (const int step = k.step(keys::kUp, keys::kDown); step != 0) {
    // Adding 10 keeps the sum from going negative: up from group 0 gives 9.
    menu.spell_stage_cursor = (menu.spell_stage_cursor + step + 10) % 10;
    play(world, sound::kSelect);
  }
  if (k.confirm()) {
    play(world, sound::kOk);
    s.stage_index = static_cast<std::uint64_t>(menu.spell_stage_cursor);
    to_cards();
  } else if (k.cancel()) {
    play(world, sound::kCancel);
    s.stage_index = static_cast<std::uint64_t>(menu.spell_stage_cursor);
    interrupt_all(menu, 6);
    start_delayed(menu, 20, title_state::kTop, 2, 1);
  }
}

// Runs the card list of the current group. A cursor move recolours the lines at once, but the
// details are hidden and rebuilt later by a countdown.
void step_spell_cards(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  const CardRange g = current_group(menu);
  const std::int32_t count = static_cast<std::int32_t>(g.end - g.first);
  if (menu.frames_in_state == 0) {
    menu.return_mode = 0;
    interrupt_all(menu, 26);
    update_unlock_state(world);
    // The remembered card is turned into a position within this group. If it lies in another
    // group, the list starts at its first card.
    const std::int64_t rel = static_cast<std::int64_t>(s.spell_card) - g.first;
    menu.spell_card_cursor = rel >= 0 && rel < count ? static_cast<std::int32_t>(rel) : 0;
    menu.spell_card_page = menu.spell_card_cursor / kPageRows;
    menu.spell_card_start = menu.spell_card_cursor;
    open_spell_practice_list(menu, world);
    menu.header_text_vm = AnmVm{};
    const AnmSlot* text_slot = anm_slot(s.anm_manager, kSpellTextSlot);
    // Script 17 exists only if the slot has at least 18 scripts. Otherwise the header VM stays
    // empty.
    if (text_slot != nullptr && text_slot->scripts.size() >= 18) {
      start_anm_vm(s.anm_manager, s.rng, menu.header_text_vm, kSpellTextSlot, 17);
    }
    queue_vm_text(world, menu.header_text_vm, yvex_out::builtin_text(12));
    menu.detail_vms.assign(7, AnmVm{});
    // The lines hang from their places to the right: the text of a sprite starts at its left
    // edge, and centred on x 64 the capture line (some 360 pixels: counts, then totals) would
    // start left of the screen in any sprite wide enough to hold it.
    for (std::size_t d = 0; d < 7; ++d) {
      // These VMs run no script: slot, flags and sprite are set by hand, with sprites 21 to 27 of
      // slot 0. The sprite must be set before the text is built, as the text is queued for it.
      AnmVm& vm = menu.detail_vms[d];
      vm.slot = 0;
      vm.flags |= anm_flag::kVisible | anm_flag::kLive | anm_flag::kAnchorX;
      (void)set_vm_sprite(s.anm_manager, vm, static_cast<std::int64_t>(21 + d));
      build_spell_list_lines(menu, world, d);
    }
    menu.detail_countdown = 0;
  }
  if (menu.frames_in_state < 8 || menu.pending == 1) return;
  std::int32_t cur = menu.spell_card_cursor;
  if (k.repeating(keys::kUp)) {
    cur = (cur - 1 + count) % count;
    play(world, sound::kSelect);
  } else if (k.repeating(keys::kDown)) {
    cur = (cur + 1) % count;
    play(world, sound::kSelect);
  } else if (count >= 16 && k.repeating(keys::kLeft)) {
    play(world, sound::kSelect);
    flush_sound(world);
    // Paging needs more than one page of cards. Left from the first page goes to the last card of
    // the group.
    cur = cur - kPageRows < 0 ? count - 1 : cur - kPageRows;
  } else if (count >= 16 && k.repeating(keys::kRight)) {
    play(world, sound::kSelect);
    // Right from a partly filled last page returns to the same row of the first page. With 20
    // cards, 16 goes to 1, since 5 >= 4; 3 goes to 18, and 8 stops at 19, the last card.
    cur = (count % kPageRows) >= count - cur ? cur % kPageRows : std::min(cur + kPageRows, count - 1);
  }
  if (cur != menu.spell_card_cursor) {
    menu.spell_card_cursor = cur;
    if (cur / kPageRows != menu.spell_card_page) {
      menu.spell_card_page = cur / kPageRows;
      open_spell_practice_list(menu, world);
    }
    colour_lines(menu);
    // Old details must not stand beside a new card, so they turn transparent at once. Each further
    // move sets the countdown back to 20, so fast scrolling builds no detail text.
    for (auto& vm : menu.detail_vms) set_alpha(vm, 0);
    menu.detail_countdown = 20;
  } else if (menu.detail_countdown != 0) {
    switch (menu.detail_countdown) {
      case 11: build_spell_list_lines(menu, world, 0); break;
      case 9: build_spell_list_lines(menu, world, 1); break;
      case 7: build_spell_list_lines(menu, world, 3); break;
      case 5: build_spell_list_lines(menu, world, 5); break;
      case 3:
        build_spell_list_lines(menu, world, 6);
        for (auto& vm : menu.detail_vms) set_alpha(vm, 255);
        break;
      default: break;
    }
    menu.detail_countdown -= 1;
  }
  const std::uint64_t c = g.first + static_cast<std::uint64_t>(menu.spell_card_cursor);
  if (k.confirm()) {
    // A card that has been seen can be played, and cards 205 to 221 also when they are merely
    // unlocked. Card 204 has to have been seen. Anything else plays the invalid sound and stays in
    // the list.
    const bool ok = (c < s.score_record.score_data.spell_cards.size() && card_seen(world, c)) ||
                    (c >= 205 && c <= 221 && card_unlocked(world, c));
    if (!ok) {
      play(world, sound::kInvalid);
      return;
    }
    play(world, sound::kOk);
    s.game_flags = (s.game_flags & ~flag::kReplay) | flag::kSpellPractice;
    // Kept so that the list opens on this card again next time; cancel stores it for the same
    // reason.
    s.spell_card = static_cast<std::uint16_t>(c);
    const std::uint32_t cls = spell_card_difficulty(c);
    // Class 5 is not passed on as a difficulty: such a card starts with difficulty 1 on a stage
    // found from the card. The others use their class as the difficulty and the chosen group as
    // the stage.
    if (cls == 5) {
      start_game(menu, world, 1, last_group_start_stage(c));
    } else {
      start_game(menu, world, static_cast<std::int32_t>(cls), static_cast<std::uint64_t>(menu.spell_stage_cursor));
    }
  } else if (k.cancel()) {
    play(world, sound::kCancel);
    s.spell_card = static_cast<std::uint16_t>(c);
    menu.spell_stage_cursor = clamp_stage(s.stage_index);
    change_state(menu, title_state::kSpellStage);
    menu.rerun = 1;
  }
}

}  // namespace yvex_core::menu_detail
