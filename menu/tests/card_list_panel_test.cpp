/*
 * Checks the list panel of the card screen: where its cells stand in each layout, which key each
 * row reports, and how hover, the confirmation prompt and the footer behave. Most tests fill the
 * card state through with_rows, act through the rig's pointer or by setting properties, and then
 * read elements, the card state or the rig's log of calls. Rows share one numbering, with Resume
 * as 0, the list rows from 1 and the exit rows after them. The card's hovered_row and
 * hovered_answer hold -1 when the pointer is on none.
 */
#include <gtest/gtest.h>

#include "card_panels_rig.hpp"
#include "yvex_menu/inspect.hpp"

using namespace yvex::menu;
using card_panels_rig::exit_items;
using card_panels_rig::list_items;
using card_panels_rig::PanelRig;
using card_screen_rig::model_of;
using card_screen_rig::overlay_layout;
using card_screen_rig::side_layout;

namespace {

// Gives -1 for a part that is not there, which keeps it apart from a part that exists with height
// 0.
float cell_height(CardListPanel& p, std::size_t part) {
  Element* e = p.part_element(part);
  return e == nullptr ? -1 : e->height.get();
}

std::vector<std::int32_t> keys_of(const std::vector<MenuRow*>& rows) {
  std::vector<std::int32_t> out;
  for (MenuRow* r : rows) out.push_back(r->number.get());
  return out;
}

// Sets the rows before the layout and returns the same rig. Callers read the panel right after it
// without an update of their own, and it can be called again on a used rig to restore the starting
// rows.
PanelRig& with_rows(PanelRig& rig, int list, bool exits, const CardLayout& layout) {
  rig.card().list_rows.set(model_of(list_items(list)));
  rig.card().exit_rows.set(model_of(exits ? exit_items() : std::vector<MenuEntry>{}));
  rig.card().resume_row.set(card_screen_rig::labelled("Resume"));
  rig.set_layout(layout);
  return rig;
}

}  // namespace

TEST(CardListPanel, GapsAndSpacersByLayout) {
  struct Case {
    const char* what;
    CardLayout layout;
    float above, below, spacer_above, spacer_below;
  };
  // The compact side values are half of those at 720: 14, 10, 22, 10 become 7, 5, 11, 5.
  const Case cases[] = {
      {"side", side_layout(720), 14, 10, 22, 10},
      {"overlay", overlay_layout(), 10, 6, 14, 6},
      {"side compact", side_layout(600), 7, 5, 11, 5},
  };
  for (const Case& c : cases) {
    // A fresh rig for each layout keeps one case's cells from carrying over into the next.
    PanelRig rig;
    with_rows(rig, 2, true, c.layout);
    CardListPanel* p = rig.list_panel();
    ASSERT_NE(p, nullptr) << c.what;
    EXPECT_EQ(p->gap_above_rule.get(), c.above) << c.what;
    EXPECT_EQ(p->gap_below_rule.get(), c.below) << c.what;
    EXPECT_EQ(cell_height(*p, CardListPanel::kSpacerAbove), c.spacer_above) << c.what;
    EXPECT_EQ(cell_height(*p, CardListPanel::kSpacerBelow), c.spacer_below) << c.what;
    EXPECT_EQ(cell_height(*p, CardListPanel::kSeparator), 1) << c.what;
    // The cells follow each other from the top: Resume, gap, rule, gap, the list rows.
    const Element& resume = p->resume_band();
    EXPECT_EQ(resume.y.get(), 0) << c.what;
    EXPECT_EQ(p->rule_band().y.get(), resume.height.get() + c.above) << c.what;
    // The rows sit inside a cell of the panel, so the position is read from the parent; the 1 is
    // the rule's own height.
    EXPECT_EQ(p->part_element(CardListPanel::kItemRows)->parent()->y.get(), p->rule_band().y.get() + 1 + c.below)
        << c.what;
    // The footer only in the overlay layout.
    EXPECT_EQ(p->footer() != nullptr, c.layout.mode == 1) << c.what;
  }
}

