/*
 * Keeps an editable copy of the settings, with one slot per row of the settings table, and turns
 * it into texts for the UI and changes for port.cfg. store_from_config fills the slots from a
 * loaded configuration, and store_to_config builds a configuration back from them. Edits by step,
 * pick, slider, dialog or key press end in set_current_value, which compares the new value with
 * the saved one and sets the slot's `changed` mark. Saving walks the marked slots and hands their
 * keys and texts to save_port_cfg. The later functions are for display: they read slots and the
 * translation tables and modify no slot.
 */
#include "yvex_app/settings/settings_store.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "yvex/fatal.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex/numeric.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

// An Int without a number and an empty text count as not set; a Bool always has a value.
bool has_value(const SettingValue& v) {
  switch (v.tag) {
    case SettingValue::Tag::Bool: return true;
    case SettingValue::Tag::Int: return v.number.has_value();
    default: return !v.text.empty();
  }
}

// Folder and file paths are written absolute so that they mean the same from any start folder.
std::string absolute_path_text(const std::string& text) {
  // Text with a NUL character is not treated as a path and comes back unchanged, as does text that
  // cannot be made absolute.
  if (text.find('\0') != std::string::npos) return text;
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(text), ec);
  if (ec) return text;
  // lexically_normal removes "." and ".." from the text alone and does not follow symbolic links.
  return utf8_lossy(abs.lexically_normal().string());
}

}  // namespace

// The saved and the current value start equal, so the slot starts unchanged. It keeps the address
// of `row`, which must therefore outlive the slot.
SettingSlot parse_slot_value(const SettingEntry& row, std::string_view text, ValueSource source) {
  SettingValue v = parse_value_of_kind(row.kind.tag, text);
  return SettingSlot{v, v, &row, source, false};
}

PortDirs clone_dirs(const PortDirs& dirs) { return dirs; }

// Makes a slot for every table row in table order, from the given text where there is one and from
// the row's default text otherwise.
SettingsStore store_from_config(const PortConfig& config) {
  SettingsStore store;
  store.slots.reserve(ENTRIES.size());
  for (const auto& row : ENTRIES) {
    auto it = config.given_texts.find(std::string(row.key));
    if (it != config.given_texts.end()) {
      store.slots.push_back(parse_slot_value(row, it->second.text, it->second.source));
    } else {
      store.slots.push_back(parse_slot_value(row, row.default_text, ValueSource::Default));
    }
  }
  // Developer rows are shown once any of them was given by a source that ranks at Env or above.
  // This relies on the order of the ValueSource values.
  store.show_developer = std::any_of(store.slots.begin(), store.slots.end(), [](const SettingSlot& s) {
    return s.entry->flags.developer && s.source >= ValueSource::Env;
  });
  store.dirs = clone_dirs(config.dirs);
  auto gd = config.given_texts.find("game_dir");
  // Set only when the game folder came from the Bundled source; next_changed_setting then never
  // writes game_dir to port.cfg.
  store.game_dir_found = gd != config.given_texts.end() && gd->second.source == ValueSource::Bundled;
  // Mode 2 makes row_visible skip the menu and page tests.
  store.row_mode = 2;
  return store;
}

PortConfig store_to_config(const SettingsStore& store) {
  PortConfig config = new_config();
  apply_defaults(config);
  config.dirs = clone_dirs(store.dirs);
  for (const auto& slot : store.slots) {
    // A slot without a value is passed over, so whatever apply_defaults set for that row stays.
    if (!has_value(slot.current)) continue;
    // An edited slot is reported as coming from the settings screen, and an untouched one keeps
    // its first source.
    ValueSource source = slot.changed ? ValueSource::SettingsScreen : slot.source;
    set_from_text(config, source, slot.entry->key, *slot.entry, setting_value_text(slot.current));
  }
  return config;
}

// A key without a slot ends in fatal, so callers must pass keys from the settings table. The
// reference points into `slots` and does not survive a change to that vector's size.
SettingSlot& find_slot(SettingsStore& store, std::string_view key) {
  for (auto& s : store.slots) {
    if (s.entry->key == key) return s;
  }
  fatal(fmt::format("no settings slot {}", key));
}

