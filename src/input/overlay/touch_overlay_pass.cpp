/*
 * Paints the on-screen touch controls and the marker of a movement touch. Its owner leaves a frame
 * in the pass, and run takes it out, so one frame is painted at most once and a run without a new
 * one draws nothing. Inside run_overlay_gui's toolkit frame, draw_touch_controls goes through the
 * controls in order and then paints the marker over them. Colours are built premultiplied and
 * turned into the toolkit's straight form by the shared colour helpers.
 */
#include "yvex_app/input/overlay/touch_overlay_pass.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace yvex {
namespace {

std::uint8_t touch_alpha(float v) { return gui_alpha(v); }
ImU32 touch_white(std::uint8_t a) { return gui_white(a); }
// The accent premultiplied by the alpha, rounded, as the toolkit's colour.
ImU32 touch_accent(std::uint8_t a) {
  const auto mul = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
  // gui_color divides the alpha out again: at alpha 128 the channel 120 becomes 60 and comes back
  // as 120.
  return gui_color(mul(255), mul(120), mul(160), a);
}

void ring(ImDrawList& p, ImVec2 c, float r, float o) {
  r = paintable_radius(r);
  p.AddCircleFilled(c, r, touch_white(touch_alpha(0.12f * o)));
  p.AddCircle(c, r, touch_white(touch_alpha(0.6f * o)), 0, 2.0f);
}

}  // namespace

TouchOverlayPass::TouchOverlayPass(UiLanguage language, std::optional<std::filesystem::path> font_path)
    : gui(new_overlay_gui(language, std::move(font_path))) {}

void TouchOverlayPass::run(const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) {
  if (!frame) return;
  const TouchOverlayFrame f = std::move(*frame);
  // An optional stays engaged after its content is moved out, so without the reset the next run
  // would paint an emptied frame. This also uses up the frame when the target turns out unusable.
  frame.reset();
  const UiLanguage lang = gui.language;
  run_overlay_gui(gui, target, encoder, "touch overlay", [&](ImDrawList& painter) { draw_touch_controls(f, painter, lang); });
}

TouchOverlayPass* touch_overlay_pass_of(yvex_render::Gfx& gfx) {
  auto* pass = gfx.touch_overlay_pass.get();
  if (!pass || pass->as_any() != typeid(TouchOverlayPass)) return nullptr;
  return static_cast<TouchOverlayPass*>(pass);
}

// Mode 0 names the shot and bomb buttons for confirming and going back, and mode 2 changes the
// shot button alone. Kinds without a case get an empty key.
std::string_view touch_label_key(TouchControlKind kind, std::uint8_t label_mode) {
  switch (kind) {
    case TouchControlKind::Shot: return label_mode == 0 ? "touch_ok" : label_mode == 2 ? "touch_next" : "touch_shot";
    case TouchControlKind::Bomb: return label_mode == 0 ? "touch_back" : "touch_bomb";
    case TouchControlKind::Focus: return "touch_focus";
    case TouchControlKind::Pause: return "touch_pause";
    case TouchControlKind::Skip: return "touch_skip";
    case TouchControlKind::Auto: return "touch_auto";
    case TouchControlKind::Menu: return "touch_menu";
    default: return {};
  }
}

// Radius 50 gives 21. The lower limit holds up to a radius of about 19 and the upper from about
// 67.
float touch_label_size(float radius) { return std::min(std::max(8.0f, 0.42f * radius), 28.0f); }

// The comparison fails for NaN as well, so NaN, zero and negative radii all become 0.
float paintable_radius(float r) { return r > 0 ? std::min(r, kMostPaintedRadius) : 0.0f; }

void paint_touch_button(ImDrawList& p, float x, float y, float r, std::string_view label, float o, bool lit) {
  r = paintable_radius(r);
  const ImVec2 c(x, y);
  p.AddCircleFilled(c, r, lit ? touch_accent(touch_alpha(0.7f * o)) : touch_white(touch_alpha(0.18f * o)));
  p.AddCircle(c, r, touch_white(touch_alpha(0.8f * o)), 0, 2.0f);
  if (label.empty()) return;
  GuiText* text = current_gui_text();
  if (!text) return;
  float s = touch_label_size(r);
  const float w = text->width(label, s);
  // Fits the label into 1.7 radii: at radius 40 a width of 100 at size 16.8 goes down to about
  // 11.4. The floor of 6 wins over the fit, so a very long label can still stick out.
  if (w > 1.7f * r) s = std::max(6.0f, s * 1.7f * r / w);
  const auto laid = text->layout(label, s);
  // Labels are stronger than their button: opacity 0 still gives 0.48, and 0.625 or more gives
  // full white.
  draw_gui_layout(p, *laid, x - laid->width / 2, y - laid->height / 2, touch_white(touch_alpha(std::min(1.0f, std::max(o, 0.3f) * 1.6f))));
}

void draw_touch_controls(const TouchOverlayFrame& f, ImDrawList& p, UiLanguage lang) {
  for (const auto& control : f.controls) {
    const TouchRect& r = control.rect;
    const float o = r.opacity * f.opacity;
    // The movement area has no picture of its own.
    if (r.kind == TouchControlKind::Move) continue;
    if (r.kind == TouchControlKind::Stick) {
      ring(p, {r.x, r.y}, r.hw, o);
      p.AddCircleFilled({r.x, r.y}, paintable_radius(0.3f * r.hw), touch_white(touch_alpha(0.25f * o)));
      continue;
    }
    const std::string label(tr(lang, touch_label_key(r.kind, f.label_mode)));
    paint_touch_button(p, r.x, r.y, r.hw, label, o, control.lit);
  }
  if (!f.marker) return;
  const float big_o = f.opacity;
  const auto& m = *f.marker;
  // A positive radius means a stick with a base ring and a knob; otherwise the marker is a line
  // from the base to a circle of fixed size at the knob.
  if (m.radius > 0) {
    ring(p, {m.base.x, m.base.y}, m.radius, big_o);
    p.AddCircleFilled({m.knob.x, m.knob.y}, 0.35f * m.radius, touch_accent(touch_alpha(0.7f * big_o)));
  } else {
    p.AddLine({m.base.x, m.base.y}, {m.knob.x, m.knob.y}, touch_white(touch_alpha(0.4f * big_o)), 2.0f);
    p.AddCircle({m.knob.x, m.knob.y}, 18, touch_accent(touch_alpha(big_o)), 0, 2.0f);
  }
}

}  // namespace yvex
