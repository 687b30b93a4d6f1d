/*
 * Measures text and breaks it into lines for the layout, without drawing any. A string is decoded
 * into glyphs whose advances come from a GlyphMetrics, either real fonts or a stub with one width
 * for all drawn characters. Line breaking adds these up in 26.6 fixed point, where 64 units make a
 * pixel. TextMeasurer turns the results into pixel sizes and caches them by query, style, width
 * and text.
 */
#include "yvex_menu/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <yvex_render/ui_face.hpp>

#include "yvex_menu/property.hpp"

namespace yvex::menu {

namespace {

// The cache starts again beyond this many entries.
constexpr std::size_t kMaxCachedMeasurements = 8192;
// Sizes beyond this are measured as this (a broken binding must not overflow the sums).
constexpr float kMaxTextSize = 4096;

// A size that is negative, infinite or not a number counts as 0, so such text takes no width.
float sane_size(float size) { return std::isfinite(size) && size > 0 ? std::min(size, kMaxTextSize) : 0.0f; }

// The offsets are bytes in the source string, so a line can be cut from it directly; adv is in
// 1/64 pixel.
struct Glyph {
  char32_t cp;
  std::size_t begin, end;
  std::int32_t adv;
};

std::vector<Glyph> decode(GlyphMetrics& m, std::string_view text, const TextStyle& style) {
  std::vector<Glyph> out;
  out.reserve(text.size());
  float size = sane_size(style.size);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = i;
    char32_t c = decode_utf8(text, i, next);
    // Characters that draw nothing keep an entry with no width, because line breaking looks for
    // them.
    std::int32_t adv = draws_nothing(c) ? 0 : m.advance_26_6(style.family, size, c);
    out.push_back({c, i, next, adv});
    i = next;
  }
  return out;
}

// Needs i of at least 1. A break comes after the last space of a run, so spaces stay with the word
// before them: in "ab  cd" the only break is before c. Two neighbouring CJK characters can be
// parted without a space.
bool break_before(const std::vector<Glyph>& g, std::size_t i) {
  char32_t a = g[i - 1].cp, b = g[i].cp;
  if (a == ' ' && b != ' ') return true;
  if (a == kZeroWidthSpace) return true;
  return is_cjk(a) && is_cjk(b);
}

// One line of glyphs [a, b): trailing spaces dropped.
TextLine make_line(const std::vector<Glyph>& g, std::size_t a, std::size_t b, std::size_t text_pos) {
  std::size_t e = b;
  while (e > a && (g[e - 1].cp == ' ' || g[e - 1].cp == kZeroWidthSpace)) --e;
  TextLine line;
  // An empty line after the last glyph has none to take its place from, so the caller passes the
  // position.
  line.begin = a < g.size() ? g[a].begin : text_pos;
  line.end = e > a ? g[e - 1].end : line.begin;
  std::int64_t w = 0;
  for (std::size_t i = a; i < e; ++i) w += g[i].adv;
  // Summed in 64 bits and capped, so a huge text gives the largest width instead of a wrapped
  // negative one.
  line.width_26_6 = static_cast<std::int32_t>(std::min<std::int64_t>(w, INT32_MAX));
  return line;
}

// Drops the same trailing characters as make_line, so the fit test agrees with the width finally
// reported.
std::int64_t trimmed_width(const std::vector<Glyph>& g, std::size_t a, std::size_t b) {
  while (b > a && (g[b - 1].cp == ' ' || g[b - 1].cp == kZeroWidthSpace)) --b;
  std::int64_t w = 0;
  for (std::size_t i = a; i < b; ++i) w += g[i].adv;
  return w;
}

// Fills each line with as many segments as fit. With advances of 1 and a limit of 5, "ab cd ef"
// keeps "ab cd" together, as 3 + 2 fits, then starts a new line for "ef", as 6 + 2 does not.
void wrap_paragraph(const std::vector<Glyph>& g, std::size_t a, std::size_t b, std::int64_t limit,
                    std::vector<TextLine>& out) {
  std::size_t line_start = a;
  std::int64_t line_full = 0;  // with trailing spaces
  std::size_t seg = a;
  while (seg < b) {
    std::size_t seg_end = seg + 1;
    while (seg_end < b && !break_before(g, seg_end)) ++seg_end;
    std::int64_t seg_trim = trimmed_width(g, seg, seg_end);
    std::int64_t seg_full = 0;
    for (std::size_t i = seg; i < seg_end; ++i) seg_full += g[i].adv;
    // Earlier segments count with their spaces and the new one without, so trailing spaces may
    // hang over the edge without forcing a break.
    if (line_start < seg && line_full + seg_trim > limit) {
      out.push_back(make_line(g, line_start, seg, g[seg].begin));
      line_start = seg;
      line_full = 0;
    }
    if (line_start == seg && seg_trim > limit) {
      // A run wider than the line: break it between characters.
      std::size_t i = seg;
      std::int64_t w = 0;
      std::size_t piece = seg;
      for (; i < seg_end; ++i) {
        // Each piece takes at least one character, even one wider than the limit, so no empty line
        // comes out.
        if (i > piece && w + g[i].adv > limit) {
          out.push_back(make_line(g, piece, i, g[i].begin));
          piece = i;
          w = 0;
        }
        w += g[i].adv;
      }
      // The last piece stays open so that the next word can join it: a run of 12 at a limit of 5
      // gives two full lines and 2 carried on.
      line_start = piece;
      line_full = w;
    } else {
      line_full += seg_full;
    }
    seg = seg_end;
  }
  // The loop only emits lines that are followed by more text, so the last one is always still due
  // here.
  out.push_back(make_line(g, line_start, b, b < g.size() ? g[b].begin : (b > 0 ? g[b - 1].end : 0)));
}

}  // namespace

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// The newline is included so that it adds no width where it ends up inside a run.
bool draws_nothing(char32_t c) { return c == kZeroWidthSpace || c == kWordJoiner || c == '\n'; }

