/*
 * Turns touch and mouse events into the button bits of each frame. Events only update the list of
 * active fingers, the latches and a queue of taps; touch_frame_bits then reads that state once per
 * frame, adds the movement for the chosen mode and lets out queued taps. Screen geometry and game
 * context must be set beforehand, because sizes, hit areas and steps derive from them. The drawing
 * functions use the same control rectangles as the hit tests, so what is shown matches what
 * reacts.
 */
#include "yvex_app/input/touch_input.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_app/settings/settings.hpp"

namespace yvex {
namespace {

using K = TouchControlKind;

// Limits for the predicted player position and the drag target, so dragging past the edge does not
// build up distance that must be dragged back.
constexpr float kFieldMinX = 8, kFieldMaxX = 376, kFieldMinY = 16, kFieldMaxY = 432;
constexpr float kStickLeashMm = 12;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Vec2 clamp_to_field(Vec2 p) {
  return {std::clamp(p.x, kFieldMinX, kFieldMaxX), std::clamp(p.y, kFieldMinY, kFieldMaxY)};
}

// A clamp whose bounds may come in either order (a control of negative size swaps them).
float clamp_between(float v, float a, float b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

bool landscape(const TouchInput& t) { return t.area_size.x >= t.area_size.y; }

// Only one of Move and Stick is live at a time: Stick in Fixed mode, Move in the others. Menus
// also hide Focus, Skip and Auto.
bool hidden(const TouchInput& t, K kind) {
  const bool fixed = t.move_mode == TouchMoveMode::Fixed;
  if (t.in_play) return fixed ? kind == K::Move : kind == K::Stick;
  if (kind == K::Focus || kind == K::Skip || kind == K::Auto) return true;
  return fixed ? kind == K::Move : kind == K::Stick;
}

// Depends on the enum order: Shot and every kind after it count as buttons, so a new movement kind
// has to come before Shot.
bool is_button(K kind) { return static_cast<std::uint8_t>(kind) >= static_cast<std::uint8_t>(K::Shot); }

// Calls f(control, rect) for each live control in layout order until f answers true.
template <class F>
void for_each_live(const TouchInput& t, F&& f) {
  for (const auto& c : current_controls(t)) {
    if (!c.visible || hidden(t, c.kind)) continue;
    if (f(c, touch_control_rect(t, c))) return;
  }
}

ActiveTouch* find_touch(TouchInput& t, std::uint64_t id) {
  for (auto& a : t.touches) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// touch_start refuses a second movement finger, so the first match is the only one.
ActiveTouch* movement_finger(TouchInput& t) {
  for (auto& a : t.touches) {
    if (a.kind == kMovementFinger) return &a;
  }
  return nullptr;
}
const ActiveTouch* movement_finger(const TouchInput& t) { return movement_finger(const_cast<TouchInput&>(t)); }

std::optional<TouchRect> fixed_stick(const TouchInput& t) {
  for (const auto& c : current_controls(t)) {
    if (c.kind == K::Stick) return touch_control_rect(t, c);
  }
  return std::nullopt;
}

void clear_taps(TouchInput& t) { t.taps.count = 0; }

// Fingers stay down across the reset, but their last position moves up to the current one. Without
// that, travel made in a menu would move the player when play begins.
void reset_drag(TouchInput& t) {
  t.tracking = false;
  t.drag_carry = {};
  t.swipe_accum = {};
  clear_taps(t);
  for (auto& a : t.touches) a.last = a.pos;
}

void touch_start(TouchInput& t, std::uint64_t id, Vec2 p) {
  if (t.suspended || find_touch(t, id) || t.touches.size() >= kMaxTouches) return;
  std::optional<K> button;
  for_each_live(t, [&](const TouchControl& c, const TouchRect& r) {
    // Buttons react a little outside their drawn circle, up to 1.2 times the radius. Where such
    // circles overlap, the first control in layout order wins.
    if (!is_button(c.kind) || length(p - Vec2{r.x, r.y}) > 1.2f * r.hw) return false;
    button = c.kind;
    return true;
  });
  ActiveTouch a{id, p, p, p, p, 0, kMovementFinger, false};
  if (button) {
    a.kind = static_cast<std::uint8_t>(*button);
    // Focus, Auto and Menu act on the press itself, not per frame, so holding them does not flip
    // the state again.
    if (*button == K::Focus && t.focus_toggle) t.focus_latched = !t.focus_latched;
    if (*button == K::Auto) t.autofire = !t.autofire;
    if (*button == K::Menu) t.menu_requested = true;
    t.touches.push_back(a);
    return;
  }
  bool movement = false;
  for_each_live(t, [&](const TouchControl& c, const TouchRect& r) {
    const Vec2 d = p - Vec2{r.x, r.y};
    if (c.kind == K::Stick) movement = length(d) <= 1.5f * r.hw;
    if (c.kind == K::Move) movement = std::fabs(d.x) <= r.hw && std::fabs(d.y) <= r.hh;
    return movement;
  });
  // A finger that hits nothing, or would be a second movement finger, is not stored; its later
  // moves and its release then find no entry and do nothing.
  if (!movement || movement_finger(t)) return;
  t.swipe_accum = {};
  t.touches.push_back(a);
}

void touch_move(TouchInput& t, std::uint64_t id, Vec2 p) {
  ActiveTouch* a = find_touch(t, id);
  if (!a) return;
  a->pos = p;
  // Keeps the greatest distance from the start, so a finger that swipes out and comes back does
  // not count as a tap on release.
  a->travel = std::max(a->travel, length(a->pos - a->start));
}

void touch_end(TouchInput& t, std::uint64_t id, bool cancel) {
  auto it = std::find_if(t.touches.begin(), t.touches.end(), [id](const ActiveTouch& a) { return a.id == id; });
  if (it == t.touches.end()) return;
  // Copied because the erase below invalidates the iterator.
  const ActiveTouch a = *it;
  t.touches.erase(it);
  if (a.kind == kMovementFinger) {
    if (cancel) {
      t.tracking = false;
      return;
    }
    // Saves the movement since the last frame read this finger, so the end of a quick flick still
    // reaches drag_movement.
    t.drag_carry = a.pos - a.last;
    if (!t.in_play && a.travel < 3 * t.px_per_mm) queue_tap(t, 1);
    return;
  }
  // No frame ran while this button was down, so its bits were never sent. Queueing them as a tap
  // keeps a very short press from being lost.
  if (!a.seen) {
    const std::uint16_t bits = touch_kind_bits(static_cast<K>(a.kind), t.focus_toggle);
    if (bits) queue_tap(t, bits);
  }
}

struct Steps {
  float sx, sy, dx, dy;
};

// Moves a target with the finger and picks the one of nine possible steps that brings the player
// nearest to it. Since a frame can only move by fixed steps, the target remembers the distance
// still to cover.
std::uint16_t drag_movement(TouchInput& t, const Steps& s, Vec2 old_prev, Vec2 old_step) {
  // The carry and the finger's movement are used up before the controllable check, so dragging
  // while the player cannot be controlled is discarded, not saved for later.
  const Vec2 carry = t.drag_carry;
  t.drag_carry = {};
  ActiveTouch* f = movement_finger(t);
  Vec2 delta;
  if (f) {
    delta = f->pos - f->last;
    f->last = f->pos;
  }
  if (!t.controllable) {
    t.tracking = false;
    return 0;
  }
  if (!f && !t.tracking && carry == Vec2{}) return 0;
  // Without a known picture width, the scale comes from fitting 640 by 480 into the area. For 1280
  // by 720 it is 1.5, so at sensitivity 1 a drag of 30 pixels moves the target 20 units.
  const float scale = t.picture_scale > 0 ? t.picture_scale : std::min(t.area_size.x / 640, t.area_size.y / 480);
  const float k = t.sensitivity / scale;
  const Vec2 p = t.player_pos;
  // Counts last frame's step as already made, so the same distance is not asked for twice.
  const Vec2 c = clamp_to_field(p + old_step);
  Vec2 base = c;
  const float moved = std::max(std::fabs(p.x - old_prev.x), std::fabs(p.y - old_prev.y));
  // The target survives while the player moves normally; a jump (a respawn) resets it.
  if (t.tracking && moved <= 3 * std::max({s.sx, s.sy, 1.0f})) base = t.drag_target;
  const Vec2 target = clamp_to_field(base + (delta + carry) * k);
  const Vec2 d = target - c;
  // Diagonal codes are the sum of two straight ones, such as 160 for 128 and 32. With d = (5, 1),
  // straight steps of 4 and diagonal steps of 3, the squared errors are 26 for standing still, 2
  // for right and 8 for the diagonal, so the result is 128.
  const struct {
    Vec2 step;
    std::uint16_t bits;
  } candidates[] = {
      {{0, 0}, 0},          {{s.sx, 0}, 128},      {{-s.sx, 0}, 64},     {{0, s.sy}, 32},   {{0, -s.sy}, 16},
      {{s.dx, s.dy}, 160},  {{-s.dx, s.dy}, 96},   {{s.dx, -s.dy}, 144}, {{-s.dx, -s.dy}, 80},
  };
  std::size_t best = 0;
  float best_d2 = 0;
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    const Vec2 e = d - candidates[i].step;
    const float d2 = e.x * e.x + e.y * e.y;
    // The strict comparison keeps the earlier entry on a tie, so standing still is preferred to an
    // equally good step.
    if (i == 0 || d2 < best_d2) {
      best = i;
      best_d2 = d2;
    }
  }
  // After the finger lifts, tracking goes on until standing still is the best choice, which lets
  // the player finish the way to the target.
  t.tracking = f != nullptr || best != 0;
  t.drag_target = target;
  t.last_step = candidates[best].step;
  return candidates[best].bits;
}

std::uint16_t floating_stick(TouchInput& t, bool follow) {
  ActiveTouch* f = movement_finger(t);
  if (!f) return 0;
  const float leash = kStickLeashMm * t.px_per_mm;
  Vec2 v = f->pos - f->anchor;
  const float len = length(v);
  // Pulls the anchor along so it stays within the leash, and turning back responds at once. At 10
  // pixels per millimetre the leash is 120, so a finger 150 away drags the anchor 30 towards
  // itself.
  if (follow && len > leash) {
    f->anchor = f->anchor + v * ((len - leash) / len);
    v = v * (leash / len);
  }
  // Dead zone of 30 percent of the leash, 36 pixels in the same example.
  if (length(v) < 0.3f * leash) return 0;
  return touch_direction_bits(v);
}

std::uint16_t fixed_stick_movement(TouchInput& t) {
  const ActiveTouch* f = movement_finger(t);
  const auto stick = fixed_stick(t);
  if (!f || !stick) return 0;
  // Measured from the drawn centre, not from where the finger landed, so a press off centre
  // already gives a direction.
  const Vec2 v = f->pos - Vec2{stick->x, stick->y};
  if (length(v) < 0.3f * stick->hw) return 0;
  return touch_direction_bits(v);
}

void menu_swipes(TouchInput& t) {
  ActiveTouch* f = movement_finger(t);
  if (!f) return;
  t.swipe_accum = t.swipe_accum + (f->pos - f->last);
  f->last = f->pos;
  const float step = 6 * t.px_per_mm;
  // Written this way round so that a zero or NaN step also leaves; a zero step would never use up
  // the swipe.
  if (!(step > 0)) return;
  Vec2& acc = t.swipe_accum;
  // Each pass uses up one step, so the loop ends; a huge swipe is cut to what the queue holds.
  for (int guard = 0; guard < 64; ++guard) {
    // The longer axis goes first, and the remainder stays for later frames. A swipe of 14 mm to
    // the right gives two taps of 128 and keeps 2 mm.
    if (std::fabs(acc.x) >= step && std::fabs(acc.x) >= std::fabs(acc.y)) {
      queue_tap(t, acc.x > 0 ? 128 : 64);
      acc.x += acc.x > 0 ? -step : step;
    } else if (std::fabs(acc.y) >= step) {
      queue_tap(t, acc.y > 0 ? 32 : 16);
      acc.y += acc.y > 0 ? -step : step;
    } else {
      return;
    }
  }
  acc = {};
}

std::uint16_t menu_movement(TouchInput& t) {
  switch (t.move_mode) {
    case TouchMoveMode::Fixed:
      return fixed_stick_movement(t);
    case TouchMoveMode::Stick:
      return floating_stick(t, false);
    case TouchMoveMode::Drag:
      menu_swipes(t);
      return 0;
  }
  return 0;
}

std::uint16_t play_movement(TouchInput& t, const Steps& s, Vec2 old_prev, Vec2 old_step) {
  switch (t.move_mode) {
    case TouchMoveMode::Drag:
      return drag_movement(t, s, old_prev, old_step);
    case TouchMoveMode::Stick:
      return floating_stick(t, true);
    case TouchMoveMode::Fixed:
      return fixed_stick_movement(t);
  }
  return 0;
}

}  // namespace

TouchInput new_touch_input(TouchLayout layout) {
  TouchInput t;
  t.layout = std::move(layout);
  t.touches.reserve(kMaxTouches);
  return t;
}

TouchInput new_touch_input(const PortConfig& c) {
  TouchInput t = new_touch_input(c.touch_layout);
  t.sensitivity = c.touch_sens;
  t.opacity = c.touch_opacity;
  t.mouse_as_touch = c.touch_mouse;
  t.left_side = c.touch_side == 1;
  t.focus_toggle = c.touch_focus == 1;
  t.autofire_setting = c.touch_autofire;
  t.autofire = c.touch_autofire;
  t.overlay_mode = c.touch;
  // Caps the stored number at 2 so the cast cannot give a value beyond that.
  t.move_mode = static_cast<TouchMoveMode>(std::min<std::uint8_t>(c.touch_move, 2));
  return t;
}

void set_screen_geometry(TouchInput& t, Vec2 window, Vec2 origin, Vec2 size, float scale_factor, float picture_width) {
  t.window_size = window;
  t.area_origin = origin;
  t.area_size = size;
  t.px_per_mm = scale_factor * kPixelsPerMm;
  t.picture_scale = picture_width / 640;
}

void set_game_context(TouchInput& t, const std::optional<TouchGameContext>& g) {
  // Must run before in_play is updated, since the comparison needs the old value. It fires on both
  // entering and leaving play.
  if (t.in_play != g.has_value()) reset_drag(t);
  t.in_play = g.has_value();
  // Without a game the other fields keep their old values; the code that reads them checks in_play
  // first.
  if (!g) return;
  t.controllable = g->controllable;
  t.can_shoot = g->can_shoot;
  t.player_pos = g->player_pos;
  t.speed = g->speed;
  t.focus_speed = g->focus_speed;
  t.speed_scale = g->speed_scale;
}

void suspend_touch(TouchInput& t, bool suspended) {
  t.suspended = suspended;
  if (!suspended) return;
  // Fingers still on the screen are forgotten and must be lifted and pressed again after resuming.
  // The focus latch and autofire are left as they are.
  t.touches.clear();
  clear_taps(t);
  t.tap_sent = false;
  t.tracking = false;
  t.mouse_down = false;
  t.menu_requested = false;
  t.drag_carry = {};
  t.swipe_accum = {};
}

void handle_touch_event(TouchInput& t, std::uint64_t id, TouchPhase phase, float x, float y) {
  switch (phase) {
    case TouchPhase::Start:
      return touch_start(t, id, {x, y});
    case TouchPhase::Move:
      return touch_move(t, id, {x, y});
    case TouchPhase::End:
      return touch_end(t, id, false);
    case TouchPhase::Cancel:
      return touch_end(t, id, true);
  }
}

void track_pointer_move(TouchInput& t, float x, float y) {
  // Recorded even with no button down, because set_touch_active starts the touch at this position.
  t.pointer = {x, y};
  if (t.mouse_down) touch_move(t, kMouseTouchId, t.pointer);
}

void set_touch_active(TouchInput& t, bool pressed) {
  // Ignores a repeated state. This also covers a mouse release after suspend_touch, which has
  // already cleared mouse_down.
  if (pressed == t.mouse_down) return;
  t.mouse_down = pressed;
  handle_touch_event(t, kMouseTouchId, pressed ? TouchPhase::Start : TouchPhase::End, t.pointer.x, t.pointer.y);
}

const std::vector<TouchControl>& current_controls(const TouchInput& t) {
  return landscape(t) ? t.layout.landscape : t.layout.portrait;
}

TouchRect touch_control_rect(const TouchInput& t, const TouchControl& c) {
  const float ax = t.area_origin.x, ay = t.area_origin.y, aw = t.area_size.x, ah = t.area_size.y;
  if (c.kind == K::Move) {
    // Move is clipped to the area before its centre is taken. The landscape default, x 0.3 and
    // width 0.6, spans 0 to 0.6, so an area 1000 wide gives centre 300 and half width 300.
    const float left = std::max(c.x - c.w / 2, 0.0f), right = std::min(c.x + c.w / 2, 1.0f);
    const float top = std::max(c.y - c.h / 2, 0.0f), bottom = std::min(c.y + c.h / 2, 1.0f);
    return {ax + (left + right) / 2 * aw, ay + (top + bottom) / 2 * ah, std::max(right - left, 0.0f) * aw / 2,
            std::max(bottom - top, 0.0f) * ah / 2, c.opacity, c.kind};
  }
  // The other controls are circles with w as the diameter in millimetres; h is not used.
  const float r = c.w * t.px_per_mm * 0.5f;
  // Shifts the centre inwards so the whole circle fits, or centres it when the circle is as wide
  // as the area or wider.
  const float cx = 2 * r >= aw ? ax + aw / 2 : clamp_between(c.x * aw + ax, ax + r, ax + aw - r);
  const float cy = 2 * r >= ah ? ay + ah / 2 : clamp_between(c.y * ah + ay, ay + r, ay + ah - r);
  return {cx, cy, r, r, c.opacity, c.kind};
}

std::vector<TouchRect> touch_controls_for_screen(const TouchInput& t) {
  std::vector<TouchRect> out;
  for_each_live(t, [&](const TouchControl&, const TouchRect& r) {
    out.push_back(r);
    return false;
  });
  return out;
}

// Call once per frame: it marks touches as seen, consumes finger movement and takes a tap from the
// queue, so a second call would give different bits.
std::uint16_t touch_frame_bits(TouchInput& t) {
  if (t.suspended) {
    t.held_bits = 0;
    return 0;
  }
  std::uint16_t b = 0;
  for (auto& a : t.touches) {
    a.seen = true;
    if (a.kind != kMovementFinger) b = static_cast<std::uint16_t>(b | touch_kind_bits(static_cast<K>(a.kind), t.focus_toggle));
  }
  if (t.in_play) {
    if (t.can_shoot && t.autofire) b |= 1;
    // The latched focus bit has to be set before the speed is chosen below, or drag steps would be
    // worked out with the wrong speed.
    if (t.focus_toggle && t.focus_latched) b |= 4;
    const Vec2 s = (b & 4) ? t.focus_speed : t.speed;
    // The x part of a speed is the straight step and the y part the diagonal one; speed_scale then
    // adjusts each screen axis.
    const Steps steps{t.speed_scale.x * s.x, t.speed_scale.y * s.x, t.speed_scale.x * s.y, t.speed_scale.y * s.y};
    // Both are saved before being overwritten. Clearing last_step means only a step chosen by
    // drag_movement in this frame carries over to the next.
    const Vec2 old_prev = t.prev_player, old_step = t.last_step;
    t.prev_player = t.player_pos;
    t.last_step = {};
    b = static_cast<std::uint16_t>(b | play_movement(t, steps, old_prev, old_step));
  } else {
    b = static_cast<std::uint16_t>(b | menu_movement(t));
  }
  // Leaves one frame without a queued tap after each one sent, so equal taps show up as separate
  // presses. Two queued taps go out on the first and third frame.
  if (t.tap_sent) {
    t.tap_sent = false;
  } else if (t.taps.count > 0) {
    b = static_cast<std::uint16_t>(b | t.taps.bits[0]);
    std::copy(t.taps.bits.begin() + 1, t.taps.bits.end(), t.taps.bits.begin());
    t.taps.count -= 1;
    t.tap_sent = true;
  }
  t.held_bits = b;
  return b;
}

TouchOverlayFrame touch_rects(const TouchInput& t) {
  TouchOverlayFrame out;
  const ActiveTouch* f = movement_finger(t);
  for_each_live(t, [&](const TouchControl& c, const TouchRect& r) {
    bool lit = std::any_of(t.touches.begin(), t.touches.end(), [&](const ActiveTouch& a) {
      return a.kind == static_cast<std::uint8_t>(c.kind) || (a.kind == kMovementFinger && c.kind == K::Move);
    });
    // Passing false gives Focus its bit even in toggle mode, so the button stays lit while focus
    // is latched.
    lit = lit || (t.held_bits & touch_kind_bits(c.kind, false)) != 0 || (c.kind == K::Auto && t.autofire);
    out.controls.push_back({r, lit});
    return false;
  });
  if (f) {
    switch (t.move_mode) {
      case TouchMoveMode::Drag:
        out.marker = TouchMarker{f->start, f->pos, 0};
        break;
      case TouchMoveMode::Stick:
        out.marker = TouchMarker{f->anchor, f->pos, kStickLeashMm * t.px_per_mm};
        break;
      case TouchMoveMode::Fixed:
        if (const auto stick = fixed_stick(t)) {
          const Vec2 centre{stick->x, stick->y};
          const Vec2 v = f->pos - centre;
          // Keeps the marker inside the stick's radius without stretching short vectors; the lower
          // limit avoids dividing by zero when the finger is at the centre.
          const float k = std::min(stick->hw / std::max(length(v), 0.001f), 1.0f);
          out.marker = TouchMarker{centre, centre + v * k, stick->hw};
        }
        break;
    }
  }
  out.opacity = t.opacity;
  out.autofire = t.autofire;
  out.label_mode = !t.in_play ? 0 : t.can_shoot ? 1 : 2;
  return out;
}

bool take_menu_request(TouchInput& t) {
  // Reading clears the request, so it is reported once.
  const bool r = t.menu_requested;
  t.menu_requested = false;
  return r;
}

bool queue_tap(TouchInput& t, std::uint16_t bits) {
  // A full queue keeps the older taps and drops the new one.
  if (t.taps.count >= kMaxTouchTaps) return false;
  t.taps.bits[t.taps.count++] = bits;
  return true;
}

// Still true after the last tap has left the queue, until the empty frame behind it has passed.
bool taps_pending(const TouchInput& t) { return t.taps.count > 0 || t.tap_sent; }

std::uint16_t touch_kind_bits(TouchControlKind kind, bool focus_toggle) {
  switch (kind) {
    case K::Shot: return 1;
    case K::Bomb: return 2;
    case K::Focus: return focus_toggle ? 0 : 4;
    case K::Pause: return 8;
    case K::Skip: return 256;
    default: return 0;
  }
}

std::uint16_t touch_direction_bits(Vec2 v) {
  static constexpr std::uint16_t kSectors[8] = {128, 160, 32, 96, 64, 80, 16, 144};
  const float angle = std::atan2(v.y, v.x) * (180.0f / 3.14159265f);
  // Half a sector of 22.5 degrees is added so each direction sits mid-sector, and 360 keeps the
  // value positive. For (1, 1) the angle 45 becomes 67.5, giving sector 1 and bits 160, right and
  // down. A zero vector gives 128, so callers filter short vectors first.
  const float turned = std::fmod(angle + 360.0f + 22.5f, 360.0f);
  const int sector = std::clamp(static_cast<int>(std::floor(turned / 45.0f)), 0, 7);
  return kSectors[sector];
}

}  // namespace yvex
