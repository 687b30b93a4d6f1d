// The HUD's draw step: the tally, the boss timer, the panel numbers, the stars, the screen
// timer and the banners, as items of the World's screen-text list.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "hud/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"

namespace yvex_core {

namespace {

// Builds the HUD's text for one frame and makes the small state changes that go with it. draw_hud
// does the tally first, then the animation matrices, boss timer, panel numbers, stars, refresh
// counters and banners, with the text going through push_screen_text into the World's list. Once
// that list holds 256 entries further text is dropped, so late steps such as the banners lose out
// first. The step also counts down hud_state, remembers the last timer value and queues sounds, so
// a second run in one frame would count twice.
constexpr std::size_t kMaxScreenTexts = 256;

ScreenText item(std::string text, float x, float y, std::uint32_t colour, std::uint8_t play_field = 0) {
  ScreenText t;
  t.text = std::move(text);
  t.x = x;
  t.y = y;
  t.colour = colour;
  t.advance = 13;
  t.layer = 1;
  t.play_field = play_field;
  return t;
}

std::int32_t digits_of(std::int32_t v) { return static_cast<std::int32_t>(fmt::format("{}", v).size()); }

// A 0xRRGGBB colour with an alpha, in the list's byte order (red in the low byte).
std::uint32_t list_colour(std::uint32_t rgb, std::uint32_t alpha) {
  // 0xff4040 with alpha 0xff becomes 0xff4040ff: red moves to the low byte, blue goes up to the
  // third and green stays where it is.
  return (alpha & 0xffu) << 24 | (rgb & 0xffu) << 16 | (rgb & 0xff00u) | (rgb >> 16 & 0xffu);
}

const char* rank_text(std::int32_t difficulty) {
  static constexpr const char* kRanks[6] = {"Easy Rank    *0.5", "Normal Rank  *1.0", "Hard Rank    *1.2",
                                            "Extreme Rank *1.5", "Extra Rank   *2.0", "Beyond Rank  *2.0"};
  return difficulty >= 0 && difficulty <= 5 ? kRanks[difficulty] : "";
}

const char* penalty_text(std::uint8_t setting) {
  switch (setting) {
    case 3: return "Player Penalty*0.5";
    case 4: return "Player Penalty*0.2";
    case 5: return "Player Penalty*0.1";
    case 6: return "Player Penalty*0.05";
    default: return nullptr;
  }
}

bool replay_hides_lives(const World& w) {
  if ((w.state.game_flags & hud_flag::kReplay) == 0) return false;
  const auto& rec = w.state.score_record.replay_record;
  return rec && rec->info.size() > 19 && rec->info[19] != 0;
}

// The score lines hold tens: their formats print a literal 0 after the number, so 50 point items
// give 250000 and show as 2500000. The products wrap instead of overflowing.
void draw_tally(const HudTask& hud, World& w, const Player& p, std::vector<ScreenText>& out) {
  using yvex::wrap_mul;
  const std::uint64_t stage = hud.tally_stage;
  const float y0 = stage >= 7 ? 80.0f : 96.0f;
  const bool practice = (w.state.game_flags & hud_flag::kPractice) != 0;
  push_screen_text(out, item(stage < 6 ? "Stage Clear" : "All Clear!", 120, y0, 0xff40ffff));
  push_screen_text(out, item(fmt::format("Clear = {:>8}0", hud.stage_base), 120, y0 + 32, 0xffffffff));
  push_screen_text(out, item(fmt::format("Point = {:>8}0", wrap_mul(hud.point_items, 5000)), 120, y0 + 48, 0xffffe0e0));
  push_screen_text(out, item(fmt::format("Graze = {:>8}0", wrap_mul(hud.graze, 50)), 120, y0 + 64, 0xffffd0d0));
  push_screen_text(out, item(fmt::format("Time  = {:>8}0", wrap_mul(hud.time_points, 100)), 120, y0 + 80, 0xffffd0d0));
  push_screen_text(out, item("over-80% = " + tally_percent_text(p.frames_far_low, p.frames_played), 120, y0 + 112,
                             0xffffd0d0));
  push_screen_text(out, item("over 80% = " + tally_percent_text(p.frames_far_high, p.frames_played), 120, y0 + 128,
                             0xffffd0d0));
  float last = y0 + 128;
  if (stage >= 6 && !practice && !replay_hides_lives(w)) {
    const std::int32_t lives = yvex::f32_to_i32(p.lives), bombs = yvex::f32_to_i32(p.bombs);
    push_screen_text(out, item(fmt::format("Player ={:>8}0", wrap_mul(lives, 2500000)), 120, y0 + 144, 0xff80ffff));
    push_screen_text(out, item(fmt::format("Bomb   = {:>7}0", wrap_mul(bombs, 500000)), 120, y0 + 160, 0xff80ffff));
    last = y0 + 160;
    if (stage == 7) {
      const std::int32_t m = hud.time_target;
      // Turns minutes into a twelve-hour clock: 750 gives 12 - 12 = 0 and 30, shown as 0:30, while
      // 719 gives 11:59.
      push_screen_text(out, item(fmt::format("Last Time = {:>2}:{:02}", m / 60 - (m / 720) * 12, m % 60), 120,
                                 y0 + 176, 0xff80ffff));
      push_screen_text(out, item("Night Bonus", 120, y0 + 192, 0xff80ffff));
      push_screen_text(out, item(fmt::format("        {:>8}0", wrap_mul(yvex::wrap_sub(12, p.night_clock), 2000000)),
                                 120, y0 + 208, 0xff80ffff));
      last = y0 + 208;
    }
  }
  // With y0 at 96 and no life lines the rank stands at 256, a penalty at 272 and the total at 304.
  // Without a penalty text the total moves up to 288, and in practice to 272.
  float y = last + 32;
  push_screen_text(out, item(rank_text(w.state.difficulty), 120, y, 0xff8080ff));
  if (w.state.difficulty <= 3 && !practice) {
    y += 16;
    if (const char* pen = penalty_text(w.state.run_config[28])) {
      push_screen_text(out, item(pen, 120, y, 0xff8080ff));
      y += 16;
    }
  }
  y += 16;
  push_screen_text(out, item(fmt::format("Total = {:>8}0", hud_tally_total(w, hud, p)), 120, y, 0xffffffff));
  // tally_clock_text gives seven characters, 91 wide, so the old time ends at 211, the arrow
  // starts at 219 and the new time at 253.
  if (stage < 6) {
    y += 40;
    push_screen_text(out, item(tally_clock_text(hud.time_old), 120, y, 0xffdfdfdf));
    push_screen_text(out, item(">>", 219, y, 0xffafafaf));
    push_screen_text(out, item(tally_clock_text(hud.time_shown), 253, y, 0xff8f8fff));
  }
}

// The enemy manager shows its timer while a boss is present, as the boss bar reads it.
bool timer_shown(const HudTask& hud, const World& w) {
  // draw_boss_timer reads the enemy manager without a test of its own, so the null test here has
  // to stay.
  return !hud_dialogue_running(w) && w.state.enemies && (w.state.enemies->boss_active != 0 || hud.boss_state != 0);
}

void draw_boss_timer(HudTask& hud, World& w, std::vector<ScreenText>& out) {
  if (!timer_shown(hud, w)) return;
  const std::int32_t v = w.state.enemies->boss_seconds;
  push_screen_text(out, item(boss_timer_text(v), 384, 16,
                             list_colour(boss_timer_rgb(v), static_cast<std::uint32_t>(hud.boss_alpha))));
  // A sound goes out when the number changes, not on each frame: 10 to 9 queues 29, 3 to 2 queues
  // 38, and values from 10 up are silent.
  if (v != hud.last_timer) {
    if (v < 3) {
      queue_sound_effect(w.state.se_requests, 38, 0);
    } else if (v <= 9) {
      queue_sound_effect(w.state.se_requests, 29, 0);
    }
  }
  hud.last_timer = v;
}

void draw_panel_numbers(const Player& p, std::vector<ScreenText>& out) {
  // Nine digits at 13 each fill 488 to 605, which is where the continue digit stands. The cap
  // stops a longer score from running into it.
  const std::uint64_t shown = std::min<std::uint64_t>(p.score_shown, 999999999);
  push_screen_text(out, item(fmt::format("{:09}", shown), 488, 56, 0xffffffff));
  // Each line ends in the continue digit of the score it shows: this game's after the score, the
  // high score's own after the high score.
  push_screen_text(out, item(fmt::format("{}", std::min<int>(p.continues, 9)), 605, 56, 0xffffffff));
  // The high score of the game flow: the stored best for this shot and difficulty (or the
  // practice best) from the stage set-up, raised by the score step once the shown score passes.
  push_screen_text(out, item(fmt::format("{:09}", std::min<std::uint64_t>(p.stage_word_b, 999999999)), 488, 40,
                             0xffffffff));
  push_screen_text(out, item(fmt::format("{}", std::min<int>(p.high_score_digit, 9)), 605, 40, 0xffffffff));
  push_screen_text(out, item(fmt::format("{}", p.graze_total), 488, 152, 0xffffffff));
  for (auto& t : format_bonus_text(168, p.point_items_total, p.next_extend, 0xffffffff)) {
    push_screen_text(out, std::move(t));
  }
  const std::uint32_t time_colour = p.time_value >= p.time_threshold ? 0xffc0f0ff : 0xffffffff;
  for (auto& t : format_bonus_text(184, p.time_value, p.time_threshold, time_colour)) {
    push_screen_text(out, std::move(t));
  }
  const std::int32_t power = yvex::f32_to_i32(p.power);
  push_screen_text(out, item(power >= 128 ? std::string("MAX") : fmt::format("{}", power), 488, 136, 0xffffffff));
}

// Moves one panel item per row to the place of the last star: 3 lives put item 10 at 488 + 2 * 16
// = 520, and 8 or more put it at 600. At zero the item keeps its old position.
void place_stars(HudTask& hud, const Player& p) {
  const std::int32_t lives = yvex::f32_to_i32(p.lives), bombs = yvex::f32_to_i32(p.bombs);
  if (lives >= 1) {
    if (hud.panel.size() < 11) yvex::fatal("HUD panel shorter than 11 items");
    hud.panel[10].pos = {16.0f * static_cast<float>(std::min(lives, 8) - 1) + 488.0f, 88.0f, 0.46f};
  }
  if (bombs >= 1) {
    if (hud.panel.size() < 12) yvex::fatal("HUD panel shorter than 12 items");
    hud.panel[11].pos = {16.0f * static_cast<float>(std::min(bombs, 8) - 1) + 488.0f, 104.0f, 0.46f};
  }
}

// state_a and state_b are countdowns that pickups and the set-up start at 2. While the timer runs
// or panel item 13 is active they are put back to 2 on each step, so after a timer they reach 0
// one step later than it does.
void refresh_step(HudTask& hud, World& w) {
  HudState& hs = w.state.hud_state;
  const bool item13 = hud.panel.size() > 13 && hud.panel[13].running != 0;
  if (hs.timer != 0 || item13) hs.state_a = hs.state_b = 2;
  // Worked out before the countdowns below, so that the step which brings them to 0 still
  // refreshes card_flag. Once idle, card_flag keeps its last value.
  const bool idle = hs.timer == 0 && !item13 && hs.state_a == 0 && hs.state_b == 0;
  if (hs.timer > 0 && (w.state.game_flags & hud_flag::kTimeStop) == 0) --hs.timer;
  if (hs.state_a != 0) --hs.state_a;
  if (hs.state_b != 0) --hs.state_b;
  if (!idle) {
    const bool boss = w.state.enemies && w.state.enemies->boss_active != 0;
    hud.card_flag = (w.state.game_flags & 0x180u) != 0 && boss ? 1 : 0;
  }
}

void draw_banners(const HudTask& hud, std::vector<ScreenText>& out) {
  for (std::size_t k = 0; k < 3; ++k) {
    const BannerSlot& b = hud.banners[k];
    // A low byte of 0xff marks an empty slot. In a filled one the upper 32 bits are the value,
    // read as signed, and the middle slot also takes its kind from bits 8 to 15.
    if ((b.word & 0xffu) == 0xffu) continue;
    const auto value = static_cast<std::int32_t>(b.word >> 32);
    if (k == 0) {
      push_screen_text(out, item(fmt::format(" BONUS {:>8}", value), b.position, 48, 0xff80ffff, 1));
    } else if (k == 1) {
      const auto kind = static_cast<std::uint8_t>(b.word >> 8);
      std::string text;
      switch (kind) {
        case 1: text = "Full Power Mode!"; break;
        case 2: text = "Spirit Barrier!!"; break;
        case 3: text = "StarPoint Max!"; break;
        case 4: text = fmt::format("Barrier Bonus {:>7}", value); break;
        case 5: text = "Spell Bonus Failed"; break;
        default: text = "Last Spell Failed"; break;
      }
      const bool plain = kind == 1 || kind == 3;
      ScreenText t = item(std::move(text), b.position, 168, plain ? 0xffffb0c0 : 0xffffb0e0, 1);
      t.scale_x = plain ? 1.0f : 0.9f;
      push_screen_text(out, std::move(t));
    } else {
      push_screen_text(out, item("Spell Card Bonus!", 105, 80, 0xff0000ff, 1));
      std::string text = fmt::format("+{}", value);
      const auto len = static_cast<std::int32_t>(text.size());
      // Centres the doubled text in a field 384 wide that starts at 32, counting 28 per character:
      // "+1000000" has 8, so (384 - 224) / 2 + 32 = 112.
      ScreenText t = item(std::move(text), static_cast<float>(yvex::sar32(384 - 28 * len, 1) + 32), 96, 0xff8080ff, 1);
      t.scale_x = t.scale_y = 2;
      push_screen_text(out, std::move(t));
    }
  }
}

}  // namespace

bool push_screen_text(std::vector<ScreenText>& list, ScreenText text) {
  if (list.size() >= kMaxScreenTexts) return false;
  list.push_back(std::move(text));
  return true;
}

// With 50 as the first number, its two digits put the slash at 488 + 26 = 514 and the second
// number at 520.
std::array<ScreenText, 3> format_bonus_text(float y, std::int32_t a, std::int32_t b, std::uint32_t colour) {
  const float x2 = 488.0f + 13.0f * static_cast<float>(digits_of(a));
  ScreenText slash = item("/", x2, y, colour);
  slash.scale_y = 0.5f;
  return {item(fmt::format("{}", a), 488, y, colour), std::move(slash),
          item(fmt::format("{}", b), x2 + 6.0f, y, colour)};
}

// Minutes count up from a PM zero: 125 gives "PM 2:05" and 720 turns over to "AM 0:00". Padding
// the hour keeps the width that draw_tally's columns rely on.
std::string tally_clock_text(std::int32_t m) {
  return fmt::format("{}{:>2}:{:02}", m < 720 ? "PM" : "AM", (m / 60) % 12, m % 60);
}

std::string boss_timer_text(std::int32_t v) {
  // The magnitude is unsigned so that the lowest value shows as a number too.
  if (v >= 0) return fmt::format("{:02}", std::min(v, 99));
  // For -1 this is 0 - 0xffffffff = 1, shown as "-01". The cap of 99 applies to the other branch
  // alone.
  const std::uint32_t mag = 0u - static_cast<std::uint32_t>(v);
  return fmt::format("-{:02}", mag);
}

std::uint32_t boss_timer_rgb(std::int32_t v) {
  if (v < 5) return 0xff4040;
  if (v <= 9) return 0xe080c0;
  if (v <= 19) return 0xa080ff;
  return 0xa0d0ff;
}

// Digits are cut, not rounded: 2 of 3 gives 66 before the point and 6666 % 100 = 66 after it. A
// zero total divides by 1 instead.
std::string tally_percent_text(std::int32_t part, std::int32_t total) {
  // Wide enough for a counter of any length of play.
  const std::int64_t t = total == 0 ? 1 : total;
  const std::int64_t u = part;
  return fmt::format("{:>3}.{:02}%", u * 100 / t, (u * 10000 / t) % 100);
}

// A tally_state of 2 means that no tally is drawn. The tally is skipped without a player, but the
// panel needs one, so the step then ends in a fatal error after the boss timer.
void draw_hud(HudTask& hud, World& w) {
  std::vector<ScreenText>& out = w.state.screen_texts;
  if (hud.tally_state != 2 && w.state.player) draw_tally(hud, w, *w.state.player, out);
  if (hud.vms[5].owner_tag >= 0) {
    update_vm_matrix(w.state.anm_manager, hud.vms[6], 5);
    for (auto& vm : hud.clear_vms) update_vm_matrix(w.state.anm_manager, vm, 5);
  }
  if (hud.tiles_alive > 0) {
    for (auto& tile : hud.tiles) update_vm_matrix(w.state.anm_manager, tile, 5);
  }
  draw_boss_timer(hud, w, out);
  if (!w.state.player) yvex::fatal("no player in this Sys");
  const Player& p = *w.state.player;
  draw_panel_numbers(p, out);
  place_stars(hud, p);
  refresh_step(hud, w);
  draw_banners(hud, out);
}

}  // namespace yvex_core