const SettingSlot& find_slot(const SettingsStore& store, std::string_view key) {
  // The cast only lets both versions share one search; nothing is modified, and the result is
  // const again.
  return find_slot(const_cast<SettingsStore&>(store), key);
}

// Walks on from `cursor` to the next slot to save and leaves the cursor just past it. Start at 0
// and pass the same variable until nothing comes back. A change without a value tells the writer
// to remove the key's line.
std::optional<SettingChange> next_changed_setting(std::size_t& cursor, const SettingsStore& store) {
  while (cursor < store.slots.size()) {
    const SettingSlot& slot = store.slots[cursor++];
    const SettingEntry& row = *slot.entry;
    if (!slot.changed || !row.flags.persistent) continue;
    if (store.game_dir_found && row.key == "game_dir") continue;
    std::string key(row.key);
    if (!has_value(slot.current)) return SettingChange{key, std::nullopt};
    // A value set back to the default is saved by removing its line. If the default is 60 and the
    // user goes from 30 to 60, the line with 30 disappears instead of becoming 60.
    if (slot.current == parse_value_of_kind(row.kind.tag, row.default_text)) return SettingChange{key, std::nullopt};
    std::string text = setting_value_text(slot.current);
    if ((row.kind.tag == SettingKindTag::Folder || row.kind.tag == SettingKindTag::File) && !text.empty()) {
      text = absolute_path_text(text);
    }
    return SettingChange{key, std::move(text)};
  }
  return std::nullopt;
}

std::vector<SettingChange> changed_settings(const SettingsStore& store) {
  std::vector<SettingChange> out;
  std::size_t cursor = 0;
  while (auto change = next_changed_setting(cursor, store)) out.push_back(std::move(*change));
  return out;
}

// Without changes port.cfg is not even read. The store is const here, so the `changed` marks stay
// set after the save.
void save_changed_settings(const SettingsStore& store) {
  auto changes = changed_settings(store);
  if (!changes.empty()) save_port_cfg(store.dirs, changes);
}

void set_current_value(SettingSlot& slot, SettingValue value) {
  // Compared with the saved value, not the previous one: with 3 saved, going to 4 sets the mark
  // and going back to 3 clears it. The comparison must come before the move below, which empties
  // `value`.
  slot.changed = !(value == slot.saved);
  slot.current = std::move(value);
}

bool row_visible(const SettingsStore& store, const SettingSlot& slot) {
  const SettingEntry& row = *slot.entry;
  // The game folder is hidden in every mode, even for developers.
  if (row.key == "game_dir") return false;
  if ((row.flags.platforms & 1) == 0) return false;
  if (row.flags.developer && !store.show_developer) return false;
  if (store.row_mode == 2) return true;
  // Outside mode 2 a row must be marked for the menu, and the low bit of row_mode decides on the
  // Touch page: 0 hides its rows and 1 shows them.
  return row.flags.in_menu && ((store.row_mode & 1) || row.flags.page != static_cast<std::uint8_t>(SettingsPage::Touch));
}

std::vector<std::string_view> visible_rows(const SettingsStore& store) {
  std::vector<std::string_view> out;
  for (const auto& s : store.slots) {
    if (row_visible(store, s)) out.push_back(s.entry->key);
  }
  return out;
}

// Builds the choices in the order that the UI indexes: an empty "not set" entry first if the row
// has no default, then the row's keywords, then the extras. Picking and display both use this
// list, so their indexes agree as long as they get the same extras.
std::vector<std::string> choice_values(bool has_default, std::span<const std::string_view> keywords,
                                       std::span<const std::string> extra_choices) {
  std::vector<std::string> out;
  if (!has_default) out.emplace_back();
  for (auto k : keywords) out.emplace_back(k);
  for (const auto& e : extra_choices) out.push_back(e);
  return out;
}

