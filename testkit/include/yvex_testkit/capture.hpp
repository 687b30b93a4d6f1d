#pragma once
// Test helpers: a temporary folder removed at the end of the test, the build's folder for the
// files a test keeps, and a log capture.
#include <filesystem>
#include <mutex>
#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

#include "yvex/log.hpp"

namespace yvex_testkit {

// A fresh private folder under the system's temporary folder (mkdtemp), removed with the object
// by the process that made it alone: a forked copy of the object that is destroyed in the
// child leaves the parent's folder be.
class TempDir {
 public:
  explicit TempDir(std::string_view name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int owner_;
};

// Where a test puts a file it keeps for the eye (a picture it drew): the build tree's
// "test-output" folder, made when missing, never the temporary folder, which tests share with
// every other run on the machine and must leave as they found it.
std::filesystem::path test_output_path(std::string_view name);

// The whole file as text; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
// The whole file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
// Writes a file whole, making its folders first.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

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
  // Records may arrive from other threads (renderer workers); read them once those are done.
  const std::vector<LogLine>& lines() const { return lines_; }
  // The messages only, in order.
  std::vector<std::string> messages() const;
  // The records as "target: message" lines, in order.
  std::vector<std::string> target_lines() const;
  // Whether some "target: message" line holds `text` as a part.
  bool has(std::string_view text) const;
  // Whether / how many messages hold `text` as a part.
  bool contains(std::string_view text) const { return count(text) > 0; }
  std::size_t count(std::string_view text) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  yvex::LogSink previous_;
};

}  // namespace yvex_testkit