TEST(CardListPanel, WithoutExitRowsNoSpacersYetAnEmptyExitList) {
  PanelRig rig;
  with_rows(rig, 3, false, side_layout());
  CardListPanel& p = *rig.list_panel();
  EXPECT_EQ(p.part_element(CardListPanel::kSpacerAbove), nullptr);
  EXPECT_EQ(p.part_element(CardListPanel::kSeparator), nullptr);
  EXPECT_EQ(p.part_element(CardListPanel::kSpacerBelow), nullptr);
  ASSERT_NE(p.part_element(CardListPanel::kActionRows), nullptr);
  // The exit list stays as a part of height 0 here, whereas the spacers and the separator are
  // missing altogether.
  EXPECT_EQ(cell_height(p, CardListPanel::kActionRows), 0);
  EXPECT_TRUE(p.exit_rows().empty());
}

TEST(CardListPanel, SideLayoutFillsTheRoomAndKeepsSurplusBelow) {
  PanelRig rig;
  with_rows(rig, 2, true, side_layout());
  CardListPanel& p = *rig.list_panel();
  CardScreen& s = rig.screen();
  EXPECT_EQ(p.x.get(), s.layout.get().band_left);
  EXPECT_EQ(p.y.get(), s.list_top().get());
  EXPECT_EQ(p.height.get(), std::max(0.0f, s.list_bottom().get() - s.list_top().get()));
  Element& exits = *p.part_element(CardListPanel::kActionRows)->parent();
  // Only an upper bound: whatever height remains is left below the exit rows.
  EXPECT_LE(exits.y.get() + exits.height.get(), p.height.get());
  // Both exit rows keep the preferred height, so spare room does not stretch them.
  EXPECT_EQ(exits.height.get(), 2 * s.row_preferred_height().get());

  // A page too short for its list: the panel's height stays at 0, never negative.
  CardLayout tiny = side_layout(200);
  rig.set_layout(tiny);
  // The panel is asked for again after the layout change instead of going through the earlier
  // reference.
  EXPECT_GE(rig.list_panel()->height.get(), 0);
}

TEST(CardListPanel, KeysFollowTheItemOrder) {
  struct Case {
    int list;
    std::vector<std::int32_t> list_keys, exit_keys;
  };
  // Exit rows continue the count of the list: four list rows take 1 to 4 and the exits 5 and 6,
  // while with an empty list the exits start at 1.
  const Case cases[] = {{6, {1, 2, 3, 4, 5, 6}, {7, 8}}, {4, {1, 2, 3, 4}, {5, 6}}, {3, {1, 2, 3}, {4, 5}}, {0, {}, {1, 2}}};
  for (const Case& c : cases) {
    PanelRig rig;
    with_rows(rig, c.list, true, side_layout());
    CardListPanel& p = *rig.list_panel();
    EXPECT_EQ(keys_of(p.list_rows()), c.list_keys) << c.list;
    EXPECT_EQ(keys_of(p.exit_rows()), c.exit_keys) << c.list;
    EXPECT_EQ(p.resume_row().number.get(), 0);
    // The id of a row's touch target carries the same key, so a lookup by id finds the last exit
    // row only if the numbering agrees.
    EXPECT_NE(find_by_id(rig.menu.window().root(), "target|item|" + std::to_string(c.exit_keys.back())), nullptr);
  }
}

TEST(CardListPanel, RowsReportTheirKeyUpwards) {
  PanelRig rig;
  with_rows(rig, 3, true, side_layout());
  CardListPanel& p = *rig.list_panel();
  // Three list rows make the exit keys 4 and 5, so the second exit row reports 5.
  rig.click_on(*p.exit_rows()[1]);
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"activate 5"}));
  rig.calls.clear();
  // The Volume row's edits carry its key; exit rows have none to report.
  MenuRow& volume = *p.list_rows()[1];
  // The edits are raised on the row directly, without the pointer; the row sits at index 1 and its
  // key is 2.
  volume.slide(0.25f);
  volume.choose(1);
  volume.step(-1);
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"slide 2 0.25", "choose 2 1", "step 2 -1"}));
  rig.calls.clear();
  rig.click_on(p.resume_row());
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"activate 0"}));
  // current-row marks exactly one row; huge or negative marks none.
  for (std::int32_t current : {4, -5, 1 << 30}) {
    rig.card().current_row.set(current);
    rig.update();
    int lit = 0;
    for (MenuRow* r : p.list_rows()) lit += r->current.get() ? 1 : 0;
    for (MenuRow* r : p.exit_rows()) lit += r->current.get() ? 1 : 0;
    EXPECT_EQ(lit, current == 4 ? 1 : 0) << current;
  }
  // The loop ended on a key no row has, so the row lit in its first pass must have gone dark
  // again.
  EXPECT_TRUE(p.exit_rows()[0]->current.get() == false);
}

