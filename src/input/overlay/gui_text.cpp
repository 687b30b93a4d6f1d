// Our text layout and glyph atlas for the GUI contexts.
#include "yvex_app/input/overlay/gui_text.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include <yvex/log.hpp>
#include <yvex/numeric.hpp>
#include <yvex/text.hpp>
#include <yvex_render/glyph_pages.hpp>
#include <yvex_render/ui_face.hpp>

namespace yvex {
// GuiText::State holds these, so they cannot be file-local: a type with linkage whose member's
// type has none is a fault where several sources are compiled as one.
namespace gui_text_detail {

// What a character is to the line breaker.
enum class CharKind : std::uint8_t { Glyph, Space, Break, Newline, Skip };

// One decoded character with its font, glyph and advance in pixels at the wanted size. Newline,
// Break and Skip entries keep font -1 and no advance.
struct Placed {
  char32_t c = 0;
  CharKind kind = CharKind::Skip;
  int font = -1;  // index into the faces, -1 when no font has the character
  std::uint32_t glyph = 0;
  float advance = 0;
};

// A cached glyph bitmap. Its page is an index into the current atlas, so it must not outlive a
// fresh start of that atlas.
struct Raster {
  std::int32_t left = 0, top = 0;  // bitmap offsets from the pen on the baseline
  std::uint32_t w = 0, h = 0;
  std::uint32_t x = 0, y = 0;      // place in the page
  std::size_t page = 0;
  bool drawn = false;              // has pixels in a page
};

// Size and wrap are in 1/64 pixel, so nearly equal floats share one entry and comparison is exact.
// Wrap 0 means no wrapping.
struct LayoutKey {
  std::string text;
  std::uint32_t size = 0, wrap = 0;
  GuiFamily family = GuiFamily::Proportional;
  bool operator==(const LayoutKey&) const = default;
};
// Only spreads the entries; keys with equal hashes are still told apart by operator==.
struct LayoutKeyHash {
  std::size_t operator()(const LayoutKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    h ^= (std::size_t{k.size} * 0x9E3779B97F4A7C15ull) + (std::size_t{k.wrap} << 7) + static_cast<std::size_t>(k.family);
    return h;
  }
};

}  // namespace gui_text_detail

namespace {

using gui_text_detail::CharKind;
using gui_text_detail::LayoutKey;
using gui_text_detail::LayoutKeyHash;
using gui_text_detail::Placed;
using gui_text_detail::Raster;

constexpr const char* kTarget = "yvex::platform::overlay";
constexpr std::size_t kMaxAdvances = 1 << 16;
constexpr float kLeastSpaceAdvance = 2.0f;  // pixels

// Newline and tab must be tested before the check for control characters, as both are below 0x20.
// A no-break space, U+00A0, falls through to Glyph and so does not end a line.
CharKind kind_of(char32_t c) {
  if (c == U'\n') return CharKind::Newline;
  if (c == U' ' || c == U'\t' || c == 0x3000) return CharKind::Space;
  if (c == 0x200B) return CharKind::Break;
  if (c < 0x20 || c == 0x2060 || c == 0xFEFF || c == 0x7F) return CharKind::Skip;
  return CharKind::Glyph;
}

// A line may end after a slash that a name follows, so that a long path breaks between its
// folders and keeps each name whole; "3/4" and "12/30" stay together.
bool breaks_after_slash(const std::vector<Placed>& chars, std::size_t i) {
  // In "a//b" only the second slash allows a break, and a slash at the end of the text allows
  // none.
  if (chars[i].c != U'/' || i + 1 >= chars.size()) return false;
  const Placed& next = chars[i + 1];
  return next.kind == CharKind::Glyph && next.c != U'/' && !(next.c >= U'0' && next.c <= U'9');
}

// Rounds to the nearest 1/64: 13.3 becomes 851.
std::uint32_t to_26_6(float v) { return saturate_cast<std::uint32_t>(std::floor(v * 64.0f + 0.5f)); }

// Font in the top 8 bits, glyph in the next 24, size in the low 32. Keys stay distinct while font
// indices are below 256 and glyph numbers below 2^24.
std::uint64_t glyph_key(int font, std::uint32_t glyph, std::uint32_t size) {
  return (std::uint64_t(static_cast<std::uint8_t>(font)) << 56) | (std::uint64_t(glyph & 0xFFFFFFu) << 32) | size;
}

}  // namespace

struct GuiText::State {
  UiFontDefs defs;
  std::vector<std::unique_ptr<yvex_render::UiFace>> faces;  // the fonts that loaded, in the order of `defs.fonts`
  std::vector<int> face_of;  // per font data: its face, or -1
  // Per GuiFamily value, the face indices in the order in which they are searched.
  std::vector<int> families[3];
  std::unordered_map<std::uint64_t, float> advances;
  std::unordered_map<std::uint64_t, Raster> rasters;
  // Entries are shared, so a layout that a caller holds survives the clearing of this cache.
  std::unordered_map<LayoutKey, std::shared_ptr<const GuiLayout>, LayoutKeyHash> layouts;
  yvex_render::GlyphPages pages{kGuiAtlasPageSize, kGuiAtlasMaxPages};
  std::vector<yvex_render::GlyphPage> retired;  // pages of an atlas that started again, uploaded once more and freed
  std::vector<std::uint64_t> frees;
  // Owns the bytes that the last GuiTextureChanges points to.
  std::vector<std::vector<std::uint8_t>> upload_pixels;
  yvex_render::GlyphCoverage coverage;  // the last glyph rasterised, its buffer reused
  std::uint64_t generation = 0;  // counts the atlas's fresh starts

