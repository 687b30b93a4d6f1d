/*
 * Tests the step button with its triangle icon, and the track bar that turns a pointer position
 * into a fraction. Widgets are mounted in a Rig, which supplies the style and plays pointer input;
 * style or property changes are followed by rig.update() before geometry is read. The button tests
 * cover sizes, colours and what counts as a click. The track tests go from the pure fraction
 * function to clicks and drags collected in a list of reports, and then to how a given fraction is
 * drawn.
 */
#include <gtest/gtest.h>

#include "base_widget_rig.hpp"
#include "yvex_menu/step_button.hpp"

using namespace yvex::menu;
using base_widget_rig::Rig;
using base_widget_rig::rect_of;

TEST(StepButton, TriangleDirections) {
  struct Case {
    std::int32_t direction;
    const char* path;
  };
  TriangleIcon icon;
  // The third point is the tip: x 1 points left, x 9 right, y 1 up and y 9 down. Directions other
  // than 0, 1 and 2 fall back to down, as −1 and 7 show.
  for (auto c : {Case{0, "M9 0 L9 10 L1 5 Z"}, Case{1, "M1 0 L1 10 L9 5 Z"}, Case{2, "M0 9 L10 9 L5 1 Z"},
                 Case{3, "M0 1 L10 1 L5 9 Z"}, Case{-1, "M0 1 L10 1 L5 9 Z"}, Case{7, "M0 1 L10 1 L5 9 Z"}}) {
    icon.direction.set(c.direction);
    EXPECT_EQ(icon.commands.get(), c.path) << c.direction;
  }
  EXPECT_EQ(icon.width.get(), 14);
  EXPECT_EQ(icon.height.get(), 14);
  EXPECT_FALSE(icon.stroked.get());
  // Without a tint it draws nothing.
  EXPECT_EQ(icon.color.get().a, 0);
}

TEST(StepButton, MetricsFollowTheStyle) {
  Rig rig;
  auto& b = rig.mount<StepButton>(rig.link());
  b.available_height.set(40);
  struct Case {
    bool wide, large;
    float scale;
    bool highlighted;
    Rect plate;
    float icon;
    Color plate_fill, tint;
  };
  const Color clear = argb(0), dim = rgb(0x6C6474), lit = rgb(0xFCFCFC);
  // Wide targets fix the plate at 120 px whatever the scale and take 6 px off its top and bottom
  // (40 − 12 = 28). Otherwise large metrics make it 48 × scale, so 96 at scale 2. Icon size and
  // plate fill depend on large metrics in both layouts.
  for (auto c : {Case{false, false, 1, false, {0, 0, 40, 40}, 14, clear, dim},
                 Case{false, false, 1, true, {0, 0, 40, 40}, 14, clear, lit},
                 Case{false, true, 1, false, {0, 0, 48, 40}, 26, rgb(0x221214), dim},
                 Case{false, true, 2, true, {0, 0, 96, 40}, 26, rgb(0x3A2226), lit},
                 Case{true, false, 1, false, {0, 6, 120, 28}, 14, clear, dim},
                 Case{true, true, 3, false, {0, 6, 120, 28}, 26, rgb(0x221214), dim}}) {
    rig.style().wide_targets.set(c.wide);
    rig.style().large_metrics.set(c.large);
    rig.style().ui_scale.set(c.scale);
    b.highlighted.set(c.highlighted);
    rig.update();
    EXPECT_EQ(rect_of(b.plate()), c.plate) << c.wide << c.large << c.scale;
    EXPECT_EQ(rect_of(b), (Rect{0, 0, c.plate.w, 40}));
    EXPECT_EQ(b.icon().width.get(), c.icon);
    Rect icon = rect_of(b.icon());
    EXPECT_EQ(icon.x, (c.plate.w - c.icon) / 2);
    EXPECT_EQ(icon.y, c.plate.y + (c.plate.h - c.icon) / 2);
    EXPECT_EQ(b.plate().brush.get(), solid(c.plate_fill));
    EXPECT_EQ(b.icon().color.get(), c.tint);
  }
  // The plate is not clamped: a 10 px button under wide targets has a −2 px plate.
  b.available_height.set(10);
  // Wide targets are still on from the last case, so this is 10 − 12.
  EXPECT_EQ(b.plate_height.get(), -2);
  EXPECT_EQ(b.accessible_id.get(), "target|step");
  EXPECT_EQ(b.accessible_label.get(), "step");
}

TEST(StepButton, APressThatLeavesLightsThePlateButClicksNothing) {
  Rig rig;
  // Large metrics give the plate a visible fill; with small ones it is clear even when
  // highlighted.
  rig.style().large_metrics.set(true);
  auto& b = rig.mount<StepButton>(rig.link());
  b.available_height.set(40);
  int clicks = 0;
  b.clicked.set_handler([&] { ++clicks; });
  rig.update();
  rig.move(20, 20);
  // No hover look.
  EXPECT_EQ(b.plate().brush.get(), solid(rgb(0x221214)));
  rig.press(20, 20);
  EXPECT_EQ(b.plate().brush.get(), solid(rgb(0x3A2226)));
  // The plate is 48 px wide, so x 200 is well outside it.
  rig.move(200, 20);
  rig.release(200, 20);
  EXPECT_EQ(b.plate().brush.get(), solid(rgb(0x221214)));
  EXPECT_EQ(clicks, 0);
  rig.click(20, 20);
  EXPECT_EQ(clicks, 1);
  // Only the primary button clicks.
  (void)rig.menu.window().dispatch(PointerPressed{20, 20, PointerButton::Secondary});
  (void)rig.menu.window().dispatch(PointerReleased{20, 20, PointerButton::Secondary});
  EXPECT_EQ(clicks, 1);
}

