#pragma once
// The launcher before play: its one state (which is the shell's `LauncherUi`), the frame that
// sizes the GUI to the window, runs one GUI pass over the main screen or the start panel and
// paints it, the activation of its focus targets, and the check of one setting's value.
// Everything runs on the event-loop thread; the title-picture worker and the repaint handle are
// the only ways in from other threads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/input/overlay/gui_input.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/input/pad.hpp"
#include "yvex_app/saves/saves_commands.hpp"
#include "yvex_app/selfupdate/self_update.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/file_dialog.hpp"
#include "yvex_app/translations/import.hpp"

namespace yvex {

enum class LauncherTab : std::uint8_t { Settings = 0, Replays = 1, Statistics = 2 };
enum class FocusMode : std::uint8_t { Pointer = 0, Keys = 1, Touch = 2 };

// A focusable control of the launcher; the payload is the setting key (Row), the name (Action,
// Choice) or the list index (Replay).
struct FocusTarget {
  enum class Kind : std::uint8_t {
    Play, Folder, Row, Developer, Reset, SavesExport, SavesImport, SavesCfg, Action, Choice, Replay, Back, Exit,
    Pack,  // a button of a translations list: its text key and the row
  };
  Kind kind = Kind::Play;
  std::string_view text{};  // Row, Action, Choice: fixed texts of the program
  std::size_t index = 0;  // Replay
  bool operator==(const FocusTarget& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::Row || kind == Kind::Action || kind == Kind::Choice) return text == o.text;
    if (kind == Kind::Replay) return index == o.index;
    if (kind == Kind::Pack) return text == o.text && index == o.index;
    return true;
  }
  static FocusTarget of(Kind k) { return FocusTarget{k, {}, 0}; }
};
struct TargetArea {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// "Play", "Row(\"scale\")", "Replay(3)": part of the control's GUI id.
std::string focus_target_debug(const FocusTarget& target);

// Key presses (and pad presses turned into them) since the last frame, as navigation reads them.
struct NavPresses {
  std::uint32_t down = 0, up = 0, left = 0, right = 0, z = 0, enter = 0, q = 0, e = 0, escape = 0;
  bool any_entering() const { return down || up || left || right || z || enter; }
};

// The picture of the title panel: not started for this folder, a worker fetching it, shown
// (its texture id), or none for this folder.
struct TitleArtMailbox;
struct TitleArt {
  enum class State : std::uint8_t { NotStarted, Fetching, Loaded, Failed };
  State state = State::NotStarted;
  std::shared_ptr<TitleArtMailbox> mailbox;  // Fetching
  std::uint64_t texture = 0;                  // Loaded
  std::uint32_t width = 0, height = 0;        // Loaded
};

// The saves commands of the settings tab, behind an interface their module implements.
class SavesCommands {
 public:
  virtual ~SavesCommands() = default;
  virtual void export_saves(struct LauncherState& state) = 0;
  virtual void import_saves(struct LauncherState& state, bool with_settings) = 0;
};

// The replays tab's notice: 0 a plain notice, 1 an error.
struct ReplaysNotice {
  std::uint8_t kind = 0;
  std::string text;
};

// One installed presentation pack as its `pack.toml` describes it.
struct InstalledPack {
  std::optional<double> coverage;
  std::string id, language, title, revision;
  std::filesystem::path folder;
  bool managed = false;  // a folder in the configuration folder's "packs": updated and removed here
};
// The translations' part of the launcher, there exactly when the configuration folder is known.
struct TranslationsState {
  std::filesystem::path config_folder;
  SharedTranslationJob job;
  std::function<void()> wake;  // does nothing: the panel asks for frames while a job runs
  TranslationServer server;    // where the jobs fetch (tests: a loopback server)
};
// The Replays tab's own state (its module's record), and a video export carried across a game.
struct ReplaysTabState;
struct CarriedVideoExport;
struct CarriedWatch;

// Asked from any thread: the launcher draws a new frame soon.
using RepaintHandle = std::function<void()>;

// A texture the launcher made itself (the title picture), waiting for the next painted frame.
struct NamedTextureUpload {
  std::uint64_t id = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// A listing of a folder for the game data, valid while the folder's stamp stays.
struct GameFolderListing {
  std::string folder;
  std::array<std::int64_t, 4> stamp{};  // device, inode, change time (seconds, nanoseconds)
  bool ok = false;
};

struct StatsView;
struct StatsTableCache;
class Opener;
class Clipboard;

struct LauncherState final : LauncherUi {
  // ---- the screen ----
  LauncherScreen screen_kind = LauncherScreen::Main;
  std::string failure;  // the Failed screen's error text
  LauncherTab tab = LauncherTab::Settings;
  SettingsStore store;
  bool touch_device = false;
  std::optional<std::vector<std::string>> shipped_files;

