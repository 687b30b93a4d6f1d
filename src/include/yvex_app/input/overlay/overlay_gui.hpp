#pragma once
// The immediate-mode GUI behind the overlays: one toolkit context per user with its own font
// atlas, our renderer of its meshes on the GPU layer, and the run that every overlay pass shares
// (fresh renderer when the target's format changes, one frame of the context, upload, one render
// pass that loads and stores the target). Overlays receive no input. Every context made here
// carries our text set (gui_text) and widget fonts baked from the same font definitions; the
// launcher's and the port menu's contexts are made here too.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <yvex_render/gfx.hpp>

#include "yvex_app/input/overlay/gui_text.hpp"
#include "yvex_app/settings/i18n.hpp"

struct ImGuiContext;
struct ImDrawList;
struct ImDrawData;
struct ImFont;
struct SDL_Window;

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
  // Writes `rows` rows from `y0` on into the texture behind `id`, making it first when it is
  // missing or of another size.
  void write_texture_rows(yvex_render::gpu::Device& device, yvex_render::gpu::Queue& queue, std::uint64_t id,
                          std::uint32_t width, std::uint32_t height, std::uint32_t y0, std::uint32_t rows,
                          const std::uint8_t* rgba);
  void free_texture(std::uint64_t id);
  bool has_texture(std::uint64_t id) const;
  // Writes the meshes and encodes one render pass labelled `label` into the target; the meshes
  // are in points, `zoom` pixels each.
  void render(const ImDrawData& data, const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder,
              std::string_view label, float zoom = 1);
  // Buffer capacities in vertices and indices (they grow by doubling).
  std::uint64_t vertex_capacity() const;
  std::uint64_t index_capacity() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
  yvex_render::gpu::TextureFormat format_;
};

// Destroys a context made by `new_gui_context` together with its text set.
struct GuiContextDeleter {
  void operator()(ImGuiContext* context) const;
};
using GuiContextHandle = std::unique_ptr<ImGuiContext, GuiContextDeleter>;

// The texture id of every context's widget font atlas; glyph pages count up from 2.
inline constexpr std::uint64_t kGuiFontTexture = 1;
// The toolkit's own font size, at which widget fonts are baked unless told otherwise.
inline constexpr float kGuiDefaultFontSize = 13.0f;

// A fresh context: no ini or log file, vertex offsets for the renderer, the toolkit's default
// (dark) look, its default font, and our text set over the default font definitions.
GuiContextHandle new_gui_context();
// The text set of a context made by `new_gui_context`; none for another context.
GuiText* gui_text(ImGuiContext& context);
// The text set of the current context, or none.
GuiText* current_gui_text();
// Replaces the context's font definitions: a new text set (the old one's textures freed through
// the next texture changes) and widget fonts baked again.
void install_gui_fonts(ImGuiContext& context, UiFontDefs defs);
// Bakes the widget fonts again at another size.
void set_gui_font_size(ImGuiContext& context, float size);
float gui_font_size(ImGuiContext& context);
// The widget font of a family: the family's fonts merged in order (the dialogue font is left
// out of widget fonts; texts beyond the subsets are drawn with our layout).
ImFont* gui_family_font(ImGuiContext& context, GuiFamily family);
// The textures this context made or changed since they were last taken (the widget font atlas
// after a bake, glyph pages) and the ids it no longer uses.
GuiTextureChanges take_gui_texture_changes(ImGuiContext& context);
// Every texture is uploaded again with the next changes (a new renderer holds none of them).
void mark_gui_textures_lost(ImGuiContext& context);
void upload_gui_textures(GuiRenderer& renderer, yvex_render::gpu::Device& device, yvex_render::gpu::Queue& queue,
                         const GuiTextureChanges& changes);

struct OverlayGui {
  GuiContextHandle context;
  std::unique_ptr<GuiRenderer> renderer;  // absent until a run builds it, and after `release`
  UiLanguage language = UiLanguage::English;
  bool fonts_on = false;
  std::vector<std::uint64_t> pending_frees;
  std::optional<std::filesystem::path> font_path;  // the dialogue font setting
};

// Whether a language's overlay texts need the UI fonts: Japanese, and Russian too, as the
// toolkit's default font has no Cyrillic.
bool overlay_needs_ui_fonts(UiLanguage language);
// The record for a language: UI fonts when the language needs them, then a fresh context.
OverlayGui new_overlay_gui(UiLanguage language, std::optional<std::filesystem::path> font_path);
// The record with the UI fonts on or off as asked, without a dialogue font setting.
OverlayGui new_overlay_gui(UiLanguage language, bool fonts_on);
// A fresh context (the old one dropped), with the UI fonts when `fonts_on`.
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

// ---- the launcher's and the port menu's contexts ----

struct SettingsStore;
struct PortConfig;

// Whether the context's styles are the touch ones (the shared look sets the sizes and the look).
void set_gui_touch_styles(ImGuiContext& context, bool touch);
bool gui_touch_styles(ImGuiContext& context);

// A launcher context: the dark look, the touch flag, then the UI fonts with the store's "font"
// text (none when empty). The shared look goes on it after (interact height 48 in touch mode,
// else 32).
GuiContextHandle new_launcher_context(const SettingsStore& store, bool touch_mode);
// The port menu's context: the dark look and the UI fonts with the configuration's font; the
// shared look goes on it after (interact height 32).
GuiContextHandle new_menu_context(const PortConfig& config);

// The launcher's GUI record (its state and window input are the launcher's).
struct LauncherGui {
  GuiContextHandle context;
  std::unique_ptr<GuiRenderer> renderer;  // for the renderer's device and surface format
  std::uint32_t device_generation = 0;
  std::vector<std::uint64_t> pending_frees;
  float scale_factor = 1;  // of the window
};
// A missing window is a broken invariant ("window").
LauncherGui new_launcher_gui(SDL_Window* window, yvex_render::Gfx& gfx, const SettingsStore& store, bool touch_mode);

}  // namespace yvex
