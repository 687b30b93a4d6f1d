#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "../input/overlay/gui_test.hpp"
#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/menuhost/settings_page.hpp"
#include "yvex_app/portmenu/port_menu.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/world.hpp"

namespace {

using yvex::AppAction;
using yvex::PortMenuAction;

std::unique_ptr<yvex::PortMenuState> menu_state(bool touch) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  std::optional<yvex::PortConfig> touch_config;
  if (touch) touch_config = c;
  return yvex::build_immediate_menu(nullptr, c, std::move(touch_config));
}

TEST(PortMenuFrame, TheLastRequestOfAFrameWins) {
  auto s = menu_state(false);
  bool redraw = false;
  const yvex::PortMenuActions a{PortMenuAction::of(PortMenuAction::kResume), PortMenuAction::of(PortMenuAction::kScreenshot)};
  EXPECT_EQ(yvex::apply_menu_actions(*s, a, nullptr, redraw)->kind, AppAction::Kind::Screenshot);
  EXPECT_TRUE(redraw);
  const yvex::PortMenuActions b{PortMenuAction::of(PortMenuAction::kScreenshot), PortMenuAction::of(PortMenuAction::kResume)};
  EXPECT_EQ(yvex::apply_menu_actions(*s, b, nullptr, redraw)->kind, AppAction::Kind::Resume);
  PortMenuAction speed = PortMenuAction::of(PortMenuAction::kSpeed);
  speed.speed = {3, 4};
  const auto out = yvex::apply_menu_actions(*s, {speed}, nullptr, redraw);
  EXPECT_EQ(out->kind, AppAction::Kind::Speed);
  EXPECT_EQ(out->num, 3u);
  EXPECT_EQ(out->den, 4u);
}

// The menu's stage line names the stage on the screen. A stage's end already sets the stage
// index to the stage that follows, while the cleared stage's tally waits for a key: opened over
// that tally, the menu named the next stage.
TEST(PortMenuFrame, TheStageLineOverAWaitingTallyNamesTheStageThatEnded) {
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = 2;
  w.state.difficulty = 1;
  struct Case {
    const char* name;
    std::uint64_t stage_index;
    std::uint32_t end_phase;
    std::uint8_t ended_stage;
    const char* line;
  };
  for (const Case& c : {Case{"in stage 3", 2, 0, 1, "Stage 3 · Normal"}, Case{"stage 2's tally", 2, 3, 1, "Stage 2 · Normal"},
                        Case{"stage 3's end asked, stage 1 ended last", 2, 1, 0, "Stage 3 · Normal"},
                        Case{"stage 3's end due, an earlier game's 6A ended last", 2, 2, 6, "Stage 3 · Normal"},
                        Case{"stage 3's tally, 4A next", 3, 3, 2, "Stage 3 · Normal"},
                        Case{"stage 6A's tally", 6, 3, 6, "Stage 6A · Normal"}}) {
    SCOPED_TRACE(c.name);
    w.state.stage_index = c.stage_index;
    w.state.game_flags = (w.state.game_flags & ~yvex_core::game_flag::kStageEndMask) | (c.end_phase << 5);
    w.state.game_flow.ended_stage = c.ended_stage;
    const auto stage = yvex::menu_stage_info(yvex::view_of(w));
    ASSERT_TRUE(stage);
    EXPECT_EQ(yvex::stage_line(yvex::UiLanguage::English, &*stage, false), c.line);
  }
}

TEST(PortMenuFrame, EditTouchLayoutNeedsALayout) {
  auto s = menu_state(false);
  bool redraw = false;
  EXPECT_FALSE(yvex::apply_menu_actions(*s, {PortMenuAction::of(PortMenuAction::kTouchLayout)}, nullptr, redraw));
  EXPECT_TRUE(redraw);
  EXPECT_FALSE(s->editor);
  auto t = menu_state(true);
  yvex::apply_menu_actions(*t, {PortMenuAction::of(PortMenuAction::kTouchLayout)}, nullptr, redraw);
  EXPECT_TRUE(t->editor);
  // Scroll and hover reports ask for no redraw; a changed setting raises the flag.
  redraw = false;
  yvex::apply_menu_actions(*s, {PortMenuAction::of(PortMenuAction::kScrollToTop), PortMenuAction::of(PortMenuAction::kHoverChanged)},
                           nullptr, redraw);
  EXPECT_FALSE(redraw);
  yvex::apply_menu_actions(*s, {PortMenuAction::of(PortMenuAction::kSettingsChanged)}, nullptr, redraw);
  EXPECT_TRUE(s->settings_changed);
}

TEST(PortMenuFrame, AnIdleMenuAsksForNoFrame) {
  YVEX_NEED_GFX(gfx);
  auto s = menu_state(false);
  bool redraw = false;
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_FALSE(s->next_frame_at);
  // A press asks for nothing more than its own frame either.
  s->nav_queue.push_back(yvex::MenuNav::Down);
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_EQ(s->menu.focused, yvex::PortMenuItem::Hitboxes);
  EXPECT_FALSE(s->next_frame_at);
  // The window's insets are back after the frame.
  gfx->safe_area = {3, 4, 5, 6};
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(gfx->safe_area, (std::array<std::uint32_t, 4>{3, 4, 5, 6}));
}

