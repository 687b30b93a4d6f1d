#pragma once
// Virtual game controllers of the window library for gamepad tests and benchmarks: each pad has
// the full standard layout; the joystick subsystem stays up while the set lives.
#include <cstdint>
#include <vector>

struct _SDL_Joystick;

namespace yvex_testkit {

class VirtualPads {
 public:
  VirtualPads();
  ~VirtualPads();
  VirtualPads(const VirtualPads&) = delete;
  VirtualPads& operator=(const VirtualPads&) = delete;
  // Attaches a pad (vendor 0x1234 and the product: the pair makes its mapping line unique) and
  // answers its opened joystick, or null when the library refused.
  _SDL_Joystick* attach(const char* name, std::uint16_t product = 0x5678);

 private:
  std::vector<_SDL_Joystick*> joysticks_;
};

}  // namespace yvex_testkit
