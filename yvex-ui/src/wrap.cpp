/*
 * Cuts UTF-8 text into phrases and turns them into trimmed pieces, glued text or filled lines.
 * wrap_text is the core: it collects candidate positions after whitespace runs and at the
 * segmenter's offsets in words with CJK characters, then line_break_class strikes out those that
 * kinsoku forbids. The other functions build on these phrases, which are views, so the text must
 * outlive them. Overloads without a segmenter use the calling thread's own, because the model
 * segmenter keeps a scratch buffer that two threads must not share.
 */
#include "yvex_ui/wrap.hpp"

#include <algorithm>
#include <array>

#include "phrase_model.hpp"
#include "yvex/fatal.hpp"
#include "yvex/text.hpp"

namespace yvex_ui {
namespace {

// One character of a UTF-8 text. A byte that starts no valid sequence counts as one
// character of its own, so that any bytes at all can be walked without failing.
struct Char {
  char32_t cp;
  std::size_t len;
};

constexpr char32_t kInvalid = 0xFFFD;

Char decode_at(std::string_view s, std::size_t pos) {
  const yvex::Utf8Char c = yvex::decode_utf8_at(s, pos);
  return c.len == 0 ? Char{kInvalid, 1} : Char{c.cp, c.len};
}

// A character has at most four bytes, so one that spans pos starts one to three bytes before it.
// In "あい", position 1 is refused because the character at 0 has length 3, more than the distance
// 1.
bool on_char_boundary(std::string_view s, std::size_t pos) {
  if (pos == 0 || pos == s.size()) return true;
  if (pos > s.size()) return false;
  for (std::size_t k = 1; k <= 3 && k <= pos; ++k) {
    if (decode_at(s, pos - k).len > k) return false;
  }
  return true;
}

// The character that ends at a boundary position > 0.
Char char_ending_at(std::string_view s, std::size_t pos) {
  // Longest first, because the last byte of a multi-byte character decodes on its own as an
  // invalid character of length 1 and would match too early. For "あ" with pos 3, k = 3 matches
  // before k = 1 is tried.
  for (std::size_t k = std::min<std::size_t>(4, pos); k >= 1; --k) {
    const Char c = decode_at(s, pos - k);
    if (c.len == k) return c;
  }
  return {kInvalid, 1};  // unreachable on a boundary position
}

// Includes the ideographic space U+3000 and the full-width forms but no Hangul syllables, so
// ordinary Korean text is broken at its spaces.
bool is_cjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

constexpr std::u32string_view kNoStart =
    U"、。，．・：；？！ー）」』】〕〉》｝’”…‥ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々%％)]},.!?:;";
constexpr std::u32string_view kNoEnd = U"（「『【〔〈《｛‘“([{";

bool is_no_start(char32_t c) { return kNoStart.find(c) != std::u32string_view::npos; }
bool is_no_end(char32_t c) { return kNoEnd.find(c) != std::u32string_view::npos; }

bool has_cjk(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const Char c = decode_at(s, pos);
    if (is_cjk(c.cp)) return true;
    pos += c.len;
  }
  return false;
}

bool ends_with_whitespace(std::string_view s) {
  return !s.empty() && yvex::is_unicode_space(char_ending_at(s, s.size()).cp);
}

std::string_view trim_trailing_whitespace(std::string_view s) {
  while (ends_with_whitespace(s)) s.remove_suffix(char_ending_at(s, s.size()).len);
  return s;
}

std::size_t whitespace_run_end(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    const Char c = decode_at(s, pos);
    if (!yvex::is_unicode_space(c.cp)) break;
    pos += c.len;
  }
  return pos;
}

// End of the word starting at pos, and whether it holds a CJK character.
std::size_t word_end(std::string_view s, std::size_t pos, bool& cjk) {
  cjk = false;
  while (pos < s.size()) {
    const Char c = decode_at(s, pos);
    if (yvex::is_unicode_space(c.cp)) break;
    cjk = cjk || is_cjk(c.cp);
    pos += c.len;
  }
  return pos;
}

// The model scores each boundary between two characters from the characters around it:
// single characters up to three away, and the pairs and triples that touch the boundary.
// A model feature present adds its weight; the model's weights stand for +1/-1 votes, so
// the boundary is a phrase break when twice the present weights outweigh the total.
struct Window {
  int start;  // first character, relative to the one after the boundary
  int length;
};

