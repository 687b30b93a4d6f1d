/*
 * Drives the frame pacer with made-up instants, so no test sleeps or depends on the machine's
 * speed. pace_frame gets the time of a redraw and answers run, wait, idle or paused; when a frame
 * runs it moves the deadline, which is kept in seconds since kStart. The tests set the pacer's
 * fields directly to reach a state, and log_pace and plan_wait work on that same pacer.
 */
#include <gtest/gtest.h>

#include "yvex_app/shell/pacer.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;
using std::chrono::duration_cast;

namespace {

const MonoInstant kStart{};

MonoInstant at(double seconds) {
  return kStart + duration_cast<MonoClock::duration>(std::chrono::duration<double>(seconds));
}

FramePacer pacer(std::uint32_t turbo = 0) { return new_frame_pacer(kStart, turbo); }

TEST(Pacer, ExactlyAtTheDeadlineWaitsZero) {
  auto p = pacer();
  p.deadline = 0.5;
  // A frame is due only once the deadline has passed; at the deadline itself the answer is a wait
  // of zero. Tests that want a run therefore add a little to the time, such as 1e-4.
  auto o = pace_frame(p, at(0.5));
  ASSERT_TRUE(std::holds_alternative<PaceWait>(o));
  EXPECT_EQ(std::get<PaceWait>(o).seconds, 0.0);
}

TEST(Pacer, ALateRedrawRunsOneFrameAndDropsTheRest) {
  auto p = pacer();
  p.deadline = 1.0;
  // 0.1 s late is six frames at 60 Hz. One runs, and the deadline moves to less than one interval
  // after now, so no backlog builds up.
  auto o = pace_frame(p, at(1.1));
  ASSERT_TRUE(std::holds_alternative<PaceRun>(o));
  EXPECT_EQ(std::get<PaceRun>(o).steps, 1u);
  EXPECT_GE(p.deadline, 1.1);
  EXPECT_LT(p.deadline, 1.1 + 1.0 / 60);
}

TEST(Pacer, ALongStallIsCaughtUpByArithmetic) {
  auto p = pacer();
  // About sixty million intervals were missed, too many to step through one by one. The upper
  // bound below has 1e-6 to spare for rounding at this size.
  auto o = pace_frame(p, at(1e6));
  ASSERT_TRUE(std::holds_alternative<PaceRun>(o));
  EXPECT_GE(p.deadline, 1e6);
  EXPECT_LT(p.deadline, 1e6 + 1.0 / 60 + 1e-6);
}

// Redraws every `interval` seconds, each at its deadline or later; answers the redraw on which
// catch-up started (0 = never) and the frames run in the last ten redraws.
std::pair<int, std::uint32_t> redraws(FramePacer& p, double interval, int count) {
  int started = 0;
  std::uint32_t last_frames = 0;
  for (int i = 1; i <= count; ++i) {
    const bool before = p.catching_up;
    auto o = pace_frame(p, at(interval * i + 1e-4));
    if (!before && p.catching_up && !started) started = i;
    if (i > count - 10) {
      if (auto* r = std::get_if<PaceRun>(&o)) last_frames += r->steps * r->frames_per_step;
    }
  }
  return {started, last_frames};
}

TEST(Pacer, CatchUpStartsOnTheThirtiethMeasuredRedrawAtThirtyHertz) {
  yvex_testkit::LogCapture log("info");
  auto p = pacer();
  // The average starts at 1/60 and needs a few redraws to rise past 1/58, then 30 in a row.
  const auto [started, frames] = redraws(p, 1.0 / 30, 200);
  EXPECT_GT(started, 30);
  EXPECT_TRUE(p.catching_up);
  EXPECT_NEAR(frames, 20u, 1u);  // two logic frames per redraw
  EXPECT_TRUE(log.contains("below 60: logic frames due since the last present run together"));
}

TEST(Pacer, NoCatchUpAtSixtyHertzOrWithAKnownSixtyHertzDisplay) {
  auto p = pacer();
  EXPECT_EQ(redraws(p, 1.0 / 60, 200).first, 0);
  auto q = pacer();
  // The same 30 Hz redraws as in the test above, but with the display known to run at 60 Hz they
  // are not even counted as slow.
  q.refresh_hz = 60.0;
  EXPECT_EQ(redraws(q, 1.0 / 30, 200).first, 0);
  EXPECT_EQ(q.slow_redraws, 0u);
}

TEST(Pacer, TurboNeverWaits) {
  auto p = pacer(4);
  for (int i = 0; i < 5; ++i) {
    // Redraws 1 ms apart, far less than 1/60 s, still run each time: turbo puts its four logic
    // frames into a single step and ignores the deadline.
    auto o = pace_frame(p, at(0.001 * i));
    ASSERT_TRUE(std::holds_alternative<PaceRun>(o));
    EXPECT_EQ(std::get<PaceRun>(o).frames_per_step, 4u);
    EXPECT_EQ(std::get<PaceRun>(o).steps, 1u);
  }
}

TEST(Pacer, SpeedRatios) {
  // Slow speeds stretch the interval and fast ones add steps: 3/4 gives 1/60 * 4/3 = 1/45 s with
  // one step, while 8/1 stays at 1/60 s and runs eight.
  struct Case {
    std::uint32_t num, den;
    double interval;
    std::uint32_t steps;
  } cases[] = {{1, 2, 1.0 / 30, 1}, {8, 1, 1.0 / 60, 8}, {3, 4, 1.0 / 45, 1}};
  for (const auto& c : cases) {
    auto p = pacer();
    p.speed_num = c.num;
    p.speed_den = c.den;
    EXPECT_DOUBLE_EQ(step_interval(p), c.interval);
    auto o = pace_frame(p, at(0.0001));
    ASSERT_TRUE(std::holds_alternative<PaceRun>(o));
    EXPECT_EQ(std::get<PaceRun>(o).steps, c.steps);
  }
}

TEST(Pacer, SingleStepRunsOneFrameOnRequest) {
  auto p = pacer();
  p.single_step = true;
  // The frame is due by the clock, but without a request nothing runs. The run below uses the
  // request up, so one request gives one frame.
  EXPECT_TRUE(std::holds_alternative<PaceIdle>(pace_frame(p, at(0.02))));
  p.step_requested = true;
  auto o = pace_frame(p, at(0.04));
  ASSERT_TRUE(std::holds_alternative<PaceRun>(o));
  EXPECT_EQ(std::get<PaceRun>(o).steps, 1u);
  EXPECT_FALSE(p.step_requested);
}

TEST(Pacer, PausedWinsWithoutTouchingTheDeadline) {
  auto p = pacer();
  p.paused = true;
  p.deadline = 3.0;
  EXPECT_TRUE(std::holds_alternative<PacePaused>(pace_frame(p, at(10))));
  EXPECT_EQ(p.deadline, 3.0);
}

TEST(Pacer, PaceLogReportsRates) {
  yvex_testkit::LogCapture log("debug");
  auto p = pacer();
  // The 600th redraw falls just past ten seconds and brings the report, 600 frames over 10.0 s,
  // which starts the count again; the 601st leaves it at 1.
  for (int i = 1; i <= 601; ++i) {
    (void)pace_frame(p, at(i / 60.0 + 1e-6));
    log_pace(p, at(i / 60.0 + 1e-6), false);
  }
  EXPECT_TRUE(log.contains("pace: 60.00 logic frames/s, 60.00 presents/s over 10.0 s"));
  EXPECT_EQ(p.logic_frames, 1u);
}

TEST(Pacer, PresentGridAndWaitPlan) {
  EXPECT_NEAR(present_grid_delay(kStart, 30, at(0.01)), 1.0 / 30 - 0.01, 1e-9);
  // On a grid line the delay is a whole interval, not zero. The instant is cut to clock ticks and
  // may lie a hair before the line, yet has to count as on it.
  EXPECT_NEAR(present_grid_delay(kStart, 30, at(1.0 / 30)), 1.0 / 30, 1e-6);
  auto p = pacer();
  p.deadline = 0.5;
  // A wait of 1 ms is slept out. For one of 100 ms the wake-up is set to 0.4985, 1.5 ms before the
  // deadline at 0.5, which leaves the rest for a short sleep.
  EXPECT_TRUE(std::holds_alternative<SleepThenRedraw>(plan_wait(p, 0.001, at(0.4995))));
  auto plan = plan_wait(p, 0.1, at(0.4));
  ASSERT_TRUE(std::holds_alternative<WakeAt>(plan));
  EXPECT_NEAR(seconds_since(kStart, std::get<WakeAt>(plan).at), 0.4985, 1e-9);
}

TEST(Pacer, RefreshReportsOnlyChanges) {
  yvex_testkit::LogCapture log("info");
  RefreshReport r;
  // An unknown rate is news the first time, so "nothing reported yet" has to stay distinct from
  // "reported as unknown".
  EXPECT_TRUE(report_refresh_rate(r, std::nullopt));
  EXPECT_FALSE(report_refresh_rate(r, std::nullopt));
  EXPECT_TRUE(report_refresh_rate(r, 60.0));
  EXPECT_FALSE(report_refresh_rate(r, 60.0));
  EXPECT_TRUE(log.contains("display: refresh rate unknown"));
  EXPECT_TRUE(log.contains("display: 60.00 Hz"));
}

}  // namespace
