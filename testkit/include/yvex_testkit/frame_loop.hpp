#pragma once
// Tests that drive a game frame by frame wait for a condition over a bounded number of frames.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "yvex_core/game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_testkit {

// One frame as the program runs it, with these keys: the World's step, the title it may ask
// for or else the draw; what the frame drew and sounded is dropped.
inline void program_frame(TestSession& session, yvex_core::World& w, std::uint16_t keys) {
  session.host->inputs.push_back(yvex_core::InputState{0, 0, 0, keys});
  if (yvex_core::world_step(w) == yvex_core::StepResult::ToTitle) {
    ASSERT_TRUE(yvex_core::try_return_to_title(w).ok());
  } else {
    yvex_core::draw_world(w);
  }
  (void)yvex_out::take_frame(w.draw_list);
  session.draw->frames.clear();
  session.audio->commands.clear();
}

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
