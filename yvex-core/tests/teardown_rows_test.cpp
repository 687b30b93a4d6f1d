/*
 * Checks what is left of the world state when a task is torn down or a popup ring is cleared. The
 * Teardown tests boot a world, fill in the state a task works with and call that task's teardown
 * row directly, without running a frame. The two plain tests need no world: one probes the edges
 * of the card id ranges, the other fills the popup rings and clears them.
 */
#include <gtest/gtest.h>

#include "yvex_core/game.hpp"
#include "yvex_testkit/playfield.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

// session must stay declared before w, because members are initialised in that order and w is
// booted from it.
struct Teardown : ::testing::Test {
  yvex_testkit::TestSession session = yvex_testkit::test_session();
  World w = session.boot();
  void load(std::uint64_t slot) {
    w.state.anm_manager.slots[slot] = yvex_testkit::sprite_script_slot({yvex_testkit::SpriteScriptShape{}});
  }
  void tear_down(TaskKind kind, bool from_draw) { w.dispatch.row(kind).teardown(w, kind, from_draw, 0); }
};

TEST_F(Teardown, EachKindReleasesItsSpriteFilesFromTheCalcListOnly) {
  w.state.gui.emplace();
  w.state.hud.emplace();
  struct Case {
    TaskKind::Tag kind;
    std::vector<std::uint64_t> slots;
  };
  const Case cases[] = {
      {TaskKind::Player, {5}},     {TaskKind::Bullets, {6}},  {TaskKind::Enemies, {7, 8}},
      {TaskKind::Stage, {4}},      {TaskKind::Effects, {9}},  {TaskKind::Gui, {15}},
      {TaskKind::Hud, {10, 14, 13, 12, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    for (std::uint64_t slot : c.slots) load(slot);
    // The draw call has to come first: the slots must survive it, so that the second call, with
    // from_draw false, is the one shown to empty them.
    tear_down(c.kind, true);
    for (std::uint64_t slot : c.slots) EXPECT_TRUE(w.state.anm_manager.slots[slot]) << c.kind << " " << slot;
    tear_down(c.kind, false);
    for (std::uint64_t slot : c.slots) EXPECT_FALSE(w.state.anm_manager.slots[slot]) << c.kind << " " << slot;
  }
  // The HUD keeps its panel for the next stage's HUD whatever scene follows.
  EXPECT_TRUE(w.state.carried_hud);
}

TEST_F(Teardown, PlayerSendsTheFrontSpritesAwayUnlessTheGameGoesOn) {
  struct Case {
    std::uint32_t scene_request;
    bool farewell;
  };
  for (const Case c : {Case{1, true}, Case{5, true}, Case{3, false}, Case{11, false}, Case{12, true}}) {
    auto& o = w.state.popups;
    // New sprites in each pass keep an interrupt set by one case out of the next. Each list has
    // one sprite more than the teardown touches: gauge sprite 4 and marker sprite 3 stay at 0.
    o.gauge_sprites.assign(5, empty_anm_vm());
    o.marker_sprites.assign(4, empty_anm_vm());
    o.gauge_state = 1;
    w.state.scene_request = c.scene_request;
    tear_down(TaskKind::Player, false);
    EXPECT_EQ(o.gauge_state, c.farewell ? 99 : 1) << c.scene_request;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(o.gauge_sprites[i].pending_interrupt, c.farewell ? 99 : 0);
    EXPECT_EQ(o.gauge_sprites[4].pending_interrupt, 0);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(o.marker_sprites[i].pending_interrupt, c.farewell ? 99 : 0);
    EXPECT_EQ(o.marker_sprites[3].pending_interrupt, 0);
  }
}

TEST(SpecialMusicCards, AreTheTwoFinalRanges) {
  for (std::uint16_t id : {143, 146, 171, 190}) EXPECT_TRUE(is_special_music_card(id)) << id;
  // 0x808f is 143 with the top bit set, so the id is compared whole and not by its low bits.
  for (std::uint16_t id : {0, 142, 147, 170, 191, 0xffff, 0x808f}) EXPECT_FALSE(is_special_music_card(id)) << id;
}

TEST(PopupRings, ClearingEmptiesEveryPopupAndRestartsTheValueRings) {
  FieldOverlay o;
  for (int i = 0; i < 5; ++i) push_value_popup(o, 1, 2, 300, 0);
  push_big_value_popup(o, 1, 2, 9, 0);
  spawn_score_popup(o, 1, 2, 100, 0, 1);
  // Read before the clearing, which leaves this cursor where it was while the two value cursors go
  // back to 0.
  const std::uint64_t score_cursor = o.score_cursor;
  clear_popup_rings(o);
  for (const auto& p : o.value_popups) EXPECT_TRUE(p.digits.empty());
  for (const auto& p : o.score_popups) EXPECT_TRUE(p.digits.empty());
  EXPECT_EQ(o.value_cursor, 0u);
  EXPECT_EQ(o.big_value_cursor, 0u);
  EXPECT_EQ(o.score_cursor, score_cursor);
}

}  // namespace
}  // namespace yvex_core
