/*
 * Converts between text lists of pad button names and lists of button indices, using one table for
 * both directions. Parsing and printing share the list code in platform_detail and differ only in
 * the lookup function they hand it. The default bindings are stored as text too and pass through
 * the same parser.
 */
#include "yvex_app/input/padmap.hpp"

#include "name_list.hpp"
#include "yvex/fatal.hpp"

namespace yvex {

// Indices have gaps (8 and 12 to 15 are absent), so Start has index 9 but sits at position 8. Look
// entries up by their index field, never by position.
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

namespace {

std::optional<std::size_t> pad_index(std::string_view name) {
  for (const auto& b : BINDABLE_PAD_BUTTONS) {
    if (b.name == name) return b.index;
  }
  return std::nullopt;
}

std::optional<std::string_view> pad_name(std::size_t index) {
  for (const auto& b : BINDABLE_PAD_BUTTONS) {
    if (b.index == index) return b.name;
  }
  return std::nullopt;
}

}  // namespace

Result<PadButtonList, std::string> parse_pad_buttons(std::string_view text) {
  return platform_detail::parse_name_list<std::size_t>(
      text, pad_index, "{}: not a bindable pad button (South, East, LeftTrigger2, RightZ…)", "at most {} buttons",
      kMaxPadButtonsPerRow);
}

std::string pad_button_text(const PadButtonList& buttons) { return platform_detail::name_list_text(buttons, pad_name); }

PadBindings default_pad_buttons() {
  PadBindings out;
  for (std::size_t i = 0; i < PAD_DEFAULTS.size(); ++i) {
    auto r = parse_pad_buttons(PAD_DEFAULTS[i].text);
    // A default that the parser rejects is a mistake in PAD_DEFAULTS, not in user input, so it is
    // reported through fatal. Result order follows PAD_DEFAULTS.
    if (!r.ok()) fatal("default buttons");
    out[i] = std::move(r).value();
  }
  return out;
}

}  // namespace yvex
