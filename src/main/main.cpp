// The program: everything is in the yvex-app library.
#include "yvex_app/shell/startup.hpp"
#include "yvex_app/translations/import.hpp"

int main(int argc, char** argv) {
  const int code = yvex::program_main(argc, argv);
  // A translation job still running ends the process at the exit, with this status.
  yvex::note_exit_status(code);
  return code;
}