// A menu on a window (640 × 480 unless said) driven as the program drives it: pointer events folded in, a pass
// for them, then a pass each time one asks for the next frame.
struct TapRig {
  int width = 640, height = 480;
  std::unique_ptr<yvex::PortMenuState> s = menu_state(false);
  yvex::MenuLayout layout = yvex::compute_menu_layout(640, 480, {0, 0, 0, 0}, 1, false, false);

  TapRig() = default;
  // A touch device's menu, in the card layout on a wide window.
  TapRig(int w, int h, bool touch)
      : width(w), height(h), s(menu_state(touch)),
        layout(yvex::compute_menu_layout(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {0, 0, 0, 0}, 1,
                                         false, touch)) {}

  yvex::PortMenuActions taken;  // every pass's actions, in order
  std::vector<yvex::HoverTarget> hovers_held;  // what each frame of a held press showed hovered
  std::vector<bool> pressed_look_held;         // whether each frame of it showed a row pressed near it

  yvex::MenuPass pass() {
    yvex::MenuPass p = yvex::build_menu_pass(*s, layout, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                             {0, 0, 0, 0}, 1.0f / 60);
    taken.insert(taken.end(), p.actions.begin(), p.actions.end());
    return p;
  }
  void mouse(Uint32 type, int x, int y) {
    (void)yvex::gui_window_event(s->window_input, yvex_test_gui::mouse_event(type, static_cast<float>(x), static_cast<float>(y)));
  }
  // The passes until one asks for nothing more; none when that never comes within a bound far
  // beyond any follow-up.
  std::optional<yvex::MenuPass> settle() {
    for (int n = 0; n < 8; ++n) {
      yvex::MenuPass last = pass();
      if (!last.owes_frame && !last.hover_changed) return last;
    }
    return std::nullopt;
  }
  // The first point of a sweep of the window where the pointer hovers the control.
  std::optional<std::pair<int, int>> find(const std::function<bool()>& hovering) {
    for (int y = 0; y < 480; y += 4) {
      for (int x = 8; x < 640; x += 16) {
        mouse(SDL_MOUSEMOTION, x, y);
        (void)pass();
        if (hovering()) return std::pair{x, y};
      }
    }
    return std::nullopt;
  }
  // A tap there: the press and the release before one frame.
  std::optional<yvex::MenuPass> tap(std::pair<int, int> at) {
    mouse(SDL_MOUSEMOTION, at.first, at.second);
    if (!settle()) return std::nullopt;
    mouse(SDL_MOUSEBUTTONDOWN, at.first, at.second);
    mouse(SDL_MOUSEBUTTONUP, at.first, at.second);
    return settle();
  }
  void finger(Uint32 type, int x, int y) {
    // On the middle of the pixel, as the pointer's whole coordinates stand for it.
    const float nx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float ny = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    (void)yvex::gui_window_event(s->window_input, yvex_test_gui::finger_event(type, 1, nx, ny, 1));
  }
  enum class Press { Held, Tapped, Finger };
  // A press there: the button held over frames, a tap's press and release before one frame, or
  // a finger's; then the passes until the menu rests.
  std::optional<yvex::MenuPass> press(std::pair<int, int> at, Press how) {
    if (how == Press::Tapped) return tap(at);
    if (how == Press::Finger) {
      (void)pass();  // the window's size, which places the finger
      finger(SDL_FINGERDOWN, at.first, at.second);
      finger(SDL_FINGERUP, at.first, at.second);
      return settle();
    }
    mouse(SDL_MOUSEMOTION, at.first, at.second);
    if (!settle()) return std::nullopt;
    mouse(SDL_MOUSEBUTTONDOWN, at.first, at.second);
    const ImU32 pressed = yvex::theme_colour(yvex::palette::kFocusFillPressed);
    for (int i = 0; i < 3; ++i) {
      (void)pass();
      hovers_held.push_back(s->menu.hover);
      const ImGuiIO& io = s->context->IO;  // in the menu's points
      pressed_look_held.push_back(yvex_test_gui::painted_colour_in(*s->context, 0, io.MousePos.y - 80, io.DisplaySize.x,
                                                                   io.MousePos.y + 80, pressed));
    }
    mouse(SDL_MOUSEBUTTONUP, at.first, at.second);
    (void)pass();
    hovers_held.push_back(s->menu.hover);  // the frame of the release
    return settle();
  }
  // A finger put down there, moved by (dx, dy) in even steps with a frame after each, and lifted;
  // then the passes until the menu rests.
  std::optional<yvex::MenuPass> finger_drag(std::pair<int, int> at, int dx, int dy, int moves) {
    (void)pass();  // the window's size, which places the finger
    finger(SDL_FINGERDOWN, at.first, at.second);
    (void)pass();
    for (int i = 1; i <= moves; ++i) {
      finger(SDL_FINGERMOTION, at.first + dx * i / moves, at.second + dy * i / moves);
      (void)pass();
    }
    finger(SDL_FINGERUP, at.first + dx, at.second + dy);
    return settle();
  }
  // Where a sweep of the window finds the pointer hovering each control: the first point, and
  // the last x on that point's line.
  struct Spot {
    int x = 0, y = 0, last_x = 0;
  };
  std::unordered_map<ImGuiID, Spot> spots(int step = 6) {
    std::unordered_map<ImGuiID, Spot> out;
    for (int y = step / 3; y < height; y += step) {
      for (int x = step * 2 / 3; x < width; x += 2 * step) {
        mouse(SDL_MOUSEMOTION, x, y);
        (void)pass();
        auto [it, fresh] = out.try_emplace(s->context->HoveredId, Spot{x, y, x});
        if (!fresh && it->second.y == y) it->second.last_x = x;
      }
    }
    return out;
  }
  // The first x of [from, to) on line y where the pointer hovers the control.
  std::optional<int> first_hover(ImGuiID id, int from, int to, int y) {
    for (int x = from; x != to; x += from < to ? 1 : -1) {
      mouse(SDL_MOUSEMOTION, x, y);
      (void)pass();
      if (s->context->HoveredId == id) return x;
    }
    return std::nullopt;
  }
};

