/*
 * Picks a frame brush from its pressed, focused and hovered flags and adds a side bar that exists
 * only while the frame is focused or marked. Brush and bar follow bindings, so callers set flags
 * and leave colours and geometry alone. TouchTarget derives its accessible id and label from one
 * key.
 */
#include "yvex_menu/focus_frame.hpp"

#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

// Pressed wins over the other flags, and soft_fill matters only once the frame is focused or
// hovered.
Brush focus_frame_brush(bool pressed, bool focused, bool hovered, bool soft_fill) {
  if (pressed) return solid(rgb(kFramePressed));
  if (!focused && !hovered) return solid(argb(0));
  if (soft_fill) return {Brush::Kind::Linear, argb(kSoftFillFrom), argb(kSoftFillTo)};
  return solid(rgb(kFrameLit));
}

FocusFrame::FocusFrame(ComponentLink link) : link_(std::move(link)) {
  brush.bind([this] { return focus_frame_brush(pressed.get(), focused.get(), hovered.get(), soft_fill.get()); });
  bar_slot_ = &add<Conditional>([this](Element& inst) {
    auto& bar = inst.add<RectElement>();
    bar.test_name = "focus-bar";
    bar.brush.set(solid(rgb(kFocusBar)));
    bar.accessible_id.bind([this] { return std::string(focused.get() ? "focus" : ""); });
    // A 50 high frame puts the bar at y 10 with height 30.
    bar.y.bind([this] { return static_cast<float>(0.2 * static_cast<double>(finite_or_zero(height.get()))); });
    bar.height.bind([this] { return static_cast<float>(0.6 * static_cast<double>(finite_or_zero(height.get()))); });
    bar.width.bind([this] { return link_.shared->style.wide_targets.get() ? 5.0f : 4.0f; });
  });
  bar_slot_->condition.bind([this] { return focused.get() || marked.get(); });
}

// The cast relies on the bar being the first child the builder adds.
RectElement* FocusFrame::bar() const {
  Element* inst = bar_slot_->instance();
  if (inst == nullptr || inst->children().empty()) return nullptr;
  return static_cast<RectElement*>(inst->children().front().get());
}

TouchTarget::TouchTarget() {
  enabled.set(true);
  accessible_role.set(kRoleButton);
  accessible_id.bind([this] { return "target|" + key.get(); });
  accessible_label.bind([this] { return key.get(); });
}

}  // namespace yvex::menu
