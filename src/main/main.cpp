// The program: everything is in the yvex-app library.
#include "yvex_app/shell/startup.hpp"

int main(int argc, char** argv) {
  return yvex::program_main(argc, argv);
}
