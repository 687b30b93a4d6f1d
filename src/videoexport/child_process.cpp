/*
 * Starts a child program with optional pipes to its input and from its error output, feeds it, and
 * collects its exit. spawn_child hands out a ChildProcess that owns the pid and the parent's pipe
 * ends; -1 marks each as absent. Its exit field is filled once the child has been reaped, and the
 * wait and kill functions consult it before using the pid. Destroying the object closes the input,
 * then kills and reaps a child that has not been waited for.
 */
#include "yvex_app/videoexport/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

extern char** environ;

namespace yvex {
namespace {

std::error_code sys_error(int code) { return std::error_code(code, std::generic_category()); }

// Resetting to -1 makes a second call do nothing, so a number the system has since given to
// another file is not closed.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// One of the two fields is zero: exit(3) gives {3, 0}, and death by signal 9 gives {0, 9}.
// exit_status_text therefore tests the signal first.
ChildExit exit_of(int status) {
  if (WIFSIGNALED(status)) return {0, WTERMSIG(status)};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 0, 0};
}

// The spawn's file actions and attributes, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::string exit_status_text(const ChildExit& e) {
  if (e.signal != 0) {
    const char* name = ::strsignal(e.signal);
    return fmt::format("signal {} ({})", e.signal, name ? name : "unknown");
  }
  return fmt::format("exit code: {}", e.code);
}

// The source is left with -1 in pid and descriptors, so its destructor neither kills the child nor
// closes the pipes now owned here.
ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid(std::exchange(o.pid, -1)),
      input_fd(std::exchange(o.input_fd, -1)),
      error_fd(std::exchange(o.error_fd, -1)),
      exit(std::move(o.exit)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    this->~ChildProcess();
    pid = std::exchange(o.pid, -1);
    input_fd = std::exchange(o.input_fd, -1);
    error_fd = std::exchange(o.error_fd, -1);
    exit = std::move(o.exit);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  close_fd(input_fd);
  if (pid > 0 && !exit) {
    // The kill comes before the wait, which has no time limit and would otherwise last as long as
    // the child cares to run.
    kill_child(*this);
    (void)wait_child(*this);
  }
  close_fd(error_fd);
  pid = -1;
}

Result<ChildProcess, std::error_code> spawn_child(const ChildSpec& spec) {
  int in[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* fd : {&in[0], &in[1], &err[0], &err[1]}) close_fd(*fd);
  };
  // Close-on-exec everywhere: a pipe end inherited by another child would keep it open.
  if (spec.input == ChildStream::Pipe && ::pipe2(in, O_CLOEXEC) != 0) return yvex::err(sys_error(errno));
  if (spec.error == ChildStream::Pipe && ::pipe2(err, O_CLOEXEC) != 0) {
    // Saved first, because the closes in close_all may overwrite errno.
    const int e = errno;
    close_all();
    return yvex::err(sys_error(e));
  }
  SpawnSetup s;
  auto& fa = s.actions;
  if (spec.input == ChildStream::Pipe) {
    // The copy made by dup2 does not inherit close-on-exec, so descriptor 0 stays open in the
    // child while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (spec.error == ChildStream::Pipe) {
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  // The child starts with no blocked signals and SIGPIPE at its default, whatever this
  // process or thread has set for itself.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The pointers borrow the strings in spec, which must stay unchanged until the spawn returns.
  // The list starts with the program name and ends with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Failure comes back as the return value, not through errno.
  const int rc = ::posix_spawnp(&pid, spec.program.c_str(), &fa, &s.attr, argv.data(), environ);
  if (rc != 0) {
    close_all();
    return yvex::err(sys_error(rc));
  }
  ChildProcess child;
  child.pid = pid;
  // The child's ends must be closed here. While this process held the error pipe's write end,
  // read_tail would not see end of file; while it held the input's read end, a vanished child
  // would not give EPIPE.
  close_fd(in[0]);
  close_fd(err[1]);
  child.input_fd = std::exchange(in[1], -1);
  child.error_fd = std::exchange(err[0], -1);
  // Non-blocking lets write_child_input regain control when the pipe is full and look at the
  // cancel flag. The child's own end is a separate open file and stays blocking.
  if (child.input_fd >= 0) ::fcntl(child.input_fd, F_SETFL, ::fcntl(child.input_fd, F_GETFL) | O_NONBLOCK);
  return child;
}

