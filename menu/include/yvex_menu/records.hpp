#pragma once
// Records the menu's screens declare for the application to fill: the key hints of the hint
// lines. Lists inside records are models, compared by identity.
#include <string>

#include "yvex_menu/model.hpp"

namespace yvex::menu {

// One piece of a key hint: its text, drawn inside a pad-button badge when `badge` is set.
struct HintPiece {
  std::string text;
  bool badge = false;
  bool operator==(const HintPiece&) const = default;
};

// One key hint of a hint line: its word ("move") and its pieces.
struct HintEntry {
  std::string label;
  ModelHandle<HintPiece> pieces;
  bool operator==(const HintEntry&) const = default;
};

}  // namespace yvex::menu
