#pragma once
// `SliderStepper`: the control of a card entry whose row is a ranged value. 192 px high, as wide
// as the entry's content: an upper row 120 high with a left and a right `StepButton` at its two
// ends (each max(`target-size`, 120) high) and, centred as a group between them, the record's
// `text` (sans #FCFCFC, max(12 × `ui-scale`, 30) px) and, while `suffix` is not empty, 4 px
// after it the unit (sans #9A93A6, max(9 × `ui-scale`, 20) px); below it a 72 px row whose
// `TrackBar` is `target-size` high, centred on the row's middle. Above 72 (large metrics at a
// `ui-scale` over 1.5) the track's touch area reaches past the stepper into what lies below it;
// kept: whatever is drawn later there takes those presses.
// It never changes the value: the track reports `value_set` (the fraction, unchanged, after a
// click or a drag beyond 8 px), the arrows `stepped` (−1, +1).
#include <cstdint>

#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/step_button.hpp"

namespace yvex::menu {

inline constexpr float kStepperHeight = 192, kStepperUpperRow = 120, kStepperTrackRow = 72;

class SliderStepper final : public Component {
 public:
  explicit SliderStepper(ComponentLink link);
  Property<MenuEntry> entry;
  Property<bool> highlighted{false};
  Callback<float> value_set;
  Callback<std::int32_t> stepped;
  Property<bool> unit_shown;  // out

  Element& track_row() { return *track_row_; }
  TrackBar& track() { return *track_; }
  HBox& arrows() { return *arrows_; }
  StepButton& step_down() { return *down_; }
  StepButton& step_up() { return *up_; }
  HBox& labels() { return *labels_; }
  MenuText& value_label() { return *value_; }
  // The unit text while it exists, else null.
  MenuText* unit_label() const;

 private:
  Element* track_row_ = nullptr;
  TrackBar* track_ = nullptr;
  HBox* arrows_ = nullptr;
  StepButton* down_ = nullptr;
  StepButton* up_ = nullptr;
  HBox* labels_ = nullptr;
  MenuText* value_ = nullptr;
  Conditional* unit_slot_ = nullptr;
};

}  // namespace yvex::menu
