/*
 * Starts real programs through spawn_child and checks how writing to them, cancelling, reading
 * their error output and waiting for them end. Children that start are also waited for, so none
 * stays behind as a zombie. The two text helpers for log tails and exit statuses are tested on
 * plain values.
 */
#include "yvex_app/videoexport/child_process.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

namespace yvex {
namespace {

TEST(ChildProcess, LastLinesKeepsTheEndWithoutTheFinalBreak) {
  struct Case {
    std::string_view text;
    std::size_t count;
    std::string want;
  };
  // An empty line counts as a line: the last two of "a\n\nb\n" are the empty one and "b". Carriage
  // returns before a break are dropped.
  const Case cases[] = {
      {"a\nb\nc\n", 6, "a\nb\nc"},
      {"1\n2\n3\n4\n5\n6\n7\n8", 6, "3\n4\n5\n6\n7\n8"},
      {"x\r\ny\r\n", 6, "x\ny"},
      {"", 6, ""},
      {"only", 1, "only"},
      {"a\n\nb\n", 2, "\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_lines(c.text, c.count), c.want) << c.text;
}

TEST(ChildProcess, ExitStatusNamesTheCodeOrTheSignal) {
  EXPECT_EQ(exit_status_text({1, 0}), "exit code: 1");
  EXPECT_EQ(exit_status_text({0, SIGKILL}), "signal 9 (Killed)");
}

TEST(ChildProcess, MissingProgramIsAStartError) {
  auto r = spawn_child({"/nonexistent/yvex-no-such-program", {}, ChildStream::Null, ChildStream::Null});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::errc::no_such_file_or_directory);
}

TEST(ChildProcess, WriteToAReaderThatLeftFailsWithBrokenPipeNotASignal) {
  // With exec the shell becomes head, so the pipe's only reader is gone once it has taken its 10
  // bytes.
  auto r = spawn_child({"sh", {"-c", "exec head -c 10 >/dev/null"}, ChildStream::Pipe, ChildStream::Null});
  ASSERT_TRUE(r.ok());
  auto& child = r.value();
  // 4 MiB is more than a pipe buffers, so the write cannot finish before the reader leaves.
  const std::vector<std::uint8_t> big(4 << 20, 7);
  const auto out = write_child_input(child, big, nullptr);
  EXPECT_EQ(out.end, WriteEnd::Failed);
  EXPECT_EQ(out.error.value(), EPIPE);
  auto exit = wait_child(child);
  ASSERT_TRUE(exit.ok());
  EXPECT_TRUE(exit.value().success());
  // The signal the write raised was taken, not left pending on this thread.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ChildProcess, CancelEndsAWriteToAProgramThatNeverReads) {
  // Again exec, so that kill_child hits sleep itself and not a shell in front of it.
  auto r = spawn_child({"sh", {"-c", "exec sleep 30"}, ChildStream::Pipe, ChildStream::Pipe});
  ASSERT_TRUE(r.ok());
  auto& child = r.value();
  std::atomic<bool> cancel{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const std::vector<std::uint8_t> big(4 << 20, 7);
  const auto out = write_child_input(child, big, &cancel);
  setter.join();
  EXPECT_EQ(out.end, WriteEnd::Cancelled);
  // Cancelling ends only the write; the child still runs and has to be killed and waited for
  // separately.
  auto still = wait_child_for(child, std::chrono::milliseconds(10));
  ASSERT_TRUE(still.ok());
  EXPECT_FALSE(still.value());
  kill_child(child);
  auto exit = wait_child(child);
  ASSERT_TRUE(exit.ok());
  EXPECT_EQ(exit.value().signal, SIGKILL);
}

TEST(ChildProcess, ErrorOutputTailIsBounded) {
  auto r = spawn_child({"sh", {"-c", "i=0; while [ $i -lt 2000 ]; do echo line $i >&2; i=$((i+1)); done"},
                        ChildStream::Null, ChildStream::Pipe});
  ASSERT_TRUE(r.ok());
  auto& child = r.value();
  // The loop prints 18890 bytes, of which the last 1000 are kept, so the tail may begin in the
  // middle of a line.
  const std::string tail = read_tail(child.error_fd, 1000).value();
  EXPECT_EQ(tail.size(), 1000u);
  EXPECT_EQ(last_lines(tail, 2), "line 1998\nline 1999");
  EXPECT_TRUE(wait_child(child).value().success());
}

}  // namespace
}  // namespace yvex
