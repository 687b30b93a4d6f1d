#include "yvex_testkit/log_capture.hpp"

#include <algorithm>

namespace yvex_testkit {

LogCapture::LogCapture(const char* filter) {
  yvex::set_log_filter(filter);
  old_writer_ = yvex::set_log_writer([this](yvex::LogLevel, std::string_view target, std::string_view msg) {
    lines.push_back(std::string(target) + ": " + std::string(msg));
  });
}

LogCapture::~LogCapture() {
  yvex::set_log_writer(old_writer_);
  yvex::set_log_filter("error");
}

bool LogCapture::has(std::string_view text) const {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace yvex_testkit
