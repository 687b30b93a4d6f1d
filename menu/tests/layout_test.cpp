/*
 * Checks the arithmetic of the box layout without any widgets. solve_along places cells one after
 * another along a box, solve_across places one cell over its breadth, and the two combine
 * functions fold the cells' limits into the limits of the box around them. Each table row names
 * its rule, so a failure says which one broke.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "yvex_menu/layout.hpp"

using namespace yvex::menu;

namespace {
// Minimum, preferred and maximum are equal, so such a cell keeps its size whatever its stretch.
LayoutInfo fixed(float v, float stretch = 0) { return {v, v, v, stretch}; }
LayoutInfo flexible(float min, float pref, float stretch = 1) { return {min, pref, kNoMaximum, stretch}; }
}  // namespace

TEST(MenuLayout, TheSolverFollowsItsRule) {
  struct Case {
    const char* what;
    std::vector<LayoutInfo> cells;
    float length, spacing;
    Align align;
    std::vector<Span1> want;
  };
  // Sizes start at the preferred value. With weights 1 and 3 the 80 px to spare add 20 and 60. A
  // cell that reaches its maximum returns the rest: of 40 the first takes 10, and the second gets
  // 70. Shrinking goes by the room above the minimum: 20 px too many over rooms of 40 and 20 take
  // 13.3 and 6.7.
  const Case cases[] = {
      {"spacing -2", {fixed(10), fixed(10)}, 100, -2, Align::Start, {{0, 10}, {8, 10}}},
      {"space-between with one cell", {fixed(10)}, 100, 0, Align::SpaceBetween, {{0, 10}}},
      {"space-between spreads the gaps", {fixed(10), fixed(10), fixed(10)}, 100, 0, Align::SpaceBetween,
       {{0, 10}, {45, 10}, {90, 10}}},
      {"stretch by weights", {flexible(0, 10, 1), flexible(0, 10, 3)}, 100, 0, Align::Stretch, {{0, 30}, {30, 70}}},
      {"all stretch 0: equal shares among those that can grow", {fixed(10, 0), flexible(0, 10, 0), flexible(0, 10, 0)},
       100, 0, Align::Stretch, {{0, 10}, {10, 45}, {55, 45}}},
      {"a full cell passes its share on", {{0, 10, 20, 1}, flexible(0, 10, 1)}, 100, 0, Align::Stretch,
       {{0, 20}, {20, 80}}},
      {"shrink towards the minima", {flexible(10, 50), flexible(30, 50)}, 80, 0, Align::Stretch, {{0, 110.0f / 3}, {110.0f / 3, 130.0f / 3}}},
      {"then overflow", {flexible(10, 50), flexible(30, 50)}, 20, 0, Align::Start, {{0, 10}, {10, 30}}},
      {"preferred below the minimum is clamped", {{20, 5, 40, 0}}, 100, 0, Align::Start, {{0, 20}}},
      {"end", {fixed(10)}, 100, 0, Align::End, {{90, 10}}},
      {"centre", {fixed(10)}, 100, 0, Align::Center, {{45, 10}}},
      {"NaN lays out as 0", {{NAN, NAN, NAN, NAN}, fixed(10)}, 100, NAN, Align::Start, {{0, 0}, {0, 10}}},
      {"infinite preferred is 0", {{0, INFINITY, INFINITY, 0}}, 100, 0, Align::Start, {{0, 0}}},
  };
  for (const auto& c : cases) {
    auto got = solve_along(c.cells, c.length, c.spacing, c.align);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].pos, c.want[i].pos) << c.what << " cell " << i;
      EXPECT_FLOAT_EQ(got[i].size, c.want[i].size) << c.what << " cell " << i;
    }
  }
}

TEST(MenuLayout, BoxesCombineTheirCells) {
  struct Case {
    const char* what;
    LayoutInfo got, want;
  };
  const LayoutInfo a{10, 20, 30, 1}, b{5, 40, kNoMaximum, 2};
  std::vector<LayoutInfo> both{a, b}, none;
  // Across, the largest minimum and preferred meet the smallest maximum and stretch, so a
  // preferred 40 is cut to 30. With no cells those smallest values keep their starting points, no
  // maximum and the largest float.
  const Case cases[] = {
      {"along sums with spacing and padding", combine_along(both, 3, 2, 0), {20, 65, kNoMaximum, 3}},
      {"across merges", combine_across(both, 0, 0), {10, 30, 30, 1}},
      {"empty along", combine_along(none, 4, 0, 0), {0, 0, 0, 0}},
      {"empty across", combine_across(none, 1, 1), {2, 2, kNoMaximum, kLargestFloat}},
      {"stretch sums stop at the largest float",
       combine_along(std::vector<LayoutInfo>{{0, 0, 1, kLargestFloat}, {0, 0, 1, kLargestFloat}}, 0, 0, 0),
       {0, 0, 2, kLargestFloat}},
      {"smallest max raised to the largest min",
       combine_across(std::vector<LayoutInfo>{{0, 0, 5, 1}, {8, 8, 20, 1}}, 0, 0), {8, 8, 8, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.what << ": " << c.got.min << " " << c.got.preferred << " " << c.got.max << " "
                             << c.got.stretch;
    EXPECT_FALSE(std::isnan(c.got.stretch)) << c.what;
  }
}

// Across, the preferred size plays no part: a cell takes the box's 50 cut to its maximum 30 and is
// centred at 10, or keeps its minimum 40 and overflows a box of 20.
TEST(MenuLayout, CellsAcrossTakeTheBoxClampedToTheirRange) {
  EXPECT_EQ(solve_across({0, 10, 30, 1}, 50, Align::Center), (Span1{10, 30}));
  EXPECT_EQ(solve_across({40, 40, 60, 1}, 20, Align::Start), (Span1{0, 40}));
  EXPECT_EQ(solve_across({0, 10, kNoMaximum, 1}, 50, Align::Stretch), (Span1{0, 50}));
}
