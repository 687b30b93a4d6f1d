#pragma once
// The immediate-mode GUI behind the overlays: one toolkit context per user with its own font
// atlas, our renderer of its meshes on the GPU layer, and the run that every overlay pass shares
// (fresh renderer when the target's format changes, one frame of the context, upload, one render
// pass that loads and stores the target). Overlays receive no input.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <yvex_render/gfx.hpp>

#include "yvex/i18n.hpp"

struct ImGuiContext;
struct ImDrawList;
struct ImDrawData;

namespace yvex {

// Our renderer of the toolkit's draw data for one surface format.
class GuiRenderer {
 public:
  GuiRenderer(yvex_render::gpu::Device& device, yvex_render::gpu::TextureFormat format);
  ~GuiRenderer();
  GuiRenderer(const GuiRenderer&) = delete;
  GuiRenderer& operator=(const GuiRenderer&) = delete;

  yvex_render::gpu::TextureFormat format() const { return format_; }
  // Makes or replaces the texture behind `id` from RGBA8 pixels.
  void set_texture(yvex_render::gpu::Device& device, yvex_render::gpu::Queue& queue, std::uint64_t id,
                   std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba);
  void free_texture(std::uint64_t id);
  bool has_texture(std::uint64_t id) const;
  // Writes the meshes and encodes one render pass labelled `label` into the target.
  void render(const ImDrawData& data, const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder,
              std::string_view label);
  // Buffer capacities in vertices and indices (they grow by doubling).
  std::uint64_t vertex_capacity() const;
  std::uint64_t index_capacity() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
  yvex_render::gpu::TextureFormat format_;
};

struct GuiContextDeleter {
  void operator()(ImGuiContext* context) const;
};

struct OverlayGui {
  std::unique_ptr<ImGuiContext, GuiContextDeleter> context;
  std::unique_ptr<GuiRenderer> renderer;  // absent until a run builds it, and after `release`
  UiLanguage language = UiLanguage::English;
  bool fonts_on = false;
  std::vector<std::uint64_t> pending_frees;
  bool font_uploaded = false;
};

OverlayGui new_overlay_gui(UiLanguage language, bool fonts_on);
// A fresh context (no ini file, the dark look, the default font atlas).
void reset_gui_context(OverlayGui& gui);

using GuiPaint = std::function<void(ImDrawList& painter)>;
// One frame of the context over the whole target, painted on the foreground layer, drawn into
// the target in one render pass named `name`.
void run_overlay_gui(OverlayGui& gui, const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder,
                     std::string_view name, const GuiPaint& paint);

// Premultiplied RGBA bytes as the toolkit's straight-alpha colour word.
std::uint32_t gui_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// A fraction as an alpha byte: clamp(v, 0, 1) × 255, truncated.
std::uint8_t gui_alpha(float v);
// White at an alpha byte.
std::uint32_t gui_white(std::uint8_t a);

}  // namespace yvex
