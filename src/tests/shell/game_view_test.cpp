#include <gtest/gtest.h>

#include <yvex/sjis.hpp>

#include "yvex_app/input/touch_input.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/shell/game_view.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex;

namespace {

// A booted World in a stage: the player, the enemy manager and the game manager present.
yvex_core::World in_a_stage() {
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = w.state.scene_request = 2;
  w.state.player.emplace();
  w.state.enemies.emplace();
  w.state.game_manager.emplace();
  return w;
}

TEST(GameView, ShowsTheMenusThePlayersCountersAndTheCard) {
  yvex_core::World w = in_a_stage();
  auto& p = *w.state.player;
  p.score = 1234;
  p.death_count = 2;
  p.bombs_used = 3;
  p.continues = 1;
  auto& card = w.state.enemies->spell_card.emplace();
  card.card_id = 17;
  const auto name = sjis_encode("月符「テスト」");
  card.card_name.assign(name.begin(), name.end());

  GameView v = view_of(w);
  EXPECT_FALSE(v.pause_menu);
  EXPECT_FALSE(v.continue_screen);
  EXPECT_TRUE(game_in_progress(v));
  ASSERT_TRUE(v.player);
  EXPECT_EQ(v.player->score_value, 1234);
  EXPECT_EQ(v.player->misses, 2);
  EXPECT_EQ(v.player->bombs, 3);
  EXPECT_EQ(v.player->continues, 1);
  ASSERT_TRUE(v.spell);
  EXPECT_TRUE(v.spell->active);
  EXPECT_EQ(v.spell->number, 17u);
  EXPECT_EQ(v.spell->name, "月符「テスト」");  // decoded from the game's text

  // The card ends captured: no card runs, and the outcome stays readable.
  w.state.enemies->spell_card.reset();
  w.state.enemies->captured = 1;
  v = view_of(w);
  ASSERT_TRUE(v.spell);
  EXPECT_FALSE(v.spell->active);
  EXPECT_TRUE(v.spell->captured);

  w.state.pause_state = 2;
  EXPECT_TRUE(view_of(w).pause_menu);
  w.state.pause_state = 0;
  w.state.continue_request = 1;
  v = view_of(w);
  EXPECT_TRUE(v.continue_screen);
  EXPECT_FALSE(game_in_progress(v));
}

// With auto-fire on, the touch controls hold Shot while a stage is played; in the pause and
// continue menus they are out of play, so the keyboard's Shot is a new press there.
TEST(GameView, TheTouchControlsAreOutOfPlayInThePauseAndContinueMenus) {
  yvex_core::World w = in_a_stage();
  struct Case {
    const char* name;
    std::uint8_t pause, continue_request;
    bool in_play;
  };
  for (const Case& c : {Case{"stage", 0, 0, true}, Case{"pause menu asked for", 1, 0, false},
                        Case{"pause menu open", 2, 0, false}, Case{"continue menu", 0, 1, false}}) {
    SCOPED_TRACE(c.name);
    w.state.pause_state = c.pause;
    w.state.continue_request = c.continue_request;
    TouchInput t = new_touch_input(default_touch_layout());
    ASSERT_TRUE(t.autofire);
    const auto context = touch_game_context(w);
    EXPECT_EQ(context.has_value(), c.in_play);
    set_game_context(t, context);
    EXPECT_EQ(touch_frame_bits(t) & 1, c.in_play ? 1 : 0);
  }
}

}  // namespace
