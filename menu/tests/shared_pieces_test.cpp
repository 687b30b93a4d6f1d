/*
 * Checks the small helpers the port menu is built from: the cramped test for a tab strip, menu row
 * geometry, layout sums for row groups, hover reporting and the hint repeater. Pure functions get
 * plain numbers; the binding helpers run on live properties, with a PortMenu or a bare Window
 * around them. Where layout or pointer input matters, assertions come after update(), which
 * applies the pending changes. The platform scope is declared before the menu so that it outlives
 * it.
 */
#include <gtest/gtest.h>

#include "menu_test_platform.hpp"
#include "yvex_menu/port_menu.hpp"
#include "yvex_menu/shared_pieces.hpp"

using namespace yvex::menu;
using menu_test_platform::TestPlatformScope;

TEST(PortMenuPieces, TabStripCramped) {
  struct Case {
    bool hide;
    float scale, fit, size;
    bool cramped;
  };
  // At size 16 a ratio of 0.8 leaves 12.8 px and 0.85 leaves 13.6 px; at scale 1 just the first is
  // cramped. The hide flag wins even over a ratio of 0.1, and a NaN ratio reads as not cramped.
  for (auto c : {Case{false, 1, 0.8f, 16, true}, Case{false, 1, 0.85f, 16, false}, Case{true, 1, 0.8f, 16, false},
                 Case{true, 2, 0.1f, 16, false}, Case{false, -1, 0, 16, false}, Case{false, 1, std::nanf(""), 16, false}}) {
    EXPECT_EQ(tab_strip_cramped(c.hide, c.scale, c.fit, c.size), c.cramped) << c.hide << " " << c.fit;
  }
  TestPlatformScope platform;
  PortMenu m(menu_test_platform::build_fonts());
  Property<bool> cramped, hide{false};
  Property<float> fit{0.8f}, size{16};
  bind_tab_strip_cramped(cramped, hide, m.style(), fit, size);
  EXPECT_TRUE(cramped.get());
  // Nothing but the scale changes: the same 12.8 px is enough at half scale, so the binding has to
  // follow the style as well.
  m.style().ui_scale.set(0.5f);
  EXPECT_FALSE(cramped.get());
}

TEST(PortMenuPieces, MenuRowGeometry) {
  MenuRowInputs in{.row_width = 300, .row_height = 40, .label_x = 12, .label_y = 9, .label_width = 90,
                   .label_height = 22, .value_x = 150, .value_column_width = 140, .editor_width = 120,
                   .holder_x = 20, .value_text_y = 4, .value_text_height = 28};
  auto g = menu_row_geometry(in);
  EXPECT_EQ(g.background, (Rect{0, 0, 300, 40}));
  EXPECT_EQ(g.label, (Rect{12, 9, 90, 22}));
  EXPECT_EQ(g.value_column, (Rect{150, 0, 140, 40}));
  // Inset by 2 px at top and bottom: 40 − 2 × 2 = 36.
  EXPECT_EQ(g.editor_holder, (Rect{20, 2, 120, 36}));
  EXPECT_EQ(g.value_text, (Rect{0, 4, 120, 28}));
  // A NaN height has to end as 0, or it would spread through later arithmetic.
  in.row_height = std::nanf("");
  EXPECT_EQ(menu_row_geometry(in).editor_holder.h, 0);
}

TEST(PortMenuPieces, RowGroups) {
  EXPECT_EQ(row_group_cell(30, 40, 0), (LayoutInfo{30, 40, 40, 0}));
  EXPECT_EQ(row_group_along({}).preferred, 0);
  EXPECT_EQ(row_group_along({}).max, 0);
  const LayoutInfo rows[] = {row_group_cell(30, 40, 0), row_group_cell(20, 44, 1)};
  auto along = row_group_along(rows);
  // Along the stack cells add up (30 + 20, 40 + 44); across it the largest value wins, hence 200
  // and 30 below.
  EXPECT_EQ(along.min, 50);
  EXPECT_EQ(along.preferred, 84);
  EXPECT_EQ(along.max, 84);
  const LayoutInfo widths[] = {{10, 120, kNoMaximum, 1}, {30, 200, kNoMaximum, 1}};
  EXPECT_EQ(row_group_across(widths).preferred, 200);
  EXPECT_EQ(row_group_across(widths).min, 30);
  // In a panel's box: an empty group adds nothing; rows stack with no gap.
  StubMetrics stub;
  Window w(&stub);
  ASSERT_TRUE(w.set_size(400, 400, 1).ok());
  auto& panel = w.root().add<VBox>();
  panel.width.set(300);
  panel.height.set(400);
  panel.align.set(Align::Start);
  auto model = std::make_shared<ListModel<int>>();
  auto& group = panel.add<Repeater<int>>([](RowInstance<int>& row) {
    row.cell_v.set(row_group_cell(30, 40, 0));
  });
  group.model.set(model);
  auto& footer = panel.add<RectElement>();
  footer.layout_v.set({10, 10, 10, 0});
  w.update();
  EXPECT_EQ(footer.y.get(), 0);
  model->append(1);
  model->append(2);
  w.update();
  EXPECT_EQ(footer.y.get(), 80);
}

TEST(PortMenuPieces, PromptHoverWritesEachChangeOnce) {
  TestPlatformScope platform;
  PortMenu m(menu_test_platform::build_fonts());
  Window& w = m.window();
  auto& keep = m.window_element().add<TouchArea>();
  keep.x.set(100);
  keep.y.set(100);
  keep.width.set(100);
  keep.height.set(40);
  auto& act = m.window_element().add<TouchArea>();
  act.x.set(220);
  act.y.set(100);
  act.width.set(100);
  act.height.set(40);
  keep.clicked.set_handler([] {});
  act.clicked.set_handler([] {});
  Property<std::int32_t> hovered;
  auto handler = report_prompt_hover(hovered, keep, act, m.card());
  std::vector<std::int32_t> written;
  ChangeHandler<std::int32_t> watch(m.card().hovered_answer, [&](const std::int32_t& v) { written.push_back(v); });
  w.update();
  EXPECT_TRUE(written.empty());  // silent at attach
  // Two moves inside keep (x 100–200), two inside act (220–320), two outside both: six moves, but
  // three changes of answer.
  for (auto p : {PointerMoved{150, 120}, PointerMoved{160, 125}, PointerMoved{250, 120}, PointerMoved{255, 121},
                 PointerMoved{600, 600}, PointerMoved{610, 600}}) {
    ASSERT_TRUE(w.dispatch(p).ok());
    w.update();
  }
  EXPECT_EQ(written, (std::vector<std::int32_t>{0, 1, -1}));
}

TEST(PortMenuPieces, HintBarRepeatsTheGivenModel) {
  StubMetrics stub;
  Window w(&stub);
  Property<ModelHandle<HintEntry>> hints{empty_model<HintEntry>()};
  auto& line = w.root().add<Repeater<HintEntry>>([](RowInstance<HintEntry>&) {});
  bind_hint_model(line, hints);
  auto model = std::make_shared<ListModel<HintEntry>>(std::vector<HintEntry>{{"move", empty_model<HintPiece>()}});
  hints.set(model);
  w.update();
  // Compares shared pointers, so the repeater must hold the very model that was set, not a copy.
  EXPECT_EQ(line.model.get(), model);
  EXPECT_EQ(line.instance_count(), 1);
}
