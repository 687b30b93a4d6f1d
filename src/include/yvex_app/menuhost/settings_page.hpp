#pragma once
// The settings page of the declarative menu, the application's side: the events its six
// callbacks queue, the page record kept in the session, the header texts and hints, the row
// model rebuilt from the settings store and updated in place, the tab content and the per-frame
// step that turns keys, hover and queued events into menu input.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yvex_menu/globals.hpp>

#include "yvex_app/menuhost/card.hpp"
#include "yvex_app/menuhost/host.hpp"

namespace yvex {

struct SettingsEvent {
  static constexpr std::uint32_t kRowStepped = 0, kChoicePicked = 1, kSliderMoved = 2, kRowActivated = 3,
                                 kBackPressed = 4, kTabSelected = 5;
  std::uint32_t tag = kRowActivated;
  std::uint32_t value = 0;  // kRowStepped: the signed step's bits; kSliderMoved: the float's bits
  std::uint64_t first = 0;  // row, or tab
  std::uint64_t second = 0; // kChoicePicked: the choice
  bool operator==(const SettingsEvent&) const = default;
};
static_assert(sizeof(SettingsEvent) == 24);
using SettingsEventQueue = std::shared_ptr<SingleBorrow<std::vector<SettingsEvent>>>;

// The page's fixed texts and hints of a frame.
struct SettingsTexts {
  std::string heading, caption, paused_title, back_glyph, prev_tab_glyph, next_tab_glyph, device_line,
      reset_question, reset_label, reset_help;
  HintTexts hints;
};

struct SettingsPageHost {
  std::vector<std::string_view> row_keys;
  std::vector<std::string> tab_titles;
  std::vector<std::string> label_phrases;
  std::optional<SettingsTexts> page_texts;
  RootHandle root;
  AdapterHandle window;
  SettingsEventQueue queue;
  menu::ModelHandle<menu::MenuEntry> rows;
  std::size_t shown_tab = 0;
};

SettingsPageHost connect_page_callbacks(RootHandle root, AdapterHandle adapter);
// On a switch to the settings screen: the queue emptied, the list at its top, no row hovered,
// the touch metrics from the frame's layout.
void reset_page_events(menu::PortMenu& root, SingleBorrow<std::vector<SettingsEvent>>& queue, bool touch);

// The texts of a frame from the menu's language, gamepad and touch flag.
SettingsTexts settings_page_texts(UiLanguage language, const std::optional<std::string>& gamepad, bool touch);
// Writes the texts and hints when they differ from the last ones; whether it wrote.
bool update_settings_texts(SettingsPageHost& host, const SettingsTexts& texts);

// One settings row as the menu's record; the reset line at the end of each tab.
menu::MenuEntry settings_row_entry(const SettingsStore& store, std::string_view key, UiLanguage language);
menu::MenuEntry reset_line_entry(const std::optional<SettingsTexts>& texts);
// Rebuilds the rows of the host's keys and updates the model in place: appended where it has no
// row yet, replaced where a row differs, removed from the end.
void refresh_row_model(SettingsPageHost& host, const SettingsStore& store, UiLanguage language);

// The shown tab, its titles, row keys, rows and label phrases.
void update_settings_page(SettingsPageHost& host, std::size_t tab, const SettingsStore& store, UiLanguage language);
// One frame of the settings screen; the actions in order: the hover commit's, the keys', the
// events'.
PortMenuActions run_settings_page(SettingsPageHost& host, MenuState& state, std::vector<MenuNav> nav,
                                  UiLanguage language);

}  // namespace yvex
