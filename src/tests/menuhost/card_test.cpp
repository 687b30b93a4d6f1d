/*
 * Drives the pause menu's card page from both ends: callbacks of the screen state go in, and menu
 * state, actions and screen properties come out. A callback only queues an event; the next card
 * frame takes the queue, applies it to the menu state and pushes the resulting view to the screen.
 * State and view live across frames, which is how an idle frame can be told from a changed one.
 * The session has to be opened before the page or the screen is used. Hint splitting, card
 * geometry and row comparison are tested as plain functions.
 */
#include "yvex_app/menuhost/card.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "menuhost_rig.hpp"
#include "yvex_app/menuhost/settings_page.hpp"
#include "yvex_app/settings/settings.hpp"

namespace {

using menuhost_rig::CountingObserver;
using menuhost_rig::HostRig;
using menuhost_rig::frame_geometry;
using namespace yvex;

// Stands for "no index" in a queued event. Negative indices from the screen (-1, -2 and -5 below)
// all become this value instead of wrapping to different large numbers.
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The defaults go into the configuration before the store is made from it, so each test starts
// from the same settings.
MenuState card_menu_state() {
  PortConfig c = new_config();
  apply_defaults(c);
  return new_menu_state(store_from_config(c), false);
}

// A session with a fresh menu state in a 1280 × 720 window, one card frame at a time.
struct CardFrameRig {
  HostRig rig;
  // State and view are kept from frame to frame; a fresh view each time would make every frame
  // look like the first.
  MenuState state = card_menu_state();
  MenuView view;
  MenuFrameGeometry geometry = frame_geometry(1280, 720);
  // Has to succeed before page(), card() or frame() is called, since they reach into the opened
  // menu.
  bool open() { return rig.open(); }
  CardPage& page() { return *rig.menu->card_page; }
  menu::CardScreenState& card() { return rig.root().card(); }
  PortMenuActions frame(std::vector<MenuNav> nav = {}) {
    return update_card_page(page(), view, state, geometry, std::move(nav));
  }
};

// Empties the queue and returns what was in it. The borrow ends with this statement, so the next
// callback can borrow the queue again.
std::vector<CardEvent> card_take(CardPage& page) { return std::exchange(*page.events->borrow(), {}); }
std::vector<SettingsEvent> card_take_settings(SettingsPageHost& page) {
  return std::exchange(*page.queue->borrow(), {});
}

TEST(MenuCard, EveryCallbackQueuesOneWidenedEvent) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  menu::CardScreenState& card = rig.root().card();
  menu::SettingsScreenState& st = rig.root().settings();
  CardPage& cp = *rig.menu->card_page;
  SettingsPageHost& sp = *rig.menu->settings_page;
  struct CardCase {
    std::function<void()> call;
    CardEvent want;
  };
  // Signed and float arguments travel as raw 32-bit patterns: a step of -1 becomes 0xFFFFFFFF, and
  // 0.5f becomes 0x3F000000. Indices are widened to 64 bits. Fields that an event does not use
  // stay 0.
  const CardCase card_cases[] = {
      {[&] { card.activate(-1); }, {CardEvent::kActivate, 0, 0, kNone, 0}},
      {[&] { card.activate(3); }, {CardEvent::kActivate, 0, 0, 3, 0}},
      {[&] { card.step(1, -1); }, {CardEvent::kStep, 0, std::bit_cast<std::uint32_t>(-1), 1, 0}},
      {[&] { card.choose(2, -5); }, {CardEvent::kChoose, 0, 0, 2, kNone}},
      {[&] { card.slide(0, 0.5f); }, {CardEvent::kSlide, 0, 0x3F000000u, 0, 0}},
      {[&] { card.answer(true); }, {CardEvent::kAnswer, 1, 0, 0, 0}},
      {[&] { card.answer(false); }, {CardEvent::kAnswer, 0, 0, 0, 0}},
  };
  for (const CardCase& c : card_cases) {
    c.call();
    // The queue is emptied after each call, so this also proves that one callback queues exactly
    // one event.
    EXPECT_EQ(card_take(cp), std::vector<CardEvent>{c.want});
  }
  struct SettingsCase {
    std::function<void()> call;
    SettingsEvent want;
  };
  // Here a row and a choice are widened separately: choose(-2, 3) loses its row to kNone but keeps
  // choice 3.
  const SettingsCase settings_cases[] = {
      {[&] { st.step(4, 1); }, {SettingsEvent::kRowStepped, 1, 4, 0}},
      {[&] { st.choose(-2, 3); }, {SettingsEvent::kChoicePicked, 0, kNone, 3}},
      {[&] { st.slide(0, 0.5f); }, {SettingsEvent::kSliderMoved, 0x3F000000u, 0, 0}},
      {[&] { st.activate(-5); }, {SettingsEvent::kRowActivated, 0, kNone, 0}},
      {[&] { st.back(); }, {SettingsEvent::kBackPressed, 0, 0, 0}},
      {[&] { st.select_tab(2); }, {SettingsEvent::kTabSelected, 0, 2, 0}},
  };
  for (const SettingsCase& c : settings_cases) {
    c.call();
    EXPECT_EQ(card_take_settings(sp), std::vector<SettingsEvent>{c.want});
  }
  // A callback while its queue is held is a broken invariant.
  auto held = cp.events->borrow();
  // The callback needs the same queue for itself, so it must panic rather than change a list that
  // someone is reading. The borrow lasts to the end of the test.
  EXPECT_THROW(card.activate(0), yvex::Panic);
}

