#pragma once
// The game's texts on screen: the dialogue font (found, read once per process and cached),
// the choice of a font per character, measuring, rasterising a line into coverage cells at
// twice the sprite resolution, composing the outlined and shaded sprite, and laying a text
// job out into the band of its texture slot (fitting a pack's translation into the band).
//
// The text job (`TextRun`, the draw list's `TextureJob::Text`) under the names used here:
//   layout_mode   = align      0 left, 1 centred, 2 right
//   x_offset      = anchor_x   centre x (align 1) or right edge x (align 2), slot pixels
//   top           = dest_y     first row of the band in the slot
//   bitmap_width  = width      band width w, slot pixels
//   line_height   = height     band height h, slot pixels
//   effect_colour = style      style word of the sprite (all bits set: thin outline, light shade)
//   effect        = site       0 dialogue, 1 spell, 2 ending, 3 music_room, 4 menu_list, 5 menu_desc
//   text.text     = raw_text   the game's own Shift_JIS bytes
//   text.reference = text_args the text reference and arguments that packs translate
//   left, right, slot, text_colour keep their names.
//
// Threads: the font file functions are safe on any thread; a `FontSet` and everything drawn
// with it stay on the thread that made it (the one that owns its `Gfx`).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yvex/result.hpp>
#include <yvex_render/gfx.hpp>

namespace yvex_render {

// ---- font files -------------------------------------------------------------------------------

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Font files larger than this are not read (counted as a failed read).
inline constexpr std::uint64_t kMaxFontFileSize = 256ull << 20;

// Why a font file was not taken.
struct FontError {
  enum class Kind : std::uint8_t { NotAFile, TooLarge, Read, Parse };
  Kind kind = Kind::Parse;
  int code = 0;  // Read: the system's error number; Parse: FreeType's error code