  // Only an empty serif family falls back, to the proportional one; an empty monospace family has
  // no glyphs at all.
  const std::vector<int>& family(GuiFamily f) const {
    const auto& list = families[static_cast<int>(f)];
    return list.empty() && f == GuiFamily::Serif ? families[0] : list;
  }

  const yvex_render::UiFace& face(int font) const { return *faces[static_cast<std::size_t>(font)]; }

  // The first face in family order that has the character wins. Glyph 0 is a font's sign for a
  // missing character.
  std::pair<int, std::uint32_t> find_glyph(char32_t c, GuiFamily fam) const {
    for (int i : family(fam)) {
      const std::uint32_t g = face(i).glyph_index(c);
      if (g != 0) return {i, g};
    }
    return {-1, 0};
  }

  float advance(int font, std::uint32_t glyph, std::uint32_t size) {
    const auto key = glyph_key(font, glyph, size);
    if (auto it = advances.find(key); it != advances.end()) return it->second;
    const float adv = face(font).line_sized_advance(glyph, size);
    // Clearing everything keeps the bound simple; entries are recomputed when next needed.
    if (advances.size() >= kMaxAdvances) advances.clear();
    advances.emplace(key, adv);
    return adv;
  }

  // The ascent of the family's first font, whole pixels: the baseline of every font's glyphs.
  float ascent(GuiFamily fam, std::uint32_t size) {
    const auto& list = family(fam);
    return list.empty() ? 0 : face(list.front()).line_sized_ascender(size);
  }

  // Shared by layout and width, so both use the same advances. Stops after kGuiMaxLayoutChars
  // characters.
  void decode(std::string_view text, std::uint32_t size, GuiFamily fam, std::vector<Placed>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size() && out.size() < kGuiMaxLayoutChars;) {
      const auto d = decode_utf8_at(text, i);
      // A byte that does not decode becomes U+FFFD and is stepped over alone, so the loop always
      // moves on and the valid text after it is kept.
      const char32_t c = d.len == 0 ? char32_t{0xFFFD} : d.cp;
      i += d.len == 0 ? 1 : d.len;
      Placed p;
      p.c = c;
      p.kind = kind_of(c);
      if (p.kind == CharKind::Glyph || p.kind == CharKind::Space) {
        std::tie(p.font, p.glyph) = find_glyph(c, fam);
        // A tab or wide space that no font has takes the width of an ordinary space.
        if (p.font < 0 && p.kind == CharKind::Space) std::tie(p.font, p.glyph) = find_glyph(U' ', fam);
        if (p.font >= 0) p.advance = advance(p.font, p.glyph, size);
        // The UI font's space is about a sixth of the size: under a pixel and a half on small
        // text, where the words ran together between their rounded places.
        if (p.kind == CharKind::Space) p.advance = std::max(p.advance, kLeastSpaceAdvance);
      }
      out.push_back(p);
    }
  }

