// The screens between the top menu and a game: difficulty, shot type and practice stage.
#include <algorithm>

#include "internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/sound.hpp"

namespace yvex_core::menu_detail {

namespace {

// Item numbers of the pictures for one shot entry, where -1 means that there is no such picture.
// An entry fills either partner or single_partner, and the code uses this to choose between
// interrupts 9 and 23.
struct ShotPictures {
  std::int16_t plate, first, partner, single_partner;
};

// Indexed by shot entry: 0 to 3 are the teams and 4 to 11 the single characters, with plates
// running from 119 to 130. Entry 4 shows the same two portraits as entry 0, 111 and 112, but the
// second as single_partner; entry 5 exchanges them.
constexpr std::array<ShotPictures, 12> kPictures{{{119, 111, 112, -1},
                                                  {120, 114, 113, -1},
                                                  {121, 115, 116, -1},
                                                  {122, 118, 117, -1},
                                                  {123, 111, -1, 112},
                                                  {124, 112, -1, 111},
                                                  {125, 114, -1, 113},
                                                  {126, 113, -1, 114},
                                                  {127, 115, -1, 116},
                                                  {128, 116, -1, 115},
                                                  {129, 118, -1, 117},
                                                  {130, 117, -1, 118}}};

// A half-open range that holds both the portraits (111 to 118) and the plates (119 to 130), so one
// loop resets them all.
constexpr std::size_t kPortraitFirst = 111, kPortraitEnd = 131;

bool difficulty_locked(const TitleMenu& menu) { return menu.frames_in_state < 8 || menu.pending == 1; }

void shown_interrupt(TitleMenu& menu, std::int16_t index, std::int16_t n) {
  // The test must come before the casts, as -1 would turn into a huge item index.
  if (index < 0) return;
  set_item_shown(menu, static_cast<std::size_t>(index), true);
  interrupt_item(menu, static_cast<std::size_t>(index), n);
}

// The available-team test of the Extra and spell-practice shot screens.
bool shot_offered(const World& world, std::uint32_t state, std::uint32_t entry) {
  // The unlock test concerns the four teams alone. Entries above 3 pass here because the caller
  // leaves them out of the cursor's range when they are not available.
  if (entry > 3 || all_unlocked(world)) return true;
  if (state == title_state::kSpellShot) return team_has_spell_mark(world, entry);
  if (state == title_state::kExtraShot) return team_has_clear(world, entry);
  return true;
}

}  // namespace

// Hides the whole range first and then brings back the two portraits of the shot, so nothing of
// the previous choice remains. The plate stays hidden here, unlike in step_shot_type. A shot above
// 11 is treated as 11.
void show_shot_portraits(TitleMenu& menu, std::uint32_t shot) {
  // The highest item touched is 130, so at least 131 items must exist before the loop starts.
  if (menu.items.size() < 131) yvex::fatal("title menu: too few items for the portraits");
  for (std::size_t i = kPortraitFirst; i < kPortraitEnd; ++i) {
    set_item_shown(menu, i, false);
    interrupt_item(menu, i, 8);
  }
  const ShotPictures& p = kPictures[std::min<std::uint32_t>(shot, 11)];
  shown_interrupt(menu, p.first, 9);
  if (shot <= 3) {
    shown_interrupt(menu, p.partner, 9);
  } else {
    shown_interrupt(menu, p.single_partner, 23);
  }
}

// Serves the normal, practice and extra difficulty states. The extra one has a single entry, so
// its cursor stays at 0 and the choice becomes 4, while the others move among 0 to 3.
void step_difficulty(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  const bool extra = menu.state == title_state::kExtraDifficulty;
  if (menu.frames_in_state == 0) {
    const std::uint32_t prev = menu.previous_state;
    // Coming back from one of these shot screens skips the image load.
    if (prev != title_state::kShot && prev != title_state::kPracticeShot && prev != title_state::kExtraShot) {
      load_menu_image(menu, world, "select00.png");
    }
    interrupt_all(menu, extra ? 12 : 7);
    // A stored difficulty of 4 or more has no row on the normal list, so the cursor starts on 1
    // then.
    menu.cursor = extra ? 0 : (s.config.difficulty >= 4 ? 1 : s.config.difficulty);
    menu.label_active = 0;
  }
  if (extra) {
    show_item(menu, world, 135, 0);
  } else {
    if (!difficulty_locked(menu)) {
      const int step = k.step(keys::kUp, keys::kDown);
      if (step != 0) {
        // The mask wraps the four rows in both directions: 0 - 1 has its low two bits set and
        // gives 3, and 3 + 1 gives 0.
        const std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::int64_t>(menu.cursor) + step) & 3u;
        if (c != menu.cursor) play(world, sound::kSelect);
        menu.cursor = c;
      }
    }
    // The interrupts go out when the cursor differs from the one last shown, not on each frame.
    // The comparison is signed and wide, so a shown_cursor of -1 matches no row.
    if (static_cast<std::int64_t>(menu.cursor) != menu.shown_cursor) {
      menu.shown_cursor = static_cast<std::int32_t>(menu.cursor);
      for (std::size_t d = 0; d < 4; ++d) interrupt_item(menu, 131 + d, d == menu.cursor ? 24 : 25);
    }
    for (std::size_t d = 0; d < 4; ++d) show_item(menu, world, 131 + d, d == menu.cursor ? 0 : 1);
  }
  // With return_mode set the screen passes straight on without waiting for a key. step_shot_type
  // does the same, and step_practice_stage clears the mode at the end of the chain.
  if (menu.return_mode != 0) {
    change_state(menu, menu.state + 1);
    menu.cursor = 0;
    return;
  }
  if (difficulty_locked(menu)) return;
  const std::uint8_t chosen = static_cast<std::uint8_t>(menu.cursor + (extra ? 4 : 0));
  if (k.confirm()) {
    s.config.difficulty = chosen;
    play(world, sound::kOk);
    // This relies on the numbering of the states: the shot screen directly follows its difficulty
    // screen. step_shot_type goes back with state - 1 in the same way.
    change_state(menu, menu.state + 1);
    menu.cursor = 0;
  } else if (k.cancel()) {
    // Cancel stores the choice as well, so the next visit starts on it.
    s.config.difficulty = chosen;
    play(world, sound::kCancel);
    interrupt_all(menu, 6);
    // Each origin hands over its own number along with the top state: 0 for normal, 1 for extra
    // and 3 for practice. step_spell_stage uses 2.
    const std::uint32_t back = menu.state == title_state::kDifficulty ? 0 : (extra ? 1 : 3);
    start_delayed(menu, 20, title_state::kTop, back, 1);
  }
}

