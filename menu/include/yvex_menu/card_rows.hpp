#pragma once
// What the card page's three row panels share: the item keys, the menu rows they stack with
// their bindings, and the hover report every row of the page carries.
//
// Keys are positions in the page's item order. Side and overlay layouts: Resume 0, the list rows
// 1 … n, the exit rows n + 1 …; wide layout: Resume 0, Settings 1, the exit rows 2 … m + 1, the
// quick rows from m + 2. A key is formed in 64 bits and saturated into an int.
//
// Hover report: when a row's pointer flag turns on it writes its key into
// `CardScreenState.hovered-row`; when it turns off it writes −1 only while `hovered-row` still
// holds that key (so the row the pointer entered is never undone by the one it left). A row
// dropped while `hovered-row` holds the key it wrote writes −1 too: the host would otherwise
// keep reporting a row that is gone (a confirmation replacing the exit rows under the pointer);
// the runtime hits the resting pointer again after the pass, so the new row under it reports.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "yvex_menu/card_screen.hpp"
#include "yvex_menu/confirm_prompt.hpp"
#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_row.hpp"
#include "yvex_menu/menu_shared.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kCardRule = 0xCC5A4038;
inline constexpr float kDimmedOpacity = 0.3f;

// index + offset, saturated into the int range.
std::int32_t card_item_key(std::int64_t index, std::int64_t offset);
// The rows of a model (0 while unset; a tracked read).
template <class Row>
std::int64_t model_rows(const ModelHandle<Row>& model) {
  return model ? static_cast<std::int64_t>(model->row_count()) : 0;
}
// An integer compared as the page compares numbers: equal within 1e-6.
bool same_number(double a, double b);

// factor × v in double precision, rounded to a float.
float card_times(double factor, float v);

// A box cell of fixed height: minimum = maximum = `height`, stretch 1.
LayoutInfo fixed_cell(float height);

// The hover report of one row (an invisible element beside the row; see above).
class RowHoverReport final : public Element {
 public:
  RowHoverReport(std::shared_ptr<MenuShared> shared, const Property<bool>& pointer_on, std::function<std::int32_t()> key);
  ~RowHoverReport() override;

 private:
  void give_up();
  std::shared_ptr<MenuShared> shared_;
  std::function<std::int32_t()> key_;
  std::int32_t claimed_ = -1;  // the key this row last wrote, -1 once given up
  std::unique_ptr<Watcher> watcher_;
};

// How a holder binds one of its menu rows. Every getter is read inside a binding (tracked).
struct CardRowSpec {
  std::function<MenuEntry()> value;
  std::function<std::int32_t()> key;
  std::function<float()> font_size, note_font_size, min_height, nominal_height;
  std::function<float()> content_x, content_width;
  std::function<bool()> shielded, soft_highlight, force_highlight;  // empty: left false
  bool edits = false;  // the row's choose, slide and step reach the page with its key
};

// Adds a `MenuRow` filling `holder` (the holder is the box cell: its vertical cell is the row's
// own answer) with its report; its press calls `activate` with the key.
MenuRow& add_card_row(Element& holder, const ComponentLink& link, CardRowSpec spec);

// A row group in `cell`: a vertical box (no spacing, no margin; the cell's answer is the box's)
// repeating one menu row per row of `model`, bound by `spec_for`.
using CardRowSpecMaker = std::function<CardRowSpec(RowInstance<MenuEntry>& row)>;
VBox& add_row_group(Element& cell, const ComponentLink& link, const Property<ModelHandle<MenuEntry>>& model,
                    CardRowSpecMaker spec_for, const char* name);
// The rows of a row group, in model order.
std::vector<MenuRow*> row_group_rows(const Element* group);

// The page's quit or retry prompt in `cell`, at the cell's width: the confirmation texts, the
// text column, the body size, answers at least the row height; its answer calls `answer`.
ConfirmPrompt& add_card_prompt(Element& cell, const ComponentLink& link, CardScreen& screen,
                               std::function<float()> spacing_unit, std::function<bool()> soft_highlight);

// The text column's offset inside the left band, and a 1 px rule across it (colour set once).
float text_offset(const CardLayout& layout);
RectElement& add_text_rule(Element& band, CardScreen& screen);

}  // namespace yvex::menu
