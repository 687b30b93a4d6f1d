/*
 * Writes small TrueType fonts and font collections whose glyphs are plain boxes, and holds a
 * FreeType renderer to load and draw such fonts. font_tables builds the tables from a FontSpec,
 * and append_face puts a directory in front of them and fills in the offsets as each table lands
 * in the buffer. A single font is one such face; a collection adds a header and appends several
 * faces to the same buffer. Glyph ids come from glyph_order, and the character map relies on that
 * numbering.
 */
#include <yvex_testkit/font_writer.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <limits>

#include <yvex/text.hpp>

namespace yvex_testkit {
namespace {

// TrueType is big-endian throughout.
class BigEndian {
 public:
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    u16(static_cast<std::uint16_t>(v));
  }
  void tag(std::string_view t) { bytes.insert(bytes.end(), t.begin(), t.end()); }
  void align4() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  // Overwrites four bytes that are already there; used for offsets that are known only after the
  // directory in front of them has been written.
  void put_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
  std::vector<std::uint8_t> bytes;
};

struct Table {
  std::string_view tag;
  std::vector<std::uint8_t> bytes;
};

struct Bounds {
  std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Bounds glyph_bounds(const FontGlyph& g) {
  // Without this, a glyph with no boxes would keep the inverted extremes set below as its bounds.
  if (g.boxes.empty()) return {};
  Bounds b{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::max(),
           std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::min()};
  for (const auto& box : g.boxes) {
    // Both corners are tried for minimum and maximum, so a box may give its corners in either
    // order.
    b.x0 = std::min({b.x0, box.x0, box.x1});
    b.y0 = std::min({b.y0, box.y0, box.y1});
    b.x1 = std::max({b.x1, box.x0, box.x1});
    b.y1 = std::max({b.y1, box.y0, box.y1});
  }
  return b;
}

// Glyph 0 is the missing glyph, as TrueType requires, so font.glyphs[i] has the id i + 1.
// cmap_table writes its ids by the same rule.
std::vector<const FontGlyph*> glyph_order(const FontSpec& font) {
  std::vector<const FontGlyph*> out{&font.missing};
  for (const auto& g : font.glyphs) out.push_back(&g);
  return out;
}

// One simple glyph of box contours, each clockwise (the outer direction of TrueType).
std::vector<std::uint8_t> glyph_data(const FontGlyph& g) {
  BigEndian w;
  // An empty glyph has no data at all. Its offset in loca then equals the next one, which is how
  // TrueType marks a glyph without an outline.
  if (g.boxes.empty()) return {};
  Bounds b = glyph_bounds(g);
  w.i16(static_cast<std::int16_t>(g.boxes.size()));
  w.i16(b.x0);
  w.i16(b.y0);
  w.i16(b.x1);
  w.i16(b.y1);
  // Each contour is given by the index of its last point: 3 for the first box, 7 for the second.
  for (std::size_t i = 0; i < g.boxes.size(); ++i) w.u16(static_cast<std::uint16_t>(4 * i + 3));
  w.u16(0);  // no instructions
  for (std::size_t i = 0; i < 4 * g.boxes.size(); ++i) w.u8(0x01);  // on curve, 16-bit deltas
  std::vector<std::array<std::int16_t, 2>> points;
  for (const auto& box : g.boxes) {
    points.push_back({box.x0, box.y0});
    points.push_back({box.x0, box.y1});
    points.push_back({box.x1, box.y1});
    points.push_back({box.x1, box.y0});
  }
  // All x deltas come first, then all y deltas, each counted from the point before, even across
  // contours. A box from (0,0) to (500,860) gives x 0, 0, 500, 0 and y 0, 860, 0, -860.
  for (int axis = 0; axis < 2; ++axis) {
    std::int16_t last = 0;
    for (const auto& p : points) {
      w.i16(static_cast<std::int16_t>(p[axis] - last));
      last = p[axis];
    }
  }
  // Keeps the start of the next glyph, and so its loca offset, on a multiple of 4.
  w.align4();
  return std::move(w.bytes);
}

std::vector<std::uint8_t> cmap_table(const FontSpec& font) {
  BigEndian w;
  w.u16(0);
  w.u16(1);
  if (font.unicode_cmap) {
    std::vector<std::pair<char32_t, std::uint32_t>> map;
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) map.emplace_back(font.glyphs[i].code_point, i + 1);
    // Format 12 wants its groups in rising order of code point, while the spec may list glyphs in
    // any order. The id is paired with its code point before the sort, so it stays with its glyph.
    std::sort(map.begin(), map.end());
    w.u16(3);
    w.u16(10);
    w.u32(12);
    w.u16(12);
    w.u16(0);
    // A header of 16 bytes and 12 per group, with one group per character: three glyphs give 52.
    w.u32(static_cast<std::uint32_t>(16 + 12 * map.size()));
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(map.size()));
    for (auto [cp, glyph] : map) {
      w.u32(cp);
      w.u32(cp);
      w.u32(glyph);
    }
  } else {
    w.u16(1);
    w.u16(0);
    w.u32(12);
    w.u16(0);
    // The fixed length of format 0: 6 header bytes and 256 one-byte ids.
    w.u16(262);
    w.u16(0);
    std::array<std::uint8_t, 256> ids{};
    // An id must fit in one byte, so glyphs past id 255 are left out, as are code points from 256
    // up. Characters that are not mapped keep id 0, the missing glyph.
    for (std::size_t i = 0; i < font.glyphs.size() && i < 255; ++i) {
      if (font.glyphs[i].code_point < 256) ids[font.glyphs[i].code_point] = static_cast<std::uint8_t>(i + 1);
    }
    for (auto id : ids) w.u8(id);
  }
  return std::move(w.bytes);
}

