#include "yvex_testkit/demo_replays.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include <yvex_core/game.hpp>
#include <yvex_core/gamemgr.hpp>
#include <yvex_core/hidden_frame.hpp>
#include <yvex_core/replay.hpp>
#include <yvex_core/supervisor.hpp>
#include <yvex_out/drawlist.hpp>

#include "yvex_testkit/world.hpp"

namespace yvex_testkit {
namespace {

namespace yc = yvex_core;
namespace k = yc::keys;

constexpr std::uint32_t kDemoSaveSlot = 1;
// Frames from the boot until the stage has started, at most.
constexpr std::uint64_t kDemoStartFrames = 600;

// One frame as the program runs a frame it does not show (the recording is not watched): the
// same step and draw pass, nothing emitted. False when the game went back to the title.
bool step_unseen(TestSession& session, yc::World& w, std::uint16_t keys) {
  session.host->inputs.push_back(yc::InputState{0, 0, 0, keys});
  const yc::StepResult r = yc::step_hidden_frame(w);
  (void)yvex_out::take_frame(w.draw_list);
  session.draw->frames.clear();
  session.audio->commands.clear();
  return r != yc::StepResult::ToTitle && r != yc::StepResult::Quit;
}

bool demo_stage_running(const yc::World& w) {
  return w.state.current_scene == yc::scene::kGame && w.state.player && w.state.replay && w.state.replay->frame > 0;
}

yvex::Error demo_failure(const DemoReplayPlan& plan, std::string what) {
  return yvex::Error(fmt::format("{}: {}", demo_replay_name(plan.number), what));
}

// One demo: the stage started by the start options, played by the script until it is cleared
// or the demo's length has passed, then saved as a game's end saves it, and taken from the save
// folder.
yvex::Result<DemoReplayFile, yvex::Error> record_demo(const DemoReplayPlan& plan, const std::shared_ptr<MemoryFolder>& folder) {
  TestSession session;
  session.folder = folder;
  yc::SessionOptions options;
  options.stage = plan.stage;
  options.player = plan.player;
  options.rank = plan.rank;
  options.replay_save = kDemoSaveSlot;
  auto booted = yc::boot_world_now(session.request(options, false));
  if (!booted.ok()) return yvex::err(booted.error().context(fmt::format("{}: boot failed", demo_replay_name(plan.number))));
  yc::World w = std::move(booted).value();
  w.state.saves_enabled = true;
  for (std::uint64_t i = 0; i < kDemoStartFrames && !demo_stage_running(w); ++i) {
    if (!step_unseen(session, w, 0)) return yvex::err(demo_failure(plan, "the boot returned to the title"));
  }
  if (!demo_stage_running(w)) return yvex::err(demo_failure(plan, fmt::format("stage {} did not start", plan.stage)));
  // Past the demo's own length nothing more is played (its frames count from the game's start,
  // a few before the stage's own). A playback ends at the clear: the tally is not recorded.
  const std::uint32_t length = yc::demo_length(plan.number);
  DemoReplayFile out{demo_replay_name(plan.number), {}, std::nullopt};
  // A game over (the continue menu) ends it too: a playback ends there, back at the title.
  while (!out.clear && w.state.replay->frame <= length && w.state.continue_request == 0) {
    const std::uint32_t frame = w.state.replay->frame;
    if (!step_unseen(session, w, demo_replay_keys(frame))) return yvex::err(demo_failure(plan, "the game returned to the title"));
    if (w.state.current_scene != yc::scene::kGame || !w.state.replay || !w.state.player) {
      return yvex::err(demo_failure(plan, "the game left its stage"));
    }
    if ((w.state.game_flags & yc::replay_flag::kStageCleared) != 0) out.clear = {{w.state.replay->frame, w.state.player->score}};
  }
  // The game is left for the title, which saves its recording to the slot of the replay-save
  // setting once the game's end has kept its score.
  w.state.scene_request = yc::scene::kTitle;
  (void)step_unseen(session, w, 0);
  const auto it = session.host->files.find(fmt::format("replay/yvx_{:02}.rpy", kDemoSaveSlot));
  if (it == session.host->files.end()) return yvex::err(demo_failure(plan, "the replay was not written"));
  out.bytes = it->second;
  return out;
}

}  // namespace

const std::array<DemoReplayPlan, 4>& demo_replay_plans() {
  // The idle title shows 1, 2, 3, then 0: stages 1, 2 and 3, then the stage 4 that its team's
  // road leads to, each with another of the four teams (shot types 0..3; the characters alone
  // are not open to a newcomer).
  static const std::array<DemoReplayPlan, 4> kPlans{{
      {0, 4, 3, 1},
      {1, 0, 0, 1},
      {2, 1, 1, 1},
      {3, 2, 2, 1},
  }};
  return kPlans;
}

std::string demo_replay_name(std::uint8_t number) { return fmt::format("demorpy{}.rpy", number); }

std::uint16_t demo_replay_keys(std::uint64_t frame) {
  // A new press of the shot key every eighth frame: the dialogue waits for one.
  const std::uint16_t shot = frame % 8 == 7 ? 0 : k::kShot;
  // A sway of two seconds about the middle, where the player starts and the waves come down:
  // right, still, left, still, right, a quarter of the field's width each way.
  static constexpr std::array<std::uint16_t, 5> kSway{k::kRight, 0, k::kLeft, 0, k::kRight};
  static constexpr std::array<std::uint64_t, 5> kSwayEnds{12, 48, 72, 108, 120};
  const std::uint64_t at = frame % kSwayEnds.back();
  const auto part = std::upper_bound(kSwayEnds.begin(), kSwayEnds.end(), at) - kSwayEnds.begin();
  const std::uint16_t sway = kSway[static_cast<std::size_t>(part)];
  // Every fourth four seconds focused: slower, its narrow shot.
  const std::uint16_t focus = (frame / 240) % 4 == 3 ? k::kFocus : 0;
  return static_cast<std::uint16_t>(shot | sway | focus);
}

yvex::Result<std::vector<DemoReplayFile>, yvex::Error> record_demo_replays(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  auto folder = std::make_shared<MemoryFolder>();
  for (const auto& [name, bytes] : files) folder->put(name, bytes);
  std::vector<DemoReplayFile> out;
  for (const DemoReplayPlan& plan : demo_replay_plans()) {
    YVEX_TRY(DemoReplayFile file, record_demo(plan, folder));
    out.push_back(std::move(file));
  }
  return out;
}

}  // namespace yvex_testkit