// Tells the child its input is complete. Later writes through write_child_input fail with EBADF.
void close_child_input(ChildProcess& child) { close_fd(child.input_fd); }

WriteOutcome write_child_input(ChildProcess& child, std::span<const std::uint8_t> bytes, const std::atomic<bool>* cancel,
                               std::chrono::milliseconds slice) {
  if (child.input_fd < 0) return {WriteEnd::Failed, sys_error(EBADF)};
  // SIGPIPE is held back on this thread for the writes: a reader that went away turns into
  // EPIPE, and the signal left pending by it is taken before the mask is restored.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  WriteOutcome out;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(child.input_fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      // A pipe may take part of the data, so the next write continues from done.
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w == 0) {
      out = {WriteEnd::Failed, std::make_error_code(std::errc::io_error)};
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      out = {WriteEnd::Failed, sys_error(errno)};
      break;
    }
    // The flag is read when the pipe is full, so data that fits is written even after a cancel. A
    // cancel may leave the bytes partly written.
    if (cancel && cancel->load()) {
      out = {WriteEnd::Cancelled, {}};
      break;
    }
    // The result does not matter: after room, a timeout or an error, the next write reports the
    // true state. The slice bounds how long a cancel goes unnoticed.
    pollfd p{child.input_fd, POLLOUT, 0};
    (void)::poll(&p, 1, static_cast<int>(slice.count()));
  }
  if (out.end == WriteEnd::Failed && out.error.value() == EPIPE) {
    const timespec zero{0, 0};
    while (::sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return out;
}

Result<ChildExit, std::error_code> wait_child(ChildProcess& child) {
  // A reaped pid may be given to another process, so the stored exit answers later calls without
  // touching it.
  if (child.exit) return *child.exit;
  if (child.pid <= 0) return yvex::err(sys_error(ECHILD));
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(child.pid, &status, 0);
    if (r == child.pid) break;
    if (r < 0 && errno == EINTR) continue;
    return yvex::err(sys_error(r < 0 ? errno : ECHILD));
  }
  child.exit = exit_of(status);
  return *child.exit;
}

// An empty optional means the child was still running at the bound. A bound of zero still checks
// once.
Result<std::optional<ChildExit>, std::error_code> wait_child_for(ChildProcess& child, std::chrono::milliseconds bound) {
  if (child.exit) return child.exit;
  if (child.pid <= 0) return yvex::err(sys_error(ECHILD));
  const auto until = std::chrono::steady_clock::now() + bound;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) {
      child.exit = exit_of(status);
      return child.exit;
    }
    if (r < 0 && errno != EINTR) return yvex::err(sys_error(errno));
    if (std::chrono::steady_clock::now() >= until) return std::optional<ChildExit>{};
    std::this_thread::sleep_for(pause);
    // Sleeps of 1, 2, 4, 8, 16 and then 20 ms: a quick exit is noticed soon and a long wait costs
    // little. The return may be late by about one sleep.
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Does not reap: the child remains a zombie until one of the wait functions collects it.
void kill_child(ChildProcess& child) {
  // A child that ended but was not waited for yet is a zombie: the signal is harmless.
  if (child.pid > 0 && !child.exit) (void)::kill(child.pid, SIGKILL);
}

// Returns at most the last `limit` bytes read from fd. A cancel discards them and gives nullopt;
// end of file, a read error or a stop request returns what has been gathered.
std::optional<std::string> read_tail(int fd, std::size_t limit, std::stop_token stop, const std::atomic<bool>* cancel) {
  std::string out;
  char buf[4096];
  for (;;) {
    if (cancel && cancel->load()) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      // Stop is honoured after 100 ms without data, so output already in the pipe is read first.
      if (stop.stop_requested()) break;
      continue;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // Keep twice the limit before trimming, so that trimming stays rare.
    if (out.size() > 2 * limit) out.erase(0, out.size() - limit);
  }
  // The loop may leave up to twice the limit: with 1000, a tail of 1800 bytes is cut here to its
  // last 1000.
  if (out.size() > limit) out.erase(0, out.size() - limit);
  return out;
}

// Returns the last `count` lines joined by newlines. A final newline adds no empty line, and a
// carriage return is dropped before a newline: "a\r\nb\n" with count 1 gives "b".
std::string last_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool broke = end != std::string_view::npos;
    if (!broke) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (broke && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = broke ? end + 1 : end;
  }
  std::string out;
  const std::size_t first = lines.size() > count ? lines.size() - count : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace yvex
