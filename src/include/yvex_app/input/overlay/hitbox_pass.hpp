#pragma once
// The hit-box viewer's overlay pass: the collected shapes over the play field of the picture.
#include <array>
#include <vector>

#include "yvex_app/input/hitbox.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"

namespace yvex {

struct HitboxStyle {
  std::array<std::uint8_t, 4> fill;     // premultiplied RGBA
  std::array<std::uint8_t, 4> outline;  // premultiplied RGBA
};
extern const std::array<HitboxStyle, 8> HITBOX_STYLES;

class HitboxPass final : public yvex_render::OverlayPass {
 public:
  explicit HitboxPass(HitboxMode mode, UiLanguage language = UiLanguage::English);
  void run(const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) override;
  const std::type_info& as_any() const override { return typeid(HitboxPass); }
  void release() override { gui.renderer.reset(); }

  std::vector<HitboxShape> shapes;
  OverlayGui gui;
  HitboxMode mode = HitboxMode::Off;
};

// A hit-box pass with no shapes, an English context without the UI fonts (it paints shapes
// only) and the mode, in the renderer's slot in place of the one there.
HitboxPass& attach_overlay_gui(yvex_render::Gfx& gfx, HitboxMode mode);
// The pass in the renderer's hit-box slot, or none.
HitboxPass* hitbox_pass_of(yvex_render::Gfx& gfx);
// The next mode, with the shape list emptied and "hitboxes: {}" logged.
void cycle_hitbox_mode(HitboxPass& pass);

// Paints the shapes mapped from play-field to window pixels, clipped to the play field of the
// picture at (x, y) of size (w, h).
void draw_hitbox_shapes(const std::vector<HitboxShape>& shapes, std::array<float, 4> picture, ImDrawList& painter);

}  // namespace yvex
