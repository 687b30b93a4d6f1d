#pragma once
// `CardHelpPanel`: the help block at the foot of the card screen's text column. A column solved
// in the panel's `height` (spacing 8, 6 when `compact`; stretch), every cell `column_width`
// wide, of
//   the divider     1 px, #5A4038 at 0xCC, whatever the height to spare;
//   the caption     while `show_caption`: a `HelpText` with `caption` at `caption_font_size`,
//                   left-aligned and wrapped at the width;
//   the lines box   always a cell, also empty: one wrapped sans #B6AEBF text per row of
//                   `lines` at `text_font_size`, 8 px apart (4 when `compact`);
//   the detail row  while `show_caption`: `detail_label` left (it takes the room left) and
//                   `detail_value` right at its own width, sans #9A93A6 on one line;
//   the hint bar    a `HintBar` of `hint_line_1` (leading) and `hint_line_2` at
//                   `hint_font_size`, with no side text.
// Its result is its vertical layout info (`layout_v`): the embedder gives it its preferred
// height. It holds no text of its own and takes no input.
#include <string>
#include <vector>

#include "yvex_menu/element.hpp"
#include "yvex_menu/help_text.hpp"
#include "yvex_menu/hint_bar.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kPanelDivider = 0xCC5A4038;

class CardHelpPanel final : public Component {
 public:
  explicit CardHelpPanel(ComponentLink link);
  Property<std::string> caption;
  Property<float> caption_font_size{0};
  Property<ModelHandle<std::string>> lines{empty_model<std::string>()};
  Property<float> text_font_size{0};
  Property<std::string> detail_label, detail_value;
  Property<ModelHandle<HintEntry>> hint_line_1{empty_model<HintEntry>()};
  Property<ModelHandle<HintEntry>> hint_line_2{empty_model<HintEntry>()};
  Property<float> hint_font_size{0};
  Property<bool> show_caption{false};
  Property<bool> compact{false};
  Property<float> column_width{0};

  RectElement& divider() { return *divider_; }
  VBox& lines_box() { return *lines_box_; }
  HintBar& hint_bar() { return *hint_bar_; }
  // The conditional parts while they exist, else null (tracked reads).
  HelpText* caption_text() const;
  HBox* detail_row() const;
  // The detail row's two texts (null without the row).
  MenuText* detail_label_text() const;
  MenuText* detail_value_text() const;
  // The help lines in model order.
  std::vector<MenuText*> line_texts() const;
  // The column's cells as solved, present cells only, top to bottom.
  const std::vector<Span1>& column() const { return column_.get(); }

 private:
  std::vector<LayoutInfo> column_infos() const;
  // The cell of a part: 0 divider, 1 caption, 2 lines box, 3 detail row, 4 hint bar; an absent
  // part's is empty.
  Span1 column_cell(int part) const;

  RectElement* divider_ = nullptr;
  Conditional* caption_slot_ = nullptr;
  VBox* lines_box_ = nullptr;
  Repeater<std::string>* lines_ = nullptr;
  Conditional* detail_slot_ = nullptr;
  HintBar* hint_bar_ = nullptr;
  Property<std::vector<Span1>> column_;
};

}  // namespace yvex::menu