  // Coverage into the atlas; when every page is full the atlas starts again. Layouts made
  // before stay drawable this frame, as their pages are uploaded once more and freed one run
  // later.
  std::optional<yvex_render::GlyphSlot> place(const yvex_render::GlyphCoverage& c) {
    const auto w = static_cast<std::uint32_t>(c.width), h = static_cast<std::uint32_t>(c.height);
    // Refuses an unfit bitmap before the atlas is restarted, which would throw away every cached
    // raster and layout for nothing.
    if (!pages.fits(w, h)) return std::nullopt;
    if (auto slot = pages.add(c.alpha.data(), w, h, w)) return slot;
    for (auto& p : pages.take_pages()) retired.push_back(std::move(p));
    ++generation;
    // Both caches describe places in the pages just taken away, so they must go together with
    // them.
    rasters.clear();
    layouts.clear();
    return pages.add(c.alpha.data(), w, h, w);
  }

  // The pointer is good until the next call that has to place a glyph, since place() may clear the
  // map. Blank and failed glyphs are cached too, with drawn false, so they are not rasterised
  // again.
  const Raster* raster(int font, std::uint32_t glyph, std::uint32_t size) {
    const auto key = glyph_key(font, glyph, size);
    if (auto it = rasters.find(key); it != rasters.end()) return &it->second;
    Raster r;
    if (face(font).rasterise_line_sized(glyph, size, coverage) && coverage.width > 0 && coverage.height > 0) {
      r.left = coverage.left;
      r.top = coverage.top;
      r.w = static_cast<std::uint32_t>(coverage.width);
      r.h = static_cast<std::uint32_t>(coverage.height);
      if (const auto slot = place(coverage)) {
        r.page = slot->page;
        r.x = slot->x;
        r.y = slot->y;
        r.drawn = true;
      }
    }
    // Inserted only after place(), which could otherwise have cleared the new entry.
    return &rasters.emplace(key, r).first->second;
  }