TEST(CardListPanel, HoverEndsAtTheRowEnteredInEitherOrder) {
  PanelRig rig;
  with_rows(rig, 3, true, side_layout());
  CardListPanel& p = *rig.list_panel();
  rig.move_onto(*p.exit_rows()[0]);
  EXPECT_EQ(rig.card().hovered_row.get(), 4);
  rig.move_onto(*p.exit_rows()[1]);
  EXPECT_EQ(rig.card().hovered_row.get(), 5);
  rig.move_onto(p.resume_row());
  EXPECT_EQ(rig.card().hovered_row.get(), 0);
  // This point lies off all the rows, so the key falls back to -1.
  rig.move(1279, 719);
  EXPECT_EQ(rig.card().hovered_row.get(), -1);

  // The two reports of a move, in both orders: the row left never undoes the row entered.
  for (bool enter_first : {true, false}) {
    CardScreenState& card = rig.card();
    // Two bare flags stand in for the hover of rows 4 and 5, which lets the test choose the order
    // of leaving and entering.
    Property<bool> a{false}, b{false};
    auto shared = p.shared_handle();
    {
      // The reports live in an inner block so that they are destroyed before the check after it.
      RowHoverReport ra(shared, a, [] { return 4; });
      RowHoverReport rb(shared, b, [] { return 5; });
      a.set(true);
      // Reports act when the pending watchers run, so running them after each flag is what fixes
      // the order of the two events.
      Watcher::run_pending();
      ASSERT_EQ(card.hovered_row.get(), 4);
      if (enter_first) {
        b.set(true);
        Watcher::run_pending();
        // Row 5 already holds the hover here; row 4 may clear the key only while it is still its
        // own.
        a.set(false);
      } else {
        a.set(false);
        Watcher::run_pending();
        b.set(true);
      }
      Watcher::run_pending();
      EXPECT_EQ(card.hovered_row.get(), 5) << enter_first;
    }
    // Dropped while holding its key, the row gives it up.
    EXPECT_EQ(card.hovered_row.get(), -1) << enter_first;
  }
}

TEST(CardListPanel, ConfirmationDimsShieldsAndReplacesTheExitRows) {
  PanelRig rig;
  with_rows(rig, 1, true, side_layout());
  CardListPanel& p = *rig.list_panel();
  // Kept as pointers, so the comparison after the prompt closes shows that the very same rows
  // remained and not just equal ones.
  std::vector<MenuRow*> before = p.list_rows();
  rig.move_onto(*p.exit_rows()[1]);
  // One list row makes the exit keys 2 and 3; the pointer is on the second exit row when the
  // prompt opens.
  ASSERT_EQ(rig.card().hovered_row.get(), 3);
  // Key 1 is the only list row. It stays the current one during the prompt, which is what makes
  // the missing focus frame below a real check.
  rig.card().current_row.set(1);
  rig.confirm(true);
  // The later checks need the list rows in place; a collapsed list would have removed them.
  ASSERT_FALSE(rig.screen().list_collapsed().get());

  EXPECT_EQ(p.dim_opacity.get(), 0.3f);
  EXPECT_EQ(p.resume_band().opacity.get(), 0.3f);
  EXPECT_EQ(p.part_element(CardListPanel::kItemRows)->opacity.get(), 0.3f);
  EXPECT_EQ(effective_opacity(p.rule()), 0.3f);
  EXPECT_TRUE(p.resume_row().shielded.get());
  EXPECT_FALSE(p.resume_row().force_highlight.get());
  EXPECT_FALSE(p.list_rows()[0]->frame().focused.get());  // current, yet shielded
  EXPECT_TRUE(p.exit_rows().empty());
  ASSERT_NE(p.prompt(), nullptr);
  // The exit row under the pointer went with its key; the answer now under it reports instead.
  EXPECT_EQ(rig.card().hovered_row.get(), -1);
  // The prompt stands where the exit rows began: right under the spacer below.
  Element& below = *p.part_element(CardListPanel::kSpacerBelow)->parent();
  EXPECT_EQ(p.prompt()->parent()->y.get(), below.y.get() + below.height.get());
  EXPECT_EQ(p.prompt()->width.get(), p.panel_width.get());

  rig.calls.clear();
  // Neither click may reach a shielded row, so the log has to stay empty until the prompt's own
  // answer is clicked.
  rig.click_on(*p.list_rows()[0]);
  rig.click_on(p.resume_row());
  EXPECT_TRUE(rig.calls.empty());
  rig.click_on(*p.prompt()->act().target);
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"answer act"}));

  rig.confirm(false);
  EXPECT_EQ(p.list_rows(), before);  // the list rows stayed
  EXPECT_EQ(p.dim_opacity.get(), 1.0f);
  EXPECT_EQ(p.exit_rows().size(), 2u);
  EXPECT_EQ(p.prompt(), nullptr);
}

