// The text manager: its registration, its frame step (overlay sprites, menus, popup aging),
// its two draw passes, the score popups and the screen-text hand-over.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

constexpr const char* kMissing = "no ascii manager";
// Both spawners wrap their index by this length, and each still checks the result against the real
// size of score_popups, so a shorter list ends in a fatal error and not in a stray write.
constexpr std::size_t kScorePopups = 128;

void run_if_set(WorldState& s, AnmVm& vm) {
  if (vm.script) run_anm_vm(vm, s.anm_manager, s.rng);
}

void age_value_popups(FieldOverlay&, float) {}

// An entry counts as live while it holds digits. Once its clock reaches 91 the digits are dropped,
// and the entry is then skipped until a spawner writes it again.
void age_popups(FieldOverlay& o, float speed) {
  age_value_popups(o, speed);
  for (ScorePopup& p : o.score_popups) {
    if (!p.digits) continue;
    tick_clock(p.timer, speed);
    if (p.timer.current >= 91) p.digits.reset();
  }
}

void ascii_calc(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  FieldOverlay& o = s.popups;
  for (auto& vm : o.gauge_sprites) run_if_set(s, vm);
  for (auto& vm : o.marker_sprites) run_if_set(s, vm);
  if (s.pause_state != 0) {
    // Set before the step runs, because closing the menu inside the step puts pause_state back to
    // 0; set afterwards, it would keep the game paused.
    s.pause_state = 2;
    pause_menu_step(w, m);
  } else if (s.continue_request != 0) {
    continue_menu_step(w, m);
  } else {
    // With neither menu up, these zeros make the next opening build its menu from the start: the
    // pause step builds on menu_state 0, the continue step on continue_open other than 1.
    m.continue_open = 0;
    m.menu_state = 0;
    if ((s.game_flags & 0x400u) == 0) age_popups(o, s.anm_manager.time_scale);
  }
  // Counts on while a menu is open too; draw_pass1 times the marker flashes by it.
  ++o.overlay_frame;
}

// The zone colour of the gauge from the player's thresholds.
std::uint32_t gauge_zone_rgb(std::int32_t g, const Player* p) {
  const Player def{};
  const Player& t = p ? *p : def;
  // The outer bounds come first, since a gauge beyond an outer bound normally passes the inner
  // test as well and would get the paler colour.
  if (g <= t.gauge_far_low) return 0x7070FF;
  if (g <= t.gauge_near_low) return 0xB0B0FF;
  if (g >= t.gauge_far_high) return 0xFF7070;
  if (g >= t.gauge_near_high) return 0xFFB0B0;
  return 0xFFFFFF;
}

void draw_gauge(World& w, AsciiManager& m) {
  FieldOverlay& o = w.state.popups;
  // Without a full, visible gauge the point digits are dropped, while the gauge_text fields keep
  // their last values.
  if (o.gauge_sprites.size() < 5 || (o.gauge_sprites[0].flags & anm_flag::kVisible) == 0) {
    m.point_digits.reset();
    return;
  }
  const Player* p = w.state.player.get();
  const std::int32_t g = p ? p->gauge : 0;
  const Vec3f origin = o.gauge_sprites[0].pos;
  // Full gauge either way moves this sprite 56 pixels from its centre: g = 5000 gives origin.x +
  // 64 + 28.
  o.gauge_sprites[3].pos.x = origin.x + 64.0f + 56.0f * static_cast<float>(g) / 10000.0f;
  AnmVm& base = o.gauge_sprites[0];
  // The top byte stays with the script, so its alpha survives the recolouring.
  base.colour = (base.colour & 0xFF000000u) | gauge_zone_rgb(g, p);
  o.gauge_sprites[4].colour = base.colour;
  m.point_digits = point_value_digits(p ? p->point_value : 0, origin.x, origin.y);
  // n is the sign plus the whole digits; the 4 added below stands for the other glyphs of
  // gauge_glyphs, so the two must change together. For g = -5000, n is 3 and the text starts at
  // origin.x + 64 - 20 - 17 = origin.x + 27.
  const std::int32_t n = (g < 0 ? 1 : 0) + gauge_whole_digits(g);
  m.gauge_text_x = origin.x + 64.0f + 40.0f * static_cast<float>(g) / 10000.0f -
                   (3.5f * static_cast<float>(n + 4) - 7.5f);
  m.gauge_text_y = o.gauge_sprites[3].pos.y - 7.0f;
  m.gauge_text_value = g;
  m.gauge_text_colour = base.colour;
}

