#include "yvex_testkit/child_process.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

extern char** environ;

namespace yvex_testkit {
namespace {

constexpr const char* kMarkVar = "YVEX_TEST_CHILD";           // the test the child runs
constexpr const char* kParentVar = "YVEX_TEST_CHILD_PARENT";  // the parent's process id
constexpr const char* kNotesVar = "YVEX_TEST_CHILD_NOTES";    // the notes, 0x1F between them
constexpr char kNoteSeparator = '\x1f';
constexpr const char* kReportEnd = "[child] end of the report\n";
// Once asked where it is, how long the child has to answer before it is killed.
constexpr std::chrono::seconds kReportLimit{10};

// ---- The child's report of where it is (async-signal-safe from here to `on_report_signal`).

std::atomic<const char*> last_step{"the test's start"};
std::atomic<bool> leak_check_skipped{false};
std::atomic<pid_t> reporting_thread{0};

void put(const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = ::write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void put_number(long value) {
  char digits[24];
  char* p = digits + sizeof digits;
  *--p = '\0';
  const bool negative = value < 0;
  unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *--p = '-';
  put(p);
}

pid_t own_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void print_own_backtrace() {
  put("[child] thread ");
  put_number(own_thread_id());
  put(":\n");
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, 2);
}

// Asks each other thread of the process, one at a time, for its backtrace, waiting up to a
// second for each (a thread that blocks the signal never answers).
void ask_the_other_threads() {
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const pid_t self = own_thread_id();
  alignas(8) char buf[4096];
  for (long n; (n = ::syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0;) {
    // linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), the name.
    for (long at = 0; at < n;) {
      unsigned short length = 0;
      std::memcpy(&length, buf + at + 16, sizeof length);
      const char* name = buf + at + 19;
      at += length;
      long tid = 0;
      for (const char* c = name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      if (tid <= 0 || tid == self) continue;
      reporting_thread.store(static_cast<pid_t>(tid));
      if (::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR1) != 0) continue;
      const timespec pause{0, 1000000};
      for (int i = 0; i < 1000 && reporting_thread.load() != 0; ++i) ::nanosleep(&pause, nullptr);
    }
  }
  ::close(dir);
}

void on_report_signal(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (info->si_code == SI_TKILL && info->si_pid == ::getpid()) {
    // Another thread of ours asks for this one's backtrace.
    print_own_backtrace();
    reporting_thread.store(0);
  } else {
    put("[child] still running; its last step: ");
    put(last_step.load());
    put("\n");
    print_own_backtrace();
    ask_the_other_threads();
    put(kReportEnd);
  }
  errno = saved_errno;
}

void ready_the_child(const char* parent) {
  // Dies with its parent (a killed test program leaves no child behind), unless the parent
  // has already gone.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (std::to_string(::getppid()) != parent) ::_exit(120);
  void* warm[1];
  ::backtrace(warm, 1);  // loads the unwinder now: its first use allocates
  struct sigaction report {};
  report.sa_sigaction = on_report_signal;
  report.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&report.sa_mask);
  ::sigaction(SIGUSR1, &report, nullptr);
}

// ---- The parent's side.

// The program's path, its name for the child (and for the frames of its backtraces).
std::string program_path() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The parent's environment without its shard, repeat, filter and output settings, which are not
// the child's, and without the variables `own` gives anew.
std::vector<std::string> parent_environment(const std::vector<std::string>& own) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("GTEST_") || entry.starts_with("YVEX_TEST_CHILD")) continue;
    const bool replaced = std::any_of(own.begin(), own.end(),
                                      [&](const std::string& o) { return variable_name(o) == variable_name(entry); });
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), own.begin(), own.end());
  return env;
}

std::vector<std::string> child_environment(const std::string& test_name, const std::vector<std::string>& notes) {
  std::vector<std::string> env = parent_environment({});
  std::string joined;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) joined += kNoteSeparator;
    joined += notes[i];
  }
  env.push_back(std::string(kMarkVar) + "=" + test_name);
  env.push_back(std::string(kParentVar) + "=" + std::to_string(::getpid()));
  env.push_back(std::string(kNotesVar) + "=" + joined);
  return env;
}

