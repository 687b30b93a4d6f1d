#pragma once
// The GUI task and its event queue.
#include <cstdint>
#include <variant>

namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct GuiTask {
  bool operator==(const GuiTask&) const = default;
};

// One event queued for the GUI task, drained by it each frame.
struct GuiEvent {
  // A portrait line that no dialogue script gives (the bomb cut-in).
  struct DialogueLine {
    std::int32_t speaker = -1;  // < 0: none
    std::uint16_t text = 0;
    std::uint8_t text_group = 0;
    std::uint8_t face = 0;
    bool operator==(const DialogueLine&) const = default;
  };
  struct DialogueEnd {
    bool operator==(const DialogueEnd&) const = default;
  };
  std::variant<DialogueLine, DialogueEnd> v;
  bool operator==(const GuiEvent&) const = default;
};

}  // namespace yvex_core
