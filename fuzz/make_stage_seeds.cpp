// Writes the stage-file seeds: make_stage_seeds DIR (DIR/std/...).
#include <cstdio>
#include <filesystem>

#include "seed_files.hpp"
#include "yvex_testkit/std_writer.hpp"

namespace tk = yvex_testkit;

// Writes three stage files below DIR/std, the second made from zero counts.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stage_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "std";
  write_seed(dir, "small", tk::write_std(tk::sample_std(3, 2, 5)));
  write_seed(dir, "no_objects", tk::write_std(tk::sample_std(0, 0, 0)));
  auto shared = tk::sample_std(2, 3, 4);
  // Replaces the count after sample_std has built the objects, so the header value is set apart
  // from the quads present.
  shared.quad_count = 40;
  write_seed(dir, "header_quads", tk::write_std(shared));
  return 0;
}