void draw_pass0(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  FieldOverlay& o = s.popups;
  if (o.darkness > 0) {
    o.spot_vm.owner_tag = 105;
    // The sprite is started anew on each pass with darkness above zero, so its size, place and
    // alpha are written after the start.
    start_anm_vm(s.anm_manager, s.rng, o.spot_vm, 6, 105);
    o.spot_vm.scale = {o.spot_size / 63.0f, o.spot_size / 63.0f};
    o.spot_vm.pos = {s.player_position.x + 32.0f, s.player_position.y + 16.0f, s.player_position.z};
    o.spot_vm.colour = (o.spot_vm.colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(o.darkness & 0xff) << 24);
  }
  // The offset is kept in m before it is zeroed; this pass does not put it back.
  m.draw_offset = s.anm_manager.draw_offset;
  s.anm_manager.draw_offset = {0, 0};
  draw_gauge(w, m);
  m.texts[0] = draw_ascii_texts(s.screen_texts, 0);
}

void draw_pass1(World& w, AsciiManager& m) {
  WorldState& s = w.state;
  FieldOverlay& o = s.popups;
  m.texts[1] = draw_ascii_texts(s.screen_texts, 1);
  const float px = s.player ? s.player->position.x : 0.0f;
  for (std::size_t i = 0; i < o.marker_sprites.size() && i < o.marker_modes.size(); ++i) {
    AnmVm& vm = o.marker_sprites[i];
    // Markers off the field's width are skipped, among them those hide_boss_marker has parked at
    // -999.
    if (vm.pos.x < 56.0f || vm.pos.x > 392.0f) continue;
    const float d = std::abs(vm.pos.x - 32.0f - px);
    set_vm_sprite(s.anm_manager, vm, 157);
    // A marker grows fainter as the player comes under it: distance 0 gives alpha 96, distance 20
    // gives 116. At 64 the sum would be 160, which is the fixed 0xA0 used beyond, so there is no
    // jump.
    vm.colour = d < 64.0f ? (static_cast<std::uint32_t>(yvex::f32_to_i32(d + 96.0f)) << 24) | 0xFFFFFFu : 0xA0FFFFFFu;
    const std::uint8_t mode = o.marker_modes[i];
    if (mode == 1) {
      vm.colour = 0x80FF4040u;
    } else if (mode >= 2 && mode <= 4 && (o.overlay_frame & ((32u >> mode) - 1u)) == 0) {
      set_vm_sprite(s.anm_manager, vm, 158);
      vm.colour = 0xFFFFFFFFu;
    }
  }
}

}  // namespace

AsciiManager new_ascii_manager_record() {
  AsciiManager m;
  m.menu_bg = m.clock_vm = m.continue_bg = empty_anm_vm();
  return m;
}

yvex::Result<void, yvex::Error> new_ascii_manager(World& w) {
  // The slots are loaded before reset_score_popups, which starts scripts from slot 1.
  YVEX_CHECK(load_world_anm_slot(w, 1, "ascii.anm"));
  YVEX_CHECK(load_world_anm_slot(w, 3, "capture.anm"));
  reset_score_popups(w.state.popups, w.state.anm_manager, w.state.rng, -10000, 10000);
  w.state.ascii.put(std::make_unique<AsciiManager>(new_ascii_manager_record()));
  YVEX_CHECK(register_task(w, false, 1, 0, TaskKind::Ascii));
  YVEX_CHECK(register_task(w, true, 14, 0, TaskKind::Ascii));
  // The last value tells the two draw tasks apart: ascii_task_row's draw runs pass 0 for value 0
  // and pass 1 for anything else.
  YVEX_CHECK(register_task(w, true, 20, 1, TaskKind::Ascii));
  return {};
}

