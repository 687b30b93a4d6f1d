// The SDL paths of these tests run without a sound card; a driver given outside wins.
#include <cstdlib>

namespace {
const bool kDriverSet = [] {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();
}  // namespace
