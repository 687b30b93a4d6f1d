// Toolkit contexts with their fonts, the run every overlay pass shares, and the launcher's and
// the port menu's contexts.
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <yvex/fatal.hpp>

#include "yvex_app/shell/app.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/input/overlay/ui_fonts.hpp"

namespace yvex {
namespace {

// bake_family hands vectors of 16-bit values to the toolkit through a reinterpret_cast, which
// holds only while both element types have the same size.
static_assert(sizeof(ImWchar) == sizeof(std::uint16_t), "glyph ranges are 16-bit");

// What our contexts keep beside the toolkit's state (the context's user data).
struct GuiContextState {
  // Set before the context's first bake and replaced as a whole by install_gui_fonts, so pointers
  // to it do not survive a font change.
  std::unique_ptr<GuiText> text;
  float font_size = kGuiDefaultFontSize;
  bool touch = false;
  // Set by a bake or by lost textures, cleared when take_gui_texture_changes has handed the atlas
  // out.
  bool font_dirty = true;
  std::vector<std::vector<std::uint16_t>> ranges;  // read by the atlas while it builds
  // Indexed by GuiFamily in the order bake_fonts fills it: proportional, monospace, serif. The
  // atlas owns the fonts, so a new bake makes these pointers stale and must write all three again.
  ImFont* families[3] = {};
};

// Null for a context that new_gui_context did not make, which is why callers test the result.
GuiContextState* state_of(ImGuiContext& context) { return static_cast<GuiContextState*>(context.IO.UserData); }

// Makes the context current for the scope and restores the one before.
class CurrentContext {
 public:
  explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()), context_(context) {
    ImGui::SetCurrentContext(context);
  }
  // Opening a scope on the context that is already current leaves none current at the end, so code
  // after it cannot count on that context.
  ~CurrentContext() { ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_); }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  ImGuiContext* previous_;
  ImGuiContext* context_;
};

// One widget font of a family: its fonts merged in order, each with the characters it holds.
ImFont* bake_family(ImFontAtlas& atlas, GuiContextState& st, const std::vector<std::string>& family) {
  // The first font found becomes the family's font and the later ones merge into it. For a
  // character that several hold, the toolkit keeps the glyph of the earlier one, so the order of
  // names is the order of preference. Stays null when no name yields a font.
  ImFont* font = nullptr;
  for (const auto& name : family) {
    // Nothing of this font goes into the atlas, so a family that names no other font bakes to
    // null.
    if (name == "cjk") continue;
    const UiFontData* data = find_font_data(st.text->defs(), name);
    if (!data) continue;
    ImFontConfig cfg;
    // The bytes belong to the font definitions or to process-wide storage. With ownership left on,
    // the atlas would free memory it did not allocate.
    cfg.FontDataOwnedByAtlas = false;
    cfg.MergeMode = font != nullptr;
    cfg.SizePixels = st.font_size;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.0fpx", name.c_str(), static_cast<double>(st.font_size));
    const ImWchar* ranges = nullptr;
    if (name == "default") {
      ranges = atlas.GetGlyphRangesDefault();
    } else {
      // The atlas keeps the pointer and not a copy, so the range has to be stored in the state
      // before its address is taken.
      st.ranges.push_back(st.text->glyph_ranges(name));
      ranges = reinterpret_cast<const ImWchar*>(st.ranges.back().data());
    }
    // The toolkit reads the bytes in place and never writes them.
    auto* bytes = const_cast<std::uint8_t*>(data->bytes.data());
    ImFont* added = atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(data->bytes.size()), st.font_size, &cfg, ranges);
    if (!font) font = added;
  }
  return font;
}

// The toolkit's default font as its own AddFontDefault adds it (the same settings), from the
// bytes unpacked once for the process: the toolkit's unpacker keeps its state in process-wide
// variables, and contexts are baked on the export's worker and the event loop's thread at once.
ImFont* add_default_font(ImFontAtlas& atlas, const ImFontConfig* tmpl) {
  // A template keeps its own oversampling and snapping; without one the pixel font is set to no
  // oversampling and whole-pixel advances, which keeps it sharp.
  ImFontConfig cfg = tmpl ? *tmpl : ImFontConfig();
  if (!tmpl) {
    cfg.OversampleH = cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
  }
  if (cfg.SizePixels <= 0.0f) cfg.SizePixels = 13.0f;
  if (cfg.Name[0] == '\0') {
    std::snprintf(cfg.Name, sizeof cfg.Name, "ProggyClean.ttf, %dpx", static_cast<int>(cfg.SizePixels));
  }
  // This font carries its ellipsis glyph at this code and not at the usual Unicode one.
  cfg.EllipsisChar = 0x0085;
  // The division is cut to a whole number: 12 pixels give 0, 13 to 25 give 1, and 26 give 2.
  cfg.GlyphOffset.y = static_cast<float>(static_cast<int>(cfg.SizePixels / 13.0f));  // +1 per 13 pixels
  cfg.FontDataOwnedByAtlas = false;
  const ImWchar* ranges = cfg.GlyphRanges ? cfg.GlyphRanges : atlas.GetGlyphRangesDefault();
  const std::span<const std::uint8_t> bytes = default_gui_font_data();
  // The toolkit reads the bytes in place and never writes them.
  return atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                    cfg.SizePixels, &cfg, ranges);
}