constexpr TapRig::Press kPresses[] = {TapRig::Press::Held, TapRig::Press::Tapped, TapRig::Press::Finger};

// The id the settings page gives its tab `n` (the pointer over it makes it the hovered id).
ImGuiID settings_tab_id(std::uint64_t n) { return ImHashData(&n, sizeof n, ImHashStr("tab", 3)); }

// A tap's press and release come before one frame; the pages see the release only in the frame
// after it, which no event asks for: the menu asks for it itself, then for the frame that draws
// what the tap changed (a page the item opened, a settings tab), and then for nothing. A frame
// drawn after that paints what the last one painted.
TEST(PortMenuFrame, ATapIsFollowedByTheFramesThatShowWhatItChanged) {
  TapRig rig;
  auto& s = *rig.s;
  (void)rig.pass();
  const auto settings_item = rig.find([&] {
    const yvex::HoverTarget h = s.menu.hover;
    return h.kind == yvex::HoverTarget::kItem && h.value == static_cast<std::uint8_t>(yvex::PortMenuItem::Settings);
  });
  ASSERT_TRUE(settings_item);
  const auto opened = rig.tap(*settings_item);
  ASSERT_TRUE(opened) << "the menu never rests";
  EXPECT_TRUE(s.menu.settings_open);
  EXPECT_EQ(opened->screen, yvex::MenuScreen::Settings);
  const std::uint64_t page = yvex_test_gui::painted_digest(*s.context);
  (void)rig.pass();
  EXPECT_EQ(yvex_test_gui::painted_digest(*s.context), page);

  ASSERT_EQ(s.menu.tab, 0u);
  const auto second_tab = rig.find([&] { return s.context->HoveredId == settings_tab_id(1); });
  ASSERT_TRUE(second_tab);
  ASSERT_TRUE(rig.tap(*second_tab)) << "the menu never rests";
  EXPECT_EQ(s.menu.tab, 1u);
  const std::uint64_t shown = yvex_test_gui::painted_digest(*s.context);
  EXPECT_FALSE(rig.pass().owes_frame);
  EXPECT_EQ(yvex_test_gui::painted_digest(*s.context), shown) << "the last frame drawn showed the old tab as current";
}

// The ids the pages give the value controls (the pointer over one makes it the hovered id): a
// pause item's row and its value, a settings row's value, and a part of a value (an option,
// a step arrow, the track).
ImGuiID item_row_id(yvex::PortMenuItem item) {
  const std::uint64_t n = static_cast<std::uint8_t>(item);
  return ImHashData(&n, sizeof n, ImHashStr("card item", 9));
}
ImGuiID item_value_id(yvex::PortMenuItem item) {
  const std::uint64_t n = static_cast<std::uint8_t>(item);
  return ImHashData(&n, sizeof n, ImHashStr("card value", 10));
}
ImGuiID row_value_id(std::string_view key) { return ImHashStr(key.data(), key.size(), ImHashStr("value")); }
ImGuiID value_part_id(ImGuiID value, const char* part, std::int64_t n) {
  return ImHashData(&n, sizeof n, ImHashStr(part, 0, value));
}

std::string slot_text(yvex::PortMenuState& s, std::string_view key) {
  return yvex::setting_value_text(yvex::find_slot(s.menu.store, key).current);
}
void set_slot_text(yvex::PortMenuState& s, std::string_view key, std::string_view text) {
  yvex::SettingSlot& slot = yvex::find_slot(s.menu.store, key);
  yvex::set_current_value(slot, yvex::parse_value_of_kind(slot.entry->kind.tag, text));
}

