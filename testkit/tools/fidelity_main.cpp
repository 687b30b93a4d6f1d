// yvex-fidelity: plays the fidelity corpus and compares it with the golden files, or rewrites
// them. Run through scripts/fidelity.
//   yvex-fidelity [--frames N] [SCENARIO...]   compare (all scenarios without names)
//   yvex-fidelity --update [SCENARIO...]       rewrite the golden files for review
//   yvex-fidelity --draw SCENARIO FRAME        print what this build draws in that frame
//   yvex-fidelity --watch N SCENARIO           what the game does, a line every N frames
//   yvex-fidelity --list
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex_testkit/fidelity.hpp"

namespace tk = yvex_testkit;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: yvex-fidelity [--frames N] [SCENARIO...] | --update [SCENARIO...] | --draw SCENARIO FRAME | "
               "[--frames N] --watch EVERY SCENARIO | --list\n");
  return 2;
}

std::vector<tk::FidelityScenario> chosen(const std::vector<std::string>& names, bool& ok) {
  const auto all = tk::fidelity_scenarios();
  if (names.empty()) return all;
  std::vector<tk::FidelityScenario> out;
  for (const auto& n : names) {
    bool found = false;
    for (const auto& s : all) {
      if (s.name == n) {
        out.push_back(s);
        found = true;
      }
    }
    if (!found) {
      std::fprintf(stderr, "yvex-fidelity: no scenario %s (see --list)\n", n.c_str());
      ok = false;
    }
  }
  return out;
}

bool parse_count(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return end && *end == '\0' && *text != '\0' && *text != '-';
}

}  // namespace

int main(int argc, char** argv) {
  bool update = false;
  std::optional<std::uint64_t> frames;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      for (const auto& s : tk::fidelity_scenarios()) std::printf("%s (%llu frames)\n", s.name.c_str(), static_cast<unsigned long long>(s.frames));
      return 0;
    }
    if (a == "--update") {
      update = true;
    } else if (a == "--frames" && i + 1 < argc) {
      std::uint64_t n = 0;
      if (!parse_count(argv[++i], n)) return usage();
      frames = n;
    } else if (a == "--draw" && i + 2 < argc) {
      bool ok = true;
      const auto s = chosen({argv[i + 1]}, ok);
      std::uint64_t frame = 0;
      if (!ok || !parse_count(argv[i + 2], frame)) return usage();
      tk::FidelityRunOptions o;
      o.max_frames = frame + 1;
      o.keep_draw_frame = frame;
      auto run = tk::run_fidelity(s.front(), o);
      if (!run.ok()) {
        std::fprintf(stderr, "yvex-fidelity: %s\n", fmt::format("{:#}", run.error()).c_str());
        return 1;
      }
      const auto it = run.value().draw_texts.find(frame);
      if (it == run.value().draw_texts.end()) {
        std::fprintf(stderr, "yvex-fidelity: the run ended before frame %llu\n", static_cast<unsigned long long>(frame));
        return 1;
      }
      std::fwrite(it->second.data(), 1, it->second.size(), stdout);
      return 0;
    } else if (a == "--watch" && i + 2 < argc) {
      bool ok = true;
      const auto s = chosen({argv[i + 2]}, ok);
      std::uint64_t every = 0;
      if (!ok || !parse_count(argv[i + 1], every) || every == 0) return usage();
      tk::FidelityRunOptions o;
      o.max_frames = frames;
      o.watch = [every](const yvex_core::World& w, const tk::FidelityFrame& f) {
        if (f.frame % every == 0) std::printf("%s\n", tk::fidelity_watch_line(w, f).c_str());
      };
      auto run = tk::run_fidelity(s.front(), o);
      if (!run.ok()) {
        std::fprintf(stderr, "yvex-fidelity: %s\n", fmt::format("{:#}", run.error()).c_str());
        return 1;
      }
      if (run.value().stopped) std::printf("%s\n", run.value().stopped->c_str());
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      names.push_back(a);
    }
  }
  bool ok = true;
  const auto scenarios = chosen(names, ok);
  if (!ok) return 2;
  int failures = 0;
  for (const auto& s : scenarios) {
    if (update) {
      auto r = tk::update_fidelity_golden(s);
      if (!r.ok()) {
        std::fprintf(stderr, "%s: %s\n", s.name.c_str(), fmt::format("{:#}", r.error()).c_str());
        ++failures;
      } else if (r.value()) {
        std::printf("%s: wrote %s\n", s.name.c_str(), r.value()->c_str());
      } else {
        std::printf("%s: checked against its twin's golden, no file of its own\n", s.name.c_str());
      }
      continue;
    }
    tk::FidelityRunOptions o;
    o.max_frames = frames;
    const tk::FidelityOutcome r = tk::check_fidelity(s, o);
    using K = tk::FidelityOutcome::Kind;
    const char* verdict = r.kind == K::Match ? "matches" : r.kind == K::GoldenMissing ? "golden missing" : "DIFFERS";
    std::printf("%s: %s (%llu frames)\n", s.name.c_str(), verdict, static_cast<unsigned long long>(r.frames));
    if (r.kind != K::Match) {
      std::printf("%s\n", r.message.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
