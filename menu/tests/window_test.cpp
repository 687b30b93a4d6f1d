/*
 * Drives a whole `Window` without a screen and checks its input handling, its update pass and the
 * lookups that tests use. Events go in through `dispatch`, which hit-tests the tree, keeps the
 * pressed area and refuses bad values. `update` then makes or drops the instances of conditionals
 * and repeaters, lays elements out, clamps scroll areas and says whether anything changed.
 * Properties tie the two together: a write reaches the next pass through bindings and links. Many
 * tests take a copy of the global counters first and compare afterwards, so they check the work
 * done as well as the result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/inspect.hpp"
#include "yvex_menu/window.hpp"

using namespace yvex::menu;

namespace {

// A 640 × 480 window at scale 1, so event positions equal logical positions. The stub is declared
// before the window because the window is built with its address and must be destroyed first.
struct WindowTestRig {
  StubMetrics stub{0.5f};
  Window w{&stub};
  WindowTestRig() { EXPECT_TRUE(w.set_size(640, 480, 1).ok()); }
};

// Adds a touch area with a fixed rectangle, relative to its parent, which owns it. Without a
// `clicked` handler the area acts as a blocker, so tests that want hover to pass through set one.
// Call order matters, since later siblings lie on top.
TouchArea& window_test_area(Element& parent, float x, float y, float wd, float h) {
  auto& a = parent.add<TouchArea>();
  a.x.set(x);
  a.y.set(y);
  a.width.set(wd);
  a.height.set(h);
  return a;
}

}  // namespace

TEST(MenuWindow, PointerScriptsPressClickAndCancel) {
  struct Step {
    WindowEvent e;
  };
  // The counts come from the codes given to `pointer_event`: 0 for down, 1 for up, 2 for cancel. A
  // finished press ends in either an up or a cancel. A release outside still sends the up to the
  // pressed area but makes no click.
  struct Case {
    const char* what;
    std::vector<WindowEvent> script;
    int clicks, downs, ups, cancels;
    bool pressed_after;
  };
  const Case cases[] = {
      {"press and release inside", {PointerPressed{10, 10}, PointerReleased{12, 12}}, 1, 1, 1, 0, false},
      {"release outside", {PointerPressed{10, 10}, PointerMoved{200, 200}, PointerReleased{200, 200}}, 0, 1, 1, 0, false},
      {"exit during the press", {PointerPressed{10, 10}, PointerExited{}, PointerReleased{10, 10}}, 0, 1, 0, 1, false},
      {"right button presses nothing",
       {PointerPressed{10, 10, PointerButton::Secondary}, PointerReleased{10, 10, PointerButton::Secondary}}, 0, 0, 0, 0,
       false},
      {"held", {PointerPressed{10, 10}}, 0, 1, 0, 0, true},
  };
  for (const auto& c : cases) {
    // A new window for each script, so that a press left open, as in "held", does not reach the
    // next case.
    WindowTestRig rig;
    auto& a = window_test_area(rig.w.root(), 0, 0, 50, 50);
    int clicks = 0, counts[4] = {};
    a.clicked.set_handler([&] { ++clicks; });
    a.pointer_event.set_handler([&](std::int32_t k) { ++counts[k]; });
    for (const auto& e : c.script) ASSERT_TRUE(rig.w.dispatch(e).ok());
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(counts[0], c.downs) << c.what;
    EXPECT_EQ(counts[1], c.ups) << c.what;
    EXPECT_EQ(counts[2], c.cancels) << c.what;
    EXPECT_EQ(a.pressed.get(), c.pressed_after) << c.what;
  }
}

TEST(MenuWindow, AGrabKeepsMovesComingPastTheEnd) {
  WindowTestRig rig;
  auto& a = window_test_area(rig.w.root(), 10, 10, 50, 50);
  int moves = 0;
  a.moved.set_handler([&] { ++moves; });
  ASSERT_TRUE(rig.w.dispatch(PointerPressed{20, 20}).ok());
  // Pointer positions are given relative to the area: 20 − 10 = 10.
  EXPECT_EQ(a.pressed_x.get(), 10);
  // The area ends at x = 60, so both moves are outside it and arrive only because the press holds
  // the pointer. The last position is 400 − 10 = 390.
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{300, 20}).ok());
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{400, 20}).ok());
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(a.mouse_x.get(), 390);
  // A NaN coordinate is refused with an error instead of being hit-tested.
  EXPECT_FALSE(rig.w.dispatch(PointerMoved{NAN, 0}).ok());
}

TEST(MenuWindow, HoverPassesThroughHandledAreasAndStopsAtABlocker) {
  WindowTestRig rig;
  auto& row = window_test_area(rig.w.root(), 0, 0, 200, 40);
  row.clicked.set_handler([] {});
  auto& button = window_test_area(rig.w.root(), 150, 0, 50, 40);  // drawn later: on top
  button.clicked.set_handler([] {});
  auto& blocker = window_test_area(rig.w.root(), 0, 100, 200, 100);
  auto& under = window_test_area(rig.w.root(), 0, 100, 200, 100);
  under.clicked.set_handler([] {});
  // Move the blocker above the handled area: children drawn in order, so swap by adding again.
  auto& top_blocker = window_test_area(rig.w.root(), 0, 100, 200, 100);
  (void)blocker;
  // The point lies in both the row and the button. Both have a handler, so hover goes on from the
  // button to the row beneath it.
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{160, 10}).ok());
  EXPECT_TRUE(row.has_hover.get());  // a row keeps hover over its own button
  EXPECT_TRUE(button.has_hover.get());
  int under_clicks = 0;
  under.clicked.set_handler([&] { ++under_clicks; });
  // Here the topmost area has no handler. It takes the hover itself and stops it from reaching the
  // handled area beneath.
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{50, 150}).ok());
  EXPECT_FALSE(row.has_hover.get());
  EXPECT_TRUE(top_blocker.has_hover.get());
  EXPECT_FALSE(under.has_hover.get());
  ASSERT_TRUE(rig.w.dispatch(PointerPressed{50, 150}).ok());
  ASSERT_TRUE(rig.w.dispatch(PointerReleased{50, 150}).ok());
  EXPECT_EQ(under_clicks, 0);  // the blocker swallowed the press
}

TEST(MenuWindow, HiddenAndZeroClippedAreasAreNeverHit) {
  WindowTestRig rig;
  // The clip is given no size, so nothing inside it can be hit, although its child is 50 × 50.
  auto& clip = rig.w.root().add<ClipElement>();
  auto& in_clip = window_test_area(clip, 0, 0, 50, 50);
  auto& hidden = window_test_area(rig.w.root(), 100, 0, 50, 50);
  hidden.visible.set(false);
  for (auto* a : {&in_clip, &hidden}) a->clicked.set_handler([] {});
  // One press for each area: 10 is inside the clipped one and 110 inside the hidden one.
  for (float x : {10.0f, 110.0f}) {
    ASSERT_TRUE(rig.w.dispatch(PointerPressed{x, 10}).ok());
    ASSERT_TRUE(rig.w.dispatch(PointerReleased{x, 10}).ok());
  }
  EXPECT_FALSE(in_clip.has_hover.get());
  EXPECT_FALSE(hidden.has_hover.get());
  EXPECT_EQ(rig.w.pressed_area(), nullptr);
  // The zero-size clip still lays out its children.
  EXPECT_EQ(window_rect(in_clip), (Rect{0, 0, 50, 50}));
}

TEST(MenuWindow, ARowCreatedUnderARestingPointerIsHoveredAfterThePass) {
  WindowTestRig rig;
  // The callback builds the content, and it runs in an update pass that finds the condition true,
  // not when the conditional is added.
  auto& cond = rig.w.root().add<Conditional>([](Element& inst) {
    auto& a = window_test_area(inst, 0, 0, 100, 100);
    a.test_name = "late";
    a.clicked.set_handler([] {});
  });
  // The pointer comes to rest before the area exists, and no further move is sent. Hover must
  // therefore come from a new hit test after the pass has made the area.
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{10, 10}).ok());
  cond.condition.set(true);
  EXPECT_TRUE(rig.w.update());
  ASSERT_NE(cond.instance(), nullptr);
  auto& a = static_cast<TouchArea&>(*cond.instance()->children()[0]);
  EXPECT_TRUE(a.has_hover.get());
  EXPECT_FALSE(rig.w.update());  // nothing changed since
  // Conditions are read at pass time: on and off between passes creates nothing.
  auto created = counters().instance_creations;
  cond.condition.set(false);
  cond.condition.set(true);
  rig.w.update();
  // The pass found the condition true, as before, so the existing instance was kept.
  EXPECT_EQ(counters().instance_creations, created);
}

namespace {
struct WindowTestRow {
  std::string label;
  bool operator==(const WindowTestRow&) const = default;
};
}  // namespace

TEST(MenuWindow, RepeatersRefreshRowsInPlaceAndRebuildForAnotherModel) {
  WindowTestRig rig;
  auto& col = rig.w.root().add<VBox>();
  col.width.set(200);
  col.height.set(400);
  col.align.set(Align::Start);
  auto& rep = col.add<Repeater<WindowTestRow>>([](RowInstance<WindowTestRow>& inst) {
    auto& t = inst.add<TextElement>();
    // The text is bound to the row's data, so a changed row reaches the existing element without a
    // new instance.
    t.text.bind([&inst] { return inst.data.get().label; });
    t.size.set(10);
    // The values are minimum, preferred, maximum and stretch. A fixed height of 20 puts the rows
    // at 0, 20 and 40.
    inst.layout_v.set({20, 20, 20, 0});
  });
  auto model = std::make_shared<ListModel<WindowTestRow>>(std::vector<WindowTestRow>{{"a"}, {"b"}});
  rep.model.set(model);
  auto created = counters().instance_creations;
  rig.w.update();
  EXPECT_EQ(counters().instance_creations - created, 2u);
  ASSERT_EQ(col.cells().size(), 2u);
  EXPECT_EQ(col.cells()[1]->y.get(), 20);
  // Kept to compare addresses later, which shows that the row was refreshed and not replaced by an
  // equal one.
  Element* first = col.cells()[0];
  created = counters().instance_creations;
  model->set_row(0, {"changed"});
  model->append({"c"});
  rig.w.update();
  // The changed row needs no new instance, so the one counted here is for the appended row.
  EXPECT_EQ(counters().instance_creations - created, 1u);
  EXPECT_EQ(col.cells()[0], first);  // refreshed in place
  EXPECT_EQ(static_cast<TextElement&>(*first->children()[0]).text.get(), "changed");
  EXPECT_EQ(col.cells()[2]->y.get(), 40);
  // Equal rows in a new model object: every instance is built again.
  created = counters().instance_creations;
  // The rows have equal contents, but the model is another object. Its identity decides, so three
  // instances are made.
  rep.model.set(std::make_shared<ListModel<WindowTestRow>>(std::vector<WindowTestRow>{{"changed"}, {"b"}, {"c"}}));
  rig.w.update();
  EXPECT_EQ(counters().instance_creations - created, 3u);
  EXPECT_EQ(col.cells()[2]->y.get(), 40);  // the new instances are laid out where the old ones were
  EXPECT_EQ(col.cells()[2]->width.get(), 200);
  model->remove_last(2);  // the old model no longer reaches the repeater
  // Taking two rows from the replaced model must leave the three instances alone, since the
  // repeater now watches the new one.
  EXPECT_EQ(rep.instance_count(), 3);
}

TEST(MenuWindow, UnchangedFramesDoNoWork) {
  WindowTestRig rig;
  auto& col = rig.w.root().add<VBox>();
  col.width.bind([&] { return rig.w.root().width.get(); });
  for (int i = 0; i < 50; ++i) {
    auto& t = col.add<TextElement>();
    t.text.set("row " + std::to_string(i));
    t.wrap.set(Wrap::Word);
  }
  rig.w.update();
  // A copy, not a reference, so it keeps the old numbers while the counters go on.
  auto c0 = counters();
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(rig.w.update());
  EXPECT_EQ(counters().binding_evaluations, c0.binding_evaluations);
  EXPECT_EQ(counters().text_measurements, c0.text_measurements);
  // One row's text changes: only that row is measured again.
  static_cast<TextElement&>(*col.children()[7]).text.set("row seven, longer");
  EXPECT_TRUE(rig.w.update());
  // One changed text may be measured a few times for different queries. Measuring the 50 rows
  // again would go far past the limit of 3.
  EXPECT_LE(counters().text_measurements - c0.text_measurements, 3u);
}

TEST(MenuWindow, AWrappedLabelMakesItsRowTallerInAHeightForWidthQuery) {
  WindowTestRig rig;
  auto& row = rig.w.root().add<HBox>();
  row.padding.set({2, 1, 0, 1});
  auto& label = row.add<TextElement>();
  label.text.set("aaaa bbbb cccc");
  label.size.set(10);
  label.wrap.set(Wrap::Word);
  auto& knob = row.add<RectElement>();
  knob.layout_h.set({20, 20, 20, 0});
  knob.layout_v.set({10, 10, 10, 0});
  row.width.set(200);
  row.height.set(50);
  rig.w.update();
  auto solves = counters().layout_solves;
  // The text gets 200 − 2 − 20 = 178 px and needs 14 × 5 = 70, so it stays on one line: 10 + 1 + 1
  // of padding = 12.
  EXPECT_EQ(row.height_for_width(200), 12);
  // 52 − 2 of padding − 20 for the knob leaves 30 px. Two words with a space need 45, so each word
  // gets its own line: 3 × 10 + 2 = 32.
  EXPECT_EQ(row.height_for_width(52), 32);  // 30 px of text: three lines
  EXPECT_EQ(counters().layout_solves, solves);  // the bound layout was not touched
  EXPECT_EQ(label.x.get(), 2);                  // padding left 2
  EXPECT_EQ(knob.x.get() + knob.width.get(), 200);  // padding right 0
}

TEST(MenuWindow, ScrollAreasClampWheelAndDragAndFollowOutsideWrites) {
  WindowTestRig rig;
  auto& s = rig.w.root().add<ScrollArea>();
  s.width.set(100);
  s.height.set(100);
  Property<float> global{0};
  // The link works both ways: scrolling writes `global`, and a write to `global` moves the
  // content.
  s.viewport_y.link(global);
  std::vector<TouchArea*> rows;
  for (int i = 0; i < 10; ++i) {
    auto& r = s.content().add<TouchArea>();
    r.layout_v.set({30, 30, 30, 0});
    r.clicked.set_handler([] {});
    rows.push_back(&r);
  }
  rig.w.update();
  // Ten rows of 30 make 300 px in a 100 px area, which leaves 200 to scroll. `viewport_y` runs
  // from 0 at the start down to −200 at the end.
  EXPECT_EQ(s.max_scroll_y(), 200);
  ASSERT_TRUE(rig.w.dispatch(PointerScrolled{50, 50, 0, 40}).ok());
  EXPECT_EQ(s.viewport_y.get(), 0);  // clamped at the start
  ASSERT_TRUE(rig.w.dispatch(PointerScrolled{50, 50, 0, -500}).ok());
  EXPECT_EQ(global.get(), -200);  // at the end, through the link
  // An outside write moves the content.
  global.set(-30);
  rig.w.update();
  // Row 1 starts at 30 in the content, and 30 − 30 = 0.
  EXPECT_EQ(window_rect(*rows[1]).y, 0);
  // In touch mode a vertical drag over a row scrolls and gives no click.
  s.drag_enabled.set(true);
  int clicks = 0;
  rows[2]->clicked.set_handler([&] { ++clicks; });
  // With the viewport at −30, window y 40 is 70 in the content, inside row 2 at 60–90. The row
  // takes the press first and loses it when the vertical drag starts.
  ASSERT_TRUE(rig.w.dispatch(PointerPressed{50, 40}).ok());
  EXPECT_TRUE(rows[2]->pressed.get());
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{50, 20}).ok());
  ASSERT_TRUE(rig.w.dispatch(PointerReleased{50, 20}).ok());
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(rows[2]->pressed.get());
  // The drag went up by 20, from −30 to −50.
  EXPECT_EQ(global.get(), -50);
  // A horizontal drag stays with the row.
  ASSERT_TRUE(rig.w.dispatch(PointerPressed{50, 40}).ok());
  // 40 px sideways against 2 px down counts as horizontal, so the scroll area does not take the
  // press from the row.
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{90, 42}).ok());
  EXPECT_NE(rig.w.pressed_area(), nullptr);
  ASSERT_TRUE(rig.w.dispatch(PointerReleased{60, 40}).ok());
  // Content shrinking under the viewport clamps it.
  s.content().clear_children();
  rig.w.update();
  // With no content there is nothing to scroll, so the clamp brings the value back to 0 and the
  // link carries it outside.
  EXPECT_EQ(global.get(), 0);
}

TEST(MenuWindow, ADroppedInstanceIsNeutralAndRunsNoBinding) {
  WindowTestRig rig;
  auto& cond = rig.w.root().add<Conditional>([](Element& inst) {
    auto& t = inst.add<TextElement>();
    t.text.set("x");
  });
  cond.condition.set(true);
  rig.w.update();
  // A weak handle does not keep the instance alive. It is taken while the instance exists, to be
  // read after the drop.
  std::weak_ptr<Element*> link = cond.instance()->weak();
  int forgotten = 0;
  rig.w.set_element_forgetter([&](const Element&) { ++forgotten; });
  auto evals = counters().binding_evaluations;
  cond.condition.set(false);
  rig.w.update();
  // The forgetter is called for the instance and for the text inside it, which makes two.
  EXPECT_EQ(forgotten, 2);
  // Reading through a dead handle does not run the function on the element. It gives the neutral
  // value of the type: 0 for a number, an empty string for text.
  EXPECT_EQ(read_through<float>(link, [](Element& e) { return e.width.get(); }), 0);
  EXPECT_EQ(read_through<std::string>(link, [](Element& e) { return e.accessible_id.get(); }), "");
  EXPECT_LT(counters().binding_evaluations - evals, 10u);
}

TEST(MenuWindow, APlatformIsInstalledOnceAndRunsZeroDelayTimers) {
  struct TestClock final : Platform {
    yvex::Result<std::unique_ptr<WindowAdapter>, PlatformError> create_window_adapter() override {
      return yvex::err(PlatformError{PlatformError::Kind::AdapterFailed, "test"});
    }
    // The clock stands still at 5 ms, so a timer without a delay is due at 5 and can be run at
    // once, with no waiting.
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds{5}; }
  };
  // The platform is shared by the whole process, so one installed earlier would make the first
  // install fail. It is removed again at the end for the tests that follow.
  uninstall_platform_for_test();
  ASSERT_TRUE(install_platform(std::make_unique<TestClock>()).ok());
  auto again = install_platform(std::make_unique<TestClock>());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, PlatformError::Kind::AlreadyInstalled);
  int ran = 0;
  start_single_shot([&] { ++ran; });
  EXPECT_EQ(next_timer_due(), std::chrono::milliseconds{5});
  EXPECT_EQ(run_due_timers(), 1u);
  EXPECT_EQ(ran, 1);
  // A single-shot timer is gone after its run.
  EXPECT_FALSE(next_timer_due().has_value());
  EXPECT_FALSE(animation_running());
  uninstall_platform_for_test();
}

TEST(MenuWindow, TestsFindElementsByIdAndNameAndReadTheirLook) {
  WindowTestRig rig;
  auto& group = rig.w.root().add<Element>();
  group.opacity.set(0.5f);
  group.x.set(10);
  auto& t = group.add<TextElement>();
  Property<float> shown_size{13.5f};
  t.size.bind([&] { return shown_size.get(); });
  t.text.set("hello");
  t.test_name = "greeting";
  // Ids are bindable values, as the measured texts publish them.
  t.accessible_id.bind([&] { return "t|n|" + format_number(t.size.get()); });
  EXPECT_EQ(find_by_id(rig.w.root(), "t|n|13.5"), &t);
  shown_size.set(14);
  EXPECT_EQ(find_by_id(rig.w.root(), "t|n|14"), &t);
  EXPECT_EQ(find_by_name(rig.w.root(), "greeting"), &t);
  EXPECT_EQ(find_by_name(rig.w.root(), "nothing"), nullptr);
  // `look` gives the values as they appear in the window: the x and the opacity here come from the
  // group, since the text sets neither itself.
  auto l = look(t);
  EXPECT_EQ(l.rect.x, 10);
  EXPECT_EQ(l.opacity, 0.5f);
  EXPECT_TRUE(l.shown);
  EXPECT_EQ(l.text, "hello");
  EXPECT_EQ(l.size, 14.0f);
  EXPECT_EQ(l.info_h.preferred, 35);  // 5 characters × 0.5 × 14, rounded up
  group.visible.set(false);
  // Hiding the parent is enough; the text's own flag is not touched.
  EXPECT_FALSE(look(t).shown);
}

TEST(MenuWindow, DeepTreesAndLargeModelsCostTimeNotACrash) {
  // Far deeper than any screen nests, within what the recursive passes take on one stack.
  WindowTestRig rig;
  Element* at = &rig.w.root();
  for (int i = 0; i < 1000; ++i) {
    auto& box = at->add<VBox>();
    at = &box;
  }
  auto& leaf = at->add<TextElement>();
  std::string words;
  for (int i = 0; i < 1000; ++i) words += "word ";
  leaf.text.set(words);
  leaf.wrap.set(Wrap::Word);
  // The width is set on the outermost box alone and has to pass through 1000 levels to reach the
  // leaf.
  rig.w.root().children()[0]->width.set(300);
  rig.w.update();
  EXPECT_EQ(window_rect(leaf).w, 300);
  EXPECT_GT(leaf.height.get(), 1000);  // wrapped into many lines
  // Sends a hit test through the same deep tree, since it has to walk the nesting too.
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{5, 5}).ok());
  auto& rep = rig.w.root().add<Repeater<int>>([](RowInstance<int>& inst) { inst.layout_v.set({1, 1, 1, 0}); });
  rep.model.set(std::make_shared<ListModel<int>>(std::vector<int>(20000, 1)));
  rig.w.update();
  EXPECT_EQ(rep.instance_count(), 20000);
}

TEST(MenuWindow, AResizeOrAWheelScrollHitsTheRestingPointerAgain) {
  WindowTestRig rig;
  auto& a = rig.w.root().add<TouchArea>();
  // Half the window is 320 px at first, so the pointer at 400 is outside the area.
  a.width.bind([&] { return rig.w.root().width.get() / 2; });
  a.height.set(100);
  a.clicked.set_handler([] {});
  ASSERT_TRUE(rig.w.dispatch(PointerMoved{400, 50}).ok());
  EXPECT_FALSE(a.has_hover.get());
  ASSERT_TRUE(rig.w.dispatch(Resized{1000, 480, 1}).ok());  // the area now reaches 500
  // Neither a pointer move nor an `update` call comes in between, so `dispatch` itself must bring
  // the layout up to date and hit-test the resting pointer again.
  EXPECT_TRUE(a.has_hover.get());
  EXPECT_FALSE(rig.w.dispatch(Resized{1000, 480, 0}).ok());  // a scale of 0 is refused
  // The refused event leaves the old scale in place.
  EXPECT_EQ(rig.w.scale(), 1);
}

namespace {
// Counts the update pass's calls; with `again` it asks for the next pass on each.
class WindowTestCounted final : public Element {
 public:
  int calls = 0;
  bool again = false;
  // Returns false to report that no child changed. A visit asked for here belongs to the next
  // pass, not the current one; otherwise the count would rise by more than one per update.
  bool update_children() override {
    ++calls;
    if (again) request_update_visit();
    return false;
  }
};
}  // namespace

TEST(MenuWindow, ThePassVisitsNewElementsAndThoseThatAskOnly) {
  WindowTestRig rig;
  auto& quiet = rig.w.root().add<Element>().add<WindowTestCounted>();
  auto& eager = rig.w.root().add<WindowTestCounted>();
  eager.again = true;
  rig.w.update();
  // A new element gets one visit without asking, even below a plain element that has no step of
  // its own.
  EXPECT_EQ(quiet.calls, 1);
  EXPECT_EQ(eager.calls, 1);
  rig.w.update();
  rig.w.update();
  EXPECT_EQ(quiet.calls, 1);  // new once, never asked since
  EXPECT_EQ(eager.calls, 3);
  quiet.request_update_visit();
  rig.w.update();
  EXPECT_EQ(quiet.calls, 2);
  // A part built apart: its conditional two levels down, already on, is reached once the part is
  // in the tree, and the instance's own conditional makes its instance in the same pass.
  auto part = std::make_unique<Element>();
  auto& outer = part->add<Element>().add<Conditional>([](Element& inst) {
    auto& inner = inst.add<Conditional>([](Element& deeper) { deeper.add<RectElement>().test_name = "innermost"; });
    inner.condition.set(true);
  });
  outer.condition.set(true);
  rig.w.update();
  EXPECT_EQ(outer.instance(), nullptr);  // not in the window yet
  // Moving the part hands over its ownership, but its elements stay where they are in memory, so
  // `outer` remains a valid reference.
  rig.w.root().adopt(std::move(part));
  rig.w.update();
  ASSERT_NE(outer.instance(), nullptr);
  EXPECT_NE(find_by_name(rig.w.root(), "innermost"), nullptr);
  // New elements elsewhere in the tree do not cause a visit to an old element that asked for none.
  EXPECT_EQ(quiet.calls, 2);
  // A child list changed from outside: the parent's step sees it at the next pass.
  outer.clear_children();
  rig.w.update();
  // The condition is still true, so the next visit finds the instance missing and makes a new one.
  EXPECT_NE(outer.instance(), nullptr);
  EXPECT_EQ(quiet.calls, 2);
}

TEST(MenuWindow, AConditionReachesThePassHoweverItChanges) {
  // Each way of changing the condition between passes: the pass must see it.
  struct Case {
    // `attach` ties the condition to the two outside properties in one of several ways, and
    // `written` tells the loop which property to change.
    const char* what;
    std::function<void(Conditional&, Property<bool>& outside, Property<bool>& middle)> attach;
    bool written;  // the condition itself is written, else `outside`
  };
  const Case cases[] = {
      {"written", [](Conditional&, Property<bool>&, Property<bool>&) {}, true},
      {"bound", [](Conditional& c, Property<bool>& o, Property<bool>&) { c.condition.bind([&o] { return o.get(); }); },
       false},
      {"bound through another binding",
       [](Conditional& c, Property<bool>& o, Property<bool>& m) {
         // The change must travel through two bindings before it reaches the condition.
         m.bind([&o] { return o.get(); });
         c.condition.bind([&m] { return m.get(); });
       },
       false},
      {"linked", [](Conditional& c, Property<bool>& o, Property<bool>&) { c.condition.link(o); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WindowTestRig rig;
    Property<bool> outside{false}, middle{false};
    auto& cond = rig.w.root().add<Element>().add<Conditional>([](Element& inst) { inst.add<RectElement>(); });
    k.attach(cond, outside, middle);
    // The first pass uses up the visit a new element gets anyway. Later passes reach the
    // conditional only if the change itself asks for a visit.
    rig.w.update();
    EXPECT_EQ(cond.instance(), nullptr);
    // Going on, off and on again shows that the watching survives its first change.
    for (bool on : {true, false, true}) {
      (k.written ? cond.condition : outside).set(on);
      rig.w.update();
      EXPECT_EQ(cond.instance() != nullptr, on);
    }
  }
}

TEST(MenuWindow, ElementsDroppedWithVisitsPendingLeaveNothingBehind) {
  WindowTestRig rig;
  Property<bool> inner_on{false};
  Property<float> wide{100};
  auto& holder = rig.w.root().add<Conditional>([&](Element& inst) {
    auto& box = inst.add<HBox>();
    box.width.bind([&] { return wide.get(); });
    box.height.set(20);
    box.add<RectElement>().test_name = "cell";
    auto& inner = box.add<Conditional>([](Element& i) { i.add<RectElement>(); });
    inner.condition.bind([&] { return inner_on.get(); });
    auto& s = box.add<ScrollArea>();
    s.viewport_y.bind([&] { return -wide.get(); });
  });
  holder.condition.set(true);
  rig.w.update();
  // The cell and the scroll area share the box's width equally, and the inner conditional has no
  // instance yet: 100 / 2 = 50.
  EXPECT_EQ(find_by_name(rig.w.root(), "cell")->width.get(), 50);
  // The box, its conditional and its scroll area ask for visits; then they go before the pass.
  wide.set(200);
  inner_on.set(true);
  // Comes after the two writes on purpose: the visits they asked for are still waiting when the
  // next pass drops their elements.
  holder.condition.set(false);
  rig.w.update();
  EXPECT_EQ(holder.instance(), nullptr);
  // What they watched outlives them: its changes reach nothing.
  wide.set(300);
  inner_on.set(false);
  rig.w.update();
  holder.condition.set(true);
  rig.w.update();
  // The new instance is built from the present values, so the cell gets half of the 300 written in
  // the meantime.
  EXPECT_EQ(find_by_name(rig.w.root(), "cell")->width.get(), 150);
}

TEST(MenuWindow, AScrollAreaClampsWhicheverOfItsInputsChanged) {
  struct Case {
    const char* what;
    std::function<void(ScrollArea&, Property<float>& global, std::vector<Element*>& rows)> change;
    float viewport;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The range is the content height less the area height: growing to 250 leaves 300 − 250 = 50,
  // and losing a 30 px row leaves 270 − 100 = 170. NaN cannot be clamped by comparison, so it has
  // to end at 0 explicitly.
  const Case cases[] = {
      {"the area grows", [](ScrollArea& s, Property<float>&, std::vector<Element*>&) { s.height.set(250); }, -50},
      {"a row shrinks",
       [](ScrollArea&, Property<float>&, std::vector<Element*>& rows) { rows.back()->layout_v.set({0, 0, 0, 0}); }, -170},
      {"a row goes",
       [](ScrollArea& s, Property<float>&, std::vector<Element*>&) { drop_children_from(s.content(), 9); }, -170},
      {"written past the end", [](ScrollArea&, Property<float>& g, std::vector<Element*>&) { g.set(-1000); }, -200},
      {"written above the start", [](ScrollArea&, Property<float>& g, std::vector<Element*>&) { g.set(25); }, 0},
      {"written NaN", [nan](ScrollArea&, Property<float>& g, std::vector<Element*>&) { g.set(nan); }, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WindowTestRig rig;
    // The extra parent puts the scroll area below the root, so a change must reach it through an
    // element that is not itself changed.
    auto& s = rig.w.root().add<Element>().add<ScrollArea>();
    s.width.set(100);
    s.height.set(100);
    // Starts at the far end, so that a shorter range makes the old value invalid and the clamp has
    // to act.
    Property<float> global{-200};
    s.viewport_y.link(global);
    std::vector<Element*> rows;
    for (int i = 0; i < 10; ++i) {
      auto& r = s.content().add<RectElement>();
      r.layout_v.set({30, 30, 30, 0});
      rows.push_back(&r);
    }
    rig.w.update();
    ASSERT_EQ(global.get(), -200);  // 300 of content in 100: at the end
    // One input changes and one pass follows, so the clamp may not need a second update to take
    // effect.
    k.change(s, global, rows);
    rig.w.update();
    EXPECT_EQ(global.get(), k.viewport);
  }
}
