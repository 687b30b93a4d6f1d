#pragma once
// The application logger (standard error through the base filter, plus yvex.log and a ring of
// the last warnings and errors), the crash report last_error.txt and the panic hook.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/log.hpp"

namespace yvex {

inline constexpr std::size_t RECENT_LINES_MAX = 30;
inline constexpr std::uint64_t LOG_FILE_CAP = 0x3ffff;
inline constexpr std::string_view kProgramVersion = "0.1.6";

// "%Y-%m-%d %H:%M:%S" of the local time now.
std::string format_local_time();
// "{time} {LEVEL} {target}: {message}".
std::string log_line(std::string_view time, LogLevel level, std::string_view target, std::string_view message);

// Installs the AppLogger as the base logger's sink for warnings and errors.
void install_app_logger();
// One warning or error record as the AppLogger takes it (the ring, then yvex.log under the cap).
void app_log_record(LogLevel level, std::string_view target, std::string_view message);

// Start-up's step for the log file: stores the configuration folder and opens (truncating)
// yvex.log in it; without a folder the state gets neither.
void open_log_file(const std::optional<std::filesystem::path>& config_dir);
// Replaces the byte count (tests start the file "already full").
void set_log_bytes_written(std::uint64_t bytes);
std::vector<std::string> recent_log_lines();
// Back to the empty state: no folder, no file, empty ring (tests).
void reset_log_state();

// The report text: header, the backtrace section when not blank, the last warnings.
std::string error_report_text(std::string_view time, std::string_view kind, std::string_view error,
                              const std::optional<std::string>& backtrace, const std::vector<std::string>& ring);
// Writes last_error.txt in the configuration folder; the path, or none when nothing was written.
std::optional<std::filesystem::path> write_error_report(std::string_view kind, std::string_view error,
                                                        const std::optional<std::string>& backtrace);

struct PanicLocation {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};
// "panicked at file:line:col", then ":\n" and the payload when it is a text.
std::string panic_message_text(const PanicLocation& at, const std::optional<std::string>& text_payload);
// The current thread's stack, demangled, one frame a line.
std::string capture_backtrace();
// Installs the fatal-error hook and the terminate handler, both writing a "panic" report.
void install_panic_hook();

}  // namespace yvex
