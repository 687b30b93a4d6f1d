#pragma once
// The one font set of the GUI contexts: two subsets built into the program (a sans face that
// leads the proportional family and a bold serif face that leads the "serif" family), the
// toolkit's default font, and the dialogue font ("cjk") as the last fallback of every family.
// The toolkit has no families of its own: the families are our font lists, used in order by
// our text layout, and merged into one toolkit font per family for widgets.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <yvex_render/text.hpp>

struct ImGuiContext;

namespace yvex {

// The built-in subsets (OpenType with CFF outlines), used in place.
std::span<const std::uint8_t> ui_sans_font_data();
std::span<const std::uint8_t> serif_font_data();
// The toolkit's default font as a font file, unpacked once per process (the first caller
// unpacks it, others wait): every atlas adds these bytes, never the toolkit's packed copy.
std::span<const std::uint8_t> default_gui_font_data();

struct UiFontData {
  std::string name;                   // "default", "ui_sans", "cjk", "serif"
  std::span<const std::uint8_t> bytes;
  yvex_render::FontBytes owner;       // keeps loaded bytes alive (none for built-in data)
};

// Font data by name (each name once) and the three families as lists of those names.
struct UiFontDefs {
  std::vector<UiFontData> fonts;
  std::vector<std::string> proportional;
  std::vector<std::string> monospace;
  std::vector<std::string> serif;  // empty: the "serif" family is not defined
};

// The toolkit's defaults: its default font alone in the proportional and monospace families.
UiFontDefs default_font_defs();
// The definitions of the UI fonts, with the dialogue font's bytes when there are some.
UiFontDefs ui_font_defs(const std::optional<yvex_render::FontBytes>& cjk);
// The data of a name, or none.
const UiFontData* find_font_data(const UiFontDefs& defs, std::string_view name);

// Builds the UI font definitions with the dialogue font that `load_first_cjk_font` finds for
// the path (none found is no error) and installs them into the context, replacing what an
// earlier call installed.
void setup_ui_fonts(ImGuiContext& context, const std::optional<std::filesystem::path>& font_path);

}  // namespace yvex
