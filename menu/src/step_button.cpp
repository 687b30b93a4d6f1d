/*
 * Provides a step button, a plate with a triangle on it, and a track bar with a line, a fill and a
 * round knob. Geometry and colours are bindings on the style and on the highlighted and pressed
 * states. The track turns pointer positions into fractions and hands them to slide, but it does
 * not store them: fill and knob follow value alone. The move and pointer handlers share the
 * dragging flag, which lasts from the first long enough move until release or cancel.
 */
#include "yvex_menu/step_button.hpp"

#include <cmath>

#include "yvex_menu/menu_text.hpp"

namespace yvex::menu {

// The tip of each triangle gives its direction: 0 left, 1 right, 2 up, and any other value down.
// The strings are literals, so the returned pointer stays valid.
const char* triangle_path(std::int32_t direction) {
  switch (direction) {
    case 0: return "M9 0 L9 10 L1 5 Z";
    case 1: return "M1 0 L1 10 L9 5 Z";
    case 2: return "M0 9 L10 9 L5 1 Z";
    default: return "M0 1 L10 1 L5 9 Z";
  }
}

TriangleIcon::TriangleIcon() {
  width.set(14);
  height.set(14);
  stroked.set(false);
  // Fully transparent until the user of the icon binds a tint.
  tint.set(argb(0));
  commands.bind([this] { return std::string(triangle_path(direction.get())); });
  color.bind([this] { return tint.get(); });
}

StepButton::StepButton(ComponentLink link) : link_(std::move(link)) {
  enabled.set(true);
  accessible_role.set(kRoleButton);
  accessible_id.set("target|step");
  accessible_label.set("step");
  const MenuStyle& style = link_.shared->style;
  // Wide targets win over large metrics, so 120 applies even when both are set.
  button_width.bind([&style] {
    if (style.wide_targets.get()) return 120.0f;
    return style.large_metrics.get() ? style.target_size.get() : 40.0f;
  });
  // With wide targets a button 120 high gets a plate of 108, starting 6 down, while the button
  // keeps its full height.
  plate_height.bind([this, &style] { return available_height.get() - (style.wide_targets.get() ? 12.0f : 0.0f); });
  width.bind([this] { return button_width.get(); });
  height.bind([this] { return available_height.get(); });
  plate_ = &add<RectElement>();
  plate_->test_name = "step-plate";
  plate_->y.bind([&style] { return style.wide_targets.get() ? 6.0f : 0.0f; });
  plate_->width.bind([this] { return button_width.get(); });
  plate_->height.bind([this] { return plate_height.get(); });
  plate_->brush.bind([this, &style] {
    // Without large metrics only the triangle shows. A press lights the plate but not the icon,
    // which follows highlighted alone.
    if (!style.large_metrics.get()) return solid(argb(0));
    return solid(rgb(highlighted.get() || pressed.get() ? kPlateLit : kPlate));
  });
  icon_ = &plate_->add<TriangleIcon>();
  auto side = [&style] { return style.large_metrics.get() ? 26.0f : 14.0f; };
  icon_->width.bind(side);
  icon_->height.bind(side);
  // The position is relative to the plate, hence plate_height below: a width of 40 and a side of
  // 14 give x 13.
  icon_->x.bind([this, side] { return (button_width.get() - side()) * 0.5f; });
  icon_->y.bind([this, side] { return (plate_height.get() - side()) * 0.5f; });
  icon_->direction.bind([this] { return direction.get(); });
  icon_->tint.bind([this] { return rgb(highlighted.get() ? kLitText : kDimText); });
}

// Minimum and maximum are equal, so the stretch of 1 cannot widen the cell.
LayoutInfo StepButton::fixed_cell_h() const {
  float w = button_width.get();
  return {w, w, w, 1};
}

// Clamps to 0 … 1. fmin and fmax prefer a number over a NaN, so 0 / 0 on a track without width
// comes out as 1.
float track_fraction(float x, float width) {
  float q = x / width;
  q = std::fmin(q, 1.0f);
  return std::fmax(q, 0.0f);
}

TrackBar::TrackBar() {
  enabled.set(true);
  accessible_role.set(kRoleButton);
  // A fraction that is not a number draws as 0; one outside 0 … 1 draws where it says.
  auto f = [this] {
    float v = value.get().fraction;
    return std::isfinite(v) ? v : 0.0f;
  };
  auto r = [this] { return highlighted.get() ? 8.0f : 5.5f; };
  auto line_y = [this] { return finite_or_zero(height.get()) * 0.5f - 1.0f; };
  line_ = &add<RectElement>();
  line_->test_name = "track-line";
  line_->brush.set(solid(rgb(kTrackLine)));
  line_->y.bind(line_y);
  line_->width.bind([this] { return width.get(); });
  line_->height.set(2);
  fill_ = &add<RectElement>();
  fill_->test_name = "track-fill";
  fill_->brush.set(solid(rgb(kTrackFill)));
  fill_->y.bind(line_y);
  // The check wraps the product because an infinite width times a fraction of 0 is not a number.
  fill_->width.bind([this, f] { return finite_or_zero(width.get() * f()); });
  fill_->height.set(2);
  knob_ = &add<RectElement>();
  knob_->test_name = "track-knob";
  // Puts the knob's centre on the fraction: width 200, fraction 0.25 and radius 5.5 give 50 - 5.5
  // = 44.5. At 0 the knob overhangs the left end by its radius.
  knob_->x.bind([this, f, r] { return finite_or_zero(f() * width.get()) - r(); });
  knob_->y.bind([this, r] { return finite_or_zero(height.get()) * 0.5f - r(); });
  knob_->width.bind([r] { return 2 * r(); });
  knob_->height.bind([r] { return 2 * r(); });
  // The radius is half the side, which makes the square a circle.
  knob_->radius.bind(r);
  knob_->border_width.set(0);
  knob_->border_color.set(argb(0));
  knob_->brush.bind([this] { return solid(rgb(highlighted.get() ? kKnobLit : kKnob)); });

  clicked.set_handler([this] { slide(track_fraction(mouse_x.get(), width.get())); });
  moved.set_handler([this] {
    // The threshold keeps a slightly shaky press from becoming a drag. Once set, dragging stays on
    // even if the pointer returns near the press point, and the move that crosses the threshold
    // already reports a fraction.
    if (pressed.get() &&
        std::abs(static_cast<double>(mouse_x.get()) - static_cast<double>(pressed_x.get())) > kTrackDragThreshold) {
      dragging.set(true);
    }
    if (dragging.get()) slide(track_fraction(mouse_x.get(), width.get()));
  });
  pointer_event.set_handler([this](std::int32_t kind) {
    // Cancel must end the drag as well, or later moves without a press would go on sliding.
    if (kind == static_cast<std::int32_t>(PointerKind::Up) || kind == static_cast<std::int32_t>(PointerKind::Cancel)) {
      dragging.set(false);
    }
  });
}

}  // namespace yvex::menu
