/*
 * Lets the player drag, resize, fade, hide, reset and mirror the touch controls on screen. A frame
 * first feeds window input to the GUI, then takes drags, then the pinch, then paints the controls
 * and last shows the panel, so a drag is visible in the same frame while a panel change is painted
 * in the next. Edits go straight into the control list of the current orientation inside the
 * editor's own touch input, and the caller sees them only through the layout returned on save.
 * Positions and the move area's size are fractions of the touch area; other sizes are millimetres.
 */
#include "yvex_app/input/overlay/layout_editor.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "yvex_app/input/overlay/gui_input.hpp"
#include "yvex_app/input/overlay/gui_widgets.hpp"
#include "yvex_app/input/overlay/gui_text.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/input/overlay/touch_overlay_pass.hpp"

namespace yvex {
namespace {

using K = TouchControlKind;

constexpr float kMoveLabelSize = 18;
constexpr float kLeastMoveSize = 0.1f;
// Least and greatest size, read as range[0] and range[1] by both the pinch and the size slider.
constexpr float kStickMm[2] = {12, 40};
constexpr float kButtonMm[2] = {6, 30};
// Slider width in multiples of the font size.
constexpr float kSliderEms = 14;

// The orientation by the touch input's own rule: the list it answers.
bool is_landscape(const TouchInput& t) { return &current_controls(t) == &t.layout.landscape; }

// The list being edited. The touch input answers it for reading; the editor owns the input, so
// writing through it is writing the editor's own copy.
std::vector<TouchControl>& editing_list(TouchEditor& e) {
  // The reference and pointers into it go stale when Reset or Mirror replaces the list, so fetch
  // them again after an action.
  return const_cast<std::vector<TouchControl>&>(current_controls(e.input));
}

// Gives the first control of that kind, or null when the list has none, as when nothing is
// selected.
TouchControl* find_control(TouchEditor& e, std::uint8_t kind) {
  for (auto& c : editing_list(e)) {
    if (static_cast<std::uint8_t>(c.kind) == kind) return &c;
  }
  return nullptr;
}

// Keeps four decimals: 0.123456 becomes 0.1235.
float round4(float v) { return std::round(v * 10000.0f) / 10000.0f; }
// A clamp that takes NaN to the lower bound.
float clamp_to(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

bool finite_rect(const TouchRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.hw) && std::isfinite(r.hh);
}

// The in-play label of every kind, the stick's like the move area's.
std::string_view label_key(K kind) {
  const std::string_view play = touch_label_key(kind, 1);
  return play.empty() ? "touch_move" : play;
}

// Makes an owned string because the widgets need a terminated c_str(), which a string_view does
// not promise; show_text passes the end pointer instead and needs no copy.
std::string text(UiLanguage lang, std::string_view key) { return std::string(tr(lang, key)); }
void show_text(std::string_view t) { ImGui::TextUnformatted(t.data(), t.data() + t.size()); }

// Step 2: press-and-drag zones. The toolkit gives a contested point to the item submitted
// first, so the zones go in reverse drawing order: the controls drawn last lie on top.
void drag_zones(TouchEditor& e, const std::vector<std::size_t>& shown, float ppp) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // NoBringToFrontOnFocus matters here: the window covers the whole screen, and a press on a zone
  // would otherwise raise it over the control panel.
  constexpr ImGuiWindowFlags kZoneWindow = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                                           ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;
  ImGui::Begin("##touch edit zones", nullptr, kZoneWindow);
  ImGui::PushID("touch edit");
  const auto& list = current_controls(e.input);
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    const TouchControl c = list[*it];
    const TouchRect r = touch_control_rect(e.input, c);
    // InvisibleButton does not accept a zero size, and a NaN or infinite rectangle has no place on
    // screen.
    if (!finite_rect(r) || r.hw <= 0 || r.hh <= 0) continue;
    // Control rectangles are centre and half size in pixels, while the toolkit works in points,
    // hence the division by ppp.
    ImGui::SetCursorScreenPos(ImVec2((r.x - r.hw) / ppp, (r.y - r.hh) / ppp));
    const auto kind = static_cast<std::size_t>(c.kind);
    ImGui::InvisibleButton(kind < 9 ? kTouchControlNames[kind].data() : "move", ImVec2(2 * r.hw / ppp, 2 * r.hh / ppp));
    // A press selects at once, but moving waits for the toolkit's drag threshold, so a tap selects
    // a control without shifting it.
    if (ImGui::IsItemActivated() || ImGui::IsItemClicked()) e.selected = static_cast<std::uint8_t>(c.kind);
    if (!ImGui::IsItemActive() || !ImGui::IsMouseDragging(ImGuiMouseButton_Left)) continue;
    const float dx = io.MouseDelta.x * ppp, dy = io.MouseDelta.y * ppp;
    // Written as a negated test so that a NaN area size is also skipped before the divisions
    // below.
    if ((dx == 0 && dy == 0) || !(e.input.area_size.x > 0 && e.input.area_size.y > 0)) continue;
    TouchControl& moved = editing_list(e)[*it];
    // Turns the dragged centre back into a fraction of the area: with origin 0 and width 640, a
    // centre at 320 dragged by 16 pixels gives 336 / 640 = 0.525.
    moved.x = (r.x + dx - e.input.area_origin.x) / e.input.area_size.x;
    moved.y = (r.y + dy - e.input.area_origin.y) / e.input.area_size.y;
    normalise_control(e, c.kind);
  }
  ImGui::PopID();
  ImGui::End();
  // Must match the two PushStyleVar calls above.
  ImGui::PopStyleVar(2);
}