TEST(CardListPanel, CollapsedListMakesRoomForThePrompt) {
  PanelRig rig;
  // Six rows in a height of 420 leave no room for the prompt, which is what makes the list
  // collapse.
  with_rows(rig, 6, true, side_layout(420));
  rig.confirm(true);
  CardListPanel& p = *rig.list_panel();
  ASSERT_TRUE(rig.screen().list_collapsed().get());
  EXPECT_EQ(p.part_element(CardListPanel::kItemRows), nullptr);
  EXPECT_EQ(p.part_element(CardListPanel::kSpacerAbove), nullptr);
  EXPECT_EQ(p.part_element(CardListPanel::kSeparator), nullptr);
  Element& below = *p.part_element(CardListPanel::kSpacerBelow)->parent();
  // With the list, the upper spacer and the separator gone, the lower spacer moves up to where the
  // list began: below the rule, its 1 px and the gap.
  EXPECT_EQ(below.y.get(), p.rule_band().y.get() + 1 + p.gap_below_rule.get());
  EXPECT_EQ(p.prompt()->parent()->y.get(), below.y.get() + below.height.get());
  rig.confirm(false);
  EXPECT_EQ(p.list_rows().size(), 6u);
}

TEST(CardListPanel, PromptAnswersAndHover) {
  PanelRig rig;
  with_rows(rig, 2, true, side_layout());
  rig.confirm(true);
  ConfirmPrompt& prompt = *rig.list_panel()->prompt();
  Element* act = find_by_id(rig.menu.window().root(), "target|answer|act");
  // The element found by id must be the very one the prompt hands out, so that the id leads to the
  // real touch target.
  ASSERT_EQ(act, prompt.act().target);
  EXPECT_EQ(act->accessible_role.get(), kRoleButton);
  EXPECT_EQ(act->accessible_label.get(), "Quit to title");
  std::vector<std::int32_t> seen;
  rig.move_onto(*prompt.keep().target);
  seen.push_back(rig.card().hovered_answer.get());
  rig.move_onto(*prompt.act().target);
  seen.push_back(rig.card().hovered_answer.get());
  rig.move(1279, 719);
  seen.push_back(rig.card().hovered_answer.get());
  // Keep is answer 0, act is answer 1, and off both it is -1.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, -1}));
  rig.click_on(*prompt.keep().target);
  EXPECT_EQ(rig.calls.back(), "answer keep");
}

TEST(CardListPanel, OneChangedRowIsUpdatedInPlace) {
  PanelRig rig;
  with_rows(rig, 3, true, side_layout());
  auto model = rig.card().list_rows.get();
  CardListPanel& p = *rig.list_panel();
  std::vector<MenuRow*> before = p.list_rows();
  // Read after the panel is built, so any element made from here on is due to the changed row.
  auto made = counters().instance_creations;
  MenuEntry e = model->row(1);
  e.label = "Volume 80";
  // Replaces one row within the model the panel already shows; setting a new model would be a
  // different case.
  model->set_row(1, e);
  rig.update();
  EXPECT_EQ(p.list_rows(), before);
  EXPECT_EQ(counters().instance_creations, made);
  EXPECT_EQ(p.list_rows()[1]->label().text.get(), "Volume 80");
}

