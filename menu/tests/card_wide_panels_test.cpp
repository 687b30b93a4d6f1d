/*
 * Checks the panels that a card screen builds from its layout, mainly the wide one, where an
 * action panel stands on the left and a quick card on the right. A test fills the card's rows
 * through a PanelRig, sets a layout, then reads element geometry or drives the pointer and
 * compares the strings gathered in rig.calls. Both wide panels keep their bottom edge fixed and
 * move their top as content changes. Rows share one run of keys: Resume 0, Settings 1, then the
 * exit rows, then the quick rows. Rows changed directly on the card need rig.update() before the
 * geometry is read.
 */
#include <gtest/gtest.h>

#include "card_panels_rig.hpp"
#include "yvex_menu/inspect.hpp"

using namespace yvex::menu;
using card_panels_rig::exit_items;
using card_panels_rig::PanelRig;
using card_panels_rig::wide_bands;
using card_screen_rig::labelled;
using card_screen_rig::model_of;

namespace {

MenuEntry entry_of_kind(std::int32_t kind, std::string label) {
  MenuEntry e = labelled(std::move(label));
  e.kind = kind;
  return e;
}

// Rows go in before the layout, so the panels that set_layout() builds already have their content.
// With exits false the card gets an empty model, which moves the first quick key from 4 down to 2.
void wide_rig(PanelRig& rig, bool exits, std::vector<MenuEntry> quick) {
  rig.card().resume_row.set(labelled("Resume"));
  rig.card().settings_row.set(labelled("Settings"));
  rig.card().exit_rows.set(model_of(exits ? exit_items() : std::vector<MenuEntry>{}));
  rig.card().quick_rows.set(model_of(std::move(quick)));
  rig.card().quick_heading.set("Quick settings");
  rig.set_layout(wide_bands());
}

// y grows downwards, so this is the edge that must stay put when a panel gains or loses height.
float bottom_of(const Element& e) { return e.y.get() + e.height.get(); }

}  // namespace

TEST(CardActionPanel, StandsOnItsFootMarginAndGrowsUpwards) {
  PanelRig rig;
  wide_rig(rig, true, {});
  CardActionPanel& p = *rig.action_panel();
  EXPECT_EQ(rig.list_panel(), nullptr);
  EXPECT_EQ(p.x.get(), 16);
  EXPECT_EQ(p.width.get(), 284);
  // The top is derived from the foot: the column's preferred height is taken off 660, so a taller
  // column starts higher up.
  EXPECT_EQ(p.y.get(), 660 - p.column().own_info(true).preferred);
  EXPECT_EQ(bottom_of(p), 660);

  // Keys and ids: Resume 0, Settings 1, Retry 2, Quit 3.
  EXPECT_EQ(p.resume_row()->number.get(), 0);
  EXPECT_EQ(p.settings_row()->number.get(), 1);
  ASSERT_EQ(p.exit_rows().size(), 2u);
  Element& root = rig.menu.window().root();
  EXPECT_EQ(find_by_id(root, "target|item|2"), &p.exit_rows()[0]->target());
  EXPECT_EQ(find_by_id(root, "target|item|3"), &p.exit_rows()[1]->target());
  // Clicking from the bottom up shows that the reported key belongs to the row and not to the
  // order of the clicks.
  rig.click_on(*p.exit_rows()[1]);
  rig.click_on(*p.settings_row());
  rig.click_on(*p.resume_row());
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"activate 3", "activate 1", "activate 0"}));

  // The divider: 24 high, its rule at y 12 across the text column.
  Element& divider = *p.part_element(CardActionPanel::kDivider);
  EXPECT_EQ(divider.height.get(), 24);
  ASSERT_EQ(divider.children().size(), 1u);
  const Element& line = *divider.children()[0];
  EXPECT_EQ(line.y.get(), 12);
  EXPECT_EQ(line.x.get(), 8);
  EXPECT_EQ(line.width.get(), 260);

  // A confirmation leaves the prompt alone, on the same foot.
  rig.move_onto(*p.exit_rows()[1]);
  // This has to hold first, or the later check that key 3 was given up would pass without proving
  // anything.
  ASSERT_EQ(rig.card().hovered_row.get(), 3);
  rig.confirm(true);
  // The loop relies on kPrompt coming after the other parts it covers, since it tests the indexes
  // below it.
  for (std::size_t part = 0; part < CardActionPanel::kPrompt; ++part) EXPECT_EQ(p.part_element(part), nullptr) << part;
  ASSERT_NE(p.prompt(), nullptr);
  EXPECT_EQ(p.height.get(), p.prompt()->own_info(true).preferred);
  EXPECT_EQ(bottom_of(p), 660);
  EXPECT_EQ(p.prompt()->note_font_size.get(), 24);  // max(9.5 × ui-scale, 24)
  EXPECT_NE(rig.card().hovered_row.get(), 3);
  rig.click_on(*p.prompt()->keep().target);
  // Earlier clicks are still in the list, so only the last call is compared.
  EXPECT_EQ(rig.calls.back(), "answer keep");
  rig.confirm(false);
  EXPECT_EQ(p.exit_rows().size(), 2u);

  // No exit rows: no divider, and the group takes no height.
  rig.card().exit_rows.set(model_of(std::vector<MenuEntry>{}));
  rig.update();
  EXPECT_EQ(p.part_element(CardActionPanel::kDivider), nullptr);
  // The group element itself remains when it is empty; only its height falls to 0.
  EXPECT_EQ(p.part_element(CardActionPanel::kRowGroup)->height.get(), 0);
}

