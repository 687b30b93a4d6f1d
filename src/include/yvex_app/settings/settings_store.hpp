#pragma once
// The live settings model of the settings screens: one slot per table row with its current and
// its starting value, the row filter, stepping and picking, and the way back to a configuration
// and to the change list that rewrites port.cfg.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/shell/file_dialog.hpp"
#include "yvex_app/settings/settings.hpp"

namespace yvex {

struct SettingSlot {
  SettingValue current;
  SettingValue saved;  // copy of `current` when the slot was made
  const SettingEntry* entry = nullptr;
  ValueSource source = ValueSource::Default;
  bool changed = false;  // current differs from saved
};

struct SettingsStore {
  std::vector<SettingSlot> slots;  // one per ENTRIES row, in table order
  PortDirs dirs;
  bool show_developer = false;
  bool game_dir_found = false;  // found beside the program: never written back
  std::uint8_t row_mode = 2;    // 2 launcher, 1 port menu with touch controls, 0 without
};

struct ValueInput {
  enum Tag : std::uint32_t { Pick = 0, Step = 1, Slider = 2 };
  std::uint32_t tag = Pick;
  std::uint64_t index = 0;  // Pick
  std::int32_t step = 0;    // Step
  float position = 0;       // Slider, 0..1
};

SettingsStore store_from_config(const PortConfig& config);
SettingSlot parse_slot_value(const SettingEntry& row, std::string_view text, ValueSource source);
PortDirs clone_dirs(const PortDirs& dirs);
PortConfig store_to_config(const SettingsStore& store);

// The slot of a key; a key without a slot is a broken invariant.
SettingSlot& find_slot(SettingsStore& store, std::string_view key);
const SettingSlot& find_slot(const SettingsStore& store, std::string_view key);

// One step of the changed-settings walk: the next change at or after `cursor` (which advances).
std::optional<SettingChange> next_changed_setting(std::size_t& cursor, const SettingsStore& store);
std::vector<SettingChange> changed_settings(const SettingsStore& store);
void save_changed_settings(const SettingsStore& store);

void set_current_value(SettingSlot& slot, SettingValue value);
bool row_visible(const SettingsStore& store, const SettingSlot& slot);
std::vector<std::string_view> visible_rows(const SettingsStore& store);
// True when the value changed.
bool step_value(SettingSlot& slot, std::int32_t step, bool wrap);
void set_value_from_ui(SettingSlot& slot, const ValueInput& input, std::span<const std::string> extra_choices);
std::vector<std::string> choice_values(bool has_default, std::span<const std::string_view> keywords,
                                       std::span<const std::string> extra_choices);
std::optional<std::string> tr_value_label(UiLanguage language, const SettingEntry& row, std::string_view value);
UiLanguage ui_language(std::span<const SettingSlot> slots, const EnvLookup& env = process_env);

std::optional<std::string> font_file_choice(DialogService& dialogs, const SettingEntry& row, UiLanguage language);
void pick_font_file(DialogService& dialogs, SettingsStore& store, std::string_view key);
// The launcher's key capture: adds the key to the row waiting in `pending` (cleared on a bindable key).
void capture_key_binding(std::optional<std::string>& pending, SettingsStore& store, KeyCode code);

}  // namespace yvex
