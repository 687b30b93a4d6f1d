// Replays: the per-frame key steps, writing a long game's slot file (against the LZSS pass
// alone on the same image), and reading and starting that file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/world.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex_core;
namespace yf = yvex_formats;
namespace tk = yvex_testkit;

// 60 minutes × 60 seconds × 60 frames a second, so 216,000 frames.
constexpr std::size_t kSixtyMinutes = 60 * 60 * 60;

// Each call gives a world of its own with a fresh fake host, so that a recording and a playing
// world share no state. The version text and score data are in place before start_run_config runs
// on the state.
std::unique_ptr<World> game_world() {
  auto w = std::make_unique<World>();
  w->host = std::make_unique<tk::FakeHost>(std::make_shared<tk::HostState>());
  w->state.score_record.version_text = tk::version_file();
  w->state.score_record.score_data = yf::new_score_data();
  w->state.game_flags = replay_flag::kInStage;
  start_run_config(w->state);
  return w;
}

// A 60-minute game over nine stages with keys that change every few frames.
yf::ReplayRecord long_record(const WorldState& s) {
  // The record is the same on every run, so timings of different runs compare the same data.
  yf::ReplayRecord r = new_replay_record(s);
  for (std::size_t i = 0; i < yf::kReplayStageCount; ++i) {
    yf::ReplayStageSlot slot;
    // With nine stages, 216,000 / 9 = 24,000 frames a stage. The key list holds one entry more,
    // for the 0 pushed ahead of the first frame.
    const std::size_t frames = kSixtyMinutes / yf::kReplayStageCount;
    slot.keys.reserve(frames + 1);
    slot.keys.push_back(0);
    // The stage number goes into the seed, so that the stages do not all carry the same key
    // sequence.
    std::uint32_t x = 0x12345u + static_cast<std::uint32_t>(i);
    std::uint16_t k = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      // A new key word every sixth frame gives 4,000 draws in 24,000 frames and runs of six equal
      // keys in between. It is taken from bit 16 up because the low bits of such a generator
      // repeat after short periods; the mask leaves bit 3 clear.
      if (f % 6 == 0) {
        x = x * 1103515245u + 12345u;
        k = static_cast<std::uint16_t>((x >> 16) & 0xf7);
      }
      slot.keys.push_back(k);
    }
    // One entry for every 30 frames and one over: 24,000 / 30 + 1 = 801.
    slot.fps.assign(frames / 30 + 1, 60);
    r.stages[i] = std::move(slot);
  }
  return r;
}

