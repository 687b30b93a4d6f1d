#pragma once
// Line breaking for UI texts in Japanese as well as in languages with spaces: a text is cut
// into phrases that may not be split across lines. Spaces separate words, words with CJK
// characters are cut further by the Japanese phrase segmenter, and kinsoku keeps closing
// punctuation and small kana off the start of a line and opening brackets off its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yvex_ui {

// Cuts one word (no whitespace in it) into phrases.
class PhraseSegmenter {
 public:
  virtual ~PhraseSegmenter() = default;
  // Byte offsets into the word of the phrase boundaries, ascending, each on a character
  // boundary and strictly inside the word.
  virtual std::vector<std::size_t> boundaries(std::string_view word) = 0;
};

// The model-based Japanese segmenter of the calling thread, made on its first use there.
PhraseSegmenter& thread_segmenter();

// The phrases of a text: contiguous views into it, in order, covering all of it; a phrase
// keeps the whitespace that follows its word. An empty text has no phrase.
std::vector<std::string_view> wrap_text(std::string_view text);
std::vector<std::string_view> wrap_text(std::string_view text, PhraseSegmenter& segmenter);

// Whether a line may break at this byte position (kinsoku). The start and the end of the
// text always may. A position that is not on a character boundary is a programming error.
bool line_break_class(std::string_view text, std::size_t pos);

// The phrases without their trailing whitespace (a phrase of whitespace only stays, empty).
std::vector<std::string_view> wrap_lines_trimmed(std::string_view text);
std::vector<std::string_view> wrap_lines_trimmed(std::string_view text, PhraseSegmenter& segmenter);

// The text for a toolkit that breaks lines itself: the characters of a phrase are glued with
// WORD JOINER, the places between phrases marked with ZERO WIDTH SPACE. A text without CJK
// characters is only copied, with "…" written as "...".
std::string join_phrases(std::string_view text);
std::string join_phrases(std::string_view text, PhraseSegmenter& segmenter);

struct UiFont {
  std::string family;
  float size = 14.0f;
};

struct UiColor {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// What the immediate-mode toolkit needs of its text layout to fill lines phrase by phrase.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Width (right edge minus left edge) of the text laid out on one line, without wrapping.
  virtual float unwrapped_width(std::string_view text, const UiFont& font, UiColor color) = 0;
};

// A text ready for the toolkit's own layout at the given wrap width.
struct WrappedUiText {
  std::string text;
  UiFont font;
  UiColor color;
  float wrap_width = 0.0f;
};

// Lays a text out at a width: a text with CJK characters gets a line feed wherever the next
// phrase would not fit; the toolkit still breaks a single phrase wider than the width. A
// text without CJK characters is left to the toolkit's word wrapping unchanged.
WrappedUiText wrap_ui_text(TextMeasure& measure, std::string text, UiFont font, UiColor color,
                           float wrap_width);
WrappedUiText wrap_ui_text(TextMeasure& measure, std::string text, UiFont font, UiColor color,
                           float wrap_width, PhraseSegmenter& segmenter);

}  // namespace yvex_ui