// Step 3: a two-finger zoom resizes the selected control.
void pinch_selected(TouchEditor& e, float f) {
  // A factor of 1 means no pinch, and returning early keeps an idle frame from rounding the
  // control again.
  if (f == 1 || !std::isfinite(f) || f <= 0) return;
  TouchControl* c = find_control(e, e.selected);
  if (!c) return;
  if (c->kind == K::Move) {
    c->w = clamp_to(f * c->w, kLeastMoveSize, 1);
    c->h = clamp_to(f * c->h, kLeastMoveSize, 1);
  } else {
    const float* range = c->kind == K::Stick ? kStickMm : kButtonMm;
    // Width and height stay equal for everything but the move area. A 20 mm stick pinched by 2.5
    // would be 50 mm and stops at 40.
    c->w = c->h = clamp_to(f * c->w, range[0], range[1]);
  }
  normalise_control(e, c->kind);
}

void paint_move_area(ImDrawList& p, ImVec2 lo, ImVec2 hi, float a, UiLanguage lang) {
  p.AddRectFilled(lo, hi, gui_white(gui_alpha(0.1f * a)), 6);
  p.AddRect(lo, hi, gui_white(gui_alpha(0.6f * a)), 6, 0, 2);
  // Our own layout, so the label shows in Japanese and Russian as the touch buttons' do.
  GuiText* fonts = current_gui_text();
  if (!fonts) return;
  const auto laid = fonts->layout(text(lang, "touch_move"), kMoveLabelSize);
  // The label is stronger than the area so that it stays readable: a = 0.25 gives 0.3 * 1.6 =
  // 0.48, and from a = 0.625 up it is fully opaque.
  draw_gui_layout(p, *laid, (lo.x + hi.x - laid->width) / 2, (lo.y + hi.y - laid->height) / 2,
                  gui_white(gui_alpha(std::min(1.0f, std::max(a, 0.3f) * 1.6f))));
}

