/*
 * Keeps recent warnings and errors in a bounded ring and a capped log file, and turns a fatal
 * error into a text report in the same folder. install_app_logger feeds app_log_record;
 * open_log_file sets the folder, and until then lines reach only the ring and no report is saved.
 * install_panic_hook covers both the fatal hook and uncaught exceptions, which meet in
 * write_panic_report and write_error_report. The shared state sits behind one non-recursive mutex,
 * so code that holds it must neither log nor call another function here that locks.
 */
#include "yvex_app/shell/crashlog.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/utsname.h>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex/file.hpp"

namespace yvex {
namespace {

// The one process-wide record behind one mutex. The save-failure queue lives in the base
// library under its own lock; the two are never taken one inside the other.
struct LogState {
  std::mutex mutex;
  // unique_ptr skips its deleter for null, so having no file needs no special case when the state
  // is reset or destroyed.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
  std::uint64_t bytes_written = 0;
  std::deque<std::string> recent;
  std::optional<std::filesystem::path> config_dir;
};

LogState& log_state() {
  // Built on first use, so a line logged while other static objects are still being set up finds a
  // ready record.
  static LogState s;
  return s;
}

std::string trim_copy(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

std::string machine_name() {
  utsname u{};
  if (::uname(&u) != 0) return "unknown";
  return u.machine;
}

std::string system_name() {
  utsname u{};
  if (::uname(&u) != 0) return "unknown";
  std::string s = u.sysname;
  for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

std::string demangle_frame(const char* raw) {
  // glibc frames read "binary(symbol+0x12) [0xaddr]".
  std::string line = raw;
  const auto open = line.find('(');
  const auto plus = line.find('+', open == std::string::npos ? 0 : open);
  // A frame without a symbol, such as "app(+0x12)", stays as it is. "app(_ZN4yvex3fooEv+0x12)"
  // becomes "app(yvex::foo()+0x12)", with the offset and the tail kept.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  const std::string symbol = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                              std::free);
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

void write_panic_report(const PanicLocation& at, const std::optional<std::string>& payload) {
  const std::string bt = capture_backtrace();
  (void)write_error_report("panic", panic_message_text(at, payload), bt);
}

std::terminate_handler previous_terminate = nullptr;

// Reports an uncaught exception, then passes on to the handler that was set before. With no
// exception in flight, or one not derived from std::exception, the payload stays empty and the
// report has only the location heading. The abort calls cover a previous handler that is null.
[[noreturn]] void on_terminate() {
  std::optional<std::string> payload;
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const Panic&) {
      // Its report was written by the fatal hook already.
      if (previous_terminate) previous_terminate();
      std::abort();
    } catch (const std::exception& ex) {
      payload = ex.what();
    } catch (...) {
    }
  }
  write_panic_report({"unknown", 0, 0}, payload);
  if (previous_terminate) previous_terminate();
  std::abort();
}

}  // namespace

std::string format_local_time() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  // The text is 19 characters and a terminator for a four-digit year, well inside the 32 bytes.
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

std::string log_line(std::string_view time, LogLevel level, std::string_view target, std::string_view message) {
  return fmt::format("{} {} {}: {}", time, log_level_name(level), target, message);
}

void app_log_record(LogLevel level, std::string_view target, std::string_view message) {
  if (level != LogLevel::Error && level != LogLevel::Warn) return;
  // Formatted before the lock, so the locked section is a ring push and one write.
  std::string line = log_line(format_local_time(), level, target, message);
  auto& s = log_state();
  std::lock_guard lock(s.mutex);
  if (s.recent.size() >= RECENT_LINES_MAX) s.recent.pop_front();
  // The ring gets its copy before the newline is added, so its lines are bare and
  // error_report_text adds the breaks.
  s.recent.push_back(line);
  // The cap is tested before the write, so the last line may run past it, and later ones go to the
  // ring alone. Flushing each line keeps it out of stdio's buffer if the process then aborts.
  if (s.bytes_written <= LOG_FILE_CAP && s.file) {
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), s.file.get()) == line.size() && std::fflush(s.file.get()) == 0) {
      s.bytes_written += line.size();
    }
  }
}

