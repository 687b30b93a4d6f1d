/*
 * Converts gamepad bindings between text, such as "South,East", and lists of button indices, and
 * builds the default bindings from PAD_DEFAULTS. Both directions go through BINDABLE_PAD_BUTTONS,
 * so a button outside that table can be neither parsed nor written.
 */
#include "yvex/platform/padmap.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex/text.hpp"

namespace yvex {

// Bindings store the index, which is not the row's position: the numbers skip 8 and 12 to 15.
const std::array<BindablePadButton, 17> BINDABLE_PAD_BUTTONS = {{
    {"South", 0, "A"},
    {"East", 1, "B"},
    {"West", 2, "X"},
    {"North", 3, "Y"},
    {"LeftTrigger", 4, "LB"},
    {"RightTrigger", 5, "RB"},
    {"LeftTrigger2", 6, "LT"},
    {"RightTrigger2", 7, "RT"},
    {"Start", 9, "Start"},
    {"LeftThumb", 10, "L3"},
    {"RightThumb", 11, "R3"},
    {"LeftZ", 16, "LT axis"},
    {"RightZ", 17, "RT axis"},
    {"RightStickUp", 18, "RS ↑"},
    {"RightStickDown", 19, "RS ↓"},
    {"RightStickLeft", 20, "RS ←"},
    {"RightStickRight", 21, "RS →"},
}};

const std::array<PadDefault, 8> PAD_DEFAULTS = {{
    {"pad_shot", "South", 1},
    {"pad_bomb", "East", 2},
    {"pad_focus", "West", 4},
    {"pad_pause", "LeftTrigger", 8},
    {"pad_skip", "North", 256},
    {"pad_enter", "none", 4096},
    {"pad_quit", "none", 512},
    {"pad_retry", "none", 16384},
}};

// An empty text or none gives an empty list, and spaces around names are dropped: "South, East"
// gives 0 and 1. Names must match exactly, including case. A trailing comma leaves an empty last
// name, which is refused like an unknown one. The count is checked after the whole text has
// parsed, so a wrong name is reported first.
Result<PadButtonList, std::string> parse_pad_buttons(std::string_view text) {
  text = trim_unicode(text);
  PadButtonList out;
  if (text.empty() || text == "none") return out;
  for (;;) {
    auto comma = text.find(',');
    std::string_view piece = trim_unicode(text.substr(0, comma));
    auto it = std::find_if(BINDABLE_PAD_BUTTONS.begin(), BINDABLE_PAD_BUTTONS.end(),
                           [&](const BindablePadButton& b) { return b.name == piece; });
    if (it == BINDABLE_PAD_BUTTONS.end()) {
      return err(fmt::format("{}: not a bindable pad button (South, East, LeftTrigger2, RightZ…)", piece));
    }
    if (std::find(out.begin(), out.end(), it->index) != out.end()) {
      return err(fmt::format("{} is listed twice", piece));
    }
    out.push_back(it->index);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (out.size() > kMaxPadButtonsPerRow) return err(fmt::format("at most {} buttons", kMaxPadButtonsPerRow));
  return out;
}

std::string pad_button_text(const PadButtonList& buttons) {
  if (buttons.empty()) return "none";
  std::string out;
  for (std::size_t index : buttons) {
    auto it = std::find_if(BINDABLE_PAD_BUTTONS.begin(), BINDABLE_PAD_BUTTONS.end(),
                           [&](const BindablePadButton& b) { return b.index == index; });
    // An index without a table row is left out of the text.
    if (it == BINDABLE_PAD_BUTTONS.end()) continue;
    if (!out.empty()) out += ',';
    out += it->name;
  }
  return out;
}

// Entry i of the result belongs to row i of PAD_DEFAULTS. The texts go through the normal parser,
// so a mistake in that table is fatal.
PadBindings default_pad_buttons() {
  PadBindings out;
  for (std::size_t i = 0; i < PAD_DEFAULTS.size(); ++i) {
    auto r = parse_pad_buttons(PAD_DEFAULTS[i].text);
    if (!r.ok()) fatal("default buttons");
    out[i] = std::move(r).value();
  }
  return out;
}

}  // namespace yvex
