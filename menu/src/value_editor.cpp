#include "yvex_menu/value_editor.hpp"

#include <algorithm>

namespace yvex::menu {

namespace {

// A step button as a fixed row cell: its own width, as tall as `available`.
void fixed_button_cell(StepButton& b) {
  b.cell_h.bind([&b] { return std::optional<LayoutInfo>(b.fixed_cell_h()); });
  b.cell_v.bind([&b] {
    float h = b.available_height.get();
    return std::optional<LayoutInfo>(LayoutInfo{h, h, h, 0});
  });
}

// A step button of a value control: `available-height` = max(`height`, `target-size`), lit
// with the control, reporting `delta` through `step`.
void wire_step_button(StepButton& b, std::int32_t direction, const Element& control, const Property<bool>& highlighted,
                      const MenuStyle& style, Callback<std::int32_t>& step, std::int32_t delta) {
  b.direction.set(direction);
  b.highlighted.bind([&highlighted] { return highlighted.get(); });
  b.available_height.bind([&control, &style] { return std::max(control.height.get(), style.target_size.get()); });
  b.clicked.set_handler([&step, delta] { step(delta); });
}

// A value label in a conditional cell of a track row: a fixed width, its own preferred size.
void track_label_cell(Element& inst, ValueLabel& label, float fixed, const TrackControl& control) {
  label.value.bind([&control] { return control.value.get(); });
  label.highlighted.bind([&control] { return control.highlighted.get(); });
  label.width.set(fixed);
  label.height.bind([&control] { return control.height.get(); });
  inst.layout_h.bind([&label, fixed] {
    LayoutInfo own = label.own_info(false);
    return LayoutInfo{fixed, own.preferred, fixed, own.stretch};
  });
  inst.layout_v.bind([&label] { return label.own_info(true); });
}

template <class Alt>
Alt* alternative_in(const Conditional* slot) {
  Element* inst = slot->instance();
  if (inst == nullptr || inst->children().empty()) return nullptr;
  return static_cast<Alt*>(inst->children().front().get());
}

}  // namespace

// ---- option selector --------------------------------------------------------------------------

ChoiceButton::ChoiceButton(ComponentLink link, OptionSelector& selector) : link_(std::move(link)) {
  const MenuStyle& style = link_.shared->style;
  enabled.set(true);
  accessible_role.set(kRoleButton);
  accessible_label.bind([this] { return "choice|" + entry.get(); });
  accessible_id.bind([this] { return "target|choice|" + entry.get(); });
  label_ = &add<MenuText>(link_);
  label_->test_name = "choice-text";
  // Plain serif: the family the settings rows measure the choices in, so a row's fit test
  // measures what is drawn.
  label_->outlined.set(false);
  label_->text.bind([this] { return entry.get(); });
  label_->size.bind([&selector] { return selector.font_size.get(); });
  label_->color.bind([this, &selector] {
    return rgb(index.get() == selector.value.get().selected ? kLitText : kDimText);
  });
  label_->width.bind([this] { return label_->text_width.get(); });
  label_->height.bind([this] { return label_->text_height.get(); });
  label_->x.bind([this] { return (width.get() - label_->width.get()) / 2; });
  label_->y.bind([this] { return (height.get() - label_->height.get()) / 2; });
  layout_h.bind([this, &style] {
    bool wide = style.wide_targets.get();
    float minimum = wide ? 150.0f : style.large_metrics.get() ? style.target_size.get() : 0.0f;
    return LayoutInfo{minimum, label_->text_width.get() + (wide ? 32.0f : 0.0f), kNoMaximum, 0};
  });
  layout_v.bind([&style] {
    float t = style.target_size.get();
    return LayoutInfo{t, t, kNoMaximum, 0};
  });
  clicked.set_handler([this, &selector] { selector.choose(index.get()); });
}

OptionSelector::OptionSelector(ComponentLink link) : link_(std::move(link)) {
  const MenuStyle& style = link_.shared->style;
  spacing.bind([this, &style] {
    return style.wide_targets.get() ? 0.0f : static_cast<float>(1.2 * static_cast<double>(font_size.get()));
  });
  align.bind([this] { return align_end.get() ? Align::End : Align::Start; });
  repeater_ = &add<Repeater<std::string>>([this](RowInstance<std::string>& inst) {
    auto& b = inst.add<ChoiceButton>(link_, *this);
    b.index.bind([&inst] { return inst.index.get(); });
    b.entry.bind([&inst] { return inst.data.get(); });
    b.width.bind([&inst] { return inst.width.get(); });
    b.height.bind([&inst] { return inst.height.get(); });
    bind_instance_cell(inst, b);
  });
  repeater_->model.bind([this] { return value.get().choices; });
}

std::vector<ChoiceButton*> OptionSelector::buttons() const {
  std::vector<ChoiceButton*> out;
  for (const auto& inst : repeater_->children()) {
    if (!inst->children().empty()) out.push_back(static_cast<ChoiceButton*>(inst->children().front().get()));
  }
  return out;
}

// ---- step control -----------------------------------------------------------------------------

std::string step_value_text(const MenuEntry& value) {
  if (value.selected < 0) return value.text;
  if (!value.choices || static_cast<std::size_t>(value.selected) >= value.choices->size()) return {};
  return value.choices->row(static_cast<std::size_t>(value.selected));
}

StepControl::StepControl(ComponentLink link) : link_(std::move(link)) {
  const MenuStyle& style = link_.shared->style;
  spacing.bind([&style] { return style.large_metrics.get() ? 0.0f : 8.0f; });
  left_ = &add<StepButton>(link_);
  wire_step_button(*left_, 0, *this, highlighted, style, step, -1);
  fixed_button_cell(*left_);
  text_ = &add<MenuText>(link_);
  text_->test_name = "step-value";
  text_->halign.set(HAlign::Center);
  text_->overflow.set(Overflow::Elide);
  text_->text.bind([this] { return step_value_text(value.get()); });
  text_->color.bind([this] { return rgb(highlighted.get() ? kLitText : kValueText); });
  text_->size.bind([this] { return font_size.get(); });
  text_->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*text_, 1)); });
  text_->cell_v.bind([this] { return std::optional<LayoutInfo>(text_cell_v(*text_)); });
  right_ = &add<StepButton>(link_);
  wire_step_button(*right_, 1, *this, highlighted, style, step, 1);
  fixed_button_cell(*right_);
  cell_v.bind([this, &style] {
    LayoutInfo t = text_cell_v(*text_);
    float minimum = std::max(style.target_size.get(), t.min);
    return std::optional<LayoutInfo>(LayoutInfo{minimum, std::max(minimum, t.preferred), kNoMaximum, std::min(t.stretch, 1.0f)});
  });
}

