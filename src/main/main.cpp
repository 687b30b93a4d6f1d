// The program: everything is in the yvex-app library.
#include "yvex_app/shell/exit_stop.hpp"
#include "yvex_app/shell/startup.hpp"

int main(int argc, char** argv) {
  const int code = yvex::program_main(argc, argv);
  // Workers still running (a translation job, a self-update) are stopped and waited for before
  // static objects go.
  yvex::stop_workers_before_exit();
  return code;
}