// The Hit boxes modes the rig's passes asked for, in order.
std::vector<std::uint8_t> hitbox_modes_taken(const TapRig& rig) {
  std::vector<std::uint8_t> modes;
  for (const PortMenuAction& a : rig.taken) {
    if (a.kind == PortMenuAction::kHitboxes) modes.push_back(a.hitbox_mode);
  }
  return modes;
}

// A press on an option of the pause page's Hit boxes picks that option; a press on the row's
// label steps to the next one.
TEST(PortMenuFrame, APressOnAPauseItemsOptionPicksIt) {
  const ImGuiID value = item_value_id(yvex::PortMenuItem::Hitboxes);
  const auto found = TapRig{}.spots();
  struct Case {
    ImGuiID target;
    std::uint8_t from, to;
  };
  for (const Case& c : {Case{value_part_id(value, "chip", 2), 0, 2}, Case{value_part_id(value, "chip", 1), 1, 1},
                        Case{item_row_id(yvex::PortMenuItem::Hitboxes), 1, 2}}) {
    const auto spot = found.find(c.target);
    ASSERT_NE(spot, found.end()) << "no point of the window hovers " << c.target;
    for (const TapRig::Press how : kPresses) {
      SCOPED_TRACE(testing::Message() << "from " << int{c.from} << ", press kind " << static_cast<int>(how));
      TapRig rig;
      rig.s->menu.options.hitbox_mode = c.from;
      ASSERT_TRUE(rig.press({spot->second.x, spot->second.y}, how)) << "the menu never rests";
      const std::vector<std::uint8_t> modes = hitbox_modes_taken(rig);
      EXPECT_EQ(modes, std::vector<std::uint8_t>{c.to});
      // The row stays lit under the pointer while the press is held, wherever on the row it fell.
      for (const yvex::HoverTarget& h : rig.hovers_held) {
        EXPECT_EQ(h.kind, yvex::HoverTarget::kItem);
        EXPECT_EQ(h.value, static_cast<std::uint8_t>(yvex::PortMenuItem::Hitboxes));
      }
    }
  }
}

// The pause page's Volume: its arrows step it, a press on its track sets the value there.
TEST(PortMenuFrame, ThePauseVolumeFollowsThePointer) {
  const ImGuiID value = item_value_id(yvex::PortMenuItem::Volume);
  const ImGuiID track = value_part_id(value, "track", 0);
  TapRig finder;
  const auto found = finder.spots();
  const auto on_track = found.find(track);
  ASSERT_NE(on_track, found.end()) << "no point of the window hovers the track";
  const TapRig::Spot t = on_track->second;
  const auto left = finder.first_hover(track, t.x - 12, t.x + 1, t.y);
  const auto right = finder.first_hover(track, t.last_x + 12, t.last_x - 1, t.y);
  ASSERT_TRUE(left && right);
  struct Case {
    std::pair<int, int> at;
    const char *from, *to;
  };
  std::vector<Case> cases{{{*left + (*right - *left) / 4, t.y}, "100", "25"}};
  for (int dir : {-1, 1}) {
    const auto arrow = found.find(value_part_id(value, "step", dir));
    ASSERT_NE(arrow, found.end()) << "no point of the window hovers the arrow " << dir;
    cases.push_back({{arrow->second.x, arrow->second.y}, "50", dir < 0 ? "45" : "55"});
  }
  for (const Case& c : cases) {
    for (const TapRig::Press how : kPresses) {
      SCOPED_TRACE(testing::Message() << "at " << c.at.first << "," << c.at.second << ", press kind " << static_cast<int>(how));
      TapRig rig;
      set_slot_text(*rig.s, "volume_master", c.from);
      ASSERT_TRUE(rig.press(c.at, how)) << "the menu never rests";
      const int got = std::stoi(slot_text(*rig.s, "volume_master"));
      EXPECT_NEAR(got, std::stoi(c.to), 1);
    }
  }
  // A drag along the track, by the mouse or a finger, over many frames: the value follows it.
  for (const bool by_finger : {false, true}) {
    SCOPED_TRACE(by_finger ? "finger" : "mouse");
    TapRig rig;
    (void)rig.pass();
    const int x0 = *left + (*right - *left) / 4, x1 = *left + 3 * (*right - *left) / 4;
    const auto to = [&](Uint32 mouse_type, Uint32 finger_type, int x) {
      if (by_finger) {
        rig.finger(finger_type, x, t.y);
      } else {
        rig.mouse(mouse_type, x, t.y);
      }
      (void)rig.pass();
    };
    to(SDL_MOUSEBUTTONDOWN, SDL_FINGERDOWN, x0);
    for (int x = x0; x <= x1; x += 4) to(SDL_MOUSEMOTION, SDL_FINGERMOTION, x);
    to(SDL_MOUSEMOTION, SDL_FINGERMOTION, x1);
    EXPECT_NEAR(std::stoi(slot_text(*rig.s, "volume_master")), 75, 1);
    to(SDL_MOUSEBUTTONUP, SDL_FINGERUP, x1);
    ASSERT_TRUE(rig.settle()) << "the menu never rests";
    EXPECT_NEAR(std::stoi(slot_text(*rig.s, "volume_master")), 75, 1);
  }
}