// The toolkit's accessor writes its builder record each time it is called: it is called once.
const ImFontBuilderIO* freetype_builder() {
  static const ImFontBuilderIO* const builder = ImGuiFreeType::GetBuilderForFreeType();
  return builder;
}

// Rebuilds the whole atlas from the state's text set and font size. ImFont pointers taken earlier
// die here, and the toolkit forbids changing an atlas between NewFrame and the end of the frame,
// so callers bake outside a frame.
void bake_fonts(ImGuiContext& context, GuiContextState& st) {
  ImFontAtlas& atlas = *context.IO.Fonts;
  atlas.Clear();
  // Cleared after the atlas, whose font configurations point into these vectors.
  st.ranges.clear();
  st.ranges.reserve(16);
  atlas.FontBuilderIO = freetype_builder();
  const UiFontDefs& defs = st.text->defs();
  // A single definition is taken to be the default font, as default_font_defs makes it, and all
  // three families then share one ImFont.
  const bool defaults_only = defs.fonts.size() == 1;
  if (defaults_only) {
    ImFontConfig cfg;
    cfg.SizePixels = st.font_size;
    ImFont* f = add_default_font(atlas, &cfg);
    st.families[0] = st.families[1] = st.families[2] = f;
  } else {
    st.families[0] = bake_family(atlas, st, defs.proportional);
    st.families[1] = bake_family(atlas, st, defs.monospace);
    // Without serif names the proportional font stands in, so it is not baked twice.
    st.families[2] = defs.serif.empty() ? st.families[0] : bake_family(atlas, st, defs.serif);
  }
  // An atlas without a font would add the toolkit's default font itself as it builds.
  if (!st.families[0] || !atlas.Build()) {
    // Reached when the proportional family found no font or the build failed. Half-added fonts are
    // thrown out first, and the default font then comes at its own 13 pixels whatever font_size
    // says.
    atlas.Clear();
    ImFont* f = add_default_font(atlas, nullptr);
    st.families[0] = st.families[1] = st.families[2] = f;
    atlas.Build();
  }
  // Draw commands take the atlas's id when a frame starts: it is fixed before the first one.
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kGuiFontTexture)));
  context.IO.FontDefault = st.families[0];
  st.font_dirty = true;
}

}  // namespace

// The state is taken out of the context but released after it: st goes at the end of the function,
// so the ranges and font bytes outlive the atlas that points at them.
void GuiContextDeleter::operator()(ImGuiContext* context) const {
  if (!context) return;
  std::unique_ptr<GuiContextState> st(state_of(*context));
  context->IO.UserData = nullptr;
  ImGui::DestroyContext(context);
}

// Starts with no context current and puts the caller's back at the end, so it can be called while
// another context is in use.
GuiContextHandle new_gui_context() {
  CurrentContext scope(nullptr);
  GuiContextHandle handle(ImGui::CreateContext());
  ImGui::SetCurrentContext(handle.get());
  ImGuiIO& io = ImGui::GetIO();
  // A null name keeps the toolkit from reading or writing a settings file; the log name below does
  // the same for logs.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Promises that the renderer honours each draw command's vertex offset, which lets one list pass
  // the 65536 vertices a 16-bit index can reach.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui::StyleColorsDark();
  auto st = std::make_unique<GuiContextState>();
  // kGuiFontTexture itself is the atlas's id, so the text's own textures are numbered from the
  // next one.
  st->text = std::make_unique<GuiText>(default_font_defs(), kGuiFontTexture + 1);
  io.UserData = st.get();
  // From here the context owns the state through UserData, and GuiContextDeleter takes it back.
  bake_fonts(*handle, *st.release());
  return handle;
}

