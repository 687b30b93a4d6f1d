#pragma once
// Test helpers: a temporary folder removed at the end of the test, and a log capture.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/log.hpp"

namespace yvex_testkit {

// A fresh folder under the system's temporary folder, unique per process and name.
class TempDir {
 public:
  explicit TempDir(std::string_view name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct LogLine {
  yvex::LogLevel level;
  std::string target;
  std::string message;
};

// Collects every record up to `level` while it lives, instead of writing to standard error.
class LogCapture {
 public:
  explicit LogCapture(std::string_view filter = "info");
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<LogLine>& lines() const { return lines_; }
  // The messages only, in order.
  std::vector<std::string> messages() const;
  void clear() { lines_.clear(); }

 private:
  std::vector<LogLine> lines_;
  yvex::LogSink previous_;
};

}  // namespace yvex_testkit
