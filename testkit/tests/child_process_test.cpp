// The test kit's child processes: a test run again in a fresh process with its notes, told
// lines on its input, and a child that hangs reporting where it is before it is killed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "yvex_testkit/child_process.hpp"

namespace {

namespace tk = yvex_testkit;

// Prints each note between brackets, then each line it hears, and exits with the count of both.
[[noreturn]] void echo_notes(const std::vector<std::string>& notes) {
  int seen = 0;
  for (const auto& note : notes) {
    std::cout << "note [" << note << "]\n";
    ++seen;
  }
  while (const auto line = tk::child_hears()) {
    std::cout << "heard [" << *line << "]\n";
    ++seen;
  }
  std::cout.flush();
  std::exit(seen);
}

TEST(ChildProcess, TheChildRunsThisTestWithTheNotesAndHearsTheParent) {
  if (const auto notes = tk::child_notes()) echo_notes(*notes);
  tk::TestChild child(tk::running_test_name(), {"two\nlines", "", "ünï=code"});
  EXPECT_TRUE(child.tell("first"));
  EXPECT_TRUE(child.tell("second"));
  const tk::ChildEnd end = child.wait();
  ASSERT_TRUE(tk::child_exited_with(end, 5));
  // The program ran this one test (whatever the parent's shard), which printed what it had.
  EXPECT_NE(end.output.find("Running 1 test from 1 test suite"), std::string::npos) << end.output;
  EXPECT_NE(end.output.find("note [two\nlines]\nnote []\nnote [ünï=code]\nheard [first]\nheard [second]\n"),
            std::string::npos)
      << end.output;
}

// Waits for good on a second thread, which waits for good itself.
[[noreturn]] void hang() {
  std::promise<void> never;
  const std::shared_future<void> comes = never.get_future().share();
  std::thread([comes] { comes.wait(); }).detach();
  tk::child_step("waiting for what never comes");
  comes.wait();
  std::exit(0);
}

TEST(ChildProcess, AChildThatHangsSaysWhereItIsAndIsKilled) {
  if (tk::child_notes()) hang();
  const tk::ChildEnd end = tk::run_this_test_in_child({"-"}, std::chrono::seconds(1));
  EXPECT_FALSE(end.ended);
  EXPECT_EQ(tk::child_end_text(end), "no end by the guard");
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGKILL);
  EXPECT_NE(end.output.find("[child] still running; its last step: waiting for what never comes"), std::string::npos)
      << end.output;
  // A backtrace of each of its threads, the main one and the one it started.
  std::size_t threads = 0;
  for (std::size_t at = 0; (at = end.output.find("[child] thread ", at)) != std::string::npos; ++at) ++threads;
  EXPECT_EQ(threads, 2u) << end.output;
  EXPECT_NE(end.output.find("[child] end of the report"), std::string::npos) << end.output;
}

}  // namespace