// Moves the value by one step and returns true only if it changed. With `wrap` a choice runs round
// from the last entry to the first and a Bool toggles; numbers do not step in that mode.
bool step_value(SettingSlot& slot, std::int32_t step, bool wrap) {
  const SettingEntry& row = *slot.entry;
  SettingValue next = slot.current;
  switch (slot.current.tag) {
    case SettingValue::Tag::Bool:
      // Without wrap the direction sets the state: a positive step turns it on, anything else
      // turns it off.
      next.on = wrap ? !slot.current.on : step > 0;
      break;
    case SettingValue::Tag::Int: {
      if (row.kind.tag != SettingKindTag::Int || wrap || !slot.current.number) return false;
      const std::int64_t lo = row.kind.min, hi = row.kind.max;
      if (hi < lo) fatal(fmt::format("min > max. min = {}, max = {}", lo, hi));
      std::int64_t span = 0;
      // A range of 17 or more moves in units of 5, and so does one too wide for 64 bits. From 0 to
      // 16 one step is 1; from 0 to 100 it is 5.
      const std::int64_t unit = __builtin_sub_overflow(hi, lo, &span) || span >= 17 ? 5 : 1;
      std::int64_t delta = 0, v = 0;
      if (__builtin_mul_overflow(static_cast<std::int64_t>(step), unit, &delta) ||
          __builtin_add_overflow(*slot.current.number, delta, &v)) {
        // If the sum leaves 64 bits, the value goes to the end of the range that the step points
        // to.
        v = step > 0 ? hi : lo;
      }
      // A step past the end stops there: 98 with a step of 5 in a range up to 100 gives 100.
      next.number = std::clamp(v, lo, hi);
      break;
    }
    case SettingValue::Tag::Choice: {
      if (row.kind.tag != SettingKindTag::Choice) return false;
      // The list `choice_values` gives, read in place: a row without a default starts with the
      // empty choice. Stepping runs on every held arrow key, so it builds no list.
      const std::size_t lead = row.default_text.empty() ? 1 : 0;
      const std::size_t n = lead + row.kind.choices.size();
      if (n == 0) return false;
      const auto at = [&](std::size_t k) { return k < lead ? std::string_view() : row.kind.choices[k - lead]; };
      std::size_t i = 0;
      while (i < n && at(i) != slot.current.text) ++i;
      // A text that is not in the row's own list, such as an extra choice, is treated as the first
      // entry, so a step forward leads to the second.
      if (i == n) i = 0;
      if (step > 0) {
        i = wrap ? (i + 1) % n : std::min(i + 1, n - 1);
      } else {
        // Adding n before taking 1 keeps the unsigned index from going below zero: with n = 4,
        // entry 0 leads to (0 + 3) % 4 = 3.
        i = wrap ? (i + n - 1) % n : (i == 0 ? 0 : i - 1);
      }
      next.text = at(i);
      break;
    }
    default: return false;
  }
  // At either end without wrap nothing changes, and the caller learns this from the false.
  if (next == slot.current) return false;
  set_current_value(slot, std::move(next));
  return true;
}