// ---- track control ----------------------------------------------------------------------------

TrackControl::TrackControl(ComponentLink link) : link_(std::move(link)) {
  const MenuStyle& style = link_.shared->style;
  spacing.bind([&style] { return style.large_metrics.get() ? 0.0f : 8.0f; });
  auto button_slot = [this, &style](std::int32_t direction, std::int32_t delta) {
    auto& slot = add<Conditional>([this, &style, direction, delta](Element& inst) {
      auto& b = inst.add<StepButton>(link_);
      wire_step_button(b, direction, *this, highlighted, style, step, delta);
      inst.layout_h.bind([&b] { return b.fixed_cell_h(); });
      inst.layout_v.bind([&style] { return LayoutInfo{style.target_size.get(), style.target_size.get(), kNoMaximum, 1}; });
    });
    slot.condition.bind([this] { return large_metrics.get(); });
    return &slot;
  };
  left_slot_ = button_slot(0, -1);
  area_ = &add<HBox>();
  area_->test_name = "track-area";
  area_->spacing.set(12);
  area_->padding.bind([&style] { return style.large_metrics.get() ? Padding{14, 0, 12, 0} : Padding{}; });
  area_->cell_h.bind([this] {
    LayoutInfo inner = area_->own_info(false);
    inner.stretch = 1;
    return std::optional<LayoutInfo>(inner);
  });
  bar_ = &area_->add<TrackBar>();
  bar_->accessible_id.set("target|track");
  bar_->accessible_label.set("track");
  bar_->value.bind([this] { return value.get(); });
  bar_->highlighted.bind([this] { return highlighted.get(); });
  bar_->cell_h.set(LayoutInfo{60, 0, kNoMaximum, 1});
  bar_->cell_v.set(LayoutInfo{0, 0, kNoMaximum, 1});
  bar_->slide.set_handler([this](float f) { slide(f); });
  inline_slot_ = &area_->add<Conditional>([this](Element& inst) {
    auto& label = inst.add<ValueLabel>(link_);
    track_label_cell(inst, label, 70, *this);
  });
  inline_slot_->condition.bind([&style] { return style.large_metrics.get(); });
  right_slot_ = button_slot(1, 1);
  trailing_slot_ = &add<Conditional>([this](Element& inst) {
    auto& label = inst.add<ValueLabel>(link_);
    track_label_cell(inst, label, 100, *this);
  });
  trailing_slot_->condition.bind([&style] { return !style.large_metrics.get(); });
}

StepButton* TrackControl::left() const { return alternative_in<StepButton>(left_slot_); }
StepButton* TrackControl::right() const { return alternative_in<StepButton>(right_slot_); }
ValueLabel* TrackControl::inline_label() const { return alternative_in<ValueLabel>(inline_slot_); }
ValueLabel* TrackControl::trailing_label() const { return alternative_in<ValueLabel>(trailing_slot_); }

