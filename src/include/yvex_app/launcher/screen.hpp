#pragma once
// The launcher's screens drawn in one GUI pass: the main screen (title panel, Play, the
// game-folder panel, tabs, help line and key hints), the start panel (starting, loading, the
// failure with its explanation and buttons), focus navigation by keys and pads, the title
// picture and its worker, the game-folder check and dialog, the replay import with its drop
// hint, and the text layout routines they share. Lengths are GUI points.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/input/overlay/gui_widgets.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/theme/theme.hpp"

struct ImDrawList;

namespace yvex {

struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// The body of the pass: the main screen or the start panel by the launcher's screen.
std::optional<AppAction> launcher_screen(LauncherState& state, ImDrawList& painter, const ScreenRect& screen, float time);
std::optional<AppAction> draw_launcher(LauncherState& state, ImDrawList& painter, const ScreenRect& screen);
// The launcher goes from its screen to another: the focus, pointer and targets of the old one
// let go of what the new one does not draw, and leaving the failure screen for the main screen
// ends the start it reported (a Watch's replay path goes from the `replay` setting).
void leave_screen(LauncherState& state, LauncherScreen next);

struct StartView {
  enum class Kind : std::uint8_t { Starting, Loading, Error };
  Kind kind = Kind::Starting;
  std::optional<std::string> notice;  // Starting: the cheats notice
  std::string_view message;           // Error
};
std::optional<AppAction> draw_start_panel(LauncherState& state, ImDrawList& painter, const ScreenRect& screen,
                                          const StartView& view, float time);

// Whether the error view shows the target among its buttons.
bool error_view_has(const LauncherState& state, const FocusTarget& target);
// The help text of a target, first letter in upper case unless its first word holds a ".".
std::string help_line(const LauncherState& state, const FocusTarget& target, UiLanguage language);
// The UI key of the explanation of a start error: missing, denied, damaged or the general one.
std::string_view error_class_key(std::string_view message);

enum class LayoutClass : std::uint8_t { Compact, Medium, Tall };
LayoutClass layout_class(float height);
// The label column of the settings rows and the folder row for a content width.
float label_column_width(const SettingsStore& store, UiLanguage language, float content_width);

// ---- focus ----

// Keys since the last frame (and pad presses as keys) move the focus over the previous
// frame's targets, step values, activate, switch tabs or end the program.
std::optional<AppAction> navigate_focus(LauncherState& state);
// Registers a focus target's rectangle for this frame and paints its highlight.
AreaState focus_target_widget(LauncherState& state, ImDrawList& painter, const ScreenRect& rect, const FocusTarget& target);
bool is_focused(const LauncherState& state, const FocusTarget& target);
// Whether a screen draws the control: the error view its buttons, the main screen all but the
// error view's own Back and Quit, the Starting and Loading views none.
bool screen_draws(const LauncherState& state, LauncherScreen screen, const FocusTarget& target);
// Before another screen is shown: a focus or pending activation on a control it does not draw
// is dropped, and the pointer's and the targets' record of the old screen with them.
void drop_focus_off_screen(LauncherState& state, LauncherScreen next);
bool hover_changed(LauncherState& state);
// The focus mode from this frame's pointer and touch activity.
void update_focus_mode(LauncherState& state);
// Touch is the launcher's input device when the touch controls are switched on.
bool launcher_touch_device(const SettingsStore& store);
// The touch look for the selectors and, on a touch device, the wider click tolerance.
void set_touch_style(LauncherState& state);
// Whether the selectors take the pointer as a finger: in the touch look, and for a finger's
// press while the look still waits to follow it.
bool widget_touch_input(const LauncherState& state);
// The list scroll asked by Down on the last target or Up on the first.
void request_focus_scroll(float amount);
std::optional<float> take_focus_scroll();

// ---- title panel ----

struct TitlePanel {
  float panel_right = 0, top = 0, right = 0, bottom = 0, column = 0, content_left = 0, content_right = 0;
};
// The picture column's width for a content area: 0 when there is none.
float title_column_width(float content_width, float content_height);
TitlePanel title_panel_geometry(const ScreenRect& content, const ScreenRect& full);
struct CropRect {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};
// The part of a picture shown in a column of the aspect (width / height).
CropRect title_crop(float width, float height, float aspect);
TitlePanel draw_title_panel(LauncherState& state, ImDrawList& painter, const ScreenRect& content, const ScreenRect& full);

// The title picture of a game folder, read and decoded on a worker thread into a one-slot
// mailbox, so the worker always ends whether or not the panel polls again.
void start_title_art(LauncherState& state);
void poll_title_art(LauncherState& state);
// Whether a worker started for the picture has finished (the next poll takes its result); true
// when none is fetching.
bool title_art_worker_done(const LauncherState& state);
void reset_title_art(LauncherState& state);
void title_art_textures_lost(LauncherState& state);
struct TitlePicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
// The worker's body: "title00.png" of the folder's game data, decoded.
std::optional<TitlePicture> read_title_picture(const std::filesystem::path& folder);

// ---- game folder ----

// (`has_game_data` of start-up decides whether a folder holds the game data.)
bool store_game_folder_ok(const SettingsStore& store);
bool game_folder_ok(const LauncherState& state);
void pick_game_folder(LauncherState& state);
void draw_game_folder_panel(LauncherState& state, ImDrawList& painter, const ScreenRect& rect, UiLanguage language,
                            bool row_clicked);
bool draw_play_bar(LauncherState& state, ImDrawList& painter, const ScreenRect& label, const ScreenRect& band,
                   UiLanguage language);
void draw_tab_bar(LauncherState& state, ImDrawList& painter, float x, float y, UiLanguage language);
void switch_tab(LauncherState& state, LauncherTab tab);

// ---- replay import ----

// Copies each file into the replay folder under a safe, free name with its modification time;
// the outcome goes into the replays tab's notice.
void import_replays(LauncherState& state, std::span<const std::filesystem::path> paths, UiLanguage language);
// The centred pop-up frame that asks for the drop while files are dragged over the window,
// above every panel: the label "rp_drop" in the heading style and the default text colour.
void drop_hint(const ScreenRect& screen, UiLanguage language);

// ---- text layout ----

// The narrowest wrap width that keeps the row count the text has at `width` (at least 10).
float fit_text_size(std::string_view text, float size, GuiFamily family, float width);
// A path text shortened to a width by eliding middle folders with "…".
std::string shorten_path(std::string_view path, float max_width, const std::function<float(std::string_view)>& width_of);
std::string shorten_path(std::string_view path, float max_width);

// ---- painting ----

// Key caps are the shared look's `paint_key_cap` and `key_cap_width`.
struct LauncherKeyHint {
  std::string_view cap;
  std::string label;
};
float paint_hint_row(ImDrawList& painter, float x, float y, std::span<const LauncherKeyHint> hints, float max_width);
void paint_separator(ImDrawList& painter, float x0, float x1, float y);
// The label of a focusable row: its ellipses fixed, phrase-wrapped to the rectangle (at least
// 10 points), left-aligned and vertically centred, outlined (thick when focused).
void target_label(ImDrawList& painter, const ScreenRect& rect, std::string_view text, float size, GuiFamily family,
                  ThemeColour colour, bool thick);

}  // namespace yvex
