#pragma once
// `QuickCard`: the wide layout's quick-settings card right of the game view, an opacity group
// (0.3 while confirming) of one column, no spacing:
//   the heading row  the `quick-heading` (serif #CAC2D1 at 0.95 × the row text size, one line)
//                    left-aligned from the text column's left edge, 12 below it;
//   the divider      1 px #CC5A4038 across the text column;
//   a gap            11;
//   the entries      one `CardEntry` per quick row, keys m + 2 + index (m exit rows); the entry
//                    is current while its key is the current row and nothing is confirmed;
//                    while confirming the entry's blocker covers it. Its click, choice, track
//                    and steps reach the page with its key.
// The card is the right band wide at `right-band-left`, as high as its column's preferred
// height, its bottom edge 40 above `bottom` (a new entry grows it upwards).
#include <vector>

#include "yvex_menu/card_entry.hpp"
#include "yvex_menu/card_rows.hpp"
#include "yvex_menu/card_screen.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kQuickHeading = 0xFFCAC2D1;
inline constexpr float kQuickHeadingGap = 12, kQuickDividerGap = 11;

class QuickCard final : public Component {
 public:
  QuickCard(ComponentLink link, CardScreen& screen);
  ~QuickCard() override;

  Property<float> card_width;

  VBox& column() const { return *column_; }
  HBox& heading_row() const { return *heading_row_; }
  MenuText& heading() const { return *heading_; }
  Element& divider_band() const { return *divider_band_; }
  RectElement& divider() const { return *divider_; }
  std::vector<CardEntry*> entries() const;

 private:
  VBox* column_ = nullptr;
  HBox* heading_row_ = nullptr;
  MenuText* heading_ = nullptr;
  Element* divider_band_ = nullptr;
  RectElement* divider_ = nullptr;
  Repeater<MenuEntry>* rows_ = nullptr;
};

// The three row panels as the card screen's makers.
CardPanelMakers card_panel_makers();

}  // namespace yvex::menu
