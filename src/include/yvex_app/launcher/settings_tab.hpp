#pragma once
// The launcher's Settings tab: every page of settings as rows (selectors, paths, texts), the
// Saves and More sections, the note on invalid values, where each row's value came from, the
// installed packs whose languages the game-text row offers, and the scroll area every tab body
// runs in. Lengths are GUI points.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/launcher/stats_tab.hpp"

namespace yvex {

// ---- the tab body's scroll area ----

struct ScrollView {
  ScreenRect visible;
  float content_height = 0;
  float offset = 0;
};
// The edge fades and arrows where the area has content beyond its visible part.
void paint_scroll_fades(ImDrawList& painter, const ScrollView& view);
// Which of the two fades a view shows: above, below.
std::pair<bool, bool> scroll_fades_shown(const ScrollView& view);
// A scrolled child area under its own GUI id over the rectangle, whose content the body draws
// into the region it is handed (left edge, width); applies a pending focus scroll and paints the
// fades. Texts drawn in it are clipped to it.
std::optional<AppAction> scroll_body_area(LauncherState& state, std::string_view id, const ScreenRect& area,
                                          const std::function<std::optional<AppAction>(LayoutRegion&)>& body);
// The tab body: a scrolled child area over the rectangle whose content the body draws into the
// region it is handed (left edge, width); applies a pending focus scroll and paints the fades.
std::optional<AppAction> tab_body_area(LauncherState& state, const ScreenRect& area,
                                       const std::function<std::optional<AppAction>(LayoutRegion&)>& body);
// A notice that has just appeared (a command's result, a job's end) comes into view in the
// scroll area it is drawn in, with the least scrolling. Called once per new notice, so the user
// may scroll away from it afterwards.
void reveal_notice(LauncherState& state, const ScreenRect& notice);

// ---- shared frame ----

// The body drawn in a region indented from the parent's left edge and of the given width; the
// parent continues below it.
void indented_section(LayoutRegion& region, float indent, float width, const std::function<void(LayoutRegion&)>& body);

// ---- rows ----

inline constexpr float kSettingsRowHeight = 47;

// The slots a page lists: on the page, not the game folder, on this platform, developer rows
// only with the developer toggle, and the row filter.
std::vector<std::size_t> settings_page_rows(const SettingsStore& store, std::uint8_t page);
// The game-text row's extra values: each installed pack language but "ja" once (with its pack's
// title), then the current value when no pack provides it.
std::vector<ExtraChoice> game_text_extras(const LauncherState& state, UiLanguage language);
// The selector's widest value zone on a row: between 80 and 230 points.
float selector_value_width(float x, float width, float label_column);
// One page: its heading and rows, or the keyboard and gamepad sections; nothing for a page
// without a visible row.
void draw_settings_rows(LauncherState& state, LayoutRegion& region, std::uint8_t page, float x, float width,
                        UiLanguage language);

// ---- the whole tab ----

// "Reset to defaults…", or with "?" while the reset waits for its confirmation.
std::string reset_label(UiLanguage language, bool armed);
// Whether some slot's value fails its check ("fix the marked values").
bool any_invalid_setting(const SettingsStore& store);
// With the notices column first; its request (the end of the program) comes back.
std::optional<AppAction> draw_saves_section(LauncherState& state, LayoutRegion& region, float x, float width,
                                            UiLanguage language);

// ---- provenance ----

struct ProvenanceLabel {
  std::string text;
  ThemeColour colour;
};
// "changed", "bundled", "port.cfg", "set by YVEX_…", "set by --…", or none at the default.
std::optional<ProvenanceLabel> row_provenance(const SettingSlot& slot, UiLanguage language);
// The label right-aligned in the band and centred in it.
void paint_row_provenance(ImDrawList& painter, const ScreenRect& band, const SettingSlot& slot, UiLanguage language);

// ---- installed packs ----

// The packs of the configuration folder's "packs" (first) and the game folder's "packs", each
// described by its readable `pack.toml` with a language.
std::vector<InstalledPack> scan_pack_rows(const std::optional<std::filesystem::path>& config_dir,
                                        const std::filesystem::path& game_dir);
std::optional<InstalledPack> pack_info_row(const std::filesystem::path& path, bool managed);
// Rescans only when the pack job generation or the game folder text changed.
void draw_pack_info(LauncherState& state);

}  // namespace yvex
