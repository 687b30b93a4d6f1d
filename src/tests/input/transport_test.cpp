/*
 * Checks how replay speed commands and the practice speed choice reach the frame pacer, the host
 * clock and the on-screen label. A helper builds a session with a desktop host, a pacer and an
 * active replay, and the tests then send it commands with explicit instants. No test sleeps: time
 * passes by handing in later instants. rate_index picks a speed from a table running from ¼× to
 * 8×, and the pacer holds that speed as a numerator and a denominator.
 */
#include <gtest/gtest.h>

#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_app/input/transport.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;

namespace {

using namespace std::chrono_literals;

// A session of a playing replay on the desktop host (no pads).
std::unique_ptr<GameSession> replay_session(MonoInstant now, std::uint8_t rate_index = kRealTimeRate) {
  auto s = std::make_unique<GameSession>();
  s->world.host = std::make_unique<DesktopHost>(new_config(), now, [] { return std::optional<std::string>("off"); });
  s->pacer = new_frame_pacer(now, 0);
  s->replay_active = true;
  s->rate_index = rate_index;
  // Carries rate_index over to the pacer, which the tests read straight after the setup: index 4
  // must already show a speed of 2.
  update_replay_transport(*s, now);
  return s;
}

// Dereferences without a check, which holds because replay_session installs a DesktopHost in each
// session it makes.
DesktopHost& host_of(GameSession& s) { return *desktop_host_of(s.world); }

}  // namespace

TEST(Transport, FasterAtTheTopStaysAndStillLogs) {
  const auto now = MonoClock::now();
  auto s = replay_session(now, 6);
  yvex_testkit::LogCapture log;
  transport_command(*s, TransportCommand::Faster, now);
  EXPECT_EQ(s->rate_index, 6);
  EXPECT_EQ(s->pacer.speed_num, 8u);
  EXPECT_TRUE(log.contains("replay transport: 8×"));
  EXPECT_EQ(shown_transport_label(*s, UiLanguage::English, now), "8×");
  // The label of a speed change is gone after two seconds, whereas "Paused" in the next test still
  // shows after ten.
  EXPECT_EQ(shown_transport_label(*s, UiLanguage::English, now + 2s), std::nullopt);
  s->rate_index = 0;
  transport_command(*s, TransportCommand::Slower, now);
  EXPECT_EQ(s->rate_index, 0);
  EXPECT_EQ(s->pacer.speed_den, 4u);
}

TEST(Transport, StepPausesAndRunsExactlyOneFrame) {
  const auto start = MonoClock::now();
  auto s = replay_session(start, 4);
  ASSERT_EQ(s->pacer.speed_num, 2u);
  const auto now = start + 1s;
  transport_command(*s, TransportCommand::Step, now);
  EXPECT_TRUE(s->transport_paused);
  EXPECT_TRUE(s->pacer.single_step);
  EXPECT_TRUE(s->pacer.step_requested);
  EXPECT_EQ(s->wake_at, now);
  EXPECT_TRUE(s->repaint_pending);
  EXPECT_EQ(shown_transport_label(*s, UiLanguage::English, now + 10s), "Paused");
  int runs = 0;
  for (int i = 0; i < 20; ++i) {
    const auto outcome = pace_frame(s->pacer, now + i * 20ms);
    if (std::holds_alternative<PaceRun>(outcome)) ++runs;
  }
  // The twenty calls cover 380 ms, many frames' worth at 2×, but the single requested step is used
  // up by one run and the rest must wait.
  EXPECT_EQ(runs, 1);
}

TEST(Transport, PauseTwiceResetsTheDeadlineEachTime) {
  const auto start = MonoClock::now();
  auto s = replay_session(start);
  s->pacer.deadline = 0.5;
  transport_command(*s, TransportCommand::TogglePause, start + 3s);
  const double first = s->pacer.deadline;
  // The deadline counts seconds from the pacer's start. Left at 0.5 it would lie 2.5 seconds in
  // the past at this command, so pausing and resuming each move it to the current instant.
  EXPECT_NEAR(first, 3.0, 0.02);
  transport_command(*s, TransportCommand::TogglePause, start + 5s);
  EXPECT_FALSE(s->transport_paused);
  EXPECT_FALSE(s->pacer.single_step);
  EXPECT_NEAR(s->pacer.deadline, 5.0, 0.02);
  EXPECT_TRUE(host_of(*s).clock.fixed_step == false);
}

TEST(Transport, OutsideAReplayCommandsDoNothing) {
  const auto now = MonoClock::now();
  auto s = replay_session(now);
  s->replay_active = false;
  // Opened after the setup, so that the empty log speaks only of the command.
  yvex_testkit::LogCapture log;
  transport_command(*s, TransportCommand::Faster, now);
  EXPECT_EQ(s->rate_index, kRealTimeRate);
  EXPECT_FALSE(s->label_until);
  EXPECT_TRUE(log.lines().empty());
}

