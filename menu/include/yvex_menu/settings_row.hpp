#pragma once
// `SettingsRow`: one line of the settings list, and `SettingsRowValue`, its one-line body.
//
// A row shows its record's label and value editor side by side (`SettingsRowValue`: the label
// right-aligned in the label column, a gap, the editor) or, when they do not fit, the whole
// label above the editor (`two_line`). Three hidden layouts inside a zero-size clip measure the
// record's texts: the choices side by side (the chip strip), the label lines stacked and the
// choices stacked; they decide the line count and the row's preferred height. The row fades
// with the share of it the list shows (an opacity group, nothing animated), and below 70 % a
// touch area without handlers ("cut") lies over it, so a row the list's edge cuts takes no
// pointer input. Its touch area reports a click as `activate`, its editors' edits as `choose`,
// `slide` and `step`, each with the row's index, through `SettingsScreenState`; its hover goes
// into `hovered-row`, and its current flag scrolls it into the list's view.
//
// The last row of a page is the reset line (kind 3, `reset_line` set): a 1 px separator at its
// top, no editor, its label or, while `reset-armed`, `reset-question` as its one-line body.
#include <cstdint>
#include <memory>
#include <optional>

#include "yvex_menu/element.hpp"
#include "yvex_menu/focus_frame.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/value_editor.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kRowSeparator = 0xCC5A4038;
inline constexpr std::uint32_t kRowLabelLit = 0xFCFCFC, kRowLabel = 0xC4BCCB;
inline constexpr std::uint32_t kResetLabel = 0xFFECC0C3, kResetQuestion = 0xFFF6C1C1;
// A row less visible than this is transparent and covered by its cut guard.
inline constexpr double kRowCutFraction = 0.7;

// What the screen hands every row: its metrics and the list's visible height.
struct SettingsRowMetrics {
  Property<SettingsLayout> page;  // the frame's layout, every length finite and ≥ 0
  Property<float> panel_width{0};
  Property<float> label_column_width{0};
  Property<float> row_font_size{0};
  Property<float> row_min_height{0};
  Property<float> list_height{0};
};

// The share of a row the list shows: 0 … 1 (a row of height 0 divides by 1).
float row_visible_fraction(float row_y, float row_height, float viewport_y, float list_height);
// The fade: 1 at full view, 0 at 70 % or less, linear between.
float row_opacity(float fraction);
bool row_cut(float fraction);
// The viewport position that brings a row into the list's view, or nothing when it is in view
// (a row taller than the list is aligned at its top).
std::optional<float> viewport_showing_row(float row_y, float row_height, float viewport_y, float list_height);

// What decides between one line and two.
struct RowFitInputs {
  std::int32_t kind = 0;
  bool compact = false;           // the choices do not fit side by side
  float editor_min_width = 0;
  float value_room = 0;           // content width − label column
  float widest_choice = 0;        // the stacked choices' width
  float value_reserve = 0;
  float widest_label_line = 0;
  float label_column_width = 0;
  bool wide_targets = false;
};
bool row_two_line(const RowFitInputs& in);

class SettingsRow;

// The one-line body: a horizontal line of five conditional shapes, present as the record asks:
// the label, the gap and the editor (kinds other than 3), or the reset line's label or its
// question (kind 3).
class SettingsRowValue final : public HBox {
 public:
  SettingsRowValue(ComponentLink link, SettingsRow& row);
  // The line's vertical constraint at a width: the cells solved across that width, each shape
  // measured at its own width, merged.
  LayoutInfo info_for_width(float w) const;
  float height_for_width(float w) const override;
  // Each shape while present, else null.
  MenuText* label() const;
  Element* gap() const;
  MenuText* plain_label() const;
  MenuText* notice_label() const;
  ValueEditor* editor() const;

 private:
  ComponentLink link_;
  SettingsRow& row_;
  Conditional* slots_[5] = {};
};

class SettingsRow final : public Component {
 public:
  SettingsRow(ComponentLink link, const SettingsRowMetrics& metrics);
  ~SettingsRow() override;

  // Inputs: the record, its index, and where the list put the row.
  Property<MenuEntry> entry;
  Property<std::int32_t> index{0};
  Property<float> row_y{0}, row_height{0};

  // Bindings of its inputs.
  Property<bool> row_is_current, hovered, hover_highlight, press_highlight, highlighted, shows_reset_prompt;
  Property<float> value_room, value_reserve, editor_min_width, chip_spacing;
  Property<bool> editor_compact, two_line_compact, two_line;
  Property<float> visible_fraction, min_height;
  Property<float> editor_font_size;

  // The row's cell in the list: exactly the panel wide; at least `min_height` high, preferring
  // the tallest of its hidden measurements.
  LayoutInfo list_cell_h() const;
  LayoutInfo list_cell_v() const;

  const SettingsRowMetrics& metrics() const { return metrics_; }
  FocusFrame& frame() { return *frame_; }
  TouchArea& touch() { return *touch_; }
  HBox& chip_strip() { return *chips_; }
  VBox& label_column() { return *label_lines_; }
  VBox& value_line_column() { return *value_lines_; }
  VBox& value_column() { return *value_column_; }
  // The dynamic parts while present, else null.
  RectElement* separator() const;
  SettingsRowValue* one_line_value() const;
  MenuText* two_line_label() const;
  ValueEditor* two_line_editor() const;
  TouchArea* cut_guard() const;

 private:
  void build_measures();
  void build_value_column();
  ComponentLink link_;
  const SettingsRowMetrics& metrics_;
  HBox* chips_ = nullptr;
  VBox* label_lines_ = nullptr;
  VBox* value_lines_ = nullptr;
  FocusFrame* frame_ = nullptr;
  TouchArea* touch_ = nullptr;
  Element* value_area_ = nullptr;
  VBox* value_column_ = nullptr;
  Conditional* separator_slot_ = nullptr;
  Conditional* one_line_slot_ = nullptr;
  Conditional* label_slot_ = nullptr;
  Conditional* editor_slot_ = nullptr;
  Conditional* guard_slot_ = nullptr;
  std::unique_ptr<Watcher> hover_tracker_, follow_current_;
};

}  // namespace yvex::menu
