#pragma once
// Keyboard rows: key lists as text ("ShiftLeft,ShiftRight" or "none") and back, the two presets
// and each row's game input bit. Key codes are the window library's scancodes (USB HID usages).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/result.hpp"

namespace yvex {

using KeyCode = std::uint8_t;
using KeyList = std::vector<KeyCode>;

struct BindableKey {
  KeyCode code;
  std::string_view name;  // W3C UI Events `code` value
};

extern const std::array<BindableKey, 83> BINDABLE_KEYS;

struct KeyPreset {
  std::string_view key;            // setting key, "key_up"
  std::string_view keys_original;  // first preset, equal to the row default
  std::string_view keys_wasd;      // second preset
  std::uint32_t input_bit;         // game input bit the row sets
};

extern const std::array<KeyPreset, 12> KEY_PRESETS;

inline constexpr std::size_t kMaxKeysPerRow = 4;

std::optional<std::string_view> key_name(KeyCode code);
std::optional<KeyCode> key_code(std::string_view name);

Result<KeyList, std::string> parse_key_list(std::string_view text);
std::string key_list_text(const KeyList& keys);
// The twelve default lists in KEY_PRESETS order; a broken built-in table is fatal.
std::array<KeyList, 12> default_key_bindings();

}  // namespace yvex
