#pragma once
// The key-hint footer of the port menu's pages and its parts.
//
// `HintItem`: one key hint, a row (spacing 5, stretch) of one `GlyphBadge` per piece of its
// `HintEntry` (0.85 × the line's font size S, each exactly its own width, centred in the line's
// height H: y = max(H − 1.275 S, 0) / 2) followed by its label (plain sans #9A93A6 at S, never
// narrower than its text). It reads S and H from its line through the line's weak link.
//
// `HintLine`: a row of `HintItem`s, one per row of `pieces` (the model taken as it is), 18 px
// apart, each piece's stretch 0. A plain line spreads spare width equally over its pieces; a
// packed line (the bar's leading row) keeps them at their preferred widths from the left and
// reports no maximum width even when empty. An empty plain line reports 0 wide, maximum 0.
//
// `HintBar`: side text, leading pieces and pieces in one to three rows, a column (spacing 4) of
//   measure_box  a zero-size clip with the two hidden measuring rows (spacing 18): `short`
//                (pieces, side text) and `full` (leading pieces, pieces, side text); the cell
//                is always 0 high, its 4 px gap still counts;
//   leading_row  while `split_rows`: a packed line of the leading pieces;
//   main_row     (inline leading line while not `split_rows`), the main line, a spacer, (the
//                side text while not `side_text_below`), 18 px apart;
//   lower_side_text  while `side_text_below`: the side text, right-aligned over the whole width.
// `split_rows` = the full row's preferred width > `width`; `side_text_below` = `split_rows` and
// the short row's preferred width > `width`. The measurements always count the side text and
// its gap, also when it is empty (an empty text is 0 wide and 0 high). The visible side texts
// are plain sans #9A93A6 at `font_size`; only the hidden measuring texts take
// `MenuMetrics.foreground`. The bar reports the column's infos (stretch sums stop at the
// largest float) and takes no input.
#include <cstdint>
#include <string>
#include <vector>

#include "yvex_menu/element.hpp"
#include "yvex_menu/glyph_badge.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/records.hpp"

namespace yvex::menu {

inline constexpr float kHintSpacing = 18, kHintBadgeGap = 5, kHintRowGap = 4;
inline constexpr std::uint32_t kHintText = 0x9A93A6;

class HintItem final : public HBox {
 public:
  // `line`: the weak link of the line the item stands in.
  HintItem(ComponentLink link, std::weak_ptr<Element*> line);
  Property<HintEntry> row;
  Property<std::int32_t> index{0};
  // Read from the line: its font size S and its height H (0 once the line is gone).
  Property<float> text_size, line_height;
  MenuText& label() { return *label_; }
  // The badges in piece order.
  std::vector<GlyphBadge*> badges() const;

 private:
  ComponentLink link_;
  Repeater<HintPiece>* badges_ = nullptr;
  MenuText* label_ = nullptr;
};

class HintLine final : public HBox {
 public:
  explicit HintLine(ComponentLink link, bool packed = false);
  const bool packed;
  Property<ModelHandle<HintEntry>> pieces{empty_model<HintEntry>()};
  Property<float> font_size{0};
  // The pieces in model order.
  std::vector<HintItem*> items() const;
  LayoutInfo own_info(bool vertical_axis) const override;

 private:
  ComponentLink link_;
  Repeater<HintEntry>* repeater_ = nullptr;
};

class HintBar final : public Component {
 public:
  explicit HintBar(ComponentLink link);
  Property<std::string> side_text;
  Property<ModelHandle<HintEntry>> leading_pieces{empty_model<HintEntry>()};
  Property<ModelHandle<HintEntry>> pieces{empty_model<HintEntry>()};
  Property<float> font_size{0};
  // Out.
  Property<float> measure_width;
  Property<bool> split_rows, side_text_below;

  ClipElement& measure_box() { return *measure_box_; }
  HBox& short_measure() { return *short_; }
  HBox& full_measure() { return *full_; }
  HBox& main_row() { return *main_row_; }
  HintLine& main_line() { return *main_line_; }
  Element& spacer() { return *spacer_; }
  // The conditional parts while they exist, else null (tracked reads).
  HintLine* leading_row() const;
  HintLine* inline_leading_line() const;
  MenuText* inline_side_text() const;
  MenuText* lower_side_text() const;
  // The column's cells as solved: measure box, leading row (when present), main row, lower
  // side text (when present).
  const std::vector<Span1>& column() const { return column_.get(); }

 private:
  std::vector<LayoutInfo> column_infos(bool vertical) const;
  // The column cell of a part: `slot` 0 the leading row, 1 the main row, 2 the lower text.
  Span1 column_cell(int slot) const;

  ClipElement* measure_box_ = nullptr;
  HBox* short_ = nullptr;
  HBox* full_ = nullptr;
  Conditional* leading_slot_ = nullptr;
  HBox* main_row_ = nullptr;
  Conditional* inline_leading_slot_ = nullptr;
  HintLine* main_line_ = nullptr;
  Element* spacer_ = nullptr;
  Conditional* inline_side_slot_ = nullptr;
  Conditional* lower_side_slot_ = nullptr;
  Property<std::vector<Span1>> column_;
};

}  // namespace yvex::menu