// Needs pos within the string. A bad lead byte, a cut-off sequence or a wrong continuation byte
// yields U+FFFD and moves on by one byte only, so decoding always advances and picks up again at
// the next character.
char32_t decode_utf8(std::string_view s, std::size_t pos, std::size_t& next) {
  auto b = static_cast<unsigned char>(s[pos]);
  next = pos + 1;
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 1) return b;
  if (len == 0 || pos + len > s.size()) return 0xFFFD;
  // Keeps the payload bits of the lead byte. For E2 82 AC the length is 3, the mask 0x0F leaves 2,
  // and two rounds of six bits give 0x20AC.
  char32_t c = b & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    auto t = static_cast<unsigned char>(s[pos + i]);
    if ((t >> 6) != 2) return 0xFFFD;
    c = (c << 6) | (t & 0x3F);
  }
  next = pos + len;
  return c;
}

std::int32_t StubMetrics::advance_26_6(Family, float size, char32_t c) {
  if (draws_nothing(c)) return 0;
  // A factor of 0.5 at size 20 gives 640, which is 10 pixels.
  return static_cast<std::int32_t>(std::lround(static_cast<double>(k_) * sane_size(size) * 64.0));
}

float StubMetrics::line_height(Family, float size) { return sane_size(size); }

FontFaces::FontFaces() = default;
FontFaces::~FontFaces() = default;

yvex::Result<void, yvex_render::FontError> FontFaces::register_font(Family family, std::uint16_t weight,
                                                                     yvex_render::FontBytes bytes) {
  for (const auto& r : faces_) {
    // A second font for the same family and weight counts as success, but its bytes are dropped
    // and the first face stays.
    if (r.family == family && r.weight == weight) return {};
  }
  // A font that fails to open returns its error here, before the list is touched.
  YVEX_TRY(auto opened, yvex_render::UiFace::open(std::move(bytes)));
  faces_.push_back({family, weight, std::move(opened)});
  return {};
}

bool FontFaces::has(Family family) const { return face(family) != nullptr; }

// The weight is not considered: the first face registered for the family answers for it. The face
// stays owned by this object.
yvex_render::UiFace* FontFaces::face(Family family) const {
  for (const auto& r : faces_) {
    if (r.family == family) return r.face.get();
  }
  return nullptr;
}

std::int32_t FontFaces::advance_26_6(Family family, float size, char32_t c) {
  auto* f = face(family);
  if (f == nullptr || draws_nothing(c)) return 0;
  std::uint32_t glyph = f->glyph_index(c);
  if (glyph == 0) return 0;  // a missing character takes no room
  return f->advance_26_6(glyph, sane_size(size));
}

float FontFaces::line_height(Family family, float size) {
  auto* f = face(family);
  // A family without a font still gets lines as high as its size, although its characters take no
  // width.
  return f == nullptr ? sane_size(size) : f->line_height(sane_size(size));
}

