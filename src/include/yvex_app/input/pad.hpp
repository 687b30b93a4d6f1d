#pragma once
// Gamepads at run time: one context per consumer (a game session's host, the launcher) over the
// window library's game controllers. The window library has one process-wide event queue, so
// the event loop is the only reader of it and hands each controller event to the context in use
// (`route_pad_event`); `poll_pad_events` then drains that context's own queue.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "yvex_app/input/padmap.hpp"

union SDL_Event;

namespace yvex {

// Bit i set while the control of pad-button index i counts as pressed (indexes 0..21).
using PadButtons = std::uint32_t;

struct PadState {
  PadButtons buttons = 0;
  std::int32_t stick_x = 0;  // thousandths, right positive
  std::int32_t stick_y = 0;  // thousandths, DOWN positive
  bool operator==(const PadState&) const = default;
};

// The controller library of one context with its open pads and its routed events.
struct PadLibrary;
struct PadLibraryDeleter {
  void operator()(PadLibrary* lib) const;
};
using PadLibraryPtr = std::unique_ptr<PadLibrary, PadLibraryDeleter>;

inline constexpr std::size_t kMaxPressedButtons = 16;

struct PadContext {
  PadLibraryPtr pads;  // null when the library did not start
  std::vector<std::string> platform_names;
  std::array<std::int32_t, 2> platform_stick{};
  PadButtons platform_buttons = 0;
  bool platform_event = false;
  PadBindings bindings;
  std::vector<std::size_t> pressed;  // oldest first, at most kMaxPressedButtons
  bool back_pressed = false;
  bool pad_used = false;
};

// Starts the controller library; answers its error text when it cannot.
using PadLibraryStart = std::function<std::optional<std::string>()>;
// The window library's game-controller subsystem with positional face buttons.
std::optional<std::string> start_sdl_controllers();

// Never fails: a library that cannot start logs "joystick: {}" once and leaves `pads` null.
PadContext init_gamepads(const PadLibraryStart& start = start_sdl_controllers);

// True for the controller events the event loop routes to a context.
bool is_pad_event(const SDL_Event& event);
// Queues one controller event for the context's next poll (a bounded queue).
void route_pad_event(PadContext& context, const SDL_Event& event);
void poll_pad_events(PadContext& context);
PadState read_pad_state(PadContext& context);
// The name of the active pad, or none.
std::optional<std::string> connected_pad_name(const PadContext& context);

std::optional<std::size_t> android_pad_button(std::uint32_t key_code);

// ---- the thin layer over the library's raw values, pure ----

// Raw stick or trigger value (−32768..32767) as the library's −1..+1 (0..1 for triggers).
float pad_axis_value(std::int16_t raw);
// Values inside the dead zone read as 0.
float pad_dead_zone(float v);
// Whether an axis change from `last` to `v` is reported (changes under 0.01 are not; 0 always is).
bool pad_axis_passes(float last, float v);
// v clamped to −1..+1 and in thousandths toward zero; a value that is not a number gives 0.
std::int32_t pad_thousandths(float v);

// The axes as the library reports them: x right positive, y UP positive, triggers 0..1.
struct PadAxes {
  float left_x = 0, left_y = 0, right_x = 0, right_y = 0, left_trigger = 0, right_trigger = 0;
  float dpad_x = 0, dpad_y = 0;  // pads that report the D-pad as axes; 0 otherwise
};
// Bits 12..21 that the axes set (strict comparisons with 0.5).
PadButtons pad_axis_bits(const PadAxes& axes);
// The analogue-button state of a trigger after a new value (pressed at 0.75, released at 0.65).
bool trigger_pressed(bool was_pressed, float value);

}  // namespace yvex
