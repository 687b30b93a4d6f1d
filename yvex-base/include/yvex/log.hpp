#pragma once
// Logger facade. Records carry a level and a target (the module path, "yvex_core::gamemgr").
// Standard error gets what the YVEX_LOG filter lets through (errors only by default); warnings
// and errors also go to the installed sink, the seam for the crash-report ring and yvex.log.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace yvex {

enum class LogLevel : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view log_level_name(LogLevel level);  // "ERROR", "WARN", ...

using LogSink = std::function<void(LogLevel level, std::string_view target, std::string_view message)>;

// Sets the filter from a text like "warn" or "info,yvex_core::replay=trace,yvex_audio=off".
// The most specific target prefix (at "::" boundaries) wins; unknown words are ignored.
void set_log_filter(std::string_view spec);
// Reads the filter from the environment variable YVEX_LOG.
void init_log_from_env();
// Replaces the sink for warnings and errors; returns the previous one.
LogSink set_log_sink(LogSink sink);
// Replaces where filtered records are written (standard error by default); for tests.
LogSink set_log_writer(LogSink writer);

bool log_enabled(LogLevel level, std::string_view target);
void log_write(LogLevel level, std::string_view target, std::string_view message);

}  // namespace yvex

#define YVEX_LOG(level, target, ...)                                                     \
  do {                                                                                   \
    if (::yvex::log_enabled(::yvex::LogLevel::level, target))                            \
      ::yvex::log_write(::yvex::LogLevel::level, target, ::fmt::format(__VA_ARGS__));    \
  } while (0)
