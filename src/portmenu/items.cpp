/*
 * Supplies the wording and the value choices of the pause menu: labels, help, captions, notices,
 * key hints and the stage and version lines. The functions here read MenuState, MenuView and
 * SettingsStore and hand back text or plain row data; reduce_inputs alone changes the state.
 * menu_item_row gathers label, caption, kind and value of one item into a single record, while the
 * drawing code calls item_chooser, item_label and item_help directly. Hitboxes and Volume borrow
 * their texts and values from the settings rows "hitboxes" and "volume_master", so these two items
 * follow what the settings table says.
 */
#include "yvex_app/portmenu/items.hpp"

#include <algorithm>

#include <fmt/format.h>

#include <yvex/fatal.hpp>

#include "yvex_app/input/overlay/gui_widgets.hpp"
#include "yvex_app/input/transport.hpp"

namespace yvex {
namespace {

std::string_view item_key(PortMenuItem item) {
  switch (item) {
    case PortMenuItem::Resume: return "resume";
    case PortMenuItem::Hitboxes: return "hitboxes";
    case PortMenuItem::Volume: return "volume";
    case PortMenuItem::Speed: return "slow_motion";
    case PortMenuItem::Screenshot: return "screenshot";
    case PortMenuItem::TouchLayout: return "touch_layout";
    case PortMenuItem::Settings: return "settings_heading";
    case PortMenuItem::Retry: return "retry_title";
    case PortMenuItem::Quit: return "quit_title";
  }
  return "resume";
}

// Gives an empty view when no settings row has this key. The formatted translation key dies at the
// return, so the view handed back must not point into it.
std::string_view row_summary(UiLanguage language, std::string_view key) {
  const SettingEntry* row = find_setting_row(key);
  if (!row) return {};
  return tr_lookup(language, fmt::format("entry.{}.summary", row->key), row->summary);
}

// Hitboxes and Volume show the summary of their settings row; the other items have a help text of
// their own.
std::string_view help_of_item(UiLanguage language, PortMenuItem item) {
  switch (item) {
    case PortMenuItem::Resume: return tr(language, "help_resume");
    case PortMenuItem::Hitboxes: return row_summary(language, "hitboxes");
    case PortMenuItem::Volume: return row_summary(language, "volume_master");
    case PortMenuItem::Speed: return tr(language, "help_speed");
    case PortMenuItem::Screenshot: return tr(language, "help_screenshot");
    case PortMenuItem::TouchLayout: return tr(language, "help_touch_layout");
    case PortMenuItem::Settings: return tr(language, "help_settings");
    case PortMenuItem::Retry: return tr(language, "help_retry");
    case PortMenuItem::Quit: return tr(language, "help_quit");
  }
  return {};
}

// Refusing gives the same "help_keep" text for both questions. Only the acting answer tells Quit
// from Retry, and with no question open there is no help at all.
std::string_view confirmation_help(const MenuState& s, UiLanguage language, bool act) {
  if (s.confirmation == ConfirmKind::None) return {};
  if (!act) return tr(language, "help_keep");
  return tr(language, s.confirmation == ConfirmKind::Quit ? "help_quit" : "help_retry");
}

// The kind an item has by itself, before its value is looked at; menu_item_row replaces it when
// item_chooser yields options or a number. Volume counts as a slider only while "volume_master" is
// among the visible rows.
RowKind table_kind(PortMenuItem item, const SettingsStore& store) {
  switch (item) {
    case PortMenuItem::Resume:
    case PortMenuItem::Screenshot: return RowKind::Action;
    case PortMenuItem::Hitboxes:
    case PortMenuItem::Speed: return RowKind::Chooser;
    case PortMenuItem::Volume: {
      const auto rows = visible_rows(store);
      return std::find(rows.begin(), rows.end(), "volume_master") != rows.end() ? RowKind::Slider : RowKind::Action;
    }
    case PortMenuItem::TouchLayout:
    case PortMenuItem::Settings: return RowKind::Opens;
    case PortMenuItem::Retry:
    case PortMenuItem::Quit: return RowKind::Confirms;
  }
  return RowKind::Action;
}

}  // namespace

// Takes the Hitboxes label from its settings row, with an English literal if that row is not
// found, and the other labels from item_key.
std::string item_label(UiLanguage language, PortMenuItem item) {
  if (item == PortMenuItem::Hitboxes) {
    const SettingEntry* row = find_setting_row("hitboxes");
    return row ? std::string(tr_lookup(language, "entry.hitboxes.label", row->label)) : std::string("Hitboxes");
  }
  return std::string(tr(language, item_key(item)));
}

// Follows the focus under keys and the hover under a pointer, and gives nothing under touch. While
// a question is open only its two answers have help: a hovered item then yields an empty text.
std::string_view item_help(const MenuState& s, UiLanguage language) {
  switch (s.input_mode) {
    case InputMode::Keys:
      if (s.confirmation != ConfirmKind::None) return confirmation_help(s, language, s.act_answer);
      return help_of_item(language, s.focused);
    case InputMode::Pointer:
      if (s.hover.kind == HoverTarget::kAnswer) return confirmation_help(s, language, s.hover.value != 0);
      // hover.value is a plain byte, so it is checked against the item count before it is cast to
      // the enum.
      if (s.hover.kind == HoverTarget::kItem && s.confirmation == ConfirmKind::None && s.hover.value < kPortMenuItemCount) {
        return help_of_item(language, static_cast<PortMenuItem>(s.hover.value));
      }
      return {};
    case InputMode::Touch: return {};
  }
  return {};
}

// Lists the help texts item_help can return for a hovered answer or item in the present state.
// draw_pause_page keeps room for the tallest of them, so a text added to item_help's pointer case
// belongs here too.
std::vector<std::string_view> pointer_helps(const MenuState& s, UiLanguage language) {
  if (s.confirmation != ConfirmKind::None) return {confirmation_help(s, language, false), confirmation_help(s, language, true)};
  std::vector<std::string_view> out;
  for (PortMenuItem item : menu_item_order(s)) out.push_back(help_of_item(language, item));
  return out;
}

ValueChooser item_chooser(PortMenuItem item, const MenuView& view, const SettingsStore& store, UiLanguage language) {
  ValueChooser out;
  switch (item) {
    case PortMenuItem::Hitboxes: {
      // The order is the meaning of view.hitbox_mode: mode 1 marks "player". A mode of 3 or more
      // leaves current unset, so no option is marked.
      static constexpr std::string_view kValues[] = {"off", "player", "all"};
      const SettingEntry* row = find_setting_row("hitboxes");
      out.kind = ValueChooser::Kind::Options;
      for (auto v : kValues) {
        auto label = row ? tr_value_label(language, *row, v) : std::nullopt;
        out.options.push_back(label ? std::move(*label) : std::string(v));
      }
      if (view.hitbox_mode < 3) out.current = view.hitbox_mode;
      return out;
    }
    case PortMenuItem::Volume: {
      const auto rows = visible_rows(store);
      // With the row not visible the chooser is returned as constructed, without options or
      // number.
      if (std::find(rows.begin(), rows.end(), "volume_master") == rows.end()) return out;
      return row_value_text(language, find_slot(store, "volume_master"));
    }
    case PortMenuItem::Speed: {
      out.kind = ValueChooser::Kind::Options;
      for (const auto& c : kSpeedChoices) out.options.push_back(replay_rate_text(language, c.numerator, c.denominator));
      // No speed in the view counts as 1/1. A speed that is not among kSpeedChoices matches
      // nothing and leaves current unset.
      const SpeedOption current = view.speed.value_or(SpeedOption{1, 1});
      for (std::size_t i = 0; i < std::size(kSpeedChoices); ++i) {
        if (kSpeedChoices[i] == current) out.current = i;
      }
      return out;
    }
    default: return out;
  }
}

std::string_view item_caption(UiLanguage language, PortMenuItem item) {
  if (language != UiLanguage::Japanese) return {};
  switch (item) {
    case PortMenuItem::Resume: return "Return to Game";
    case PortMenuItem::Retry: return "Give up and Retry";
    case PortMenuItem::Quit: return "Quit and Return to Title";
    default: return {};
  }
}

// The chooser has the last word on the kind: options make a Chooser row, a number makes a Slider
// row, and anything else keeps what table_kind said.
MenuItemRow menu_item_row(PortMenuItem item, const MenuView& view, const SettingsStore& store, UiLanguage language) {
  MenuItemRow row;
  row.label = fix_ellipsis(item_label(language, item));
  row.caption = item_caption(language, item);
  row.kind = table_kind(item, store);
  ValueChooser c = item_chooser(item, view, store, language);
  if (c.kind == ValueChooser::Kind::Options) {
    row.kind = RowKind::Chooser;
    row.options = std::move(c.options);
    // -1 stands for "no option marked". The bound of 2^31 keeps the cast in range, the largest
    // index let through being 2147483647.
    row.current = c.current && *c.current < (std::size_t{1} << 31) ? static_cast<std::int32_t>(*c.current) : -1;
  } else if (c.kind == ValueChooser::Kind::Number) {
    row.kind = RowKind::Slider;
    row.value_text = std::move(c.value_text);
    row.unit_text = std::move(c.unit_text);
    row.value = c.position;
  }
  return row;
}

// Japanese gets the word "Pause" even without a stage; other languages get an empty line then. A
// stage named "Extra" is shown without a difficulty.
std::string stage_line(UiLanguage language, const StageInfo* stage, bool with_player) {
  if (language == UiLanguage::Japanese) return "Pause";
  if (!stage) return {};
  std::string out;
  if (stage->name == "Extra") {
    out = "Extra";
  } else {
    static constexpr std::string_view kRanks[] = {"easy", "normal", "hard", "extreme", "extra"};
    // The question mark stays if the rank is 5 or more, the "rank" row is missing or the value has
    // no translated label.
    std::string difficulty = "?";
    if (stage->rank < std::size(kRanks)) {
      if (const SettingEntry* rank = find_setting_row("rank")) {
        if (auto w = tr_value_label(language, *rank, kRanks[stage->rank])) difficulty = std::move(*w);
      }
    }
    const std::pair<std::string_view, std::string_view> pairs[] = {{"stage", stage->name}, {"difficulty", difficulty}};
    out = tr_fill(language, "stage_line", pairs);
  }
  if (with_player) {
    const SettingEntry* player = find_setting_row("player");
    // The player index is checked against the row's choices before it is used; a choice without a
    // translation is shown by its raw value.
    if (player && player->kind.tag == SettingKindTag::Choice && stage->player < player->kind.choices.size()) {
      const auto value = player->kind.choices[stage->player];
      auto w = tr_value_label(language, *player, value);
      out += " · ";
      out += w ? *w : std::string(value);
    }
  }
  return out;
}

std::vector<std::string> nosave_notice(UiLanguage language, const MenuView& view) {
  std::vector<std::string> out;
  if (auto cheats = active_developer_settings(language, view.active_developer_settings)) out.push_back(std::move(*cheats));
  if (view.slow_motion_used) out.emplace_back(tr(language, "slow_nosave"));
  if (view.extra_notice) out.push_back(*view.extra_notice);
  return out;
}

std::string_view short_version(std::string_view version) {
  // Cuts at the first space, plus or minus, so "abc-def" becomes "abc". When none is found,
  // find_first_of gives npos, the largest size, and min keeps the whole text.
  return version.substr(0, std::min(version.size(), version.find_first_of(" +-")));
}

// A gamepad's name goes before touch, and touch before keyboard.
std::string device_version_line(UiLanguage language, const std::optional<std::string>& gamepad, bool touch,
                                std::string_view version) {
  const std::string device = gamepad ? *gamepad : std::string(tr(language, touch ? "device_touch" : "device_keyboard"));
  const std::pair<std::string_view, std::string_view> pair{"version", short_version(version)};
  return device + " · " + tr_fill(language, "version", std::span(&pair, 1));
}

// Touch without a gamepad has no keys to show, so the list is empty; a connected gamepad brings
// the hints back even on touch.
std::vector<KeyHint> key_hints(UiLanguage language, const std::optional<std::string>& gamepad, bool touch, HintMode mode) {
  if (!gamepad && touch) return {};
  const bool pad = gamepad.has_value();
  const auto m = static_cast<std::uint8_t>(mode);
  struct Row {
    std::uint8_t modes;  // bit per mode
    std::string_view with_pad, without, word;
  };
  // Bit n of the mask shows the row in the mode whose value is n: 0b101 shows it in modes 0 and 2.
  // The two rows for the back key have masks 0b001 and 0b110, so each mode gets exactly one of
  // them.
  static constexpr Row kRows[] = {
      {0b111, "↑↓", "↑↓", "hint_move"},     {0b101, "←→", "←→", "hint_change"}, {0b111, "Ⓐ", "Z", "hint_select"},
      {0b001, "Ⓑ", "Esc", "hint_resume"},   {0b110, "Ⓑ", "X", "hint_back"},    {0b100, "LB RB", "Q E", "hint_tabs"},
  };
  std::vector<KeyHint> out;
  for (const auto& r : kRows) {
    if ((r.modes >> m & 1) == 0) continue;
    out.push_back({std::string(pad ? r.with_pad : r.without), tr(language, r.word)});
  }
  return out;
}

// Each press is applied to the state the press before it left, so the order of the span matters.
// The actions come back in that same order.
PortMenuActions reduce_inputs(MenuState& state, std::span<const MenuNav> presses) {
  PortMenuActions out;
  for (MenuNav press : presses) {
    auto actions = apply_menu_input(state, MenuInput::of_key(press));
    out.insert(out.end(), actions.begin(), actions.end());
  }
  return out;
}

}  // namespace yvex
