/*
 * Drives a mounted FocusFrame or TouchTarget through its properties and the rig's pointer, then
 * reads back fill, bar, ids and click counts. The bar is a separate element that exists only in
 * some states, so `rig.update()` runs between a state change and the look at `bar()`. Ids and
 * labels are read straight after the set, with no update between.
 */
#include <gtest/gtest.h>

#include "base_widget_rig.hpp"
#include "yvex_menu/focus_frame.hpp"
#include "yvex_menu/menu_text.hpp"

using namespace yvex::menu;
using base_widget_rig::Rig;

TEST(FocusFrame, FillAndBarFollowTheState) {
  Rig rig;
  auto& f = rig.mount<FocusFrame>(rig.link());
  f.width.set(300);
  f.height.set(40);
  const Brush clear = solid(argb(0)), pressed = solid(rgb(0x3A2226)), lit = solid(rgb(0x2C181B));
  const Brush soft{Brush::Kind::Linear, argb(0x29CAC2D1), argb(0x0ACAC2D1)};
  // The fill and the bar are chosen separately. For the fill a press beats focus, and focus or
  // hover gives `lit`, with `soft` turning the hover fill into a gradient. Focus or `marked`
  // brings the bar, but `marked` alone leaves the fill clear and the bar's id empty.
  struct Case {
    bool focused, pressed, hovered, soft, marked;
    Brush fill;
    bool bar;
    const char* bar_id;
  };
  for (auto c : {Case{false, false, false, false, false, clear, false, ""},
                 Case{false, true, false, false, false, pressed, false, ""},
                 Case{true, true, false, true, false, pressed, true, "focus"},
                 Case{false, false, false, true, false, clear, false, ""},
                 Case{false, false, true, false, false, lit, false, ""},
                 Case{false, false, true, true, false, soft, false, ""},
                 Case{true, false, false, false, false, lit, true, "focus"},
                 Case{false, false, false, false, true, clear, true, ""},
                 Case{true, false, false, false, true, lit, true, "focus"}}) {
    f.focused.set(c.focused);
    f.pressed.set(c.pressed);
    f.hovered.set(c.hovered);
    f.soft_fill.set(c.soft);
    f.marked.set(c.marked);
    rig.update();
    EXPECT_EQ(f.brush.get(), c.fill) << c.focused << c.pressed << c.hovered << c.soft << c.marked;
    ASSERT_EQ(f.bar() != nullptr, c.bar);
    if (c.bar) {
      EXPECT_EQ(f.bar()->accessible_id.get(), c.bar_id);
    }
  }
  // The bar: 20 % down, 60 % high, 4 px wide, or 5 px for wide targets.
  RectElement* bar = f.bar();
  // With a height of 40 the bar starts at 0.2 × 40 = 8 and is 0.6 × 40 = 24 high.
  EXPECT_EQ(base_widget_rig::rect_of(*bar), (Rect{0, 8, 4, 24}));
  EXPECT_EQ(bar->brush.get(), solid(rgb(0xCAC2D1)));
  rig.style().wide_targets.set(true);
  f.x.set(-12);
  f.height.set(0);
  rig.update();
  EXPECT_EQ(base_widget_rig::rect_of(*f.bar()), (Rect{-12, 0, 5, 0}));
  // Toggling the focus makes and drops the bar each time.
  f.marked.set(false);
  // `marked` had to go first, since it holds a bar even without focus and `bar()` would never
  // become null here.
  for (int i = 0; i < 3; ++i) {
    f.focused.set(false);
    rig.update();
    EXPECT_EQ(f.bar(), nullptr);
    // Read while no bar exists, so the difference below counts what one focus change costs:
    // exactly one new element.
    auto made = counters().instance_creations;
    f.focused.set(true);
    EXPECT_TRUE(rig.update());
    EXPECT_EQ(counters().instance_creations, made + 1);
  }
}

TEST(FocusFrame, TouchTargetIdsAndLabels) {
  Rig rig;
  auto& t = rig.mount<TouchTarget>();
  struct Case {
    const char* key;
    const char* id;
  };
  for (auto c : {Case{"", "target|"}, Case{"item|7", "target|item|7"}, Case{"answer|keep", "target|answer|keep"}}) {
    t.key.set(c.key);
    EXPECT_EQ(t.accessible_id.get(), c.id);
    EXPECT_EQ(t.accessible_label.get(), c.key);
  }
  // Until now the label followed the key. An explicit label replaces that link, so the next key
  // change leaves "Resume" in place.
  t.accessible_label.set("Resume");
  t.key.set("item|1");
  EXPECT_EQ(t.accessible_label.get(), "Resume");
  EXPECT_EQ(t.accessible_role.get(), kRoleButton);
  EXPECT_TRUE(t.enabled.get());
}

TEST(FocusFrame, TouchTargetOverARowKeepsTheRowHovered) {
  Rig rig;
  // A row's own area below, the editor's target above it: both hovered, one click each.
  auto& row = rig.mount<TouchTarget>();
  row.width.set(300);
  row.height.set(40);
  int row_clicks = 0, target_clicks = 0;
  row.clicked.set_handler([&] { ++row_clicks; });
  auto& target = rig.mount<TouchTarget>();
  // The target covers x 200 to 300 of the row's 0 to 300: x 250 hits both, x 100 the row alone.
  target.x.set(200);
  target.width.set(100);
  target.height.set(40);
  target.clicked.set_handler([&] { ++target_clicks; });
  rig.update();
  rig.move(250, 20);
  EXPECT_TRUE(target.has_hover.get());
  EXPECT_TRUE(row.has_hover.get());
  rig.click(250, 20);
  EXPECT_EQ(target_clicks, 1);
  EXPECT_EQ(row_clicks, 0);
  rig.press(250, 20);
  EXPECT_TRUE(target.pressed.get());
  // Leaving the target before the release cancels its click, so the count stays at the 1 from the
  // full click above.
  rig.move(100, 20);
  rig.release(100, 20);
  EXPECT_EQ(target_clicks, 1);
}
