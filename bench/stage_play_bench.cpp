// A whole synthetic stage in play: the world step of a crowded stage (about 1,500 bullets,
// hundreds of enemies and effects; its mean, its median, and the steady steps and fire waves
// apart), the draw pass with emission, and the world hash of that
// state, each with the empty world's step as the in-run reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "yvex_core/game.hpp"
#include "yvex_core/worldhash.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_testkit/fidelity.hpp"
#include "yvex_testkit/synthetic_game.hpp"

#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

namespace tk = yvex_testkit;
namespace yc = yvex_core;

struct Crowd {
  std::size_t bullets = 0, enemies = 0, effects = 0;
};

Crowd count(const yc::World& w) {
  Crowd c;
  for (const auto& b : w.state.bullets->bullets) c.bullets += b.state != 0 ? 1 : 0;
  for (const auto& e : w.state.enemies->enemies) c.enemies += (e->flags & 1u) != 0 ? 1 : 0;
  c.effects = w.state.effects.active_count;
  return c;
}

// A stage of the crowded spec played to its busiest wave; the same World serves every run.
struct CrowdedStage {
  tk::TestSession session;
  yc::World world;
  yc::WorldState start;
  Crowd crowd;
  std::string error;
};

CrowdedStage& crowded_stage() {
  static CrowdedStage s = [] {
    CrowdedStage c;
    tk::SyntheticGameSpec spec;
    spec.stages = {0};
    // Near the crowd a full stage asks of the step: the bullet store full, some 470 enemies.
    spec.crowd = 72;
    spec.wave_frames = 2000;
    c.session = tk::synthetic_game_session(spec);
    c.world = c.session.boot();
    if (auto r = tk::set_up_synthetic_stage(c.world, 0, 0, 3); !r.ok()) {
      c.error = fmt::format("{:#}", r.error());
      return c;
    }
    c.world.state.player->invulnerable_cheat = 1;
    std::size_t best = 0;
    yc::WorldState best_state;
    for (int f = 0; f < 600; ++f) {
      c.world.state.play_keys = yc::keys::kShot;
      (void)yc::world_step(c.world);
      tk::fidelity_draw(c.world);
      (void)yvex_out::take_frame(c.world.draw_list);
      const Crowd now = count(c.world);
      if (now.bullets >= best) {
        best = now.bullets;
        best_state = c.world.state;
      }
    }
    c.world.state = best_state;
    c.start = std::move(best_state);
    c.crowd = count(c.world);
    if (c.crowd.bullets < 1000) c.error = fmt::format("the crowded stage reached only {} bullets", c.crowd.bullets);
    return c;
  }();
  return s;
}

// CPU time of this thread, in microseconds.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean_of(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Steps from the busiest frame, put back every 64 steps so that the crowd stays. Each step's CPU
// time goes to one of two sets: the fire waves (steps in which patterns fired) and the steady
// steps between them. The first step after a put-back is in neither: it starts on a state just
// copied into the World, slower for that alone.
void BM_WorldStepCrowdedStage(benchmark::State& st) {
  CrowdedStage& c = crowded_stage();
  if (!c.error.empty()) return st.SkipWithError(c.error.c_str());
  std::uint32_t n = 0;
  bool after_reset = true;
  std::vector<double> all, steady, waves;
  all.reserve(st.max_iterations);
  for (auto _ : st) {
    if (++n % 64 == 0) {
      st.PauseTiming();
      c.world.state = c.start;
      after_reset = true;
      st.ResumeTiming();
    }
    const std::uint64_t fired = c.world.state.bullets->fire_count;
    c.world.state.play_keys = yc::keys::kShot;
    const double t0 = thread_cpu_us();
    if (yc::world_step(c.world) != yc::StepResult::Continue) return st.SkipWithError("the step did not continue");
    const double us = thread_cpu_us() - t0;
    all.push_back(us);
    if (!after_reset) (c.world.state.bullets->fire_count != fired ? waves : steady).push_back(us);
    after_reset = false;
    // The draw pass follows every step (its state changes belong to the frame), untimed here.
    st.PauseTiming();
    const bool emit = c.world.emit;
    c.world.emit = false;
    tk::fidelity_draw(c.world);
    c.world.emit = emit;
    st.ResumeTiming();
  }
  st.counters["bullets"] = static_cast<double>(c.crowd.bullets);
  st.counters["enemies"] = static_cast<double>(c.crowd.enemies);
  st.counters["effects"] = static_cast<double>(c.crowd.effects);
  st.counters["median_us"] = median_of(all);
  st.counters["mean_us"] = mean_of(all);
  st.counters["steady_median_us"] = median_of(steady);
  st.counters["steady_mean_us"] = mean_of(steady);
  st.counters["wave_median_us"] = median_of(waves);
  st.counters["wave_mean_us"] = mean_of(waves);
  st.counters["wave_share"] = all.empty() ? 0 : static_cast<double>(waves.size()) / static_cast<double>(all.size());
}
BENCHMARK(BM_WorldStepCrowdedStage)->Unit(benchmark::kMicrosecond);

