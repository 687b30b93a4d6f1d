#pragma once
// The launcher's Replays tab: the list of the replay folder with its toolbar (import, refresh,
// order), the rows with Watch, Export video…, Export… and Delete…, the delete confirmation,
// and the video export dialog with the progress block of a running export. Everything runs on
// the event-loop thread; the export worker shares only its cancel flag and its locked job
// record with the tab, and owns everything else it touches, so it runs on while a game plays
// after the launcher is left.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/videoexport/replay_export.hpp"

struct ImDrawList;

namespace yvex {

struct ScreenRect;

// The open video dialog.
struct VideoDialogState {
  std::filesystem::path replay;
  std::uint32_t scale = 1;  // 1..3, a multiple of 640×480
  bool input_display = false;
  bool hitboxes = false;
};

// The tab's handle of an export: what it shows, and the two objects it shares with the worker.
struct VideoExportHandle {
  std::string file_name;         // the replay's file name, for the progress line
  std::filesystem::path output;  // the video file chosen, for the result line
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<VideoExportJob> job;
};

// A video export that outlives the launcher it was started from: the App keeps it while a game
// plays (the worker runs on), and the next launcher's Replays tab takes it up, with its progress
// or its outcome as the notice. The last holder, at the program's end, asks it to stop and waits
// a little for the worker (which then removes what it wrote).
struct CarriedVideoExport {
  std::optional<VideoExportHandle> handle;
  CarriedVideoExport() = default;
  CarriedVideoExport(const CarriedVideoExport&) = delete;
  CarriedVideoExport& operator=(const CarriedVideoExport&) = delete;
  ~CarriedVideoExport();
};

// The start a Watch asked for, kept by the App across its launchers like the export: the
// `replay` slot as it stood before the Watch put the replay's path there, and that path's value.
// The path is for that one start, so the failure screen of a start that failed gives the slot
// back when it is left (`end_watched_start`).
struct WatchedStart {
  SettingSlot before;
  SettingValue watched;
};
struct CarriedWatch {
  std::optional<WatchedStart> start;
};

struct ReplaysTabState {
  // The notice is the launcher's `replays_notice` (the replay import writes it too), and the
  // list is valid while the launcher's `replays_cached` holds (a tab switch or an import
  // clears it).
  std::vector<ReplayListEntry> replays;
  std::optional<std::filesystem::path> pending_delete;
  std::optional<VideoDialogState> video_dialog;
  std::optional<VideoExportHandle> export_job;
  bool sort_by_score = false;
  float scroll = 0;                 // the rows' offset in points
  // The rows' heights as last laid out, and what they depend on; rows out of sight are not laid
  // out again while it holds.
  std::vector<float> row_heights;
  std::string row_heights_key;
  std::uint64_t list_generation = 0;  // counts scans and reorders
  std::string ffmpeg = "ffmpeg";    // the program probed and run for an export
  // Where a running export goes when the launcher is left (none: it is asked to stop).
  std::shared_ptr<CarriedVideoExport> carry;
  ReplaysTabState() = default;
  ReplaysTabState(const ReplaysTabState&) = delete;
  ReplaysTabState& operator=(const ReplaysTabState&) = delete;
  ~ReplaysTabState();
};

// The tab's state in the launcher, made on first use (taking up the launcher's carried export).
ReplaysTabState& replays_tab_state(LauncherState& state);

// One frame of the tab's body in its area; the start request (Play) when a replay is to be
// watched.
std::optional<AppAction> replays_tab(LauncherState& state, ImDrawList& painter, const ScreenRect& area,
                                     UiLanguage language);
// Whether the confirmation or the video dialog is up (Escape then closes it, not the launcher).
bool replays_modal_open(const LauncherState& state);
// Closes the topmost modal: nothing is deleted or exported.
void close_replays_modal(LauncherState& state);

// ---- the rows ----

// The decimal text with "," between groups of three digits: 12,345,670.
std::string group_replay_score(std::uint64_t value);
// "{player} · {rank} · {stage}" with " · practice" when set; labels of the settings rows'
// values, "?{index}" for an index beyond a row's list or a value without a label.
std::string replay_subtitle(const ReplayHeader& header, UiLanguage language);
// A row's buttons in order, with whether each is enabled: Watch 0, Export video 1, Export 2,
// Delete 3; a damaged entry has only Delete.
struct ReplayRowButton {
  std::uint8_t action = 0;
  bool enabled = true;
  bool operator==(const ReplayRowButton&) const = default;
};
std::vector<ReplayRowButton> replay_row_buttons(const ReplayListEntry& entry, bool may_start, bool exporting);
// A game could start now: the game data is there and every setting's value passes its check.
bool replay_start_allowed(const LauncherState& state);
// Removes the replay file after checking that it still is a regular file (not a link) directly
// inside the replay folder; the notice text and whether it is an error.
ReplaysNotice delete_replay_file(const std::filesystem::path& path, const std::optional<std::filesystem::path>& folder,
                                 UiLanguage language);
// Watch: the `replay` slot's current value becomes the path (a changed value); the slot as it
// was goes to the carried watch, when the launcher has one.
void watch_replay(LauncherState& state, const std::filesystem::path& path);
// After a Watch's start failed: the `replay` slot as it was before the Watch, unless it holds
// another value than the watched path by now; the carried watch is emptied either way.
void end_watched_start(LauncherState& state);

// ---- the video dialog and the export ----

// The dialog's size for the `scale` setting: none (automatic) gives 2, a number is held to 1..3.
std::uint32_t video_dialog_scale(std::optional<std::uint32_t> setting);
// Opens the dialog with the defaults of the settings as they stand in the store.
void open_video_dialog(LauncherState& state, const std::filesystem::path& replay);
// The launcher's options for a replay and a chosen video file.
VideoExportOptions default_video_options(const std::filesystem::path& replay, const std::filesystem::path& output);
// The options of a dialog's choices: the input display's corner from the setting (bottom-left
// when the setting is off), 255 when the dialog has it off; hit boxes 2 or 0.
VideoExportOptions dialog_video_options(const VideoDialogState& dialog, const PortConfig& config,
                                        const std::filesystem::path& output);
// The chosen file with "mp4" for any extension other than mp4 or mkv (letter case ignored).
std::filesystem::path video_output_path(std::filesystem::path chosen);
// Save as…: probes ffmpeg, asks for the file and starts the worker (detached); a missing
// ffmpeg goes into the notice. Refused while an export runs.
void start_dialog_export(LauncherState& state, const VideoDialogState& dialog);
// The progress line of a running export: "Exporting {file}: frame {done} of about {total}"
// with total at least done and 1, and the bar's fraction.
struct ExportProgressView {
  std::string line;
  float fraction = 0;
};
ExportProgressView export_progress_view(std::string_view file_name, std::uint64_t done, std::uint64_t total,
                                        UiLanguage language);
// A copy of the job's counters and result taken under its lock.
struct ExportJobCopy {
  std::uint64_t done = 0, total = 0;
  std::optional<std::variant<ExportSummary, std::string>> result;
};
ExportJobCopy copy_export_job(VideoExportJob& job);
// The ended export's notice (done, cancelled as info, failed as error); none while it runs.
std::optional<ReplaysNotice> export_end_notice(const VideoExportHandle& handle, const ExportJobCopy& copy,
                                               UiLanguage language);

// The open dialog as a modal window over the area (id "rp_video"): the size and the two
// overlays, Save as… and Cancel; a click outside or Escape closes it.
void video_export_dialog(LauncherState& state, ReplaysTabState& tab, ImDrawList& painter, const ScreenRect& area,
                         UiLanguage language);
// An ended export's result into the notice, and the job dropped.
void settle_replay_export(LauncherState& state, ReplaysTabState& tab, UiLanguage language);
// The running export's line, bar and Cancel row at y (interactive unless a modal is up); the
// height taken.
float draw_replay_export_progress(LauncherState& state, ReplaysTabState& tab, ImDrawList& painter, float x0, float x1,
                                  float y, UiLanguage language, bool interactive);

// The launcher's pending focus action when it is on the target, consumed: its step (0 confirms).
std::optional<std::int32_t> take_focus_action(LauncherState& state, const FocusTarget& target);
// The UI text of the key with one placeholder filled.
std::string tab_text_filled(UiLanguage language, std::string_view key, std::string_view name, std::string_view value);

// A text in the muted colour #9A93A6 wrapped at the width; answers its height.
float label_job(ImDrawList& painter, std::string_view text, float x, float y, float width);

}  // namespace yvex
