/*
 * Checks how the menu's timing turns an input and a screen change into a logged number of
 * milliseconds. mark_transition opens a measurement and log_transition closes it, while
 * note_menu_screen does both when the screen or tab changes. The times passed in are offsets from
 * one clock reading, so the expected values are exact. State carries over between calls, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include "yvex_app/portmenu/transition.hpp"
#include "yvex_testkit/capture.hpp"

namespace {

using namespace std::chrono_literals;
using yvex::MenuScreen;

TEST(Transition, ScreenChangesAreMeasuredFromTheInput) {
  yvex_testkit::LogCapture log("info");
  const auto t0 = yvex::MonoClock::now();
  yvex::ScreenReport report;
  yvex::note_menu_screen(report, MenuScreen::Card, 0, "immediate", t0);  // the first frame marks nothing
  EXPECT_FALSE(log.contains("input→present"));
  yvex::note_menu_screen(report, MenuScreen::Card, 0, "immediate", t0 + 1ms);
  EXPECT_FALSE(log.contains("input→present"));
  yvex::note_input_time(t0 + 10ms);
  yvex::note_menu_screen(report, MenuScreen::Settings, 0, "immediate", t0 + 22ms);
  EXPECT_TRUE(log.contains("input→present: card>settings ui=immediate 12.0 ms origin=input"));
  // The input at 10 ms is not counted again: the tab change starts at its own mark, 30 - 30 = 0.0
  // ms.
  yvex::note_menu_screen(report, MenuScreen::Settings, 2, "immediate", t0 + 30ms);
  EXPECT_TRUE(log.contains("input→present: tab ui=immediate 0.0 ms origin=no-input"));
}

TEST(Transition, OldInputsAndCarriedStarts) {
  yvex_testkit::LogCapture log("info");
  const auto t0 = yvex::MonoClock::now();
  yvex::note_input_time(t0);
  yvex::mark_transition("late", "immediate", t0 + 2500ms);  // the input is too old
  EXPECT_EQ(yvex::log_transition(t0 + 2501ms), 1.0);
  EXPECT_TRUE(log.contains("late ui=immediate 1.0 ms origin=no-input"));
  yvex::note_input_time(t0 + 3000ms);
  yvex::mark_transition("first", "immediate", t0 + 3004ms);
  yvex::mark_transition("second", "immediate", t0 + 3006ms);  // carries the first's start
  // The start is the input at 3000 ms, so 3010 - 3000 = 10.0; the second mark changes only the
  // label.
  EXPECT_EQ(yvex::log_transition(t0 + 3010ms), 10.0);
  EXPECT_TRUE(log.contains("second ui=immediate 10.0 ms origin=input"));
  EXPECT_FALSE(yvex::log_transition(t0 + 3020ms));
}

TEST(Transition, PassLogsAndSummaries) {
  yvex_testkit::LogCapture log("info");
  const auto t0 = yvex::MonoClock::now();
  yvex::pass_stats() = {};
  EXPECT_FALSE(yvex::log_declarative_pass("card", t0, t0 + 5000us));
  EXPECT_FALSE(yvex::log_declarative_pass("card", t0 + 16000us, t0 + 21000us));  // a gap of 16 ms
  EXPECT_TRUE(yvex::log_declarative_pass("card", t0 + 32000us, t0 + 44001us));   // 12,001 µs
  // Gaps run from start to start, not from end to start (11,000 µs), and the first pass has none.
  EXPECT_EQ(yvex::pass_stats().gap_us, (std::vector<std::uint32_t>{16000, 16000}));
  const auto one = yvex::summarise_samples({7});
  EXPECT_EQ(one.p50, 7u);
  EXPECT_EQ(one.p99, 7u);
  EXPECT_EQ(one.max, 7u);
  const auto s = yvex::summarise_samples({5, 1, 4, 2, 3});
  EXPECT_EQ(s.p50, 3u);
  EXPECT_EQ(s.max, 5u);
  std::vector<std::uint32_t> list;
  // 2^40 does not fit 32 bits: it must clamp to the maximum, as plain truncation would store 0.
  for (int i = 0; i < 100'005; ++i) yvex::push_sample(list, 1ull << 40);
  EXPECT_EQ(list.size(), yvex::kMaxTimingSamples);
  EXPECT_EQ(list.front(), UINT32_MAX);
  yvex::pass_stats() = {};
}

TEST(Transition, AResetThreadIsLikeOneThatNeverShowedTheMenu) {
  const auto t0 = yvex::MonoClock::now();
  (void)yvex::menu_open_temperature();
  yvex::note_input_time(t0);
  yvex::mark_transition("left over", "immediate", t0 + 1ms);
  yvex::record_pass_sample(t0, t0 + 5ms);
  yvex::reset_transition_state();
  EXPECT_EQ(yvex::menu_open_temperature(), "cold");
  EXPECT_EQ(yvex::log_transition(t0 + 2ms), std::nullopt);
  EXPECT_TRUE(yvex::pass_stats().present_us.empty());
  // The input time went too: a new measurement starts at its own mark.
  yvex::mark_transition("fresh", "immediate", t0 + 10ms);
  // Had the input at t0 survived the reset, this would be 12.0.
  EXPECT_EQ(yvex::log_transition(t0 + 12ms), 2.0);
}

}  // namespace
