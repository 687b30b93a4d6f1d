#pragma once
// The port HUD's overlay pass and its painter: the input display, the now-playing toast, the
// replay transport bar, the centred speed label and the save-failure toast.
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/input/port_hud.hpp"

namespace yvex {

class PortHudPass final : public yvex_render::OverlayPass {
 public:
  // The UI fonts when the language needs them or the now-playing toast is on; an empty view.
  explicit PortHudPass(UiLanguage language, std::optional<std::filesystem::path> font_path = std::nullopt,
                       bool now_playing = false);
  void run(const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) override;
  const std::type_info& as_any() const override { return typeid(PortHudPass); }
  void release() override { gui.renderer.reset(); }

  OverlayGui gui;
  PortHudView view;
};

std::unique_ptr<PortHudPass> new_port_hud_pass(UiLanguage language, std::optional<std::filesystem::path> font_path,
                                               bool now_playing);
PortHudPass* port_hud_pass_of(yvex_render::Gfx& gfx);

// The input display's unit: clamp(area height / 32, 10, 36).
float input_display_unit(float area_height);
// The panel's rectangle (x, y, width, height) for a corner of the area.
std::array<float, 4> input_panel_rect(std::uint8_t corner, const std::array<float, 4>& area);

// Paints the view over a W × H window.
void paint_port_hud(const PortHudView& view, float width, float height, ImDrawList& painter);

}  // namespace yvex
