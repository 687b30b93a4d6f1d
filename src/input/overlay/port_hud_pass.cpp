/*
 * Paints the game's heads-up display: pressed inputs, the playing track, transport buttons, a
 * label and a save message. The pass holds a view that its owner fills in; run skips an empty one
 * and otherwise has run_overlay_gui call paint_port_hud inside a toolkit frame. Each optional part
 * of the view has its own painter, which relies on paint_port_hud having checked that the part is
 * present. Positions are target pixels, and sizes follow the height between fixed limits. Text
 * needs the pass's context to be current, as it is during that frame.
 */
#include "yvex_app/input/overlay/port_hud_pass.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <yvex_ui/wrap.hpp>

namespace yvex {
namespace {

std::uint8_t alpha(float v) { return gui_alpha(v); }
ImU32 white(std::uint8_t a) { return gui_white(a); }
ImU32 black(std::uint8_t a) { return gui_color(0, 0, 0, a); }
// Already a straight colour, so it skips gui_color, which expects premultiplied channels.
ImU32 accent(std::uint8_t a) { return IM_COL32(255, 120, 160, a); }

struct LaidText {
  std::shared_ptr<const GuiLayout> layout;
  ImVec2 extent;
};

// The text through the phrase wrapper and our layout at a size and wrap width (0: one line).
LaidText lay_out(std::string text, float size, float wrap) {
  GuiText* t = current_gui_text();
  // Gives an empty layout and not a null one, since draw_text dereferences it without a test.
  if (!t) return {std::make_shared<const GuiLayout>(), {}};
  GuiTextMeasure measure(*t);
  // The wrapper must measure with the same text set, size and width as the layout below, or its
  // line breaks would not fit the laid out lines.
  auto w = yvex_ui::wrap_ui_text(measure, std::move(text), {"", size}, {}, wrap);
  auto layout = t->layout(w.text, size, wrap);
  return {layout, {layout->width, layout->height}};
}

void draw_text(ImDrawList& p, const LaidText& t, ImVec2 at, ImU32 col) { draw_gui_layout(p, *t.layout, at.x, at.y, col); }

// Corners go clockwise on screen, because the toolkit builds the smooth edge of a filled shape
// from that order. Every call here keeps to it.
void triangle(ImDrawList& p, ImVec2 a, ImVec2 b, ImVec2 c, ImU32 col) { p.AddTriangleFilled(a, b, c, col); }

void input_display(ImDrawList& p, const PortHudView& v) {
  const float e = input_display_unit(v.area[3]);
  const float op = v.input_opacity;
  const auto panel = input_panel_rect(v.input_corner, v.area);
  const float px = panel[0], py = panel[1];
  p.AddRectFilled({px, py}, {px + panel[2], py + panel[3]}, black(alpha(0.55f * op)), std::round(0.4f * e));
  const ImU32 lit = accent(alpha(0.9f * op)), unlit = white(alpha(0.18f * op));
  const std::uint8_t outline_a = alpha(0.8f * op);
  // Bits 1, 2, 4 and 8 light the four boxes; 16, 32, 64 and 128 light the up, down, left and right
  // arrows.
  const auto fill = [&](std::uint16_t bit) { return (v.input_keys & bit) ? lit : unlit; };
  // Arrow tips lie 2.6 * 0.55 = 1.43 units from a centre at 1.7, so they stay about 0.27 units
  // inside the panel's left, top and bottom edges.
  const float cx = px + 1.7f * e, cy = py + 1.7f * e, j = 0.55f * e;
  triangle(p, {cx, cy - 2.6f * j}, {cx + j, cy - 0.9f * j}, {cx - j, cy - 0.9f * j}, fill(16));
  triangle(p, {cx, cy + 2.6f * j}, {cx - j, cy + 0.9f * j}, {cx + j, cy + 0.9f * j}, fill(32));
  triangle(p, {cx - 2.6f * j, cy}, {cx - 0.9f * j, cy - j}, {cx - 0.9f * j, cy + j}, fill(64));
  triangle(p, {cx + 2.6f * j, cy}, {cx + 0.9f * j, cy + j}, {cx + 0.9f * j, cy - j}, fill(128));
  static constexpr std::pair<std::uint16_t, std::string_view> kBoxes[4] = {
      {1, "touch_shot"}, {2, "touch_bomb"}, {4, "touch_focus"}, {8, "touch_pause"}};
  // Two columns 2.9 units apart and two rows 1.5 apart: the last box ends at 9.3 by 3.1 units in a
  // panel of 9.6 by 3.4. Change these together with input_panel_rect.
  const float bw = 2.6f * e, bh = 1.3f * e;
  for (int i = 0; i < 4; ++i) {
    const ImVec2 a(px + 3.8f * e + static_cast<float>(i % 2) * 2.9f * e, py + 0.3f * e + static_cast<float>(i / 2) * 1.5f * e);
    const ImVec2 b(a.x + bw, a.y + bh);
    const float r = std::round(0.3f * e);
    p.AddRectFilled(a, b, fill(kBoxes[i].first), r);
    if (outline_a > 0) p.AddRect(a, b, white(outline_a), r, 0, 1.5f);
    GuiText* text = current_gui_text();
    if (!text) continue;
    const std::string_view label = tr(v.language, kBoxes[i].second);
    float size = 0.7f * e;
    const float width = text->width(label, size);
    // Shrinks a long translation to nine tenths of the box. With e = 10 the box is 26 wide, so a
    // label measuring 30 at size 7 is laid out at 7 * 23.4 / 30, about 5.5.
    if (width > 0.9f * bw) size = size * 0.9f * bw / width;
    const auto laid = text->layout(label, size);
    // The label's opacity does not fall below 0.4, so it stays readable on a faint panel.
    draw_gui_layout(p, *laid, a.x + (bw - laid->width) / 2, a.y + (bh - laid->height) / 2, white(alpha(std::max(op, 0.4f))));
  }
}

void now_playing(ImDrawList& p, const PortHudView& v, float w, float h) {
  const float s = std::clamp(h / 30, 12.0f, 26.0f);
  const LaidText t = lay_out(*v.now_playing, s, 0.6f * w);
  ImVec2 at(v.area[0] + s, v.area[1] + 0.8f * s);
  // Corner 0 is where the input panel also sits. The panel ends 3.9 units below the area's top, so
  // moving down by 4.2 clears it.
  if (v.input_corner == 0) at.y += 4.2f * input_display_unit(v.area[3]);
  p.AddRectFilled({at.x - 0.6f * s, at.y - 0.3f * s}, {at.x + t.extent.x + 0.6f * s, at.y + t.extent.y + 0.3f * s}, black(170),
                  std::round(0.3f * s));
  draw_text(p, t, at, IM_COL32(255, 255, 255, 255));
}

void transport_bar(ImDrawList& p, const PortHudView& v) {
  const ImU32 icon = white(229);
  for (const auto& b : *v.buttons) {
    const ImVec2 c(b.x + b.width / 2, b.y + b.height / 2);
    // Icons are measured from the button's width alone, also in their vertical extent.
    const float g = 0.18f * b.width;
    const float r = std::round(0.2f * b.width);
    p.AddRectFilled({b.x, b.y}, {b.x + b.width, b.y + b.height}, white(45), r);
    p.AddRect({b.x, b.y}, {b.x + b.width, b.y + b.height}, white(178), r, 0, 2.0f);
    const auto bar = [&](float centre) {
      p.AddRectFilled({centre - 0.25f * g, c.y - g}, {centre + 0.25f * g, c.y + g}, icon);
    };
    switch (b.command) {
      case TransportCommand::TogglePause:
        // Shows what a press would do: a play triangle while paused, two bars while running.
        if (v.paused) {
          triangle(p, {c.x - g, c.y - g}, {c.x + g, c.y}, {c.x - g, c.y + g}, icon);
        } else {
          bar(c.x - 0.5f * g);
          bar(c.x + 0.5f * g);
        }
        break;
      case TransportCommand::Step:
        triangle(p, {c.x - 1.4f * g, c.y - g}, {c.x + 0.6f * g, c.y}, {c.x - 1.4f * g, c.y + g}, icon);
        bar(c.x + 0.9f * g);
        break;
      case TransportCommand::Slower:
        // Two triangles 2g long with tips g apart overlap into a double arrow that spans 1.5g to
        // either side of the centre.
        for (float tip : {c.x - 1.5f * g, c.x - 0.5f * g}) {
          triangle(p, {tip, c.y}, {tip + 2 * g, c.y - g}, {tip + 2 * g, c.y + g}, icon);
        }
        break;
      case TransportCommand::Faster:
        for (float tip : {c.x + 0.5f * g, c.x + 1.5f * g}) {
          triangle(p, {tip, c.y}, {tip - 2 * g, c.y + g}, {tip - 2 * g, c.y - g}, icon);
        }
        break;
    }
  }
}

void label(ImDrawList& p, const PortHudView& v, float w, float h) {
  const float t = std::clamp(h / 18, 14.0f, 40.0f);
  const LaidText text = lay_out(*v.label, t, 0);
  // Sits below the first button, or near the top without buttons. A button list that is present
  // must not be empty, since its first entry is read.
  const float y0 = v.buttons ? (*v.buttons)[0].y + (*v.buttons)[0].height + 0.4f * t : 0.8f * t;
  const ImVec2 at(w / 2 - text.extent.x / 2, y0);
  const ImVec2 mid(w / 2, y0 + text.extent.y / 2);
  // The backdrop reaches half the text size past the text on either side and a fifth of it above
  // and below.
  const ImVec2 half((text.extent.x + t) / 2, (text.extent.y + 0.4f * t) / 2);
  p.AddRectFilled({mid.x - half.x, mid.y - half.y}, {mid.x + half.x, mid.y + half.y}, black(150), std::round(0.3f * t));
  draw_text(p, text, at, IM_COL32(255, 255, 255, 255));
}

void save_failure(ImDrawList& p, const PortHudView& v, float w, float h) {
  const float u = std::clamp(h / 26, 12.0f, 28.0f);
  const LaidText t = lay_out(*v.save_failure, u, 0.8f * w);
  // Anchored by its lower edge, so a message that wraps to more lines grows upwards and stays on
  // screen.
  const ImVec2 at(w / 2 - t.extent.x / 2, h - 1.5f * u - t.extent.y);
  p.AddRectFilled({at.x - 0.6f * u, at.y - 0.3f * u}, {at.x + t.extent.x + 0.6f * u, at.y + t.extent.y + 0.3f * u},
                  v.save_failure_notice ? black(170) : gui_color(99, 16, 16, 210), std::round(0.3f * u));
  draw_text(p, t, at, IM_COL32(255, 255, 255, 255));
}

}  // namespace

PortHudPass::PortHudPass(UiLanguage language, std::optional<std::filesystem::path> font_path, bool now_playing)
    : gui(new_overlay_gui(language, std::move(font_path))) {
  // The now-playing toast shows track titles of any script.
  if (now_playing && !gui.fonts_on) {
    gui.fonts_on = true;
    // Fonts are installed when a context is made, so raising the flag alone would change nothing.
    // The font path is already stored in gui.
    reset_gui_context(gui);
  }
}

std::unique_ptr<PortHudPass> new_port_hud_pass(UiLanguage language, std::optional<std::filesystem::path> font_path,
                                               bool now_playing) {
  return std::make_unique<PortHudPass>(language, std::move(font_path), now_playing);
}

void PortHudPass::run(const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder) {
  // Returning here also puts off creating the renderer until there is something to show.
  if (hud_is_empty(view)) return;
  const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
  run_overlay_gui(gui, target, encoder, "port hud", [&](ImDrawList& painter) { paint_port_hud(view, w, h, painter); });
}

PortHudPass* port_hud_pass_of(yvex_render::Gfx& gfx) {
  auto* pass = gfx.port_hud_pass.get();
  // The cast needs exactly this type, so any other pass in the slot counts as none.
  if (!pass || pass->as_any() != typeid(PortHudPass)) return nullptr;
  return static_cast<PortHudPass*>(pass);
}

// A height of 720 gives 22.5. Heights up to 320 stay at 10 and those from 1152 at 36.
float input_display_unit(float area_height) { return std::clamp(area_height / 32, 10.0f, 36.0f); }

// Corners are 0 top left, 1 top right, 2 bottom left and 3 bottom right; other values land top
// left. For corner 3 of a 1280 by 720 area at the origin, e is 22.5, the panel 216 by 76.5 and its
// position 1052.75, 632.25.
std::array<float, 4> input_panel_rect(std::uint8_t corner, const std::array<float, 4>& area) {
  const float e = input_display_unit(area[3]);
  const float w = 9.6f * e, h = 3.4f * e;
  const bool right = corner == 1 || corner == 3, bottom = corner == 2 || corner == 3;
  return {right ? area[0] + area[2] - w - 0.5f * e : area[0] + 0.5f * e,
          bottom ? area[1] + area[3] - h - 0.5f * e : area[1] + 0.5f * e, w, h};
}

// Later parts cover earlier ones, so the save message comes last and stays visible.
void paint_port_hud(const PortHudView& v, float width, float height, ImDrawList& painter) {
  if (v.input_corner != kInputDisplayOff) input_display(painter, v);
  if (v.now_playing) now_playing(painter, v, width, height);
  if (v.buttons) transport_bar(painter, v);
  if (v.label) label(painter, v, width, height);
  if (v.save_failure) save_failure(painter, v, width, height);
}

}  // namespace yvex