void install_app_logger() {
  (void)set_log_sink([](LogLevel level, std::string_view target, std::string_view message) {
    app_log_record(level, target, message);
  });
}

void open_log_file(const std::optional<std::filesystem::path>& config_dir) {
  std::FILE* f = nullptr;
  if (config_dir) {
    std::error_code ec;
    std::filesystem::create_directories(*config_dir, ec);
    // Mode "wb" empties the log of an earlier run. If this fails, the folder is still recorded
    // below, so an error report can still be tried there.
    if (!ec) f = std::fopen((*config_dir / "yvex.log").c_str(), "wb");
  }
  auto& s = log_state();
  std::lock_guard lock(s.mutex);
  s.config_dir = config_dir;
  // Closes the previous file, if there was one. The ring is left alone, so lines from before the
  // opening still appear in a report.
  s.file.reset(f);
  s.bytes_written = 0;
}

void set_log_bytes_written(std::uint64_t bytes) {
  auto& s = log_state();
  std::lock_guard lock(s.mutex);
  s.bytes_written = bytes;
}

std::vector<std::string> recent_log_lines() {
  auto& s = log_state();
  std::lock_guard lock(s.mutex);
  return {s.recent.begin(), s.recent.end()};
}

void reset_log_state() {
  auto& s = log_state();
  std::lock_guard lock(s.mutex);
  s.file.reset();
  s.bytes_written = 0;
  s.recent.clear();
  s.config_dir.reset();
}

std::string error_report_text(std::string_view time, std::string_view kind, std::string_view error,
                              const std::optional<std::string>& backtrace, const std::vector<std::string>& ring) {
  std::string out = fmt::format("yvex last error\ntime: {}\nversion: {}\nplatform: {}-{}\n\n{}:\n{}\n", time,
                                kProgramVersion, system_name(), machine_name(), kind, error);
  // Trimming only decides whether the section appears; the backtrace itself is printed untouched.
  if (backtrace && !trim_copy(*backtrace).empty()) out += fmt::format("\nbacktrace:\n{}\n", *backtrace);
  if (!ring.empty()) {
    out += "\nlast warnings:\n";
    for (const auto& l : ring) out += l + "\n";
  }
  return out;
}

std::optional<std::filesystem::path> write_error_report(std::string_view kind, std::string_view error,
                                                        const std::optional<std::string>& backtrace) {
  // Copied before the lock below, because recent_log_lines takes the same mutex and would deadlock
  // inside it. The folder is copied out too, so the file is written with the mutex free.
  const auto ring = recent_log_lines();
  const std::string text = error_report_text(format_local_time(), kind, error, backtrace, ring);
  std::optional<std::filesystem::path> dir;
  {
    auto& s = log_state();
    std::lock_guard lock(s.mutex);
    dir = s.config_dir;
  }
  if (!dir) return std::nullopt;
  const auto path = *dir / "last_error.txt";
  auto r = write_file_safely(path, std::string_view(text));
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), r.error().message().c_str());
    return std::nullopt;
  }
  return path;
}

std::string panic_message_text(const PanicLocation& at, const std::optional<std::string>& text_payload) {
  std::string out = fmt::format("panicked at {}:{}:{}", at.file, at.line, at.column);
  if (text_payload) out += ":\n" + *text_payload;
  return out;
}

std::string capture_backtrace() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  // backtrace_symbols returns the pointers and their strings in one malloc block, so a single free
  // releases everything and the strings must not be freed one by one.
  std::unique_ptr<char*, void (*)(void*)> names(::backtrace_symbols(frames, n), std::free);
  if (!names) return {};
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += fmt::format("{:>4}: {}\n", i, demangle_frame(names.get()[i]));
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void install_panic_hook() {
  // The fatal hook gets only the message; the report carries the stack of the failing thread.
  (void)set_fatal_hook([](std::string_view message) { write_panic_report({"yvex", 0, 0}, std::string(message)); });
  // The old handler is kept for on_terminate to chain to. Install once: a second call would make
  // on_terminate its own predecessor.
  previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace yvex