// One row of the control panel: the label, then the widget in the second column.
void panel_label(const std::string& label) {
  // Needs an open two-column table. The column is left at 1, so the caller's next widget lands
  // beside the label.
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.c_str());
  ImGui::TableSetColumnIndex(1);
  // The window fits its contents, so a widget takes no width from it: sliders get their own.
  ImGui::SetNextItemWidth(ImGui::GetFontSize() * kSliderEms);
}

void touch_control_panel(TouchEditor& e, TouchControl& c, UiLanguage lang) {
  // EndTable may be called only when BeginTable returned true.
  if (!ImGui::BeginTable("touch control", 2)) return;
  bool changed = false;
  panel_label(text(lang, "touch_size"));
  if (c.kind == K::Move) {
    float w = c.w * 100, h = c.h * 100;
    if (ImGui::SliderFloat("##width", &w, 10, 100, "\xE2\x86\x94 %.0f %%")) {
      c.w = w / 100;
      changed = true;
    }
    // The width set by panel_label serves one item only, so the second slider in this cell needs
    // its own.
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * kSliderEms);
    if (ImGui::SliderFloat("##height", &h, 10, 100, "\xE2\x86\x95 %.0f %%")) {
      c.h = h / 100;
      changed = true;
    }
  } else {
    const float* range = c.kind == K::Stick ? kStickMm : kButtonMm;
    float mm = c.w;
    if (ImGui::SliderFloat("##size", &mm, range[0], range[1], "%.1f mm")) {
      c.w = c.h = mm;
      changed = true;
    }
  }
  panel_label(text(lang, "touch_opacity"));
  float opacity = c.opacity * 100;
  if (ImGui::SliderFloat("##opacity", &opacity, 0, 100, "%.0f %%")) {
    c.opacity = opacity / 100;
    changed = true;
  }
  panel_label(text(lang, "touch_shown"));
  // The checkbox comes first in the expression: with changed on the left, || would skip the call
  // and the box would vanish in any frame where a slider moved.
  changed = ImGui::Checkbox("##shown", &c.visible) || changed;
  ImGui::EndTable();
  // Runs only after a change, so merely showing the panel never alters the stored values.
  if (changed) normalise_control(e, c.kind);
}

void touch_editor_actions(TouchEditor& e, UiLanguage lang, EditorOutcome& out) {
  if (ImGui::Button(text(lang, "touch_reset").c_str())) apply_editor_action(e, EditorAction::Reset, out);
  ImGui::SameLine();
  if (ImGui::Button(text(lang, "touch_mirror").c_str())) apply_editor_action(e, EditorAction::Mirror, out);
  ImGui::SameLine();
  if (ImGui::Button(text(lang, "cancel").c_str())) apply_editor_action(e, EditorAction::Cancel, out);
  ImGui::SameLine();
  if (styled_button(tr(lang, "save"), 0)) apply_editor_action(e, EditorAction::Save, out);
}

void touch_editor_tabs(TouchEditor& e, UiLanguage lang, EditorOutcome& out) {
  show_text(tr(lang, is_landscape(e.input) ? "touch_landscape" : "touch_portrait"));
  // The pointer lives only inside this branch. The action buttons come after it because Reset and
  // Mirror replace the list it points into.
  if (TouchControl* c = find_control(e, e.selected)) {
    show_text(tr(lang, label_key(c->kind)));
    touch_control_panel(e, *c, lang);
  } else {
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24);
    show_text(tr(lang, "touch_hint"));
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();
  touch_editor_actions(e, lang, out);
}

float to_32nds(float v) { return std::round(v * 32.0f) / 32.0f; }

}  // namespace

TouchEditor new_touch_editor(const PortConfig& config) {
  TouchEditor e{new_touch_input(config), kNoControlSelected};
  // The editor places controls on a 640 × 480 screen until its host reports the real one.
  set_screen_geometry(e.input, {640, 480}, {0, 0}, {640, 480}, 1, 640);
  return e;
}

