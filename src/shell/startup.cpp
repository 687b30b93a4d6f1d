/*
 * Settles the settings, finds the folder with the game data and hands both to sys.run as one
 * RunRequest. program_main fills a StartupSystem with the desktop's own functions, and
 * start_program works through that struct. Settings are loaded first, then the command line is
 * parsed over them, and the outcome of resolve_game_folder chooses between a direct start, the
 * launcher, the folder dialog and an error. The PortConfig is moved into the request, so whatever
 * needs it must happen before that.
 */
#include "yvex_app/shell/startup.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>
#include <yvex/text.hpp>
#include <yvex_net/https.hpp>

#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/crashlog.hpp"
#include "yvex_app/shell/desktop_dialogs.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/setting_files.hpp"
#include "yvex_app/translations/import.hpp"

namespace yvex {
namespace {

constexpr const char* kLauncher = "yvex::launcher";

// stat follows symbolic links, so a link to a regular file counts. A folder that happens to be
// called yvex.pak does not, nor does a path that cannot be examined.
bool regular_file_at(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A game_dir from port.cfg is not explicit: resolve_game_folder lets a bundled game win over it,
// but not over the sources listed here.
bool explicit_game_dir(const PortConfig& c) {
  auto it = c.given_texts.find("game_dir");
  if (it == c.given_texts.end()) return false;
  const auto s = it->second.source;
  return s == ValueSource::Env || s == ValueSource::CommandLine || s == ValueSource::SettingsScreen;
}

bool launcher_path(const PortConfig& c) {
  if (is_tool_run(c)) return false;
  if (c.launcher) return true;
  auto it = c.given_texts.find("launcher");
  return it != c.given_texts.end() && it->second.source == ValueSource::PortCfg;
}

// Parses the command line on a configuration; an error ends the program with its status.
std::optional<int> apply_arguments(PortConfig& config, std::span<const std::string> args, StartupSystem& sys) {
  // The parser takes the configuration by move, so after an error config no longer holds usable
  // settings and the caller has to return the status at once.
  auto parsed = parse_command_line(std::move(config), args);
  if (!parsed.ok()) {
    const auto& e = parsed.error();
    if (e.kind == CommandLineError::Kind::Help) {
      sys.print_out(e.message);
    } else {
      sys.print_error(e.message);
    }
    return e.exit_status();
  }
  config = std::move(parsed).value();
  return std::nullopt;
}

// config is moved from when this returns. The folder source is built first, from the same folder
// that goes into config.game_dir.
int use_folder(PortConfig& config, const std::filesystem::path& folder, bool show_launcher, StartupSystem& sys) {
  config.game_dir = folder;
  auto source = yvex_core::folder_source(folder.string());
  return sys.run(RunRequest{std::move(source), std::move(config), show_launcher});
}

// Asks until a folder with game data is picked or the dialog gives nothing. A folder without data
// gets a message box and another round; a cancelled dialog ends with status 0.
int folder_dialog_loop(PortConfig& config, bool show_launcher, StartupSystem& sys) {
  for (;;) {
    std::optional<std::filesystem::path> picked;
    // Without dialogs picked stays empty, so the loop ends on its first pass instead of turning
    // forever.
    if (sys.dialogs) picked = sys.dialogs->pick_folder(FileDialog{kFolderDialogTitle, {}, std::nullopt, {}});
    if (!picked) {
      YVEX_LOG(Info, kLauncher, "folder dialog cancelled or unavailable");
      sys.print_error("no game folder selected (usage: yvex <game dir>, see --help)");
      return 0;
    }
    if (has_game_data(*picked)) {
      const SettingChange change{"game_dir", picked->string()};
      // Saved before use_folder moves config away, since config.dirs is still needed here.
      save_port_cfg(config.dirs, std::span(&change, 1));
      return use_folder(config, *picked, show_launcher, sys);
    }
    sys.message_box(fmt::format(
        "{} has no yvex.dat or yvex.pak (and lyrix.dat or lyrix.pak for the music).\nSelect the Vesperhollow folder.",
        picked->string()));
  }
}

}  // namespace

bool has_game_data_named(const std::filesystem::path& folder) {
  // An empty folder joined with a name would give the bare relative path, and the working
  // directory would be searched by accident.
  if (folder.empty()) return false;
  return regular_file_at(folder / "yvex.pak") || regular_file_at(folder / "yvex.dat");
}

// The two exact names are tried first, which saves listing the folder in the usual case. A folder
// that cannot be listed counts as one without data.
bool has_game_data(const std::filesystem::path& folder) {
  if (has_game_data_named(folder)) return true;
  if (folder.empty()) return false;
  // Names compare without ASCII case, as the game's boot finds its files.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    // YVEX.DAT becomes yvex.dat and matches. A match that is not a regular file is passed over and
    // the search goes on.
    const std::string lower = ascii_lower(it->path().filename().native());
    if ((lower == "yvex.pak" || lower == "yvex.dat") && regular_file_at(it->path())) return true;
  }
  return false;
}

// The folder beside the program wins over the one under APPDIR: with the program in /opt/yvex,
// /opt/yvex/game is tried first.
std::optional<std::filesystem::path> find_bundled_game_folder(const std::optional<std::filesystem::path>& exe_folder,
                                                              const EnvLookup& env) {
  std::vector<std::filesystem::path> candidates;
  if (exe_folder) candidates.push_back(*exe_folder / "game");
  if (auto appdir = env("APPDIR"); appdir && !appdir->empty()) {
    candidates.push_back(std::filesystem::path(*appdir) / "usr/share/yvex/game");
  }
  for (const auto& c : candidates) {
    if (has_game_data(c)) return c;
  }
  return std::nullopt;
}

// Without an explicit folder the order is bundled, then port.cfg, then Missing. An explicit folder
// is tried first, and if it has no data the result is Invalid, so a mistyped path is reported
// rather than quietly replaced by the bundled game.
GameFolderOutcome resolve_game_folder(const PortConfig& config,
                                      const std::function<std::optional<std::filesystem::path>()>& find_bundled) {
  using K = GameFolderOutcome::Kind;
  const bool is_explicit = explicit_game_dir(config);
  if (!is_explicit) {
    if (auto b = find_bundled()) return {K::Bundled, *b, {}};
  }
  if (config.game_dir) {
    if (has_game_data(*config.game_dir)) return {K::Valid, *config.game_dir, {}};
    std::string message = fmt::format("{}: no yvex.dat or yvex.pak in this folder", config.game_dir->string());
    if (is_explicit) return {K::Invalid, {}, std::move(message)};
    // A port.cfg folder that lost its data only warns and falls through to Missing, so the user
    // can choose again.
    YVEX_LOG(Warn, kLauncher, "port.cfg {}", message);
  }
  // Reached only when game_dir was given explicitly but config.game_dir holds no folder; the other
  // explicit cases have returned above.
  if (is_explicit) {
    if (auto b = find_bundled()) return {K::Bundled, *b, {}};
  }
  return {K::Missing, {}, {}};
}

PortDirs startup_dirs(const std::optional<KnownFolders>& known, const std::optional<std::filesystem::path>& exe_folder) {
  PortDirs dirs;
  dirs.soundfonts = soundfont_dirs(known);
  if (known) dirs.config_dir = known->roaming_data / "yvex";
  // Without known folders the saves go beside the program, while config_dir stays empty.
  dirs.save_dir = dirs.config_dir ? dirs.config_dir : exe_folder;
  return dirs;
}

int start_program(std::span<const std::string> args, StartupSystem& sys) {
  const PortDirs dirs = startup_dirs(sys.known, sys.exe_folder);
  PortConfig config = load_settings(dirs, sys.env);
  if (auto code = apply_arguments(config, args, sys)) return *code;
  if (is_tool_run(config)) {
    // Only the first parse can tell that this is a tool run. The settings are then rebuilt by
    // tool_run_config, and the arguments are parsed again on top of them.
    config = tool_run_config(dirs, sys.env);
    if (auto code = apply_arguments(config, args, sys)) return *code;
  }
  // Comes after the arguments, so a help request or a bad command line ends the program without
  // opening a log file.
  open_log_file(dirs.config_dir);
  install_panic_hook();
  // A file a setting names that cannot be used is said once, here, and its default taken.
  check_setting_files(config);
  // A translation install that a crash cut off between its two moves gets its pack back.
  if (dirs.config_dir) recover_pack_installs(*dirs.config_dir / "packs");

  const bool to_launcher = launcher_path(config);
  // The launcher finds the game folder itself: from its settings, or through its folder panel.
  const auto launcher_run = [&](PortConfig c) { return sys.run(RunRequest{nullptr, std::move(c), true}); };
  // Passed as a function so that the folders are searched only when needed; a valid explicit
  // folder never triggers the search.
  auto bundled = [&] { return find_bundled_game_folder(sys.exe_folder, sys.env); };
  const GameFolderOutcome r = resolve_game_folder(config, bundled);
  using K = GameFolderOutcome::Kind;
  switch (r.kind) {
    case K::Valid:
      if (to_launcher) {
        config.game_dir = r.folder;
        return launcher_run(std::move(config));
      }
      return use_folder(config, r.folder, false, sys);
    case K::Bundled:
      YVEX_LOG(Info, kLauncher, "bundled game folder: {}", r.folder.string());
      if (to_launcher) {
        (void)apply_named_setting(config, ValueSource::Bundled, "game_dir", r.folder.string());
        // The result of the call above is dropped, so this assignment makes the folder hold either
        // way.
        config.game_dir = r.folder;
        return launcher_run(std::move(config));
      }
      return use_folder(config, r.folder, false, sys);
    case K::Invalid:
      // On the launcher path the folder panel shows the folder without data; a direct start
      // ends with status 1.
      if (to_launcher) {
        YVEX_LOG(Warn, kLauncher, "{}", r.message);
        return launcher_run(std::move(config));
      }
      sys.print_error(r.message);
      (void)write_error_report("start-up failure", r.message, std::nullopt);
      return 1;
    case K::Missing:
      if (to_launcher) return launcher_run(std::move(config));
      return folder_dialog_loop(config, false, sys);
  }
  return 0;
}

int program_main(int argc, char** argv) {
  init_log_from_env();
  install_app_logger();
  // libcurl's global set-up is not thread-safe: done here, before any worker can fetch.
  https_global_init();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  ZenityDialogs dialogs;
  StartupSystem sys;
  sys.known = known_folders();
  sys.exe_folder = executable_folder();
  sys.dialogs = &dialogs;
  sys.message_box = show_error_box;
  // Errors get a newline added here, while print_out writes its text as it stands, so the help
  // message must bring its own.
  sys.print_error = [](const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); };
  sys.print_out = [](const std::string& t) { std::fprintf(stdout, "%s", t.c_str()); };
  sys.run = [](RunRequest req) { return run_app(std::move(req.source), std::move(req.config), req.show_launcher); };
  try {
    // dialogs is a local that sys only points to, so it has to outlive this call.
    return start_program(args, sys);
  } catch (const Panic& p) {
    std::fprintf(stderr, "yvex: fatal error: %s\n", p.what());
    return kPanicExitCode;
  }
}

}  // namespace yvex