TEST(MenuCard, HintGlyphsSplitIntoPiecesAndBadges) {
  struct Case {
    std::string glyph;
    std::vector<menu::HintPiece> pieces;
  };
  // A circled letter becomes its plain letter with the badge mark. Other text is cut at each
  // single space and empty pieces are kept, so "A  B" gives three pieces and an empty glyph gives
  // one empty piece. The arrows have no space between them and stay together.
  const Case cases[] = {
      {"\u24B6", {{"A", true}}},
      {"\u24B7", {{"B", true}}},
      {"Q E", {{"Q", false}, {"E", false}}},
      {"LB RB", {{"LB", false}, {"RB", false}}},
      {"\u2191\u2193", {{"\u2191\u2193", false}}},
      {"", {{"", false}}},
      {"Q ", {{"Q", false}, {"", false}}},
      {"A  B", {{"A", false}, {"", false}, {"B", false}}},
  };
  for (const Case& c : cases) {
    const HintTexts hints{{c.glyph, "move"}};
    auto model = hint_glyph_model(hints);
    // Stops the test here on a wrong size, because row(0) is read next.
    ASSERT_EQ(model->size(), 1u);
    EXPECT_EQ(model->row(0).label, "move");
    std::vector<menu::HintPiece> got;
    for (std::size_t i = 0; i < model->row(0).pieces->size(); ++i) got.push_back(model->row(0).pieces->row(i));
    EXPECT_EQ(got, c.pieces) << c.glyph;
  }
  EXPECT_EQ(hint_glyph_model(HintTexts{})->size(), 0u);
  EXPECT_TRUE(hint_lists_equal(HintTexts{}, HintTexts{}));
  EXPECT_FALSE(hint_lists_equal(HintTexts{{"Q", "a"}}, HintTexts{{"Q", "b"}}));
}

TEST(MenuCard, TheFirstFramePushesEverythingAndAnIdleOneNothing) {
  CardFrameRig r;
  ASSERT_TRUE(r.open());
  (void)r.frame();
  menu::CardScreenState& card = r.card();
  EXPECT_EQ(card.title.get(), "Game paused");
  EXPECT_GT(card.list_rows.get()->size(), 0u);
  EXPECT_EQ(card.quick_rows.get()->size(), 0u);
  EXPECT_EQ(card.resume_row.get().label, "Resume");
  EXPECT_EQ(card.current_row.get(), 0);
  EXPECT_EQ(card.version_text.get().substr(0, 4), "ver ");
  EXPECT_EQ(r.rig.menu->window_adapter->physical_width, 1280u);

  // Attached after the first frame, so it counts only what later frames do to the row model.
  CountingObserver rows;
  card.list_rows.get()->add_observer(&rows);
  // The models themselves are remembered: an idle frame must leave the same objects in place, not
  // equal new ones.
  const auto hints_first = card.hints_first.get();
  const auto notices = card.notice_lines.get();
  for (const auto& a : r.frame()) EXPECT_EQ(a.kind, PortMenuAction::kHoverChanged);
  EXPECT_EQ(rows.total(), 0);
  EXPECT_EQ(card.hints_first.get(), hints_first);
  EXPECT_EQ(card.notice_lines.get(), notices);

  // A key moves the focus: only the focused index changes among the rows' owners.
  (void)r.frame({MenuNav::Down});
  EXPECT_EQ(card.current_row.get(), 1);
  EXPECT_EQ(rows.resets, 0);
  // The observer is a local that dies before the rig and its model, so it has to be taken off the
  // model first.
  card.list_rows.get()->remove_observer(&rows);
}

TEST(MenuCard, SidePanelsMoveTheRowsToTheQuickGroupInOnePush) {
  CardFrameRig r;
  ASSERT_TRUE(r.open());
  (void)r.frame();
  // Only the layout changes between the two frames, so the move of the rows is due to it alone.
  r.geometry.layout.kind = LayoutKind::SidePanels;
  (void)r.frame();
  menu::CardScreenState& card = r.card();
  EXPECT_EQ(card.list_rows.get()->size(), 0u);
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < card.quick_rows.get()->size(); ++i) labels.push_back(card.quick_rows.get()->row(i).label);
  // Offered without speed and touch: Volume, Hit boxes and Screenshot, in item order.
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "Volume");
  EXPECT_EQ(card.layout.get().mode, 2);
  EXPECT_TRUE(r.rig.root().style().wide_targets.get());
}