// Must keep the order of kFeatures, since one index serves both. With the boundary before
// character i, {-1, 2} covers characters i-1 and i, and {-3, 3} the three before the boundary.
constexpr std::array<Window, phrase_model::kFeatureCount> kWindows = {{
    {-3, 1}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1},
    {-2, 2}, {-1, 2}, {0, 2},
    {-3, 3}, {-2, 3}, {-1, 3}, {0, 3},
}};

// The binary search relies on rows sorted by bytes; string_view compares bytes as unsigned, which
// matches that order. A window that the model lacks weighs 0.
int feature_weight(const phrase_model::FeatureTable& table, std::string_view window) {
  const phrase_model::Weight* end = table.rows + table.count;
  const auto* it = std::lower_bound(table.rows, end, window,
                                    [](const phrase_model::Weight& w, std::string_view v) {
                                      return w.window < v;
                                    });
  return it != end && it->window == window ? it->weight : 0;
}

class ModelSegmenter final : public PhraseSegmenter {
 public:
  std::vector<std::size_t> boundaries(std::string_view word) override {
    offsets_.clear();
    for (std::size_t pos = 0; pos < word.size(); pos += decode_at(word, pos).len) {
      offsets_.push_back(pos);
    }
    // The closing entry lets a window's end be looked up like its start, so n characters give n +
    // 1 offsets. An empty word gives n = 0 and no boundary.
    offsets_.push_back(word.size());
    const int n = static_cast<int>(offsets_.size()) - 1;
    std::vector<std::size_t> out;
    for (int i = 1; i < n; ++i) {
      long long sum = 0;
      for (std::size_t f = 0; f < kWindows.size(); ++f) {
        const int a = i + kWindows[f].start;
        const int b = a + kWindows[f].length;
        // Windows reaching past either end of the word are skipped, not padded: in a word of two
        // characters at i = 1, {-1, 2} counts and {-3, 1} does not.
        if (a < 0 || b > n) continue;
        const std::string_view window = word.substr(offsets_[a], offsets_[b] - offsets_[a]);
        sum += feature_weight(phrase_model::kFeatures[f], window);
      }
      if (2 * sum - phrase_model::kTotalWeight > 0) out.push_back(offsets_[i]);
    }
    return out;
  }

 private:
  std::vector<std::size_t> offsets_;
};

}  // namespace

// The reference is valid only as long as the calling thread lives.
PhraseSegmenter& thread_segmenter() {
  thread_local ModelSegmenter segmenter;
  return segmenter;
}

bool line_break_class(std::string_view text, std::size_t pos) {
  if (!on_char_boundary(text, pos)) yvex::fatal("wrap: break position inside a character");
  if (pos == 0 || pos == text.size()) return true;
  if (is_no_start(decode_at(text, pos).cp)) return false;
  return !is_no_end(char_ending_at(text, pos).cp);
}

std::vector<std::string_view> wrap_text(std::string_view text, PhraseSegmenter& segmenter) {
  std::vector<std::size_t> positions{0};
  for (std::size_t pos = 0; pos < text.size();) {
    if (yvex::is_unicode_space(decode_at(text, pos).cp)) {
      pos = whitespace_run_end(text, pos);
      if (pos < text.size()) positions.push_back(pos);
      continue;
    }
    bool cjk = false;
    const std::size_t end = word_end(text, pos, cjk);
    if (cjk) {
      const std::string_view word = text.substr(pos, end - pos);
      std::vector<std::size_t> inside = segmenter.boundaries(word);
      // Any segmenter may be passed in, so its offsets are sorted here, and those at 0 or at or
      // beyond the word's end are dropped. Ascending order matters because std::unique below
      // removes only adjacent repeats.
      std::sort(inside.begin(), inside.end());
      for (const std::size_t b : inside) {
        if (b == 0 || b >= word.size()) continue;
        if (!on_char_boundary(word, b)) yvex::fatal("wrap: phrase boundary inside a character");
        positions.push_back(pos + b);
      }
    }
    pos = end;
  }
  positions.push_back(text.size());
  // An empty text yields 0 twice; one remains, so no phrase is made.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  // Striking a position merges the phrases on both sides, so no bytes are lost; 0 and the end
  // always pass.
  std::erase_if(positions, [&](std::size_t p) { return !line_break_class(text, p); });

  std::vector<std::string_view> phrases;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    phrases.push_back(text.substr(positions[i - 1], positions[i] - positions[i - 1]));
  }
  return phrases;
}

