// The one benchmark executable: runs the program named by the link it was started through
// (bench/packs_bench -> yvex-bench) or by its first argument.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define YVEX_BENCH_DISPATCH
#include "bench_program.hpp"
// The only source that replaces the allocation functions; see counts_allocations.
#include "yvex_testkit/counting_new.hpp"

namespace yvex_bench {
namespace {

struct Program {
  ProgramMain main = nullptr;
  bool counts_allocations = false;
  std::vector<std::unique_ptr<benchmark::internal::Benchmark>> held;
};

// Filled by the static initialisers of every source, before main.
std::map<std::string, Program>& programs() {
  static std::map<std::string, Program> all;
  return all;
}

std::string base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void print_usage() {
  std::fprintf(stderr, "usage: yvex-bench NAME [benchmark arguments]\n       yvex-bench --list\nprograms:");
  for (const auto& [name, p] : programs()) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
}

}  // namespace

benchmark::internal::Benchmark* hold(const char* program, benchmark::internal::Benchmark* bench) {
  programs()[program].held.emplace_back(bench);
  return bench;
}

bool add_program(const char* program, ProgramMain main) {
  programs()[program].main = main;
  return true;
}

bool counts_allocations(const char* program) {
  programs()[program].counts_allocations = true;
  return true;
}

int plain_main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace yvex_bench

int main(int argc, char** argv) {
  using namespace yvex_bench;
  // Started through a link named after a program, the arguments are all the benchmark's;
  // else the first one names the program.
  std::string name = argc > 0 ? base_name(argv[0]) : std::string();
  int first = 0;
  if (!programs().count(name)) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      print_usage();
      return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--list") == 0) {
      for (const auto& [n, p] : programs()) std::printf("%s\n", n.c_str());
      return 0;
    }
    name = argv[1];
    first = 1;
  }
  auto it = programs().find(name);
  if (it == programs().end() || !it->second.main) {
    std::fprintf(stderr, "yvex-bench: no benchmark program \"%s\"\n", name.c_str());
    print_usage();
    return 2;
  }
  Program& program = it->second;
  for (auto& bench : program.held) benchmark::internal::RegisterBenchmarkInternal(bench.release());
  counting_new::enabled.store(program.counts_allocations, std::memory_order_relaxed);
  // The program sees itself as argv[0], as when it was a program of its own.
  std::vector<char*> args;
  std::string self = name;
  args.push_back(self.data());
  for (int i = first + 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return program.main(static_cast<int>(args.size() - 1), args.data());
}
