#include "yvex_app/shell/desktop_dialogs.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <SDL2/SDL.h>

#include "yvex/log.hpp"

extern char** environ;

namespace yvex {

std::optional<std::filesystem::path> dialog_answer(const std::string& output) {
  std::string s = output;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '\r') s.pop_back();
  if (s.empty() || s.find_first_of("\n\r") != std::string::npos || s.find('\0') != std::string::npos) {
    if (!s.empty()) YVEX_LOG(Warn, "yvex::platform", "dialog: answer refused (not one path)");
    return std::nullopt;
  }
  std::filesystem::path p(s);
  if (!p.is_absolute()) {
    YVEX_LOG(Warn, "yvex::platform", "dialog: answer refused (not an absolute path)");
    return std::nullopt;
  }
  return p;
}

std::vector<std::string> zenity_arguments(const FileDialog& d, bool folder) {
  std::vector<std::string> a{"zenity", "--file-selection", "--title=" + d.title};
  if (folder) a.push_back("--directory");
  std::string start = d.start_folder ? d.start_folder->string() : std::string();
  if (!start.empty() && start.back() != '/') start.push_back('/');
  if (!start.empty() || !d.file_name.empty()) a.push_back("--filename=" + start + d.file_name);
  for (const auto& f : d.filters) {
    std::string filter = "--file-filter=" + f.name + " |";
    for (const auto& e : f.extensions) filter += " *." + e;
    a.push_back(filter);
  }
  return a;
}

std::optional<std::string> run_for_output(const std::vector<std::string>& argv, std::size_t cap) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const auto& s : argv) args.push_back(const_cast<char*>(s.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the rest is read and dropped, so the child never blocks on a full pipe.
    if (out.size() < cap) out.append(buf, static_cast<std::size_t>(std::min<std::size_t>(n, cap - out.size())));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::optional<std::filesystem::path> ZenityDialogs::open_file(const FileDialog& dialog) {
  auto out = run_for_output(zenity_arguments(dialog, false), 64 * 1024);
  return out ? dialog_answer(*out) : std::nullopt;
}

std::optional<std::filesystem::path> ZenityDialogs::pick_folder(const FileDialog& dialog) {
  auto out = run_for_output(zenity_arguments(dialog, true), 64 * 1024);
  return out ? dialog_answer(*out) : std::nullopt;
}

void show_error_box(const std::string& text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "yvex", text.c_str(), nullptr) != 0) {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

}  // namespace yvex