  // Breaks the text into lines and turns each into textured quads, all in pixels. The outer loop
  // runs once per line; the inner one walks the characters until a newline, an overflow or the end
  // of the text.
  GuiLayout lay_out(std::string_view text, std::uint32_t size, float wrap, GuiFamily fam) {
    GuiLayout out;
    std::vector<Placed> chars;
    decode(text, size, fam, chars);
    // The line height is the text size itself: 832 / 64 is 13 pixels.
    const float line_h = static_cast<float>(size) / 64.0f;
    const float base = ascent(fam, size);
    const std::size_t n = chars.size();
    std::size_t start = 0;
    std::uint32_t line = 0;
    // Places the characters from b up to e as one line. Trailing characters that are not glyphs
    // are cut first, so spaces at the line end do not add to the width.
    const auto emit = [&](std::size_t b, std::size_t e) {
      while (e > b && chars[e - 1].kind != CharKind::Glyph) --e;
      float pen = 0;
      const float top = static_cast<float>(line) * line_h;
      for (std::size_t i = b; i < e; ++i) {
        const Placed& p = chars[i];
        if (p.font < 0) continue;
        if (p.kind == CharKind::Glyph) {
          const Raster* r = raster(p.font, p.glyph, size);
          if (r->drawn) {
            const yvex_render::GlyphPage& pg = pages.pages()[r->page];
            // The glyph is put on a whole pixel while the pen keeps its fraction, so errors do not
            // add up: advances of 5.4 put glyphs at 0, 5 and 11.
            const float x0 = std::floor(pen + 0.5f) + static_cast<float>(r->left);
            const float y0 = top + base - static_cast<float>(r->top);
            constexpr float inv = 1.0f / static_cast<float>(kGuiAtlasPageSize);
            // Quads name the page by its id, not by its index, so they still point at the right
            // texture after the page is retired.
            out.quads.push_back({x0, y0, x0 + static_cast<float>(r->w), y0 + static_cast<float>(r->h),
                                 static_cast<float>(r->x) * inv, static_cast<float>(r->y) * inv,
                                 static_cast<float>(r->x + r->w) * inv, static_cast<float>(r->y + r->h) * inv, pg.id});
          }
        }
        pen += p.advance;
      }
      out.width = std::max(out.width, pen);
      ++line;
    };
    bool ended = false;
    while (!ended) {
      float pen = 0;
      // In "aa  bb" the two spaces give brk_end 2 and brk 4, so they belong to neither line.
      std::size_t brk = 0, brk_end = 0;  // where the next line starts / this one ends at the last break
      bool have_brk = false, prev_space = false;
      std::size_t i = start;
      for (;; ++i) {
        if (i == n) {
          // A newline at the end adds no further line: "a\n" counts one and "a\n\n" two.
          if (i > start || line == 0) emit(start, n);
          ended = true;
          break;
        }
        const Placed& p = chars[i];
        if (p.kind == CharKind::Newline) {
          // The line after a newline keeps its leading spaces, unlike one made by wrapping.
          emit(start, i);
          start = i + 1;
          break;
        }
        if (p.kind == CharKind::Space || p.kind == CharKind::Break) {
          if (!prev_space) brk_end = i;
          prev_space = p.kind == CharKind::Space;
          brk = i + 1;
          have_brk = true;
          pen += p.advance;
          continue;
        }
        prev_space = false;
        // The test i > start leaves at least one character on each wrapped line, so a glyph wider
        // than the wrap width cannot stall the loop.
        if (wrap > 0 && i > start && pen + p.advance > wrap) {
          if (have_brk && brk > start) {
            emit(start, brk_end);
            start = brk;
          } else {
            // No break was seen, so the word is cut: at 6 pixels per letter and a wrap of 20,
            // "abcdef" becomes "abc" and "def".
            emit(start, i);
            start = i;
          }
          while (start < n && chars[start].kind == CharKind::Space) ++start;
          break;
        }
        pen += p.advance;
        if (breaks_after_slash(chars, i)) {
          // Both are the same place because the slash stays on the line it ends.
          brk = brk_end = i + 1;
          have_brk = true;
        }
      }
    }
    // Empty text has passed through emit once to end the loop, but counts as no lines and no
    // height.
    if (n == 0) line = 0;
    out.lines = line;
    out.height = static_cast<float>(line) * line_h;
    return out;
  }
};

// Any other name means the proportional family.
GuiFamily gui_family_named(std::string_view name) {
  if (name == "serif") return GuiFamily::Serif;
  if (name == "monospace") return GuiFamily::Monospace;
  return GuiFamily::Proportional;
}

GuiText::GuiText(UiFontDefs defs, std::uint64_t first_texture_id) : s_(std::make_unique<State>()) {
  auto& s = *s_;
  // Moved into the state before the fonts are opened, because the faces are opened on the font
  // bytes in place.
  s.defs = std::move(defs);
  s.pages.set_next_id(first_texture_id);
  auto& index_of = s.face_of;
  index_of.assign(s.defs.fonts.size(), -1);
  for (std::size_t i = 0; i < s.defs.fonts.size(); ++i) {
    const auto& data = s.defs.fonts[i];
    auto face = yvex_render::UiFace::open_in_place(data.bytes, data.owner, s.faces.empty() ? nullptr : s.faces.front().get());
    if (!face.ok()) {
      YVEX_LOG(Warn, kTarget, "GUI text: font {} does not load", data.name);
      continue;
    }
    if (!face.value()->has_unicode_map()) {
      YVEX_LOG(Warn, kTarget, "GUI text: font {} has no Unicode map", data.name);
      continue;
    }
    // Fonts that were skipped keep -1, so face indices can differ from font indices.
    index_of[i] = static_cast<int>(s.faces.size());
    s.faces.push_back(std::move(face).value());
  }
  // This order must match the values of GuiFamily, which family() uses as the index; entry 0 is
  // also the fallback for serif.
  const std::vector<std::string>* lists[3] = {&s.defs.proportional, &s.defs.monospace, &s.defs.serif};
  for (int f = 0; f < 3; ++f) {
    for (const auto& name : *lists[f]) {
      for (std::size_t i = 0; i < s.defs.fonts.size(); ++i) {
        // Names whose font did not load are left out, and if several fonts share a name all of
        // them are added.
        if (s.defs.fonts[i].name == name && index_of[i] >= 0) s.families[f].push_back(index_of[i]);
      }
    }
  }
}

