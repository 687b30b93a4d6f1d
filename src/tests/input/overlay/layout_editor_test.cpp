/*
 * Drives the touch layout editor with synthetic window events in a real ImGui context and checks
 * the control lists it edits. EditorRig queues SDL events into its window input, and its frame()
 * applies them, runs the editor once and returns the outcome. Changes land in the editor's own
 * copy of the layout, which leaves it only through a Save outcome. The later tests find panel
 * widgets by pointing at them, check text and button helpers, and run the editor as an overlay
 * pass to read pixels. Hovering takes a frame to register, so pointer motion, press and release
 * mostly get frames of their own.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "gui_test.hpp"
#include "yvex_app/input/overlay/gui_input.hpp"
#include "yvex_app/input/overlay/gui_widgets.hpp"
#include "yvex_app/input/overlay/layout_editor.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_testkit/render.hpp"

using namespace yvex;
namespace tk = yvex_testkit;
using K = TouchControlKind;

namespace {

// Matches the editor's rounding of stored fractions, so expected values can be compared as floats:
// 0.123456 becomes 0.1235.
float round4(float v) { return std::round(v * 10000.0f) / 10000.0f; }
// The radius of a round control of the diameter at 160 pixels per inch.
float radius_of(float mm) { return mm * kPixelsPerMm * 0.5f; }

// Returns a reference into the list, so a test that needs the state before an edit has to copy it.
// A missing kind fails the test but still returns the first entry so that the caller can go on;
// the list must not be empty.
const TouchControl& control(const std::vector<TouchControl>& list, K kind) {
  for (const auto& c : list) {
    if (c.kind == kind) return c;
  }
  ADD_FAILURE() << "no control " << static_cast<int>(kind);
  return list.front();
}

using yvex_test_gui::mouse_event;

// SDL reports touch positions as fractions of the window, so pixels are divided by its size: (150,
// 240) becomes (0.234, 0.5). All fingers share one touch device and differ by id, which lets two
// of them form a pinch.
SDL_Event editor_finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x / 640;
  e.tfinger.y = y / 480;
  return e;
}

// The editor on a 640 × 480 screen in a context of its own, fed with window events.
struct EditorRig {
  // The order of these members matters: the editor is built from config, so config has to be
  // initialised first.
  PortConfig config = new_config();
  TouchEditor editor = new_touch_editor(config);
  OverlayGui gui = new_overlay_gui(UiLanguage::English, false);
  GuiWindowInput in = new_gui_window_input(1);

  EditorRig() { set_gui_window_size(in, 640, 480, 1); }
  // The destructor body runs before the members are destroyed, so ImGui's global pointer is
  // cleared while the context it names still exists.
  ~EditorRig() { ImGui::SetCurrentContext(nullptr); }
  EditorOutcome frame() {
    ImGui::SetCurrentContext(gui.context.get());
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 480);
    io.DeltaTime = 1.0f / 60;
    // Queued events have to reach ImGui before NewFrame, which turns them into hover, click and
    // drag state. The pinch factor does not travel through ImGui; it is handed to the editor
    // directly.
    const float pinch = apply_gui_input(in, io);
    ImGui::NewFrame();
    EditorOutcome out = touch_layout_editor(editor, 1, UiLanguage::English, pinch);
    ImGui::Render();
    return out;
  }
  void feed(const SDL_Event& e) { gui_window_event(in, e); }
  // Moves the pointer to the start, presses, moves on in equal steps and releases, with a frame
  // after each event. The first motion gets its own frame so that the control is hovered before
  // the press. With steps = 0 the loop is skipped, nothing is divided by zero, and the drag is a
  // plain click when dx and dy are 0 too.
  void drag(float x0, float y0, float dx, float dy, int steps) {
    feed(mouse_event(SDL_MOUSEMOTION, static_cast<int>(x0), static_cast<int>(y0)));
    frame();
    feed(mouse_event(SDL_MOUSEBUTTONDOWN, static_cast<int>(x0), static_cast<int>(y0)));
    frame();
    for (int i = 1; i <= steps; ++i) {
      feed(mouse_event(SDL_MOUSEMOTION, static_cast<int>(x0 + dx * i / steps), static_cast<int>(y0 + dy * i / steps)));
      frame();
    }
    feed(mouse_event(SDL_MOUSEBUTTONUP, static_cast<int>(x0 + dx), static_cast<int>(y0 + dy)));
    frame();
  }
  const std::vector<TouchControl>& landscape() const { return editor.input.layout.landscape; }
};

}  // namespace

TEST(LayoutEditor, DraggingShotPastTheRightEdgeLeavesItTouchingTheEdge) {
  EditorRig r;
  const TouchControl before = control(r.landscape(), K::Shot);
  r.drag(before.x * 640, before.y * 480, 150, 0, 5);
  EXPECT_EQ(r.editor.selected, static_cast<std::uint8_t>(K::Shot));
  const TouchControl& after = control(r.landscape(), K::Shot);
  // The shot button's centre can go no further than one radius from the edge: (640 − 47.2) / 640
  // rounds to 0.9262.
  EXPECT_FLOAT_EQ(after.x, round4((640 - radius_of(15)) / 640));
  EXPECT_FLOAT_EQ(after.y, before.y);
  // Only the copy changed.
  EXPECT_FLOAT_EQ(control(r.config.touch_layout.landscape, K::Shot).x, before.x);
}

TEST(LayoutEditor, ADragMovesTheCentreByTheDistanceAndKeepsTheSelection) {
  EditorRig r;
  const TouchControl bomb = control(r.landscape(), K::Bomb);
  // Past the drag threshold the control follows the pointer frame by frame.
  r.drag(bomb.x * 640, bomb.y * 480, -40, 0, 4);
  const TouchControl& moved = control(r.landscape(), K::Bomb);
  // The control may lag behind the pointer because of the drag threshold, so its travel is
  // accepted between 20 and 40 pixels. The extra 1e-4 allows for rounding to four decimals.
  EXPECT_LT(moved.x, bomb.x - 20.0f / 640);
  EXPECT_GE(moved.x, bomb.x - 40.0f / 640 - 1e-4f);
  EXPECT_FLOAT_EQ(moved.x, round4(moved.x));
  // A frame without input must not drop the selection.
  r.frame();
  EXPECT_EQ(r.editor.selected, static_cast<std::uint8_t>(K::Bomb));
}

TEST(LayoutEditor, PinchingTheMoveAreaThreefoldFillsTheScreen) {
  EditorRig r;
  ASSERT_FLOAT_EQ(control(r.landscape(), K::Move).w, 0.6f);
  r.frame();
  // A finger lands in the move area and presses at once; a second one spreads from 20 to 60 points.
  r.feed(editor_finger(SDL_FINGERDOWN, 1, 150, 240));
  r.frame();
  EXPECT_EQ(r.editor.selected, static_cast<std::uint8_t>(K::Move));
  // Both events of the second finger go into one frame, so the whole spread arrives as a single
  // factor, 60 / 20 = 3. The width would become 0.6 × 3 = 1.8; it is held at 1, and an area as
  // wide as the screen can only be centred at 0.5.
  r.feed(editor_finger(SDL_FINGERDOWN, 2, 170, 240));
  r.feed(editor_finger(SDL_FINGERMOTION, 2, 210, 240));
  r.frame();
  const TouchControl& m = control(r.landscape(), K::Move);
  EXPECT_FLOAT_EQ(m.w, 1);
  EXPECT_FLOAT_EQ(m.h, 1);
  EXPECT_FLOAT_EQ(m.x, 0.5f);
  EXPECT_FLOAT_EQ(m.y, 0.5f);
}

TEST(LayoutEditor, PinchLimitsPerKind) {
  struct Case {
    K kind;
    float factor, want;
  };
  // Shot starts at 15 mm, so a factor of 3 asks for 45 and stops at 30, while 0.1 asks for 1.5 and
  // stops at 6. Bomb goes from 11 to 16.5, inside its limits, and shows that the plain product is
  // kept.
  const Case cases[] = {{K::Stick, 3, 40}, {K::Stick, 0.1f, 12}, {K::Shot, 3, 30}, {K::Shot, 0.1f, 6}, {K::Bomb, 1.5f, 16.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EditorRig r;
    r.editor.selected = static_cast<std::uint8_t>(c.kind);
    ImGui::SetCurrentContext(r.gui.context.get());
    ImGui::GetIO().DisplaySize = ImVec2(640, 480);
    ImGui::NewFrame();
    // The factor is passed straight in, without finger events, and acts on the control selected
    // above.
    touch_layout_editor(r.editor, 1, UiLanguage::English, c.factor);
    ImGui::EndFrame();
    const TouchControl& t = control(r.landscape(), c.kind);
    EXPECT_FLOAT_EQ(t.w, c.want);
    EXPECT_FLOAT_EQ(t.h, c.want);
  }
}

TEST(LayoutEditor, TheListFollowsTheMoveModeWithTheMoveAreaFirst) {
  EditorRig r;
  // editor_controls gives indices into the landscape list, in the editor's order; they are turned
  // into kinds here on each call, so a changed mode or list order shows at once.
  const auto kinds = [&] {
    std::vector<K> out;
    for (auto i : editor_controls(r.editor)) out.push_back(r.landscape()[i].kind);
    return out;
  };
  // Put the move area last in the list: the editor still draws it first.
  auto& list = r.editor.input.layout.landscape;
  std::rotate(list.begin(), list.begin() + 1, list.end());
  for (auto mode : {TouchMoveMode::Drag, TouchMoveMode::Stick}) {
    r.editor.input.move_mode = mode;
    const auto k = kinds();
    ASSERT_EQ(k.size(), 8u);
    EXPECT_EQ(k.front(), K::Move);
    EXPECT_EQ(std::count(k.begin(), k.end(), K::Stick), 0);
    EXPECT_EQ(k[1], K::Shot);
  }
  // Move and Stick stand in for each other: the fixed mode lists Stick and leaves Move out, the
  // other two do the reverse, and the count stays at 8.
  r.editor.input.move_mode = TouchMoveMode::Fixed;
  const auto k = kinds();
  ASSERT_EQ(k.size(), 8u);
  EXPECT_EQ(k.front(), K::Stick);
  EXPECT_EQ(std::count(k.begin(), k.end(), K::Move), 0);
}

TEST(LayoutEditor, AHiddenControlStaysSelectable) {
  EditorRig r;
  r.editor.input.layout.landscape[2].visible = false;  // the shot button
  ASSERT_EQ(r.landscape()[2].kind, K::Shot);
  const TouchControl shot = r.landscape()[2];
  // No distance and no steps: a click on the hidden button's centre.
  r.drag(shot.x * 640, shot.y * 480, 0, 0, 0);
  EXPECT_EQ(r.editor.selected, static_cast<std::uint8_t>(K::Shot));
}

TEST(LayoutEditor, ResetPutsTheSidesDefaultInPlaceOfTheEditedOrientationOnly) {
  EditorRig r;
  r.editor.input.left_side = true;
  r.editor.input.layout.landscape[2].x = 0.5f;
  r.editor.input.layout.portrait[2].x = 0.5f;
  EditorOutcome out;
  apply_editor_action(r.editor, EditorAction::Reset, out);
  EXPECT_EQ(out.kind, EditorOutcome::Kind::Open);
  const TouchLayout left = side_default_layout(true);
  // The portrait list is borrowed from the expected layout, so this comparison tests the landscape
  // list alone. The edited portrait list is checked on the next line.
  EXPECT_TRUE(touch_layout_eq(TouchLayout{r.landscape(), left.portrait}, left));
  EXPECT_FLOAT_EQ(r.editor.input.layout.portrait[2].x, 0.5f);
  // A portrait screen edits the other list.
  set_screen_geometry(r.editor.input, {480, 640}, {0, 0}, {480, 640}, 1, 480);
  // The landscape list was already reset, so after this second reset the whole layout has to equal
  // the left-side default.
  apply_editor_action(r.editor, EditorAction::Reset, out);
  EXPECT_TRUE(touch_layout_eq(r.editor.input.layout, left));
}

TEST(LayoutEditor, MirrorTwiceGivesBackThePositions) {
  EditorRig r;
  EditorOutcome out;
  apply_editor_action(r.editor, EditorAction::Mirror, out);
  EXPECT_FLOAT_EQ(control(r.landscape(), K::Shot).x, 0.065f);
  // Unlike Reset, Mirror changes both orientations in one go.
  EXPECT_FLOAT_EQ(control(r.editor.input.layout.portrait, K::Shot).x, 0.84f);
  apply_editor_action(r.editor, EditorAction::Mirror, out);
  for (std::size_t i = 0; i < r.landscape().size(); ++i) {
    EXPECT_NEAR(r.landscape()[i].x, r.config.touch_layout.landscape[i].x, 1e-4);
  }
}

TEST(LayoutEditor, CancelHandsNothingOutAndSaveBothLists) {
  EditorRig r;
  const TouchLayout original = r.config.touch_layout;
  const TouchControl shot = control(r.landscape(), K::Shot);
  r.drag(shot.x * 640, shot.y * 480, -60, -60, 3);
  // Without a real change here, the check that the config is untouched after Cancel would prove
  // nothing.
  ASSERT_FALSE(touch_layout_eq(r.editor.input.layout, original));
  EditorOutcome out;
  apply_editor_action(r.editor, EditorAction::Cancel, out);
  EXPECT_EQ(out.kind, EditorOutcome::Kind::Cancelled);
  EXPECT_TRUE(out.layout.landscape.empty());
  EXPECT_TRUE(touch_layout_eq(r.config.touch_layout, original));
  EditorOutcome saved;
  // Cancel only reports its outcome through out; the same editor can still be asked to save
  // afterwards.
  apply_editor_action(r.editor, EditorAction::Save, saved);
  EXPECT_EQ(saved.kind, EditorOutcome::Kind::Saved);
  EXPECT_TRUE(touch_layout_eq(saved.layout, r.editor.input.layout));
  EXPECT_EQ(saved.layout.portrait.size(), original.portrait.size());
}

TEST(LayoutEditor, NormalisingKeepsControlsInsideAndRoundsToFourDecimals) {
  EditorRig r;
  auto& list = r.editor.input.layout.landscape;
  // The values are x, y, w and h. A move area is sized in fractions of the screen, whereas buttons
  // and sticks are sized in millimetres. The height of 2 is cut to 1, which leaves 0.5 as the only
  // possible y, and x is pulled back from 0.95 to about 0.938 so that the right edge fits.
  list[0] = TouchControl{0.95f, -0.3f, 0.123456f, 2, 1, K::Move, true};
  normalise_control(r.editor, K::Move);
  EXPECT_FLOAT_EQ(list[0].w, 0.1235f);
  EXPECT_FLOAT_EQ(list[0].h, 1);
  EXPECT_FLOAT_EQ(list[0].x, round4(1 - 0.1235f / 2));
  EXPECT_FLOAT_EQ(list[0].y, 0.5f);
  // Far off the left edge, the button comes back to one radius from it: 47.2 / 640 rounds to
  // 0.0738.
  list[2].x = -4;
  list[2].y = 0.33333f;
  normalise_control(r.editor, K::Shot);
  EXPECT_FLOAT_EQ(list[2].x, round4(radius_of(15) / 640));
  EXPECT_FLOAT_EQ(list[2].y, 0.3333f);
}

TEST(LayoutEditor, OddLayoutsArePlacedWithoutFault) {
  EditorRig r;
  auto& list = r.editor.input.layout.landscape;
  // Negative, zero, huge and infinite values are written past normalise_control, straight into the
  // list, so the editor meets them while placing and drawing.
  list[2].w = list[2].h = -5;
  list[3].w = list[3].h = 0;
  list[4].w = list[4].h = 1e30f;
  list[5].x = std::numeric_limits<float>::infinity();
  r.editor.selected = static_cast<std::uint8_t>(K::Shot);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.frame().kind, EditorOutcome::Kind::Open);
  r.drag(100, 100, 30, 30, 3);
  // A screen without any size comes last. That frame has no expectation on its result; it just has
  // to finish.
  set_screen_geometry(r.editor.input, {0, 0}, {0, 0}, {0, 0}, 1, 0);
  r.frame();
}

namespace {

// The item under the pointer in the last frame (the toolkit's own answer falls back to the
// frame before).
ImGuiID hovered_item() { return GImGui->HoveredId; }

// Where in the editor window the panel's widget `name` lies: found by pointing over the window
// until the toolkit reports the widget under the pointer.
std::optional<ImVec2> find_panel_widget(EditorRig& r, const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName("###touch edit");
  if (!w) return std::nullopt;
  const ImGuiID table = w->GetID("touch control");
  // ImGui derives an item's id by hashing its label with the id of the enclosing scope as the
  // seed. Repeating that here gives the id to look for; it stops matching if the panel's scope or
  // labels are renamed.
  const ImGuiID id = ImHashStr(name, 0, table);
  const ImVec2 lo = w->Pos, hi(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
  for (float y = lo.y + 2; y < hi.y; y += 4) {
    for (float x = lo.x + 2; x < hi.x; x += 4) {
      r.feed(mouse_event(SDL_MOUSEMOTION, static_cast<int>(x), static_cast<int>(y)));
      r.frame();
      if (hovered_item() == id) return ImVec2(x, y);
    }
  }
  return std::nullopt;
}

// Queues press and release together and then runs two frames for them to take effect. No motion is
// fed first, because the press carries its own position.
void click(EditorRig& r, ImVec2 at) {
  r.feed(mouse_event(SDL_MOUSEBUTTONDOWN, static_cast<int>(at.x), static_cast<int>(at.y)));
  r.feed(mouse_event(SDL_MOUSEBUTTONUP, static_cast<int>(at.x), static_cast<int>(at.y)));
  r.frame();
  r.frame();
}

}  // namespace

TEST(LayoutEditor, TheControlPanelShowsAHiddenControlAgainAndSizesIt) {
  EditorRig r;
  // A reference into the live list, so the checks below see what the panel writes.
  auto& shot = r.editor.input.layout.landscape[2];
  ASSERT_EQ(shot.kind, K::Shot);
  shot.visible = false;
  r.drag(shot.x * 640, shot.y * 480, 0, 0, 0);
  ASSERT_EQ(r.editor.selected, static_cast<std::uint8_t>(K::Shot));
  // One more frame lets the panel appear for the newly selected control before it is searched.
  r.frame();
  const auto shown = find_panel_widget(r, "##shown");
  ASSERT_TRUE(shown);
  click(r, *shown);
  EXPECT_TRUE(shot.visible);
  // A press at the size slider's far end: 30 mm for both sizes, the button kept inside the edge.
  const auto size = find_panel_widget(r, "##size");
  ASSERT_TRUE(size);
  const ImGuiID slider = hovered_item();
  float end = size->x;
  // Walks right in steps of 2 until another item, or none, is under the pointer; end keeps the
  // last x that was still on the slider.
  for (float x = end; x < 640; x += 2) {
    r.feed(mouse_event(SDL_MOUSEMOTION, static_cast<int>(x), static_cast<int>(size->y)));
    r.frame();
    if (hovered_item() != slider) break;
    end = x;
  }
  click(r, ImVec2(end, size->y));
  EXPECT_FLOAT_EQ(shot.w, 30);
  EXPECT_FLOAT_EQ(shot.h, 30);
  // At 30 mm the radius is about 94.5 pixels, so the centre has to move in to (640 − 94.5) / 640,
  // about 0.8524.
  EXPECT_FLOAT_EQ(shot.x, round4((640 - radius_of(30)) / 640));
}

TEST(FixEllipsis, PlainDotsAfterLatinAndCyrillicOnly) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The character before the ellipsis decides. The start of the text counts like a letter, so the
  // ellipsis is replaced there too. The last case ends in the middle of a sequence and has to come
  // back unchanged.
  const Case cases[] = {
      {"Change\xE2\x80\xA6", "Change..."},
      {"\xD0\xA1\xD0\xB1\xD1\x80\xD0\xBE\xD1\x81\xE2\x80\xA6", "\xD0\xA1\xD0\xB1\xD1\x80\xD0\xBE\xD1\x81..."},  // Сброс…
      {"\xD0\x81\xE2\x80\xA6", "\xD0\x81..."},                                                        // Ё…
      {"\xE5\xA4\x89\xE6\x9B\xB4\xE2\x80\xA6", "\xE5\xA4\x89\xE6\x9B\xB4\xE2\x80\xA6"},              // 変更… kept
      {"\xE2\x80\xA6start", "...start"},
      {"no ellipsis", "no ellipsis"},
      {"a\xE2\x80\xA6\xE2\x80\xA6", "a...\xE2\x80\xA6"},  // the second follows an ellipsis, not a letter
      {"\xFF\xE2\x80\xA6", "\xFF\xE2\x80\xA6"},           // a broken byte is no letter
      {"\xE2\x80", "\xE2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(fix_ellipsis(c.in), c.want) << c.in;
}

TEST(StyledButton, DrawsItsTextInTheStyleColour) {
  OverlayGui gui = new_overlay_gui(UiLanguage::English, false);
  ImGui::SetCurrentContext(gui.context.get());
  ImGui::GetIO().DisplaySize = ImVec2(640, 480);
  // Looks for the exact colour among the vertices of the last rendered frame, since ImGui stores
  // the text colour in each glyph's vertices. The draw data is valid from Render until the next
  // NewFrame.
  const auto has_colour = [](ImU32 colour) {
    const ImDrawData* d = ImGui::GetDrawData();
    for (int l = 0; l < d->CmdListsCount; ++l) {
      for (const auto& v : d->CmdLists[l]->VtxBuffer) {
        if (v.col == colour) return true;
      }
    }
    return false;
  };
  // A new window shows from its second frame on.
  for (std::uint8_t style : {0, 0, 3, 5}) {
    ImGui::NewFrame();
    ImGui::Begin("w");
    EXPECT_FALSE(styled_button("Save\xE2\x80\xA6", style));
    ImGui::End();
    ImGui::Render();
    if (ImGui::GetFrameCount() > 1) {
      EXPECT_TRUE(has_colour(button_text_color(style))) << int(style);
    }
  }
  EXPECT_EQ(button_text_color(3), IM_COL32(52, 198, 250, 255));
  // A style number outside the table falls back to style 0.
  EXPECT_EQ(button_text_color(9), button_text_color(0));
  ImGui::SetCurrentContext(nullptr);
}

namespace {

// The editor's host as an overlay pass: each run is one editor frame drawn over the picture.
class EditorPass final : public yvex_render::OverlayPass {
 public:
  void run(const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) override {
    // run() returns nothing, so the outcome is kept in last for the test to read.
    last = run_touch_editor_frame(gui, editor, input, target, encoder);
  }
  const std::type_info& as_any() const override { return typeid(EditorPass); }
  // Drops the renderer alone. The ImGui context, the layout being edited and the selection stay,
  // so the next run carries on where the last one stopped.
  void release() override { gui.renderer.reset(); }

  OverlayGui gui = new_overlay_gui(UiLanguage::English, false);
  TouchEditor editor = new_touch_editor(new_config());
  GuiWindowInput input = new_gui_window_input(1);
  EditorOutcome last;
};

// In the touch overlay's slot, which the renderer runs over every frame.
EditorPass& attach_editor(yvex_render::Gfx& gfx) {
  auto pass = std::make_unique<EditorPass>();
  auto& p = *pass;
  gfx.touch_overlay_pass = std::move(pass);
  // The same size as the target in draw(), so event positions and pixel positions agree.
  set_gui_window_size(p.input, 640, 480, 1);
  return p;
}

yvex_render::RgbaImage draw(yvex_render::Gfx& gfx) {
  auto list = tk::frame_list();
  tk::end_frame(list);
  return yvex_render::render_to_target(gfx, list, std::pair{640u, 480u});
}

}  // namespace

TEST(LayoutEditorPass, HiddenControlsShowAtAThirdOfTheirOpacityWithASlash) {
  YVEX_NEED_GFX(gfx);
  EditorPass& p = attach_editor(*gfx);
  auto& list = p.editor.input.layout.landscape;
  ASSERT_EQ(list[2].kind, K::Shot);
  ASSERT_EQ(list[3].kind, K::Bomb);
  list[2].visible = false;
  // Both buttons away from the window at the top: the shot at the right edge, the bomb at (400, 360).
  list[3].x = 400.0f / 640;
  list[3].y = 0.75f;
  // The first frame is needed because a new ImGui window is not shown until its second one.
  draw(*gfx);
  const auto img = draw(*gfx);
  EXPECT_EQ(p.last.kind, EditorOutcome::Kind::Open);
  const float shot_x = touch_control_rect(p.editor.input, list[2]).x, y = 360;
  // Below the labels: the shown bomb's fill white at 0.18 × 0.5, the hidden shot's at 0.35 of that.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 400, y + 25), tk::Pixel{22, 22, 22, 255}, 1));
  EXPECT_TRUE(tk::near(tk::pixel_at(img, static_cast<std::uint32_t>(shot_x), y + 35), tk::Pixel{8, 8, 8, 255}, 1));
  // The slash runs from the upper left to the lower right of the hidden button, white at 153.
  const auto on_slash = tk::pixel_at(img, static_cast<std::uint32_t>(shot_x + 22), y + 22);
  EXPECT_GT(on_slash.r, 100);
  // The mirrored point is still inside the hidden button but off the slash, so only the faint fill
  // shows. The line below samples the slash's position in the visible bomb, which must have none.
  EXPECT_LT(tk::pixel_at(img, static_cast<std::uint32_t>(shot_x + 22), y - 22).r, 20);
  EXPECT_LT(tk::pixel_at(img, 400 + 22, y + 22).r, 30);
  // The dimmed screen outside every control stays black, the safe area's outline white at 89.
  EXPECT_EQ(tk::pixel_at(img, 450, 470), (tk::Pixel{0, 0, 0, 255}));
  EXPECT_NEAR(tk::pixel_at(img, 450, 479).r, 89, 2);
  // The move area: white at 0.1 × 0.5 inside.
  EXPECT_TRUE(tk::near(tk::pixel_at(img, 200, 470), tk::Pixel{12, 12, 12, 255}, 1));
}

TEST(LayoutEditorPass, AClickThroughTheWindowInputSelectsAndReleaseRebuildsTheRenderer) {
  YVEX_NEED_GFX(gfx);
  EditorPass& p = attach_editor(*gfx);
  draw(*gfx);
  gui_window_event(p.input, mouse_event(SDL_MOUSEMOTION, 400, 240));
  // Drawing between motion and press lets the editor register what is hovered before the click
  // arrives.
  draw(*gfx);
  gui_window_event(p.input, mouse_event(SDL_MOUSEBUTTONDOWN, 400, 240));
  gui_window_event(p.input, mouse_event(SDL_MOUSEBUTTONUP, 400, 240));
  draw(*gfx);
  EXPECT_EQ(p.editor.selected, kNoControlSelected);  // (400, 240) is outside every control
  const auto& bomb = control(p.editor.input.layout.landscape, K::Bomb);
  const int bx = static_cast<int>(bomb.x * 640), by = static_cast<int>(bomb.y * 480);
  gui_window_event(p.input, mouse_event(SDL_MOUSEMOTION, bx, by));
  draw(*gfx);
  gui_window_event(p.input, mouse_event(SDL_MOUSEBUTTONDOWN, bx, by));
  gui_window_event(p.input, mouse_event(SDL_MOUSEBUTTONUP, bx, by));
  draw(*gfx);
  EXPECT_EQ(p.editor.selected, static_cast<std::uint8_t>(K::Bomb));
  // The selection mark: a ring 3 points outside the button in (202, 194, 209).
  const float r = radius_of(11);
  auto img = draw(*gfx);
  // The bomb's radius is about 34.6, so the ring passes about 37.6 pixels above the centre. The
  // wide tolerance allows for the smoothed edge of a thin line.
  const auto mark = tk::pixel_at(img, static_cast<std::uint32_t>(bx), static_cast<std::uint32_t>(by - r - 3));
  EXPECT_TRUE(tk::near(mark, tk::Pixel{202, 194, 209, 255}, 40)) << mark.r << " " << mark.g << " " << mark.b;
  p.release();
  img = draw(*gfx);
  // Finding the same mark again shows that the renderer was rebuilt and that the selection
  // outlived release().
  EXPECT_TRUE(tk::near(tk::pixel_at(img, static_cast<std::uint32_t>(bx), static_cast<std::uint32_t>(by - r - 3)), mark, 40));
}
