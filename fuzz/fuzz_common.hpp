#pragma once
// Shared by the settings fuzz targets: logging goes nowhere while fuzzing.
#include "yvex/log.hpp"

inline void silence_logs() {
  yvex::set_log_filter("off");
  yvex::set_log_writer([](yvex::LogLevel, std::string_view, std::string_view) {});
}