// Gives list indices in drawing order: the move area first, so that buttons lie over it and win
// the press in drag_zones. Hidden controls are included, so they can still be selected and shown
// again. For a list of button, Move, Stick the answer is 0, 2 in Fixed mode and 1, 0 in the
// others.
std::vector<std::size_t> editor_controls(const TouchEditor& e) {
  const auto& list = current_controls(e.input);
  const K left_out = e.input.move_mode == TouchMoveMode::Fixed ? K::Move : K::Stick;
  std::vector<std::size_t> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].kind == K::Move && left_out != K::Move) out.push_back(i);
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].kind != K::Move && list[i].kind != left_out) out.push_back(i);
  }
  return out;
}

// Brings a control back to values that can be stored; call it after any change to position or
// size.
void normalise_control(TouchEditor& e, TouchControlKind kind) {
  TouchControl* c = find_control(e, static_cast<std::uint8_t>(kind));
  if (!c) return;
  if (kind == K::Move) {
    c->w = clamp_to(c->w, kLeastMoveSize, 1);
    c->h = clamp_to(c->h, kLeastMoveSize, 1);
    // The size is clamped before the centre because the centre's range depends on it: a width of
    // 0.4 allows x from 0.2 to 0.8. A width of at most 1 also keeps the lower bound from passing
    // the upper, which std::clamp requires.
    c->x = clamp_to(c->x, c->w / 2, 1 - c->w / 2);
    c->y = clamp_to(c->y, c->h / 2, 1 - c->h / 2);
  } else if (e.input.area_size.x > 0 && e.input.area_size.y > 0) {
    // Stores the centre that touch_control_rect really answers, so the saved position agrees with
    // the one shown. With an empty area there is nothing to divide by, and only the rounding below
    // applies.
    const TouchRect r = touch_control_rect(e.input, *c);
    c->x = (r.x - e.input.area_origin.x) / e.input.area_size.x;
    c->y = (r.y - e.input.area_origin.y) / e.input.area_size.y;
  }
  c->x = round4(c->x);
  c->y = round4(c->y);
  c->w = round4(c->w);
  c->h = round4(c->h);
}

// Reset and Mirror change the current orientation's list alone and leave out as it is; Cancel and
// Save only report and change nothing in the editor.
void apply_editor_action(TouchEditor& e, EditorAction action, EditorOutcome& out) {
  auto& list = editing_list(e);
  switch (action) {
    case EditorAction::Reset: {
      const TouchLayout side = side_default_layout(e.input.left_side);
      list = is_landscape(e.input) ? side.landscape : side.portrait;
      return;
    }
    case EditorAction::Mirror: {
      // mirror_layout takes a whole layout, so the edited list travels in the landscape slot, even
      // when it is the portrait one, beside an empty second list.
      TouchLayout one{std::move(list), {}};
      mirror_layout(one);
      list = std::move(one.landscape);
      return;
    }
    case EditorAction::Cancel:
      // The edits are not undone here; they stay in the editor's copy.
      out.kind = EditorOutcome::Kind::Cancelled;
      return;
    case EditorAction::Save:
      out.kind = EditorOutcome::Kind::Saved;
      // Copies both orientations, not just the one on screen.
      out.layout = e.input.layout;
      return;
  }
}