// One iteration is one recorded frame and one played frame, in two separate worlds, so the
// reported time is the sum of both.
void BM_RecordAndPlayKeys(benchmark::State& state) {
  auto rec = game_world();
  rec->state.score_record.replay_record = new_replay_record(rec->state);
  // The stage slot is optional and is dereferenced below, so it has to exist before the first
  // step.
  rec->state.score_record.replay_record->stages[0].emplace();
  ReplayObject recorder;
  auto play = game_world();
  play->state.score_record.replay_record = long_record(play->state);
  ReplayObject player;
  player.playing = true;
  // Before timing: a recorded frame appends its key, a played frame hands on the recorded one.
  rec->state.input.held_keys = 0x55;
  (void)replay_step(*rec, recorder, replay_task::kKeysValue);
  (void)replay_step(*play, player, replay_task::kKeysValue);
  if (rec->state.score_record.replay_record->stages[0]->keys != std::vector<std::uint16_t>{0x55} ||
      play->state.play_keys != play->state.score_record.replay_record->stages[0]->keys[0]) {
    state.SkipWithError("the key steps do not record or play");
    return;
  }
  // The trial frame is taken back, so that the timed loop starts with an empty key list and both
  // replay objects at their beginning. Clearing a vector keeps its capacity.
  rec->state.score_record.replay_record->stages[0]->keys.clear();
  recorder = {};
  player = {};
  player.playing = true;
  std::uint16_t k = 0;
  for (auto _ : state) {
    // The counter wraps from 65535 to 0, so the held keys differ from one frame to the next.
    rec->state.input.held_keys = k++;
    benchmark::DoNotOptimize(replay_step(*rec, recorder, replay_task::kKeysValue));
    benchmark::DoNotOptimize(replay_step(*play, player, replay_task::kKeysValue));
    // Without this restart the recorded key list would grow with the iteration count, which the
    // benchmark library chooses. Both sides restart together, outside the timed part.
    if (recorder.frame == kSixtyMinutes) {
      state.PauseTiming();
      rec->state.score_record.replay_record->stages[0]->keys.clear();
      recorder = {};
      player = {};
      player.playing = true;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RecordAndPlayKeys);

void BM_WriteReplayFile(benchmark::State& state) {
  auto host = std::make_shared<tk::HostState>();
  auto w = game_world();
  // This host shares its state with the local pointer, through which the written files and the
  // list of writes can be looked at.
  w->host = std::make_unique<tk::FakeHost>(host);
  w->state.saves_enabled = true;
  const yf::ReplayRecord record = long_record(w->state);
  const std::vector<std::uint8_t> v = tk::version_file();
  const std::string version(v.begin(), v.end());
  // Before timing: the written file reads back with every stage.
  w->state.score_record.replay_record = record;
  write_replay_file(*w, 1, {'B', 0, 0, 0, 0, 0, 0, 0});
  const auto it = host->files.find("replay/yvx_01.rpy");
  if (it == host->files.end() || !yf::read_replay(it->second, version).ok()) {
    state.SkipWithError("the long record was not written or does not read back");
    return;
  }
  state.counters["file_bytes"] = static_cast<double>(it->second.size());
  for (auto _ : state) {
    state.PauseTiming();
    // The record is copied in afresh for each write with the clock stopped, so the copy of some
    // 216,000 keys does not count as writing time.
    w->state.score_record.replay_record = record;
    // Emptied each time, so that a size of 1 below means this very call wrote once.
    host->writes.clear();
    state.ResumeTiming();
    write_replay_file(*w, 1, {'B', 0, 0, 0, 0, 0, 0, 0});
    if (host->writes.size() != 1) state.SkipWithError("a write failed");
  }
}
BENCHMARK(BM_WriteReplayFile)->Unit(benchmark::kMillisecond);

void BM_LzssOfTheSameImage(benchmark::State& state) {
  auto w = game_world();
  const std::vector<std::uint8_t> image = yf::replay_image(long_record(w->state));
  // The header is left out, so only the bytes after it are compressed. The span points into the
  // image, which must outlive it.
  const auto body = std::span<const std::uint8_t>(image).subspan(yf::kReplayHeaderSize);
  if (yf::lzss_encode(body).empty()) {
    state.SkipWithError("nothing encoded");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(yf::lzss_encode(body));
}
BENCHMARK(BM_LzssOfTheSameImage)->Unit(benchmark::kMillisecond);

void BM_ReadAndStartReplay(benchmark::State& state) {
  auto w = game_world();
  // Encoded once ahead of the loop, so only reading and starting are timed.
  const auto file = yf::encode_replay_file(long_record(w->state), {1, 2}).value();
  const std::vector<std::uint8_t> v = tk::version_file();
  const std::string version(v.begin(), v.end());
  for (auto _ : state) {
    auto read = yf::read_replay(file, version);
    // The value is moved out only after ok() has held, as the || stops at a failed read. The same
    // world takes every start, one after the other.
    if (!read.ok() || !start_replay_playback(*w, std::move(read).value(), false, 0, false, 0)) {
      state.SkipWithError("the long file did not read or start");
      break;
    }
  }
}
BENCHMARK(BM_ReadAndStartReplay)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    // This form prints the ratio without a verdict: 11 ms against 10 ms reads as 1.10x. Both names
    // must match the benchmark functions, or the line says there is no figure.
    r.print_time_ratio("BM_WriteReplayFile", "BM_LzssOfTheSameImage", "write_replay_file (goal: at most 1.1x)");
  });
}
YVEX_BENCH_MAIN(program_main);
