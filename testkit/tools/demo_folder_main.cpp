// yvex-demo-folder OUT: writes the synthetic game folder into OUT.
#include <cstdio>

#include "yvex_testkit/demo_folder.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: yvex-demo-folder OUT\n");
    return 2;
  }
  if (!yvex_testkit::write_demo_folder(argv[1])) {
    std::fprintf(stderr, "yvex-demo-folder: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
