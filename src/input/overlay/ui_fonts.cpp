// The UI font set: the built-in subsets, the toolkit's default font and the dialogue font.
#include "yvex_app/input/overlay/ui_fonts.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstddef>

#include "yvex_app/input/overlay/overlay_gui.hpp"

namespace yvex {
namespace embedded {
extern const unsigned char ui_sans_otf[];
extern const std::size_t ui_sans_otf_size;
extern const unsigned char serif_otf[];
extern const std::size_t serif_otf_size;
}  // namespace embedded

std::span<const std::uint8_t> ui_sans_font_data() { return {embedded::ui_sans_otf, embedded::ui_sans_otf_size}; }
std::span<const std::uint8_t> serif_font_data() { return {embedded::serif_otf, embedded::serif_otf_size}; }

std::span<const std::uint8_t> default_gui_font_data() {
  // The toolkit keeps its default font packed inside itself; an atlas unpacks it on request.
  // This is the only place ours asks for it (every atlas adds these bytes): the toolkit's
  // unpacker keeps its state in process-wide variables, and this runs once, other threads
  // waiting for the first.
  static const std::vector<std::uint8_t> bytes = [] {
    ImFontAtlas atlas;
    atlas.AddFontDefault();
    const ImFontConfig& cfg = atlas.ConfigData[0];
    const auto* b = static_cast<const std::uint8_t*>(cfg.FontData);
    return std::vector<std::uint8_t>(b, b + cfg.FontDataSize);
  }();
  return bytes;
}

UiFontDefs default_font_defs() {
  UiFontDefs d;
  d.fonts.push_back({"default", default_gui_font_data(), nullptr});
  d.proportional = {"default"};
  d.monospace = {"default"};
  return d;
}

UiFontDefs ui_font_defs(const std::optional<yvex_render::FontBytes>& cjk) {
  UiFontDefs d = default_font_defs();
  d.fonts.push_back({"ui_sans", ui_sans_font_data(), nullptr});
  d.proportional.insert(d.proportional.begin(), "ui_sans");
  if (cjk && *cjk) {
    d.fonts.push_back({"cjk", {(*cjk)->data(), (*cjk)->size()}, *cjk});
    d.proportional.push_back("cjk");
    d.monospace.push_back("cjk");
  }
  d.fonts.push_back({"serif", serif_font_data(), nullptr});
  d.serif = {"serif"};
  d.serif.insert(d.serif.end(), d.proportional.begin(), d.proportional.end());
  return d;
}

const UiFontData* find_font_data(const UiFontDefs& defs, std::string_view name) {
  const auto it = std::find_if(defs.fonts.begin(), defs.fonts.end(), [&](const UiFontData& f) { return f.name == name; });
  return it == defs.fonts.end() ? nullptr : &*it;
}

void setup_ui_fonts(ImGuiContext& context, const std::optional<std::filesystem::path>& font_path) {
  install_gui_fonts(context, ui_font_defs(yvex_render::load_first_cjk_font(font_path)));
}

}  // namespace yvex
