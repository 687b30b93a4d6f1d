/*
 * Builds a two-row value control: arrow buttons with the value and an optional unit laid over
 * them, and a draggable track where that row ends. The text, unit and track position are bindings
 * on the entry property, so the picture changes only when entry does. Input leaves through two
 * handlers: the track sends a fraction to value_set, and the arrows send -1 or 1 to stepped.
 */
#include "yvex_menu/slider_stepper.hpp"

#include <algorithm>

#include "yvex_menu/value_label.hpp"

namespace yvex::menu {

namespace {

// The stepper's two texts: sans (outlined as every card text) at their full one-line width.
void stepper_text(MenuText& t, Color color) {
  t.serif.set(false);
  t.color.set(color);
  t.cell_h.bind([&t] { return std::optional<LayoutInfo>(text_cell_h(t, 0)); });
  t.cell_v.bind([&t] { return std::optional<LayoutInfo>(text_cell_v(t)); });
}

}  // namespace

SliderStepper::SliderStepper(ComponentLink link) : Component(std::move(link)) {
  const MenuStyle& style = shared().style;
  // The unit label is built only for a non-empty suffix; the slot's condition below reads this
  // property.
  unit_shown.bind([this] { return !entry.get().suffix.empty(); });

  track_row_ = &add<Element>();
  track_row_->test_name = "stepper-track-row";
  track_row_->y.set(kStepperUpperRow);
  track_row_->width.bind([this] { return width.get(); });
  track_row_->height.set(kStepperTrackRow);
  track_ = &track_row_->add<TrackBar>();
  track_->accessible_id.set("target|track");
  track_->accessible_label.set("track");
  track_->value.bind([this] { return entry.get(); });
  track_->highlighted.bind([this] { return highlighted.get(); });
  track_->width.bind([this] { return width.get(); });
  track_->height.bind([&style] { return style.target_size.get(); });
  track_->y.bind([&style] {
    // Centres the bar on its row. A target 8 taller than the row gives -4, so the bar then sticks
    // out equally on both sides.
    return static_cast<float>(kStepperTrackRow / 2 - static_cast<double>(style.target_size.get()) / 2);
  });
  track_->slide.set_handler([this](float f) { value_set(f); });

  auto& controls = add<Element>();
  controls.test_name = "stepper-controls";
  controls.width.bind([this] { return width.get(); });
  controls.height.set(kStepperUpperRow);
  arrows_ = &controls.add<HBox>();
  arrows_->width.bind([this] { return width.get(); });
  arrows_->height.set(kStepperUpperRow);
  // The direction picks the triangle (0 left, 1 right), while the step is the amount reported on a
  // click; the two are independent, so keep them in agreement at the calls.
  auto arrow = [this, &style](std::int32_t direction, std::int32_t step) {
    auto& b = arrows_->add<StepButton>(child_link());
    b.direction.set(direction);
    b.highlighted.bind([this] { return highlighted.get(); });
    // The button is at least as tall as the row and grows with the touch target, even beyond the
    // row.
    b.available_height.bind([&style] { return std::max(style.target_size.get(), kStepperUpperRow); });
    b.cell_h.bind([&b] { return std::optional<LayoutInfo>(b.fixed_cell_h()); });
    b.cell_v.bind([&b] {
      float h = b.available_height.get();
      return std::optional<LayoutInfo>(LayoutInfo{h, h, h, 0});
    });
    b.clicked.set_handler([this, step] { stepped(step); });
    return &b;
  };
  // The buttons' cells are fixed at their width, so spare room can only go to the spacer between
  // them.
  down_ = arrow(0, -1);
  auto& spacer = arrows_->add<Element>();
  spacer.test_name = "stepper-spacer";
  up_ = arrow(1, 1);

  // The labels lie over the arrow row rather than in it, so a longer value does not move the
  // arrows.
  labels_ = &controls.add<HBox>();
  labels_->test_name = "stepper-labels";
  labels_->spacing.set(4);
  labels_->align.set(Align::Center);
  labels_->width.bind([this] { return width.get(); });
  labels_->height.set(kStepperUpperRow);
  value_ = &labels_->add<MenuText>(child_link());
  value_->test_name = "stepper-value";
  stepper_text(*value_, rgb(kLitText));
  value_->text.bind([this] { return entry.get().text; });
  // The floor takes over at small scales: scale 2 gives 24 and is raised to 30, scale 3 gives 36.
  value_->size.bind([&style] { return std::max(12 * style.ui_scale.get(), 30.0f); });
  // The unit's text reads the stepper through this weak handle, so that binding does not itself
  // keep the stepper alive.
  const std::weak_ptr<Element*> stepper = weak();
  unit_slot_ = &labels_->add<Conditional>([this, &style, stepper](Element& inst) {
    auto& unit = inst.add<MenuText>(child_link());
    unit.test_name = "stepper-unit";
    stepper_text(unit, rgb(kSecondaryText));
    unit.text.bind([stepper] { return read_embedder<SliderStepper>(stepper, [](SliderStepper& s) { return s.entry.get().suffix; }); });
    unit.size.bind([&style] { return std::max(9 * style.ui_scale.get(), 20.0f); });
    unit.width.bind([&inst] { return inst.width.get(); });
    unit.height.bind([&inst] { return inst.height.get(); });
    bind_instance_cell(inst, unit);
  });
  unit_slot_->condition.bind([this] { return unit_shown.get(); });

  layout_v.bind([this, &style] {
    float h = style.target_size.get();
    // The first cell stands for the arrows and the second for the labels. Only the merged stretch
    // is used, since the height itself is fixed at kStepperHeight.
    const LayoutInfo upper_cells[2] = {{h, h, kNoMaximum, 1}, labels_->own_info(true)};
    LayoutInfo upper = combine_across(upper_cells, 0, 0);
    return LayoutInfo{kStepperHeight, kStepperHeight, kStepperHeight, std::min(upper.stretch + 1, kLargestFloat)};
  });
  layout_h.bind([this] {
    // Both buttons must fit side by side, with any extra width going between them; the stretch
    // passed on is held to 1.
    float w = down_->button_width.get() + up_->button_width.get();
    const LayoutInfo cells[2] = {{w, w, kNoMaximum, 3}, labels_->own_info(false)};
    LayoutInfo merged = combine_across(cells, 0, 0);
    return LayoutInfo{merged.min, merged.preferred, std::min(merged.max, kLargestFloat), std::min(merged.stretch, 1.0f)};
  });
}

// The label belongs to the slot's instance, which comes and goes with unit_shown, so do not hold
// the pointer across a change of suffix.
MenuText* SliderStepper::unit_label() const { return instance_child<MenuText>(*unit_slot_); }

}  // namespace yvex::menu
