// The SDL paths of these tests run without a sound card; a driver given outside wins.
#include <cstdlib>

namespace {
const bool kDriverSet = [] {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();
}  // namespace

// Under the leak checker: what the platform libraries keep until exit is theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\nleak:libdbus\nleak:libglib\nleak:libfluidsynth\nleak:libpulse\nleak:libasound\n";
}