// ---- plain value ------------------------------------------------------------------------------

PlainValue::PlainValue(ComponentLink link) : link_(std::move(link)) {
  const MenuStyle& style = link_.shared->style;
  spacing.set(12);
  text_ = &add<MenuText>(link_);
  text_->test_name = "plain-text";
  text_->serif.set(false);
  text_->outlined.set(false);
  text_->overflow.set(Overflow::Elide);
  text_->halign.set(HAlign::Left);
  text_->text.bind([this] { return value.get().plain_value; });
  text_->color.bind([this] { return rgb(highlighted.get() ? kLitText : kValueText); });
  text_->size.bind([&style] { return std::max(style.ui_scale.get() * 13, 20.0f); });
  text_->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*text_, 1)); });
  text_->cell_v.bind([this] { return std::optional<LayoutInfo>(text_cell_v(*text_)); });
  chevron_ = &add<MenuText>(link_);
  chevron_->test_name = "plain-chevron";
  chevron_->outlined.set(false);
  chevron_->text.set("\xE2\x80\xBA");  // "›"
  chevron_->color.set(rgb(kSecondaryText));
  chevron_->size.bind([&style] { return std::max(style.ui_scale.get() * 14, 24.0f); });
  chevron_->cell_h.bind([this] { return std::optional<LayoutInfo>(text_cell_h(*chevron_, 0)); });
  chevron_->cell_v.bind([this] { return std::optional<LayoutInfo>(text_cell_v(*chevron_)); });
}

// ---- value editor -----------------------------------------------------------------------------

ValueEditor::ValueEditor(ComponentLink link) : Component(std::move(link)) {
  // The alternatives fill the editor and see its record whole.
  auto fill = [this](Element& alt, Property<MenuEntry>& value) {
    alt.width.bind([this] { return width.get(); });
    alt.height.bind([this] { return height.get(); });
    value.bind([this] { return this->value.get(); });
  };
  slots_[0] = &add<Conditional>([this, fill](Element& inst) {
    auto& alt = inst.add<OptionSelector>(child_link());
    fill(alt, alt.value);
    alt.font_size.bind([this] { return font_size.get(); });
    alt.align_end.bind([this] { return align_end.get(); });
    alt.choose.set_handler([this](std::int32_t i) { choose(i); });
  });
  slots_[1] = &add<Conditional>([this, fill](Element& inst) {
    auto& alt = inst.add<StepControl>(child_link());
    fill(alt, alt.value);
    alt.font_size.bind([this] { return font_size.get(); });
    alt.highlighted.bind([this] { return highlighted.get(); });
    alt.step.set_handler([this](std::int32_t d) { step(d); });
  });
  slots_[2] = &add<Conditional>([this, fill](Element& inst) {
    auto& alt = inst.add<TrackControl>(child_link());
    fill(alt, alt.value);
    alt.highlighted.bind([this] { return highlighted.get(); });
    alt.large_metrics.bind([this] { return large_metrics.get(); });
    alt.slide.set_handler([this](float f) { slide(f); });
    alt.step.set_handler([this](std::int32_t d) { step(d); });
  });
  slots_[3] = &add<Conditional>([this, fill](Element& inst) {
    auto& alt = inst.add<PlainValue>(child_link());
    fill(alt, alt.value);
    alt.highlighted.bind([this] { return highlighted.get(); });
  });
  slots_[0]->condition.bind([this] { return value.get().kind == 0 && !stepper.get(); });
  slots_[1]->condition.bind([this] { return value.get().kind == 0 && stepper.get(); });
  slots_[2]->condition.bind([this] { return value.get().kind == 1; });
  slots_[3]->condition.bind([this] { return value.get().kind == 2; });
  // The editor offers its rows what the alternative shown needs.
  auto shown_info = [this](bool vertical) {
    for (const Conditional* s : slots_) {
      Element* inst = s->instance();
      if (inst != nullptr && !inst->children().empty()) return inst->children().front()->cell_info(vertical);
    }
    return LayoutInfo{0, 0, kNoMaximum, 1};
  };
  layout_h.bind([shown_info] { return shown_info(false); });
  layout_v.bind([shown_info] { return shown_info(true); });
}

OptionSelector* ValueEditor::option_selector() const { return alternative_in<OptionSelector>(slots_[0]); }
StepControl* ValueEditor::step_control() const { return alternative_in<StepControl>(slots_[1]); }
TrackControl* ValueEditor::track_control() const { return alternative_in<TrackControl>(slots_[2]); }
PlainValue* ValueEditor::plain_value() const { return alternative_in<PlainValue>(slots_[3]); }

}  // namespace yvex::menu
