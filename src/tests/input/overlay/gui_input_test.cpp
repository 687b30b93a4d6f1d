/*
 * Feeds hand-made SDL events to gui_window_event and checks what Dear ImGui sees of them in the
 * following frames. Events only collect in the GuiWindowInput; apply_gui_input hands them to the
 * ImGuiIO once per frame, just before NewFrame. Rig ties the two together: feed any number of
 * events, call frame, look at the state, then call end before the next frame. The result of feed
 * tells whether the GUI took the event.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <imgui.h>

#include <cfloat>

#include "gui_test.hpp"
#include "yvex_app/input/overlay/gui_input.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"

using namespace yvex;
using yvex_test_gui::finger_event;

namespace {

// `which` names the mouse; passing SDL_TOUCH_MOUSEID makes the event one that SDL derived from a
// touch.
SDL_Event motion(int x, int y, Uint32 which = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event button(bool down, Uint8 b, int x, int y, Uint32 which = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.which = which;
  e.button.button = b;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Only the scancode is filled in and the layout's key symbol stays zero, so a translation that
// went by the symbol would fail the key tests.
SDL_Event key(bool down, SDL_Scancode code) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event window(Uint8 what) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// A context whose frames see what the translator hands them.
struct Rig {
  OverlayGui gui = new_overlay_gui(UiLanguage::English, false);
  GuiWindowInput in = new_gui_window_input(1);
  // The zoom factor the last frame got from apply_gui_input; 1 means no pinch.
  float pinch = 1;

  // At scale 1 window coordinates equal GUI points, so tests can compare positions directly.
  Rig() { set_gui_window_size(in, 640, 480, 1); }
  // This body runs before gui is destroyed, so ImGui's global current context is not left pointing
  // at a freed one.
  ~Rig() { ImGui::SetCurrentContext(nullptr); }
  ImGuiIO& frame() {
    ImGui::SetCurrentContext(gui.context.get());
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 480);
    io.DeltaTime = 1.0f / 60;
    // Has to come before NewFrame, which works out clicks, releases and key presses from the io
    // state it finds.
    pinch = apply_gui_input(in, io);
    ImGui::NewFrame();
    return io;
  }
  void end() { ImGui::EndFrame(); }
  bool feed(const SDL_Event& e) { return gui_window_event(in, e); }
};

}  // namespace

// At scale 2 the window point (10, 20) becomes (20, 40). Leaving the window gives -FLT_MAX,
// ImGui's mark for no mouse position.
TEST(GuiInput, TheMouseIsScaledIntoGuiPointsAndLeavesAsNoPosition) {
  Rig r;
  set_gui_window_size(r.in, 320, 240, 2);
  EXPECT_TRUE(r.feed(motion(10, 20)));
  // ImGui keeps one ImGuiIO per context, so this reference also shows the later frames.
  ImGuiIO& io = r.frame();
  EXPECT_EQ(io.MousePos.x, 20);
  EXPECT_EQ(io.MousePos.y, 40);
  r.end();
  EXPECT_TRUE(r.feed(window(SDL_WINDOWEVENT_LEAVE)));
  r.frame();
  EXPECT_EQ(io.MousePos.x, -FLT_MAX);
  r.end();
}

// ImGui samples the buttons once per frame, so a press and release that both arrive before it
// would cancel out unseen. The press is therefore shown for one frame and the release in the next.
TEST(GuiInput, AClickBetweenTwoFramesReachesTheNextFrameOnce) {
  Rig r;
  r.feed(button(true, SDL_BUTTON_LEFT, 5, 6));
  r.feed(button(false, SDL_BUTTON_LEFT, 5, 6));
  ImGuiIO& io = r.frame();
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_TRUE(ImGui::IsMouseClicked(ImGuiMouseButton_Left));
  EXPECT_EQ(io.MousePos.x, 5);
  r.end();
  r.frame();
  EXPECT_FALSE(io.MouseDown[0]);
  EXPECT_TRUE(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
  r.end();
  // Right and middle keep their toolkit numbers; other buttons are not the GUI's.
  r.feed(button(true, SDL_BUTTON_RIGHT, 5, 6));
  r.feed(button(true, SDL_BUTTON_MIDDLE, 5, 6));
  EXPECT_FALSE(r.feed(button(true, SDL_BUTTON_X1, 5, 6)));
  r.frame();
  // SDL numbers middle 2 and right 3, while ImGui has right at 1 and middle at 2, so the index
  // cannot simply be the SDL number less one.
  EXPECT_TRUE(io.MouseDown[1]);
  EXPECT_TRUE(io.MouseDown[2]);
  r.end();
}

// SDL can send one touch as finger and mouse events both, and a mouse as a finger too. The special
// ids mark such copies; taking them would count one action twice.
TEST(GuiInput, TouchesThatSdlTurnedIntoMouseEventsAreIgnored) {
  Rig r;
  EXPECT_FALSE(r.feed(motion(50, 50, SDL_TOUCH_MOUSEID)));
  EXPECT_FALSE(r.feed(button(true, SDL_BUTTON_LEFT, 50, 50, SDL_TOUCH_MOUSEID)));
  EXPECT_FALSE(r.feed(finger_event(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)));
  ImGuiIO& io = r.frame();
  EXPECT_FALSE(io.MouseDown[0]);
  EXPECT_EQ(io.MousePos.x, -FLT_MAX);
  r.end();
}

TEST(GuiInput, KeysGoByPhysicalPositionWithModifiersAndFocusLossReleasesThem) {
  Rig r;
  r.feed(key(true, SDL_SCANCODE_LCTRL));
  r.feed(key(true, SDL_SCANCODE_TAB));
  r.feed(key(true, SDL_SCANCODE_RETURN));
  r.feed(key(false, SDL_SCANCODE_RETURN));
  // 600 lies beyond SDL_NUM_SCANCODES (512), so it must be refused rather than used as an index
  // into KeysDown.
  EXPECT_FALSE(r.feed(key(true, static_cast<SDL_Scancode>(600))));
  ImGuiIO& io = r.frame();
  EXPECT_TRUE(io.KeyCtrl);
  EXPECT_FALSE(io.KeyShift);
  EXPECT_TRUE(ImGui::IsKeyDown(io.KeyMap[ImGuiKey_Tab]));
  // Pressed and released between frames: down for one frame.
  EXPECT_TRUE(ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter]));
  // KeyMap holds SDL scancodes, which are thus the indices into KeysDown.
  EXPECT_EQ(io.KeyMap[ImGuiKey_A], SDL_SCANCODE_A);
  EXPECT_EQ(io.KeyMap[ImGuiKey_KeyPadEnter], SDL_SCANCODE_KP_ENTER);
  r.end();
  r.frame();
  EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_RETURN]);
  EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_TAB]);
  r.end();
  // Held together with Tab and Ctrl, so that the focus loss has a mouse button to release as well
  // as keys. Their real releases would go to another window and never arrive here.
  r.feed(button(true, SDL_BUTTON_LEFT, 1, 1));
  r.frame();
  r.end();
  EXPECT_TRUE(r.feed(window(SDL_WINDOWEVENT_FOCUS_LOST)));
  r.frame();
  EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_TAB]);
  EXPECT_FALSE(io.KeyCtrl);
  EXPECT_FALSE(io.MouseDown[0]);
  r.end();
}

TEST(GuiInput, WheelAndTextCollectUntilTheFrameWithinBounds) {
  Rig r;
  SDL_Event w;
  SDL_zero(w);
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 1;
  w.wheel.x = -1;
  r.feed(w);
  r.feed(w);
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  w.wheel.y = 1;
  w.wheel.x = 0;
  r.feed(w);  // natural scrolling: the same motion as −1
  SDL_Event t;
  SDL_zero(t);
  t.type = SDL_TEXTINPUT;
  SDL_strlcpy(t.text.text, "a\xC3\xA9", sizeof t.text.text);
  r.feed(t);
  ImGuiIO& io = r.frame();
  // Two steps of 1 and a flipped one give 1 + 1 − 1 = 1; sideways it is −1 − 1 = −2.
  EXPECT_EQ(io.MouseWheel, 1);
  EXPECT_EQ(io.MouseWheelH, -2);
  // Three UTF-8 bytes arrive as two characters, the second decoded to U+00E9.
  ASSERT_EQ(io.InputQueueCharacters.Size, 2);
  EXPECT_EQ(io.InputQueueCharacters[0], 'a');
  EXPECT_EQ(io.InputQueueCharacters[1], 0xE9);
  r.end();
  r.frame();
  EXPECT_EQ(io.MouseWheel, 0);
  EXPECT_EQ(io.InputQueueCharacters.Size, 0);
  r.end();
  SDL_strlcpy(t.text.text, "x", sizeof t.text.text);
  // No frame runs in this loop, so nothing drains the text and only the bound keeps it from
  // growing.
  for (int i = 0; i < 10000; ++i) r.feed(t);
  EXPECT_LE(r.in.text.size(), 256u);
}

TEST(GuiInput, TheFirstFingerPointsAndTwoFingersPinch) {
  Rig r;
  // Fingers come in window fractions: (0.25, 0.5) of 640 × 480.
  EXPECT_TRUE(r.feed(finger_event(SDL_FINGERDOWN, 7, 0.25f, 0.5f)));
  ImGuiIO& io = r.frame();
  EXPECT_EQ(io.MousePos.x, 160);
  EXPECT_EQ(io.MousePos.y, 240);
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_EQ(r.pinch, 1);
  r.end();
  // A second finger 20 points away, then 60: a factor of 3 in this frame only, the pointer still.
  r.feed(finger_event(SDL_FINGERDOWN, 8, 180.0f / 640, 0.5f));
  r.feed(finger_event(SDL_FINGERMOTION, 8, 200.0f / 640, 0.5f));
  r.feed(finger_event(SDL_FINGERMOTION, 8, 220.0f / 640, 0.5f));
  EXPECT_FALSE(r.feed(finger_event(SDL_FINGERDOWN, 9, 0.9f, 0.9f)));  // a third is not followed
  EXPECT_FALSE(r.feed(finger_event(SDL_FINGERMOTION, 9, 0.8f, 0.9f)));
  r.frame();
  // The steps within a frame multiply: 20 to 40 to 60 points is 2 × 1.5 = 3.
  EXPECT_NEAR(r.pinch, 3, 1e-4);
  EXPECT_EQ(io.MousePos.x, 160);
  r.end();
  r.feed(finger_event(SDL_FINGERMOTION, 7, 150.0f / 640, 0.5f));
  r.frame();
  // The first finger moves from 160 to 150, widening the distance from 60 to 70. During a pinch
  // this changes only the factor; the pointer and the held button stay.
  EXPECT_NEAR(r.pinch, 70.0f / 60, 1e-4);
  EXPECT_EQ(io.MousePos.x, 160);
  EXPECT_TRUE(io.MouseDown[0]);
  r.end();
  // The second lifts: the pointer follows the first finger from where it stood.
  r.feed(finger_event(SDL_FINGERUP, 8, 220.0f / 640, 0.5f));
  r.feed(finger_event(SDL_FINGERMOTION, 7, 160.0f / 640, 0.5f));
  r.frame();
  EXPECT_EQ(r.pinch, 1);
  // The finger moved 10 points, from 150 to 160, and the pointer adds that to its own 160. Jumping
  // to the finger's place would give 160 instead.
  EXPECT_NEAR(io.MousePos.x, 170, 1e-3);
  r.end();
  r.feed(finger_event(SDL_FINGERUP, 7, 160.0f / 640, 0.5f));
  r.frame();
  EXPECT_FALSE(io.MouseDown[0]);
  r.end();
  // Finger 7 is already up, so a second release belongs to no followed finger.
  EXPECT_FALSE(r.feed(finger_event(SDL_FINGERUP, 7, 0, 0)));
  SDL_Event other;
  SDL_zero(other);
  other.type = SDL_JOYAXISMOTION;
  EXPECT_FALSE(r.feed(other));
}

// A tap is one click; the frame of its release sees it where it came up, and the frame after
// that has no pointer, for a lifted finger hovers nothing until the mouse moves or a finger
// comes down again.
TEST(GuiInput, AQuickTapIsOneClickAndTheLiftedFingerLeavesNoPointer) {
  Rig r;
  r.feed(finger_event(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
  r.feed(finger_event(SDL_FINGERUP, 1, 0.5f, 0.5f));
  r.frame();
  EXPECT_TRUE(ImGui::IsMouseClicked(ImGuiMouseButton_Left));
  r.end();
  // The release was held back for this frame, and the position stays at 0.5 × 640 = 320 so that a
  // widget under the finger still gets its click.
  ImGuiIO& io = r.frame();
  EXPECT_TRUE(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
  EXPECT_EQ(io.MousePos.x, 320);
  r.end();
  r.frame();
  EXPECT_FALSE(ImGui::IsMousePosValid());
  r.end();
  r.feed(motion(10, 20));
  r.frame();
  EXPECT_TRUE(ImGui::IsMousePosValid());
  r.end();
}
