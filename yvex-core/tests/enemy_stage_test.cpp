// A synthetic stage played through the world step: the stage set-up loads the enemy files and
// registers the tasks, the timelines spawn, the enemies run, move and die, and both enemy
// layers reach the draw list.
#include <gtest/gtest.h>

#include <algorithm>

#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_testkit/enemy_kit.hpp"
#include "yvex_testkit/playfield.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

std::size_t vertex_quads(const yvex_out::DrawFrame& f) {
  return static_cast<std::size_t>(std::count_if(f.commands.begin(), f.commands.end(), [](const yvex_out::DrawCmd& c) {
    return std::holds_alternative<yvex_out::DrawCmd::VertexQuad>(c.payload);
  }));
}

tk::SyntheticStage stage() {
  tk::SyntheticStage s;
  // Sub 0: a mover on the lower layer; sub 1: the same on the upper layer, shootable for 30
  // life, deleted by its script at frame 200.
  s.subs = {{ecl_op(0, 54, {0}), ecl_op(0, 65, {tk::ecl_f32(1.5707964f), tk::ecl_f32(0.5f)})},
            {ecl_op(0, 54, {0}), ecl_op(0, 159, {2}), ecl_op(200, 1, {})}};
  s.timelines = {{tk::spawn_entry(0, 0, 100, 40), tk::spawn_entry(10, 1, 192, 200, 30, 0, 500),
                  tk::spawn_entry(20, 0, 300, 40)}};
  return s;
}

Bytes sprites(const char* image) { return tk::sprite_script_file(image, tk::effect_scripts()); }

struct StageWorld {
  tk::Playfield p;
  World& w() { return p.world; }
};

std::unique_ptr<StageWorld> boot_stage(bool with_ecl = true) {
  tk::PlayfieldOptions o;
  if (with_ecl) o.data_files.emplace_back("ecldata1.ecl", tk::assemble_stage(stage()).bytes);
  o.data_files.emplace_back("enemy.anm", sprites("data/enemy.png"));
  o.data_files.emplace_back("stg1enm.anm", sprites("data/stg1enm.png"));
  auto s = std::make_unique<StageWorld>(StageWorld{tk::boot_playfield(o)});
  World& w = s->w();
  // The player's own files are not in this game data: its registration is left out and the
  // player is built in code, its tasks registered by hand.
  w.dispatch.row(TaskKind{TaskKind::Player}).setup = nullptr;
  w.state.anm_manager.slots[5] = tk::sprite_script_slot(tk::effect_scripts(), 4);
  Player p = new_player(0, w.state.game_flags);
  p.shot_files[0] = tk::shot_file_of({tk::straight_shot(2, 10)});
  p.shot_files[1] = p.shot_files[0];
  w.state.player.emplace(std::move(p));
  tk::make_normal(*w.state.player);
  w.state.rank = RankState{10, 16, 8, 0};
  EXPECT_TRUE(register_task(w, false, 10, 0, TaskKind{TaskKind::Player}).ok());
  EXPECT_TRUE(register_task(w, true, 9, 0, TaskKind{TaskKind::Player}).ok());
  EXPECT_TRUE(new_bullet_manager(w).ok());
  return s;
}

TEST(EnemyStage, AMissingScriptFileIsAnErrorAndStoresNothing) {
  auto s = boot_stage(false);
  const auto r = new_enemy_manager(s->w(), 0, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(fmt::format("{:#}", r.error()).find("ecldata1.ecl"), std::string::npos);
  EXPECT_FALSE(s->w().state.enemies);
}

TEST(EnemyStage, TheStageFrameSettingRunsCatchUpStepsInTheFirstCalc) {
  auto s = boot_stage();
  World& w = s->w();
  w.session_options.stage_frame = 30;
  ASSERT_TRUE(new_enemy_manager(w, 0, 0).ok());
  EXPECT_EQ(w.state.enemies->fast_forward_frames, 30);
  (void)tk::step_playfield(w);
  EXPECT_EQ(w.state.enemies->fast_forward_frames, 0);
  EXPECT_EQ(w.state.enemies->frame, 31);
  // The timeline's entries up to frame 30 ran in the catch-up: all three spawned.
  EXPECT_NE(w.state.enemies->enemies[2]->flags & 1u, 0u);
  // The largest setting is held to a bounded number of frames.
  w.session_options.stage_frame = 4294967295u;
  ASSERT_TRUE(new_enemy_manager(w, 0, 0).ok());
  EXPECT_GT(w.state.enemies->fast_forward_frames, 0);
  EXPECT_LE(w.state.enemies->fast_forward_frames, 60 * 3600);
}

TEST(EnemyStage, ASyntheticStagePlaysThroughTheWorldStep) {
  auto s = boot_stage();
  World& w = s->w();
  ASSERT_TRUE(new_enemy_manager(w, 0, 1).ok());
  ASSERT_TRUE(w.state.enemies);
  EXPECT_EQ(w.state.enemies->difficulty, 1);
  std::size_t most = 0, quads_with = 0;
  bool both_layers = false;
  for (int frame = 0; frame < 240; ++frame) {
    // Shooting straight up from under the upper enemy.
    w.state.play_keys = keys::kShot;
    w.state.player->position = Vec3f{192.0f, 384.0f, 0.49f};
    const yvex_out::DrawFrame f = tk::step_playfield(w);
    const EnemyManager& m = *w.state.enemies;
    const std::size_t live = static_cast<std::size_t>(std::count_if(
        m.enemies.begin(), m.enemies.end(), [](const Box<Enemy>& e) { return (e->flags & 1u) != 0; }));
    most = std::max(most, live);
    if (!m.layer_lists[0].empty() && !m.layer_lists[2].empty()) both_layers = true;
    if (live > 0) quads_with = std::max(quads_with, vertex_quads(f));
  }
  EXPECT_EQ(most, 3u);
  EXPECT_TRUE(both_layers);
  EXPECT_GE(quads_with, 3u);
  const EnemyManager& m = *w.state.enemies;
  // The upper enemy was shot down (30 life) long before its script's own end.
  EXPECT_EQ(m.enemies[1]->flags & 1u, 0u);
  EXPECT_GT(w.state.player->score, 0u);
  EXPECT_EQ(take_state_snapshot(w.state).values[17], 0u);  // no game manager: not taken
}

}  // namespace
}  // namespace yvex_core
