// The title in the whole program, headless over the synthetic game folder: from the boot
// through the title's screens into a game, the demo after the idle time and back, and a
// replay written to a slot found in the replay list and played from the stage chosen there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <variant>
#include <vector>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/menulist.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/supervisor.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/anm_asm.hpp"
#include "yvex_testkit/anm_writer.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex_core;
using namespace yvex_testkit;

namespace {

namespace k = keys;

struct TitleSample {
  std::uint32_t game_frame;
  float x, y;
  bool operator==(const TitleSample&) const = default;
};

// A session of the synthetic game driven frame by frame as the program drives it: the host's
// keys, the world step, the draw pass.
struct Program {
  TestSession session;
  World world;
  // Sees each frame's draw commands.
  std::function<void(const yvex_out::DrawFrame&)> on_frame;

  explicit Program(std::vector<std::pair<std::string, Bytes>> more_data = {}, SessionOptions options = {}) {
    GameFolderOptions fo = synthetic_game_options();
    for (auto& f : more_data) fo.data_files.push_back(std::move(f));
    session = test_session(fo);
    world = session.boot(std::move(options));
  }

  WorldState& s() { return world.state; }
  TitleMenu* title() {
    auto* box = std::get_if<Box<TitleMenu>>(&world.state.scene);
    return box != nullptr && *box ? box->get() : nullptr;
  }