GuiText* gui_text(ImGuiContext& context) {
  auto* st = state_of(context);
  return st ? st->text.get() : nullptr;
}

// Finds a text set only inside a CurrentContext scope or another stretch where one of our contexts
// is current, such as the paint callback of run_overlay_gui. Painters test for null and leave
// their text out.
GuiText* current_gui_text() {
  ImGuiContext* c = ImGui::GetCurrentContext();
  return c ? gui_text(*c) : nullptr;
}

void install_gui_fonts(ImGuiContext& context, UiFontDefs defs) {
  auto* st = state_of(context);
  if (!st) fatal("GUI context without text set");
  // Numbering goes on from the old set instead of starting over, so a new texture does not take
  // the id of an old one that the renderer may still hold. The old ids are passed on before the
  // old set is destroyed.
  auto text = std::make_unique<GuiText>(std::move(defs), st->text->next_texture_id());
  text->free_later(st->text->texture_ids());
  st->text = std::move(text);
  bake_fonts(context, *st);
}

void set_gui_font_size(ImGuiContext& context, float size) {
  auto* st = state_of(context);
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes.
  // The equal-size test spares a full bake when nothing changes.
  if (!st || !(size > 0) || size == st->font_size) return;
  // Bounds the glyph size and with it the atlas: a request for 300 is baked at 256.
  st->font_size = std::min(size, 256.0f);
  bake_fonts(context, *st);
}

float gui_font_size(ImGuiContext& context) {
  auto* st = state_of(context);
  return st ? st->font_size : kGuiDefaultFontSize;
}

// The font is good until the next bake, so fetch it again after changing fonts or size. A context
// without our state needs at least one font in its atlas.
ImFont* gui_family_font(ImGuiContext& context, GuiFamily family) {
  auto* st = state_of(context);
  return st ? st->families[static_cast<int>(family)] : context.IO.Fonts->Fonts[0];
}

// Hands over what changed since the last call and forgets it, so the caller must upload the result
// or the changes are lost until mark_gui_textures_lost.
GuiTextureChanges take_gui_texture_changes(ImGuiContext& context) {
  auto* st = state_of(context);
  if (!st) return {};
  GuiTextureChanges out = st->text->take_texture_changes();
  if (st->font_dirty) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    context.IO.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (pixels && w > 0 && h > 0) {
      const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
      // The whole atlas goes first, as one block of rows from 0 to its height. The pixels still
      // belong to the atlas: upload them before it is baked again or destroyed.
      out.set.insert(out.set.begin(), GuiTextureUpload{kGuiFontTexture, uw, uh, 0, uh, pixels});
    }
    st->font_dirty = false;
  }
  return out;
}

// For a renderer that no longer holds the textures. Nothing is baked again; the next
// take_gui_texture_changes sends the existing atlas once more.
void mark_gui_textures_lost(ImGuiContext& context) {
  if (auto* st = state_of(context)) {
    st->font_dirty = true;
    st->text->mark_textures_lost();
  }
}

void upload_gui_textures(GuiRenderer& renderer, yvex_render::gpu::Device& device, yvex_render::gpu::Queue& queue,
                         const GuiTextureChanges& changes) {
  for (const auto& t : changes.set) {
    renderer.write_texture_rows(device, queue, t.id, t.width, t.height, t.y0, t.rows, t.rgba);
  }
}

bool overlay_needs_ui_fonts(UiLanguage language) { return language != UiLanguage::English; }

OverlayGui new_overlay_gui(UiLanguage language, std::optional<std::filesystem::path> font_path) {
  OverlayGui gui;
  gui.language = language;
  gui.font_path = std::move(font_path);
  gui.fonts_on = overlay_needs_ui_fonts(language);
  reset_gui_context(gui);
  return gui;
}

OverlayGui new_overlay_gui(UiLanguage language, bool fonts_on) {
  OverlayGui gui;
  gui.language = language;
  gui.fonts_on = fonts_on;
  reset_gui_context(gui);
  return gui;
}

// The new context starts with default size and touch state, and its texture ids start over. The
// old context's textures are not queued for freeing, so this belongs where the renderer is new or
// does not exist yet.
void reset_gui_context(OverlayGui& gui) {
  gui.context = new_gui_context();
  if (gui.fonts_on) setup_ui_fonts(*gui.context, gui.font_path);
}

