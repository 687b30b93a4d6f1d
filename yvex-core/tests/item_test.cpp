#include <gtest/gtest.h>

#include <yvex_core/ascii.hpp>

namespace {

using namespace yvex_core;

std::vector<std::uint8_t> glyphs(const PopupGlyphs& g) { return {g.codes.begin(), g.codes.begin() + g.size}; }

TEST(ValuePopups, DigitsLeastSignificantFirstAndMinusGlyph) {
  const struct {
    std::int32_t value;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {0, {0}}, {7, {7}}, {4000, {0, 0, 0, 4}}, {-1, {10}}, {-123456, {10}},
      {2147483647, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(glyphs(value_popup_digits(c.value)), c.want) << c.value;
}

TEST(ValuePopups, SmallAndBigRingsWrapApart) {
  FieldOverlay o;
  ASSERT_EQ(o.value_popups.size(), 723u);
  push_value_popup(o, 10.0f, 20.0f, 10, 0xFFFFFFFFu);
  const ValuePopup& first = o.value_popups[0];
  EXPECT_EQ(glyphs(first.digits), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(first.x, 42.0f);
  EXPECT_EQ(first.y, 36.0f);
  EXPECT_EQ(first.timer, kFreshClock);
  for (int i = 1; i < 720; ++i) push_value_popup(o, 0, 0, 5, 0);
  EXPECT_EQ(o.value_cursor, 0u) << "the small ring wraps after 720";
  push_value_popup(o, 0, 0, -1, 0xFFFFC0A0u);
  EXPECT_EQ(glyphs(o.value_popups[0].digits), (std::vector<std::uint8_t>{10})) << "the oldest entry is overwritten";
  EXPECT_EQ(o.value_popups[0].colour, 0xFFFFC0A0u);

  for (int i = 0; i < 4; ++i) push_big_value_popup(o, 1.0f, 2.0f, 300 + i, 0xDFFFFFFFu);
  EXPECT_EQ(o.big_value_cursor, 1u);
  EXPECT_EQ(glyphs(o.value_popups[720].digits), (std::vector<std::uint8_t>{3, 0, 3})) << "303 replaced 300";
  EXPECT_EQ(glyphs(o.value_popups[721].digits), (std::vector<std::uint8_t>{1, 0, 3}));
  EXPECT_TRUE(o.value_popups[719].digits.size == 1) << "the big ring leaves the small one alone";
}

}  // namespace