TEST(TrackBar, FractionOfAPointer) {
  struct Case {
    float x, width, fraction;
  };
  // With width 0 the results match a clamped division: 5 / 0 is infinite and gives 1, −5 / 0 gives
  // 0, and 0 / 0 is NaN, which counts as 1 just like a NaN position.
  for (auto c : {Case{0, 200, 0}, Case{100, 200, 0.5f}, Case{199, 200, 0.995f}, Case{-30, 200, 0}, Case{260, 200, 1},
                 Case{0, 0, 1}, Case{5, 0, 1}, Case{-5, 0, 0}, Case{std::nanf(""), 200, 1}}) {
    EXPECT_EQ(track_fraction(c.x, c.width), c.fraction) << c.x << " " << c.width;
  }
}

namespace {

// The bar covers window x 100 to 300, so a report is (x − 100) / 200. rig must stay declared
// before bar, which refers to a widget mounted in it.
struct TrackRig {
  Rig rig;
  TrackBar& bar;
  std::vector<float> reports;
  TrackRig() : bar(rig.mount<TrackBar>()) {
    bar.x.set(100);
    bar.width.set(200);
    bar.height.set(40);
    // The handler captures this, so a TrackRig has to stay where it was constructed.
    bar.slide.set_handler([this](float f) { reports.push_back(f); });
    rig.update();
  }
};

}  // namespace

TEST(TrackBar, ClicksAndDrags) {
  {
    TrackRig t;
    t.rig.click(100, 20);
    t.rig.click(200, 5);
    EXPECT_EQ(t.reports, (std::vector<float>{0, 0.5f}));
  }
  {
    // An 8 px wiggle is no drag: one report at release inside, none outside.
    TrackRig t;
    t.rig.press(150, 20);
    t.rig.move(158, 20);
    // Exactly 8 px to the left and 10 px down: vertical travel does not start a drag either.
    t.rig.move(142, 30);
    EXPECT_FALSE(t.bar.dragging.get());
    // (144 − 100) / 200 = 0.22, taken from the release point and not from the press.
    t.rig.release(144, 20);
    EXPECT_EQ(t.reports, (std::vector<float>{0.22f}));
    t.rig.press(150, 20);
    t.rig.move(156, 20);
    // y 60 is below the 40 px high bar, so the release counts as outside.
    t.rig.release(150, 60);
    EXPECT_EQ(t.reports.size(), 1u);
  }
  {
    // Past 8 px every move reports, past the ends 0 and 1; a release outside adds nothing.
    TrackRig t;
    t.rig.press(150, 20);
    t.rig.move(159, 20);
    EXPECT_TRUE(t.bar.dragging.get());
    t.rig.move(40, 25);
    // Far outside the bar on both axes, yet the drag goes on: 300 / 200 = 1.5 is reported as 1.
    t.rig.move(400, 90);
    t.rig.release(400, 90);
    EXPECT_EQ(t.reports, (std::vector<float>{0.295f, 0, 1}));
    EXPECT_FALSE(t.bar.dragging.get());
  }
  {
    // An exit cancels the drag; the next move reports nothing.
    TrackRig t;
    t.rig.press(150, 20);
    t.rig.move(170, 20);
    t.rig.exit();
    EXPECT_FALSE(t.bar.dragging.get());
    // The button was never released, but the press is over for the bar: neither this move nor the
    // release inside it reports.
    t.rig.move(190, 20);
    t.rig.release(190, 20);
    EXPECT_EQ(t.reports, (std::vector<float>{0.35f}));
  }
}

TEST(TrackBar, FillAndKnobDrawTheFractionUnclamped) {
  TrackRig t;
  MenuEntry v;
  struct Case {
    float fraction;
    bool highlighted;
    float fill_w, knob_x, knob_d;
    Color knob;
  };
  // The fill is fraction × 200 and the knob is centred on its end: 50 − 11 / 2 = 44.5, or 50 − 16
  // / 2 = 42 when highlighted. Values past the ends are drawn there, 1.5 giving a 300 px fill,
  // while NaN draws as 0.
  for (auto c : {Case{0.25f, false, 50, 44.5f, 11, rgb(0xC4BCCB)}, Case{0.25f, true, 50, 42, 16, rgb(0xCAC2D1)},
                 Case{1.5f, false, 300, 294.5f, 11, rgb(0xC4BCCB)}, Case{-0.5f, false, -100, -105.5f, 11, rgb(0xC4BCCB)},
                 Case{std::nanf(""), false, 0, -5.5f, 11, rgb(0xC4BCCB)}}) {
    v.fraction = c.fraction;
    t.bar.value.set(v);
    t.bar.highlighted.set(c.highlighted);
    t.rig.update();
    EXPECT_EQ(t.bar.fill().width.get(), c.fill_w) << c.fraction;
    Rect knob = rect_of(t.bar.knob());
    // The expected rectangle is in window coordinates, hence the bar's own x of 100 and its middle
    // at y 20.
    EXPECT_EQ(knob, (Rect{100 + c.knob_x, 20 - c.knob_d / 2, c.knob_d, c.knob_d})) << c.fraction;
    EXPECT_EQ(t.bar.knob().radius.get(), c.knob_d / 2);
    EXPECT_EQ(t.bar.knob().brush.get(), solid(c.knob));
    EXPECT_EQ(rect_of(t.bar.line()), (Rect{100, 19, 200, 2}));
  }
}
