#pragma once
// Tests that drive a game frame by frame wait for a condition over a bounded number of frames.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "yvex_core/game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_testkit {

// Runs `one_frame` until `done` holds; false when `limit` frames pass first, or at once when a
// frame ended in a fatal test failure (the frames after it would only pile up failures).
inline bool run_frames_until(const std::function<bool()>& done, const std::function<void()>& one_frame, std::uint64_t limit) {
  for (std::uint64_t n = 0; n < limit; ++n) {
    if (done()) return true;
    one_frame();
    if (testing::Test::HasFatalFailure()) return false;
  }
  return done();
}

}  // namespace yvex_testkit
