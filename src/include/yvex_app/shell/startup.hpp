#pragma once
// Program start-up: logger, folders, configuration, log file, crash hook, the choice between
// the launcher and a direct start with a known game folder, then the App.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <yvex_core/content.hpp>

#include "yvex_app/shell/file_dialog.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/settings/settings.hpp"

namespace yvex {

// A regular file yvex.pak or yvex.dat in the folder (links followed), under exactly these names.
bool has_game_data_named(const std::filesystem::path& folder);
// The same, or under a name in another letter case, as the game's boot finds its files (the
// folder is listed then).
bool has_game_data(const std::filesystem::path& folder);

struct GameFolderOutcome {
  enum class Kind : std::uint8_t { Valid = 0, Bundled = 1, Invalid = 2, Missing = 3 };
  Kind kind = Kind::Missing;
  std::filesystem::path folder;
  std::string message;
};

// `game` beside the executable, then "usr/share/yvex/game" under APPDIR.
std::optional<std::filesystem::path> find_bundled_game_folder(const std::optional<std::filesystem::path>& exe_folder,
                                                              const EnvLookup& env);
GameFolderOutcome resolve_game_folder(const PortConfig& config,
                                      const std::function<std::optional<std::filesystem::path>()>& find_bundled);

// The three start-up folders: SoundFont search list, configuration folder (none without the
// known folders), default save folder (the configuration folder, else the executable's).
PortDirs startup_dirs(const std::optional<KnownFolders>& known, const std::optional<std::filesystem::path>& exe_folder);

struct RunRequest {
  std::shared_ptr<yvex_core::GameSource> source;
  PortConfig config;
  bool show_launcher = false;
};

// What start-up needs of the system, so tests drive it.
struct StartupSystem {
  EnvLookup env = process_env;
  std::optional<KnownFolders> known;
  std::optional<std::filesystem::path> exe_folder;
  DialogService* dialogs = nullptr;
  std::function<void(const std::string& text)> message_box;
  std::function<void(const std::string& text)> print_error;  // a line on standard error
  std::function<void(const std::string& text)> print_out;    // help text
  // The App, answering the exit status; tests record what it was handed.
  std::function<int(RunRequest)> run;
};

inline constexpr const char* kFolderDialogTitle = "Select the Orlaan 8 (Vesperhollow) game folder";

// Steps 3 to 12 of start-up on the arguments after the program name; the exit status.
int start_program(std::span<const std::string> args, StartupSystem& system);

// The real system: XDG folders, the desktop dialogs and error box, the App.
int program_main(int argc, char** argv);

}  // namespace yvex