// Applies one UI action: a step, a picked option or, for any other tag, a slider position on a
// number row. Input that does not fit the type of the row is ignored.
void set_value_from_ui(SettingSlot& slot, const ValueInput& input, std::span<const std::string> extra_choices) {
  const SettingEntry& row = *slot.entry;
  if (input.tag == ValueInput::Step) {
    step_value(slot, input.step, false);
    return;
  }
  if (input.tag == ValueInput::Pick) {
    SettingValue next = slot.current;
    if (slot.current.tag == SettingValue::Tag::Bool) {
      // Index 1 is on, matching the off, on order that row_value_text gives.
      next.on = input.index == 1;
    } else if (slot.current.tag == SettingValue::Tag::Choice && row.kind.tag == SettingKindTag::Choice) {
      auto list = choice_values(!row.default_text.empty(), row.kind.choices, extra_choices);
      // An index past the end can come from a list with other extras; the slot then stays as it
      // is.
      if (input.index >= list.size()) return;
      next.text = list[static_cast<std::size_t>(input.index)];
    } else {
      return;
    }
    if (!(next == slot.current)) set_current_value(slot, std::move(next));
    return;
  }
  if (slot.current.tag != SettingValue::Tag::Int || row.kind.tag != SettingKindTag::Int) return;
  // The difference is taken in double because max minus min can overflow 64 bits.
  const float range = static_cast<float>(static_cast<double>(row.kind.max) - static_cast<double>(row.kind.min));
  // The position is a fraction of the range. With min 10, max 50 and position 0.25 the offset is
  // 40 * 0.25 = 10, which gives 20. The saturating cast covers ranges whose offset does not fit 64
  // bits.
  const std::int64_t r = saturate_cast<std::int64_t>(std::round(range * input.position));
  std::int64_t value = 0;
  // On overflow the sign of the offset tells which end of the range to take.
  if (__builtin_add_overflow(row.kind.min, r, &value)) value = r > 0 ? row.kind.max : row.kind.min;
  if (slot.current.number && *slot.current.number == value) return;
  set_current_value(slot, SettingValue::of_int(value));
}

// Gives the word for a value that the row names, or nothing, so that the caller can show the plain
// value instead.
std::optional<std::string> tr_value_label(UiLanguage language, const SettingEntry& row, std::string_view value) {
  for (const auto& w : row.words) {
    if (w.value == value) {
      return std::string(tr_lookup(language, fmt::format("entry.{}.words.{}", row.key, value), w.label));
    }
  }
  return std::nullopt;
}

// Uses the current value and not the saved one, so a new language shows before it is saved. Any
// text other than the three codes leaves the choice to the environment.
UiLanguage ui_language(std::span<const SettingSlot> slots, const EnvLookup& env) {
  auto it = std::find_if(slots.begin(), slots.end(), [](const SettingSlot& s) { return s.entry->key == "language"; });
  if (it == slots.end()) fatal("no settings slot language");
  const std::string text = setting_value_text(it->current);
  if (text == "ja") return UiLanguage::Japanese;
  if (text == "en") return UiLanguage::English;
  if (text == "ru") return UiLanguage::Russian;
  return resolve_ui_language(std::nullopt, env);
}

// The kind of row decides the dialog: a folder picker, a filter for sf2 files on the "soundfont"
// row, or a font filter for the rest. The row's help text serves as the title, and a cancelled
// dialog gives nothing.
std::optional<std::string> font_file_choice(DialogService& dialogs, const SettingEntry& row, UiLanguage language) {
  FileDialog dialog;
  dialog.title = std::string(tr_lookup(language, fmt::format("entry.{}.help", row.key), row.help));
  std::optional<std::filesystem::path> chosen;
  if (row.kind.tag == SettingKindTag::Folder) {
    chosen = dialogs.pick_folder(dialog);
  } else if (row.key == "soundfont") {
    static constexpr std::string_view kSf2[] = {"sf2"};
    chosen = dialogs.open_file(dialog_with_filter(std::move(dialog), "SoundFont", kSf2));
  } else {
    static constexpr std::string_view kFonts[] = {"ttf", "otf", "ttc"};
    chosen = dialogs.open_file(dialog_with_filter(std::move(dialog), "fonts", kFonts));
  }
  if (!chosen) return std::nullopt;
  return utf8_lossy(chosen->string());
}

void pick_font_file(DialogService& dialogs, SettingsStore& store, std::string_view key) {
  SettingSlot& slot = find_slot(store, key);
  auto chosen = font_file_choice(dialogs, *slot.entry, ui_language(store.slots));
  // Cancelling keeps the old path and the slot's `changed` mark.
  if (!chosen) return;
  set_current_value(slot, SettingValue::of_text(SettingValue::Tag::Path, std::move(*chosen)));
}

