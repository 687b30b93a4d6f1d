#include "yvex_testkit/export_replay.hpp"

#include <fstream>

#include <fmt/format.h>

#include "yvex_testkit/replay_corpus.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_testkit {

yvex::Result<ExportReplayGame, yvex::Error> write_export_replay_game(const std::filesystem::path& dir,
                                                                     std::uint64_t frames,
                                                                     const ExportGameStages& stages) {
  SyntheticGameSpec spec;
  spec.stages = stages.stages;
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
  if (stages.play_through) {
    r.input = fmt::format("60:1,40:65,40:129,{}:1", frames);
    r.lives = 4;
  }
  r.frames = frames;
  YVEX_TRY(ReplayRecording rec, record_replay(r));
  g.replay_bytes = std::move(rec.file);
  g.replay = dir / "export.rpy";
  std::ofstream(g.replay, std::ios::binary)
      .write(reinterpret_cast<const char*>(g.replay_bytes.data()), static_cast<std::streamsize>(g.replay_bytes.size()));
  return g;
}

}  // namespace yvex_testkit