// A newline always ends a line, with or without wrapping. Empty text gives one empty line, and a
// final newline adds another.
std::vector<TextLine> break_lines(GlyphMetrics& metrics, std::string_view text, const TextStyle& style, float width) {
  std::vector<TextLine> out;
  auto g = decode(metrics, text, style);
  // A width that is 0, negative or not finite turns wrapping off instead of breaking after every
  // character.
  const bool wrap = style.wrap == Wrap::Word && std::isfinite(width) && width > 0;
  // Rounded down so that no line exceeds the true width: 100.5 pixels give 6432 units.
  const std::int64_t limit = wrap ? static_cast<std::int64_t>(std::floor(static_cast<double>(width) * 64.0)) : INT64_MAX;
  std::size_t a = 0;
  for (std::size_t i = 0; i <= g.size(); ++i) {
    if (i == g.size() || g[i].cp == '\n') {
      if (wrap && a < i) {
        wrap_paragraph(g, a, i, limit, out);
      } else {
        out.push_back(make_line(g, a, i, i < g.size() ? g[i].begin : text.size()));
      }
      a = i + 1;
    }
  }
  return out;
}

// Gives the narrowest width at which no word has to be broken between its characters.
std::int32_t widest_run_26_6(GlyphMetrics& metrics, std::string_view text, const TextStyle& style) {
  auto g = decode(metrics, text, style);
  std::int64_t widest = 0;
  std::size_t a = 0;
  for (std::size_t i = 1; i <= g.size(); ++i) {
    // The end test must come first, as g[i] does not exist there. A newline is cut off on both
    // sides, so the words around it never count as one.
    if (i == g.size() || g[i - 1].cp == '\n' || g[i].cp == '\n' || break_before(g, i)) {
      widest = std::max(widest, trimmed_width(g, a, i));
      a = i;
    }
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(widest, INT32_MAX));
}

template <class Compute>
float TextMeasurer::cached_value(char query, std::string_view text, const TextStyle& style, float width,
                                 const Compute& compute) {
  // The key is built in a member that is reused, which saves an allocation on each lookup. The
  // parts before the text have a fixed length, so two different requests cannot form the same key.
  std::string& key = key_;
  key.clear();
  key.push_back(query);
  key.push_back(static_cast<char>(style.family));
  key.push_back(static_cast<char>(style.wrap));
  key.push_back(static_cast<char>(style.overflow));
  char nums[8];
  // Cleaned before it enters the key, so all unusable sizes share one entry.
  float size = sane_size(style.size);
  std::memcpy(nums, &size, 4);
  std::memcpy(nums + 4, &width, 4);
  key.append(nums, 8);
  key.append(text);
  auto it = cache_.find(std::string_view(key));
  if (it != cache_.end()) return it->second;
  ++counters().text_measurements;
  // compute must not call back into this function: a nested call would overwrite the shared key
  // before it is stored below.
  float v = compute();
  // The whole cache goes at once; the new value is a local copy and is stored afterwards.
  if (cache_.size() >= kMaxCachedMeasurements) cache_.clear();
  cache_.emplace(key, v);
  return v;
}

float TextMeasurer::one_line_width(std::string_view text, const TextStyle& style) {
  // The caller's wrap and overflow are replaced, so every style of one family and size shares the
  // entry. With newlines in the text this is the widest line.
  return cached_value('w', text, {style.family, style.size, Wrap::None, Overflow::Clip}, 0, [&] {
    std::int32_t widest = 0;
    for (const auto& line : break_lines(metrics_, text, {style.family, style.size, Wrap::None, Overflow::Clip}, 0)) {
      widest = std::max(widest, line.width_26_6);
    }
    return ceil_26_6(widest);
  });
}

float TextMeasurer::line_height(const TextStyle& style) {
  return std::ceil(metrics_.line_height(style.family, sane_size(style.size)));
}

float TextMeasurer::height_at(std::string_view text, const TextStyle& style, float width) {
  if (text.empty()) return 0;
  // The width matters only when wrapping, so other requests use 0 and share one entry whatever
  // width was asked.
  float w = style.wrap == Wrap::Word && std::isfinite(width) ? width : 0.0f;
  return cached_value('h', text, style, w, [&] {
    auto lines = break_lines(metrics_, text, style, w);
    double h = static_cast<double>(lines.size()) * metrics_.line_height(style.family, sane_size(style.size));
    // Rounds the total and not each line: three lines of 16.4 give 49.2 and so 50, not 51.
    return static_cast<float>(std::ceil(h));
  });
}

float TextMeasurer::min_width(std::string_view text, const TextStyle& style) {
  if (style.wrap == Wrap::Word) {
    return cached_value('m', text, style, 0, [&] { return ceil_26_6(widest_run_26_6(metrics_, text, style)); });
  }
  float full = one_line_width(text, style);
  // Elided text can shrink to its ellipsis, but text already narrower than that keeps its own
  // width as the minimum.
  if (style.overflow == Overflow::Elide) return std::min(full, string_width(kEllipsis, style.family, style.size));
  return full;
}

float TextMeasurer::string_width(std::string_view text, Family family, float size) {
  return one_line_width(text, {family, size, Wrap::None, Overflow::Clip});
}

}  // namespace yvex::menu
