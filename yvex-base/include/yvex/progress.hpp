#pragma once
// How long-running work (a translation import) reports its steps and its progress to whoever
// started it, without knowing who that is.
#include <cstdint>
#include <string_view>

namespace yvex {

class StepReporter {
 public:
  virtual ~StepReporter() = default;
  // One step of the work, as a line for the log and the status text.
  virtual void step(std::string_view text) = 0;
  // `done` of `total` pieces finished; may be called from several threads at once.
  virtual void progress(std::uint64_t done, std::uint64_t total) = 0;
};

}  // namespace yvex