  // ---- focus ----
  std::optional<FocusTarget> focus;
  std::optional<std::optional<FocusTarget>> last_hover;  // unset until a frame recorded one
  std::optional<FocusTarget> hover;
  FocusMode focus_mode = FocusMode::Keys;
  // The mode the last pointer or finger input asks for, until a press under the old look ends.
  std::optional<FocusMode> mode_after_press;
  std::optional<FocusTarget> pending_target;
  std::int32_t pending_step = 0;
  std::vector<FocusTarget> targets;
  // Each target's rectangle in points, beside `targets` (empty for one reachable by keys alone
  // while out of view).
  std::vector<TargetArea> target_areas;
  TargetArea tab_bar_area;  // the tab bar's rectangle in points
  std::array<TargetArea, 3> tab_areas;  // each tab's click area in points, in tab order
  bool scroll_to_focus = false;
  NavPresses presses;
  bool text_editing = false;  // a text field held the keyboard in the last frame

  // ---- layout written by the main screen each frame ----
  float label_column_width = 262;
  bool compact_layout = false;
  bool medium_layout = false;
  std::string help_text;  // the help line as the last frame drew it

  // The frame's slot checks by value text (the Play bar's look); Play itself checks afresh.
  mutable std::map<std::string_view, std::pair<std::string, bool>> slot_check_cache;

  // ---- the settings tab's saves and reset ----
  bool reset_armed = false;
  bool import_settings = false;
  // The saves commands (`new_launcher_saves`) and the report line of their last run, which is
  // brought into view once when it is new.
  std::unique_ptr<SavesCommands> saves;
  SavesMessage saves_message;
  bool saves_message_new = false;

  // ---- the settings tab's bindings and packs ----
  // The key row waiting for a key press, and the pad row waiting for a button (since when);
  // never both at once.
  std::optional<std::string> key_capture;
  std::optional<std::pair<std::string, MonoInstant>> pad_capture;
  std::uint32_t last_pad_buttons = 0;
  std::vector<InstalledPack> installed_packs;
  std::optional<std::pair<std::uint64_t, std::string>> pack_rows_key;  // (pack job generation, game folder)
  // ---- the translations panel: its jobs' context and the server list's filter text ----
  std::optional<TranslationsState> translations;
  std::string server_filter;
  // The job record's generation last looked at for a new outcome line to bring into view, and
  // whether the server list had come by then (a listing that succeeds adds no line of its own).
  std::uint64_t revealed_job_generation = 0;
  bool revealed_with_list = false;
  // The last listing of the game folder for its data under a name in another letter case: the
  // folder text and the folder's change stamp it was made for, and its answer.
  mutable std::optional<GameFolderListing> game_folder_listing;
  // The control that last found no dialog program: the folder panel and the start panel's help
  // say so for the game folder's Change…, a path row beside its value; none once a dialog can open.
  std::optional<FocusTarget> dialog_missing;

  // ---- replays ----
  ReplaysNotice replays_notice;
  bool replays_cached = false;  // the replays tab's list is loaded (the tab clears it to reload)
  // ---- the Stats tab: its view (loaded on first need and by Refresh), the spell-card
  // history's character filter (shot type 0..11, 12 all) and its never-attempted switch ----
  std::shared_ptr<const StatsView> stats_view;
  std::shared_ptr<StatsTableCache> stats_tables;  // its tables as last laid out (made by the tab)
  std::uint64_t card_filter = 12;
  bool show_unattempted = false;
  bool drop_hovering = false;   // from drop-begin to drop-complete
  std::vector<std::filesystem::path> dropped;
  // The App's video export carried from launcher to launcher (none: the launcher's end stops it);
  // before the tab, which hands its export to it when the launcher goes.
  std::shared_ptr<CarriedVideoExport> carried_export;
  std::shared_ptr<ReplaysTabState> replays_tab;  // made by the tab on first use
  // The App's record of a Watch's start, from launcher to launcher (none: a Watch keeps nothing).
  std::shared_ptr<CarriedWatch> carried_watch;

  // ---- the settings tab's notices ----
  UpdateCheckFields update;
  UpdateCheckInputs update_inputs;  // where and how the check asks (tests: a loopback server)
  SelfUpdateAgent update_agent;
  std::optional<std::pair<UpdateProgressHandle, UpdateCancelFlag>> self_update;
  std::optional<std::string> last_error;  // the last run's report while its notice shows
  std::vector<SettingFileFault> file_faults;  // the files start-up could not use (its notice)
  Opener* opener = nullptr;               // none: the system's
  Clipboard* clipboard = nullptr;         // none: the GUI context's

  // ---- title picture ----
  TitleArt title_art;

  // ---- services ----
  DialogService* dialogs = nullptr;
  EnvLookup env = process_env;
  RepaintHandle repaint;
  std::optional<PadContext> pads;

