/*
 * Holds small layout and state rules for menu screens: row group cells, the rectangles of a menu
 * row, the hovered answer of a prompt and the test for a cramped tab strip. The rules are plain
 * functions of their inputs, and the bind_ and report_ functions attach them to properties,
 * capturing their arguments by reference, so those must outlive the bindings.
 */
#include "yvex_menu/shared_pieces.hpp"

#include <algorithm>

namespace yvex::menu {

LayoutInfo row_group_cell(float minimum_height, float height, float stretch) {
  // Preferred and maximum are both the height, so the cell can shrink towards its minimum but not
  // grow past the height.
  return sanitize({minimum_height, height, height, stretch});
}

void bind_row_group_cell(Element& row, const Property<float>& minimum_height, const Property<float>& height,
                         const Property<float>& stretch) {
  row.cell_v.bind([&] { return std::optional<LayoutInfo>(row_group_cell(minimum_height.get(), height.get(), stretch.get())); });
}

LayoutInfo row_group_along(std::span<const LayoutInfo> rows) { return combine_along(rows, 0, 0, 0); }
LayoutInfo row_group_across(std::span<const LayoutInfo> rows) { return combine_across(rows, 0, 0); }

MenuRowGeometry menu_row_geometry(const MenuRowInputs& in) {
  MenuRowGeometry g;
  float w = sane_length(in.row_width), h = sane_length(in.row_height);
  g.background = {0, 0, w, h};
  g.label = {in.label_x, in.label_y, in.label_width, in.label_height};
  g.value_column = {in.value_x, 0, in.value_column_width, h};
  // The editor keeps 2 px free above and below it.
  g.editor_holder = {in.holder_x, 2, in.editor_width, std::max(0.0f, h - 4)};
  g.value_text = {0, in.value_text_y, in.editor_width, in.value_text_height};
  return g;
}

std::int32_t prompt_hovered_answer(bool over_first, bool over_second) {
  // The second answer is tested first, so it wins if both areas report hover; -1 stands for
  // neither.
  if (over_second) return 1;
  if (over_first) return 0;
  return -1;
}

std::unique_ptr<Watcher> report_prompt_hover(Property<std::int32_t>& hovered, const TouchArea& first,
                                             const TouchArea& second, CardScreenState& card) {
  hovered.bind([&] { return prompt_hovered_answer(first.has_hover.get(), second.has_hover.get()); });
  // The caller owns the returned watcher, which copies changes of hovered into the card state.
  return std::make_unique<ChangeHandler<std::int32_t>>(
      hovered, [&card](const std::int32_t& v) { card.hovered_answer.set(v); });
}

bool tab_strip_cramped(bool hide_badges, float ui_scale, float fit_scale, float tab_font_size) {
  if (hide_badges) return false;
  double floor_px = std::max(13.0 * static_cast<double>(ui_scale), 0.0);
  // At scale 2 the floor is 26: a fitted size of 0.8 * 30 = 24 is cramped, 0.9 * 30 = 27 is not.
  return floor_px > static_cast<double>(fit_scale) * static_cast<double>(tab_font_size);
}

void bind_tab_strip_cramped(Property<bool>& cramped, const Property<bool>& hide_badges, const MenuStyle& style,
                            const Property<float>& fit_scale, const Property<float>& tab_font_size) {
  cramped.bind([&] {
    return tab_strip_cramped(hide_badges.get(), style.ui_scale.get(), fit_scale.get(), tab_font_size.get());
  });
}

}  // namespace yvex::menu