TEST(CardActionPanel, ResumeIsForcedOnlyWithLargeMetricsOutsideKeyMode) {
  struct Case {
    bool large;
    std::uint8_t input_mode;
    bool forced;
  };
  // Both conditions are needed: mode 0 blocks the highlight even with large metrics, and mode 1
  // without large metrics does not bring it.
  const Case cases[] = {{false, 1, false}, {true, 0, false}, {true, 1, true}, {true, 2, true}};
  for (const Case& c : cases) {
    PanelRig rig;
    rig.menu.style().large_metrics.set(c.large);
    rig.menu.style().input_mode.set(c.input_mode);
    wide_rig(rig, true, {});
    CardActionPanel& p = *rig.action_panel();
    // The cast makes the failure text show a number, because a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(p.resume_row()->force_highlight.get(), c.forced) << c.large << int(c.input_mode);
    EXPECT_FALSE(p.settings_row()->force_highlight.get());
  }
}

TEST(CardActionPanel, HoverEndsOnTheRowEntered) {
  PanelRig rig;
  wide_rig(rig, true, {});
  CardActionPanel& p = *rig.action_panel();
  rig.move_onto(*p.settings_row());
  EXPECT_EQ(rig.card().hovered_row.get(), 1);
  // Going straight from one row to another involves a leave and an enter; the result must be the
  // entered row's 0, not the -1 of an empty hover.
  rig.move_onto(*p.resume_row());
  EXPECT_EQ(rig.card().hovered_row.get(), 0);
  // x 640 lies between the panels, which span 16 to 300 and 980 to 1264, so no row is under the
  // pointer.
  rig.move(640, 10);
  EXPECT_EQ(rig.card().hovered_row.get(), -1);
}

TEST(QuickCard, HeadingDividerGapThenEntriesGrowingUpwards) {
  PanelRig rig;
  wide_rig(rig, true, {});
  QuickCard& q = *rig.quick_card();
  EXPECT_EQ(q.x.get(), 980);
  EXPECT_EQ(q.width.get(), 284);
  float heading_row = q.heading_row().own_info(true).preferred;
  // With no entries the height is the heading row, 1 for the divider and 11 for the gap.
  EXPECT_EQ(q.height.get(), heading_row + 1 + 11);
  EXPECT_EQ(bottom_of(q), 660);
  // The heading starts where its rule starts: at the text column's left edge.
  EXPECT_EQ(window_rect(q.heading()).x, 996);
  EXPECT_EQ(window_rect(q.divider()).x, 996);
  EXPECT_EQ(q.divider().width.get(), 250);
  EXPECT_EQ(q.heading().halign.get(), HAlign::Left);
  EXPECT_EQ(q.heading().size.get(), card_times(0.95, rig.screen().detail_text_size().get()));
  EXPECT_EQ(q.heading().color.get(), argb(kQuickHeading));

  // Taken while the card is empty, this top is the base for the sums below: an entry 120 high
  // would move y to top - 120.
  float top = q.y.get();
  auto model = model_of(std::vector<MenuEntry>{entry_of_kind(2, "Hitboxes")});
  rig.card().quick_rows.set(model);
  rig.update();
  ASSERT_EQ(q.entries().size(), 1u);
  float first = q.entries()[0]->height.get();
  EXPECT_GE(first, 120);
  EXPECT_EQ(bottom_of(q), 660);
  EXPECT_EQ(q.y.get(), top - first);
  // Appending to the model the card already holds must show up without setting quick_rows again.
  model->append(entry_of_kind(1, "Volume"));
  rig.update();
  // first was measured when that entry stood alone, so this also shows that gaining a separator
  // leaves its height unchanged.
  EXPECT_EQ(q.y.get(), top - first - q.entries()[1]->height.get());
  EXPECT_EQ(bottom_of(q), 660);
  // Only the last entry has no separator.
  EXPECT_NE(q.entries()[0]->separator(), nullptr);
  EXPECT_EQ(q.entries()[1]->separator(), nullptr);
}