// Format 0: the records in the given order, then their strings one after the other.
std::vector<std::uint8_t> name_table(const FontSpec& font) {
  BigEndian t;
  const auto count = static_cast<std::uint16_t>(font.names.size());
  t.u16(0);
  t.u16(count);
  // The strings start after the 6-byte header and 12 bytes per record, at 30 for two names. The
  // offsets in the records count from there, not from the start of the table.
  t.u16(static_cast<std::uint16_t>(6 + 12 * count));
  std::uint32_t offset = 0;
  for (const auto& n : font.names) {
    t.u16(n.platform);
    t.u16(n.encoding);
    t.u16(0x409);
    t.u16(n.id);
    t.u16(static_cast<std::uint16_t>(n.bytes.size()));
    t.u16(static_cast<std::uint16_t>(offset));
    offset += static_cast<std::uint32_t>(n.bytes.size());
  }
  for (const auto& n : font.names) t.bytes.insert(t.bytes.end(), n.bytes.begin(), n.bytes.end());
  return t.bytes;
}

std::vector<Table> font_tables(const FontSpec& font) {
  auto glyphs = glyph_order(font);
  const auto count = static_cast<std::uint16_t>(glyphs.size());
  Bounds all{};
  std::uint16_t max_advance = 0, max_points = 0, max_contours = 0;
  BigEndian glyf, loca, hmtx;
  for (const auto* g : glyphs) {
    Bounds b = glyph_bounds(*g);
    all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
    max_advance = std::max(max_advance, g->advance);
    max_points = std::max(max_points, static_cast<std::uint16_t>(4 * g->boxes.size()));
    max_contours = std::max(max_contours, static_cast<std::uint16_t>(g->boxes.size()));
    // The offset is taken before the glyph's data is appended, so it marks where that glyph
    // begins.
    loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));
    auto data = glyph_data(*g);
    glyf.bytes.insert(glyf.bytes.end(), data.begin(), data.end());
    hmtx.u16(g->advance);
    hmtx.i16(b.x0);
  }
  // One entry more than there are glyphs: a reader gets a glyph's length from the next offset, and
  // the last glyph needs one too.
  loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));

  BigEndian head;
  head.u32(0x00010000);
  head.u32(0x00010000);
  head.u32(0);
  head.u32(0x5F0F3CF5);
  head.u16(3);
  head.u16(font.units_per_em);
  for (int i = 0; i < 4; ++i) head.u32(0);  // created, modified
  head.i16(all.x0);
  head.i16(all.y0);
  head.i16(all.x1);
  head.i16(all.y1);
  head.u16(0);
  head.u16(8);
  head.i16(2);
  head.i16(1);  // long loca offsets
  head.i16(0);

  BigEndian hhea;
  hhea.u32(0x00010000);
  hhea.i16(880);
  hhea.i16(-120);
  hhea.i16(0);
  hhea.u16(max_advance);
  hhea.i16(0);
  hhea.i16(0);
  hhea.i16(all.x1);
  hhea.i16(1);
  hhea.i16(0);
  hhea.i16(0);
  for (int i = 0; i < 4; ++i) hhea.i16(0);
  hhea.i16(0);
  // Equal to the glyph count, because hmtx holds an advance and a bearing for every glyph.
  hhea.u16(count);

  BigEndian maxp;
  maxp.u32(0x00010000);
  maxp.u16(count);
  maxp.u16(max_points);
  maxp.u16(max_contours);
  maxp.u16(0);
  maxp.u16(0);
  maxp.u16(2);
  for (int i = 0; i < 8; ++i) maxp.u16(0);

  BigEndian post;  // version 3: no glyph names
  post.u32(0x00030000);
  post.u32(0);
  post.i16(-100);
  post.i16(50);
  for (int i = 0; i < 5; ++i) post.u32(0);

  // In tag order, as the table directory wants them.
  std::vector<Table> tables{{"cmap", cmap_table(font)}, {"glyf", std::move(glyf.bytes)}, {"head", std::move(head.bytes)},
                            {"hhea", std::move(hhea.bytes)}, {"hmtx", std::move(hmtx.bytes)}, {"loca", std::move(loca.bytes)},
                            {"maxp", std::move(maxp.bytes)}};
  // Added here and not at the end, since "name" sorts between "maxp" and "post".
  if (!font.names.empty()) tables.push_back({"name", name_table(font)});
  tables.push_back({"post", std::move(post.bytes)});
  return tables;
}