  // ---- the GUI ----
  LauncherGui gui;
  GuiWindowInput window_input;
  GuiTextureChanges pending_textures;
  std::vector<NamedTextureUpload> named_uploads;
  std::optional<MonoInstant> repaint_at_time;
  std::optional<MonoInstant> last_frame_at;
  // The toolkit's time per pass when set (a test rig's own frame time); else the time measured
  // since the last pass.
  std::optional<float> fixed_frame_seconds;
  std::optional<double> wants_frame_in;  // set by the screens for their next frame
  bool input_since_frame = false;        // an event or pad press asked for a frame since the last
  float zoom = 0;
  bool have_gui = false;

  // LauncherUi
  std::optional<AppAction> frame(SDL_Window* window, yvex_render::Gfx& gfx) override;
  LauncherScreen screen() const override { return screen_kind; }
  void set_screen(LauncherScreen screen, std::string message) override;
  std::optional<MonoInstant> repaint_at() const override { return repaint_at_time; }
  bool input(const SDL_Event& event) override;
  PortConfig take_config_for_play() override;
  void save_settings() override;
  void set_fullscreen_setting(bool on) override;
  bool pad_event(const SDL_Event& event) override;
};

// The state's start values: the settings store of the configuration and the services.
std::unique_ptr<LauncherState> launcher_start_state(const PortConfig& config);
// The theme on the state's GUI context and its window input at the GUI's scale factor: what a
// launcher on a window and an off-screen one share.
void prepare_launcher_gui(LauncherState& state);
// The state with its screen, the store's fullscreen in line with the window, its pad context
// and its GUI on the window and renderer.
std::unique_ptr<LauncherState> new_launcher_state(App& app, yvex_render::Gfx& gfx, LauncherScreen screen,
                                                  std::string message);
std::unique_ptr<LauncherPayload> enter_launcher(App& app, std::unique_ptr<yvex_render::Gfx> gfx, LauncherScreen screen,
                                                std::string message);
// `AppSeams::new_launcher` as the program fills it.
std::unique_ptr<LauncherUi> new_app_launcher(App& app, yvex_render::Gfx& gfx, LauncherScreen screen, std::string message);

// The first screen of a launcher entry: Starting only when the launcher setting is off, the
// folder holds the game data and every setting's value passes its check.
// A last run's crash report keeps the player on the main screen, where its notice shows.
LauncherScreen first_launcher_screen(const SettingsStore& store, bool has_last_error = false);

// ---- the frame ----

// One GUI pass (no painting) over a surface of w × h pixels: what `frame` runs before it paints.
std::optional<AppAction> launcher_pass(LauncherState& state, std::uint32_t width, std::uint32_t height,
                                       const std::array<std::uint32_t, 4>& margins, float scale_factor);
// Paints the last pass into `view` (width × height pixels of `format`, cleared to black first):
// what `frame` does with the window's surface texture, and an off-screen target alike. A new
// device generation gets a new GUI renderer first.
void paint_launcher(LauncherState& state, yvex_render::Gfx& gfx,
                    const std::shared_ptr<yvex_render::gpu::TextureView>& view, std::uint32_t width,
                    std::uint32_t height, yvex_render::gpu::TextureFormat format);
// One GUI point in physical pixels for an available area and the window's scale factor.
float points_scale(std::uint32_t width, std::uint32_t height, const std::array<std::uint32_t, 4>& margins,
                   float scale_factor);
// When the next frame is due for a repaint delay the pass asked for; none beyond 4 s.
std::optional<MonoInstant> repaint_deadline(MonoInstant now, double delay_seconds);
// The frame's outcome: what the screen set wins; else a changed fullscreen slot gives kind 8.
std::optional<AppAction> launcher_outcome(std::optional<AppAction> drawn, const SettingValue& fullscreen_before,
                                          const SettingValue& fullscreen_after);

// ---- targets ----

// Nothing, or the reason the slot's current value is refused.
std::optional<std::string> check_slot_value(const SettingSlot& slot);
// Whether every setting passes and the folder holds the game data.
bool play_allowed(const LauncherState& state);
// The same with the slot checks remembered by value text, for every frame's Play bar.
bool play_allowed_cached(const LauncherState& state);
// Carries out the activated target; the outcome for the frame (Play, Quit or LeaveFailure).
std::optional<AppAction> saves_actions(LauncherState& state, const FocusTarget& target);
// Asked by every control before it opens a file or folder dialog: whether one can open. Without
// a dialog program the reason is logged, `dialog_missing` names the control and the answer is
// false; the control then shows `tr("dialog_missing")` where it shows its notices. A state
// without any dialog service (made alone, as tests and the off-screen frames make it) opens
// none and says nothing.
bool dialog_can_open(LauncherState& state, const FocusTarget& control);
// A path row's Change…: the row's file or folder dialog, its answer stored as the row's value.
void pick_setting_path(LauncherState& state, std::string_view key);

// Pad buttons as the launcher's keys: D-pad arrows, South Z, LB/RB Q/E, Start Enter.
void pad_press_to_nav(NavPresses& presses, std::size_t pad_index);

}  // namespace yvex
