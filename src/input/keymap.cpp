/*
 * Translates between numeric key codes and the comma-separated names of a key row, and supplies
 * the default bindings. Both directions search one constant table, so a key absent from it can be
 * neither parsed nor written. The presets hold their keys as the same text and pass through the
 * same parser, so a misspelt name in the preset text used for the defaults is found at run time
 * and ends in fatal().
 */
#include "yvex_app/input/keymap.hpp"

#include "name_list.hpp"
#include "yvex/fatal.hpp"

namespace yvex {

// Searched from the front by both lookups, so a code or a name must not occur twice. The codes do
// not follow the names: Digit1 to Digit9 are 30 to 38, but Digit0 is 39. Change the array size
// together with the entries, or filler entries would be searched too.
const std::array<BindableKey, 83> BINDABLE_KEYS = {{
    {4, "KeyA"},           {5, "KeyB"},          {6, "KeyC"},           {7, "KeyD"},
    {8, "KeyE"},           {9, "KeyF"},          {10, "KeyG"},          {11, "KeyH"},
    {12, "KeyI"},          {13, "KeyJ"},         {14, "KeyK"},          {15, "KeyL"},
    {16, "KeyM"},          {17, "KeyN"},         {18, "KeyO"},          {19, "KeyP"},
    {20, "KeyQ"},          {21, "KeyR"},         {22, "KeyS"},          {23, "KeyT"},
    {24, "KeyU"},          {25, "KeyV"},         {26, "KeyW"},          {27, "KeyX"},
    {28, "KeyY"},          {29, "KeyZ"},         {39, "Digit0"},        {30, "Digit1"},
    {31, "Digit2"},        {32, "Digit3"},       {33, "Digit4"},        {34, "Digit5"},
    {35, "Digit6"},        {36, "Digit7"},       {37, "Digit8"},        {38, "Digit9"},
    {82, "ArrowUp"},       {81, "ArrowDown"},    {80, "ArrowLeft"},     {79, "ArrowRight"},
    {98, "Numpad0"},       {89, "Numpad1"},      {90, "Numpad2"},       {91, "Numpad3"},
    {92, "Numpad4"},       {93, "Numpad5"},      {94, "Numpad6"},       {95, "Numpad7"},
    {96, "Numpad8"},       {97, "Numpad9"},      {87, "NumpadAdd"},     {86, "NumpadSubtract"},
    {85, "NumpadMultiply"}, {84, "NumpadDivide"}, {99, "NumpadDecimal"}, {88, "NumpadEnter"},
    {225, "ShiftLeft"},    {229, "ShiftRight"},  {224, "ControlLeft"},  {228, "ControlRight"},
    {41, "Escape"},        {40, "Enter"},        {44, "Space"},         {43, "Tab"},
    {42, "Backspace"},     {73, "Insert"},       {76, "Delete"},        {74, "Home"},
    {77, "End"},           {75, "PageUp"},       {78, "PageDown"},      {45, "Minus"},
    {46, "Equal"},         {47, "BracketLeft"},  {48, "BracketRight"},  {49, "Backslash"},
    {51, "Semicolon"},     {52, "Quote"},        {53, "Backquote"},     {54, "Comma"},
    {55, "Period"},        {56, "Slash"},        {57, "CapsLock"},
}};

// The row order is also the order of the lists from default_key_bindings(). The last numbers are
// all different single bits, so a new row needs a bit of its own.
const std::array<KeyPreset, 12> KEY_PRESETS = {{
    {"key_up", "ArrowUp,Numpad8", "KeyW,ArrowUp,Numpad8", 16},
    {"key_down", "ArrowDown,Numpad2", "KeyS,ArrowDown,Numpad2", 32},
    {"key_left", "ArrowLeft,Numpad4", "KeyA,ArrowLeft,Numpad4", 64},
    {"key_right", "ArrowRight,Numpad6", "KeyD,ArrowRight,Numpad6", 128},
    {"key_shot", "KeyZ", "KeyJ,KeyZ", 1},
    {"key_bomb", "KeyX", "KeyK,KeyX", 2},
    {"key_focus", "ShiftLeft,ShiftRight", "KeyL,ShiftLeft,ShiftRight", 4},
    {"key_pause", "Escape", "Escape", 8},
    {"key_skip", "ControlLeft,ControlRight", "ControlLeft,ControlRight", 256},
    {"key_enter", "Enter", "Enter", 4096},
    {"key_quit", "KeyQ", "KeyQ", 512},
    {"key_retry", "KeyR", "KeyR", 16384},
}};

std::optional<std::string_view> key_name(KeyCode code) {
  for (const auto& k : BINDABLE_KEYS) {
    if (k.code == code) return k.name;
  }
  return std::nullopt;
}

std::optional<KeyCode> key_code(std::string_view name) {
  for (const auto& k : BINDABLE_KEYS) {
    if (k.name == name) return k.code;
  }
  return std::nullopt;
}

// "KeyZ, KeyX" gives {29, 27}; blank text or "none" gives an empty list. Names are case-sensitive,
// and a trailing comma is an error because it leaves an empty name to look up.
Result<KeyList, std::string> parse_key_list(std::string_view text) {
  return platform_detail::parse_name_list<KeyCode>(text, key_code,
                                                   "{}: not a bindable key name (KeyZ, ArrowUp, ShiftLeft…)",
                                                   "at most {} keys", kMaxKeysPerRow);
}

// Codes outside the table are dropped. If no code of a non-empty list has a name, the result is an
// empty string, not "none"; the parser reads both as no keys.
std::string key_list_text(const KeyList& keys) { return platform_detail::name_list_text(keys, key_name); }

std::array<KeyList, 12> default_key_bindings() {
  std::array<KeyList, 12> out;
  for (std::size_t i = 0; i < KEY_PRESETS.size(); ++i) {
    auto r = parse_key_list(KEY_PRESETS[i].keys_original);
    if (!r.ok()) fatal("default keys");
    out[i] = std::move(r).value();
  }
  return out;
}

}  // namespace yvex
