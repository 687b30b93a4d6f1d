#pragma once
// Atlas pages of glyph coverage: square pages of one byte per pixel, filled shelf by shelf, each
// glyph with one empty pixel around it so that filtering never reads a neighbour. Pages count
// their rows changed since they were last uploaded, and come out as white RGBA with the
// coverage as alpha, the form the GPU textures of both text layouts take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace yvex_render {

struct PageMemoryFree {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
// Zeroed page memory from calloc: a fresh block from the system is not cleared again, and the
// pixels are touched only where glyphs land.
using PageMemory = std::unique_ptr<std::uint8_t[], PageMemoryFree>;

struct GlyphPage {
  std::uint64_t id = 0;
  PageMemory alpha;  // size × size coverage
  std::uint32_t shelf_x = 0, shelf_y = 0, shelf_h = 0;
  std::uint32_t dirty_y0 = 0, dirty_y1 = 0;  // rows to upload, none when y0 == y1
};

// Where a glyph's coverage lies: its page and its top left pixel there.
struct GlyphSlot {
  std::size_t page = 0;
  std::uint32_t x = 0, y = 0;
};

class GlyphPages {
 public:
  // Pages of `page_size`² pixels, at most `max_pages` at a time, with ids counting up from
  // `first_id`.
  GlyphPages(std::uint32_t page_size, std::size_t max_pages, std::uint64_t first_id = 0);

  std::uint32_t page_size() const { return size_; }
  // Whether w × h coverage fits a page at all.
  bool fits(std::uint32_t w, std::uint32_t h) const;
  // Copies the coverage (rows `pitch` bytes apart) into the last page, or into a new one; none
  // when it fits no page or every page it may have is taken.
  std::optional<GlyphSlot> add(const std::uint8_t* alpha, std::uint32_t w, std::uint32_t h, std::size_t pitch);

  std::vector<GlyphPage>& pages() { return pages_; }
  const std::vector<GlyphPage>& pages() const { return pages_; }
  // Hands the pages over and starts with none; later pages take the next ids.
  std::vector<GlyphPage> take_pages();
  // Empties every page in place (same ids), each to be uploaded whole.
  void clear();
  // Every page to be uploaded whole again.
  void mark_all_dirty();
  std::uint64_t next_id() const { return next_id_; }
  void set_next_id(std::uint64_t id) { next_id_ = id; }

 private:
  std::uint32_t size_;
  std::size_t max_pages_;
  std::uint64_t next_id_;
  std::vector<GlyphPage> pages_;
};

// The page's changed rows as RGBA (white, the coverage as alpha) into `rgba`, resized to them;
// the first row's index is returned through `y0` and the page counts as uploaded. False when
// no row changed.
bool take_dirty_rgba(GlyphPage& page, std::uint32_t page_size, std::vector<std::uint8_t>& rgba, std::uint32_t& y0);

}  // namespace yvex_render
