#pragma once
// `MenuRow`: one item of the card page's lists. It shows the record's label at the left of its
// content box (the game's own caption under it when the row is tall enough), a `ValueEditor` for
// the value kinds 0 and 1 or a "›" chevron for kind 2 at the right, a `FocusFrame` over the whole
// row and a `TouchTarget` covering it; while `shielded` a touch area without handlers lies over
// everything and takes the row's presses and hover. It reports its press (`activated`) and its
// editor's edits (`choose`, `slide`, `step`), unchanged; it never changes its record.
//
// Element tree, in drawing order (later above earlier): the measuring clip (zero size, never
// drawn or hit) with the label copy, the line copies (one per entry of `lines`, stacked) and the
// choice copies (one per entry of `choices` at 0.93 × `font_size`, side by side, 1.2 ×
// `font_size` apart); the frame; the touch target ("target|item|" + `number`); the content box
// (a row of cells with space between them, 2 px padding above and below: the label column with
// the label and the conditional note, then the conditional editor or chevron); the conditional
// shield.
//
// Widths, `cw` = `content_width`, `fs` = `font_size`:
//   label column: kinds 0 and 1 min(W, max(0.42 × cw, L)) with W the label's one-line width and
//                 L the widest line copy; any other kind cw − fs.
//   editor:       kind 1 min(0.58 × cw, cw − label column − 0.6 × fs); else cw − label column −
//                 fs; never below 0 (a phrase wider than the content box would make it negative).
//   stepper:      kind 0 and the choice copies side by side strictly wider than the editor.
// The note shows when it is not empty and `nominal_height` ≥ 2.8 × fs, even where the label makes
// the row taller than that.
//
// Layout answers: vertically minimum = max(`min_height` (at least `target-size` in large
// metrics), 4 + max(label column, chevron)), preferred = maximum = max(`nominal_height`, that
// minimum), stretch 1, whatever the width asked; horizontally the widest of the label copy, the
// line copies and the choice copies, stretch 0.
#include <cstdint>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/focus_frame.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/value_editor.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kExitLabel = 0xECC0C3, kNoteText = 0xCAC2D1;

// The label column's and the editor's widths of a row (see above).
float menu_row_label_column_width(std::int32_t kind, float content_width, float font_size, float label_width,
                                  float widest_line);
float menu_row_editor_width(std::int32_t kind, float content_width, float font_size, float label_column_width);

class MenuRow final : public Component {
 public:
  explicit MenuRow(ComponentLink link);

  // Inputs (the holder binds them; `width`, `height` and `y` are the element's own).
  Property<MenuEntry> value;
  Property<std::int32_t> number{0};
  Property<bool> current{false};
  Property<float> content_x{0}, content_width{0};
  Property<float> font_size{0}, note_font_size{0};
  Property<float> nominal_height{0}, min_height{0};
  Property<bool> shielded{false}, soft_highlight{false}, force_highlight{false};
  Callback<> activated;
  Callback<std::int32_t> choose;
  Callback<float> slide;
  Callback<std::int32_t> step;

  // Outputs. `hovered`: the touch target has the pointer, in any input mode (the holders track
  // the row under the pointer with it); `pointer_hover`: the same in pointer mode and unshielded.
  Property<bool> hovered{false};
  Property<bool> pointer_hover{false};
  Property<bool> highlighted{false};
  Property<Color> label_color;
  Property<float> label_column_width{0}, editor_width{0};
  Property<bool> use_stepper{false}, note_shown{false};
  // The measuring copies' sizes: the label on one line, the widest line, the choices in a row.
  Property<float> label_natural_width{0}, widest_line_width{0}, choices_width{0};
  // The vertical layout answer's minimum and preferred (= maximum) heights.
  Property<float> minimum_height{0}, row_height{0};

  // The parts, for holders and tests.
  FocusFrame& frame() const { return *frame_; }
  TouchTarget& target() const { return *target_; }
  HBox& content() const { return *content_; }
  VBox& label_column() const { return *label_column_; }
  MenuText& label() const { return *label_; }
  TextElement& label_copy() const { return *label_copy_; }
  VBox& line_copies() const { return *line_copies_; }
  HBox& choice_copies() const { return *choice_copies_; }
  // Each null while absent (tracked reads).
  MenuText* note() const;
  ValueEditor* editor() const;
  MenuText* chevron() const;
  TouchArea* shield() const;

 private:
  FocusFrame* frame_ = nullptr;
  TouchTarget* target_ = nullptr;
  HBox* content_ = nullptr;
  VBox* label_column_ = nullptr;
  MenuText* label_ = nullptr;
  TextElement* label_copy_ = nullptr;
  VBox* line_copies_ = nullptr;
  HBox* choice_copies_ = nullptr;
  Conditional* note_slot_ = nullptr;
  Conditional* editor_slot_ = nullptr;
  Conditional* chevron_slot_ = nullptr;
  Conditional* shield_slot_ = nullptr;
};

}  // namespace yvex::menu