// The card layout's quick column: a press on a Hit boxes tile picks it, on a Volume step button
// steps it, on its track sets the value there.
TEST(PortMenuFrame, APressOnTheQuickColumnsValuesPicksThem) {
  const auto quick_id = [](yvex::PortMenuItem item) {
    const std::uint64_t n = static_cast<std::uint8_t>(item);
    return ImHashData(&n, sizeof n, ImHashStr("quick", 5));
  };
  const ImGuiID hitboxes = quick_id(yvex::PortMenuItem::Hitboxes), volume = quick_id(yvex::PortMenuItem::Volume);
  const std::size_t first_grid_row = 0;
  const ImGuiID tiles = ImHashData(&first_grid_row, sizeof first_grid_row, hitboxes);
  const int down = -1, up = 1;
  const auto found = TapRig(2400, 1080, true).spots(20);
  struct Case {
    ImGuiID target;
    std::uint8_t from_mode, to_mode;  // Hit boxes (3: not pressed)
    int from_volume;
    std::function<bool(int)> volume_ok;
  };
  const auto is = [](int v) { return [v](int got) { return got == v; }; };
  const Case cases[] = {
      {value_part_id(tiles, "chip", 2), 0, 2, 50, is(50)},
      {value_part_id(tiles, "chip", 1), 1, 1, 50, is(50)},
      {ImHashData(&down, sizeof down, volume), 0, 3, 50, is(45)},
      {ImHashData(&up, sizeof up, volume), 0, 3, 50, is(55)},
      {ImHashStr("track", 0, volume), 0, 3, 100, [](int got) { return got < 50; }},
  };
  for (const Case& c : cases) {
    const auto spot = found.find(c.target);
    ASSERT_NE(spot, found.end()) << "no point of the window hovers " << c.target;
    for (const TapRig::Press how : kPresses) {
      SCOPED_TRACE(testing::Message() << "target " << c.target << ", press kind " << static_cast<int>(how));
      TapRig rig(2400, 1080, true);
      ASSERT_EQ(rig.layout.kind, yvex::LayoutKind::SidePanels);
      rig.s->menu.options.hitbox_mode = c.from_mode;
      set_slot_text(*rig.s, "volume_master", std::to_string(c.from_volume));
      ASSERT_TRUE(rig.press({spot->second.x, spot->second.y}, how)) << "the menu never rests";
      const std::vector<std::uint8_t> modes = hitbox_modes_taken(rig);
      EXPECT_EQ(modes, c.to_mode < 3 ? std::vector<std::uint8_t>{c.to_mode} : std::vector<std::uint8_t>{});
      const int got = std::stoi(slot_text(*rig.s, "volume_master"));
      EXPECT_TRUE(c.volume_ok(got)) << got;
    }
  }
}

// The settings page opened on the tab that holds a setting, that row selected.
bool open_on_row_of(TapRig& rig, std::string_view key) {
  rig.s->menu.settings_open = true;
  for (rig.s->menu.tab = 0; rig.s->menu.tab < 16; ++rig.s->menu.tab) {
    const auto rows = yvex::current_tab_rows(rig.s->menu);
    const auto at = std::find(rows.begin(), rows.end(), key);
    if (at == rows.end()) continue;
    rig.s->menu.selected_row = static_cast<std::size_t>(at - rows.begin());
    return true;
  }
  return false;
}

// On the settings page a press on an option picks it, on a slider's arrow steps it, and on the
// row's label steps to the next value.
TEST(PortMenuFrame, APressOnASettingsRowsValuePicksIt) {
  struct Case {
    std::string_view key, part;
    std::int64_t n;
    std::string_view from, to;
  };
  const Case cases[] = {
      {"scale_filter", "chip", 2, "smooth", "nearest"},
      {"scale_filter", "chip", 1, "sharp", "sharp"},
      {"integer_scale", "chip", 1, "on", "on"},
      {"integer_scale", "chip", 0, "off", "off"},
      {"volume_master", "step", -1, "50", "45"},
      {"integer_scale", "label", 0, "off", "on"},
  };
  std::map<std::string_view, std::unordered_map<ImGuiID, TapRig::Spot>> found_on;  // by the row in view
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.part << " " << c.n << " from " << c.from);
    if (!found_on.count(c.key)) {
      TapRig finder;
      ASSERT_TRUE(open_on_row_of(finder, c.key));
      found_on[c.key] = finder.spots();
    }
    const auto& found = found_on[c.key];
    const ImGuiID target =
        c.part == "label" ? ImHashStr(c.key.data(), c.key.size(), ImHashStr("row")) : value_part_id(row_value_id(c.key), c.part.data(), c.n);
    const auto spot = found.find(target);
    ASSERT_NE(spot, found.end()) << "no point of the window hovers it";
    for (const TapRig::Press how : kPresses) {
      SCOPED_TRACE(testing::Message() << "press kind " << static_cast<int>(how));
      TapRig rig;
      ASSERT_TRUE(open_on_row_of(rig, c.key));
      set_slot_text(*rig.s, c.key, c.from);
      ASSERT_TRUE(rig.press({spot->second.x, spot->second.y}, how)) << "the menu never rests";
      EXPECT_EQ(slot_text(*rig.s, c.key), c.to);
      // The row shows the press held on it, whichever of its parts took it.
      EXPECT_EQ(rig.pressed_look_held, std::vector<bool>(how == TapRig::Press::Held ? 3 : 0, true));
    }
  }
}