std::vector<std::string_view> wrap_text(std::string_view text) {
  return wrap_text(text, thread_segmenter());
}

std::vector<std::string_view> wrap_lines_trimmed(std::string_view text,
                                                 PhraseSegmenter& segmenter) {
  std::vector<std::string_view> phrases = wrap_text(text, segmenter);
  for (auto& p : phrases) p = trim_trailing_whitespace(p);
  return phrases;
}

std::vector<std::string_view> wrap_lines_trimmed(std::string_view text) {
  return wrap_lines_trimmed(text, thread_segmenter());
}

std::string join_phrases(std::string_view text, PhraseSegmenter& segmenter) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  if (!has_cjk(text)) {
    constexpr std::string_view kEllipsis = "\u2026";
    for (std::size_t pos = 0; pos < text.size();) {
      if (text.substr(pos, kEllipsis.size()) == kEllipsis) {
        out += "...";
        pos += kEllipsis.size();
      } else {
        out += text[pos++];
      }
    }
    return out;
  }
  bool first = true;
  for (const std::string_view phrase : wrap_text(text, segmenter)) {
    if (!first && !ends_with_whitespace(out)) yvex::append_utf8(out, 0x200B);
    first = false;
    for (std::size_t pos = 0; pos < phrase.size();) {
      const Char c = decode_at(phrase, pos);
      out.append(phrase.substr(pos, c.len));
      pos += c.len;
      // The joiner goes only between two non-space characters of one phrase; next to whitespace it
      // would forbid a break where a line may end.
      if (pos < phrase.size() && !yvex::is_unicode_space(c.cp) &&
          !yvex::is_unicode_space(decode_at(phrase, pos).cp)) {
        yvex::append_utf8(out, 0x2060);
      }
    }
  }
  return out;
}

std::string join_phrases(std::string_view text) { return join_phrases(text, thread_segmenter()); }

WrappedUiText wrap_ui_text(TextMeasure& measure, std::string text, UiFont font, UiColor color,
                           float wrap_width, PhraseSegmenter& segmenter) {
  if (!has_cjk(text)) return {std::move(text), std::move(font), color, wrap_width};
  std::string out;
  out.reserve(text.size() + 16);
  const std::string_view all = text;
  std::size_t start = 0;
  while (true) {
    // Paragraphs are wrapped apart because wrap_text treats a line feed as plain whitespace. A
    // text ending in a line feed gives a last empty paragraph, whose only output is that line
    // feed.
    const std::size_t nl = all.find('\n', start);
    const std::string_view paragraph =
        all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (start > 0) out += '\n';
    std::string line;
    for (const std::string_view phrase : wrap_text(paragraph, segmenter)) {
      // Phrases are never empty, so this holds only for the first one, which is taken unmeasured
      // however wide it is.
      if (line.empty()) {
        line = phrase;
        continue;
      }
      std::string candidate = line;
      candidate += phrase;
      // The whole line is measured anew because the widths of its parts need not add up to it.
      // Spaces at its end do not count, as they are cut if the line breaks there.
      if (measure.unwrapped_width(trim_trailing_whitespace(candidate), font, color) <= wrap_width) {
        line = std::move(candidate);
      } else {
        out += trim_trailing_whitespace(line);
        out += '\n';
        line = phrase;
      }
    }
    // The last line of a paragraph keeps its trailing whitespace, unlike the lines ended by a
    // break above.
    out += line;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return {std::move(out), std::move(font), color, wrap_width};
}

WrappedUiText wrap_ui_text(TextMeasure& measure, std::string text, UiFont font, UiColor color,
                           float wrap_width) {
  return wrap_ui_text(measure, std::move(text), std::move(font), color, wrap_width,
                      thread_segmenter());
}

}  // namespace yvex_ui
