#pragma once
// Bounds the warnings one file gives of one kind (private to the settings module).
#include <cstddef>

namespace yvex::settings_detail {

// Lets the first warnings through and counts the rest, so that a file of a million bad lines
// costs a few lines of log and one summary with the count.
class WarningLimit {
 public:
  static constexpr std::size_t kShown = 20;
  bool take() {
    if (shown_ < kShown) {
      ++shown_;
      return true;
    }
    ++hidden_;
    return false;
  }
  std::size_t hidden() const { return hidden_; }

 private:
  std::size_t shown_ = 0;
  std::size_t hidden_ = 0;
};

}  // namespace yvex::settings_detail