// Serves the shot states for a normal game, practice, extra and spell practice. They share the
// cursor and pictures and differ in which teams are offered and in where confirm leads.
void step_shot_type(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  const std::uint32_t solo = team_available(world, all_unlocked(world)) ? 1 : 0;
  // Four entries without the single characters, twelve with them. The limit 8 * solo + 3 further
  // down is the last index of the same list, 3 or 11.
  const std::uint32_t n = 4 + 8 * solo;
  const std::uint32_t state = menu.state;
  auto offered = [&](std::uint32_t e) { return shot_offered(world, state, e); };
  if (menu.frames_in_state == 0) {
    interrupt_all(menu, 8);
    if (state != title_state::kSpellShot) {
      // Items 131 to 134 are the four difficulties and 135 is the extra one, so the chosen
      // difficulty picks its own item.
      interrupt_item(menu, 131 + std::min<std::uint32_t>(s.config.difficulty, 4), 9);
    }
    menu.cursor = std::min<std::uint32_t>(8 * solo + 3, s.shot_type);
    if ((state == title_state::kSpellShot || state == title_state::kExtraShot) && !offered(menu.cursor)) {
      // When the remembered shot is not offered, the first offered team is taken. If no team
      // qualifies, the cursor goes to entry 4, the first single character, or to 0 when there are
      // none.
      std::uint32_t first = 4 * solo;
      for (std::uint32_t t = 0; t < 4; ++t) {
        if (offered(t)) {
          first = t;
          break;
        }
      }
      menu.cursor = first;
    }
  }
  if (menu.frames_in_state >= 8) {
    const std::uint32_t c = step_cursor(menu.cursor, k.step(keys::kLeft, keys::kRight), n, offered);
    if (c != menu.cursor) {
      menu.cursor = c;
      play(world, sound::kSelect);
    }
  }
  if (static_cast<std::int64_t>(menu.cursor) != menu.shown_cursor) {
    menu.shown_cursor = static_cast<std::int32_t>(menu.cursor);
    // On the first frame interrupt_all has already sent interrupt 8, so the range needs resetting
    // only for later cursor moves.
    if (menu.frames_in_state > 0) {
      for (std::size_t i = kPortraitFirst; i < kPortraitEnd; ++i) {
        set_item_shown(menu, i, true);
        interrupt_item(menu, i, 8);
      }
    }
    const ShotPictures& p = kPictures[std::min<std::uint32_t>(menu.cursor, 11)];
    shown_interrupt(menu, p.plate, 9);
    shown_interrupt(menu, p.first, 9);
    if (p.partner >= 0) {
      shown_interrupt(menu, p.partner, 9);
    } else {
      shown_interrupt(menu, p.single_partner, 23);
    }
  }
  if (menu.return_mode != 0) {
    change_state(menu, state == title_state::kSpellShot ? title_state::kSpellStage : title_state::kPracticeStage);
    // stage_index is 64 bits wide and is limited to what each target can hold: the unsigned cursor
    // here and the signed spell_stage_cursor next.
    menu.cursor = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.stage_index, 0xffffffffu));
    menu.spell_stage_cursor = static_cast<std::int32_t>(std::min<std::uint64_t>(s.stage_index, 0x7fffffff));
    return;
  }
  if (menu.frames_in_state < 8 || menu.pending == 1) return;
  if (k.confirm()) {
    play(world, sound::kOk);
    s.shot_type = static_cast<std::uint8_t>(menu.cursor);
    if (state == title_state::kPracticeShot) {
      change_state(menu, title_state::kPracticeStage);
      menu.rerun = 1;
    } else if (state == title_state::kShot) {
      // A normal game is held to difficulty 3, since the configuration can still hold 4 from the
      // extra screen. The extra game is started with difficulty 4 and stage 8.
      start_game(menu, world, std::min<std::int32_t>(s.config.difficulty, 3), 0);
    } else if (state == title_state::kExtraShot) {
      start_game(menu, world, 4, 8);
    }
  } else if (k.cancel()) {
    play(world, sound::kCancel);
    flush_sound(world);
    s.shot_type = static_cast<std::uint8_t>(menu.cursor);
    change_state(menu, state - 1);
  }
}