void run_overlay_gui(OverlayGui& gui, const yvex_render::OverlayContext& target, yvex_render::gpu::CommandEncoder& encoder,
                     std::string_view name, const GuiPaint& paint) {
  // Leaves before any state changes: pending frees and texture changes wait for a run with a
  // usable target.
  if (!target.device || !target.queue || !target.view || target.width == 0 || target.height == 0) return;
  // A new renderer holds no textures, so the context is made afresh and uploads everything again.
  // The waiting frees named textures of the old renderer and are dropped.
  if (!gui.renderer || gui.renderer->format() != target.format) {
    gui.renderer = std::make_unique<GuiRenderer>(*target.device, target.format);
    reset_gui_context(gui);
    gui.pending_frees.clear();
  }
  // Opened after the possible reset, which replaces the context this scope points to.
  CurrentContext scope(gui.context.get());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(target.width), static_cast<float>(target.height));
  // With a scale of 1, painters work directly in target pixels.
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // A fixed step, since the toolkit wants a positive time between frames and this run reads no
  // clock.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  paint(painter);
  ImGui::Render();
  if (!gui.renderer) fatal("renderer");
  // These ids come from the run before. Freeing them one run late keeps a texture alive while the
  // draws recorded with it may still need it.
  for (auto id : gui.pending_frees) gui.renderer->free_texture(id);
  gui.pending_frees.clear();
  // Taken after painting, since laying out text can add glyphs, and uploaded before the draw data
  // that refers to them is rendered.
  GuiTextureChanges changes = take_gui_texture_changes(*gui.context);
  upload_gui_textures(*gui.renderer, *target.device, *target.queue, changes);
  gui.renderer->render(*ImGui::GetDrawData(), target, encoder, name);
  gui.pending_frees = std::move(changes.free);
}

// Takes a colour premultiplied by its alpha and returns the straight colour the toolkit expects,
// rounded. With c = 60 and a = 120, (60 * 255 + 60) / 120 gives 128. A channel larger than its
// alpha is held at 255, and zero alpha is answered first because it would divide by zero.
std::uint32_t gui_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return IM_COL32(0, 0, 0, 0);
  const auto unmul = [a](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::min(255u, (static_cast<unsigned>(c) * 255u + a / 2u) / a));
  };
  return IM_COL32(unmul(r), unmul(g), unmul(b), a);
}

// Cuts instead of rounding: 0.5 becomes 127, and values outside 0 to 1 are clamped first.
std::uint8_t gui_alpha(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// Passing the alpha as each channel is premultiplied white, which gui_color turns back into 255
// for any alpha but 0.
std::uint32_t gui_white(std::uint8_t a) { return gui_color(a, a, a, a); }

void set_gui_touch_styles(ImGuiContext& context, bool touch) {
  if (auto* st = state_of(context)) st->touch = touch;
}

bool gui_touch_styles(ImGuiContext& context) {
  auto* st = state_of(context);
  return st && st->touch;
}

namespace {
// The store must have a font slot, and a missing one is fatal. An empty value means that no font
// was chosen and gives no path.
std::optional<std::filesystem::path> store_font_path(const SettingsStore& store) {
  const auto it = std::find_if(store.slots.begin(), store.slots.end(),
                               [](const SettingSlot& s) { return s.entry && s.entry->key == "font"; });
  if (it == store.slots.end()) fatal("no settings slot font");
  std::string text = setting_value_text(it->current);
  if (text.empty()) return std::nullopt;
  return std::filesystem::path(std::move(text));
}
}  // namespace

GuiContextHandle new_launcher_context(const SettingsStore& store, bool touch_mode) {
  GuiContextHandle context = new_gui_context();
  set_gui_touch_styles(*context, touch_mode);
  // Installing fonts replaces the text set inside the same state, so the touch flag set above
  // stays.
  setup_ui_fonts(*context, store_font_path(store));
  return context;
}

GuiContextHandle new_menu_context(const PortConfig& config) {
  GuiContextHandle context = new_gui_context();
  setup_ui_fonts(*context, config.font);
  set_gui_touch_styles(*context, false);
  return context;
}

LauncherGui new_launcher_gui(SDL_Window* window, yvex_render::Gfx& gfx, const SettingsStore& store, bool touch_mode) {
  if (!window) fatal("window");
  LauncherGui gui;
  gui.context = new_launcher_context(store, touch_mode);
  // Without a device the renderer stays null while the context is complete.
  if (gfx.device) gui.renderer = std::make_unique<GuiRenderer>(*gfx.device, gfx.surface_config.format);
  gui.device_generation = gfx.generation;
  gui.scale_factor = window_scale_factor(window);
  return gui;
}

}  // namespace yvex
