#pragma once
// The window input of a GUI context: SDL window events folded into what the toolkit reads at
// its next frame (mouse, wheel, keys by the keyboard's physical positions, text, focus), and a
// pinch factor per frame from two followed fingers. The first finger also acts as the mouse's
// left button, as the toolkit knows no touches; SDL's own touch-to-mouse events are ignored so
// that no touch counts twice. Presses that begin and end between two frames still reach the
// frame as one press.
#include <array>
#include <cstdint>
#include <string>

union SDL_Event;
struct ImGuiIO;

namespace yvex {

// SDL's scancode count: the toolkit's key array is indexed by scancode.
inline constexpr std::size_t kGuiKeys = 512;
inline constexpr std::size_t kGuiMouseButtons = 3;

struct GuiFinger {
  std::int64_t device = 0;
  std::int64_t id = 0;
  float x = 0, y = 0;  // GUI points
};

struct GuiWindowInput {
  float scale = 1;                 // GUI points per window coordinate
  float width = 0, height = 0;     // the window's size in GUI points (fingers come normalised)
  float mouse_x = -1, mouse_y = -1;
  bool mouse_inside = false;
  std::array<bool, kGuiMouseButtons> held{};
  std::array<bool, kGuiMouseButtons> pressed{};  // went down since the last frame
  float wheel_x = 0, wheel_y = 0;
  std::array<bool, kGuiKeys> keys{};
  std::array<bool, kGuiKeys> keys_pressed{};
  std::string text;  // UTF-8 typed since the last frame
  bool focus_changed = false;
  bool focused = true;
  // Followed fingers: the first is the pointer; a second one pinches.
  std::array<GuiFinger, 2> fingers{};
  std::uint8_t finger_count = 0;
  bool first_is_pointer = false;
  // The pointer stands still while two fingers are down; afterwards it follows the first finger
  // from where it stood.
  float pointer_dx = 0, pointer_dy = 0;
  float pinch = 1;  // product of this frame's distance ratios
  // The pointer finger came up: the frame that takes its release still sees it where it was,
  // and then the pointer leaves the window, for a lifted finger hovers nothing.
  bool pointer_lifted = false;
  // A finger went down, moved or went up since the last frame; the frame applied last had one.
  bool touch_pending = false;
  bool touch_frame = false;
  // The mouse moved, pressed or scrolled since the last frame; likewise.
  bool pointer_pending = false;
  bool pointer_frame = false;
  // The frame applied last was given a button or key as down that had already come up (a tap's
  // press and release between two frames): the toolkit sees that release only in the next
  // frame, which is then owed even though no event may come to ask for it.
  bool release_owed = false;
};

// A translator for a window at the scale factor (GUI points per window coordinate).
GuiWindowInput new_gui_window_input(float scale_factor);
// The window's size in window coordinates; the translator scales it like the events.
void set_gui_window_size(GuiWindowInput& input, float width, float height, float scale_factor);
// Folds one event in; answers whether the GUI should repaint for it.
bool gui_window_event(GuiWindowInput& input, const SDL_Event& event);
// Writes what the next frame sees into the context's input (the current context's `io`) and
// starts collecting the following frame; answers the frame's pinch factor (1 without one). It
// sets `release_owed` for the frame after it (also for the frame that shows a lifted finger's
// pointer gone).
float apply_gui_input(GuiWindowInput& input, ImGuiIO& io);
// Shows the cursor shape the context asks for (`ImGuiMouseCursor`) on the window; the window
// library's cursors are made once.
void apply_gui_cursor(int shape);

}  // namespace yvex