  static FontError of(Kind kind, int code = 0) { return FontError{kind, code}; }
  std::string display() const;
  bool operator==(const FontError&) const = default;
};

// The bytes of a regular file of at most kMaxFontFileSize bytes, from the process-wide cache or
// read and recorded there; one lock covers look-up, read and record, so that a second caller
// waits for a read in progress instead of reading again. Failures record nothing.
yvex::Result<FontBytes, FontError> cached_font_file(const std::filesystem::path& path);

// Whether the bytes parse as a font (face 0 of a collection).
yvex::Result<void, FontError> check_font(std::span<const std::uint8_t> bytes);

// The file's bytes when they parse as a font, else nothing.
std::optional<FontBytes> load_cjk_font(const std::filesystem::path& path);

// Where to look for the dialogue font when no path is given or the given one fails.
struct FontCandidates {
  std::vector<std::filesystem::path> paths;  // tried in order
  // Asked once every path has failed; its answer is tried like one more path.
  std::function<std::optional<std::filesystem::path>()> last;
};
// The sixteen known places of Japanese system fonts, then fontconfig's best match for
// Japanese (when that font claims the language).
const FontCandidates& system_font_candidates();
// Fontconfig's best match for ":lang=ja", asked once per process.
std::optional<std::filesystem::path> fontconfig_japanese_font();

// The bytes of the given path when it loads, else of the first candidate that does.
std::optional<FontBytes> load_first_cjk_font(const std::optional<std::filesystem::path>& path);
std::optional<FontBytes> load_first_cjk_font(const std::optional<std::filesystem::path>& path,
                                             const FontCandidates& candidates);

// ---- fonts --------------------------------------------------------------------------------------

struct Font;  // one parsed face; the text layer's own

// The dialogue fonts of a `Gfx`: the pack's fonts in the pack's order, then the primary font.
struct DialogueFont {
  std::vector<std::shared_ptr<const Font>> fallback;
  std::shared_ptr<const Font> primary;
};
using FontSet = DialogueFont;

// The fonts a glyph is looked up in, first to last.
using FontList = std::vector<const Font*>;
FontList font_list(const FontSet& set);     // fallback fonts, then the primary font
FontList primary_only(const FontSet& set);  // the primary font alone, or nothing

// A set from a primary font file and pack font files; pack fonts that do not parse are left
// out with the warning "pack font: {}".
FontSet make_font_set(const std::optional<FontBytes>& primary, std::span<const std::vector<std::uint8_t>> pack_fonts);
// The primary font from `load_first_cjk_font`, warning when there is none, and the pack fonts.
FontSet find_cjk_font(const std::optional<std::filesystem::path>& path,
                      std::span<const std::vector<std::uint8_t>> pack_fonts);
FontSet find_cjk_font(const std::optional<std::filesystem::path>& path,
                      std::span<const std::vector<std::uint8_t>> pack_fonts, const FontCandidates& candidates);

// Units per em of a font (1000 when the font states 0).
std::uint32_t units_per_em(const Font& font);

// The summed advances of the text's characters at em size `em` (cells), through the set's
// whole font list; no kerning. Invalid UTF-8 counts as U+FFFD.
float measure_text_width(const FontSet& set, std::string_view text, float em);
float measure_text_width(const FontList& fonts, std::string_view text, float em);

// ---- coverage and sprites ---------------------------------------------------------------------

// One line to rasterise, in coverage cells.
struct TextLine {
  std::string text;  // UTF-8
  float size = 0;    // em size
  float squeeze = 1;
  float x = 0, y = 0;  // top left of the line
  bool operator==(const TextLine&) const = default;
};

// Which rows of a tall grid are kept: [0, head) and [tail_start, tail_end). A band that
// reaches past the bottom of its slot keeps only the rows its visible pixels are made from.
struct GridRows {
  std::uint64_t height = 0;  // rows of the whole grid
  std::uint64_t head = 0;
  std::uint64_t tail_start = 0, tail_end = 0;
  // The row's place in storage, or nothing when the row is not kept.
  std::optional<std::uint64_t> index(std::uint64_t row) const;
  std::uint64_t kept() const { return head + (tail_end - tail_start); }
};

// An 8-bit coverage bitmap (0 empty, 255 covered), row after row.
struct Coverage {
  std::uint32_t width = 0;
  GridRows rows;
  std::vector<std::uint8_t> cells;  // width × rows.kept()
  std::uint8_t* row(std::uint64_t r);
  const std::uint8_t* row(std::uint64_t r) const;
};
Coverage full_coverage(std::uint32_t width, std::uint64_t height);
// The grid of a band w × h at scale s: min(2w, 1024)·s by (2h + 6)·s cells, keeping what the
// first `visible_rows` pixel rows of the sprite are made from.
Coverage band_coverage(std::uint32_t w, std::uint32_t h, std::uint32_t s, std::uint32_t visible_rows);

// Draws the line into the bitmap with the first font that has each character (the first font's
// missing glyph when none has it; nothing without fonts). Stops once the pen passes the right edge.
void rasterize_glyph(const FontList& fonts, const TextLine& line, Coverage& bitmap);

// Composition cells: red, green, blue at 5 bits each, and whether the cell was written.
struct TextCell {  // plain bytes, so that cells can be moved as words; TextCell{} is all 0
  std::array<std::uint8_t, 3> c;
  std::uint8_t flag;
  bool operator==(const TextCell&) const = default;
};
struct TextGrid {
  std::uint32_t width = 0;
  GridRows rows;
  std::vector<TextCell> cells;
  TextCell* row(std::uint64_t r);
  const TextCell* row(std::uint64_t r) const;
};

struct TextSprite {
  std::uint32_t width = 0, height = 0;  // pixels at the sprite's scale
  std::vector<std::uint8_t> pixels;     // RGBA
};

// The part of the sprite that is made, in slot pixels (at most w × h).
struct SpriteClip {
  std::uint32_t width = 0, rows = 0;
};

inline constexpr std::uint32_t kThinStyle = 0xFFFFFFFFu;

// The steps of the composition, each on its own for the tests:
// four black outline passes and the text pass into 5-bit cells,
TextGrid composite_text_passes(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s);
// the top-to-bottom shade,
void shade_text_grid(TextGrid& grid, std::uint32_t style, std::uint32_t s);
// and the 2:1 reduction to 4 bits per channel, widened to 8 (exact integer arithmetic).
TextSprite reduce_text_grid(const TextGrid& grid, std::uint32_t w, std::uint32_t h, std::uint32_t s, SpriteClip clip);

// The finished (clip.width·s) × (clip.rows·s) sprite; without a clip, (w·s) × (h·s).
TextSprite compose_text_sprite(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s);
TextSprite compose_text_sprite(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s, SpriteClip clip);

// ---- layout -----------------------------------------------------------------------------------

// Splits a text into two lines at the white space nearest its middle character (the earlier
// one on a tie), or after its first half of characters when it has none.
std::pair<std::string, std::string> split_two_lines(std::string_view text);

// The lines of a text job at scale s, and whether they draw a translation (with every font)
// or the game's own text (with the primary font alone).
struct TextPlan {
  std::vector<TextLine> lines;
  bool translated = false;
};
TextPlan plan_text(const yvex_out::MountedPack& tables, const FontSet& fonts, const TextRun& run, std::uint32_t s);

// The job's sprite at scale s, cut to `clip`.
TextSprite render_text_run(const yvex_out::MountedPack& tables, const FontSet& fonts, const TextRun& run, std::uint32_t s,
                           SpriteClip clip);

// Takes over a mounted pack's texts, fonts and fit modes (none: the game's own), replacing the
// ones held before and dropping the dialogue font made with the old pack's fonts.
void set_pack_text_tables(Gfx& gfx, std::shared_ptr<const yvex_out::MountedPack> pack);

// Draws the job into its slot band: the `Gfx`'s text layout, installed by `new_gfx`.
void layout_text(Gfx& gfx, const TextRun& run);

}  // namespace yvex_render