std::string fmt_hex(unsigned long long value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", value);
  return buf;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Appends what the pipe holds now; false once it is closed.
bool drain(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Reads the output until `done` says so, the child exits, or the deadline passes; true when
// the child exited.
template <class Done>
bool follow(int output, int pidfd, std::string& out, std::chrono::steady_clock::time_point deadline, Done done) {
  pollfd fds[2] = {{output, POLLIN, 0}, {pidfd, POLLIN, 0}};
  while (!done(out)) {
    const int wait_ms = milliseconds_until(deadline);
    if (wait_ms == 0) return false;
    const int n = ::poll(fds, 2, wait_ms);
    if (n < 0 && errno != EINTR) return false;
    if (fds[0].revents != 0 && !drain(fds[0].fd, out)) fds[0].fd = -1;
    if (fds[1].revents != 0) return true;
  }
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The report's frames of our own programs ("file(+0xOFFSET)[address]", a return address) with
// the function and source line that addr2line finds for each, when it is installed.
std::string with_source_lines(const std::string& output) {
  std::vector<std::string> lines = lines_of(output);
  std::map<std::string, std::vector<std::size_t>> frames_by_file;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t open = line.find("(+0x");
    if (open == std::string::npos || open == 0 || line[0] == '[' || line.find(')', open) == std::string::npos) continue;
    frames_by_file[line.substr(0, open)].push_back(i);
  }
  for (const auto& [file, frames] : frames_by_file) {
    if (file.find('\'') != std::string::npos) continue;
    std::string command = "addr2line -f -C -p -e '" + file + "'";
    for (std::size_t i : frames) {
      const std::string& line = lines[i];
      const std::size_t at = line.find("(+0x") + 4;
      const unsigned long long offset = std::strtoull(line.c_str() + at, nullptr, 16);
      command += " " + fmt_hex(offset == 0 ? 0 : offset - 1);  // the call, not the return
    }
    command += " 2>/dev/null";
    std::string answer;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) answer.append(buf, n);
      ::pclose(p);
    }
    const std::vector<std::string> found = lines_of(answer);
    if (found.size() != frames.size()) continue;
    for (std::size_t k = 0; k < frames.size(); ++k) lines[frames[k]] += "  " + found[k];
  }
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace

std::string child_end_text(const ChildEnd& end) {
  if (!end.ended) return "no end by the guard";
  if (WIFEXITED(end.status)) return "exit " + std::to_string(WEXITSTATUS(end.status));
  if (WIFSIGNALED(end.status)) return "signal " + std::to_string(WTERMSIG(end.status));
  return "status " + std::to_string(end.status);
}

TestChild::TestChild(const std::string& test_name, const std::vector<std::string>& notes) {
  if (const char* mark = std::getenv(kMarkVar); mark != nullptr && test_name == mark) {
    // The child did not take its part (no `child_notes` at the test's start): it would start
    // children of its own for good.
    start_error_ = "the child of " + test_name + " ran the parent's part";
    return;
  }
  // The running program's own file, even when a build has since put another at its path.
  start("/proc/self/exe", {program_path(), "--gtest_filter=" + test_name}, child_environment(test_name, notes));
}

TestChild::TestChild(const ChildProgram& program) {
  std::vector<std::string> args{program.path};
  args.insert(args.end(), program.args.begin(), program.args.end());
  start(program.path.c_str(), std::move(args), program.own_environment ? program.env : parent_environment(program.env));
}

void TestChild::start(const char* exec_path, std::vector<std::string> args, std::vector<std::string> env) {
  int in[2], out[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    start_error_ = std::string("no pipe: ") + std::strerror(errno);
    return;
  }
  std::vector<char*> argv = c_strings(args), envp = c_strings(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[1], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // Nothing else of the parent's (a server's sockets would stay open while the child lives).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int spawned = ::posix_spawn(&pid_, exec_path, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[1]);
  ::close(out[1]);
  input_ = in[0];
  output_ = out[0];
  if (spawned != 0) {
    pid_ = -1;
    start_error_ = std::string("no child: ") + std::strerror(spawned);
    return;
  }
  ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) start_error_ = std::string("no pidfd: ") + std::strerror(errno);
}

TestChild::~TestChild() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {pidfd_, input_, output_})
    if (fd >= 0) ::close(fd);
}

bool TestChild::tell(std::string_view line) {
  if (input_ < 0) return false;
  std::string text(line);
  text += '\n';
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::send(input_, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool TestChild::wait_for_output(std::string_view text, std::chrono::seconds guard) {
  const auto holds = [&](const std::string& out) { return out.find(text) != std::string::npos; };
  if (start_error_.empty() && !exited_) {
    exited_ = follow(output_, pidfd_, seen_, std::chrono::steady_clock::now() + guard, holds);
    // What it printed before it ended.
    if (exited_) (void)drain(output_, seen_);
  }
  return holds(seen_);
}

void TestChild::signal(int number) {
  if (pid_ > 0) ::kill(pid_, number);
}

ChildEnd TestChild::wait(std::chrono::seconds guard) {
  ChildEnd end;
  end.output = std::exchange(seen_, {});
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (!start_error_.empty()) {
    end.output = start_error_;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &end.status, 0);
      pid_ = -1;
    }
    return end;
  }
  const auto never = [](const std::string&) { return false; };
  end.ended = follow(output_, pidfd_, end.output, std::chrono::steady_clock::now() + guard, never);
  if (!end.ended) {
    ::kill(pid_, SIGUSR1);
    const auto reported = [](const std::string& out) { return out.find(kReportEnd) != std::string::npos; };
    (void)follow(output_, pidfd_, end.output, std::chrono::steady_clock::now() + kReportLimit, reported);
    ::kill(pid_, SIGKILL);
  }
  ::waitpid(pid_, &end.status, 0);
  pid_ = -1;
  // What is left in the pipe; a program the child started may hold it open longer.
  (void)drain(output_, end.output);
  if (!end.ended) end.output = with_source_lines(end.output);
  return end;
}

std::optional<std::vector<std::string>> child_notes_for(std::string_view test_name) {
  const char* mark = std::getenv(kMarkVar);
  const char* parent = std::getenv(kParentVar);
  const char* notes = std::getenv(kNotesVar);
  if (mark == nullptr || parent == nullptr || notes == nullptr || test_name != mark) return std::nullopt;
  static std::once_flag readied;
  std::call_once(readied, [parent] { ready_the_child(parent); });
  std::vector<std::string> out(1);
  for (const char* c = notes; *c != '\0'; ++c) {
    if (*c == kNoteSeparator)
      out.emplace_back();
    else
      out.back() += *c;
  }
  return out;
}

void child_step(const char* step) {
  last_step.store(step);
  put("[child] step: ");
  put(step);
  put("\n");
}

std::optional<std::string> child_hears() {
  std::string line;
  for (char c; ;) {
    const ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

void skip_leak_check_at_exit() { leak_check_skipped.store(true); }

}  // namespace yvex_testkit

// The leak checker asks this at the exit (a weak hook of the sanitizer runtime; unused without).
extern "C" int __lsan_is_turned_off() { return yvex_testkit::leak_check_skipped.load() ? 1 : 0; }