// A finger's drag is no tap. One that goes up or down scrolls the list (or nothing) and picks,
// sets or steps nothing it began on, wherever on a row it began, on the settings page and on the
// pause page; a tap there still acts, and so does a sideways drag along a track, also one that
// begins where a vertical drag began before it.
TEST(PortMenuFrame, AFingersVerticalDragActsOnNothingItBeganOn) {
  struct Case {
    const char* name;
    std::string_view key;  // a settings row, or empty for the pause page's Volume
    std::string_view part;
    std::int64_t n;
    std::string_view from;
    int dx, dy, moves;  // no moves: a tap
    bool acts;
    bool after_vertical = false;  // a vertical drag from the same point first
  };
  const Case cases[] = {
      {"a scroll from an option", "scale_filter", "chip", 2, "sharp", 0, -40, 8, false},
      {"a tap on the option", "scale_filter", "chip", 2, "sharp", 0, 0, 0, true},
      {"a scroll from a label", "integer_scale", "label", 0, "off", 0, -40, 8, false},
      {"a tap on the label", "integer_scale", "label", 0, "off", 0, 0, 0, true},
      {"a vertical drag on a track", "volume_se", "track", 0, "100", 0, 14, 7, false},
      {"a tap on the track", "volume_se", "track", 0, "100", 0, 0, 0, true},
      {"a sideways drag along the track", "volume_se", "track", 0, "100", 40, 0, 8, true},
      {"a vertical drag on the pause Volume", "", "track", 0, "100", 0, 14, 7, false},
      {"a tap on the pause Volume", "", "track", 0, "100", 0, 0, 0, true},
      {"a sideways drag along the pause Volume", "", "track", 0, "100", 40, 0, 8, true},
      {"a sideways drag where a vertical one began", "", "track", 0, "100", 40, 0, 8, true, true},
  };
  std::map<std::string_view, std::unordered_map<ImGuiID, TapRig::Spot>> found_on;  // by the page's row in view
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view key = c.key.empty() ? "volume_master" : c.key;
    const auto open = [&](TapRig& rig) { return c.key.empty() || open_on_row_of(rig, c.key); };
    if (!found_on.count(c.key)) {
      TapRig finder;
      ASSERT_TRUE(open(finder));
      found_on[c.key] = finder.spots();
    }
    const ImGuiID value = c.key.empty() ? item_value_id(yvex::PortMenuItem::Volume) : row_value_id(c.key);
    const ImGuiID target = c.part == "label" ? ImHashStr(c.key.data(), c.key.size(), ImHashStr("row"))
                                             : value_part_id(value, c.part.data(), c.n);
    const auto spot = found_on[c.key].find(target);
    ASSERT_NE(spot, found_on[c.key].end()) << "no point of the window hovers it";
    // Well inside the control: a little below the first line that hovers it, a little right of
    // its first point.
    const std::pair<int, int> at{spot->second.x + 6, spot->second.y + 4};
    TapRig rig;
    ASSERT_TRUE(open(rig));
    set_slot_text(*rig.s, key, c.from);
    if (c.after_vertical) {
      ASSERT_TRUE(rig.finger_drag(at, 0, 14, 7)) << "the menu never rests";
    }
    const auto rested = c.moves == 0 ? rig.press(at, TapRig::Press::Finger) : rig.finger_drag(at, c.dx, c.dy, c.moves);
    ASSERT_TRUE(rested) << "the menu never rests";
    if (c.acts) {
      EXPECT_NE(slot_text(*rig.s, key), c.from);
    } else {
      EXPECT_EQ(slot_text(*rig.s, key), c.from);
    }
  }
}

TEST(PortMenuFrame, ADeclarativeSetUpFailureFallsBackOnce) {
  YVEX_NEED_GFX(gfx);
  yvex_testkit::LogCapture log;
  yvex::set_menu_renderer_factory([](auto, auto) -> yvex::Result<std::unique_ptr<yvex::menu::MenuRenderer>, yvex::menu::RenderError> {
    return yvex::err(yvex::menu::RenderError{yvex::menu::RenderError::Kind::CanvasFailed, "refused"});
  });
  auto s = menu_state(false);
  s->declarative = true;
  bool redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_FALSE(s->declarative);
  EXPECT_FALSE(s->declarative_menu);
  EXPECT_TRUE(redraw);
  EXPECT_TRUE(log.contains("immediate-mode pages take over"));
  EXPECT_TRUE(log.contains("refused"));
  // The next frame is the immediate-mode one: it makes no second attempt.
  redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  EXPECT_EQ(log.count("could not be set up"), 1u);
}