TEST(MenuCard, EventsApplyInOrderAndBadIndicesAreDropped) {
  CardFrameRig r;
  ASSERT_TRUE(r.open());
  menu::CardScreenState& card = r.card();
  // Becomes "no index", while 1000 stays a valid number beyond the last row; both have to be
  // dropped when the frame applies them.
  card.activate(-1);
  card.activate(1000);
  card.answer(true);  // no confirmation showing: ignored by the menu
  EXPECT_TRUE(r.frame().size() <= 1);
  EXPECT_EQ(r.state.focused, PortMenuItem::Resume);
  // Resume activated from the card: the resume action.
  card.activate(0);
  const auto actions = r.frame();
  // Searched for rather than compared as a whole, because a frame may report other actions too,
  // such as a hover change.
  EXPECT_NE(std::find(actions.begin(), actions.end(), PortMenuAction::of(PortMenuAction::kResume)), actions.end());
  // Events queued before a switch to the card screen are dropped, hovers cleared.
  card.activate(0);
  // Hover is a property and not a queued event, so emptying the queue alone would leave row 2
  // hovered; the reset sets it to -1, no row.
  card.hovered_row.set(2);
  reset_card_events(r.page());
  EXPECT_TRUE(card_take(r.page()).empty());
  EXPECT_EQ(card.hovered_row.get(), -1);
}

TEST(MenuCard, HoverFollowsTheItemOrderUnlessAConfirmationShows) {
  CardFrameRig r;
  ASSERT_TRUE(r.open());
  r.card().hovered_row.set(2);
  (void)r.frame();
  const auto order = menu_item_order(r.state);
  EXPECT_EQ(r.state.hover.kind, HoverTarget::kItem);
  // The state stores the item itself, not the row number: row 2 is looked up in the item order.
  EXPECT_EQ(r.state.hover.value, static_cast<std::uint8_t>(order[2]));
  // With a confirmation showing, the item hover is ignored and the answer decides.
  r.state.confirmation = ConfirmKind::Quit;
  // Row 2 is still hovered at this point, so both hovers compete and the answer has to win.
  r.card().hovered_answer.set(1);
  (void)r.frame();
  EXPECT_EQ(r.state.hover.kind, HoverTarget::kAnswer);
  EXPECT_EQ(r.state.hover.value, 1);
  EXPECT_EQ(r.card().confirming.get(), 1);
  EXPECT_EQ(r.card().current_row.get(), -1);
}

TEST(MenuCard, FourHintsMakeThreeAndOne) {
  HostRig rig;
  ASSERT_TRUE(rig.open());
  menu::CardScreenState& card = rig.root().card();
  push_hint_lines(card.hints_first, card.hints_rest, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
  EXPECT_EQ(card.hints_first.get()->size(), 3u);
  EXPECT_EQ(card.hints_rest.get()->size(), 1u);
  // A shorter push must also empty the second line, or the fourth hint of the push before would
  // stay on screen.
  push_hint_lines(card.hints_first, card.hints_rest, {{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(card.hints_first.get()->size(), 2u);
  EXPECT_EQ(card.hints_rest.get()->size(), 0u);
}

TEST(MenuCard, TheOverlayCardIsAtMost396Wide) {
  MenuFrameGeometry g;
  g.surface_width = 1600;
  g.surface_height = 1000;
  g.layout.kind = LayoutKind::Overlay;
  g.layout.menu_scale = 1;
  g.layout.game_x = 100;
  g.layout.game_y = 20;
  g.layout.game_width = 1280;  // g = 2
  g.layout.game_height = 960;
  const menu::CardLayout c = card_screen_geometry(g);
  EXPECT_FLOAT_EQ(c.panel_width, 396);
  // The centre lies at 100 + 217 × 2 = 534, and half of the 396 width is taken off, so the panel
  // starts at 336.
  EXPECT_FLOAT_EQ(c.panel_x, 100 + 217 * 2 - 198);
  EXPECT_FLOAT_EQ(c.playfield_width, 768);
  EXPECT_FLOAT_EQ(c.overlay_box_width, 516);
  EXPECT_EQ(c.mode, 1);
  // A NaN game rectangle still gives 396 for the width (the bound wins).
  g.layout.game_width = std::numeric_limits<float>::quiet_NaN();
  // Comparisons such as less-than are false for NaN, so the operand order of the bound decides the
  // result; turned round, NaN could come through as the width.
  EXPECT_FLOAT_EQ(card_screen_geometry(g).panel_width, 396);
}

TEST(MenuCard, RowsCompareByContentAndANanValueAlwaysDiffers) {
  MenuItemRow a;
  a.label = "Volume";
  a.kind = RowKind::Slider;
  a.value = 0.5f;
  MenuItemRow b = a;
  EXPECT_TRUE(card_row_equal(a, b));
  b.options = {"x"};
  EXPECT_FALSE(card_row_equal(a, b));
  a.value = std::numeric_limits<float>::quiet_NaN();
  // NaN is unequal even to itself, so such a row counts as changed in every comparison, even
  // against its own copy.
  EXPECT_FALSE(card_row_equal(a, a));
  // Made from b, whose value is still 0.5; only a was given the NaN.
  const menu::MenuEntry e = card_row_model_row(b);
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(e.fraction, 0.5f);
  EXPECT_EQ(e.choices->size(), 1u);
  EXPECT_EQ(e.lines->size(), 1u);
}

}  // namespace