GuiText::~GuiText() = default;

const UiFontDefs& GuiText::defs() const { return s_->defs; }

// Returns the cached layout or makes one. The result is in pixels, and a size that is zero,
// negative or NaN gives an empty layout.
std::shared_ptr<const GuiLayout> GuiText::layout(std::string_view text, float size, float wrap_width, GuiFamily family) {
  auto& s = *s_;
  if (!(size > 0)) return std::make_shared<const GuiLayout>();
  // At least 1, so that a tiny positive size does not round to zero.
  const std::uint32_t sz = std::max<std::uint32_t>(1, to_26_6(std::min(size, kGuiMaxTextSize)));
  const std::uint32_t wrap = wrap_width > 0 ? to_26_6(std::min(wrap_width, 1e6f)) : 0;
  // A UTF-8 character takes at most 4 bytes, so this cut bounds the key without losing characters
  // that valid text could still show.
  LayoutKey key{std::string(text.substr(0, std::min<std::size_t>(text.size(), kGuiMaxLayoutChars * 4))), sz, wrap, family};
  if (auto it = s.layouts.find(key); it != s.layouts.end()) return it->second;
  const float wrap_px = static_cast<float>(wrap) / 64.0f;
  const std::uint64_t generation = s.generation;
  auto laid = std::make_shared<const GuiLayout>(s.lay_out(key.text, sz, wrap_px, family));
  if (s.generation != generation) {
    // The atlas started again midway: part of the glyphs lie in pages about to be freed. Laid
    // out once more the text lies in the fresh pages alone, unless it needs more than them all.
    const std::uint64_t again = s.generation;
    laid = std::make_shared<const GuiLayout>(s.lay_out(key.text, sz, wrap_px, family));
    // Part of this layout lies in retired pages, so it is returned but not cached; a later call
    // must lay the text out anew.
    if (s.generation != again) return laid;
  }
  if (s.layouts.size() >= kGuiMaxCachedLayouts) s.layouts.clear();
  s.layouts.emplace(std::move(key), laid);
  return laid;
}

// Gives the widest line between newlines, without wrapping. It rasterises nothing and so leaves
// the atlas alone; trailing spaces count here, unlike in a layout.
float GuiText::width(std::string_view text, float size, GuiFamily family) {
  if (!(size > 0)) return 0;
  const std::uint32_t sz = std::max<std::uint32_t>(1, to_26_6(std::min(size, kGuiMaxTextSize)));
  std::vector<Placed> chars;
  s_->decode(text, sz, family, chars);
  float line = 0, widest = 0;
  for (const auto& p : chars) {
    if (p.kind == CharKind::Newline) {
      widest = std::max(widest, line);
      line = 0;
    } else {
      line += p.advance;
    }
  }
  return std::max(widest, line);
}

bool GuiText::has_glyph(char32_t c, GuiFamily family) const { return s_->find_glyph(c, family).first >= 0; }

// Pairs of first and last character ended by a 0, the form ImGui uses for glyph ranges. Values are
// 16-bit, hence the limit of 0xFFFF; an unknown or unloaded font gives just the 0.
std::vector<std::uint16_t> GuiText::glyph_ranges(std::string_view font_name) const {
  const auto& s = *s_;
  const yvex_render::UiFace* face = nullptr;
  for (std::size_t i = 0; i < s.defs.fonts.size(); ++i) {
    if (s.defs.fonts[i].name == font_name && s.face_of[i] >= 0) face = &s.face(s.face_of[i]);
  }
  if (!face) return {0};
  std::vector<std::uint16_t> out;
  for (const auto& [lo, hi] : face->char_ranges(0xFFFF)) {
    out.insert(out.end(), {static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi)});
  }
  out.push_back(0);
  return out;
}

