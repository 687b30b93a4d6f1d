#pragma once
// Collects the log records written while it lives, as "target: message" lines.
#include <string>
#include <vector>

#include <yvex/log.hpp>

namespace yvex_testkit {

class LogCapture {
 public:
  explicit LogCapture(const char* filter = "info");
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines;
  // Whether some line contains the text.
  bool has(std::string_view text) const;

 private:
  yvex::LogSink old_writer_;
};

}  // namespace yvex_testkit
