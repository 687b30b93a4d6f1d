#pragma once
// The on-screen touch controls over the game picture: labelled round buttons, the fixed
// stick's ring and the marker of the moving finger, painted from the touch input's frame.
#include <optional>
#include <string_view>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/input/touch_input.hpp"

namespace yvex {

class TouchOverlayPass final : public yvex_render::OverlayPass {
 public:
  explicit TouchOverlayPass(UiLanguage language, std::optional<std::filesystem::path> font_path = std::nullopt);
  // Paints the frame handed in for this redraw, once; without one nothing.
  void run(const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) override;
  const std::type_info& as_any() const override { return typeid(TouchOverlayPass); }
  void release() override { gui.renderer.reset(); }

  OverlayGui gui;
  std::optional<TouchOverlayFrame> frame;
};

TouchOverlayPass* touch_overlay_pass_of(yvex_render::Gfx& gfx);

// The UI text key of a control's label in a label mode (0 menus, 1 play, 2 dialogue).
std::string_view touch_label_key(TouchControlKind kind, std::uint8_t label_mode);
// The label size of a button of radius r before it is fitted across the button.
float touch_label_size(float radius);

// The toolkit's circles fault on radii beyond the int range, and a layout may ask for any size:
// circles are painted at most this large (far beyond any screen), and not at all below 0 or NaN.
inline constexpr float kMostPaintedRadius = 16384;
float paintable_radius(float r);

void draw_touch_controls(const TouchOverlayFrame& frame, ImDrawList& painter, UiLanguage language);
void paint_touch_button(ImDrawList& painter, float x, float y, float r, std::string_view label, float opacity, bool lit);

}  // namespace yvex
