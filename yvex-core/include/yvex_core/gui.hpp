#pragma once
// The GUI task and its event queue.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "yvex_out/textref.hpp"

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
  // A spell card was declared: its name (Shift_JIS bytes) and where the text comes from.
  struct SpellDeclared {
    std::string name;
    std::optional<yvex_out::TextRef> text_ref;  // absent for a card without an id
    std::int32_t card_index = 0;
    std::int32_t card_id = 0;
    std::uint8_t hidden = 0;  // 1: the name without the card's bonus display
    bool operator==(const SpellDeclared&) const = default;
  };
  // The attempt counted for a card, with its owner text.
  struct SpellAttempt {
    std::string name, owner;
    std::int32_t card_number = 0;
    bool operator==(const SpellAttempt&) const = default;
  };
  struct SpellEnded {
    bool operator==(const SpellEnded&) const = default;
  };
  struct SpellCapture {
    std::string name, owner;
    std::int32_t card_number = 0;
    std::int32_t bonus = 0;
    bool operator==(const SpellCapture&) const = default;
  };
  std::variant<DialogueLine, DialogueEnd, SpellDeclared, SpellAttempt, SpellEnded, SpellCapture> v;
  bool operator==(const GuiEvent&) const = default;
};

}  // namespace yvex_core