// Hands over what changed since the last call. The pixel pointers in the result stay valid until
// the next call, which clears upload_pixels.
GuiTextureChanges GuiText::take_texture_changes() {
  auto& s = *s_;
  GuiTextureChanges out;
  s.upload_pixels.clear();
  const auto upload = [&](yvex_render::GlyphPage& p) {
    std::vector<std::uint8_t> px;
    std::uint32_t y0 = 0;
    if (!yvex_render::take_dirty_rgba(p, kGuiAtlasPageSize, px, y0)) return;
    const auto rows = static_cast<std::uint32_t>(px.size() / (std::size_t{kGuiAtlasPageSize} * 4));
    // The address stays right when upload_pixels grows, since moving the inner vectors does not
    // move their bytes.
    const std::uint8_t* data = s.upload_pixels.emplace_back(std::move(px)).data();
    out.set.push_back({p.id, kGuiAtlasPageSize, kGuiAtlasPageSize, y0, rows, data});
  };
  for (auto& p : s.retired) {
    upload(p);
    // A retired page can be in both lists of one result, so its upload must be applied before the
    // frame is drawn and its release only afterwards.
    s.frees.push_back(p.id);
  }
  s.retired.clear();
  for (auto& p : s.pages.pages()) upload(p);
  out.free = std::move(s.frees);
  s.frees.clear();
  return out;
}

// Makes the next take_texture_changes() send the atlas pages again; cached layouts stay usable
// because the ids do not change.
void GuiText::mark_textures_lost() { s_->pages.mark_all_dirty(); }

// These ids go out with the next take_texture_changes(), before which they still count in
// texture_ids().
void GuiText::free_later(const std::vector<std::uint64_t>& ids) { s_->frees.insert(s_->frees.end(), ids.begin(), ids.end()); }

std::vector<std::uint64_t> GuiText::texture_ids() const {
  std::vector<std::uint64_t> ids = s_->frees;
  for (const auto& p : s_->retired) ids.push_back(p.id);
  for (const auto& p : s_->pages.pages()) ids.push_back(p.id);
  return ids;
}

std::uint64_t GuiText::next_texture_id() const { return s_->pages.next_id(); }
std::size_t GuiText::page_count() const { return s_->pages.pages().size(); }
std::size_t GuiText::cached_layouts() const { return s_->layouts.size(); }

// Quads are in pixels and the painter works in points, so each offset is multiplied by k. Fully
// transparent text is skipped.
void draw_gui_layout(ImDrawList& painter, const GuiLayout& layout, float x, float y, std::uint32_t color,
                     float pixels_per_point) {
  if (layout.quads.empty() || (color & IM_COL32_A_MASK) == 0) return;
  const float ppp = pixels_per_point > 0 && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
  const float k = 1 / ppp;
  // Whole pixels keep the glyphs as sharp as they were rasterised.
  x = std::floor(x * ppp + 0.5f) * k;
  // At 2 pixels per point, y 10.3 is 20.6 pixels, rounds to 21 and becomes 10.5.
  y = std::floor(y * ppp + 0.5f) * k;
  std::uint64_t current = 0;
  bool pushed = false;
  for (const auto& q : layout.quads) {
    // The texture is switched only when the page changes, so neighbouring glyphs of one page can
    // share a draw command.
    if (!pushed || q.texture != current) {
      if (pushed) painter.PopTextureID();
      painter.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(q.texture)));
      current = q.texture;
      pushed = true;
    }
    // PrimRectUV writes 4 vertices and 6 indices into reserved space. The reservation must follow
    // the texture push, which may begin a new draw command.
    painter.PrimReserve(6, 4);
    painter.PrimRectUV({x + q.x0 * k, y + q.y0 * k}, {x + q.x1 * k, y + q.y1 * k}, {q.u0, q.v0}, {q.u1, q.v1}, color);
  }
  if (pushed) painter.PopTextureID();
}

// The colour has no effect on the width and is ignored.
float GuiTextMeasure::unwrapped_width(std::string_view text, const yvex_ui::UiFont& font, yvex_ui::UiColor) {
  return text_.width(text, font.size, gui_family_named(font.family));
}

}  // namespace yvex
