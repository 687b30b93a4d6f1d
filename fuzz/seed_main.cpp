// A main for the fuzz targets outside libFuzzer: runs the target named first once over every
// file named after it (folders: every file in them), so that its seeds run as a test.
//   yvex-fuzz-seeds NAME FILE|FOLDER...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "seed_targets.hpp"

namespace fs = std::filesystem;

namespace {

const SeedTarget* find_target(std::string_view name) {
  for (std::size_t i = 0; i < kSeedTargetCount; ++i) {
    if (kSeedTargets[i].name == name) return &kSeedTargets[i];
  }
  return nullptr;
}

int run_file(const SeedTarget& target, const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
  std::fflush(stdout);
  target.one_input(bytes.data(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const SeedTarget* target = argc > 1 ? find_target(argv[1]) : nullptr;
  if (target == nullptr) {
    std::fprintf(stderr, "usage: %s NAME FILE|FOLDER...; NAME is one of:", argv[0]);
    for (std::size_t i = 0; i < kSeedTargetCount; ++i) std::fprintf(stderr, " %s", kSeedTargets[i].name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  // The target sees the command line a program of its own would: the program, then the files.
  argv[1] = argv[0];
  ++argv;
  --argc;
  if (target->initialize) target->initialize(&argc, &argv);
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    if (!fs::is_directory(arg)) {
      failures += run_file(*target, arg);
      continue;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(arg)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) failures += run_file(*target, f);
  }
  return failures == 0 ? 0 : 1;
}
