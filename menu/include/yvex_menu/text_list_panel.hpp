#pragma once
// `TextListPanel`: the wide layout's column of plain texts under the title block, in the text
// column left of the game view: one `TextListLine` per no-save notice, then the device line.
// Every text is sans at the screen's footer size, right-aligned and wrapped at the column's width;
// the cells are stacked from the top 4 px apart, each at its measured height, and a column taller
// than the page runs past it. The panel stands 24 px below the title block's preferred height.
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

class CardScreen;

inline constexpr std::uint32_t kTextListLineColor = 0xB6AEBF, kTextListFooterColor = 0x9A93A6;
inline constexpr float kTextListSpacing = 4, kTextListGap = 24;

struct TextListPanel {
  VBox* column = nullptr;
  Repeater<std::string>* lines = nullptr;
  MenuText* footer = nullptr;
};

// Builds the panel inside the instance of the screen's part 7.
TextListPanel build_text_list_panel(CardScreen& screen, Element& instance);
// The panel of a part instance built by `build_text_list_panel`.
TextListPanel text_list_panel_of(Element& instance);

}  // namespace yvex::menu
