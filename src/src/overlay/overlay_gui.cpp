// Toolkit contexts of the overlays and the run every overlay pass shares.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <yvex/fatal.hpp>

#include "yvex/overlay_gui.hpp"

namespace yvex {
namespace {

// The font atlas texture of every context.
constexpr std::uint64_t kFontTexture = 1;

void upload_fonts(OverlayGui& gui, const yvex_render::OverlayContext& target) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  if (pixels && w > 0 && h > 0) {
    gui.renderer->set_texture(*target.device, *target.queue, kFontTexture, static_cast<std::uint32_t>(w),
                              static_cast<std::uint32_t>(h), pixels);
  }
  gui.font_uploaded = true;
}

}  // namespace

// DestroyContext takes null to mean the current context, which may belong to someone else, so null
// stops here.
void GuiContextDeleter::operator()(ImGuiContext* context) const {
  if (context) ImGui::DestroyContext(context);
}

OverlayGui new_overlay_gui(UiLanguage language, bool fonts_on) {
  OverlayGui gui;
  gui.language = language;
  gui.fonts_on = fonts_on;
  reset_gui_context(gui);
  return gui;
}

// Gives the gui a fresh context with its own font atlas and marks the fonts for upload; the upload
// itself waits for run_overlay_gui, which has a device. What ImGui remembered in the old context
// is lost.
void reset_gui_context(OverlayGui& gui) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  gui.context.reset(ImGui::CreateContext());
  ImGui::SetCurrentContext(gui.context.get());
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Tells ImGui that the renderer honours each command's vertex offset, so a draw list can grow
  // past 65,536 vertices even with 16-bit indices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.Fonts->AddFontDefault();
  io.Fonts->Build();
  // Draw commands take the atlas's id when a frame starts: it is fixed before the first one.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kFontTexture)));
  ImGui::StyleColorsDark();
  gui.font_uploaded = false;
  ImGui::SetCurrentContext(previous == gui.context.get() ? nullptr : previous);
}

// Runs one pass: paint draws into the foreground list, which needs no window, and the frame is
// then rendered to the target. A target without a device, queue, view or area is skipped before
// paint is called.
void run_overlay_gui(OverlayGui& gui, const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder,
                     std::string_view name, const GuiPaint& paint) {
  if (!target.device || !target.queue || !target.view || target.width == 0 || target.height == 0) return;
  // A renderer serves one target format. A new one holds no textures yet, so the context reset
  // marks the fonts for upload again, and the frees queued for the old renderer are dropped.
  if (!gui.renderer || gui.renderer->format() != target.format) {
    gui.renderer = std::make_unique<GuiRenderer>(*target.device, target.format);
    reset_gui_context(gui);
    gui.pending_frees.clear();
  }
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(gui.context.get());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(target.width), static_cast<float>(target.height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // A fixed step: ImGui's clock advances by passes, not by real time.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  paint(painter);
  ImGui::Render();
  if (!gui.renderer) fatal("renderer");
  for (auto id : gui.pending_frees) gui.renderer->free_texture(id);
  gui.pending_frees.clear();
  if (!gui.font_uploaded) upload_fonts(gui, target);
  gui.renderer->render(*ImGui::GetDrawData(), target, encoder, name);
  ImGui::SetCurrentContext(previous == gui.context.get() ? nullptr : previous);
}

// Takes a premultiplied colour and gives the straight-alpha colour ImGui expects. Each channel is
// divided by alpha with rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. The min caps
// a channel that is larger than alpha, and alpha 0 returns early because it cannot be divided by.
std::uint32_t gui_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return IM_COL32(0, 0, 0, 0);
  const auto unmul = [a](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::min(255u, (static_cast<unsigned>(c) * 255u + a / 2u) / a));
  };
  return IM_COL32(unmul(r), unmul(g), unmul(b), a);
}

std::uint8_t gui_alpha(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// Premultiplied white has every channel equal to alpha, so this comes out as full white at that
// alpha.
std::uint32_t gui_white(std::uint8_t a) { return gui_color(a, a, a, a); }

}  // namespace yvex
