/*
 * Tests gamepad input from the pure number rules up to whole devices, using SDL virtual joysticks.
 * A device change is pumped through SDL's event queue into a PadContext, which then answers in two
 * ways: read_pad_state gives what is held now, and the pressed list and flags record what has
 * happened. Those records build up, so the tests clear them between steps. The last tests cover
 * the host without a controller library and the mapping of pad buttons to game keys.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL2/SDL.h>

#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/input/pad.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/virtual_pad.hpp"

using namespace yvex;
using yvex_testkit::VirtualPads;

namespace {

// What the event loop does: pump the devices, hand every controller event to the context.
void pump(PadContext& ctx) {
  // A virtual device's new state turns into events only on an update, so this has to come before
  // the queue is emptied.
  SDL_JoystickUpdate();
  SDL_Event e;
  while (SDL_PollEvent(&e)) route_pad_event(ctx, e);
}

// Down and up are pumped separately. Set together before one pump, they would cancel out and no
// press would be seen.
void press(PadContext& ctx, SDL_Joystick* j, int button) {
  SDL_JoystickSetVirtualButton(j, button, 1);
  pump(ctx);
  SDL_JoystickSetVirtualButton(j, button, 0);
  pump(ctx);
}

void axis(PadContext& ctx, SDL_Joystick* j, int which, Sint16 value) {
  SDL_JoystickSetVirtualAxis(j, which, value);
  pump(ctx);
}

// Polls first, so that anything raised by earlier input, such as the connection itself, is cleared
// here and does not show up in the next check.
void clear_flags(PadContext& ctx) {
  poll_pad_events(ctx);
  ctx.pressed.clear();
  ctx.pad_used = ctx.back_pressed = false;
}

// The 1 has the mask's own type, so the shift is not done in plain int.
PadButtons bit(int i) { return PadButtons{1} << i; }

}  // namespace

TEST(Pad, AxisBitsCompareStrictlyWithOneHalf) {
  struct Case {
    float right_x;
    // Exactly one half sets no bit on either side; the value must go beyond it.
    PadButtons bits;
  } cases[] = {{0.5f, 0}, {-0.5f, 0}, {0.5001f, bit(21)}, {-0.5001f, bit(20)}};
  for (const auto& c : cases) {
    PadAxes a;
    a.right_x = c.right_x;
    EXPECT_EQ(pad_axis_bits(a), c.bits) << c.right_x;
  }
  PadAxes a;
  a.right_y = 0.6f;  // up-positive: RightStickUp
  a.left_trigger = 0.51f;
  a.dpad_x = -0.6f;
  // Each direction has its own bit: 18 for the right stick up, 16 for the left trigger, 14 for the
  // D-pad left.
  EXPECT_EQ(pad_axis_bits(a), bit(18) | bit(16) | bit(14));
}

TEST(Pad, ThousandthsClampTruncateAndRefuseNaN) {
  EXPECT_EQ(pad_thousandths(1.2f), 1000);
  EXPECT_EQ(pad_thousandths(-3.0f), -1000);
  // The fraction is cut towards zero, not rounded: 310.9 becomes 310, and -310.9 becomes -310.
  EXPECT_EQ(pad_thousandths(0.3109f), 310);
  EXPECT_EQ(pad_thousandths(-0.3109f), -310);
  EXPECT_EQ(pad_thousandths(std::nanf("")), 0);
  // -32768 / 32767 lies just beyond -1, so the result has to be held at exactly -1.
  EXPECT_EQ(pad_axis_value(-32768), -1.0f);
  EXPECT_EQ(pad_dead_zone(0.099f), 0.0f);
  // The dead zone starts below 0.1, and values outside it are not rescaled.
  EXPECT_EQ(pad_dead_zone(0.1f), 0.1f);
  EXPECT_FALSE(pad_axis_passes(0.5f, 0.505f));
  EXPECT_TRUE(pad_axis_passes(0.5f, 0.52f));
  // A step of 0.005 is dropped around one half but passes when one side is zero. Without that
  // exception a stick could come to rest and still read a small leftover value.
  EXPECT_TRUE(pad_axis_passes(0.005f, 0.0f));
}

// The first argument is whether the trigger is already down. The gap between the two limits keeps
// it from flickering: 0.7 does not press it, but 0.66 keeps it pressed.
TEST(Pad, TriggersPressAtThreeQuartersAndReleaseBelowTwoThirds) {
  EXPECT_FALSE(trigger_pressed(false, 0.7f));
  EXPECT_TRUE(trigger_pressed(false, 0.75f));
  EXPECT_TRUE(trigger_pressed(true, 0.66f));
  EXPECT_FALSE(trigger_pressed(true, 0.65f));
}

// Android codes are translated to the same button numbers that the SDL pads use below, for example
// 109 (Select) to 8. Codes with no counterpart give nullopt.
TEST(Pad, AndroidKeyCodes) {
  EXPECT_EQ(android_pad_button(96), 0u);
  EXPECT_EQ(android_pad_button(109), 8u);
  EXPECT_EQ(android_pad_button(19), 12u);
  EXPECT_EQ(android_pad_button(98), std::nullopt);
  EXPECT_EQ(android_pad_button(110), std::nullopt);
}

TEST(Pad, ButtonsSticksAndTheQueue) {
  VirtualPads pads;
  SDL_Joystick* j = pads.attach("pad one");
  ASSERT_TRUE(j) << SDL_GetError();
  // The device is attached first, so the context finds it while starting up.
  PadContext ctx = init_gamepads();
  ASSERT_TRUE(ctx.pads);
  EXPECT_EQ(connected_pad_name(ctx), "pad one");
  clear_flags(ctx);

  // Left stick fully up reads −1000 downwards-positive; the right stick just past half sets its bit.
  axis(ctx, j, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  // 16384 / 32767 is 0.50002, just above one half; 16383, used further down, is 0.49998, just
  // below.
  axis(ctx, j, SDL_CONTROLLER_AXIS_RIGHTX, 16384);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_X, 1);
  pump(ctx);
  PadState s = read_pad_state(ctx);
  EXPECT_EQ(s.stick_y, -1000);
  EXPECT_EQ(s.stick_x, 0);
  // The SDL X button is bit 2, and the right stick pushed right is bit 21.
  EXPECT_EQ(s.buttons, bit(2) | bit(21));
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_X, 0);
  // Just below one half (a change under 0.01 would be dropped as jitter: come from rest).
  axis(ctx, j, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  axis(ctx, j, SDL_CONTROLLER_AXIS_RIGHTX, 16383);
  EXPECT_EQ(read_pad_state(ctx).buttons, 0u);
  // 16390 would count as past one half, but it is only 0.0002 away from the last accepted value,
  // so the old value stays.
  axis(ctx, j, SDL_CONTROLLER_AXIS_RIGHTX, 16390);  // a jitter step: still dropped
  EXPECT_EQ(read_pad_state(ctx).buttons, 0u);
  clear_flags(ctx);

  // Seventeen presses: the first sixteen stay.
  for (int i = 0; i < 17; ++i) press(ctx, j, i % 2 ? SDL_CONTROLLER_BUTTON_B : SDL_CONTROLLER_BUTTON_A);
  poll_pad_events(ctx);
  ASSERT_EQ(ctx.pressed.size(), 16u);
  EXPECT_EQ(ctx.pressed[0], 0u);
  // Even presses are A (0) and odd ones B (1), so entry 15 is B. The seventeenth press, an A, is
  // dropped and pushes nothing out.
  EXPECT_EQ(ctx.pressed[15], 1u);
  EXPECT_TRUE(ctx.pad_used);
  EXPECT_FALSE(ctx.back_pressed);
  clear_flags(ctx);

  // Select is the back key and is queued as 8.
  press(ctx, j, SDL_CONTROLLER_BUTTON_BACK);
  poll_pad_events(ctx);
  EXPECT_EQ(ctx.pressed, (std::vector<std::size_t>{8}));
  EXPECT_TRUE(ctx.back_pressed);
  clear_flags(ctx);

  // The guide button is activity only.
  press(ctx, j, SDL_CONTROLLER_BUTTON_GUIDE);
  poll_pad_events(ctx);
  EXPECT_TRUE(ctx.pressed.empty());
  EXPECT_FALSE(ctx.back_pressed);
  EXPECT_TRUE(ctx.pad_used);
  clear_flags(ctx);

  // An axis at 0.3 is not activity, 0.31 is.
  axis(ctx, j, SDL_CONTROLLER_AXIS_LEFTX, 9831);
  poll_pad_events(ctx);
  EXPECT_FALSE(ctx.pad_used);
  // -10158 / 32767 is -0.31001, which gives -310 thousandths. Dividing by 32768 would give -309,
  // so negative values must use 32767 too.
  axis(ctx, j, SDL_CONTROLLER_AXIS_LEFTX, -10158);
  poll_pad_events(ctx);
  EXPECT_TRUE(ctx.pad_used);
  EXPECT_EQ(read_pad_state(ctx).stick_x, -310);
}

TEST(Pad, TheRightTriggerIsAButtonWithHysteresis) {
  VirtualPads pads;
  SDL_Joystick* j = pads.attach("pad one");
  ASSERT_TRUE(j) << SDL_GetError();
  PadContext ctx = init_gamepads();
  clear_flags(ctx);
  // A virtual device's full axis range maps onto the trigger's 0..1.
  axis(ctx, j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 19660);  // 0.8
  // The trigger sets two bits: 7 is the button with hysteresis, 17 the plain test against one
  // half.
  EXPECT_EQ(read_pad_state(ctx).buttons, bit(7) | bit(17));
  EXPECT_EQ(ctx.pressed, (std::vector<std::size_t>{7}));
  axis(ctx, j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 13106);  // 0.7: still held
  EXPECT_EQ(read_pad_state(ctx).buttons, bit(7) | bit(17));
  axis(ctx, j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 6552);  // 0.6: released
  // At 0.6 the button lets go, while bit 17 stays because 0.6 is still above one half.
  EXPECT_EQ(read_pad_state(ctx).buttons, bit(17));
  // Holding and releasing add nothing to the queue; only the press does.
  EXPECT_EQ(ctx.pressed.size(), 1u);
}

TEST(Pad, TwoPadsTheFirstIsReadBothAreHeard) {
  VirtualPads pads;
  SDL_Joystick* first = pads.attach("pad one");
  SDL_Joystick* second = pads.attach("pad two", 0x5679);
  PadContext ctx = init_gamepads();
  clear_flags(ctx);
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_Y, 1);
  pump(ctx);
  // The second pad's button does not reach the held state, though its press is queued, as the last
  // check shows.
  EXPECT_EQ(read_pad_state(ctx).buttons, 0u);
  SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
  pump(ctx);
  EXPECT_EQ(read_pad_state(ctx).buttons, bit(0));
  EXPECT_EQ(ctx.pressed, (std::vector<std::size_t>{3, 0}));
}

TEST(Pad, AMappingLineInTheEnvironmentSwapsSouthAndEast) {
  char guid[64] = {};
  {
    // A mapping line is matched by device GUID, so a first device is attached just to read it. It
    // is gone again before the real one appears.
    VirtualPads probe;
    probe.attach("swapped pad");
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(0), guid, sizeof guid);
  }
  const std::string line = std::string(guid) + ",swapped pad,a:b1,b:b0,x:b2,y:b3,leftx:a0,lefty:a1,";
  // SDL reads this variable when its controller support starts, so it must be set before the next
  // block.
  setenv("SDL_GAMECONTROLLERCONFIG", line.c_str(), 1);
  {
    VirtualPads pads;
    SDL_Joystick* j = pads.attach("swapped pad");
    PadContext ctx = init_gamepads();
    clear_flags(ctx);
    // Raw button 0 is mapped to b, so it must arrive as button 1, not 0.
    SDL_JoystickSetVirtualButton(j, 0, 1);
    pump(ctx);
    EXPECT_EQ(read_pad_state(ctx).buttons, bit(1));
    EXPECT_EQ(ctx.pressed, (std::vector<std::size_t>{1}));
  }
  // The variable belongs to the whole process and would otherwise affect later tests.
  unsetenv("SDL_GAMECONTROLLERCONFIG");
}

TEST(Pad, WithoutTheLibraryOneWarningAndTheKeyboardPlays) {
  yvex_testkit::LogCapture log("warn");
  PortConfig config = new_config();
  // The last argument stands in for starting the controller library and reports an error text, so
  // the host has to go on without pads.
  DesktopHost host(config, std::chrono::steady_clock::now(),
                   [] { return std::optional<std::string>("no controller service"); });
  EXPECT_FALSE(host.pad_context.pads);
  EXPECT_EQ(log.count("joystick: no controller service"), 1u);
  set_key(host.key_map, *key_code("KeyZ"), true);
  EXPECT_EQ(host.read_input().keys, 1);
  // The platform pad still reaches a read, and its key event is activity at the next poll.
  host.pad_context.platform_buttons = bit(0);
  host.pad_context.platform_event = true;
  EXPECT_EQ(host.read_input().buttons, 1u);
  EXPECT_TRUE(host.pad_context.pad_used);
}

TEST(Pad, DefaultBindingsPassRawButtonsOneChangeMapsTheRows) {
  const PadBindings defaults = default_pad_buttons();
  PadState pad{bit(0) | bit(3) | bit(9) | bit(18), 250, -40};
  yvex_core::InputState raw;
  apply_pad_state(raw, pad, defaults, true);
  // Bit 18 is a stick direction, not a real button, and is left out of the raw buttons.
  EXPECT_EQ(raw.buttons, bit(0) | bit(3) | bit(9));
  EXPECT_EQ(raw.keys, 0);
  EXPECT_EQ(raw.stick_x, 250);
  EXPECT_EQ(raw.stick_y, -40);

  PadBindings changed = defaults;
  changed[5] = parse_pad_buttons("Start").value();  // pad_enter
  changed[1] = parse_pad_buttons("RightStickUp").value();  // pad_bomb
  yvex_core::InputState rows;
  apply_pad_state(rows, pad, changed, false);
  EXPECT_EQ(rows.buttons, 0u);
  // Bit 0 gives 1, bit 18 gives 2 through the changed bomb row, bit 3 gives 256, and bit 9 gives
  // 4096 through the changed enter row.
  EXPECT_EQ(rows.keys, 1 | 2 | 256 | 4096);  // shot, bomb (right stick up), skip (North), enter

  // The D-pad overrides the stick; both of a pair leave the stick's own value.
  yvex_core::InputState d;
  // Bits 14 and 15 are left and right together and cancel, so x keeps 333. Bit 12 is up alone and
  // replaces 444 with -1000.
  apply_pad_state(d, PadState{bit(12) | bit(14) | bit(15), 333, 444}, defaults, true);
  EXPECT_EQ(d.stick_x, 333);
  EXPECT_EQ(d.stick_y, -1000);
}