// Sums the table as big-endian 32-bit words, with wrap-around. A short tail counts as if padded
// with zeros, so a single byte 0x01 adds 0x01000000.
std::uint32_t table_checksum(const std::vector<std::uint8_t>& t) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < t.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < t.size() ? t[i + k] : 0u);
    sum += word;
  }
  return sum;
}

// Appends one face: its table directory at the current end, then its tables, with offsets
// counted from the start of the whole file.
void append_face(BigEndian& out, const FontSpec& font) {
  auto tables = font_tables(font);
  const auto n = static_cast<std::uint16_t>(tables.size());
  std::uint16_t pow2 = 1, log2 = 0;
  // Finds the largest power of two not above n for the search fields of the directory. Nine tables
  // give 8 and 3, so the fields become 128, 3 and 16.
  while (pow2 * 2 <= n) {
    pow2 = static_cast<std::uint16_t>(pow2 * 2);
    ++log2;
  }
  out.u32(0x00010000);
  out.u16(n);
  out.u16(static_cast<std::uint16_t>(pow2 * 16));
  out.u16(log2);
  out.u16(static_cast<std::uint16_t>(n * 16 - pow2 * 16));
  std::size_t records = out.bytes.size();
  for (const auto& t : tables) {
    out.tag(t.tag);
    out.u32(table_checksum(t.bytes));
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(t.bytes.size()));
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    out.align4();
    // A directory record is 16 bytes, with the offset at byte 8 after tag and checksum. Its value
    // is known only now, after the padding.
    out.put_u32(records + 16 * i + 8, static_cast<std::uint32_t>(out.bytes.size()));
    out.bytes.insert(out.bytes.end(), tables[i].bytes.begin(), tables[i].bytes.end());
  }
  out.align4();
}

}  // namespace

