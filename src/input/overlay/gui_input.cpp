/*
 * Gathers SDL events into a GuiWindowInput between frames and hands the sum to Dear ImGui once per
 * frame. gui_window_event() updates the state as each event comes and tells whether the event was
 * of use; apply_gui_input() copies that state to ImGuiIO and clears what belongs to one frame.
 * Lasting state (held) is kept apart from presses since the last frame (pressed), so a click
 * shorter than a frame still counts. Positions are in GUI points, SDL units times the scale, and
 * the window size must be set before finger events, whose coordinates are fractions of it.
 */
#include "yvex_app/input/overlay/gui_input.hpp"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>

namespace yvex {
namespace {

// Text typed between two frames beyond this is dropped (a flood of text events stays bounded).
constexpr std::size_t kMostTextBytes = 256;
// Fingers closer than this (GUI points) give no pinch ratio.
constexpr float kLeastPinchDistance = 1;

struct KeyPair {
  ImGuiKey key;
  SDL_Scancode code;
};
// Lets ImGui find its named keys in KeysDown, which is indexed by SDL scancode. The letters are
// those its text fields use for shortcuts: select all, copy, paste, cut, redo and undo.
constexpr KeyPair kKeyMap[] = {
    {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
    {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
    {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
    {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
    {ImGuiKey_End, SDL_SCANCODE_END},         {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
    {ImGuiKey_Delete, SDL_SCANCODE_DELETE},   {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
    {ImGuiKey_Space, SDL_SCANCODE_SPACE},     {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
    {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},   {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
    {ImGuiKey_A, SDL_SCANCODE_A},             {ImGuiKey_C, SDL_SCANCODE_C},
    {ImGuiKey_V, SDL_SCANCODE_V},             {ImGuiKey_X, SDL_SCANCODE_X},
    {ImGuiKey_Y, SDL_SCANCODE_Y},             {ImGuiKey_Z, SDL_SCANCODE_Z},
};

// SDL's left, middle and right buttons as the toolkit's left, right and middle.
int button_index(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // Callers must test for -1 before they index held or pressed with the result.
    default: return -1;
  }
}

// Leaves pressed and keys_pressed alone, so a press already made in this frame still reaches the
// next apply_gui_input(). Forgotten fingers are not found by later motion or up events, which are
// then ignored.
void release_all(GuiWindowInput& in) {
  in.held = {};
  in.keys = {};
  in.fingers = {};
  in.finger_count = 0;
  in.first_is_pointer = false;
}

float distance(const GuiFinger& a, const GuiFinger& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Gives the slot, or -1. The device is compared too, since two touch devices may use the same
// finger id.
int find_finger(const GuiWindowInput& in, std::int64_t device, std::int64_t id) {
  for (int i = 0; i < in.finger_count; ++i) {
    if (in.fingers[i].device == device && in.fingers[i].id == id) return i;
  }
  return -1;
}

// Clearing pointer_lifted matters when a finger lifts and touches again within one frame:
// otherwise the old lift would take the new pointer away.
void point_at(GuiWindowInput& in, float x, float y) {
  in.mouse_x = x;
  in.mouse_y = y;
  in.mouse_inside = true;
  in.pointer_lifted = false;
}

// SDL gives finger positions as fractions of the window: x 0.5 at a width of 800 becomes 400. A
// finger already tracked, or one more than the slots hold, is ignored.
bool finger_down(GuiWindowInput& in, const SDL_TouchFingerEvent& e) {
  if (in.finger_count >= in.fingers.size() || find_finger(in, e.touchId, e.fingerId) >= 0) return false;
  const GuiFinger f{e.touchId, e.fingerId, e.x * in.width, e.y * in.height};
  in.fingers[in.finger_count++] = f;
  // Only a finger that lands while no other is down acts as the left mouse button. A second one is
  // just stored for the pinch.
  if (in.finger_count == 1) {
    in.first_is_pointer = true;
    in.pointer_dx = in.pointer_dy = 0;
    point_at(in, f.x, f.y);
    in.held[0] = in.pressed[0] = true;
  }
  return true;
}

bool finger_motion(GuiWindowInput& in, const SDL_TouchFingerEvent& e) {
  const int i = find_finger(in, e.touchId, e.fingerId);
  if (i < 0) return false;
  const bool two = in.finger_count == 2;
  // Must be measured before the finger's position is overwritten below, or the ratio would come
  // out as 1.
  const float before = two ? distance(in.fingers[0], in.fingers[1]) : 0;
  in.fingers[i].x = e.x * in.width;
  in.fingers[i].y = e.y * in.height;
  if (two) {
    const float after = distance(in.fingers[0], in.fingers[1]);
    // Ratios multiply over the frame: distances 100, 110, 121 give 1.1 twice, so 1.21 in all. The
    // lower bound also keeps the division away from zero.
    if (before >= kLeastPinchDistance && after >= kLeastPinchDistance) in.pinch *= after / before;
  } else if (i == 0 && in.first_is_pointer) {
    point_at(in, in.fingers[0].x + in.pointer_dx, in.fingers[0].y + in.pointer_dy);
  }
  return true;
}

bool finger_up(GuiWindowInput& in, const SDL_TouchFingerEvent& e) {
  const int i = find_finger(in, e.touchId, e.fingerId);
  if (i < 0) return false;
  // Once the pointer finger lifts, a finger that stays down does not take over the pointer; that
  // needs a new touch after all have lifted.
  if (i == 0 && in.first_is_pointer) {
    in.first_is_pointer = false;
    in.held[0] = false;
    in.pointer_lifted = true;
  }
  // The remaining finger must move to slot 0, as the slots below finger_count are the ones
  // searched.
  if (i == 0) in.fingers[0] = in.fingers[1];
  in.finger_count -= 1;
  in.fingers[in.finger_count] = {};
  // The pointer finger goes on from where the pointer stood during the pinch.
  if (in.first_is_pointer) {
    // With the pointer at x 100 and the finger now at 130, the offset is -30, so a move to 135
    // puts the pointer at 105 without a jump.
    in.pointer_dx = in.mouse_x - in.fingers[0].x;
    in.pointer_dy = in.mouse_y - in.fingers[0].y;
  }
  return true;
}

bool window_event(GuiWindowInput& in, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      in.focused = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      in.focus_changed = true;
      // Releases while unfocused never arrive: nothing stays held.
      if (!in.focused) release_all(in);
      return true;
    case SDL_WINDOWEVENT_LEAVE:
      in.mouse_inside = false;
      return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      in.width = static_cast<float>(e.data1) * in.scale;
      in.height = static_cast<float>(e.data2) * in.scale;
      return true;
    // Nothing in the state changes, yet the result is true: true does not mean that input has
    // changed.
    case SDL_WINDOWEVENT_EXPOSED:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A scale that is zero, negative, infinite or NaN becomes 1.
GuiWindowInput new_gui_window_input(float scale_factor) {
  GuiWindowInput in;
  in.scale = std::isfinite(scale_factor) && scale_factor > 0 ? scale_factor : 1.0f;
  return in;
}

// A bad scale keeps the one in use. The scale is set first because the size is computed with it:
// width 1280 at scale 0.5 gives 640 points.
void set_gui_window_size(GuiWindowInput& in, float width, float height, float scale_factor) {
  if (std::isfinite(scale_factor) && scale_factor > 0) in.scale = scale_factor;
  in.width = width * in.scale;
  in.height = height * in.scale;
}

bool gui_window_event(GuiWindowInput& in, const SDL_Event& e) {
  if ((e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION || e.type == SDL_FINGERUP) && e.tfinger.touchId != SDL_MOUSE_TOUCHID) {
    in.touch_pending = true;
  }
  // SDL can send a touch also as mouse events and a mouse also as touches. Such copies are marked
  // by their device id and skipped here and below, or one tap would count twice and set both
  // source flags.
  if ((e.type == SDL_MOUSEMOTION && e.motion.which != SDL_TOUCH_MOUSEID) ||
      ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.which != SDL_TOUCH_MOUSEID) ||
      (e.type == SDL_MOUSEWHEEL && e.wheel.which != SDL_TOUCH_MOUSEID)) {
    in.pointer_pending = true;
  }
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      point_at(in, static_cast<float>(e.motion.x) * in.scale, static_cast<float>(e.motion.y) * in.scale);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = button_index(e.button.button);
      if (e.button.which == SDL_TOUCH_MOUSEID || b < 0) return false;
      // The pointer moves before the button changes, so a click lands where it was made even
      // without a motion event before it.
      point_at(in, static_cast<float>(e.button.x) * in.scale, static_cast<float>(e.button.y) * in.scale);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      in.held[b] = down;
      if (down) in.pressed[b] = true;
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
      const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      in.wheel_x += sign * static_cast<float>(e.wheel.x);
      in.wheel_y += sign * static_cast<float>(e.wheel.y);
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const auto code = static_cast<std::size_t>(e.key.keysym.scancode);
      if (code >= kGuiKeys) return false;
      const bool down = e.type == SDL_KEYDOWN;
      in.keys[code] = down;
      if (down) in.keys_pressed[code] = true;
      return true;
    }
    case SDL_TEXTINPUT: {
      const std::size_t n = SDL_strlen(e.text.text);
      // An event that does not fit is dropped whole, which avoids cutting a UTF-8 sequence. With
      // 250 bytes held, 10 more are refused but 6 still fit.
      if (in.text.size() + n <= kMostTextBytes) in.text.append(e.text.text, n);
      return true;
    }
    case SDL_FINGERDOWN:
      return e.tfinger.touchId != SDL_MOUSE_TOUCHID && finger_down(in, e.tfinger);
    case SDL_FINGERMOTION:
      return e.tfinger.touchId != SDL_MOUSE_TOUCHID && finger_motion(in, e.tfinger);
    case SDL_FINGERUP:
      return e.tfinger.touchId != SDL_MOUSE_TOUCHID && finger_up(in, e.tfinger);
    case SDL_WINDOWEVENT:
      return window_event(in, e.window);
    default:
      return false;
  }
}

float apply_gui_input(GuiWindowInput& in, ImGuiIO& io) {
  for (const auto& k : kKeyMap) io.KeyMap[k.key] = k.code;
  // Becomes true when a key or button was pressed and released since the last frame. It is shown
  // as down now, so another frame is needed to show the release.
  in.release_owed = false;
  for (std::size_t k = 0; k < kGuiKeys; ++k) {
    io.KeysDown[k] = in.keys[k] || in.keys_pressed[k];
    in.release_owed = in.release_owed || (in.keys_pressed[k] && !in.keys[k]);
  }
  in.keys_pressed = {};
  // Reads KeysDown, so it must run after the loop above; a modifier tapped within one frame counts
  // too.
  const auto down = [&](SDL_Scancode a, SDL_Scancode b) { return io.KeysDown[a] || io.KeysDown[b]; };
  io.KeyCtrl = down(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
  io.KeyShift = down(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
  io.KeyAlt = down(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
  io.KeySuper = down(SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI);
  // ImGui takes -FLT_MAX as no mouse position.
  io.MousePos = in.mouse_inside ? ImVec2(in.mouse_x, in.mouse_y) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (std::size_t b = 0; b < kGuiMouseButtons; ++b) {
    io.MouseDown[b] = in.held[b] || in.pressed[b];
    in.release_owed = in.release_owed || (in.pressed[b] && !in.held[b]);
  }
  in.pressed = {};
  // This frame takes the lifted finger's release where it came up; the next one has no pointer.
  if (in.pointer_lifted && !io.MouseDown[0]) {
    // A tap within one frame spans three calls: the first reports the button down, the second
    // reports it up at the same place, the third has no pointer.
    in.pointer_lifted = false;
    in.mouse_inside = false;
    in.release_owed = true;
  }
  // Added rather than assigned, so wheel movement already waiting in io is kept.
  io.MouseWheel += in.wheel_y;
  io.MouseWheelH += in.wheel_x;
  in.wheel_x = in.wheel_y = 0;
  if (in.focus_changed) io.AddFocusEvent(in.focused);
  in.focus_changed = false;
  if (!in.text.empty()) io.AddInputCharactersUTF8(in.text.c_str());
  in.text.clear();
  in.touch_frame = in.touch_pending;
  in.pointer_frame = in.pointer_pending;
  in.touch_pending = in.pointer_pending = false;
  // The product of the frame's pinch ratios, where 1 means no change.
  const float pinch = in.pinch;
  in.pinch = 1;
  return pinch;
}

void apply_gui_cursor(int shape) {
  static SDL_Cursor* cursors[ImGuiMouseCursor_COUNT] = {};
  // Indexed by ImGui's cursor number, so the order must match its enum from Arrow to NotAllowed.
  static const SDL_SystemCursor kinds[ImGuiMouseCursor_COUNT] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_SIZENS,
      SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,
      SDL_SYSTEM_CURSOR_NO};
  // ImGuiMouseCursor_None is -1 and so shows the arrow as well.
  if (shape < 0 || shape >= ImGuiMouseCursor_COUNT) shape = ImGuiMouseCursor_Arrow;
  // Each cursor is made on first use and kept. If SDL cannot make it, the current cursor stays and
  // the next call tries again.
  if (!cursors[shape]) cursors[shape] = SDL_CreateSystemCursor(kinds[shape]);
  if (cursors[shape]) SDL_SetCursor(cursors[shape]);
}

}  // namespace yvex
