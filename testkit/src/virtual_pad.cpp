/*
 * Attaches virtual SDL game controllers and keeps their opened handles, so that the destructor can
 * close them before it quits the joystick subsystem that the constructor started.
 */
#include "yvex_testkit/virtual_pad.hpp"

#include <SDL2/SDL.h>

namespace yvex_testkit {

VirtualPads::VirtualPads() { SDL_InitSubSystem(SDL_INIT_JOYSTICK); }

VirtualPads::~VirtualPads() {
  for (auto* j : joysticks_) SDL_JoystickClose(j);
  while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

SDL_Joystick* VirtualPads::attach(const char* name, std::uint16_t product) {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.vendor_id = 0x1234;
  d.product_id = product;
  d.name = name;
  const int index = SDL_JoystickAttachVirtualEx(&d);
  // Null tells the caller that attaching or opening failed; only opened handles are kept.
  if (index < 0) return nullptr;
  SDL_Joystick* j = SDL_JoystickOpen(index);
  if (j) joysticks_.push_back(j);
  return j;
}

}  // namespace yvex_testkit
