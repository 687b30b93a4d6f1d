// The atlas-page packer shared by the overlay's texts and the declarative menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "yvex_render/glyph_pages.hpp"

namespace yr = yvex_render;

namespace {

// The block is tightly packed, w bytes to a row, so the pitch given to add() for it is w.
std::vector<std::uint8_t> glyph_pages_block(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
  return std::vector<std::uint8_t>(std::size_t{w} * h, v);
}

// Pages hold one coverage byte per pixel, row by row, so size must be the page's side.
std::uint8_t glyph_pages_at(const yr::GlyphPage& p, std::uint32_t size, std::uint32_t x, std::uint32_t y) {
  return p.alpha[std::size_t{y} * size + x];
}

}  // namespace

TEST(GlyphPages, GlyphsSitOnShelvesWithAnEmptyRingAndOverflowIntoNewPages) {
  yr::GlyphPages pages(16, 2, 7);
  const auto a = glyph_pages_block(6, 4, 200);
  // Each 6 × 4 glyph takes 8 × 6 with its ring: two per shelf, two shelves per page.
  struct Case { std::size_t page; std::uint32_t x, y; };
  // Traced: a cell is 8 wide, so the second glyph starts at 8 + 1 = 9. A third would end at 24 >
  // 16 and opens a shelf at y = 6, glyph at 7. A third shelf would end at 18 > 16, so the fifth
  // glyph opens page 1.
  const Case expect[] = {{0, 1, 1}, {0, 9, 1}, {0, 1, 7}, {0, 9, 7}, {1, 1, 1}};
  for (const auto& e : expect) {
    const auto slot = pages.add(a.data(), 6, 4, 6);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->page, e.page);
    EXPECT_EQ(slot->x, e.x);
    EXPECT_EQ(slot->y, e.y);
  }
  ASSERT_EQ(pages.pages().size(), 2u);
  EXPECT_EQ(pages.pages()[0].id, 7u);
  EXPECT_EQ(pages.pages()[1].id, 8u);
  const auto& p0 = pages.pages()[0];
  EXPECT_EQ(glyph_pages_at(p0, 16, 1, 1), 200);
  // The last covered pixel: the glyph spans x 1 to 6 and y 1 to 4.
  EXPECT_EQ(glyph_pages_at(p0, 16, 6, 4), 200);
  EXPECT_EQ(glyph_pages_at(p0, 16, 7, 4), 0);  // the ring between two glyphs
  EXPECT_EQ(glyph_pages_at(p0, 16, 0, 0), 0);
  EXPECT_EQ(glyph_pages_at(p0, 16, 1, 5), 0);
  // Both pages full: refused, nothing moved.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pages.add(a.data(), 6, 4, 6));
  EXPECT_FALSE(pages.add(a.data(), 6, 4, 6));
  EXPECT_EQ(pages.pages().size(), 2u);
}

TEST(GlyphPages, TooLargeCoverageIsRefusedWithoutAPage) {
  yr::GlyphPages pages(16, 4);
  // With its ring the block needs 15 + 2 = 17 pixels of 16; 14 + 2 fills a page exactly.
  const auto big = glyph_pages_block(15, 3, 1);
  EXPECT_FALSE(pages.fits(15, 3));
  EXPECT_TRUE(pages.fits(14, 14));
  EXPECT_FALSE(pages.add(big.data(), 15, 3, 15));
  EXPECT_TRUE(pages.pages().empty());
}

TEST(GlyphPages, RowsWithAPitchAndTheChangedRowsAsRgba) {
  yr::GlyphPages pages(8, 1);
  // Two rows of 2 pixels, 5 bytes apart in the source.
  const std::vector<std::uint8_t> src{10, 20, 99, 99, 99, 30, 40, 99, 99, 99};
  ASSERT_TRUE(pages.add(src.data(), 2, 2, 5));
  auto& page = pages.pages()[0];
  std::vector<std::uint8_t> rgba;
  std::uint32_t y0 = 99;
  ASSERT_TRUE(yr::take_dirty_rgba(page, 8, rgba, y0));  // a new page goes up whole
  EXPECT_EQ(y0, 0u);
  ASSERT_EQ(rgba.size(), 8u * 8 * 4);
  // The glyph's first pixel lies at (1, 1), byte 36. Coverage goes into alpha and the colour is
  // white.
  const std::size_t o = (1 * 8 + 1) * 4;
  EXPECT_EQ(rgba[o], 255);
  EXPECT_EQ(rgba[o + 3], 10);
  EXPECT_EQ(rgba[((2 * 8) + 2) * 4 + 3], 40);
  // Taking the rows also resets the dirty range, so a second take finds nothing.
  EXPECT_FALSE(yr::take_dirty_rgba(page, 8, rgba, y0));
  // A later glyph: only its rows.
  ASSERT_TRUE(pages.add(src.data(), 2, 2, 5));
  ASSERT_TRUE(yr::take_dirty_rgba(pages.pages()[0], 8, rgba, y0));
  EXPECT_EQ(y0, 1u);
  EXPECT_EQ(rgba.size(), 8u * 2 * 4);
  pages.mark_all_dirty();
  ASSERT_TRUE(yr::take_dirty_rgba(pages.pages()[0], 8, rgba, y0));
  EXPECT_EQ(rgba.size(), 8u * 8 * 4);
}

TEST(GlyphPages, ClearEmptiesInPlaceAndTakingPagesKeepsIdsCounting) {
  yr::GlyphPages pages(8, 1, 3);
  const auto a = glyph_pages_block(2, 2, 50);
  ASSERT_TRUE(pages.add(a.data(), 2, 2, 2));
  // The page and its id stay, but coverage is zeroed and packing restarts at the first shelf.
  pages.clear();
  ASSERT_EQ(pages.pages().size(), 1u);
  EXPECT_EQ(pages.pages()[0].id, 3u);
  EXPECT_EQ(glyph_pages_at(pages.pages()[0], 8, 1, 1), 0);
  const auto again = pages.add(a.data(), 2, 2, 2);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->x, 1u);
  EXPECT_EQ(again->y, 1u);
  auto taken = pages.take_pages();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(pages.pages().empty());
  // Taken pages no longer count against the limit of one, and id 3 is not reused.
  ASSERT_TRUE(pages.add(a.data(), 2, 2, 2));
  EXPECT_EQ(pages.pages()[0].id, 4u);
  EXPECT_EQ(pages.next_id(), 5u);
}
