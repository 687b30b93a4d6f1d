#pragma once
// Text measurement of the declarative menu, in logical pixels.
//
// Lines break at line feeds (forced), after spaces, at U+200B (which draws nothing), and between
// two CJK characters, but never on either side of U+2060 (zero width, draws nothing): the output
// of `join_phrases` breaks only between its phrases. A run wider than the line breaks between
// characters. Widths are advances summed in 26.6 units and then rounded up; heights are lines ×
// the family's line height, rounded up. Advances are unhinted at the logical size, so a change of
// the window's scale never changes a measurement.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <yvex/result.hpp>
#include <yvex_render/text.hpp>

namespace yvex_render {
class UiFace;
}

namespace yvex::menu {

// The two families a menu window provides.
enum class Family : std::uint8_t { Sans, Serif };
inline constexpr std::string_view kSansFamily = "Noto Sans CJK JP";
inline constexpr std::string_view kSerifFamily = "Noto Serif CJK JP";

enum class Wrap : std::uint8_t { None, Word };
enum class Overflow : std::uint8_t { Clip, Elide };

inline constexpr char32_t kZeroWidthSpace = 0x200B;
inline constexpr char32_t kWordJoiner = 0x2060;
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

bool is_cjk(char32_t c);
bool draws_nothing(char32_t c);  // U+200B, U+2060, line feed

// What measuring needs of the fonts.
class GlyphMetrics {
 public:
  virtual ~GlyphMetrics() = default;
  virtual std::int32_t advance_26_6(Family family, float size, char32_t c) = 0;
  virtual float line_height(Family family, float size) = 0;
};

// The deterministic measurer of tests: every code point advances k × size (U+200B, U+2060 and
// line feeds 0), lines are `size` high.
class StubMetrics final : public GlyphMetrics {
 public:
  explicit StubMetrics(float k = 0.5f) : k_(k) {}
  std::int32_t advance_26_6(Family family, float size, char32_t c) override;
  float line_height(Family family, float size) override;

 private:
  float k_;
};

// The registered fonts of a window: one face per family (a family's first registration wins; a
// second one of the same family and weight changes nothing).
class FontFaces final : public GlyphMetrics {
 public:
  FontFaces();
  ~FontFaces() override;
  yvex::Result<void, yvex_render::FontError> register_font(Family family, std::uint16_t weight,
                                                           yvex_render::FontBytes bytes);
  bool has(Family family) const;
  // How many faces are registered (one per family and weight).
  std::size_t face_count() const { return faces_.size(); }
  yvex_render::UiFace* face(Family family) const;
  std::int32_t advance_26_6(Family family, float size, char32_t c) override;
  float line_height(Family family, float size) override;

 private:
  struct Registered {
    Family family;
    std::uint16_t weight;
    std::unique_ptr<yvex_render::UiFace> face;
  };
  std::vector<Registered> faces_;
};

struct TextLine {
  std::size_t begin = 0, end = 0;  // bytes of the line's characters, trailing spaces left out
  std::int32_t width_26_6 = 0;
};

struct TextStyle {
  Family family = Family::Sans;
  float size = 14;
  Wrap wrap = Wrap::None;
  Overflow overflow = Overflow::Clip;
  bool operator==(const TextStyle&) const = default;
};

// The lines of a text at a width (a width ≤ 0 or no wrapping breaks only at line feeds).
std::vector<TextLine> break_lines(GlyphMetrics& metrics, std::string_view text, const TextStyle& style,
                                  float width);
// Widest unbreakable run (26.6).
std::int32_t widest_run_26_6(GlyphMetrics& metrics, std::string_view text, const TextStyle& style);

inline float ceil_26_6(std::int64_t v) { return static_cast<float>((v + 63) / 64); }

// Measurements through a cache keyed by text, family, size, wrap, overflow and width. Each miss
// counts as one text measurement.
class TextMeasurer {
 public:
  explicit TextMeasurer(GlyphMetrics& metrics) : metrics_(metrics) {}
  // The widest line of the text on lines broken at line feeds only.
  float one_line_width(std::string_view text, const TextStyle& style);
  // The height at a width (word wrap breaks to fit it).
  float height_at(std::string_view text, const TextStyle& style, float width);
  // Wrap: the widest unbreakable run (0 when none); no wrap or clip: the full width; elide:
  // min(full width, width of "…").
  float min_width(std::string_view text, const TextStyle& style);
  // The width of any string on one line.
  float string_width(std::string_view text, Family family, float size);
  float line_height(const TextStyle& style);
  GlyphMetrics& metrics() { return metrics_; }
  std::size_t cached() const { return cache_.size(); }

 private:
  // Builds the key in `key_` and looks it up; a found value takes no allocation.
  template <class Compute>
  float cached_value(char query, std::string_view text, const TextStyle& style, float width, const Compute& compute);
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  GlyphMetrics& metrics_;
  std::unordered_map<std::string, float, KeyHash, std::equal_to<>> cache_;
  std::string key_;
};

// Decodes UTF-8 (a broken byte counts as U+FFFD); `next` gets the byte after the character.
char32_t decode_utf8(std::string_view s, std::size_t pos, std::size_t& next);

}  // namespace yvex::menu
