#pragma once
// Texts of the GUI contexts, laid out and drawn by us at any size: each character is drawn with
// the first font of its family that has it (a character that no font has draws nothing and
// takes no room), glyphs are rasterised by FreeType at the size asked for into atlas pages,
// lines break at line feeds, after spaces and at zero-width spaces (a word wider than the line
// at a character), and layouts are cached per text, size, width and family. A size is the
// toolkit's: the height of one line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <yvex_ui/wrap.hpp>

#include "yvex_app/input/overlay/ui_fonts.hpp"

struct ImDrawList;

namespace yvex {

enum class GuiFamily : std::uint8_t { Proportional, Monospace, Serif };
// "serif" and "monospace" name those families; any other name the proportional one.
GuiFamily gui_family_named(std::string_view name);

struct GuiQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels from the layout's top left
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  std::uint64_t texture = 0;
};

struct GuiLayout {
  std::vector<GuiQuad> quads;
  float width = 0;   // the widest line
  float height = 0;  // lines × size
  std::uint32_t lines = 0;
};

// A texture to make, or rows of it to refresh, from RGBA pixels (`rgba` holds only the rows
// from `y0` on, `rows` of them, each `width` pixels).
struct GuiTextureUpload {
  std::uint64_t id = 0;
  std::uint32_t width = 0, height = 0;
  std::uint32_t y0 = 0, rows = 0;
  const std::uint8_t* rgba = nullptr;
};
// What happened to a context's textures since they were last taken.
struct GuiTextureChanges {
  std::vector<GuiTextureUpload> set;
  std::vector<std::uint64_t> free;
};

inline constexpr std::uint32_t kGuiAtlasPageSize = 1024;
// When every page is full the atlas starts again: its pages are freed and glyphs rasterised anew.
inline constexpr std::size_t kGuiAtlasMaxPages = 4;
// Characters of one text beyond this many are not laid out.
inline constexpr std::size_t kGuiMaxLayoutChars = 4096;
// Layouts kept before the cache starts again.
inline constexpr std::size_t kGuiMaxCachedLayouts = 512;
// Sizes are clamped to this many pixels.
inline constexpr float kGuiMaxTextSize = 512;

class GuiText {
 public:
  // Atlas pages take texture ids counting up from `first_texture_id`.
  GuiText(UiFontDefs defs, std::uint64_t first_texture_id);
  ~GuiText();
  GuiText(const GuiText&) = delete;
  GuiText& operator=(const GuiText&) = delete;

  const UiFontDefs& defs() const;
  // The text laid out at a size; with a positive `wrap_width` lines are broken to fit it. A size
  // that is not a positive number gives an empty layout.
  std::shared_ptr<const GuiLayout> layout(std::string_view text, float size, float wrap_width = 0,
                                          GuiFamily family = GuiFamily::Proportional);
  // The width of the text on one line, without rasterising anything.
  float width(std::string_view text, float size, GuiFamily family = GuiFamily::Proportional);
  bool has_glyph(char32_t c, GuiFamily family = GuiFamily::Proportional) const;
  // The characters of a font of the set (up to U+FFFF) as the toolkit's zero-ended range list.
  std::vector<std::uint16_t> glyph_ranges(std::string_view font_name) const;

  // Page uploads and frees since the last call; the pixels stay valid until the next call.
  GuiTextureChanges take_texture_changes();
  // Every page uploaded again at the next take (after the renderer was rebuilt).
  void mark_textures_lost();
  // Ids (of a set this one replaces) to hand out among the next frees.
  void free_later(const std::vector<std::uint64_t>& ids);
  // The ids of pages alive or still to be freed, for a set that replaces this one to free.
  std::vector<std::uint64_t> texture_ids() const;
  std::uint64_t next_texture_id() const;
  std::size_t page_count() const;
  std::size_t cached_layouts() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Adds the layout's glyph quads to the painter with the layout's top left at (x, y). A layout
// rasterised at `pixels_per_point` times its size is drawn at its size in points, its corner on
// a whole pixel.
void draw_gui_layout(ImDrawList& painter, const GuiLayout& layout, float x, float y, std::uint32_t color,
                     float pixels_per_point = 1);

// Measuring for the phrase wrapper: the family the font names, at its size.
class GuiTextMeasure final : public yvex_ui::TextMeasure {
 public:
  explicit GuiTextMeasure(GuiText& text) : text_(text) {}
  float unwrapped_width(std::string_view text, const yvex_ui::UiFont& font, yvex_ui::UiColor color) override;

 private:
  GuiText& text_;
};

}  // namespace yvex
