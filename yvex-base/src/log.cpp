/*
 * Filters log messages by level and target and hands those that pass to a replaceable writer, or
 * to stderr when none is set. The filter text becomes a list of directives, of which the longest
 * matching one decides. A sink, if set, gets messages up to Warn whatever the filter says. All
 * settings share one mutex, which log_write lets go before it calls out, so a writer or sink can
 * call the log functions without a deadlock.
 */
#include "yvex/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace yvex {
namespace {

struct Directive {
  std::string target;  // empty: every target
  LogLevel level;
};

struct LogState {
  std::mutex mutex;
  std::vector<Directive> directives{{"", LogLevel::Error}};
  LogSink sink;
  LogSink writer;
};

LogState& state() {
  static LogState s;
  return s;
}

// Upper and lower case count the same, for ASCII letters only and whatever the locale. `out` is
// left alone when the word is no level.
bool parse_level(std::string_view word, LogLevel& out) {
  static constexpr std::pair<std::string_view, LogLevel> kNames[] = {
      {"off", LogLevel::Off},     {"error", LogLevel::Error}, {"warn", LogLevel::Warn},
      {"info", LogLevel::Info},   {"debug", LogLevel::Debug}, {"trace", LogLevel::Trace},
  };
  std::string lower;
  for (char c : word) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const auto& [name, level] : kNames) {
    if (lower == name) {
      out = level;
      return true;
    }
  }
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool target_matches(std::string_view prefix, std::string_view target) {
  if (prefix.empty()) return true;
  if (target.substr(0, prefix.size()) != prefix) return false;
  // Matches whole parts only: "net" covers "net" and "net::http" but not "network".
  return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

LogLevel max_level_for(const std::vector<Directive>& directives, std::string_view target) {
  LogLevel level = LogLevel::Error;
  std::size_t best = 0;
  bool found = false;
  for (const auto& d : directives) {
    // With equal lengths the later directive wins, so "warn,info" means info, and the Error entry
    // that set_log_filter puts first yields to any bare level.
    if (target_matches(d.target, target) && (!found || d.target.size() >= best)) {
      level = d.level;
      best = d.target.size();
      found = true;
    }
  }
  return level;
}

}  // namespace

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Off: break;
  }
  return "OFF";
}

// Replaces the whole filter. "warn, net=debug, ui" gives Warn for every target, Debug for net and
// Trace for ui; an entry with an unknown level after '=' is dropped.
void set_log_filter(std::string_view spec) {
  std::vector<Directive> directives{{"", LogLevel::Error}};
  while (!spec.empty()) {
    auto comma = spec.find(',');
    std::string_view part = trim(spec.substr(0, comma));
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    if (part.empty()) continue;
    LogLevel level;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      if (parse_level(part, level)) {
        directives.push_back({"", level});
      } else {
        directives.push_back({std::string(part), LogLevel::Trace});  // a bare target enables all
      }
    } else if (parse_level(trim(part.substr(eq + 1)), level)) {
      directives.push_back({std::string(trim(part.substr(0, eq))), level});
    }
  }
  // The text is parsed before the lock is taken, so logging threads wait only for the move.
  std::lock_guard lock(state().mutex);
  state().directives = std::move(directives);
}

void init_log_from_env() {
  const char* spec = std::getenv("YVEX_LOG");
  set_log_filter(spec ? spec : "");
}

// Returns the sink it replaces, so that a caller can put it back; an empty one switches the sink
// off.
LogSink set_log_sink(LogSink sink) {
  std::lock_guard lock(state().mutex);
  std::swap(state().sink, sink);
  return sink;
}

LogSink set_log_writer(LogSink writer) {
  std::lock_guard lock(state().mutex);
  std::swap(state().writer, writer);
  return writer;
}

bool log_enabled(LogLevel level, std::string_view target) {
  if (level == LogLevel::Off) return false;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Mirrors log_write: a message counts as enabled if the sink would get it, even where the filter
  // refuses it.
  if (level <= LogLevel::Warn && s.sink) return true;
  return level <= max_level_for(s.directives, target);
}

void log_write(LogLevel level, std::string_view target, std::string_view message) {
  if (level == LogLevel::Off) return;
  auto& s = state();
  LogSink sink;
  LogSink writer;
  bool to_stderr;
  {
    // Copies are called after the lock is gone, so a sink replaced meanwhile may still get this
    // message.
    std::lock_guard lock(s.mutex);
    to_stderr = level <= max_level_for(s.directives, target);
    if (level <= LogLevel::Warn) sink = s.sink;
    writer = s.writer;
  }
  if (to_stderr) {
    if (writer) {
      writer(level, target, message);
    } else {
      std::string line = fmt::format("[{} {}] {}\n", log_level_name(level), target, message);
      // One call for the whole line keeps lines of different threads from mixing.
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }
  if (sink) sink(level, target, message);
}

}  // namespace yvex