TEST(Transport, AtThreeQuartersTheClockStepsAndThenContinues) {
  const auto start = MonoClock::now();
  auto s = replay_session(start);
  auto& clock = host_of(*s).clock;
  // A non-zero offset shows that switching to stepped time and back keeps the clock's value and
  // does not start it again from zero.
  clock.offset_ms = 1000;
  transport_command(*s, TransportCommand::Slower, start);
  EXPECT_EQ(s->pacer.speed_num, 3u);
  EXPECT_EQ(s->pacer.speed_den, 4u);
  ASSERT_TRUE(clock.fixed_step);
  const std::uint64_t frozen = host_clock_value(clock, start);
  clock.step_count += 3;
  // In fixed-step mode the clock counts frames and ignores real time: three steps of 1/60 second
  // add 50 ms although five seconds have gone by.
  EXPECT_EQ(host_clock_value(clock, start + 5s), frozen + 50);
  transport_command(*s, TransportCommand::Faster, start + 5s);
  EXPECT_FALSE(clock.fixed_step);
  EXPECT_EQ(host_clock_value(clock, start + 5s), frozen + 50);
  // Back at real time the clock goes on from the stepped value, so one real second gives 50 + 1000
  // ms. The five seconds spent stepping must not show up as a jump.
  EXPECT_EQ(host_clock_value(clock, start + 6s), frozen + 1050);
}

TEST(Transport, ButtonsHitInsideTheirLeftAndTopEdgesOnly) {
  GameSession s;
  EXPECT_EQ(transport_button_at(s, 5, 5), std::nullopt);
  s.transport_buttons = TransportButtons{{{TransportCommand::Slower, 10, 10, 20, 20},
                                          {TransportCommand::TogglePause, 35, 10, 20, 20},
                                          {TransportCommand::Step, 60, 10, 20, 20},
                                          {TransportCommand::Faster, 85, 10, 20, 20}}};
  struct Case {
    float x, y;
    std::optional<TransportCommand> hit;
  } cases[] = {{10, 10, TransportCommand::Slower}, {29.9f, 29.9f, TransportCommand::Slower}, {30, 15, std::nullopt},
               {32, 15, std::nullopt},             {40, 30, std::nullopt},  {104, 12, TransportCommand::Faster}};
  for (const auto& c : cases) EXPECT_EQ(transport_button_at(s, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(Transport, RateTexts) {
  const char* expected[] = {"¼×", "½×", "¾×", "1×", "2×", "4×", "8×"};
  for (std::size_t i = 0; i < REPLAY_RATES.size(); ++i) {
    EXPECT_EQ(replay_transport_label(i, false, UiLanguage::English), expected[i]);
  }
  EXPECT_EQ(replay_rate_text(UiLanguage::English, 3, 2), "3×");
  // A fraction that is not in the table shows its numerator alone, so 1/3 reads "1×" and 3/2 reads
  // "3×".
  EXPECT_EQ(replay_rate_text(UiLanguage::English, 1, 3), "1×");
  EXPECT_EQ(replay_transport_label(2, true, UiLanguage::English), "Paused");
}

TEST(Transport, SlowMotionInPracticeStopsSavingOnce) {
  const auto now = MonoClock::now();
  auto s = replay_session(now);
  s->replay_active = false;
  s->world.state.current_scene = 2;
  s->world.state.game_flags = 1;  // practice
  yvex_testkit::LogCapture log("warn");
  apply_speed_choice(*s, 1, 2, UiLanguage::English, now);
  // This index differs from rate_index: here ¾ is 1 and ½ is 2, so it grows as the game gets
  // slower.
  EXPECT_EQ(s->slow_motion_index, 2);
  EXPECT_TRUE(host_of(*s).slow_motion_used);
  EXPECT_TRUE(s->save_failure_toast);
  EXPECT_EQ(s->pacer.speed_den, 2u);
  EXPECT_TRUE(host_of(*s).clock.fixed_step);
  apply_speed_choice(*s, 3, 4, UiLanguage::English, now);
  // The second slow speed does not warn again; the count covers both choices made so far.
  EXPECT_EQ(log.count("practice slow motion"), 1u);
  EXPECT_EQ(shown_transport_label(*s, UiLanguage::English, now), "¾×");
  apply_speed_choice(*s, 5, 7, UiLanguage::English, now);  // not a speed of the table
  // The index stays on ¾ from the choice before, so an unknown fraction neither changes the speed
  // nor returns it to normal.
  EXPECT_EQ(s->slow_motion_index, 1);
  apply_speed_choice(*s, 1, 1, UiLanguage::English, now);
  EXPECT_FALSE(host_of(*s).clock.fixed_step);
  EXPECT_EQ(shown_transport_label(*s, UiLanguage::English, now), std::nullopt);
}