  void frame(std::uint16_t keys = 0) {
    InputState in;
    in.keys = keys;
    session.host->inputs.push_back(in);
    const StepResult step = world_step(world);
    ASSERT_NE(step, StepResult::Quit);
    if (step == StepResult::ToTitle) {
      ASSERT_TRUE(try_return_to_title(world).ok());
    } else {
      draw_world(world);
    }
    const yvex_out::DrawFrame drawn = yvex_out::take_frame(world.draw_list);
    if (on_frame) on_frame(drawn);
    session.draw->frames.clear();
    session.audio->commands.clear();
  }
  // Frames without keys until `done`, at most `limit`; whether it came.
  bool until(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  }
  void press(std::uint16_t keys) {
    frame(keys);
    frame();
  }
  // The top menu once it takes confirm.
  bool top_menu_ready() {
    return until([&] { return title() != nullptr && title()->state == 0 && title()->frames_in_state >= 20; }, 400);
  }
  bool in_state(std::uint32_t state, std::uint32_t frames) {
    return until([&] { return title() != nullptr && title()->state == state && title()->frames_in_state >= frames; }, 200);
  }
  bool in_game() {
    return until([&] { return s().current_scene == scene::kGame && s().player && (s().game_flags & 4u) != 0; }, 400);
  }
  // Frames with the keys of each frame, sampling the player while a stage runs.
  std::vector<TitleSample> play(std::size_t frames, const std::function<std::uint16_t(std::size_t)>& keys) {
    std::vector<TitleSample> out;
    for (std::size_t i = 0; i < frames; ++i) {
      frame(keys(i));
      if (s().player && (s().game_flags & 4u) != 0) {
        out.push_back({s().game_frame, s().player->position.x, s().player->position.y});
      }
    }
    return out;
  }
};

// Recorded samples matched by the stage's own frame count against a playback's.
std::size_t matching(const std::vector<TitleSample>& recorded, const std::vector<TitleSample>& played) {
  std::map<std::uint32_t, TitleSample> by_frame;
  for (const TitleSample& r : recorded) by_frame.emplace(r.game_frame, r);
  std::size_t same = 0;
  for (const TitleSample& p : played) {
    auto it = by_frame.find(p.game_frame);
    if (it == by_frame.end()) continue;
    if (p.x != it->second.x || p.y != it->second.y) {
      ADD_FAILURE() << "game frame " << p.game_frame << ": (" << p.x << ", " << p.y << ") against (" << it->second.x
                    << ", " << it->second.y << ")";
      return same;
    }
    ++same;
    by_frame.erase(it);
  }
  return same;
}

// Keys that move the player about while shooting, so that a playback that ignores them shows.
std::uint16_t moving_keys(std::size_t i) {
  const std::uint16_t dirs[] = {k::kLeft, k::kUp, k::kRight, k::kDown};
  return static_cast<std::uint16_t>(k::kShot | dirs[(i / 40) % 4]);
}

struct Recording {
  Bytes file;
  std::vector<TitleSample> samples;
};

Bytes saved_file(Program& p, const std::string& name) {
  const auto it = p.session.host->files.find(name);
  EXPECT_NE(it, p.session.host->files.end()) << name;
  return it != p.session.host->files.end() ? it->second : Bytes{};
}

std::uint16_t no_keys(std::size_t) { return 0; }

// Boot → title → Game → the remembered Normal → team 0.
void start_a_game(Program& p) {
  ASSERT_TRUE(p.top_menu_ready());
  p.press(k::kShot);  // Game
  ASSERT_TRUE(p.in_state(title_state::kDifficulty, 8));
  p.press(k::kShot);
  ASSERT_TRUE(p.in_state(title_state::kShot, 8));
  p.press(k::kShot);
  ASSERT_TRUE(p.in_game());
}

// Boot → title → Game → Normal → team 0, a stretch of play, then back to the title with the
// replay saved to slot 3.
Recording record_a_game(Program& p) {
  start_a_game(p);
  Recording out;
  out.samples = p.play(400, moving_keys);
  // The game is aborted to the title with a save requested: the supervisor writes the slot.
  p.s().saves_enabled = true;
  p.s().replay_save_request = 1;
  p.s().replay_save_slot = 3;
  p.s().scene_request = scene::kTitle;
  p.frame();
  EXPECT_EQ(p.s().current_scene, scene::kTitle);
  out.file = saved_file(p, "replay/yvx_03.rpy");
  return out;
}

// A stretch of a stage started directly (team 0, Normal), its replay written to slot 4.
Recording record_a_stage(std::uint64_t stage) {
  SessionOptions o;
  o.stage = stage;
  o.player = 0;
  o.rank = 1;
  Program p({}, o);
  EXPECT_TRUE(p.in_game());
  Recording out;
  out.samples = p.play(400, moving_keys);
  p.s().saves_enabled = true;
  write_replay_file(p.world, 4, {'T', 'E', 'S', 'T', 0, 0, 0, 0});
  out.file = saved_file(p, "replay/yvx_04.rpy");
  return out;
}

TEST(TitleFlow, FromTheBootThroughTheTitleIntoAGame) {
  Program p;
  ASSERT_TRUE(p.top_menu_ready());
  EXPECT_EQ(p.title()->cursor, 0u);
  p.press(k::kShot);
  ASSERT_TRUE(p.in_state(title_state::kDifficulty, 8));
  EXPECT_EQ(p.title()->cursor, 1u);
  p.press(k::kShot);
  ASSERT_TRUE(p.in_state(title_state::kShot, 8));
  EXPECT_EQ(p.title()->cursor, 0u);
  p.press(k::kShot);
  ASSERT_TRUE(p.in_game());
  EXPECT_EQ(p.s().stage_index, 0u);
  EXPECT_EQ(p.s().difficulty, 1);
  EXPECT_EQ(p.s().shot_type, 0u);
  EXPECT_EQ(p.s().scene_kind, SceneKind::None);
  EXPECT_TRUE(p.s().game_manager);
  // The game fades in from the title with the loading sprites at (500, 440).
  EXPECT_EQ(p.s().supervisor->offset, (Vec2f{500, 440}));
  EXPECT_EQ(p.s().game_flags & 0xbu, 0u);
  // Aborted to the title without a save request, the recording is dropped.
  p.play(60, [](std::size_t) { return k::kShot; });
  p.s().saves_enabled = true;
  p.s().scene_request = scene::kTitle;
  p.frame();
  EXPECT_EQ(p.s().current_scene, scene::kTitle);
  EXPECT_FALSE(p.s().score_record.replay_record);
  EXPECT_TRUE(std::none_of(p.session.host->writes.begin(), p.session.host->writes.end(),
                           [](const std::string& n) { return n.starts_with("replay/"); }));
}

TEST(TitleFlow, TheDemoAfterAGameThatEndedInATimeStopPlaysAsRecordedAndAKeyEndsIt) {
  Recording rec;
  {
    Program live;
    rec = record_a_game(live);
  }
  ASSERT_FALSE(rec.file.empty());
  ASSERT_GT(rec.samples.size(), 300u);

  Program p({{"demorpy1.rpy", rec.file}});
  ASSERT_TRUE(p.top_menu_ready());
  // What a game that ended inside a time stop, on a route, in card mode, at a stage end left.
  p.s().game_flags |= 0x400u | 0x1800u | 0x180u | 0x60u;
  const std::uint32_t unlock_bits = p.s().game_flags & 0x38000u;
  ASSERT_TRUE(p.until([&] { return p.s().scene_request == scene::kGame; }, 1600));
  EXPECT_EQ(p.s().game_flow.demo_index, 1u);
  EXPECT_EQ(p.s().game_flags, unlock_bits | 0xau);
  ASSERT_TRUE(p.until([&] { return p.s().current_scene == scene::kGame; }, 2));
  const std::vector<TitleSample> played = p.play(360, no_keys);
  EXPECT_GT(matching(rec.samples, played), 250u);
  ASSERT_EQ(p.s().current_scene, scene::kGame);
  p.frame(k::kShot);
  ASSERT_TRUE(p.until([&] { return p.title() != nullptr; }, 5));
  EXPECT_EQ(p.s().current_scene, scene::kTitle);
  // A demo is not a replay from the list: the title opens on its top menu.
  ASSERT_TRUE(p.top_menu_ready());
  EXPECT_EQ(p.s().game_flags & 0xbu, 0u);
}

TEST(TitleFlow, AWrittenSlotReplayIsListedAndPlaysFromTheChosenStage) {
  Program live;
  const Recording rec = record_a_game(live);
  ASSERT_FALSE(rec.file.empty());
  // Stage 3 of the same team and difficulty joins the recording, so that the stage choice has
  // a choice.
  const Recording third = record_a_stage(2);
  ASSERT_FALSE(third.file.empty());
  auto parsed = yvex_formats::read_replay(rec.file, std::nullopt);
  auto parsed_third = yvex_formats::read_replay(third.file, std::nullopt);
  ASSERT_TRUE(parsed.ok() && parsed_third.ok());
  yvex_formats::ReplayRecord two = parsed.value();
  ASSERT_TRUE(two.stages[0] && !two.stages[2] && parsed_third.value().stages[2]);
  two.stages[2] = parsed_third.value().stages[2];

  Program p;
  p.session.host->files["replay/yvx_03.rpy"] = rec.file;
  p.session.host->files["replay/yvx_ud/two.rpy"] = replay_file(two);
  ASSERT_TRUE(p.top_menu_ready());
  while (p.title()->cursor != 4) p.press(k::kDown);
  p.press(k::kShot);
  ASSERT_TRUE(p.in_state(title_state::kReplayList, 20));
  const auto& entries = p.title()->replay_entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "replay/yvx_03.rpy");
  EXPECT_EQ(replay_row_label(entries[0].path), "No.03");
  EXPECT_EQ(replay_row_label(entries[1].path), "User ");

