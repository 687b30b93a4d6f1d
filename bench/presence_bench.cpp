// Chat presence on the event-loop thread: `presence_text` runs on every redraw. With nothing
// changed it compares a few numbers (aim: under 1 µs, no allocation); a changed situation
// builds the texts and queues them for the worker.
#include "alloc_counter.hpp"

#include "yvex_app/presence/presence.hpp"
#include "yvex_testkit/world.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;

// A handle whose sender feeds a channel that nothing drains but the benchmark itself.
struct PresenceBenchHandle {
  PresenceChannelEnds ends = new_presence_channel();
  PresenceHandle handle;
  PresenceBenchHandle() { handle.sender.emplace(ends.channel, std::thread()); }
};

void BM_PresenceTextUnchanged(benchmark::State& state) {
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = 2;
  w.state.enemies.emplace();
  PresenceBenchHandle b;
  presence_text(b.handle, w);
  bench_alloc::Counter allocs(state);
  for (auto _ : state) presence_text(b.handle, w);
}
BENCHMARK(BM_PresenceTextUnchanged)->Iterations(1'000'000);

// Every call a new stage: the run line is built and the update sent (and taken off the
// channel, as the worker would).
void BM_PresenceTextChanged(benchmark::State& state) {
  yvex_core::World w = yvex_testkit::test_session().boot();
  w.state.current_scene = 2;
  PresenceBenchHandle b;
  std::uint64_t stage = 0;
  for (auto _ : state) {
    w.state.stage_index = ++stage % 9;
    presence_text(b.handle, w);
    benchmark::DoNotOptimize(b.ends.receiver.receive_for(std::chrono::nanoseconds(0)));
  }
}
BENCHMARK(BM_PresenceTextChanged);

}  // namespace

BENCHMARK_MAIN();
