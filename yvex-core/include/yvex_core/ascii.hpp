#pragma once
// The ASCII/text manager.
#include <cstdint>
#include <vector>

#include "yvex_core/anmvm.hpp"

namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct AsciiManager {
  bool operator==(const AsciiManager&) const = default;
};

// The number and text pop-up lists shared by the play-field objects and the ASCII manager.
struct Popups {
  // The gauge bar: its sprites and its place (1 shown, 2 moved aside, 3 back).
  std::vector<AnmVm> gauge_sprites;
  std::int32_t gauge_state = 0;
  bool operator==(const Popups&) const = default;
};

}  // namespace yvex_core
