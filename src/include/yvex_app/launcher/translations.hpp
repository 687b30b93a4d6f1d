#pragma once
// The translations panel at the bottom of the settings tab's Language page: the installed
// packs, the patch server's languages with their filter, the running job's progress or the
// last job's result, and the attribution. Its buttons leave a `PackAction`; the panel starts
// the one job a frame may start after drawing, with the check-and-set of `running` under the
// record's lock, so at most one job runs. Everything it shows comes from one copy of the job
// record per frame. Lengths are GUI points.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/translations/import.hpp"

namespace yvex {

struct PackAction {
  enum class Kind : std::uint8_t { Remove = 0, Install = 1 };  // Install: first install and update alike
  Kind kind = Kind::Install;
  std::string language;  // the code, without "lang_"
  bool operator==(const PackAction&) const = default;
};
using PackActionSlot = std::optional<PackAction>;

// ---- what the lists show ----

// The rest after "lang_" when the id is at least 5 bytes and starts with it, else the id.
std::string_view language_of_id(std::string_view id);
// One decimal place, halves away from zero: 87.46 → "87.5".
std::string one_decimal(double value);
// The title as one line: invalid UTF-8 replaced, control characters shown escaped, cut at a
// readable length.
std::string server_title_text(std::string_view title);
// A label as a cell of that width shows it: whole when it fits, else its beginning up to a
// character and "…" (at least the "…").
std::string fit_cell_text(std::string_view text, float max_width, float size, GuiFamily family);
// "about {pct}% of the texts", then "; builds on {base}" when the entry has bases.
std::string server_estimate_text(UiLanguage language, const ServerTranslation& entry);
// Up to date only when the list's first entry of the pack's language has no bases and the
// pack's revision.
bool pack_up_to_date(const InstalledPack& pack, const std::optional<std::vector<ServerTranslation>>& server_list);
// The next entry from `from` on that the filter keeps: an empty filter, the id containing it
// as it is, or the title in Unicode lower case containing it.
std::optional<std::size_t> next_matching_server_entry(std::span<const ServerTranslation> list,
                                                      std::string_view filter_lower, std::size_t from);
// A stable order by rank: 0 the code equals the filter, 1 it starts with it, 2 otherwise.
void sort_server_entries(std::vector<std::size_t>& indices, std::span<const ServerTranslation> list,
                         std::string_view filter_lower);
// The filter, then the order: the indices of the rows shown.
std::vector<std::size_t> server_rows(std::span<const ServerTranslation> list, std::string_view filter_lower);

// The job line of a frame's copy of the record.
struct JobLineView {
  enum class Kind : std::uint8_t { None, Progress, Installed, Removed, Failed };
  Kind kind = Kind::None;
  std::string text;
  float fraction = 0;     // Progress: done ÷ total, 0 without a total, at most 1
  bool animated = false;  // Progress while the pack is built
  std::string status;     // Progress: the last step line
};
// The texts name the home folder "~" (an error's paths, a step's file).
JobLineView translation_job_line(UiLanguage language, const TranslationJob& job, const EnvLookup& env = process_env);
// The panel's closing caption: where the packs are built, the home folder as "~".
std::string translations_caption(UiLanguage language, const std::filesystem::path& config_folder,
                                 const EnvLookup& env = process_env);

// ---- the frame ----

// The `game_dir` text when the launcher does not run on game files of its own and that folder
// holds the game data.
std::optional<std::string> translation_game_folder(const LauncherState& state);
// The frame's action: the installed list's when it has one (the server list's is dropped).
PackActionSlot frame_pack_action(PackActionSlot installed, PackActionSlot server);
// Starts the action's job unless a job runs (checked and set under the record's lock) or an
// install lacks a game folder; whether it started.
bool start_pack_action(const TranslationsState& translations, const PackAction& action,
                       const std::optional<std::string>& game_folder, const ThreadStarter& starter = start_detached_thread);
// Starts the server listing unless a job runs; whether it started.
bool start_server_listing(const TranslationsState& translations, const ThreadStarter& starter = start_detached_thread);

// The installed list: one row per pack (language, title and share, then the buttons or the
// folder of a pack not managed here), into the installed list's slot.
void installed_pack_rows(LauncherState& state, LayoutRegion& region, const TranslationJob& snapshot, UiLanguage language,
                         bool can_start, PackActionSlot& slot, bool job_running);
// The third cell of one row from x on: "up to date" or Update, then Remove; or the folder.
void installed_translation_row(LauncherState& state, ImDrawList& painter, const ScreenRect& cell, std::size_t row,
                               const InstalledPack& pack, const TranslationJob& snapshot, UiLanguage language,
                               bool can_start, PackActionSlot& slot, bool job_running);
// The server row: its label, Show the languages (or the spinner while the list loads), and the
// filter box once a list is there.
void translation_server_panel(LauncherState& state, LayoutRegion& region, UiLanguage language,
                              const std::optional<std::string>& running,
                              const std::optional<std::vector<ServerTranslation>>& server_list);
// The server list in a scrolled area at most 220 high: Download or Update, the code, the
// title and the estimate per row, into the server list's slot.
void server_list_grid(LauncherState& state, LayoutRegion& region, const std::vector<ServerTranslation>& server_list,
                      std::string_view filter_lower, bool can_start, UiLanguage language, PackActionSlot& slot);
// The whole panel, drawn into the page's section frame.
void translations_tab(LauncherState& state, LayoutRegion& region, float content_width, UiLanguage language);

}  // namespace yvex
