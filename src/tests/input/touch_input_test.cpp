/*
 * Drives the touch layer as a phone would, with finger events at pixel positions, and checks the
 * button bits each game frame receives. The helpers send Start, Move and End events for a finger
 * id, and one call of touch_frame_bits stands for one game frame. That call changes state: it
 * drains queued taps, so the number and order of calls are part of each test. set_game_context
 * says whether play or a menu is showing, and an empty context means menus. Sizes in millimetres
 * become pixels through kMm, while positions are fractions of the usable area.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "yvex_app/input/touch_input.hpp"
#include "yvex_app/settings/settings.hpp"

using namespace yvex;

namespace {

using K = TouchControlKind;
constexpr float kMm = kPixelsPerMm;

// A 640 × 480 screen at scale 1, autofire off so held bits show only what the fingers do.
TouchInput screen(TouchMoveMode mode = TouchMoveMode::Stick) {
  TouchInput t = new_touch_input(default_touch_layout());
  t.autofire = false;
  t.move_mode = mode;
  // The usable area starts at the origin and fills the screen, so a control's fraction times 640
  // or 480 is its pixel position.
  set_screen_geometry(t, {640, 480}, {0, 0}, {640, 480}, 1, 640);
  return t;
}

TouchGameContext playing(Vec2 pos = {192, 384}) {
  TouchGameContext g;
  g.player_pos = pos;
  // Each pair is the straight speed and the per-axis diagonal speed: 4 / √2 = 2.828, so a diagonal
  // step is also 4 long.
  g.speed = {4, 2.828427f};
  g.focus_speed = {2, 1.4142135f};
  return g;
}

// Searches the whole layout without looking at visibility, so tests can aim a finger at a control
// that is hidden or not offered on the current screen.
Vec2 centre_of(const TouchInput& t, K kind) {
  for (const auto& c : current_controls(t)) {
    if (c.kind == kind) {
      const TouchRect r = touch_control_rect(t, c);
      return {r.x, r.y};
    }
  }
  // ADD_FAILURE records the failure and carries on; the ASSERT macros return without a value and
  // would not compile in a function that returns a Vec2.
  ADD_FAILURE() << "no control";
  return {};
}

void down(TouchInput& t, std::uint64_t id, Vec2 p) { handle_touch_event(t, id, TouchPhase::Start, p.x, p.y); }
void move(TouchInput& t, std::uint64_t id, Vec2 p) { handle_touch_event(t, id, TouchPhase::Move, p.x, p.y); }
// The release reports the corner (0, 0), not the finger's last place. The menu test still expects
// a short tap, so the End position must not count as movement.
void up(TouchInput& t, std::uint64_t id) { handle_touch_event(t, id, TouchPhase::End, 0, 0); }

std::vector<std::uint16_t> frames(TouchInput& t, int n) {
  std::vector<std::uint16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(touch_frame_bits(t));
  return out;
}

}  // namespace

TEST(TouchInput, ATapBetweenFramesIsDeliveredOnce) {
  TouchInput t = screen();
  set_game_context(t, playing());
  const Vec2 shot = centre_of(t, K::Shot);
  down(t, 1, shot);
  up(t, 1);
  EXPECT_EQ(frames(t, 3), (std::vector<std::uint16_t>{1, 0, 0}));

  // Held across a frame: the game saw it, the release queues nothing.
  down(t, 2, shot);
  EXPECT_EQ(touch_frame_bits(t), 1);
  up(t, 2);
  EXPECT_EQ(frames(t, 2), (std::vector<std::uint16_t>{0, 0}));

  // Three quick taps reach the game as press, release, press, …
  for (std::uint64_t id = 3; id < 6; ++id) {
    down(t, id, shot);
    up(t, id);
  }
  // Each tap takes two frames, one pressed and one released, so three taps need six; without the
  // zeros between them the game would see one long press.
  EXPECT_EQ(frames(t, 6), (std::vector<std::uint16_t>{1, 0, 1, 0, 1, 0}));
}

TEST(TouchInput, TheTapQueueHoldsFour) {
  TouchInput t = screen();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue_tap(t, 8));
  EXPECT_FALSE(queue_tap(t, 8));
  EXPECT_TRUE(taps_pending(t));
}

TEST(TouchInput, DragFollowsTheFingerAtTheStraightSpeed) {
  TouchInput t = screen(TouchMoveMode::Drag);
  Vec2 player{192, 384};
  set_game_context(t, playing(player));
  Vec2 finger{100, 240};
  down(t, 7, finger);
  // The game moves the player with the step of the frame before (one frame behind the input).
  std::vector<std::uint16_t> bits;
  // Holds the step for one more pass of the loop: frame 1 presses right, yet frame 2 is still told
  // the player is at 192, and only frame 3 is told 196.
  Vec2 pending_step{};
  for (int i = 0; i < 6; ++i) {
    set_game_context(t, playing(player));
    bits.push_back(touch_frame_bits(t));
    player.x += pending_step.x;
    pending_step = t.last_step;
    finger.x += 4;
    move(t, 7, finger);
  }
  EXPECT_EQ(bits, (std::vector<std::uint16_t>{0, 128, 128, 128, 128, 128}));

  // Half a step away is a tie, which "none" wins.
  TouchInput tie = screen(TouchMoveMode::Drag);
  set_game_context(tie, playing());
  down(tie, 1, {100, 240});
  touch_frame_bits(tie);
  // With a speed of 4, standing still leaves the player 2 pixels short and a step right leaves it
  // 2 pixels past, so both are equally near.
  move(tie, 1, {102, 240});
  EXPECT_EQ(touch_frame_bits(tie), 0);
}

TEST(TouchInput, DragTargetsStayInsideThePlayField) {
  TouchInput t = screen(TouchMoveMode::Drag);
  set_game_context(t, playing({370, 20}));
  down(t, 1, {100, 240});
  touch_frame_bits(t);
  move(t, 1, {300, 0});
  EXPECT_EQ(touch_frame_bits(t), 144);  // up and right, toward the corner
  // The finger moved by (200, -240), which would take the target from (370, 20) to (570, -220); it
  // is clamped to the field's corner.
  EXPECT_EQ(t.drag_target, (Vec2{376, 16}));
  move(t, 1, {-300, 479});
  touch_frame_bits(t);
  // The second drag adds (-600, 479) and starts from a target inside the field: 16 + 479 = 495 is
  // cut to 432. Had the overshoot of the first drag been kept, y would be -220 + 479 = 259 and the
  // bottom limit would not be reached.
  EXPECT_EQ(t.drag_target, (Vec2{8, 432}));
}

TEST(TouchInput, TheFloatingStickFollowsBeyondItsLeash) {
  TouchInput t = screen(TouchMoveMode::Stick);
  set_game_context(t, playing());
  const Vec2 start{100, 240};
  down(t, 1, start);
  move(t, 1, {start.x + 20 * kMm, start.y});
  EXPECT_EQ(touch_frame_bits(t), 128);
  // The anchor trails the finger by 12 mm at most: after a 20 mm move it has been pulled 20 - 12 =
  // 8 mm along.
  EXPECT_NEAR(t.touches[0].anchor.x, start.x + 8 * kMm, 1e-3);
  // Back within 3.6 mm of the anchor: no direction.
  move(t, 1, {t.touches[0].anchor.x - 3.5f * kMm, start.y});
  EXPECT_EQ(touch_frame_bits(t), 0);
  move(t, 1, {t.touches[0].anchor.x, start.y - 5 * kMm});
  EXPECT_EQ(touch_frame_bits(t), 16);
}

TEST(TouchInput, AHiddenFixedStickCannotBeTouched) {
  TouchInput t = screen(TouchMoveMode::Fixed);
  // Only the landscape list is edited, because a 640 × 480 area is wider than tall and that list
  // is the one in use.
  for (auto& c : t.layout.landscape) {
    if (c.kind == K::Stick) c.visible = false;
  }
  set_game_context(t, playing());
  down(t, 1, centre_of(t, K::Stick));
  EXPECT_TRUE(t.touches.empty());
  EXPECT_EQ(touch_frame_bits(t), 0);

  // Shown, it steers from its own centre.
  TouchInput shown = screen(TouchMoveMode::Fixed);
  set_game_context(shown, playing());
  const Vec2 c = centre_of(shown, K::Stick);
  down(shown, 1, {c.x - 10 * kMm, c.y});
  EXPECT_EQ(touch_frame_bits(shown), 64);
  EXPECT_FALSE(touch_rects(shown).marker->radius <= 0);
}

TEST(TouchInput, MenusTakeShortTapsAsOkAndSwipesAsSteps) {
  TouchInput t = screen(TouchMoveMode::Drag);
  set_game_context(t, std::nullopt);
  down(t, 1, {100, 240});
  move(t, 1, {100 + 2.9f * kMm, 240});
  up(t, 1);
  EXPECT_EQ(frames(t, 2), (std::vector<std::uint16_t>{1, 0}));

  down(t, 2, {100, 240});
  move(t, 2, {100 + 13 * kMm, 240});
  // The 13 mm swipe gives two steps with a released frame after each, so the menu sees two presses
  // and not one held direction.
  EXPECT_EQ(frames(t, 4), (std::vector<std::uint16_t>{128, 0, 128, 0}));
  up(t, 2);
  EXPECT_EQ(touch_frame_bits(t), 0);  // a long swipe is no OK

  // Focus, skip and auto are not shown in menus and cannot be touched.
  for (const auto& r : touch_controls_for_screen(t)) {
    EXPECT_NE(r.kind, K::Focus);
    EXPECT_NE(r.kind, K::Skip);
    EXPECT_NE(r.kind, K::Auto);
  }
  down(t, 3, centre_of(t, K::Focus));
  EXPECT_TRUE(t.touches.empty());
}

TEST(TouchInput, ASecondMovementFingerIsIgnored) {
  TouchInput t = screen();
  set_game_context(t, playing());
  down(t, 1, {100, 240});
  down(t, 2, {200, 300});
  down(t, 1, {150, 240});  // an id already down
  EXPECT_EQ(t.touches.size(), 1u);
  up(t, 99);  // unknown: nothing
  EXPECT_EQ(t.touches.size(), 1u);
}

TEST(TouchInput, FocusLossReleasesAtOnceAndQueuesNothing) {
  TouchInput t = screen();
  set_game_context(t, playing());
  down(t, 1, centre_of(t, K::Bomb));
  suspend_touch(t, true);
  // The finger went down and no frame has run, so an ordinary release would queue a tap.
  // Suspending must drop that press, and the late release of finger 1 must not bring it back.
  EXPECT_EQ(touch_frame_bits(t), 0);
  suspend_touch(t, false);
  up(t, 1);
  EXPECT_EQ(frames(t, 2), (std::vector<std::uint16_t>{0, 0}));
}

TEST(TouchInput, OrientationFollowsTheSafeArea) {
  TouchInput t = screen();
  set_screen_geometry(t, {800, 400}, {250, 0}, {300, 400}, 1, 300);
  const auto& portrait = default_touch_layout().portrait;
  // The screen is 800 wide and 400 high, but the usable area is 300 by 400, so the area and not
  // the screen picks portrait. Addresses are compared to show that the layout's own list is
  // returned.
  EXPECT_EQ(&current_controls(t), &t.layout.portrait);
  const TouchRect shot = touch_control_rect(t, portrait[2]);
  EXPECT_FLOAT_EQ(shot.x, 250 + 0.84f * 300);
}

TEST(TouchInput, ControlsArePlacedInsideTheArea) {
  TouchInput t = screen();
  TouchControl c{1.0f, 0.0f, 10, 10, 1, K::Shot, true};
  TouchRect r = touch_control_rect(t, c);
  // Button sizes are in millimetres and positions name the centre, so a 10 mm button asked for at
  // the right edge is pulled in by half its width, 5 mm.
  EXPECT_FLOAT_EQ(r.x, 640 - 5 * kMm);
  EXPECT_FLOAT_EQ(r.y, 5 * kMm);
  // Wider than the area: centred.
  c.w = 200;
  EXPECT_FLOAT_EQ(touch_control_rect(t, c).x, 320);
  // A negative size swaps the clamp bounds; the control is still placed.
  c.w = -5;
  r = touch_control_rect(t, c);
  EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
  EXPECT_LE(r.x, 640 + 2.5f * kMm);
  // The move area is cut at the screen edges.
  TouchControl area{0.9f, 0.5f, 0.4f, 1.2f, 1, K::Move, true};
  r = touch_control_rect(t, area);
  // The move area's sizes are fractions, unlike a button's: centre 0.9 and width 0.4 span 0.7 to
  // 1.1, cut at 1.0. That leaves a centre of 0.85 (544 pixels) and a half width of 0.15 (96
  // pixels).
  EXPECT_FLOAT_EQ(r.x, (0.7f + 1.0f) / 2 * 640);
  EXPECT_FLOAT_EQ(r.hw, 0.3f * 640 / 2);
  EXPECT_FLOAT_EQ(r.hh, 240);
}

TEST(TouchInput, TheMouseIsOneFinger) {
  TouchInput t = screen();
  set_game_context(t, playing());
  const Vec2 bomb = centre_of(t, K::Bomb);
  // The press itself carries no coordinates and lands where the pointer was last tracked, so the
  // move has to come first.
  track_pointer_move(t, bomb.x, bomb.y);
  set_touch_active(t, true);
  set_touch_active(t, true);  // no change: nothing
  EXPECT_EQ(touch_frame_bits(t), 2);
  set_touch_active(t, false);
  EXPECT_TRUE(t.touches.empty());
}

TEST(TouchInput, ButtonsTheirTogglesAndTheOverlayFrame) {
  TouchInput t = screen();
  t.focus_toggle = true;
  set_game_context(t, playing());
  down(t, 1, centre_of(t, K::Focus));
  up(t, 1);
  EXPECT_EQ(touch_frame_bits(t) & 4, 4);  // latched
  down(t, 2, centre_of(t, K::Auto));
  up(t, 2);
  EXPECT_TRUE(t.autofire);
  down(t, 3, centre_of(t, K::Menu));
  EXPECT_TRUE(take_menu_request(t));
  // Taking the request clears it, so one touch of the button opens the menu once.
  EXPECT_FALSE(take_menu_request(t));
  touch_frame_bits(t);
  const TouchOverlayFrame f = touch_rects(t);
  EXPECT_EQ(f.label_mode, 1);
  for (const auto& c : f.controls) {
    if (c.rect.kind == K::Auto || c.rect.kind == K::Focus || c.rect.kind == K::Shot || c.rect.kind == K::Menu) {
      // No finger is on Shot, Auto or Focus here: autofire and the latch light them, while Menu is
      // still held by finger 3.
      EXPECT_TRUE(c.lit) << static_cast<int>(c.rect.kind);
    }
    if (c.rect.kind == K::Bomb) {
      EXPECT_FALSE(c.lit);
    }
    EXPECT_NE(c.rect.kind, K::Stick);  // hidden in play with the floating stick
  }
  EXPECT_FALSE(f.marker);
}

TEST(TouchInput, DirectionSectors) {
  struct Case {
    Vec2 v;
    std::uint16_t bits;
  } cases[] = {{{1, 0}, 128},  {{1, 0.41f}, 128}, {{1, 1}, 160}, {{0, 1}, 32},  {{-1, 1}, 96},
               {{-1, 0}, 64},  {{-1, -1}, 80},   {{0, -1}, 16}, {{1, -1}, 144}, {{1, -0.41f}, 128}};
  for (const auto& c : cases) EXPECT_EQ(touch_direction_bits(c.v), c.bits) << c.v.x << "," << c.v.y;
}

TEST(TouchInput, TakesItsSettingsFromTheConfiguration) {
  PortConfig c = new_config();
  c.touch_move = 0;
  c.touch_focus = 1;
  c.touch_autofire = false;
  c.touch_mouse = true;
  c.touch_opacity = 0.25f;
  const TouchInput t = new_touch_input(c);
  EXPECT_EQ(t.move_mode, TouchMoveMode::Drag);
  EXPECT_TRUE(t.focus_toggle);
  EXPECT_FALSE(t.autofire);
  EXPECT_TRUE(t.mouse_as_touch);
  EXPECT_FLOAT_EQ(t.opacity, 0.25f);
  EXPECT_FLOAT_EQ(t.px_per_mm, kPixelsPerMm);
}