TEST(QuickCard, EntriesCarryKeysAfterTheExitRows) {
  PanelRig rig;
  wide_rig(rig, true, {entry_of_kind(2, "Hitboxes"), entry_of_kind(1, "Volume"), entry_of_kind(2, "Screenshot")});
  QuickCard& q = *rig.quick_card();
  std::vector<CardEntry*> e = q.entries();
  ASSERT_EQ(e.size(), 3u);
  // Two fixed rows and two exit rows take keys 0 to 3, so the first quick entry gets 4.
  EXPECT_EQ(e[0]->position.get(), 4);
  EXPECT_EQ(e[1]->position.get(), 5);
  EXPECT_EQ(e[2]->position.get(), 6);
  rig.click_on(e[2]->entry_touch());
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"activate 6"}));
  rig.calls.clear();
  // The entry's signals are raised by hand here; each must reach the card with the entry's key in
  // front of its value.
  e[1]->value_set(0.5f);
  e[1]->stepped(1);
  e[0]->choice_picked(2);
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"slide 5 0.5", "step 5 1", "choose 4 2"}));

  rig.move_onto(e[0]->entry_touch());
  EXPECT_EQ(rig.card().hovered_row.get(), 4);
  rig.move_onto(e[2]->entry_touch());
  EXPECT_EQ(rig.card().hovered_row.get(), 6);
  rig.move(640, 10);
  EXPECT_EQ(rig.card().hovered_row.get(), -1);

  // current_row holds a key, not an index: 5 picks the second entry, as 5 - 4 = 1.
  rig.card().current_row.set(5);
  rig.update();
  EXPECT_TRUE(e[1]->is_current.get());
  rig.confirm(true);
  EXPECT_EQ(q.opacity.get(), 0.3f);
  EXPECT_FALSE(e[1]->is_current.get());
  // The touch target stays during a confirmation, yet the click below must produce no call.
  EXPECT_NE(e[1]->touch_target(), nullptr);
  rig.calls.clear();
  rig.click_on(e[2]->entry_touch());
  EXPECT_TRUE(rig.calls.empty());
  rig.confirm(false);
  EXPECT_EQ(q.opacity.get(), 1.0f);
  EXPECT_TRUE(e[1]->is_current.get());
}

TEST(QuickCard, EntryAsTheCardSeesIt) {
  // The entry's own part: a kind 2 entry at least 120 high, its separator 8 above its foot.
  PanelRig rig;
  // Two entries are needed, because the last one has no separator to measure.
  wide_rig(rig, false, {entry_of_kind(2, "Hitboxes"), entry_of_kind(2, "Screenshot")});
  CardEntry& e = *rig.quick_card()->entries()[0];
  EXPECT_EQ(e.own_info(true).min, 120);
  EXPECT_GE(e.height.get(), 120);
  ASSERT_NE(e.separator(), nullptr);
  EXPECT_EQ(e.separator()->y.get(), e.height.get() - 8);
  EXPECT_EQ(e.position.get(), 2);  // no exit rows: the quick rows follow Settings
  EXPECT_EQ(e.glyph_size.get(), rig.screen().body_text_size().get());
  EXPECT_EQ(e.content_width.get(), 250);
  EXPECT_EQ(e.separator_x.get(), 16);
}

TEST(CardPanels, LayoutSwitchDropsOneSetAndBuildsTheOther) {
  PanelRig rig;
  wide_rig(rig, true, {entry_of_kind(2, "Hitboxes")});
  ASSERT_NE(rig.action_panel(), nullptr);
  ASSERT_NE(rig.quick_card(), nullptr);
  rig.move_onto(*rig.quick_card()->entries()[0]);
  ASSERT_EQ(rig.card().hovered_row.get(), 4);
  rig.set_layout(card_screen_rig::side_layout());
  EXPECT_EQ(rig.action_panel(), nullptr);
  EXPECT_EQ(rig.quick_card(), nullptr);
  ASSERT_NE(rig.list_panel(), nullptr);
  EXPECT_NE(rig.card().hovered_row.get(), 4);  // the entry that went gave its key up
  // The card still holds its quick rows, so going back rebuilds the entry without setting them
  // again.
  rig.set_layout(wide_bands());
  EXPECT_EQ(rig.list_panel(), nullptr);
  EXPECT_EQ(rig.quick_card()->entries().size(), 1u);
}

