#pragma once
// Queries of the desktop system: known folders and the user's UI language.
// Each answers "none" instead of failing and logs nothing.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/settings/i18n.hpp"
#include "yvex_core/game.hpp"

namespace yvex {

struct KnownFolders {
  std::filesystem::path profile;        // $HOME
  std::filesystem::path roaming_data;   // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path local_data;     // $XDG_DATA_HOME, else ~/.local/share
};

struct UserFolders {
  std::filesystem::path profile;
  std::optional<std::filesystem::path> music, desktop, documents, downloads, pictures, public_share,
      templates, videos;
};

// Reads one environment variable; tests hand in their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
std::optional<std::string> process_env(std::string_view name);

// All three folders or none.
std::optional<KnownFolders> known_folders(const EnvLookup& env = process_env);
std::optional<std::filesystem::path> executable_folder();
// The profile and the XDG user folders of ~/.config/user-dirs.dirs (missing ones stay empty).
std::optional<UserFolders> user_folders(const EnvLookup& env = process_env);

// The first preferred UI language as a tag ("ja-JP"), from LANGUAGE, LC_ALL, LC_MESSAGES or
// LANG in that order; "C" and "POSIX" name no language.
std::optional<std::string> system_ui_language(const EnvLookup& env = process_env);
// A language setting resolved: a set language as it is; "auto" (none) the system's first
// preferred UI language, English when it names none.
UiLanguage resolve_ui_language(std::optional<UiLanguage> setting, const EnvLookup& env = process_env);

// The local wall-clock date and time: what the game's records, the screenshots' names and the
// saves archive are stamped with.
yvex_core::LocalDateTime local_date_time_now();

// The SoundFont search list: fixed system folders, then "soundfonts" in the roaming data folder
// and the profile's "Library/Audio/Sounds/Banks" when the known folders are found.
std::vector<std::filesystem::path> soundfont_dirs(const std::optional<KnownFolders>& known);
// "yvex" in the roaming data folder, else the executable's own folder.
std::optional<std::filesystem::path> config_folder(const std::optional<KnownFolders>& known,
                                                   const std::optional<std::filesystem::path>& exe_folder);

}  // namespace yvex
