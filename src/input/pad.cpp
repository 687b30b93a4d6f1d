/*
 * Turns controller events into button presses, a held-button mask and stick values. init_gamepads
 * starts the library and opens the pads present; route_pad_event then queues events, and
 * poll_pad_events applies them to the open pads and the context. read_pad_state polls first and
 * then combines the library's live button state with the filtered axes kept for the first attached
 * pad. Without such a pad it returns the platform's own values from the context, which also serve
 * when the library failed to start.
 */
#include "yvex_app/input/pad.hpp"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>

#include "yvex/log.hpp"

namespace yvex {
// PadLibrary holds pads, so their type cannot be file-local: a type with linkage whose member's
// type has none is a fault where several sources are compiled as one.
namespace pad_detail {

// One open pad with the axis values last reported through the filters.
struct Pad {
  // Closed by PadLibrary and not by Pad, so copies made while the vector moves its elements do no
  // harm.
  SDL_GameController* controller = nullptr;
  // The instance id that events carry, which is not the device index used for opening.
  SDL_JoystickID id = -1;
  std::string name;
  // Values after the dead zone, with up positive, unlike the raw library values.
  PadAxes axes;
  bool trigger_down[2] = {false, false};
};

}  // namespace pad_detail

namespace {

using pad_detail::Pad;

constexpr const char* kJoystick = "yvex::joystick";
// Events waiting for a poll: a context nobody polls must not grow without bound.
constexpr std::size_t kMaxQueuedEvents = 1024;
constexpr float kDeadZone = 0.1f;
constexpr float kJitter = 0.01f;
// The gap between the press and release levels keeps a trigger resting near one of them from
// firing repeatedly.
constexpr float kTriggerPress = 0.75f;
constexpr float kTriggerRelease = 0.65f;
// Triggers arrive as axes, so button_index leaves 6 and 7 free and handle_axis supplies them.
constexpr int kLeftTrigger2 = 6;
constexpr int kRightTrigger2 = 7;

// Pad-button index of a library button, or none for the guide, misc, paddles and touchpad.
std::optional<int> button_index(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return 0;
    case SDL_CONTROLLER_BUTTON_B: return 1;
    case SDL_CONTROLLER_BUTTON_X: return 2;
    case SDL_CONTROLLER_BUTTON_Y: return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 5;
    case SDL_CONTROLLER_BUTTON_BACK: return 8;
    case SDL_CONTROLLER_BUTTON_START: return 9;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 10;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 11;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 12;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 13;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 14;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 15;
    default: return std::nullopt;
  }
}

bool is_trigger(int axis) { return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT; }

// The library's raw value turned up-positive for vertical axes (the window library's are
// down-positive) and through the dead zone.
float filtered_axis(int axis, std::int16_t raw) {
  float v = pad_axis_value(raw);
  if (axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY) v = -v;
  if (is_trigger(axis)) v = std::max(v, 0.0f);
  return pad_dead_zone(v);
}

// The d-pad axes have no slot because the library reports the d-pad as buttons. Null means that
// the axis is ignored.
float* axis_slot(PadAxes& a, int axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return &a.left_x;
    case SDL_CONTROLLER_AXIS_LEFTY: return &a.left_y;
    case SDL_CONTROLLER_AXIS_RIGHTX: return &a.right_x;
    case SDL_CONTROLLER_AXIS_RIGHTY: return &a.right_y;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return &a.left_trigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return &a.right_trigger;
    default: return nullptr;
  }
}

}  // namespace

struct PadLibrary {
  std::vector<Pad> pads;
  std::vector<SDL_Event> queue;

