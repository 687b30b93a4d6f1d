#pragma once
// The on-screen touch controls as game input: fingers (or the mouse as one finger) hit the
// controls of the layout, held buttons and movement become the game key bits of each logic
// frame, and presses too short for any frame to see are queued as taps. Positions are in the
// window's physical pixels; the play field's are the game's own units.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "yvex_app/input/touch.hpp"

namespace yvex {

struct PortConfig;

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

inline constexpr std::uint8_t kMovementFinger = 255;
inline constexpr std::uint64_t kMouseTouchId = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::size_t kMaxTouchTaps = 4;
// Fingers followed at once; further ones are ignored (a flood of ids cannot grow the list).
inline constexpr std::size_t kMaxTouches = 16;
// 160 pixels per inch at scale factor 1.
inline constexpr float kPixelsPerMm = 6.2992125f;

struct ActiveTouch {
  std::uint64_t id = 0;
  Vec2 start, pos, last, anchor;
  float travel = 0;
  std::uint8_t kind = kMovementFinger;  // a TouchControlKind, or kMovementFinger
  bool seen = false;
};

struct TouchRect {
  float x = 0, y = 0;    // centre
  float hw = 0, hh = 0;  // half extents (the radius for round controls)
  float opacity = 1;
  TouchControlKind kind = TouchControlKind::Move;
  bool operator==(const TouchRect&) const = default;
};

enum class TouchPhase : std::uint8_t { Start = 0, Move = 1, End = 2, Cancel = 3 };
enum class TouchMoveMode : std::uint8_t { Drag = 0, Stick = 1, Fixed = 2 };

// What the game tells the touch input before each logic step while a stage is played.
struct TouchGameContext {
  bool controllable = true;
  bool can_shoot = true;
  Vec2 player_pos;
  Vec2 speed;        // straight, diagonal, per frame
  Vec2 focus_speed;  // the same while focused
  Vec2 speed_scale{1, 1};
};

// A fixed queue of pending tap bits, oldest first.
struct TapQueue {
  std::array<std::uint16_t, kMaxTouchTaps> bits{};
  std::uint8_t count = 0;
};

struct TouchInput {
  TouchLayout layout;
  float sensitivity = 1;
  float opacity = 0.5f;
  bool mouse_as_touch = false;
  bool left_side = false;
  bool focus_toggle = false;
  bool autofire_setting = true;
  std::uint8_t overlay_mode = 0;  // 0 auto, 1 on, 2 off
  TouchMoveMode move_mode = TouchMoveMode::Stick;
  std::vector<ActiveTouch> touches;
  TapQueue taps;
  Vec2 window_size{640, 480};
  Vec2 area_origin;
  Vec2 area_size{640, 480};
  Vec2 prev_player;
  Vec2 last_step;
  Vec2 drag_carry;
  Vec2 swipe_accum;
  Vec2 pointer;
  bool tracking = false;
  Vec2 drag_target;
  bool in_play = false;
  bool controllable = false;
  bool can_shoot = false;
  Vec2 player_pos;
  Vec2 speed, focus_speed, speed_scale;
  float px_per_mm = kPixelsPerMm;
  float picture_scale = 0;
  std::uint16_t held_bits = 0;
  bool autofire = true;
  bool focus_latched = false;
  bool tap_sent = false;
  bool mouse_down = false;
  bool menu_requested = false;
  bool suspended = false;
};

struct TouchMarker {
  Vec2 base, knob;
  float radius = 0;
};

// What the touch overlay paints this redraw.
struct TouchOverlayFrame {
  struct Control {
    TouchRect rect;
    bool lit = false;
  };
  std::vector<Control> controls;
  std::optional<TouchMarker> marker;
  float opacity = 1;
  bool autofire = false;
  std::uint8_t label_mode = 0;  // 0 menus, 1 play, 2 play while a dialogue holds the shot button
};

TouchInput new_touch_input(const PortConfig& config);
TouchInput new_touch_input(TouchLayout layout);

void set_screen_geometry(TouchInput& t, Vec2 window, Vec2 area_origin, Vec2 area_size, float scale_factor,
                         float picture_width);
// None: not in a stage (menus and screens).
void set_game_context(TouchInput& t, const std::optional<TouchGameContext>& game);
void suspend_touch(TouchInput& t, bool suspended);
void handle_touch_event(TouchInput& t, std::uint64_t id, TouchPhase phase, float x, float y);
void track_pointer_move(TouchInput& t, float x, float y);
void set_touch_active(TouchInput& t, bool pressed);

// The controls of the layout's current orientation.
const std::vector<TouchControl>& current_controls(const TouchInput& t);
TouchRect touch_control_rect(const TouchInput& t, const TouchControl& control);
// The controls live now, placed, in layout order.
std::vector<TouchRect> touch_controls_for_screen(const TouchInput& t);
std::uint16_t touch_frame_bits(TouchInput& t);
TouchOverlayFrame touch_rects(const TouchInput& t);
bool take_menu_request(TouchInput& t);

// Appends a tap unless four are waiting; answers whether it was queued.
bool queue_tap(TouchInput& t, std::uint16_t bits);
// Taps still to deliver (waiting, or one delivered in the previous frame).
bool taps_pending(const TouchInput& t);
// The game key bits that a held control of the kind gives (focus only in hold mode).
std::uint16_t touch_kind_bits(TouchControlKind kind, bool focus_toggle);
// Direction bits of a vector (y downward) by 45° sectors.
std::uint16_t touch_direction_bits(Vec2 v);

}  // namespace yvex