// Turns UTF-8 into the big-endian UTF-16 of Windows name records. Code points from 0x10000 up
// become two units: U+1F600 gives 0xD83D and 0xDE00.
FontName windows_name(std::uint16_t id, std::string_view utf8) {
  FontName out{3, 1, id, {}};
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    std::size_t len = 1;
    if (b >= 0xf0) { c = b & 0x07; len = 4; }
    else if (b >= 0xe0) { c = b & 0x0f; len = 3; }
    else if (b >= 0xc0) { c = b & 0x1f; len = 2; }
    // Stops at the end of the text, so a sequence cut off there is not read past its last byte.
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    i += len;
    auto unit = [&](std::uint16_t u) {
      out.bytes.push_back(static_cast<std::uint8_t>(u >> 8));
      out.bytes.push_back(static_cast<std::uint8_t>(u));
    };
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(static_cast<std::uint16_t>(0xd800 + (c >> 10)));
      unit(static_cast<std::uint16_t>(0xdc00 + (c & 0x3ff)));
    } else {
      unit(static_cast<std::uint16_t>(c));
    }
  }
  return out;
}

FontSpec box_font(std::u32string_view characters, std::uint16_t advance, std::uint16_t units_per_em) {
  FontSpec font;
  font.units_per_em = units_per_em;
  for (char32_t c : characters) {
    font.glyphs.push_back({c, advance, {{0, 0, static_cast<std::int16_t>(advance), 860}}});
  }
  return font;
}

std::vector<std::uint8_t> write_font(const FontSpec& font) {
  BigEndian out;
  append_face(out, font);
  return std::move(out.bytes);
}

std::vector<std::uint8_t> write_font_collection(std::span<const FontSpec> faces) {
  BigEndian out;
  out.tag("ttcf");
  out.u32(0x00010000);
  out.u32(static_cast<std::uint32_t>(faces.size()));
  std::size_t offsets = out.bytes.size();
  for (std::size_t i = 0; i < faces.size(); ++i) out.u32(0);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // Each face's place is filled in just before it is appended. All faces must go into this one
    // buffer, because append_face counts table offsets from its start.
    out.put_u32(offsets + 4 * i, static_cast<std::uint32_t>(out.bytes.size()));
    append_face(out, faces[i]);
  }
  return std::move(out.bytes);
}

// FreeType does not copy a font opened from memory, so the bytes must outlive this object. If
// either call fails, face_ stays null and render returns 0. Only face 0 is opened, which is the
// first one of a collection.
FreeTypeRenderer::FreeTypeRenderer(std::span<const std::uint8_t> font) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return;
  library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0) face_ = face;
}

FreeTypeRenderer::~FreeTypeRenderer() {
  // The face goes first: closing the library also frees its faces, and FT_Done_Face would then get
  // a dead one.
  if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::size_t FreeTypeRenderer::render(std::string_view text, std::uint32_t pixels) {
  if (face_ == nullptr) return 0;
  auto face = static_cast<FT_Face>(face_);
  FT_Set_Pixel_Sizes(face, 0, pixels);
  std::size_t rendered = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto c = yvex::decode_utf8_at(text, i);
    // Bytes that do not decode are stepped over one at a time, so the loop always moves on, and
    // U+FFFD is loaded in their place.
    i += c.len == 0 ? 1 : c.len;
    // A character the font does not map loads glyph 0 without an error, so the count includes it.
    // It tells how many glyphs loaded and rendered, not how many characters the font has.
    if (FT_Load_Char(face, c.len == 0 ? 0xFFFD : c.cp, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) ++rendered;
  }
  return rendered;
}

}  // namespace yvex_testkit
