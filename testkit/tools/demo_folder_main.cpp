// yvex-demo-folder OUT: writes the synthetic demo game folder into OUT (a new or an empty
// folder, or one this tool wrote before).
#include <cstdio>

#include "yvex_testkit/demo_folder.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: yvex-demo-folder OUT\n");
    return 2;
  }
  if (const std::string error = yvex_testkit::write_demo_folder_or_error(argv[1]); !error.empty()) {
    std::fprintf(stderr, "yvex-demo-folder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
