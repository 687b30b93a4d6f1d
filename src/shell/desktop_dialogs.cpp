/*
 * Shows file dialogs and error boxes by running zenity as a child process and reading the answer
 * from its standard output. The ZenityDialogs methods build a command line with zenity_arguments,
 * run it through run_child and pass the text to dialog_answer or dialog_answers, which accept
 * absolute paths only. run_child blocks its caller until the child has ended, and StopSignals lets
 * SIGTERM or SIGINT break that wait. A cancel, a failure and a refused answer all reach the caller
 * as an empty result.
 */
#include "yvex_app/shell/desktop_dialogs.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "yvex/log.hpp"

// POSIX leaves this declaration to the program. It is the environment a child gets when run_child
// is given none.
extern char** environ;

namespace yvex {

std::optional<std::filesystem::path> dialog_answer(const std::string& output) {
  std::string s = output;
  // One line ending is removed, "\n" or "\r\n"; any break still left means more than one line, and
  // the answer is refused. Empty output is dropped without a warning.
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

// Reads the newline-separated list that zenity_arguments asks for with --separator. "/a\n/b\n"
// gives two paths, while a single relative, empty or NUL-bearing line discards the whole list, so
// a caller never works on part of a choice.
std::vector<std::filesystem::path> dialog_answers(const std::string& output) {
  std::string_view s = output;
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  std::vector<std::filesystem::path> out;
  while (!s.empty()) {
    const auto cut = s.find('\n');
    const std::string_view line = s.substr(0, cut);
    if (line.empty() || line.front() != '/' || line.find('\0') != std::string_view::npos) {
      YVEX_LOG(Warn, "yvex::platform", "dialog: answer refused (not one absolute path a line)");
      return {};
    }
    out.emplace_back(std::string(line));
    s = cut == std::string_view::npos ? std::string_view() : s.substr(cut + 1);
  }
  return out;
}

std::vector<std::string> zenity_arguments(const FileDialog& d, DialogKind kind) {
  std::vector<std::string> a{"zenity", "--file-selection", "--title=" + d.title};
  if (kind == DialogKind::Folder) a.push_back("--directory");
  if (kind == DialogKind::OpenMany) a.insert(a.end(), {"--multiple", "--separator=\n"});
  if (kind == DialogKind::Save) a.insert(a.end(), {"--save", "--confirm-overwrite"});
  std::string start = d.start_folder ? d.start_folder->string() : std::string();
  // The slash makes zenity open inside the folder; without it the last folder name would be taken
  // as a file name, or run together with file_name.
  if (!start.empty() && start.back() != '/') start.push_back('/');
  if (!start.empty() || !d.file_name.empty()) a.push_back("--filename=" + start + d.file_name);
  for (const auto& f : d.filters) {
    std::string filter = "--file-filter=" + f.name + " |";
    for (const auto& e : f.extensions) filter += " *." + e;
    a.push_back(filter);
  }
  return a;
}

namespace {

// The write end of the pipe that the stop signals are reported on while a child runs.
volatile std::sig_atomic_t stop_signal_fd = -1;

// Runs as a signal handler, so it does no more than the async-signal-safe write. errno is put back
// because the interrupted code may be about to read it.
void note_stop_signal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  if (stop_signal_fd >= 0) (void)!::write(stop_signal_fd, &byte, 1);
  errno = saved;
}

// SIGTERM and SIGINT reported on a pipe for the length of a child's run, then handed back to
// whatever took them before (the event loop's quit, or the default end of the program).
class StopSignals {
 public:
  // The pipe and stop_signal_fd are ready before the handlers go in, so the first signal already
  // has somewhere to go. Non-blocking ends keep the handler from stalling on a full pipe and
  // take() from waiting on an empty one.
  StopSignals() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    stop_signal_fd = fds_[1];
    struct sigaction a {};
    a.sa_handler = note_stop_signal;
    sigemptyset(&a.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &a, &previous_[i]);
  }
  ~StopSignals() {
    // The old handlers return first, then the descriptor is withdrawn, then the pipe is closed;
    // otherwise a late signal could write to a closed or reused descriptor. The raise comes last
    // so that the restored handler receives the signal take() read.
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    stop_signal_fd = -1;
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
    if (caught_) ::raise(caught_);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int fd() const { return fds_[0]; }
  // The signal that came, read from the pipe; 0 when none.
  int take() {
    unsigned char byte = 0;
    // The first signal read is kept, and a later one does not replace it.
    if (::read(fds_[0], &byte, 1) == 1 && caught_ == 0) caught_ = byte;
    return caught_;
  }

 private:
  static constexpr std::array<int, 2> kSignals{SIGTERM, SIGINT};
  int fds_[2];
  std::array<struct sigaction, 2> previous_{};
  int caught_ = 0;
};

}  // namespace

// nullopt means the child can use our own environment. Otherwise the result is a full copy with
// one LC_ALL entry, which outranks LANG and the other LC_ variables, so those can stay. An empty
// codeset counts as not UTF-8.
std::optional<std::vector<std::string>> dialog_environment(char* const* env, std::string_view codeset) {
  if (codeset == "UTF-8") return std::nullopt;
  std::vector<std::string> out;
  for (char* const* e = env; e && *e; ++e) {
    if (std::string_view(*e).starts_with("LC_ALL=")) continue;
    out.emplace_back(*e);
  }
  out.emplace_back("LC_ALL=C.UTF-8");
  return out;
}

std::string environment_codeset() {
  // Works on a locale object of its own, so the process-wide locale is not changed. If the first
  // request fails the "C" locale is tried, and if that fails too the codeset is empty.
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return {};
  // Copied before freelocale, since the returned pointer may belong to the locale object.
  std::string codeset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  return codeset;
}

// Runs argv to its end and collects at most cap bytes of its output. argv must hold at least the
// program name. The result has started false if the pipe or the spawn failed; otherwise the child
// has been waited for, and stopped tells whether a signal to us cut it short.
ChildRun run_child(const std::vector<std::string>& argv, std::size_t cap, ChildStderr err,
                   const std::vector<std::string>* environment) {
  ChildRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 gives the child a standard output without the close-on-exec flag, while both original
  // pipe ends close in it at exec. The parent must close its own write end after the spawn, or the
  // read loop would never see the end of the output.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (err == ChildStderr::Drop) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // These pointers refer into the caller's strings, which must stay unchanged until the spawn
  // returns.
  for (const auto& s : argv) args.push_back(const_cast<char*>(s.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  if (environment) {
    for (const auto& e : *environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  // Made before the spawn so that a signal arriving early in the child's run is noted. Its
  // destructor runs after waitpid, so the signal is raised again only once the child is gone.
  StopSignals stop;
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return run;
  }
  run.started = true;
  char buf[4096];
  for (;;) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    // Without a signal pipe only the first entry is polled, and the second keeps the revents of 0
    // it was built with. After EINTR the next poll finds the byte the handler wrote.
    if (::poll(p, stop.fd() >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents != 0 && stop.take() != 0) {
      // Ended from outside: the dialog goes with the program.
      ::kill(pid, SIGTERM);
      run.stopped = true;
      break;
    }
    // Compared with 0 rather than POLLIN, because a closed pipe may report only POLLHUP; the read
    // then returns 0 and ends the loop.
    if (p[0].revents == 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the rest is read and dropped, so the child never blocks on a full pipe.
    if (run.output.size() < cap) {
      // With a cap of 65536 and 65000 bytes held, a read of 4096 adds only 536.
      run.output.append(buf, static_cast<std::size_t>(std::min<std::size_t>(n, cap - run.output.size())));
    }
  }
  ::close(fds[0]);
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

namespace {

bool exited_with_success(const ChildRun& run) {
  return run.started && !run.stopped && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

}  // namespace

std::optional<std::string> run_for_output(const std::vector<std::string>& argv, std::size_t cap, ChildStderr err) {
  ChildRun run = run_child(argv, cap, err);
  if (!exited_with_success(run)) return std::nullopt;
  return std::move(run.output);
}

namespace {

// zenity writes dozens of toolkit warnings per dialog to its standard error: they stay out of
// ours, for every kind of dialog. The answer of a dialog that was not cancelled.
std::optional<std::string> run_zenity_dialog(const FileDialog& dialog, DialogKind kind, std::size_t cap) {
  // Must outlive the run_child call below, which is handed a pointer into it.
  const auto env = dialog_environment(environ, environment_codeset());
  ChildRun run = run_child(zenity_arguments(dialog, kind), cap, ChildStderr::Drop, env ? &*env : nullptr);
  if (!run.started) {
    YVEX_LOG(Warn, "yvex::platform", "dialog: zenity could not be started");
    return std::nullopt;
  }
  // Status 1 is the user's cancel; any other end is zenity's own failure, which its dropped
  // standard error cannot tell.
  if (!run.stopped && !(WIFEXITED(run.status) && WEXITSTATUS(run.status) <= 1)) {
    YVEX_LOG(Warn, "yvex::platform", "dialog: zenity failed ({})",
             WIFEXITED(run.status) ? fmt::format("exit status {}", WEXITSTATUS(run.status))
                                   : fmt::format("signal {}", WTERMSIG(run.status)));
  }
  if (!exited_with_success(run)) return std::nullopt;
  return std::move(run.output);
}

std::optional<std::filesystem::path> run_zenity_pick(const FileDialog& dialog, DialogKind kind) {
  const auto out = run_zenity_dialog(dialog, kind, 64 * 1024);
  return out ? dialog_answer(*out) : std::nullopt;
}

bool executable_file(const std::filesystem::path& p) {
  struct stat st {};
  // The regular-file test matters because a folder also passes X_OK, where it means that the
  // folder can be entered.
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> ZenityDialogs::open_file(const FileDialog& dialog) {
  return run_zenity_pick(dialog, DialogKind::Open);
}

std::vector<std::filesystem::path> ZenityDialogs::open_files(const FileDialog& dialog) {
  const auto out = run_zenity_dialog(dialog, DialogKind::OpenMany, 1024 * 1024);
  return out ? dialog_answers(*out) : std::vector<std::filesystem::path>{};
}

std::optional<std::filesystem::path> ZenityDialogs::pick_folder(const FileDialog& dialog) {
  return run_zenity_pick(dialog, DialogKind::Folder);
}

std::optional<std::filesystem::path> ZenityDialogs::save_file(const FileDialog& dialog) {
  return run_zenity_pick(dialog, DialogKind::Save);
}

// The answer is a reason, so nullopt means that dialogs can be used.
std::optional<std::string> ZenityDialogs::unavailable() const {
  if (find_program("zenity", std::getenv("PATH"))) return std::nullopt;
  return std::string("zenity was not found on the search path");
}

std::optional<std::filesystem::path> find_program(std::string_view name, const char* search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    const std::filesystem::path p(name);
    return executable_file(p) ? std::optional(p) : std::nullopt;
  }
  // posix_spawnp's default search path when PATH is unset; an empty entry is the current folder.
  std::string_view dirs = search_path ? search_path : "/bin:/usr/bin";
  // Takes one entry per round: "/bin::/usr/bin" tries /bin, the current folder, then /usr/bin. The
  // entry without a colon after it is the last.
  for (;;) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

void show_error_box(const std::string& text) {
  const auto env = dialog_environment(environ, environment_codeset());
  // A cap of 0 drops whatever zenity prints, and --no-markup shows characters such as "<" in the
  // text literally. The call returns when the box is closed.
  const ChildRun run = run_child({"zenity", "--error", "--title=yvex", "--no-markup", "--text=" + text}, 0,
                                 ChildStderr::Drop, env ? &*env : nullptr);
  if (!run.started) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace yvex