void paint_editor_controls(const TouchEditor& e, ImDrawList& p, float ppp, UiLanguage lang) {
  const TouchInput& t = e.input;
  const auto& list = current_controls(t);
  for (const std::size_t i : editor_controls(e)) {
    const TouchControl& c = list[i];
    const TouchRect r = touch_control_rect(t, c);
    if (!finite_rect(r)) continue;
    // The floor keeps a fully transparent control findable while editing: opacity 0 paints at
    // 0.25, or at 0.25 * 0.35 = 0.0875 when it is also hidden.
    const float a = std::max(c.opacity * t.opacity, 0.25f) * (c.visible ? 1.0f : 0.35f);
    const ImVec2 centre(r.x / ppp, r.y / ppp);
    const ImVec2 half(r.hw / ppp, r.hh / ppp);
    const ImVec2 lo(centre.x - half.x, centre.y - half.y), hi(centre.x + half.x, centre.y + half.y);
    const bool selected = static_cast<std::uint8_t>(c.kind) == e.selected;
    const ImU32 mark = gui_color(202, 194, 209, 255);
    if (c.kind == K::Move) {
      paint_move_area(p, lo, hi, a, lang);
      if (selected) p.AddRect(lo, hi, mark, 6, 0, 3);
    } else {
      paint_touch_button(p, centre.x, centre.y, half.x, tr(lang, label_key(c.kind)), a, false);
      if (selected) p.AddCircle(centre, paintable_radius(half.x) + 3, mark, 0, 3);
    }
    if (!c.visible) {
      // A hidden control is struck through by a diagonal reaching 60 % of the way from its centre
      // towards two opposite corners.
      const ImVec2 d(0.6f * half.x, 0.6f * half.y);
      p.AddLine(ImVec2(centre.x - d.x, centre.y - d.y), ImVec2(centre.x + d.x, centre.y + d.y), gui_white(153), 2);
    }
  }
}

EditorOutcome touch_layout_editor(TouchEditor& e, float ppp, UiLanguage lang, float pinch) {
  // The negated comparison also catches NaN; every pixel-to-point division below relies on a
  // positive finite value.
  if (!(ppp > 0) || !std::isfinite(ppp)) ppp = 1;
  EditorOutcome out;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // The background list lies behind all windows, so the panel stays on top of the painted
  // controls.
  ImDrawList& p = *ImGui::GetBackgroundDrawList();
  p.AddRectFilled(ImVec2(0, 0), screen, gui_color(0, 0, 0, 90));
  const std::vector<std::size_t> shown = editor_controls(e);
  drag_zones(e, shown, ppp);
  // Comes after the drag step, so a control pressed in this frame is already the selected one.
  pinch_selected(e, pinch);
  const TouchInput& t = e.input;
  p.AddRect(ImVec2(t.area_origin.x / ppp, t.area_origin.y / ppp),
            ImVec2((t.area_origin.x + t.area_size.x) / ppp, (t.area_origin.y + t.area_size.y) / ppp), gui_white(89), 0, 0, 1);
  paint_editor_controls(e, p, ppp, lang);
  // The pivot of 0.5 centres the window horizontally, 8 points below the top edge, whatever width
  // its contents give it.
  ImGui::SetNextWindowPos(ImVec2((to_32nds(0) + to_32nds(screen.x)) / 2, to_32nds(0) + 8), ImGuiCond_Always,
                          ImVec2(0.5f, 0));
  // The toolkit takes the window's identity from the part after ###, so a translated title does
  // not make it a different window.
  const std::string title = text(lang, "touch_edit") + "###touch edit";
  if (ImGui::Begin(title.c_str(), nullptr,
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    touch_editor_tabs(e, lang, out);
  }
  // End is due even when Begin returned false, so it stands outside the branch.
  ImGui::End();
  return out;
}

EditorOutcome run_touch_editor_frame(OverlayGui& gui, TouchEditor& editor, GuiWindowInput& input,
                                     const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // apply_gui_input needs this GUI's own IO, so its context is made current for that call and the
  // earlier one is put back before the overlay runs.
  ImGui::SetCurrentContext(gui.context.get());
  const float pinch = apply_gui_input(input, ImGui::GetIO());
  ImGui::SetCurrentContext(previous);
  EditorOutcome out;
  const UiLanguage lang = gui.language;
  // The overlay contexts work in the target's pixels: one pixel per point.
  run_overlay_gui(gui, target, encoder, "touch editor",
                  [&](ImDrawList&) { out = touch_layout_editor(editor, 1, lang, pinch); });
  return out;
}

}  // namespace yvex