  p.press(k::kDown);  // the user file
  p.press(k::kShot);
  ASSERT_EQ(p.title()->replay_mode, 2u);
  EXPECT_EQ(p.title()->cursor, 0u);
  p.press(k::kDown);
  EXPECT_EQ(p.title()->cursor, 2u);
  p.press(k::kShot);
  ASSERT_EQ(p.title()->replay_mode, 3u);
  p.press(k::kShot);  // playback option 0
  ASSERT_TRUE(p.in_game());
  EXPECT_EQ(p.s().stage_index, 2u);
  EXPECT_NE(p.s().game_flags & 0x8u, 0u);
  EXPECT_EQ(p.s().game_flags & 0x2u, 0u);
  // The player moves as it did when stage 3 was recorded.
  const std::vector<TitleSample> played = p.play(360, no_keys);
  EXPECT_GT(matching(third.samples, played), 250u);
}

// The replay_save setting: a game's recording is written to its slot when the game ends,
// without the result screen's question.
TEST(TitleFlow, TheReplaySaveSettingWritesTheGamesRecordingToItsSlot) {
  SessionOptions o;
  o.replay_save = 6;
  Program p({}, o);
  p.s().saves_enabled = true;
  start_a_game(p);
  if (::testing::Test::HasFatalFailure()) return;
  p.play(200, moving_keys);
  EXPECT_FALSE(p.session.host->files.contains("replay/yvx_06.rpy"));
  p.s().scene_request = scene::kTitle;
  p.frame();
  ASSERT_EQ(p.s().current_scene, scene::kTitle);
  auto parsed = yvex_formats::read_replay(saved_file(p, "replay/yvx_06.rpy"), std::nullopt);
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.value().stages[0]);
}

// A game started from the title, taken out of it to the title by the way `leave` takes (keys,
// or the scene the game asks for).
struct WayOut {
  const char* name;
  std::function<void(Program&)> leave;
};

// A black layer over the whole screen: the scene dim.
bool dimmed(const yvex_out::DrawFrame& f) {
  return std::any_of(f.commands.begin(), f.commands.end(), [](const yvex_out::DrawCmd& c) {
    const auto* r = std::get_if<yvex_out::DrawCmd::SolidRect>(&c.payload);
    return r != nullptr && r->width >= 640 && r->height >= 480 && (r->colour >> 24) != 0 && (r->colour & 0xFFFFFFu) == 0;
  });
}

