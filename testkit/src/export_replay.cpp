#include "yvex_testkit/export_replay.hpp"

#include <fstream>
#include <limits>

#include <fmt/format.h>

#include <yvex_core/gamemgr.hpp>
#include <yvex_core/replay.hpp>
#include <yvex_formats/replay.hpp>

#include "yvex_testkit/replay_corpus.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_testkit {
namespace {

namespace yc = yvex_core;

constexpr std::int32_t kExportGameScene = 2;
constexpr std::uint64_t kStageRoom = 4000;

// A stage that has ended waits at its tally for a new press of the shot key, which a key held
// over the stage's end never gives: the held key is let go for the frame that follows, and the
// script's next frame presses it again. A press read on the step that switches into the next
// stage counts as held before it, and the key is let go once more. The stage-end bits are clear
// all through a stage, so the rest of the recording holds the script's keys as written.
std::uint16_t let_go_at_tally(const yc::World& w, std::uint16_t keys) {
  const bool ended = (w.state.game_flags & yc::game_flag::kStageEndMask) != 0;
  const bool held = (w.state.input.held_keys & yc::keys::kShot) != 0;
  return ended && held ? static_cast<std::uint16_t>(keys & ~yc::keys::kShot) : keys;
}

bool export_playing(const yc::World& w) {
  return w.state.current_scene == kExportGameScene && (w.state.game_flags & yc::replay_flag::kPlayback) != 0;
}

// The playback's frames as ExportReplayGame counts them.
yvex::Result<void, yvex::Error> count_played_frames(const ReplayRecipe& recipe, ExportReplayGame& g) {
  auto record = yvex_formats::read_replay(g.replay_bytes, std::nullopt);
  if (!record.ok()) return yvex::err(yvex::Error(record.error().display()));
  std::uint64_t last = 0, last_keys = 0;
  for (std::size_t i = 0; i < record.value().stages.size(); ++i) {
    if (record.value().stages[i]) {
      last = i;
      last_keys = record.value().stages[i]->keys.size();
    }
  }
  bool started = false, ended = false;
  ReplayRunOptions o;
  o.watch = [&](const yc::World& w, std::uint64_t) {
    if (ended) return;
    if (!export_playing(w)) {
      ended = started;
      return;
    }
    started = true;
    g.played_frames += 1;
    const auto& r = w.state.replay;
    if (g.played_to_last_key == 0 && r && r->stage_slot == last && r->frame >= last_keys) {
      g.played_to_last_key = g.played_frames;
    }
  };
  // The playback goes on past the recording until its stage ends by itself: room for a whole
  // stage of the synthetic game after it.
  ReplayRecipe longer = recipe;
  longer.frames += kStageRoom;
  YVEX_TRY(const ReplayTrace trace, play_replay(longer, g.replay_bytes, std::numeric_limits<std::uint64_t>::max(), o));
  if (!ended) return yvex::err(yvex::Error(fmt::format("the playback did not end ({})", trace.end)));
  return {};
}

}  // namespace

yvex::Result<ExportReplayGame, yvex::Error> write_export_replay_game(const std::filesystem::path& dir,
                                                                     std::uint64_t frames,
                                                                     const ExportGameStages& stages) {
  SyntheticGameSpec spec;
  spec.stages = stages.stages;
  spec.wave_frames = stages.wave_frames.value_or(spec.wave_frames);
  spec.card_frames = stages.card_frames.value_or(spec.card_frames);
  ExportReplayGame g;
  g.folder = dir / "game";
  std::filesystem::create_directories(g.folder);
  write_game_folder(g.folder.string(), synthetic_game_options(spec));
  ReplayRecipe r;
  r.name = "export";
  r.game = spec;
  r.options.stage = stages.start;
  r.options.player = 0;
  r.options.rank = 1;
  r.options.seed = 0x1234;
  r.input = "60:1,40:65,40:129,100:1";
  ReplayRunOptions recording;
  if (stages.play_through) {
    r.input = fmt::format("60:1,40:65,40:129,{}:1", frames);
    r.lives = 4;
    recording.script_keys = let_go_at_tally;
  }
  r.frames = frames;
  YVEX_TRY(ReplayRecording rec, record_replay(r, recording));
  g.replay_bytes = std::move(rec.file);
  g.replay = dir / "export.rpy";
  std::ofstream(g.replay, std::ios::binary)
      .write(reinterpret_cast<const char*>(g.replay_bytes.data()), static_cast<std::streamsize>(g.replay_bytes.size()));
  if (stages.count_playback) YVEX_CHECK(count_played_frames(r, g));
  return g;
}

}  // namespace yvex_testkit
