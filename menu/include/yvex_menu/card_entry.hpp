#pragma once
// `CardEntry`: one entry of the quick-settings card. It shows its `MenuEntry`'s label (serif,
// wrapped, `glyph_size`, #FCFCFC while `highlighted`, else #C4BCCB) and by the record's `kind`:
//   0  a `ValueEditor` (the choices, or the stepper while `use_stepper`) below the label,
//   1  a `SliderStepper` below the label,
//   2  the chevron "›" beside it (a `glyph_size` wide cell, #9A93A6, right-aligned),
//   any other kind nothing.
// Behind it a `FocusFrame`, over it the entry's touch target ("target|item|" + `position`);
// a 1 px #5A4038 separator at `height` − 8 under every entry but the last; while
// `touch_target_shown` a touch area without handlers over everything, which takes every press
// and the hover (so the entry is never hovered then and raises nothing).
//
// Hidden in a zero-size clip, one serif text per choice of the record at 0.9 × `glyph_size`
// measures the entry: each at least 150 wide, preferring its text + 32, side by side. Their sum
// is the entry's width info, and `use_stepper` = kind 0 and that sum's preferred width >
// `content_width`; their tallest text is the preferred height, never below the minimum:
// max(120, the content column's preferred height). The content column (label row, stepper,
// editor; 16 px below them for kinds 0 and 1) is centred in `height`: the label row at least
// 1.75 × `glyph_size` for kinds 0 and 1, else 120; the editor at least `target-size`.
//
// The entry reports `activated` (a click on it), `choice_picked`, `value_set` (the track's
// fraction, unchanged) and `stepped`; `pointer_inside` (the touch target has the pointer, also
// over the entry's own controls above it) is for the card's hover watcher.
#include <cstdint>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/focus_frame.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/slider_stepper.hpp"
#include "yvex_menu/value_editor.hpp"

namespace yvex::menu {

inline constexpr std::uint32_t kEntrySeparator = 0xCC5A4038, kEntryLabel = 0xC4BCCB;
inline constexpr float kEntryMinHeight = 120;

class CardEntry final : public Component {
 public:
  explicit CardEntry(ComponentLink link);
  ~CardEntry() override;
  // In, set by the card.
  Property<MenuEntry> entry;
  Property<std::int32_t> index{0};
  Property<std::int32_t> position{0};
  Property<bool> is_current{false};
  Property<bool> touch_target_shown{false};
  Property<bool> is_last{false};
  Property<float> glyph_size{0};
  Property<float> content_width{0};
  Property<float> separator_x{0};
  Property<float> touch_width{0};
  // Out.
  Property<bool> pointer_inside, hovered, highlighted, use_stepper;
  Property<float> row_min_height;
  Callback<> activated;
  Callback<std::int32_t> choice_picked;
  Callback<float> value_set;
  Callback<std::int32_t> stepped;

  FocusFrame& focus_frame() { return *frame_; }
  TouchTarget& entry_touch() { return *touch_; }
  VBox& column() { return *column_; }
  HBox& label_row() { return *row_; }
  MenuText& label() { return *label_; }
  HBox& phrase_row() { return *phrases_; }
  // The dynamic parts while they exist, else null (tracked reads).
  MenuText* chevron() const;
  SliderStepper* slider_stepper() const;
  ValueEditor* value_editor() const;
  RectElement* separator() const;
  TouchArea* touch_target() const;
  // The hidden choice texts in model order.
  std::vector<MenuText*> phrase_texts() const;

 private:
  FocusFrame* frame_ = nullptr;
  TouchTarget* touch_ = nullptr;
  HBox* phrases_ = nullptr;
  Repeater<std::string>* phrase_repeater_ = nullptr;
  VBox* column_ = nullptr;
  HBox* row_ = nullptr;
  MenuText* label_ = nullptr;
  Conditional* slots_[5] = {};  // chevron, stepper, editor, separator, touch target
};

}  // namespace yvex::menu
