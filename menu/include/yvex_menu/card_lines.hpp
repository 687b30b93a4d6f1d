#pragma once
// The card screen's measuring lines, one text each inside its hidden columns: `NoticeLine` (a
// no-save notice: sans, the footer size, wrapped at the text column's width) and `RowLabelLine`
// (an exit row's label: serif, the heading size, wrapped at the row-label column's width, which
// is the heading size narrower). A line offers its text's measured constraints to its column
// with stretch 0; the columns' merged constraints are what the screen reads.
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"

namespace yvex::menu {

class CardScreen;

void build_notice_line(CardScreen& screen, RowInstance<std::string>& instance);
void build_row_label_line(CardScreen& screen, RowInstance<MenuEntry>& instance);

// The text of a line (its instance's only child).
TextElement& line_text(Element& instance);

}  // namespace yvex::menu
