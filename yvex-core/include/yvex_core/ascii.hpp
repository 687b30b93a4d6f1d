#pragma once
// The ASCII/text manager.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct AsciiManager {
  bool operator==(const AsciiManager&) const = default;
};

// The number and text pop-up lists shared by the play-field objects and the ASCII manager.
struct Popups {
  bool operator==(const Popups&) const = default;
};

}  // namespace yvex_core