void capture_key_binding(std::optional<std::string>& pending, SettingsStore& store, KeyCode code) {
  // A key without a name could not be written to the settings text, so it is ignored and the
  // capture keeps waiting.
  if (!pending || !key_name(code)) return;
  std::string key = std::move(*pending);
  // Cleared before the checks below, so any named key ends the capture, even one that is already
  // bound or finds the list full.
  pending.reset();
  SettingSlot& slot = find_slot(store, key);
  auto parsed = parse_key_list(setting_value_text(slot.current));
  // If the current text cannot be parsed, the list starts empty and the new key replaces that
  // text.
  KeyList keys = parsed.ok() ? std::move(parsed).value() : KeyList{};
  if (std::find(keys.begin(), keys.end(), code) != keys.end() || keys.size() >= kMaxKeysPerRow) return;
  keys.push_back(code);
  set_current_value(slot, SettingValue::of_text(SettingValue::Tag::Text, key_list_text(keys)));
}

}  // namespace yvex

// ---- value presentation and UI text helpers ----

namespace yvex {

// Describes a slot for the menu, as a list of options or as a number with a slider position. Other
// value types return a RowValue with its initial contents.
RowValue row_value_text(UiLanguage language, const SettingSlot& slot, std::span<const ExtraChoice> extra) {
  const SettingEntry& row = *slot.entry;
  RowValue out;
  switch (slot.current.tag) {
    case SettingValue::Tag::Bool:
      out.kind = RowValue::Kind::Options;
      out.options = {std::string(tr(language, "word_off")), std::string(tr(language, "word_on"))};
      out.current = slot.current.on ? 1 : 0;
      return out;
    case SettingValue::Tag::Int: {
      if (row.kind.tag != SettingKindTag::Int) return out;
      out.kind = RowValue::Kind::Number;
      if (!slot.current.number) {
        out.value_text = std::string(tr(language, "not_set"));
        return out;
      }
      const std::int64_t v = *slot.current.number;
      const std::string text = std::to_string(v);
      // A number that has its own word is shown as that word without a unit; other numbers get the
      // unit.
      if (auto label = tr_value_label(language, row, text)) {
        out.value_text = std::move(*label);
      } else {
        out.value_text = text;
        out.unit_text = std::string(trim_unicode(tr_lookup(language, fmt::format("entry.{}.unit", row.key), row.unit)));
      }
      // In long double: the full 64-bit range of a row overflows a difference in 64 bits.
      const long double span = static_cast<long double>(row.kind.max) - static_cast<long double>(row.kind.min);
      // A range of 0 would divide by zero, so the divisor is at least 1.
      const long double d = span >= 2 ? span : 1;
      const long double p = (static_cast<long double>(v) - static_cast<long double>(row.kind.min)) / d;
      // The reverse of the slider input: with min 10 and max 50 the value 20 gives 10 / 40 = 0.25.
      // The clamp keeps the slider on its track when a loaded value lies outside the range.
      out.position = static_cast<float>(std::clamp<long double>(p, 0, 1));
      return out;
    }
    case SettingValue::Tag::Choice: {
      if (row.kind.tag != SettingKindTag::Choice) return out;
      std::vector<std::string> extra_values;
      for (const auto& e : extra) extra_values.push_back(e.value);
      const auto values = choice_values(!row.default_text.empty(), row.kind.choices, extra_values);
      out.kind = RowValue::Kind::Options;
      for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        // Takes the first match; if the slot's text is in no entry, `current` stays unset.
        if (!out.current && v == slot.current.text) out.current = i;
        auto e = std::find_if(extra.begin(), extra.end(), [&](const ExtraChoice& c) { return c.value == v; });
        // The label of an extra choice comes before the row's own word for the same value.
        if (e != extra.end()) {
          out.options.push_back(e->label);
        } else if (auto label = tr_value_label(language, row, v)) {
          out.options.push_back(std::move(*label));
        } else {
          out.options.push_back(v.empty() ? std::string(tr(language, "not_set")) : v);
        }
      }
      return out;
    }
    default: return out;
  }
}