// Restarts the gauge and marker sprites and leaves the score_popups ring as it is. The sprite
// lists are allocated on the first call and reused later.
void reset_score_popups(FieldOverlay& o, AnmManager& anm, GameRng& rng, std::int32_t lower, std::int32_t upper) {
  if (o.gauge_sprites.empty()) {
    o.gauge_sprites.assign(5, empty_anm_vm());
    o.marker_sprites.assign(4, empty_anm_vm());
  }
  if (o.gauge_sprites.size() < 5) yvex::fatal("gauge sprite index out of range");
  // The rows are {sprite, script}, and their order is the order of the starts. Each start is
  // handed the shared rng, so keep the order when editing.
  static constexpr std::pair<std::size_t, std::uint64_t> kStarts[5] = {{0, 5}, {2, 7}, {1, 6}, {3, 8}, {4, 4}};
  for (auto [i, script] : kStarts) start_anm_vm(anm, rng, o.gauge_sprites[i], 1, script);
  for (auto& vm : o.marker_sprites) start_anm_vm(anm, rng, vm, 1, 10);
  // The bounds are added to the positions left by the starts above, hence after them. They use the
  // 56 pixels per 10000 of draw_gauge: lower = -10000 moves its mark 56 to the left.
  o.gauge_sprites[1].pos.x += static_cast<float>(lower) * 56.0f / 10000.0f;
  o.gauge_sprites[2].pos.x += static_cast<float>(upper) * 56.0f / 10000.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    o.gauge_sprites[i].pending_interrupt = static_cast<std::int16_t>(o.gauge_state & 0xffff);
  }
}

// Glyph codes come out last character first, so a reader has to walk them from the back.
// popup_digits(3, 25) gives 15, 5, 2, 14, 3, 13. A negative number counts as 0, which still yields
// one digit.
std::vector<std::uint8_t> popup_digits(std::int32_t number, std::int32_t second) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::int32_t v) {
    auto u = static_cast<std::uint32_t>(std::max(v, 0));
    do {
      out.push_back(static_cast<std::uint8_t>(u % 10));
      u /= 10;
    } while (u != 0);
  };
  if (second >= 1) {
    out.push_back(15);
    put(second);
    out.push_back(14);
  }
  put(number);
  out.push_back(13);
  return out;
}

void spawn_score_popup(FieldOverlay& o, float x, float y, std::int32_t number, std::uint32_t colour, float scale) {
  const std::uint64_t i = o.score_cursor;
  if (i >= o.score_popups.size()) yvex::fatal("score popup index out of range");
  // The cursor moves on whether or not the next entry is still live, so after 128 spawns the
  // oldest popup is overwritten.
  o.score_cursor = (i + 1) % kScorePopups;
  o.score_popups[i] = ScorePopup{popup_digits(number, 0), {x + 32.0f, y + 16.0f}, colour, scale, kFreshClock};
}

void spawn_hud_popup(FieldOverlay& o, std::int32_t count, std::int32_t value) {
  // The HUD's popups take the entry after the cursor, which itself stays: a later score popup
  // at the cursor leaves this one alone until the ring comes round.
  const std::uint64_t i = (o.score_cursor + 1) % kScorePopups;
  if (i >= o.score_popups.size()) yvex::fatal("score popup index out of range");
  std::vector<std::uint8_t> digits = popup_digits(count, value);
  // Taken before the move below, which gives the digits away. Six glyphs give 3.5 * 6 + 34 = 55.
  const float x = 3.5f * static_cast<float>(digits.size()) + 34.0f;
  // The clock starts at 88 and age_popups drops entries at 91, so the popup lasts just a few
  // counts unless it is spawned again.
  o.score_popups[i] = ScorePopup{std::move(digits), {x, 45.0f}, 0xfff0f00fu, 1.0f, FrameClock{-999, 0.0f, 88}};
}

// Moves the texts of one layer out of the list, or all of them for layer 2, keeping the order on
// both sides. Taken texts are gone from the list, so a second call for the same layer returns
// nothing new.
std::vector<ScreenText> draw_ascii_texts(std::vector<ScreenText>& list, std::uint8_t layer) {
  std::vector<ScreenText> taken, kept;
  for (ScreenText& t : list) {
    if (layer == 2 || t.layer == layer) {
      taken.push_back(std::move(t));
    } else {
      kept.push_back(std::move(t));
    }
  }
  list = std::move(kept);
  return taken;
}

