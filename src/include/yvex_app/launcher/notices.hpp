#pragma once
// The settings tab's notices column: the update card (with the self-update's user side), the
// last run's crash report, the files settings name that start-up could not use, and the
// developer, cheats and shipped-folder notes. Also what the
// column needs around it: the report file, the system opener and the clipboard as seams.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/theme/theme.hpp"

namespace yvex {

struct LayoutRegion;

inline constexpr std::string_view kLastErrorName = "last_error.txt";
inline constexpr std::uint64_t kLastErrorCap = 1048576;

// Hands a folder or an address to the desktop's handler; tests record instead.
class Opener {
 public:
  virtual ~Opener() = default;
  // Nothing, or the error text of a failed start.
  virtual Result<void, std::string> open(const std::string& target) = 0;
};
// xdg-open started directly (never through a shell); a non-zero exit is logged by its reaper.
Opener& system_opener();

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void set_text(const std::string& text) = 0;
};
// The GUI context's clipboard (the launcher's platform output).
Clipboard& gui_clipboard();

// Opens with the opener; a failure is logged as "{target}: {error}" and changes nothing.
void open_with_system(Opener& opener, const std::string& target);
// An address from the network: only "https://" ones are opened, any other is only logged.
void open_network_address(Opener& opener, const std::string& address);

// The report of the configuration folder's last_error.txt: a regular file of at most 1 MiB,
// valid UTF-8 and not only white space; its whole text, untrimmed.
std::optional<std::string> read_last_error_report(const std::optional<std::filesystem::path>& config_dir);
// The one-paragraph summary the notice shows.
std::string last_error_summary(std::string_view report);
// Deletes the file; every failure is ignored.
void remove_last_error_file(const std::filesystem::path& config_dir);

// Labels of the developer settings whose value differs from their default, in table order.
std::vector<std::string> setting_label_list(std::span<const SettingSlot> slots, UiLanguage language);

// The "{progress}" text of a download: whole percent, a half to the even neighbour, and "%";
// empty without a fraction.
std::string update_progress_text(std::optional<float> fraction);
// The card's failure line for a finished stage, or none.
std::optional<std::string> update_failure_line(UiLanguage language, const UpdateProgress& progress);
// Starts a self-update job on a detached worker and puts its pair into the state.
void start_self_update(LauncherState& state, const ReleaseInfo& release);

// One piece of a notice's line: a text, or a button named by its UI key (which is also the
// name of its focus target).
struct NoticeItem {
  enum class Kind : std::uint8_t { Text, Button };
  Kind kind = Kind::Text;
  std::string text;
  ThemeColour colour{};
  std::string_view key;  // Button
  bool strong = false;   // a heading: larger and outlined
};
// One notice of the column. Each line is laid out from left to right and wraps onto further
// lines when it runs out of width; framed notices sit in a group with a margin of 6.
struct NoticeBlock {
  enum class Kind : std::uint8_t { UpdateCard, LastError, FileNote, DeveloperNote, CheatsNote, ShippedNote };
  Kind kind = Kind::UpdateCard;
  bool framed = false;
  std::vector<std::vector<NoticeItem>> lines;
};
// The card for a newer release: the heading with what belongs to the latest job's stage (none:
// no job yet), and the failure line of a finished job below.
NoticeBlock update_card_block(UiLanguage language, const ReleaseInfo& release, const std::optional<UpdateProgress>& stage,
                              bool installed_by_installer);
// The last run's report: heading, summary, the file's path when the folder is known, buttons;
// the home folder shown as "~".
NoticeBlock last_error_block(UiLanguage language, std::string_view report,
                             const std::optional<std::filesystem::path>& config_dir, const EnvLookup& env);
// The files that settings name and start-up could not use: a line each, the setting's label,
// the file (the home folder as "~") and its fault, the default taken.
NoticeBlock setting_files_block(UiLanguage language, std::span<const SettingFileFault> faults, const EnvLookup& env);
// What the column shows this frame, in its order: card, report, the settings' files, developer
// note (only while the developer rows are hidden), cheats note, shipped-folder note.
std::vector<NoticeBlock> notice_column(const LauncherState& state, UiLanguage language,
                                       const std::optional<ReleaseInfo>& release, const std::optional<UpdateProgress>& stage);

// The whole column; the end of the program when the card saw the installer start.
std::optional<AppAction> start_panel(LauncherState& state, UiLanguage language, LayoutRegion& region, float x,
                                     float width);

}  // namespace yvex
