/*
 * Packs glyph alpha bitmaps into square pages, left to right in shelves, and opens another page
 * when the last one has no room. Each page tracks the range of rows changed since they were last
 * taken: add widens it, and take_dirty_rgba converts those rows and empties it. Only the last page
 * receives new glyphs.
 */
#include "yvex_render/glyph_pages.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace yvex_render {

namespace {

constexpr std::uint32_t kPad = 1;  // empty pixels around each glyph

GlyphPage fresh_page(std::uint64_t id, std::uint32_t size) {
  GlyphPage p;
  p.id = id;
  p.alpha.reset(static_cast<std::uint8_t*>(std::calloc(std::size_t{size} * size, 1)));
  if (!p.alpha) throw std::bad_alloc();
  // A new page starts fully dirty, so its zeroed padding is handed out too and add need only mark
  // glyph rows.
  p.dirty_y0 = 0;
  p.dirty_y1 = size;
  return p;
}

}  // namespace

GlyphPages::GlyphPages(std::uint32_t page_size, std::size_t max_pages, std::uint64_t first_id)
    : size_(std::max<std::uint32_t>(page_size, 2 * kPad + 1)), max_pages_(std::max<std::size_t>(max_pages, 1)), next_id_(first_id) {}

// The constructor keeps size_ at 3 or more, so the subtraction cannot wrap.
bool GlyphPages::fits(std::uint32_t w, std::uint32_t h) const {
  return w <= size_ - 2 * kPad && h <= size_ - 2 * kPad;
}

std::optional<GlyphSlot> GlyphPages::add(const std::uint8_t* alpha, std::uint32_t w, std::uint32_t h, std::size_t pitch) {
  if (!fits(w, h)) return std::nullopt;
  const std::uint32_t sw = w + 2 * kPad, sh = h + 2 * kPad;
  const auto room = [&](GlyphPage& p) {
    // With size_ 64, shelf_x 50 and sw 20, 70 exceeds 64, so a new shelf starts below the tallest
    // glyph of the old one.
    if (p.shelf_x + sw > size_) {
      p.shelf_y += p.shelf_h;
      p.shelf_x = 0;
      p.shelf_h = 0;
    }
    return p.shelf_y + sh <= size_;
  };
  if (pages_.empty() || !room(pages_.back())) {
    if (pages_.size() >= max_pages_) return std::nullopt;
    pages_.push_back(fresh_page(next_id_++, size_));
  }
  GlyphPage& p = pages_.back();
  const GlyphSlot slot{pages_.size() - 1, p.shelf_x + kPad, p.shelf_y + kPad};
  p.shelf_x += sw;
  p.shelf_h = std::max(p.shelf_h, sh);
  for (std::uint32_t row = 0; row < h; ++row) {
    std::memcpy(&p.alpha[std::size_t{slot.y + row} * size_ + slot.x], alpha + row * pitch, w);
  }
  // An empty range is replaced, not merged, because its 0 would stretch the range to the top.
  if (p.dirty_y0 == p.dirty_y1) {
    p.dirty_y0 = slot.y;
    p.dirty_y1 = slot.y + h;
  } else {
    p.dirty_y0 = std::min(p.dirty_y0, slot.y);
    p.dirty_y1 = std::max(p.dirty_y1, slot.y + h);
  }
  return slot;
}

std::vector<GlyphPage> GlyphPages::take_pages() {
  std::vector<GlyphPage> out = std::move(pages_);
  pages_.clear();
  return out;
}

void GlyphPages::clear() {
  // The page keeps its id but loses its glyphs, so earlier slots become invalid.
  for (auto& p : pages_) p = fresh_page(p.id, size_);
}

void GlyphPages::mark_all_dirty() {
  for (auto& p : pages_) {
    p.dirty_y0 = 0;
    p.dirty_y1 = size_;
  }
}

// Rows 10 to 14 of a 64-pixel page give 256 white pixels, 1024 bytes, with y0 set to 10.
bool take_dirty_rgba(GlyphPage& page, std::uint32_t page_size, std::vector<std::uint8_t>& rgba, std::uint32_t& y0) {
  if (page.dirty_y0 >= page.dirty_y1) return false;
  const std::uint32_t rows = page.dirty_y1 - page.dirty_y0;
  const std::size_t n = std::size_t{page_size} * rows;
  rgba.resize(n * 4);
  const std::uint8_t* a = &page.alpha[std::size_t{page.dirty_y0} * page_size];
  for (std::size_t i = 0; i < n; ++i) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 255;
    rgba[4 * i + 3] = a[i];
  }
  y0 = page.dirty_y0;
  page.dirty_y0 = page.dirty_y1 = 0;
  return true;
}

}  // namespace yvex_render