TEST(CardListPanel, FooterStacksNotesDeviceLineAndHints) {
  PanelRig rig;
  rig.card().device_line.set("Keyboard \xC2\xB7 version 1.0");
  with_rows(rig, 2, true, overlay_layout());
  CardListFooter* f = rig.list_panel()->footer();
  ASSERT_NE(f, nullptr);
  CardScreen& s = rig.screen();
  // Room enough: the device line stands between the notes and the hints.
  ASSERT_TRUE(f->show_device_line.get());
  ASSERT_NE(f->device_line(), nullptr);
  EXPECT_EQ(f->device_line()->color.get(), rgb(kDeviceLine));
  EXPECT_EQ(f->hint_bar().side_text.get(), "");

  // Without room for it the line leaves with its gap.
  CardLayout l = overlay_layout();
  // Measured while the line is still shown. The limit covers the list's top, its content, the
  // footer's content and the line's height plus 7, and at that size the line has to go.
  l.overlay_limit = s.list_top().get() + s.list_content_height().get() + f->content_height.get() +
                    s.device_line_height.get() + 7;
  rig.set_layout(l);
  EXPECT_EQ(f->device_line(), nullptr);
  EXPECT_EQ(f->divider().y.get(), 8);
  EXPECT_EQ(f->divider().height.get(), 1);
  // Divider at 8, its 1 px and a gap of 8 give 17. The note list is empty yet keeps its gap, so
  // the bar comes at 17 + 0 + 8 = 25.
  EXPECT_EQ(f->note_list().y.get(), 17);
  EXPECT_EQ(f->note_list().height.get(), 0);
  EXPECT_EQ(f->hint_bar().y.get(), 25);

  // A long notice wraps inside the text column and pushes the bar down.
  l.overlay_limit = 2000;
  rig.card().device_line.set("");
  // The second notice is one word of 400 letters and a loose letter, far too long for a single
  // line of the column.
  rig.card().notice_lines.set(model_of<std::string>(
      {"Developer settings are on: this run is not saved", std::string(400, 'a') + " b"}));
  rig.set_layout(l);
  std::vector<MenuText*> lines = f->note_lines();
  ASSERT_EQ(lines.size(), 2u);
  // A height above one and a half font sizes is taken as proof of more than one line.
  EXPECT_GT(lines[1]->height.get(), lines[1]->size.get() * 1.5f);
  EXPECT_EQ(lines[1]->width.get(), l.panel_width);
  EXPECT_EQ(lines[1]->parent()->y.get(), lines[0]->parent()->y.get() + lines[0]->parent()->height.get() + 8);
  float bar_y = f->hint_bar().y.get();
  EXPECT_GE(bar_y, 17 + f->note_list().height.get() + 8);
  // Positions inside the footer count from the panel's left edge, which is the band's, so the text
  // column is shifted by the difference.
  EXPECT_EQ(f->note_list().x.get(), l.panel_x - l.band_left);
}

TEST(CardListPanel, ClickOnTheVolumeTrackSlides) {
  PanelRig rig;
  std::vector<MenuEntry> rows = list_items(3);
  // Kind 1 gives the row a track to click; being the second row, it has the key 2.
  rows[1].kind = 1;
  rows[1].fraction = 1;
  rig.card().list_rows.set(model_of(rows));
  rig.card().exit_rows.set(model_of(exit_items()));
  rig.set_layout(overlay_layout());
  Element* track = find_by_id(rig.menu.window().root(), "target|track");
  ASSERT_NE(track, nullptr);
  rig.click_on(*track);
  ASSERT_FALSE(rig.calls.empty());
  // Only the action and the key are compared, since the fraction depends on where on the track the
  // click lands.
  EXPECT_EQ(rig.calls.front().substr(0, 8), "slide 2 ");
}