  PadLibrary() {
    queue.reserve(64);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) open(i);
  }
  ~PadLibrary() {
    // Controllers are closed while the subsystem still runs; the quit below pairs with the init in
    // start_sdl_controllers.
    for (auto& p : pads) SDL_GameControllerClose(p.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  PadLibrary(const PadLibrary&) = delete;
  PadLibrary& operator=(const PadLibrary&) = delete;

  // The pointer is good until a pad is opened or closed, since both change the vector.
  Pad* find(SDL_JoystickID id) {
    auto it = std::find_if(pads.begin(), pads.end(), [id](const Pad& p) { return p.id == id; });
    return it == pads.end() ? nullptr : &*it;
  }

  // Opens the device unless it is open already (pads present at start also announce themselves).
  void open(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    // The argument is a position in the device list, so it is turned into an instance id before
    // comparing with the open pads.
    if (find(SDL_JoystickGetDeviceInstanceID(device_index))) return;
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;
    const char* name = SDL_GameControllerName(c);
    Pad p;
    p.controller = c;
    p.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    p.name = name ? name : "";
    YVEX_LOG(Info, kJoystick, "gamepad connected: {}", p.name);
    pads.push_back(std::move(p));
  }

  void close(SDL_JoystickID id) {
    auto it = std::find_if(pads.begin(), pads.end(), [id](const Pad& p) { return p.id == id; });
    if (it == pads.end()) return;
    YVEX_LOG(Info, kJoystick, "gamepad disconnected: {}", it->name);
    SDL_GameControllerClose(it->controller);
    pads.erase(it);
  }
};

void PadLibraryDeleter::operator()(PadLibrary* lib) const { delete lib; }

namespace {

void note_press(PadContext& ctx, int index) {
  // Any press marks the pad as used, even one that the full list below has no room for; the back
  // flag does not depend on that room either.
  ctx.pad_used = true;
  if (index >= 16) return;
  if (index == 8) ctx.back_pressed = true;
  if (ctx.pressed.size() < kMaxPressedButtons) ctx.pressed.push_back(static_cast<std::size_t>(index));
}

void handle_axis(PadContext& ctx, const SDL_ControllerAxisEvent& e) {
  const float v = filtered_axis(e.axis, e.value);
  Pad* pad = ctx.pads->find(e.which);
  // Movement from a pad that is not open can still mark pad use below, but changes no stored axis.
  if (pad) {
    float* slot = axis_slot(pad->axes, e.axis);
    // Small changes stop here, before the trigger and pad use checks. The stored value stays the
    // last one passed on, so slow drift adds up until it passes.
    if (!slot || !pad_axis_passes(*slot, v)) return;
    *slot = v;
    if (is_trigger(e.axis)) {
      const int side = e.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
      const bool was = pad->trigger_down[side];
      pad->trigger_down[side] = trigger_pressed(was, v);
      // Noted on the change from up to down, so holding a trigger gives one press.
      if (!was && pad->trigger_down[side]) note_press(ctx, side == 0 ? kLeftTrigger2 : kRightTrigger2);
    }
  }
  const std::int32_t m = pad_thousandths(v);
  if (m > 300 || m < -300) ctx.pad_used = true;
}

void handle_event(PadContext& ctx, const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERBUTTONDOWN:
      if (auto index = button_index(e.cbutton.button)) {
        note_press(ctx, *index);
      } else {
        // Guide, paddles and the like have no index but still show that a pad is in use.
        ctx.pad_used = true;
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      handle_axis(ctx, e.caxis);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // For an added device this field is a device index; for a removed one it is an instance id,
      // which is what close looks for.
      ctx.pads->open(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      ctx.pads->close(e.cdevice.which);
      break;
    default:
      break;
  }
}

Pad* active_pad(PadLibrary& lib) {
  for (auto& p : lib.pads) {
    if (SDL_GameControllerGetAttached(p.controller)) return &p;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> start_sdl_controllers() {
  // The four face buttons by position, also on pads whose labels are swapped.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // An empty result means success, otherwise the library's error text is returned.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return std::string(SDL_GetError());
  return std::nullopt;
}

PadContext init_gamepads(const PadLibraryStart& start) {
  PadContext ctx;
  ctx.bindings = default_pad_buttons();
  ctx.pressed.reserve(kMaxPressedButtons);
  // Must succeed before PadLibrary is constructed, which lists devices at once and later quits the
  // subsystem. On failure pads stays null, and the other functions test for that.
  if (auto error = start()) {
    YVEX_LOG(Warn, kJoystick, "joystick: {}", *error);
    return ctx;
  }
  ctx.pads = PadLibraryPtr(new PadLibrary());
  return ctx;
}

bool is_pad_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    // Releases are queued as pad events too, though polling ignores them: read_pad_state asks the
    // library which buttons are down.
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      return true;
    default:
      return false;
  }
}

void route_pad_event(PadContext& ctx, const SDL_Event& e) {
  if (!ctx.pads || !is_pad_event(e)) return;
  auto& q = ctx.pads->queue;
  // Presses and axis changes are taken while fewer than 1024 events wait, device changes while
  // fewer than 2048 do, so the queue stays bounded.
  const bool device = e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED;
  // Pads coming and going are never dropped; a flood of presses and axis changes is.
  if (q.size() < kMaxQueuedEvents || (device && q.size() < 2 * kMaxQueuedEvents)) q.push_back(e);
}

void poll_pad_events(PadContext& ctx) {
  if (ctx.pads) {
    auto& q = ctx.pads->queue;
    for (std::size_t i = 0; i < q.size(); ++i) handle_event(ctx, q[i]);
    q.clear();
  }
  if (ctx.platform_event) {
    // The flag is used up, so one platform event marks the pad as used in one poll.
    ctx.platform_event = false;
    ctx.pad_used = true;
  }
}

PadState read_pad_state(PadContext& ctx) {
  // Trigger and axis values change only while events are handled, so the queue is emptied before
  // they are read.
  poll_pad_events(ctx);
  Pad* pad = ctx.pads ? active_pad(*ctx.pads) : nullptr;
  if (!pad) return PadState{ctx.platform_buttons, ctx.platform_stick[0], ctx.platform_stick[1]};
  PadButtons b = 0;
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
    const auto index = button_index(button);
    if (index && SDL_GameControllerGetButton(pad->controller, static_cast<SDL_GameControllerButton>(button))) {
      b |= PadButtons{1} << *index;
    }
  }
  if (pad->trigger_down[0]) b |= PadButtons{1} << kLeftTrigger2;
  if (pad->trigger_down[1]) b |= PadButtons{1} << kRightTrigger2;
  b |= pad_axis_bits(pad->axes);
  // Stored left_y is up-positive and the result is down-positive: a stick held halfway up, 0.5,
  // gives -500.
  return PadState{b, pad_thousandths(pad->axes.left_x), pad_thousandths(-pad->axes.left_y)};
}

// An attached library pad goes before the names the platform reported.
std::optional<std::string> connected_pad_name(const PadContext& ctx) {
  if (ctx.pads) {
    for (const auto& p : ctx.pads->pads) {
      if (SDL_GameControllerGetAttached(p.controller)) return p.name;
    }
  }
  if (!ctx.platform_names.empty()) return ctx.platform_names.front();
  return std::nullopt;
}

// Gives the same indices as button_index, and also 6 and 7, which here come as key codes. Codes
// missing from the table, such as 98 and 101, give none.
std::optional<std::size_t> android_pad_button(std::uint32_t code) {
  static constexpr std::pair<std::uint32_t, std::size_t> kTable[] = {
      {19, 12}, {20, 13}, {21, 14}, {22, 15}, {96, 0},  {97, 1},  {99, 2},   {100, 3},
      {102, 4}, {103, 5}, {104, 6}, {105, 7}, {106, 10}, {107, 11}, {108, 9}, {109, 8},
  };
  for (const auto& [k, index] : kTable) {
    if (k == code) return index;
  }
  return std::nullopt;
}

// The raw range is lopsided: -32768 / 32767 falls just below -1, hence the clamp.
float pad_axis_value(std::int16_t raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

// Values outside the zone are not rescaled, so the output steps from 0 straight to 0.1.
float pad_dead_zone(float v) { return std::fabs(v) < kDeadZone ? 0.0f : v; }

// From 0.50 a move to 0.505 is held back and one to 0.52 passes. Zero passes whatever came before,
// so a centred stick is not left at an old value.
bool pad_axis_passes(float last, float v) { return v == 0.0f || std::fabs(v - last) >= kJitter; }

std::int32_t pad_thousandths(float v) {
  // Clamping leaves NaN as it is, and converting it to an integer would be undefined.
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -1.0f, 1.0f) * 1000.0f);
}

// Bits 12 to 15 are shared with the d-pad buttons, and the left stick sets none. Bits 16 and 17
// follow the triggers past 0.5, apart from buttons 6 and 7: a first pull to 0.6 sets bit 16 but
// not button 6.
PadButtons pad_axis_bits(const PadAxes& a) {
  PadButtons b = 0;
  auto set = [&](bool on, int bit) {
    if (on) b |= PadButtons{1} << bit;
  };
  set(a.dpad_y > 0.5f, 12);
  set(a.dpad_y < -0.5f, 13);
  set(a.dpad_x < -0.5f, 14);
  set(a.dpad_x > 0.5f, 15);
  set(a.left_trigger > 0.5f, 16);
  set(a.right_trigger > 0.5f, 17);
  set(a.right_y > 0.5f, 18);
  set(a.right_y < -0.5f, 19);
  set(a.right_x < -0.5f, 20);
  set(a.right_x > 0.5f, 21);
  return b;
}

// Going up, 0.70 is not yet a press and 0.75 is; coming down, 0.70 still holds and 0.65 lets go.
bool trigger_pressed(bool was, float v) { return was ? v > kTriggerRelease : v >= kTriggerPress; }

}  // namespace yvex
