/*
 * Draws hit shapes over a picture laid out as 640 × 480. The shapes wait in the pass's list; a run
 * scales them to the target's picture, clips them to the play field and paints them through an
 * overlay GUI. The renderer owns the pass, and the free functions attach it, find it again by type
 * and step its mode.
 */
#include "yvex_app/input/overlay/hitbox_pass.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <yvex/log.hpp>

namespace yvex {
namespace {

ImU32 color_of(const std::array<std::uint8_t, 4>& c) { return gui_color(c[0], c[1], c[2], c[3]); }

// Rounds to steps of 1/32: 10.02 becomes 321 / 32 = 10.03125.
float round_32(float v) { return std::round(v * 32.0f) / 32.0f; }

// The larger minimum and the smaller maximum; a NaN operand yields the play field's value.
float larger(float field, float clip) { return std::isnan(clip) || field > clip ? field : clip; }
float smaller(float field, float clip) { return std::isnan(clip) || field < clip ? field : clip; }

}  // namespace

// Indexed by shape kind; a kind of 8 or more takes the last row. A fill with alpha 0 is not drawn,
// which leaves the outline alone.
const std::array<HitboxStyle, 8> HITBOX_STYLES = {{
    {{255, 255, 255, 255}, {255, 40, 40, 255}},
    {{0, 0, 0, 0}, {110, 110, 110, 110}},
    {{0, 0, 0, 0}, {35, 110, 52, 110}},
    {{70, 11, 11, 70}, {230, 54, 54, 230}},
    {{70, 16, 60, 70}, {230, 72, 207, 230}},
    {{0, 0, 0, 0}, {52, 190, 220, 220}},
    {{0, 0, 0, 0}, {69, 104, 220, 220}},
    {{50, 43, 8, 50}, {220, 190, 35, 220}},
}};

HitboxPass::HitboxPass(HitboxMode m, UiLanguage language) : gui(new_overlay_gui(language, false)), mode(m) {}

void HitboxPass::run(const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) {
  if (mode == HitboxMode::Off || shapes.empty()) return;
  const std::array<float, 4> picture{target.x, target.y, target.picture_width, target.picture_height};
  run_overlay_gui(gui, target, encoder, "hitboxes", [&](ImDrawList& painter) { draw_hitbox_shapes(shapes, picture, painter); });
}

HitboxPass& attach_overlay_gui(yvex_render::Gfx& gfx, HitboxMode mode) {
  auto pass = std::make_unique<HitboxPass>(mode);
  // Moving the owning pointer leaves the object where it is, so this reference holds for as long
  // as gfx keeps the pass.
  auto& ref = *pass;
  gfx.hitbox_pass = std::move(pass);
  return ref;
}

HitboxPass* hitbox_pass_of(yvex_render::Gfx& gfx) {
  auto* pass = gfx.hitbox_pass.get();
  // The type is checked first because static_cast itself checks nothing.
  if (!pass || pass->as_any() != typeid(HitboxPass)) return nullptr;
  return static_cast<HitboxPass*>(pass);
}

void cycle_hitbox_mode(HitboxPass& pass) {
  pass.mode = next_hitbox_mode(pass.mode);
  // Shapes gathered under the old mode go, so nothing is drawn until the list is filled again.
  pass.shapes.clear();
  YVEX_LOG(Info, "yvex::platform::hitbox", "hitboxes: {}", hitbox_mode_name(pass.mode));
}

void draw_hitbox_shapes(const std::vector<HitboxShape>& shapes, std::array<float, 4> picture, ImDrawList& painter) {
  const float sx = picture[2] / 640.0f, sy = picture[3] / 480.0f;
  const float ox = picture[0], oy = picture[1];
  const ImVec2 lo = painter.GetClipRectMin(), hi = painter.GetClipRectMax();
  // The field spans x 32 to 416 and y 16 to 464 of the picture; at double scale and origin 0 its
  // left edge is 64. The push below does not intersect with the current clip, so that is done
  // here.
  const ImVec2 clip_min(larger(32 * sx + ox, round_32(lo.x)), larger(16 * sy + oy, round_32(lo.y)));
  const ImVec2 clip_max(smaller(416 * sx + ox, round_32(hi.x)), smaller(464 * sy + oy, round_32(hi.y)));
  painter.PushClipRect(clip_min, clip_max, false);
  const auto map = [&](HitboxPoint p) { return ImVec2((p.x + 32) * sx + ox, (p.y + 16) * sy + oy); };
  ImVec2 points[4];
  for (const auto& shape : shapes) {
    const auto& style = HITBOX_STYLES[std::min<std::size_t>(shape.kind, HITBOX_STYLES.size() - 1)];
    for (std::size_t i = 0; i < 4; ++i) points[i] = map(shape.corners[i]);
    if (style.fill[3] != 0) painter.AddConvexPolyFilled(points, 4, color_of(style.fill));
    painter.AddPolyline(points, 4, color_of(style.outline), ImDrawFlags_Closed, 1.0f);
    if (shape.kind == hitbox_kind::kPlayer) {
      const ImVec2 c((points[0].x + points[2].x) / 2, (points[0].y + points[2].y) / 2);
      painter.AddCircle(c, 6 * std::max(sx, 1.0f), color_of(style.outline), 0, 1.0f);
    }
  }
  painter.PopClipRect();
}

}  // namespace yvex
