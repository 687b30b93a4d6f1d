#pragma once
// Gamepad rows: bindable pad buttons, their text form and the eight rows' defaults.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/result.hpp"

namespace yvex {

// Bit numbers of the pad state's button mask.
using PadButtonList = std::vector<std::size_t>;
// Eight lists in PAD_DEFAULTS order: shot, bomb, focus, pause, skip, enter, quit, retry.
using PadBindings = std::array<PadButtonList, 8>;

struct BindablePadButton {
  std::string_view name;
  std::size_t index;
  std::string_view label;
};

extern const std::array<BindablePadButton, 17> BINDABLE_PAD_BUTTONS;

struct PadDefault {
  std::string_view key;
  std::string_view text;
  std::uint32_t input_bit;
};

extern const std::array<PadDefault, 8> PAD_DEFAULTS;

inline constexpr std::size_t kMaxPadButtonsPerRow = 4;

Result<PadButtonList, std::string> parse_pad_buttons(std::string_view text);
std::string pad_button_text(const PadButtonList& buttons);
// A broken built-in table is fatal.
PadBindings default_pad_buttons();

}  // namespace yvex