EntryTexts entry_texts(std::span<const SettingSlot> slots, std::string_view key, UiLanguage language) {
  auto it = std::find_if(slots.begin(), slots.end(), [&](const SettingSlot& s) { return s.entry->key == key; });
  if (it == slots.end()) fatal(fmt::format("no settings slot {}", key));
  const SettingEntry& e = *it->entry;
  return {tr_lookup(language, fmt::format("entry.{}.label", key), e.label),
          tr_lookup(language, fmt::format("entry.{}.help", key), e.help)};
}

std::string_view group_title(UiLanguage language, std::uint8_t page) {
  return tr_lookup(language, fmt::format("group.{}", settings_page_key(page)), settings_page_heading(page));
}

// Replaces each "{name}" with its value, one pair after another. A later pair also sees text
// inserted by an earlier one: "{a}" with a = "{b}" and then b = "1" gives "1", while the opposite
// order leaves "{b}".
std::string fill_placeholders(std::string_view text, std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  std::string current(text);
  for (const auto& [name, value] : pairs) {
    // The doubled braces are escapes in the format string, so the name "list" gives "{list}".
    const std::string key = fmt::format("{{{}}}", name);
    std::string next;
    std::size_t from = 0;
    for (std::size_t at = current.find(key); at != std::string::npos; at = current.find(key, from)) {
      next.append(current, from, at - from);
      next.append(value);
      // The search goes on after the replaced name in the old text, so a value that contains its
      // own placeholder cannot cause an endless loop.
      from = at + key.size();
    }
    next.append(current, from, std::string::npos);
    current = std::move(next);
  }
  return current;
}

std::string tr_fill(UiLanguage language, std::string_view key,
                    std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  return fill_placeholders(tr(language, key), pairs);
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  const icu::UnicodeString all = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // Moves by one code point, not one UTF-16 unit, so a character stored as a surrogate pair is not
  // cut in half.
  const std::int32_t first_end = all.moveIndex32(0, 1);
  icu::UnicodeString first(all, 0, first_end);
  // The full mapping: one character may become several ("ß" → "SS").
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  first.toUTF8String(out);
  // The rest is copied unchanged, so "aBC" becomes "ABC" and not "Abc".
  icu::UnicodeString(all, first_end).toUTF8String(out);
  return out;
}

std::string full_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; Turkish rules would turn
  // "I" into a dotless letter. The text can change in length.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool setting_differs_from_default(const SettingSlot& slot) {
  const SettingValue def = parse_value_of_kind(slot.entry->kind.tag, slot.entry->default_text);
  const SettingValue& v = slot.current;
  if (v.tag != def.tag) return true;
  switch (v.tag) {
    case SettingValue::Tag::Bool: return v.on != def.on;
    case SettingValue::Tag::Int: return v.number != def.number;
    default: return v.text != def.text;  // Text, and Choice and Path as their texts
  }
}

// Lists the keys on the Cheats page whose values differ from their defaults, in slot order. The
// list has the form that active_developer_settings takes.
std::vector<std::string_view> collect_dev_rows(std::span<const SettingSlot> slots) {
  std::vector<std::string_view> out;
  for (const auto& s : slots) {
    if (s.entry->flags.page != static_cast<std::uint8_t>(SettingsPage::Cheats)) continue;
    if (setting_differs_from_default(s)) out.push_back(s.entry->key);
  }
  return out;
}

// Joins the labels of the given keys with commas and puts them into the "cheats_nosave" message.
// No keys means no message, and keys without a table row are skipped.
std::optional<std::string> active_developer_settings(UiLanguage language, std::span<const std::string_view> keys) {
  if (keys.empty()) return std::nullopt;
  std::string list;
  for (auto key : keys) {
    const SettingEntry* row = find_setting_row(key);
    if (!row) continue;
    if (!list.empty()) list += ", ";
    list += tr_lookup(language, fmt::format("entry.{}.label", row->key), row->label);
  }
  // The pair only views `list`, so the string must be complete before this line and stay unchanged
  // until tr_fill returns.
  const std::pair<std::string_view, std::string_view> pair{"list", list};
  return tr_fill(language, "cheats_nosave", std::span(&pair, 1));
}

}  // namespace yvex
