#pragma once
// The live settings model of the settings screens: one slot per table row with its current and
// its starting value, the row filter, stepping and picking, and the way back to a configuration
// and to the change list that rewrites port.cfg.
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <utility>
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

// ---- value presentation and UI text helpers shared by the port menu and the launcher ----

// What a row or a pause-card item shows as its control: a list of options, a number on a track
// (a slider), a row that opens a page or editor, or no control at all.
struct ValueChooser {
  enum class Kind : std::uint8_t { Options = 0, Number = 1, Link = 2, Hidden = 3 };
  Kind kind = Kind::Hidden;
  std::vector<std::string> options;     // Options
  std::optional<std::size_t> current;   // Options: the current value's position
  std::string value_text, unit_text;    // Number
  float position = 0;                   // Number: 0 … 1
  bool operator==(const ValueChooser&) const = default;
};
// A settings row's value presentation is a chooser too.
using RowValue = ValueChooser;
struct ExtraChoice {
  std::string value, label;
};

RowValue row_value_text(UiLanguage language, const SettingSlot& slot, std::span<const ExtraChoice> extra = {});
struct EntryTexts {
  std::string_view label, help;
};
EntryTexts entry_texts(std::span<const SettingSlot> slots, std::string_view key, UiLanguage language);
std::string_view group_title(UiLanguage language, std::uint8_t page);
// The UI text of the key with each "{name}" of the pairs replaced by its value, pair by pair;
// what one pair inserts is not searched again for that pair's placeholder.
std::string tr_fill(UiLanguage language, std::string_view key,
                    std::span<const std::pair<std::string_view, std::string_view>> pairs);
std::string fill_placeholders(std::string_view text, std::span<const std::pair<std::string_view, std::string_view>> pairs);
// The text with its first character in its full upper-case form ("ß" → "SS").
std::string capitalize_first(std::string_view text);
// The text in its full lower-case form (Unicode, not only ASCII).
std::string full_lower(std::string_view text);
// The row's value against its entry's default parsed by the entry's kind: Bool and Int by value,
// every other variant as its text; different variants differ.
bool setting_differs_from_default(const SettingSlot& slot);
// The cheat rows whose value differs from their default, in table order.
std::vector<std::string_view> collect_dev_rows(std::span<const SettingSlot> slots);
// The no-save notice naming those rows; none for an empty list.
std::optional<std::string> active_developer_settings(UiLanguage language, std::span<const std::string_view> keys);

std::optional<std::string> font_file_choice(DialogService& dialogs, const SettingEntry& row, UiLanguage language);
void pick_font_file(DialogService& dialogs, SettingsStore& store, std::string_view key);
// The launcher's key capture: adds the key to the row waiting in `pending` (cleared on a bindable key).
void capture_key_binding(std::optional<std::string>& pending, SettingsStore& store, KeyCode code);

}  // namespace yvex