TEST(PortMenuFrame, TheDeclarativePathKeepsItsSessionAndPushesThePage) {
  YVEX_NEED_GFX(gfx);
  yvex_testkit::LogCapture log;
  auto s = menu_state(false);
  s->declarative = true;
  bool redraw = false;
  EXPECT_FALSE(yvex::port_menu_frame(*s, nullptr, *gfx, redraw));
  ASSERT_TRUE(s->declarative);
  ASSERT_TRUE(s->declarative_menu);
  EXPECT_EQ(s->declarative_menu->shown_page, 0);
  EXPECT_EQ(s->declarative_menu->root->card().title.get(), "Game paused");
  EXPECT_TRUE(log.contains("declarative session created in"));
  EXPECT_TRUE(log.contains("first declarative pass"));
  // Settings opens: the settings screen and its rows the frame after.
  for (int i = 0; i < 4; ++i) s->nav_queue.push_back(yvex::MenuNav::Down);
  s->nav_queue.push_back(yvex::MenuNav::Confirm);
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  ASSERT_TRUE(s->menu.settings_open);
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(s->declarative_menu->shown_page, 1);
  EXPECT_EQ(s->declarative_menu->root->screen.get(), 1);
  EXPECT_GT(s->declarative_menu->settings_page->rows->size(), 1u);
  // Back closes the page: nothing drawn, a redraw asked for, the card again after.
  s->nav_queue.push_back(yvex::MenuNav::Back);
  redraw = false;
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_TRUE(redraw);
  EXPECT_FALSE(s->menu.settings_open);
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(s->declarative_menu->shown_page, 0);
  EXPECT_EQ(log.count("declarative session created in"), 1u);
  // A device rebuild: the session of the old generation is replaced.
  gfx->generation += 1;
  (void)yvex::port_menu_frame(*s, nullptr, *gfx, redraw);
  EXPECT_EQ(s->declarative_menu->device_generation, gfx->generation);
  EXPECT_EQ(log.count("declarative session created in"), 2u);
}

// The vertices of the last GUI pass: texts in another language draw other glyphs.
int drawn_vertices(yvex::PortMenuState& s) {
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(s.context.get());
  const int n = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : -1;
  ImGui::SetCurrentContext(before);
  return n;
}

void set_language(yvex::PortMenuState& s, const char* language) {
  yvex::set_current_value(yvex::find_slot(s.menu.store, "language"),
                          yvex::SettingValue::of_text(yvex::SettingValue::Tag::Choice, language));
}

// Every page of the immediate-mode menu draws in the language the settings store holds now: a
// Language change inside the open menu looks as the menu opened in that language does.
TEST(PortMenuFrame, ALanguageChangedInTheMenuShowsOnTheNextFrameOfEveryPage) {
  const yvex::MenuLayout layout = yvex::compute_menu_layout(1024, 768, {0, 0, 0, 0}, 1, false, false);
  enum class Page { Card, Settings, Confirm, Editor };
  const auto open_on = [](Page page, const char* language) {
    auto s = menu_state(page == Page::Editor);
    set_language(*s, language);
    if (page == Page::Settings) s->menu.settings_open = true;
    if (page == Page::Confirm) s->menu.confirmation = yvex::ConfirmKind::Quit;
    if (page == Page::Editor) s->editor = yvex::new_touch_editor(*s->touch_config);
    return s;
  };
  const auto frames = [&](yvex::PortMenuState& s, int n) {
    for (int i = 0; i < n; ++i) (void)yvex::build_menu_pass(s, layout, 1024, 768, {0, 0, 0, 0}, 1.0f / 60);
    return drawn_vertices(s);
  };
  for (const Page page : {Page::Card, Page::Settings, Page::Confirm, Page::Editor}) {
    SCOPED_TRACE(static_cast<int>(page));
    auto switched = open_on(page, "en");
    const int english = frames(*switched, 2);
    for (const char* language : {"ja", "ru", "en"}) {
      SCOPED_TRACE(language);
      set_language(*switched, language);
      auto opened = open_on(page, language);
      EXPECT_EQ(frames(*switched, 2), frames(*opened, 4));
      if (std::string_view(language) != "en") {
        EXPECT_NE(drawn_vertices(*switched), english);
      }
    }
  }
}

