// yvex-replay-corpus: plays the replay corpus against its golden files, or rewrites them. Run
// through scripts/replay-corpus.
//   yvex-replay-corpus [--lines N] [--speed] [RECIPE...]
//                                                compare (all recipes without names); --speed
//                                                also prints steps a second and the hash share
//   yvex-replay-corpus --update [RECIPE...]      record, check the playback, rewrite the goldens
//   yvex-replay-corpus --watch EVERY RECIPE      what the recording and its playback do
//   yvex-replay-corpus --list
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex_testkit/fidelity.hpp"
#include "yvex_testkit/replay_corpus.hpp"

namespace tk = yvex_testkit;

int main(int argc, char** argv) {
  bool update = false;
  bool speed = false;
  tk::ReplayRunOptions options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      for (const auto& r : tk::replay_recipes()) std::printf("%s (%llu steps)\n", r.name.c_str(), static_cast<unsigned long long>(r.frames));
      return 0;
    }
    if (a == "--watch" && i + 2 < argc) {
      // What the recording and then the playback of the golden file do, a line every N steps.
      const std::uint64_t every = std::max<std::uint64_t>(std::strtoull(argv[i + 1], nullptr, 10), 1);
      const std::string name = argv[i + 2];
      for (const auto& r : tk::replay_recipes()) {
        if (r.name != name) continue;
        tk::ReplayRunOptions o;
        o.watch = [every](const yvex_core::World& w, std::uint64_t step) {
          if (step % every != 0) return;
          tk::FidelityFrame f;
          f.frame = step;
          const auto& s = w.state;
          std::printf("%s replay %s\n", tk::fidelity_watch_line(w, f).c_str(),
                      s.replay ? fmt::format("{}/{}", s.replay->frame, s.replay->playing ? "play" : "rec").c_str() : "-");
        };
        std::printf("-- recording\n");
        auto rec = tk::record_replay(r, o);
        if (!rec.ok()) {
          std::printf("%s\n", fmt::format("{:#}", rec.error()).c_str());
          return 1;
        }
        std::printf("-- %zu lines (%s); playback\n", rec.value().trace.frames.size(), rec.value().trace.end.c_str());
        auto played = tk::play_replay(r, rec.value().file, rec.value().trace.frames.size(), o);
        if (played.ok()) std::printf("-- %zu lines (%s)\n", played.value().frames.size(), played.value().end.c_str());
        return 0;
      }
      return 2;
    }
    if (a == "--update") {
      update = true;
    } else if (a == "--speed") {
      speed = true;
    } else if (a == "--lines" && i + 1 < argc) {
      options.max_lines = std::strtoull(argv[++i], nullptr, 10);
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "usage: yvex-replay-corpus [--lines N] [RECIPE...] | --update [RECIPE...] | --list\n");
      return 2;
    } else {
      names.push_back(a);
    }
  }
  std::vector<tk::ReplayRecipe> chosen;
  for (const auto& r : tk::replay_recipes()) {
    if (names.empty() || std::find(names.begin(), names.end(), r.name) != names.end()) chosen.push_back(r);
  }
  if (chosen.size() < names.size()) {
    std::fprintf(stderr, "yvex-replay-corpus: an unknown recipe (see --list)\n");
    return 2;
  }
  int failures = 0;
  double steps = 0, seconds = 0, hash_seconds = 0;
  for (const auto& r : chosen) {
    if (update) {
      auto written = tk::update_replay_golden(r);
      if (!written.ok()) {
        std::printf("%s: %s\n", r.name.c_str(), fmt::format("{:#}", written.error()).c_str());
        ++failures;
      } else {
        for (const auto& p : written.value()) std::printf("%s: wrote %s\n", r.name.c_str(), p.c_str());
      }
      continue;
    }
    const tk::ReplayOutcome o = tk::check_replay_recipe(r, options);
    std::printf("%s: %s (%llu lines)\n", r.name.c_str(), o.ok ? "matches" : "DIFFERS", static_cast<unsigned long long>(o.lines));
    // The speed of one more recording: steps a second, and the share of the hashing.
    if (o.ok && speed) {
      if (auto rec = tk::record_replay(r, options); rec.ok()) {
        const auto& t = rec.value().trace;
        steps += static_cast<double>(t.steps);
        seconds += t.seconds;
        hash_seconds += t.hash_seconds;
        std::printf("  %llu steps in %.2f s: %.0f steps/s, hashing %.1f%% (%.1f us a line)\n",
                    static_cast<unsigned long long>(t.steps), t.seconds, static_cast<double>(t.steps) / t.seconds,
                    100.0 * t.hash_seconds / t.seconds, 1e6 * t.hash_seconds / static_cast<double>(t.frames.size()));
      }
    }
    if (!o.ok) {
      std::printf("%s\n", o.message.c_str());
      ++failures;
    }
  }
  if (speed && seconds > 0) {
    std::printf("corpus: %.0f steps in %.2f s: %.0f steps/s (aim: at least 2000 in the dev build) %s, hashing %.1f%%\n",
                steps, seconds, steps / seconds, steps / seconds >= 2000 ? "meets" : "MISSES", 100.0 * hash_seconds / seconds);
  }
  return failures == 0 ? 0 : 1;
}
