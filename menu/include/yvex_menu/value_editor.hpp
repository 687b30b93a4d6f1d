#pragma once
// `ValueEditor`: the value part of an editable row. It shows one `MenuEntry` with one of four
// alternatives, each a conditional child that fills the editor, chosen by the record's `kind`
// and the row's `stepper` switch:
//   kind 0, no stepper: `OptionSelector`, a row of `ChoiceButton`s, one per entry of `choices`;
//   kind 0, stepper:    `StepControl`, the current choice between two `StepButton`s;
//   kind 1:             `TrackControl`, a `TrackBar` with its `ValueLabel` and, while the
//                       editor's `large_metrics` holds, two `StepButton`s;
//   kind 2:             `PlainValue`, the record's plain value and a "›" chevron;
//   any other kind:     nothing.
// The editor and its alternatives never change the value: they report `choose` (an option's
// index), `slide` (a fraction of the track) and `step` (−1 or +1), and the row answers with a
// new record. The editor's own `large_metrics` starts true; only a row that binds it changes it.
#include <cstdint>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/globals.hpp"
#include "yvex_menu/menu_shared.hpp"
#include "yvex_menu/menu_text.hpp"
#include "yvex_menu/step_button.hpp"
#include "yvex_menu/value_label.hpp"

namespace yvex::menu {

class OptionSelector;

// One option of an `OptionSelector`: an enabled touch area with its label centred on it (plain
// serif, #FCFCFC for the current option, else #6C6474; no hover or pressed look). Widths: at
// least 150 with `wide-targets`, else `target-size` in large metrics, else 0; preferred its
// label's width (+32 with `wide-targets`), so the button is as wide as what it draws. At least
// `target-size` high. A click reports its index, also when it is the current option.
class ChoiceButton final : public TouchArea {
 public:
  ChoiceButton(ComponentLink link, OptionSelector& selector);
  Property<std::int32_t> index{0};
  Property<std::string> entry;
  MenuText& label() { return *label_; }

 private:
  ComponentLink link_;
  MenuText* label_ = nullptr;
};

class OptionSelector final : public HBox {
 public:
  explicit OptionSelector(ComponentLink link);
  Property<MenuEntry> value;
  Property<float> font_size{0};
  Property<bool> align_end{false};
  Callback<std::int32_t> choose;
  // The buttons in model order.
  std::vector<ChoiceButton*> buttons() const;
  const ComponentLink& link() const { return link_; }

 private:
  ComponentLink link_;
  Repeater<std::string>* repeater_ = nullptr;
};

// The text a step control shows: `text` while `selected` is negative, else that choice (empty
// past the end).
std::string step_value_text(const MenuEntry& value);

class StepControl final : public HBox {
 public:
  explicit StepControl(ComponentLink link);
  Property<MenuEntry> value;
  Property<bool> highlighted{false};
  Property<float> font_size{0};
  Callback<std::int32_t> step;
  StepButton& left() { return *left_; }
  StepButton& right() { return *right_; }
  MenuText& value_text() { return *text_; }

 private:
  ComponentLink link_;
  StepButton* left_ = nullptr;
  MenuText* text_ = nullptr;
  StepButton* right_ = nullptr;
};

class TrackControl final : public HBox {
 public:
  explicit TrackControl(ComponentLink link);
  Property<MenuEntry> value;
  Property<bool> large_metrics{true};  // shows the step buttons
  Property<bool> highlighted{false};
  Callback<float> slide;
  Callback<std::int32_t> step;
  TrackBar& bar() { return *bar_; }
  HBox& track_area() { return *area_; }
  // Each null while absent.
  StepButton* left() const;
  StepButton* right() const;
  ValueLabel* inline_label() const;
  ValueLabel* trailing_label() const;

 private:
  ComponentLink link_;
  Conditional* left_slot_ = nullptr;
  HBox* area_ = nullptr;
  TrackBar* bar_ = nullptr;
  Conditional* inline_slot_ = nullptr;
  Conditional* right_slot_ = nullptr;
  Conditional* trailing_slot_ = nullptr;
};

class PlainValue final : public HBox {
 public:
  explicit PlainValue(ComponentLink link);
  Property<MenuEntry> value;
  Property<bool> highlighted{false};
  MenuText& value_text() { return *text_; }
  MenuText& chevron() { return *chevron_; }

 private:
  ComponentLink link_;
  MenuText* text_ = nullptr;
  MenuText* chevron_ = nullptr;
};

class ValueEditor final : public Component {
 public:
  explicit ValueEditor(ComponentLink link);
  Property<MenuEntry> value;
  Property<bool> stepper{false};
  Property<bool> large_metrics{true};
  Property<bool> highlighted{false};
  Property<bool> align_end{false};
  Property<float> font_size{0};
  Callback<std::int32_t> choose;
  Callback<float> slide;
  Callback<std::int32_t> step;
  // The alternative shown, each null while absent (tracked reads).
  OptionSelector* option_selector() const;
  StepControl* step_control() const;
  TrackControl* track_control() const;
  PlainValue* plain_value() const;

 private:
  Conditional* slots_[4] = {};
};

}  // namespace yvex::menu