// The help line follows the pointer: a pass whose hover target changed reports it (the frame
// asks for the next one at once), and a pass without a change reports nothing.
TEST(PortMenuFrame, AChangedHoverAsksForAnotherFrame) {
  auto s = menu_state(false);
  const yvex::MenuLayout layout = yvex::compute_menu_layout(640, 480, {0, 0, 0, 0}, 1, false, false);
  const auto pass = [&] { return yvex::build_menu_pass(*s, layout, 640, 480, {0, 0, 0, 0}, 1.0f / 60); };
  (void)pass();
  int changes = 0;
  for (int y = 0; y < 480; y += 6) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 200;  // through the items of the overlay's list
    motion.motion.y = y;
    (void)yvex::gui_window_event(s->window_input, motion);
    const yvex::HoverTarget before = s->menu.hover;
    const bool reported = pass().hover_changed;
    const bool changed = !(s->menu.hover == before);
    changes += changed ? 1 : 0;
    EXPECT_EQ(reported, changed) << y;
  }
  EXPECT_GE(changes, 3);
  EXPECT_FALSE(pass().hover_changed);
  // The report itself is not handed on as an action.
  SDL_Event away{};
  away.type = SDL_MOUSEMOTION;
  (void)yvex::gui_window_event(s->window_input, away);
  const yvex::MenuPass last = pass();
  EXPECT_TRUE(std::none_of(last.actions.begin(), last.actions.end(),
                           [](const PortMenuAction& a) { return a.kind == PortMenuAction::kHoverChanged; }));
}

namespace gpu = yvex_render::gpu;

// One pause-page frame over a target filled with `fill`, read back.
yvex_render::RgbaImage pause_frame(yvex_render::Gfx& gfx, yvex::PortMenuState& s, const yvex::MenuLayout& layout,
                                   gpu::Color fill) {
  const std::uint32_t w = 640, h = 480;
  auto texture = gfx.device->create_texture({"port menu test", w, h, gpu::TextureFormat::Rgba8Unorm,
                                             gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  yvex_render::OverlayContext target;
  target.device = gfx.device;
  target.queue = gfx.queue;
  target.view = gpu::create_view(texture);
  target.width = w;
  target.height = h;
  auto encoder = gfx.device->create_command_encoder();
  gpu::RenderPassDesc clear;
  clear.label = "fill";
  clear.color.view = target.view;
  clear.color.load = gpu::LoadOp::Clear;
  clear.color.clear = fill;
  encoder.begin_render_pass(clear).end();
  (void)yvex::run_menu_pass(s, layout, w, h, {0, 0, 0, 0}, &target, &encoder, 1.0f / 60);
  return yvex_render::read_back_chunked(gfx, encoder, texture);
}

TEST(PortMenuFrame, PausePagePixels) {
  YVEX_NEED_GFX(gfx);
  auto s = menu_state(false);
  // A 640 × 480 window is too small for the right panel: that layout is built by hand.
  yvex::MenuLayout layout = yvex::compute_menu_layout(640, 480, {0, 0, 0, 0}, 1, false, false);
  ASSERT_EQ(layout.kind, yvex::LayoutKind::Overlay);
  const auto overlay = pause_frame(*gfx, *s, layout, {1, 1, 1, 1});
  // Outside the play field the white picture stays as it was.
  EXPECT_EQ(yvex_testkit::pixel_at(overlay, 5, 5), (yvex_testkit::Pixel{255, 255, 255, 255}));
  // The play field is dimmed (4, 1, 2 at 184 / 255, premultiplied), and left of the text column,
  // inside the backdrop's plateau, darkened again by 90 / 255.
  const auto dim = yvex_testkit::pixel_at(overlay, 97, 200);
  EXPECT_NEAR(dim.r, (4 + 71) * 165 / 255, 3);
  EXPECT_NEAR(dim.g, (1 + 71) * 165 / 255, 3);
  const auto field = yvex_testkit::pixel_at(overlay, 40, 460);
  EXPECT_NEAR(field.r, 4 + 71, 2);
  EXPECT_NEAR(field.b, 2 + 71, 2);
  // Over black the dimming adds only its own faint colour.
  const auto black = pause_frame(*gfx, *s, layout, {0, 0, 0, 1});
  EXPECT_EQ(yvex_testkit::pixel_at(black, 5, 5), (yvex_testkit::Pixel{0, 0, 0, 255}));
  const auto dark = yvex_testkit::pixel_at(black, 97, 200);
  EXPECT_LE(dark.r, 4);
  EXPECT_LE(dark.g, 2);
  EXPECT_EQ(yvex_testkit::pixel_at(black, 600, 400), (yvex_testkit::Pixel{0, 0, 0, 255}));

  layout.kind = yvex::LayoutKind::RightPanel;
  layout.game_width = 400;
  layout.game_height = 300;
  layout.game_x = layout.game_y = 0;
  const auto panel = pause_frame(*gfx, *s, layout, {0, 0, 1, 1});
  // The panel right of the picture is its opaque fill; the picture's left edge keeps its blue.
  EXPECT_EQ(yvex_testkit::pixel_at(panel, 630, 470), (yvex_testkit::Pixel{23, 12, 13, 255}));
  EXPECT_EQ(yvex_testkit::pixel_at(panel, 10, 470), (yvex_testkit::Pixel{0, 0, 255, 255}));
  // Beside the panel the whole picture is dimmed by half (3, 0, 1 at 128 / 255, premultiplied).
  const auto half = yvex_testkit::pixel_at(panel, 10, 290);
  EXPECT_NEAR(half.r, 3, 2);
  EXPECT_NEAR(half.b, 1 + 127, 2);
}

}  // namespace