TEST(CardPanels, BadModelsAndLayoutsStayFinite) {
  std::vector<MenuEntry> fifty;
  // Even rows have an empty label and odd rows one of 300 characters, to strain both ends of text
  // measuring.
  for (int i = 0; i < 50; ++i) fifty.push_back(labelled(i % 2 ? std::string(300, 'x') : std::string()));
  CardLayout broken = wide_bands();
  broken.band_right = std::numeric_limits<float>::quiet_NaN();
  broken.bottom = -50;
  for (std::int32_t mode : {0, 1, 2}) {
    PanelRig rig;
    rig.card().list_rows.set(model_of(fifty));
    rig.card().exit_rows.set(model_of(fifty));
    rig.card().quick_rows.set(model_of(fifty));
    broken.mode = mode;
    rig.set_layout(broken);
    // Opening and closing the confirmation makes the panel lay itself out in both states with the
    // broken numbers.
    rig.confirm(true);
    rig.confirm(false);
    // The two panel types differ, so one side is cast to Element* to give the conditional a common
    // type.
    Element* panel = mode == 2 ? static_cast<Element*>(rig.action_panel()) : rig.list_panel();
    ASSERT_NE(panel, nullptr) << mode;
    EXPECT_TRUE(std::isfinite(panel->height.get())) << mode;
    EXPECT_TRUE(std::isfinite(panel->y.get())) << mode;
    if (mode == 2) {
      EXPECT_EQ(rig.quick_card()->entries().size(), 50u);
    }
  }
}

// The screen's side of the panels: which stand in each layout and where.
TEST(CardPanels, PlacementByLayout) {
  struct Case {
    std::int32_t mode;
    bool list, action, quick;
  };
  // Mode 7 stands for an unknown value, which gets the list panel just as 0 and 1 do.
  const Case cases[] = {{0, true, false, false}, {1, true, false, false}, {2, false, true, true}, {7, true, false, false}};
  for (const Case& c : cases) {
    PanelRig rig;
    CardLayout l = c.mode == 2 ? wide_bands() : card_screen_rig::layout_of_mode(c.mode);
    // Written again so that the mode under test reaches the screen whatever mode the helper's
    // layout carries.
    l.mode = c.mode;
    rig.card().exit_rows.set(model_of(exit_items()));
    rig.set_layout(l);
    CardScreen& s = rig.screen();
    EXPECT_EQ(rig.list_panel() != nullptr, c.list) << c.mode;
    EXPECT_EQ(rig.action_panel() != nullptr, c.action) << c.mode;
    EXPECT_EQ(rig.quick_card() != nullptr, c.quick) << c.mode;
    const CardLayout& sl = s.layout.get();
    // The presence checks above do not stop the test, so each panel is tested for null before its
    // geometry is read.
    if (CardListPanel* p = rig.list_panel()) {
      EXPECT_EQ(p->x.get(), sl.band_left) << c.mode;
      EXPECT_EQ(p->y.get(), s.list_top().get()) << c.mode;
      EXPECT_EQ(p->width.get(), sl.band_right - sl.band_left) << c.mode;
      // Outside the side layout the panel is as high as its column asks.
      if (c.mode != 0) {
        EXPECT_EQ(p->height.get(), p->column().own_info(true).preferred) << c.mode;
      }
    }
    if (CardActionPanel* p = rig.action_panel()) {
      // The foot sits 40 above the layout's bottom; for the wide bands that is 700 - 40 = 660, the
      // figure used in the tests above.
      EXPECT_EQ(p->y.get() + p->height.get(), sl.bottom - 40) << c.mode;
      EXPECT_EQ(p->x.get(), sl.band_left) << c.mode;
    }
    if (QuickCard* q = rig.quick_card()) {
      EXPECT_EQ(q->y.get() + q->height.get(), sl.bottom - 40) << c.mode;
      EXPECT_EQ(q->x.get(), sl.right_band_left) << c.mode;
      EXPECT_EQ(q->width.get(), sl.right_band_right - sl.right_band_left) << c.mode;
    }
  }
}
