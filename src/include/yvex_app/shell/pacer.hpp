#pragma once
// The frame pacer: once per redraw of a running game it decides whether logic frames are due
// and how many, or how long the redraw has to wait. Times are seconds since `start`; the clock
// is an argument, so tests drive it exactly.
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

namespace yvex {

using MonoClock = std::chrono::steady_clock;
using MonoInstant = MonoClock::time_point;

struct FramePacer {
  std::optional<double> refresh_hz;
  std::optional<double> last_redraw;
  double avg_redraw_interval = 1.0 / 60.0;
  double avg_logic_time = 0.0;
  std::uint32_t slow_redraws = 0;
  bool catching_up = false;
  MonoInstant start{};
  double deadline = 0.0;
  std::uint32_t speed_num = 1;
  std::uint32_t speed_den = 1;
  double log_window_start = 0.0;
  std::uint64_t logic_frames = 0;
  std::uint64_t presents = 0;
  std::uint32_t turbo = 0;
  bool paused = false;
  bool single_step = false;
  bool step_requested = false;
};

struct PaceRun {
  std::uint32_t frames_per_step = 1;
  std::uint32_t steps = 1;
};
struct PaceIdle {};
struct PaceWait {
  double seconds = 0;
};
struct PacePaused {};
using PaceOutcome = std::variant<PaceRun, PaceIdle, PaceWait, PacePaused>;

struct SleepThenRedraw {
  double seconds = 0;
};
struct WakeAt {
  MonoInstant at{};
};
using WaitPlan = std::variant<SleepThenRedraw, WakeAt>;

FramePacer new_frame_pacer(MonoInstant start, std::uint32_t turbo);
double seconds_since(MonoInstant from, MonoInstant to);
double step_interval(const FramePacer& p);

PaceOutcome pace_frame(FramePacer& p, MonoInstant now);
void reset_deadline(FramePacer& p, MonoInstant now);
// Shown again: new origin, cleared deadline and pace-log counters.
void restart_pacer_clock(FramePacer& p, MonoInstant now);
void note_logic_time(FramePacer& p, double elapsed, std::uint64_t frames);
double present_grid_delay(MonoInstant present_epoch, std::uint32_t hz, MonoInstant now);
void log_pace(FramePacer& p, MonoInstant now, bool present_hz_set);
WaitPlan plan_wait(const FramePacer& p, double seconds, MonoInstant now);

// The last reported refresh state of the window's display.
struct RefreshReport {
  bool reported = false;
  std::optional<double> rate;  // none = unknown
};
// Logs a change ("display: {:.2} Hz" or "display: refresh rate unknown"); answers whether it logged.
bool report_refresh_rate(RefreshReport& last, std::optional<double> rate);

}  // namespace yvex
