#pragma once
// Outside programs run as child processes (ffmpeg): started with posix_spawnp, standard input
// and error as pipes or nothing, writes that never block past a cancel and never raise
// SIGPIPE, waits with or without a bound, and the tail of what a program printed.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>

namespace yvex {

enum class ChildStream : std::uint8_t { Null, Pipe };

struct ChildSpec {
  std::string program;             // searched on PATH when it holds no "/"
  std::vector<std::string> args;   // after the program
  ChildStream input = ChildStream::Null;
  ChildStream error = ChildStream::Null;  // standard output always goes nowhere
};

// How a child ended: its exit code, or the signal that ended it.
struct ChildExit {
  int code = 0;
  int signal = 0;  // 0: exited with `code`
  bool success() const { return signal == 0 && code == 0; }
  bool operator==(const ChildExit&) const = default;
};
// "exit code: 1", or "signal 9 (Killed)".
std::string exit_status_text(const ChildExit& exit);

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and waited for: no process outlives its handle.
  ~ChildProcess();

  pid_t pid = -1;
  int input_fd = -1;  // our end of its standard input, non-blocking
  int error_fd = -1;  // our end of its standard error
  std::optional<ChildExit> exit;  // once waited for
};

// The start error is the system's (ENOENT for a program that is not there).
Result<ChildProcess, std::error_code> spawn_child(const ChildSpec& spec);
void close_child_input(ChildProcess& child);

enum class WriteEnd : std::uint8_t { Written, Failed, Cancelled };
struct WriteOutcome {
  WriteEnd end = WriteEnd::Written;
  std::error_code error;  // for Failed: EPIPE when the program stopped reading
};
// Writes every byte into the child's input, waiting at most `slice` at a time for room and
// reading `cancel` between the waits. A reader that went away gives EPIPE, never SIGPIPE.
WriteOutcome write_child_input(ChildProcess& child, std::span<const std::uint8_t> bytes,
                               const std::atomic<bool>* cancel,
                               std::chrono::milliseconds slice = std::chrono::milliseconds(50));

// Waits for the child's end; with a bound, none when it is still running after it.
Result<ChildExit, std::error_code> wait_child(ChildProcess& child);
Result<std::optional<ChildExit>, std::error_code> wait_child_for(ChildProcess& child, std::chrono::milliseconds bound);
// Ends the child at once (SIGKILL); a child that has already ended counts as ended.
void kill_child(ChildProcess& child);

// The last `limit` bytes of everything read from `fd` up to its end (read errors end it).
// Once `stop` is requested the reading ends as soon as nothing more is waiting: a program
// that left a child of its own holding the pipe cannot keep the reader for ever. A set
// `cancel` flag ends it at once with nothing.
std::optional<std::string> read_tail(int fd, std::size_t limit, std::stop_token stop = {},
                                     const std::atomic<bool>* cancel = nullptr);
// The last `count` lines of a text, split at "\n" with a "\r" before it dropped; a final
// line break makes no empty last line; joined by "\n".
std::string last_lines(std::string_view text, std::size_t count);

}  // namespace yvex
