/*
 * Works out the user's folders, the interface language, the soundfont search list and the local
 * time. Environment reads go through the EnvLookup the caller passes; process_env is the lookup
 * over the real environment, and a variable that is set but empty counts as unset. The result of
 * known_folders feeds soundfont_dirs and config_folder, which both accept its absence. Input that
 * is missing or unusable leads to an empty optional or a fallback, not to an error report.
 */
#include "yvex_app/shell/platform.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

namespace yvex {
namespace {

std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// An XDG base folder: the variable when it holds an absolute path, else home/fallback.
std::filesystem::path xdg_base(const EnvLookup& env, std::string_view var, const std::filesystem::path& home,
                               std::string_view fallback) {
  // A relative value is dropped whole, not joined to home: XDG_DATA_HOME=data with home /home/u
  // gives /home/u/.local/share.
  if (auto v = non_empty(env, var); v && std::filesystem::path(*v).is_absolute()) return *v;
  return home / fallback;
}

// "ja_JP.UTF-8@euro" → "ja-JP"; "C" and "POSIX" give nothing.
std::optional<std::string> locale_tag(std::string_view name) {
  // With neither mark present find_first_of gives npos, and substr then keeps the whole name.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string tag(name);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

// One line of user-dirs.dirs: XDG_MUSIC_DIR="$HOME/Music".
std::optional<std::filesystem::path> user_dir_value(std::string_view value, const std::filesystem::path& home) {
  // The size test has to come first: a lone quote is both front and back, and size() - 2 would
  // wrap around.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string out;
  if (value.starts_with("$HOME")) {
    out = home.string();
    value.remove_prefix(5);
  } else if (!value.starts_with("/")) {
    return std::nullopt;
  }
  // A backslash makes the next character literal and is itself dropped; one at the very end has
  // nothing to escape and is kept.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  std::filesystem::path p(out);
  // Both "$HOME" and "$HOME/" stop here; the second matches home / "", which carries the trailing
  // slash.
  if (p == home || p == home / "") return std::nullopt;  // disabled folder
  return p;
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  // getenv needs a terminating zero, which a string_view does not promise, hence the temporary
  // string.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<KnownFolders> known_folders(const EnvLookup& env) {
  auto home = non_empty(env, "HOME");
  // The fallback folders are built on HOME, so a relative one would make them depend on the
  // working directory.
  if (!home || !std::filesystem::path(*home).is_absolute()) return std::nullopt;
  std::filesystem::path h(*home);
  return KnownFolders{h, xdg_base(env, "XDG_CONFIG_HOME", h, ".config"),
                      xdg_base(env, "XDG_DATA_HOME", h, ".local/share")};
}

std::optional<std::filesystem::path> executable_folder() {
  std::error_code ec;
  // The link points at the running binary. Where /proc is absent the call sets ec, and the answer
  // is empty.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<UserFolders> user_folders(const EnvLookup& env) {
  auto home = non_empty(env, "HOME");
  if (!home) return std::nullopt;
  UserFolders out;
  out.profile = *home;
  auto config = xdg_base(env, "XDG_CONFIG_HOME", out.profile, ".config");
  // A file that cannot be opened is no failure: the loop below reads nothing and only profile is
  // filled.
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  const std::pair<std::string_view, std::optional<std::filesystem::path> UserFolders::*> kVars[] = {
      {"XDG_MUSIC_DIR", &UserFolders::music},         {"XDG_DESKTOP_DIR", &UserFolders::desktop},
      {"XDG_DOCUMENTS_DIR", &UserFolders::documents}, {"XDG_DOWNLOAD_DIR", &UserFolders::downloads},
      {"XDG_PICTURES_DIR", &UserFolders::pictures},   {"XDG_PUBLICSHARE_DIR", &UserFolders::public_share},
      {"XDG_TEMPLATES_DIR", &UserFolders::templates}, {"XDG_VIDEOS_DIR", &UserFolders::videos},
  };
  while (std::getline(in, line)) {
    std::string_view l(line);
    auto eq = l.find('=');
    if (l.starts_with("#") || eq == std::string_view::npos) continue;
    for (const auto& [var, member] : kVars) {
      // A later line for the same variable replaces the earlier one, and a refused or disabled
      // value empties the field again.
      if (l.substr(0, eq) == var) out.*member = user_dir_value(l.substr(eq + 1), out.profile);
    }
  }
  return out;
}

UiLanguage resolve_ui_language(std::optional<UiLanguage> setting, const EnvLookup& env) {
  if (setting) return *setting;
  const auto system = system_ui_language(env);
  return system ? ui_language_from_locale(*system) : UiLanguage::English;
}

std::optional<std::string> system_ui_language(const EnvLookup& env) {
  if (auto v = non_empty(env, "LANGUAGE")) {
    std::string_view list(*v);
    while (!list.empty()) {
      auto colon = list.find(':');
      // "C:de_DE.UTF-8:en" passes over C and answers de-DE; entries that give no tag do not end
      // the search.
      if (auto tag = locale_tag(list.substr(0, colon))) return tag;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  for (std::string_view var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first variable with a value decides alone. LC_ALL=C with LANG=ja_JP.UTF-8 gives nothing
    // without asking LANG, and resolve_ui_language then settles on English.
    if (auto v = non_empty(env, var)) return locale_tag(*v);
  }
  return std::nullopt;
}

// The list is a set of candidates, fixed folders before the user's own; nothing here checks that
// they exist.
std::vector<std::filesystem::path> soundfont_dirs(const std::optional<KnownFolders>& known) {
  std::vector<std::filesystem::path> out = {
      "/usr/share/soundfonts",         "/usr/share/sounds/sf2", "/usr/share/sf2",
      "/usr/local/share/soundfonts",   "/usr/local/share/sounds/sf2",
      "/opt/homebrew/share/soundfonts", "C:\\soundfonts",
  };
  if (known) {
    out.push_back(known->roaming_data / "soundfonts");
    out.push_back(known->profile / "Library/Audio/Sounds/Banks");
  }
  return out;
}

std::optional<std::filesystem::path> config_folder(const std::optional<KnownFolders>& known,
                                                   const std::optional<std::filesystem::path>& exe_folder) {
  // The executable's folder is used only without known folders, and may itself be empty.
  if (known) return known->roaming_data / "yvex";
  return exe_folder;
}

yvex_core::LocalDateTime local_date_time_now() {
  // tm counts years from 1900 and months from 0, so both are shifted below: December is 11 in
  // tm_mon and leaves as 12.
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // A leap second (:60) is shown as :59, which every reader of these stamps accepts.
  return {tm.tm_year + 1900,
          static_cast<std::uint8_t>(tm.tm_mon + 1),
          static_cast<std::uint8_t>(tm.tm_mday),
          static_cast<std::uint8_t>(tm.tm_hour),
          static_cast<std::uint8_t>(tm.tm_min),
          static_cast<std::uint8_t>(std::min(tm.tm_sec, 59))};
}

}  // namespace yvex