// Offers the stages open to the current shot and difficulty, and starts a practice game on the
// chosen one.
void step_practice_stage(TitleMenu& menu, World& world) {
  auto& s = world.state;
  const Keys k = keys_of(world);
  if (menu.frames_in_state == 0) {
    s.game_flags |= flag::kPractice;
    menu.return_mode = 0;
    interrupt_all(menu, 18);
    show_shot_portraits(menu, s.shot_type);
    menu.cursor = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.stage_index, 7));
    std::uint32_t word = 0xff;
    if (!all_unlocked(world)) {
      // Bit st of the word opens stage st. An empty word still opens stage 0, and bit 7 also opens
      // stages 3 and 4: 0x81 becomes 0x99, which offers 0, 3, 4 and 7.
      word = s.second_clear[s.shot_type % 12][std::min<std::uint8_t>(s.config.difficulty, 3)];
      if (word == 0) word = 1;
      if ((word & 0x80) != 0) word |= 0x18;
    }
    for (std::size_t st = 0; st < 8; ++st) menu.stage_available[st] = (word >> st) & 1u;
    // A non-zero word whose low byte is 0 offers no stage, yet confirm still starts stage 0
    // on the cursor left there: kept as the game has it.
    if (menu.stage_available[menu.cursor] == 0) menu.cursor = 0;
  }
  if (menu.frames_in_state < 8) return;
  const int step = k.step(keys::kUp, keys::kDown);
  if (step != 0) {
    // Looks past closed stages in the direction of the step and wraps with the mask. With 0, 3, 4
    // and 7 open, down from 0 stops at 3 and up from 0 at 7. Seven tries cover the other stages,
    // so if none is open the cursor stays and no sound plays.
    for (std::uint32_t j = 1; j <= 7; ++j) {
      const std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::int64_t>(menu.cursor) + step * j) & 7u;
      if (menu.stage_available[c] != 0) {
        menu.cursor = c;
        play(world, sound::kSelect);
        break;
      }
    }
  }
  if (k.confirm()) {
    play(world, sound::kOk);
    // The flags are set again right before start_game, with the bits of mask 9 cleared and
    // kPractice set.
    s.game_flags = (s.game_flags & ~9u) | flag::kPractice;
    const std::int32_t difficulty = std::min<std::int32_t>(s.config.difficulty, 3);
    start_game(menu, world, difficulty, menu.cursor);
  } else if (k.cancel()) {
    play(world, sound::kCancel);
    change_state(menu, title_state::kPracticeShot);
    menu.rerun = 1;
  }
}

}  // namespace yvex_core::menu_detail