void register_capture_rect(AnmManager& anm, const AnmVm& vm) {
  // The first registered rectangle wins; later calls do nothing while captured_present is set.
  if (anm.captured_present != 0) return;
  const AnmSlot* slot = anm_slot(anm, 3);
  if (!slot) return;
  const std::size_t n = vm.sprite < 0 ? 0 : static_cast<std::size_t>(vm.sprite);
  if (n >= slot->sprites.size()) return;
  anm.captured_sprite = slot->sprites[n];
  anm.captured_present = 1;
}

void start_capture_banner(HudTask* hud, AnmManager& anm, GameRng& rng) {
  if (!hud) return;
  AnmVm& vm = hud->vms[6];
  vm.owner_tag = 1;
  // The start has to come before register_capture_rect, which reads the sprite number from vm.
  start_anm_vm(anm, rng, vm, 3, 1);
  register_capture_rect(anm, vm);
}

std::int32_t gauge_whole_digits(std::int32_t g) {
  // Negating in unsigned arithmetic keeps the lowest 32-bit value defined, where -g would
  // overflow.
  const std::uint32_t a = g < 0 ? 0u - static_cast<std::uint32_t>(g) : static_cast<std::uint32_t>(g);
  if (a < 1000) return 1;
  if (a < 10000) return 2;
  return 3;
}

// The gauge is in hundredths of a percent. For g = -1234 the codes are 12 for the sign, 1, 2, 11,
// 3, 4 and 10.
std::vector<PercentGlyph> gauge_glyphs(std::int32_t g) {
  const std::uint32_t a = g < 0 ? 0u - static_cast<std::uint32_t>(g) : static_cast<std::uint32_t>(g);
  std::vector<PercentGlyph> out;
  if (g < 0) out.push_back({12, 7, false});
  if (a < 1000) {
    out.push_back({static_cast<std::int32_t>(a / 100), 7, false});
  } else if (a < 10000) {
    out.push_back({static_cast<std::int32_t>(a / 1000), 7, false});
    out.push_back({static_cast<std::int32_t>(a / 100 % 10), 7, false});
  } else {
    // From 10000 up the whole part is fixed at 100, while the decimals still come from a.
    for (std::int32_t d : {1, 0, 0}) out.push_back({d, 7, false});
  }
  out.push_back({11, 5, false});
  out.push_back({static_cast<std::int32_t>(a % 100 / 10), 5, true});
  out.push_back({static_cast<std::int32_t>(a % 10), 7, true});
  out.push_back({10, 0, false});
  return out;
}

std::vector<GlyphPlacement> point_value_digits(std::int32_t v, float x0, float y0) {
  std::vector<GlyphPlacement> out;
  // Only the low eight digits fit the box; the places stay fixed, so the number stands right.
  const std::uint32_t u = static_cast<std::uint32_t>(std::max(v, 0)) % 100000000u;
  std::uint32_t place = 10000000u;
  bool started = false;
  // Leading zeros are skipped but keep their places: 1234 starts at k = 4, at x0 + 48 + 28. A
  // value of 0 yields no glyphs.
  for (std::int32_t k = 0; k < 8; ++k, place /= 10) {
    const std::uint32_t d = u / place % 10;
    if (d != 0) started = true;
    if (!started) continue;
    out.push_back({d, x0 + 48.0f + 7.0f * static_cast<float>(k), y0 + 11.0f});
  }
  return out;
}

TaskRow ascii_task_row() {
  TaskRow r;
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    // In scene 0 the manager has to exist, but neither sprites nor menus are stepped.
    if (w.state.current_scene == 0) {
      if (!w.state.ascii) yvex::fatal(kMissing);
      return TaskResult::Next;
    }
    run_taken(w.state.ascii, kMissing, [&](AsciiManager& m) { ascii_calc(w, m); });
    return TaskResult::Next;
  };
  r.draw = [](World& w, TaskKind, std::uint8_t value) {
    run_taken(w.state.ascii, kMissing, [&](AsciiManager& m) {
      if (value == 0) {
        draw_pass0(w, m);
      } else {
        draw_pass1(w, m);
      }
    });
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t value, yvex_out::DrawList& list) { emit_ascii(w, value, list); };
  return r;
}

}  // namespace yvex_core
