#pragma once
// A test's child process: the test program started again, fresh, for the one test that runs
// now, with the parent's notes in its environment. A test process runs other threads (a
// loopback server, threads left by earlier tests of the same program), and a child of fork()
// that runs on in such a process is undefined past async-signal-safe calls: a lock another
// thread held at the fork stays held in the child for good, and the child inherits counts of
// workers it does not have. The child runs the test from its start, finds its notes there
// (`child_notes`, first thing in the test) and does its part, ending the process itself.
//
// The parent waits for the child's end by events (its output, its pidfd); the guard is a last
// resort. A child still running at the guard is asked where it is (SIGUSR1: it prints its last
// step and a backtrace of each of its threads, addresses that `addr2line -f -C -e <program>`
// resolves) and then killed; what it printed comes back in `ChildEnd::output`.
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace yvex_testkit {

struct ChildEnd {
  bool ended = false;  // false: it did not start, or still ran at the guard and was killed
  int status = 0;      // waitpid's
  std::string output;  // its standard output and error, with the steps it noted
};

// What became of the child, in words: "exit 3", "signal 6", "no end by the guard".
std::string child_end_text(const ChildEnd& end);

// Another program of the build, run as a child the same way: the real program, say.
struct ChildProgram {
  std::string path;
  std::vector<std::string> args;  // after the program's name
  std::vector<std::string> env;   // "NAME=value", each in place of the parent's variable of that name
  // The program gets `env` alone, none of the parent's variables: a test of what it does in an
  // environment of the test's making.
  bool own_environment = false;
};

class TestChild {
 public:
  // Starts the program again with `--gtest_filter=<test_name>` and the notes in its
  // environment (the GoogleTest variables of the parent, its shards among them, left out).
  TestChild(const std::string& test_name, const std::vector<std::string>& notes);
  // Starts that program with the parent's environment (but its GoogleTest and child variables)
  // and the program's own variables, or with its own variables alone.
  explicit TestChild(const ChildProgram& program);
  ~TestChild();  // a child not waited for is killed
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;
  // A line for the child's standard input (`child_hears`); false once the child has gone.
  bool tell(std::string_view line);
  // Reads the child's output until it holds `text` (true), or until the child ends or the guard
  // passes (false); what it read stays for `wait`'s answer.
  bool wait_for_output(std::string_view text, std::chrono::seconds guard = std::chrono::seconds(120));
  // A signal for the child while it runs (SIGTERM: the program's end as a logout ends it).
  void signal(int number);
  // Its end. Its input is closed first, so that a child waiting to hear something sees the end.
  ChildEnd wait(std::chrono::seconds guard = std::chrono::seconds(120));

 private:
  void start(const char* exec_path, std::vector<std::string> args, std::vector<std::string> env);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string start_error_;
  std::string seen_;  // the output read by `wait_for_output`
  bool exited_ = false;
};

// In the child started for `test_name`: the parent's notes (which may hold any byte but NUL
// and 0x1F); nothing in any other process. The first call in the child readies its report of
// where it is and ties its life to the parent's.
std::optional<std::vector<std::string>> child_notes_for(std::string_view test_name);
// Notes a step of the child on its standard error and as the step its report names. `step`
// lives as long as the process (a literal).
void child_step(const char* step);
// The next line the parent tells; nothing once the parent has closed the child's input.
std::optional<std::string> child_hears();
// For a child that exits while workers the exit stopped still wind their threads down: what
// such a thread holds at that moment (OpenSSL's per-thread error queue goes with the thread)
// is no leak, and the sanitizer build's leak checker is told to stay out of this process.
void skip_leak_check_at_exit();

inline std::string running_test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}
inline std::optional<std::vector<std::string>> child_notes() { return child_notes_for(running_test_name()); }
// The running test run again in a fresh process, to its end.
inline ChildEnd run_this_test_in_child(const std::vector<std::string>& notes,
                                       std::chrono::seconds guard = std::chrono::seconds(120)) {
  TestChild child(running_test_name(), notes);
  return child.wait(guard);
}
// Whether the child exited with `code`; else what it did, with all it printed.
inline ::testing::AssertionResult child_exited_with(const ChildEnd& end, int code) {
  if (end.ended && WIFEXITED(end.status) && WEXITSTATUS(end.status) == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the child: " << child_end_text(end) << " (expected exit " << code
                                       << "); it printed:\n"
                                       << end.output;
}

}  // namespace yvex_testkit
