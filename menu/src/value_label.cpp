#include "yvex_menu/value_label.hpp"

#include <algorithm>

#include "yvex_menu/step_button.hpp"

namespace yvex::menu {

void bind_instance_cell(Element& instance, const Element& child) {
  instance.layout_h.bind([&child] { return child.cell_info(false); });
  instance.layout_v.bind([&child] { return child.cell_info(true); });
}

namespace {

// The label's texts: plain sans, the label's height, never narrower than their full width.
void value_label_text(MenuText& t) {
  t.serif.set(false);
  t.outlined.set(false);
  t.cell_h.bind([&t] { return std::optional<LayoutInfo>(text_cell_h(t, 0)); });
  t.cell_v.bind([&t] { return std::optional<LayoutInfo>(text_cell_v(t)); });
}

}  // namespace

ValueLabel::ValueLabel(ComponentLink link) : link_(std::move(link)) {
  const MenuStyle& style = link_.shared->style;
  spacing.set(3);
  align.set(Align::End);
  number_ = &add<MenuText>(link_);
  number_->test_name = "value-number";
  value_label_text(*number_);
  number_->halign.set(HAlign::Right);
  number_->text.bind([this] { return value.get().text; });
  number_->color.bind([this] { return rgb(highlighted.get() ? kLitText : kValueText); });
  number_->size.bind([&style] {
    float s = style.ui_scale.get();
    return style.large_metrics.get() ? std::max(s * 10, 24.0f) : std::max(s * 13, 22.0f);
  });
  unit_slot_ = &add<Conditional>([this, &style](Element& inst) {
    auto& unit = inst.add<MenuText>(link_);
    unit.test_name = "value-unit";
    value_label_text(unit);
    unit.text.bind([this] { return value.get().suffix; });
    unit.color.set(rgb(kSecondaryText));
    unit.size.bind([&style] { return std::max(style.ui_scale.get() * (style.large_metrics.get() ? 8.0f : 11.0f), 16.0f); });
    unit.width.bind([&inst] { return inst.width.get(); });
    unit.height.bind([&inst] { return inst.height.get(); });
    bind_instance_cell(inst, unit);
  });
  unit_slot_->condition.bind([this] { return !value.get().suffix.empty(); });
}

MenuText* ValueLabel::unit() const {
  Element* inst = unit_slot_->instance();
  if (inst == nullptr || inst->children().empty()) return nullptr;
  return static_cast<MenuText*>(inst->children().front().get());
}

}  // namespace yvex::menu
