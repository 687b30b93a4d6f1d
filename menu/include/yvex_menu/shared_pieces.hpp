#pragma once
// Small layout rules and bindings several components of the port menu share: the row groups of
// the card panels, the element geometry of a menu row, the confirmation prompt's hover report,
// the tab strip's `cramped` flag and the hint bar's model.
#include <cstdint>
#include <memory>
#include <span>

#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/layout.hpp"
#include "yvex_menu/property.hpp"

namespace yvex::menu {

// A repeated row in its panel's vertical box: its minimum height as minimum, its height as
// preferred and maximum, its own stretch. Binds the row's vertical cell info.
LayoutInfo row_group_cell(float minimum_height, float height, float stretch);
void bind_row_group_cell(Element& row, const Property<float>& minimum_height, const Property<float>& height,
                         const Property<float>& stretch);
// What a group of rows adds to its panel: along, the rows stacked with no spacing and no margin
// (an empty group adds nothing); across, the widest of their needs.
LayoutInfo row_group_along(std::span<const LayoutInfo> rows);
LayoutInfo row_group_across(std::span<const LayoutInfo> rows);

// What a menu row's geometry is made of.
struct MenuRowInputs {
  float row_width = 0, row_height = 0;
  float label_x = 0, label_y = 0, label_width = 0, label_height = 0;  // the label keeps its own size
  float value_x = 0, value_column_width = 0;
  float editor_width = 0;
  float holder_x = 0;                         // the value column's first cell
  float value_text_y = 0, value_text_height = 0;  // the holder's first two layout entries
};
// Rectangles relative to their parents: the background (also the touch area and the holders
// inside the clip), the label, the value column, the editor holder (2 px below the row's top,
// 4 px shorter) and the value text inside the holder.
struct MenuRowGeometry {
  Rect background, label, value_column, editor_holder, value_text;
};
MenuRowGeometry menu_row_geometry(const MenuRowInputs& in);

// The prompt's answer under the pointer: 1 over the second answer, else 0 over the first, else -1.
std::int32_t prompt_hovered_answer(bool over_first, bool over_second);
// Binds `hovered` to the two answers' touch areas and returns the change handler that writes
// each new value into `CardScreenState.hovered-answer` (silent at attach; keep it as long as
// the prompt lives).
std::unique_ptr<Watcher> report_prompt_hover(Property<std::int32_t>& hovered, const TouchArea& first,
                                             const TouchArea& second, CardScreenState& card);

// The tab strip is cramped when, shrunk by `fit_scale`, its texts would fall below 13 px times
// the menu scale; a strip without badges never is.
bool tab_strip_cramped(bool hide_badges, float ui_scale, float fit_scale, float tab_font_size);
void bind_tab_strip_cramped(Property<bool>& cramped, const Property<bool>& hide_badges, const MenuStyle& style,
                            const Property<float>& fit_scale, const Property<float>& tab_font_size);

// The hint bar's hint line repeats `hints` unchanged.
template <class Row>
void bind_hint_model(Repeater<Row>& line, const Property<ModelHandle<Row>>& hints) {
  line.model.bind([&hints] { return hints.get(); });
}

}  // namespace yvex::menu
