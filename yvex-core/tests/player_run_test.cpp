/*
 * Plays a fixed 900-frame script of moves, shots, bombs, hits and grazes twice per shot type, and
 * demands that both runs match in each frame's state snapshot, in the number of random draws and
 * in the last frame's draw list. The keys depend on the frame number alone, and each run builds
 * its own world, so a difference can only come from the game code.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <yvex_core/effect.hpp>
#include <yvex_core/player.hpp>
#include <yvex_testkit/player_kit.hpp>

namespace {

using namespace yvex_core;

// Keys of frame f of a 900-frame script: move, focus, shoot, bomb, take hits, respawn.
std::uint16_t script_keys(int f) {
  // Frame 150 gives Shot, Left (150 % 120 = 30) and Bomb; frame 250 gives Shot, Left (250 % 120 =
  // 10) and Focus.
  std::uint16_t k = 0;
  if (f >= 30) k |= keys::kShot;
  if (f % 120 < 40) k |= keys::kLeft;
  else if (f % 120 < 80) k |= keys::kRight | keys::kUp;
  else k |= keys::kDown;
  if (f >= 200 && f < 320) k |= keys::kFocus;
  if (f == 150 || f == 151 || f == 500 || f == 705) k |= keys::kBomb;
  return k;
}

// Turns the draw list into text that can be compared: one line per command with its tag, and for
// quads the first corner to three decimals and its colour.
std::string dump(const yvex_out::DrawList& list) {
  std::string out;
  for (const auto& c : list.commands) {
    out += fmt::format("{}", c.tag());
    if (auto* q = std::get_if<yvex_out::DrawCmd::VertexQuad>(&c.payload))
      out += fmt::format(" {:.3f},{:.3f} {:08x}", q->vertices[0].x, q->vertices[0].y, q->vertices[0].colour);
    out += '\n';
  }
  return out;
}

struct RunResult {
  std::vector<StateSnapshot> snapshots;
  std::string last_dump;
  std::uint32_t draws = 0;
  std::int32_t damage = 0;
  std::int32_t deaths = 0;
  std::int32_t bombs_used = 0;
};

RunResult run_script(std::uint8_t shot_type) {
  World w = yvex_testkit::player_world(shot_type);
  w.state.game_manager.emplace();
  Player& p = *w.state.player;
  p.power = 64.0f;
  ItemList items = new_item_list();
  RunResult r;
  std::int32_t drops = 0;
  const EnemyBox enemy{{192, 96, 0}, {48, 48}};
  for (int f = 0; f < 900; ++f) {
    // Requests are collected per frame; without clearing they would grow over the whole run.
    w.state.se_requests.clear();
    w.state.gui_events.clear();
    yvex_testkit::step_player(w, script_keys(f), &items);
    {
      // The inner block ends the loan of the world's parts before the world is passed whole to the
      // draw calls.
      Sys sys = lend_sys(w, sys_lend::kPlayer | sys_lend::kStage);
      effect_manager_step(w.state.anm_manager, sys, false);
      take_zone_requests(p, w.state.cross_quads);
      std::uint8_t bomb_hit = 0;
      r.damage += shots_hit_enemy(p, w.state.anm_manager, &items, enemy, drops, bomb_hit, w.state.effects,
                                  w.state.rng);
      // Hits come at frames 400, 450 and so on up to 850, late enough for the player to have shot
      // and bombed first.
      if (f >= 380 && f % 50 == 0) player_hit(p, w.state.anm_manager, sys);
      if (f % 7 == 0) player_graze(p, p.position.x + 4, p.position.y, 0, 1, 0, w.state.anm_manager, sys);
    }
    p.target_a = p.target_b = enemy.centre;
    yvex_out::DrawList list;
    player_draw_low(p, w.state.anm_manager, 0, w.state.keep_modulation);
    player_draw_high(p, w.state.anm_manager);
    emit_player(w, 0, list);
    emit_player(w, 1, list);
    if (f == 899) r.last_dump = dump(list);
    // Taken after drawing, so any state that drawing changes is compared too.
    r.snapshots.push_back(take_state_snapshot(w.state));
  }
  r.draws = w.state.rng.total_calls;
  r.deaths = p.death_count;
  r.bombs_used = p.bombs_used;
  return r;
}

TEST(PlayerRun, ScriptedGameRepeatsExactly) {
  for (std::uint8_t shot_type : {0, 3, 9}) {
    const RunResult a = run_script(shot_type);
    const RunResult b = run_script(shot_type);
    EXPECT_EQ(a.snapshots, b.snapshots) << int(shot_type);
    EXPECT_EQ(a.draws, b.draws);
    EXPECT_EQ(a.last_dump, b.last_dump);
    // Two runs in which nothing happened would also be equal, so these checks prove that damage,
    // bombs and deaths took place.
    EXPECT_GT(a.damage, 0);
    EXPECT_GE(a.bombs_used, 2) << int(shot_type);
    EXPECT_GE(a.deaths, 1) << int(shot_type);
    EXPECT_NE(a.snapshots[100].values[5], 0u) << "the player's position is in the snapshot";
    EXPECT_FALSE(a.last_dump.empty());
  }
}

}  // namespace