bool holds_a_scene_dim(const World& w) {
  const auto& fx = w.state.effects.screen_effects;
  return std::any_of(fx.begin(), fx.end(), [](const ScreenEffect& e) { return e.state == 0 && (e.kind == 5 || e.kind == 6); });
}

// Frames without keys until the pause menu has taken keys for a while.
void open_the_pause_menu(Program& p) {
  p.press(k::kPause);
  ASSERT_TRUE(p.until([&] { return p.s().ascii && p.s().ascii->menu_state == 1 && p.s().ascii->frames_open >= 8; }, 60));
}

// Every way out of a game into the title passes its wait over a dimmed loading picture, and
// then the title (and each of its pages after it) stands undimmed: the dim ended with the wait,
// and nothing but the next scene's start dims the screen again.
TEST(TitleSceneChange, BackFromAGameTheDimEndsWithTheTitlesWait) {
  Recording demo;
  {
    Program live;
    demo = record_a_game(live);
  }
  ASSERT_FALSE(demo.file.empty());
  const std::vector<WayOut> ways = {
      {"the pause menu's quit key",
       [](Program& p) {
         open_the_pause_menu(p);
         p.press(k::kQuit);
       }},
      {"the pause menu's entry and its yes",
       [](Program& p) {
         open_the_pause_menu(p);
         // Each key once the menu takes keys again (four frames after each change).
         for (const std::uint16_t key : {k::kDown, k::kShot, k::kUp, k::kShot}) {  // the entry, no, yes
           p.frame(key);
           ASSERT_TRUE(p.until([&] { return !p.s().ascii || p.s().ascii->frames_open >= 4; }, 10));
         }
       }},
      {"the end of a replay", [](Program& p) { p.s().scene_request = scene::kTitleAfterReplay; }},
  };
  auto leave_and_watch = [](Program& p, const std::function<void(Program&)>& leave) {
    std::vector<int> waiting, shown;  // dimmed (1) or not, frame by frame
    p.on_frame = [&](const yvex_out::DrawFrame& f) {
      if (p.s().current_scene != scene::kTitle || p.title() == nullptr) return;
      (p.s().countdown != 0 ? waiting : shown).push_back(dimmed(f) ? 1 : 0);
    };
    leave(p);
    ASSERT_TRUE(p.until([&] { return p.title() != nullptr && p.s().countdown == 0; }, 200));
    EXPECT_FALSE(holds_a_scene_dim(p.world)) << "the title's first frame";
    // The title's top menu, then its options page, for a few seconds.
    ASSERT_TRUE(p.top_menu_ready());
    for (int n = 0; n < 9 && p.title()->cursor != 7; ++n) p.press(k::kDown);
    ASSERT_EQ(p.title()->cursor, 7u);  // Options
    p.press(k::kShot);
    ASSERT_TRUE(p.in_state(title_state::kOptions, 120));
    EXPECT_FALSE(holds_a_scene_dim(p.world));
    p.on_frame = nullptr;
    EXPECT_GT(std::count(waiting.begin(), waiting.end(), 1), 20) << "the wait's loading picture is dimmed";
    ASSERT_GT(shown.size(), 150u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 1), 0) << "dimmed title frames";
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    Program p;
    start_a_game(p);
    if (::testing::Test::HasFatalFailure()) return;
    // The game keeps the dim of its own start under its play field.
    std::vector<int> playing;
    p.on_frame = [&](const yvex_out::DrawFrame& f) { playing.push_back(dimmed(f) ? 1 : 0); };
    p.play(120, [](std::size_t) { return k::kShot; });
    EXPECT_GT(std::count(playing.begin(), playing.end(), 1), 60);
    EXPECT_TRUE(holds_a_scene_dim(p.world));
    p.on_frame = nullptr;
    leave_and_watch(p, way.leave);
  }
  {
    SCOPED_TRACE("a demo ended by a key");
    Program p({{"demorpy1.rpy", demo.file}});
    ASSERT_TRUE(p.top_menu_ready());
    ASSERT_TRUE(p.until([&] { return p.s().current_scene == scene::kGame && p.s().player; }, 1700));
    p.play(200, no_keys);
    leave_and_watch(p, [](Program& q) { q.frame(k::kShot); });
  }
}

// ---- the scene changes around the title ----

std::size_t fade_tasks(const World& w) {
  return static_cast<std::size_t>(std::count_if(w.state.calc_tasks.begin(), w.state.calc_tasks.end(),
                                                [](const TaskEntry& e) { return e.kind.tag == TaskKind::ScreenEffect; }));
}