// The footer's hint bar is as wide as the text column and splits into two rows when the hints
// are wider than it: four hints in the 396-unit column, and columns across the break point.
TEST(CardListPanel, FooterHintsBreakAtTheTextColumn) {
  PanelRig rig;
  const auto entry = [](std::string label, const char* key) {
    return HintEntry{std::move(label), model_of<HintPiece>({HintPiece{key, true}})};
  };
  rig.card().hints_first.set(model_of<HintEntry>({entry("Choose an item", "Up"), entry("Change a value", "Left")}));
  rig.card().hints_rest.set(model_of<HintEntry>({entry("Confirm", "Enter"), entry("Back to the game", "Esc")}));
  CardLayout roomy = overlay_layout();
  roomy.overlay_limit = 2000;  // room for the hints below the list
  with_rows(rig, 2, true, roomy);
  CardListFooter* f = rig.list_panel()->footer();
  ASSERT_NE(f, nullptr);
  ASSERT_FALSE(rig.screen().hints_hidden().get());
  // Width of all the hints in one row, taken from the bar's full measure and used below to place
  // columns on both sides of the break.
  const float full = f->hint_bar().full_measure().own_info(false).preferred;
  // Otherwise the 396 column would hold all the hints and the first case would not split.
  ASSERT_GT(full, 396);
  // The break is strict: a column exactly as wide as the hints keeps one row, and one unit less
  // splits it.
  for (const float column : {396.0f, full - 1, full, full + 40}) {
    SCOPED_TRACE(column);
    CardLayout l = roomy;
    l.panel_width = column;
    rig.set_layout(l);
    rig.update();  // the rows follow the width the layout pass gave the bar
    ASSERT_EQ(f->line_width.get(), column);
    EXPECT_EQ(f->hint_bar().width.get(), column);
    const bool split = column < full;
    EXPECT_EQ(f->hint_bar().split_rows.get(), split);
    EXPECT_EQ(f->hint_bar().leading_row() != nullptr, split);
  }
}

// A row's key moves when a list before it grows or shrinks; on leave the row clears only the key
// it wrote, so a stale key never names the row that took its number.
TEST(CardListPanel, AHoveredRowWhoseKeyMovedClearsItsOwnKey) {
  PanelRig rig;
  with_rows(rig, 3, true, side_layout());
  CardScreenState& card = rig.card();
  // The hovered exit row has key 4. Growing the list to 4 makes it 5 and hands 4 to a list row;
  // shrinking to 2 makes it 3 and hands 4 to the other exit row. A 4 left behind would name the
  // wrong row either way.
  for (const int list : {4, 2}) {
    SCOPED_TRACE(list);
    // Brings back three list rows, so the second pass starts from the same keys as the first.
    with_rows(rig, 3, true, side_layout());
    CardListPanel& p = *rig.list_panel();
    rig.move_onto(*p.exit_rows()[0]);
    ASSERT_EQ(card.hovered_row.get(), 4);
    card.list_rows.set(model_of(list_items(list)));
    rig.update();
    rig.move(1279, 719);
    EXPECT_EQ(card.hovered_row.get(), -1);
  }
  // The same with the report alone: the key moves from 4 to 5 while hovered.
  Property<bool> on{false};
  std::int32_t key = 4;
  {
    // The key is read through a reference, so the test can move it while the report is alive.
    RowHoverReport report(rig.list_panel()->shared_handle(), on, [&key] { return key; });
    on.set(true);
    Watcher::run_pending();
    ASSERT_EQ(card.hovered_row.get(), 4);
    key = 5;
    // The card still holds 4 while the row now answers 5. Comparing with the current key would
    // leave the 4 standing, so the report has to go by the key it wrote.
    on.set(false);
    Watcher::run_pending();
    EXPECT_EQ(card.hovered_row.get(), -1);
    // Another row's key is never cleared by this one.
    card.hovered_row.set(7);
    on.set(true);
    Watcher::run_pending();
    // Leaving and the write of 8 are both pending when the watchers run, so the report finds a key
    // that is not its own and must leave it.
    on.set(false);
    card.hovered_row.set(8);
    Watcher::run_pending();
    EXPECT_EQ(card.hovered_row.get(), 8);
  }
  // Destroying the report does not clear the key either, since 8 was never written by it.
  EXPECT_EQ(card.hovered_row.get(), 8);
}