// The draw pass with emission into the draw list, and handing the frame over.
void BM_DrawAndEmitCrowdedStage(benchmark::State& st) {
  CrowdedStage& c = crowded_stage();
  if (!c.error.empty()) return st.SkipWithError(c.error.c_str());
  c.world.state = c.start;
  c.world.emit = true;
  std::size_t commands = 0;
  for (auto _ : st) {
    tk::fidelity_draw(c.world);
    yvex_out::DrawFrame f = yvex_out::take_frame(c.world.draw_list);
    commands = f.commands.size();
    yvex_out::return_frame(c.world.draw_list, std::move(f));
  }
  if (commands == 0) return st.SkipWithError("the draw pass emitted nothing");
  st.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_DrawAndEmitCrowdedStage)->Unit(benchmark::kMicrosecond);

void BM_WorldHashCrowdedStage(benchmark::State& st) {
  CrowdedStage& c = crowded_stage();
  if (!c.error.empty()) return st.SkipWithError(c.error.c_str());
  const std::uint64_t h = yc::world_hash(c.start);
  if (h != yc::world_hash(yc::WorldState(c.start))) return st.SkipWithError("a copy hashes differently");
  for (auto _ : st) benchmark::DoNotOptimize(yc::world_hash(c.start));
}
BENCHMARK(BM_WorldHashCrowdedStage)->Unit(benchmark::kMicrosecond);

// The replay corpus's line of part hashes over the same state.
void BM_PlayStateHashesCrowdedStage(benchmark::State& st) {
  CrowdedStage& c = crowded_stage();
  if (!c.error.empty()) return st.SkipWithError(c.error.c_str());
  const auto parts = yc::play_state_hashes(c.start);
  if (yc::play_state_hash(parts) != yc::play_state_hash(yc::play_state_hashes(yc::WorldState(c.start)))) {
    return st.SkipWithError("a copy hashes differently");
  }
  for (auto _ : st) benchmark::DoNotOptimize(yc::play_state_hashes(c.start));
}
BENCHMARK(BM_PlayStateHashesCrowdedStage)->Unit(benchmark::kMicrosecond);

void BM_WorldStepEmptyReference(benchmark::State& st) {
  auto session = tk::test_session();
  yc::World w = session.boot();
  // The test kit's folder has no title files: without its row the title would fail to build
  // (and log it) at every step after the logo.
  w.dispatch.row(yc::TaskKind::Scene) = yc::TaskRow{};
  for (auto _ : st) benchmark::DoNotOptimize(yc::world_step(w));
}
BENCHMARK(BM_WorldStepEmptyReference)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_WorldStepCrowdedStage", 100, "crowded stage step");
    r.print_counter_us("BM_WorldStepCrowdedStage", "median_us", 100, "crowded stage step, median");
    r.print_counter_us("BM_WorldStepCrowdedStage", "mean_us", 100, "crowded stage step, mean");
    r.print_counter_us("BM_WorldStepCrowdedStage", "steady_median_us", 100, "crowded stage steady step, median");
    r.print_counter_us("BM_WorldStepCrowdedStage", "steady_mean_us", 100, "crowded stage steady step, mean");
    r.print_counter_us("BM_WorldStepCrowdedStage", "wave_median_us", 100, "crowded stage fire-wave step, median");
    r.print_counter_us("BM_WorldStepCrowdedStage", "wave_mean_us", 100, "crowded stage fire-wave step, mean");
    r.print_time_ratio("BM_WorldStepCrowdedStage", "BM_WorldStepEmptyReference", "crowded stage step");
  });
}
YVEX_BENCH_MAIN(program_main);