TEST(TitleSceneChange, TheGameFadesInFromTheTitleOrADemoButNotIntoItsNextPart) {
  struct Case {
    std::int32_t previous;
    std::uint32_t flags;
    Vec2f at;
    bool fade;
  };
  for (const Case c : {Case{scene::kTitle, 0, {500, 440}, true}, Case{scene::kGame, 0, {280, 430}, false},
                       Case{scene::kGame, 0x2, {500, 440}, true}}) {
    SCOPED_TRACE(c.previous);
    TestSession session = test_session();
    World w = session.boot();
    // The game manager's own set-up is not under test here.
    w.dispatch.row(TaskKind::GameManager).setup = nullptr;
    Supervisor& sup = *w.state.supervisor;
    ASSERT_TRUE(sup.texture_held);
    w.state.previous_scene = c.previous;
    w.state.game_flags = c.flags;
    const std::size_t fades = fade_tasks(w);
    ASSERT_TRUE(enter_game_scene(sup, w).ok());
    EXPECT_EQ(sup.offset, c.at);
    EXPECT_EQ(fade_tasks(w) > fades, c.fade);
    EXPECT_EQ(sup.sprites.size(), 3u);
    EXPECT_TRUE(sup.loading_shown);
    EXPECT_TRUE(sup.logo_requested);
    EXPECT_FALSE(sup.texture_held);
  }
}

// Three loading sprites whose scripts show a sprite and then wait.
Bytes loading_anm() {
  AnmEntrySpec e;
  e.name = "data/loading.png";
  e.width = 16;
  e.height = 16;
  e.sprites.push_back(yvex_formats::AnmSprite{0, 0, 0, 1, 1});
  for (std::uint32_t i = 0; i < 3; ++i) {
    e.scripts.push_back(AnmScriptSpec{i, AnmAsm().op(3, {ai(0)}).at(30).op(20).code()});
  }
  std::vector<std::uint8_t> rgba(16 * 16 * 4, 0xff);
  e.texture = zoxi_from_rgba(1, 16, 16, rgba);
  return write_anm({e});
}

TEST(TitleSceneChange, BackFromTheMusicRoomTheLoadingSpritesHaveRunOnce) {
  GameFolderOptions fo;
  fo.data_files = {{"loading3.anm", loading_anm()}};
  TestSession session = test_session(fo);
  World w = session.boot();
  w.dispatch.row(TaskKind::Scene) = TaskRow{};
  ASSERT_TRUE(load_anm_slot(w.state.anm_manager, w.draw_list, *w.content.game_data, nullptr, 2, "loading3.anm").ok());
  Supervisor& sup = *w.state.supervisor;
  ASSERT_TRUE(enter_title_scene(sup, w, scene::kMusicRoom).ok());
  EXPECT_EQ(w.state.countdown, 32);
  ASSERT_EQ(sup.sprites.size(), 3u);
  EXPECT_EQ(sup.offset, (Vec2f{500, 440}));
  Supervisor fresh;
  show_loading_sprites(fresh, w, 500, 440);
  std::vector<AnmVm> once = fresh.sprites;
  for (AnmVm& vm : once) run_anm_vm(vm, w.state.anm_manager, w.state.rng);
  auto step_of = [](const AnmVm& vm) { return std::tuple(vm.running, vm.ip, vm.time); };
  bool ran = false;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(step_of(sup.sprites[i]), step_of(once[i])) << i;
    ran = ran || step_of(fresh.sprites[i]) != step_of(once[i]);
  }
  EXPECT_TRUE(ran);
}

TEST(TitleSceneChange, AfterTheRecordsOrTheResultTheResultPictureStandsUnderTheLogosName) {
  for (const std::int32_t from : {scene::kRecords, scene::kResult}) {
    SCOPED_TRACE(from);
    TestSession session = synthetic_game_session();
    World w = session.boot();
    w.dispatch.row(TaskKind::Scene) = TaskRow{};
    Supervisor& sup = *w.state.supervisor;
    ASSERT_TRUE(enter_title_scene(sup, w, from).ok());
    EXPECT_EQ(w.state.countdown, 33);
    ASSERT_TRUE(sup.texture_held);
    const yvex_out::TextureSlot* slot = yvex_out::live_slot(w.draw_list, sup.texture_slot);
    ASSERT_NE(slot, nullptr);
    const auto name = slot->name.span();
    EXPECT_EQ(std::string(name.begin(), name.end()), "yvexlogo.jpg");
    EXPECT_EQ(slot->width, 640u);
  }
}

}  // namespace
