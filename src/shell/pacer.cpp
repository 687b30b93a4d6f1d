/*
 * Decides when logic frames run and how many go with a present, on a base of 60 per second.
 * pace_frame compares the clock with a deadline, kept in seconds since p.start, and answers with a
 * pause, wait, idle or run; plan_wait turns a wait into a short sleep or a wake time. Smoothed
 * averages of the redraw interval and of the logic time from note_logic_time decide whether late
 * frames are caught up or dropped.
 */
#include "yvex_app/shell/pacer.hpp"

#include <cmath>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"

namespace yvex {
namespace {

constexpr const char* kPacer = "yvex::pacer";
constexpr const char* kPacerTarget = "yvex::app";

std::uint32_t base_steps(const FramePacer& p) { return p.speed_num >= p.speed_den ? p.speed_num : 1; }

std::uint32_t catch_up_allowance(double avg_interval) {
  const double n = avg_interval * 60.0 + 0.5;
  if (n < 1.0) return 0;
  if (n < 2.0) return 1;
  if (n < 3.0) return 2;
  return 3;
}

// Measures the redraw interval for catch-up; false when catch-up just ended (no extra steps).
bool measure_redraw(FramePacer& p, double m) {
  const std::optional<double> prev = p.last_redraw;
  p.last_redraw = m;
  // A gap of 0.25 s or more is a stall, not a refresh interval, and stays out of the average.
  if (!prev || !(m - *prev > 0.0 && m - *prev < 0.25)) return true;
  p.avg_redraw_interval += 0.1 * ((m - *prev) - p.avg_redraw_interval);
  // Extra steps would only add load when logic already takes half a frame.
  const bool busy = p.avg_logic_time >= 1.0 / 120.0 || (p.refresh_hz && *p.refresh_hz >= 59.0);
  // Catch-up needs 30 slow redraws in a row below 58 Hz and ends above 59 Hz; the gap between the
  // limits keeps it from flipping back and forth.
  p.slow_redraws = (!busy && p.avg_redraw_interval > 1.0 / 58.0) ? p.slow_redraws + 1 : 0;
  if (p.slow_redraws >= 30 && !p.catching_up) {
    p.catching_up = true;
    YVEX_LOG(Info, kPacer, "pace: presents at {:.1f} Hz, below 60: logic frames due since the last present run together",
             1.0 / p.avg_redraw_interval);
  } else if (p.catching_up && (busy || p.avg_redraw_interval < 1.0 / 59.0)) {
    p.catching_up = false;
    YVEX_LOG(Info, kPacer, "pace: presents at {:.1f} Hz{}: late frames dropped again", 1.0 / p.avg_redraw_interval,
             p.avg_logic_time >= 1.0 / 120.0 ? ", logic busy" : "");
    return false;
  }
  return true;
}

}  // namespace

FramePacer new_frame_pacer(MonoInstant start, std::uint32_t turbo) {
  FramePacer p;
  p.start = start;
  p.turbo = turbo;
  return p;
}

double seconds_since(MonoInstant from, MonoInstant to) {
  if (to <= from) return 0.0;
  return std::chrono::duration<double>(to - from).count();
}

// Works together with base_steps. Speed 3/2 runs 3 steps every 2/60 s; speed 2/3 runs one step
// every 3/120 s, which is 40 per second.
double step_interval(const FramePacer& p) {
  if (p.single_step) return 1.0 / 60.0;
  if (p.speed_num < p.speed_den) return static_cast<double>(p.speed_den) / (60.0 * p.speed_num);
  return static_cast<double>(p.speed_den) / 60.0;
}

PaceOutcome pace_frame(FramePacer& p, MonoInstant now) {
  if (p.paused) return PacePaused{};
  const double m = seconds_since(p.start, now);
  const bool pacing = p.turbo == 0 || p.single_step;
  if (pacing && p.deadline >= m) return PaceWait{p.deadline - m};
  const double interval = step_interval(p);
  std::uint32_t extra = 0;
  if (pacing) {
    p.deadline += interval;
    if (p.speed_num == 1 && p.speed_den == 1 && p.turbo == 0 && !p.single_step) {
      // measure_redraw stands first so that it runs on each paced frame at normal speed, even
      // while catch-up is off.
      if (measure_redraw(p, m) && p.catching_up) {
        const std::uint32_t n = catch_up_allowance(p.avg_redraw_interval);
        // With the deadline at 0.010 and now at 0.040, the first step moves it to 0.027 and one
        // extra to 0.043, where the loop stops: two steps in all.
        while (extra < n && p.deadline <= m) {
          p.deadline += interval;
          ++extra;
        }
      }
    }
  }
  // Skipped frames are dropped, by arithmetic: a long stall is one step here, not millions.
  if (p.deadline < m && interval > 0.0) {
    // In turbo, where the deadline isn't advanced above, this also keeps it level with the clock,
    // so normal pacing resumes without a backlog.
    const double behind = std::floor((m - p.deadline) / interval);
    p.deadline += behind * interval;
    while (p.deadline < m) p.deadline += interval;
  }
  if (p.single_step) {
    // The deadline has already moved on, so idling repeats at 60 per second. One request releases
    // exactly one frame.
    if (!p.step_requested) return PaceIdle{};
    p.step_requested = false;
    return PaceRun{1, 1};
  }
  const PaceRun run{p.turbo > 1 ? p.turbo : 1, base_steps(p) + extra};
  p.logic_frames += static_cast<std::uint64_t>(run.frames_per_step) * run.steps;
  p.presents += 1;
  return run;
}

// Forgetting the last redraw keeps the time before the reset out of the measured interval.
void reset_deadline(FramePacer& p, MonoInstant now) {
  p.deadline = seconds_since(p.start, now);
  p.last_redraw.reset();
}

// Values counted from start must go back to zero with it. The averages and the catch-up state are
// kept.
void restart_pacer_clock(FramePacer& p, MonoInstant now) {
  p.start = now;
  p.deadline = 0.0;
  p.last_redraw.reset();
  p.log_window_start = 0.0;
  p.logic_frames = 0;
  p.presents = 0;
}

void note_logic_time(FramePacer& p, double elapsed, std::uint64_t frames) {
  if (frames == 0) return;
  // The cap limits what one very slow frame can add to the average, to about 3.3 ms.
  const double x = std::min(elapsed / static_cast<double>(frames), 1.0 / 30.0);
  p.avg_logic_time += 0.1 * (x - p.avg_logic_time);
}

// Seconds to the next multiple of 1/hz after the epoch: at 60 Hz and t = 0.040, 3/60 - 0.040 =
// 0.010. The 1e-6 treats a time just short of a grid line as on it, which gives a full period
// instead of almost none.
double present_grid_delay(MonoInstant present_epoch, std::uint32_t hz, MonoInstant now) {
  if (hz == 0) return 0.0;
  const double t = seconds_since(present_epoch, now);
  const double h = static_cast<double>(hz);
  return (std::floor(t * h + 1e-6) + 1.0) / h - t;
}

void log_pace(FramePacer& p, MonoInstant now, bool present_hz_set) {
  const double t = seconds_since(p.start, now);
  const double w = t - p.log_window_start;
  if (w < 10.0) return;
  const std::uint64_t frames = p.logic_frames, presents = p.presents;
  p.log_window_start = t;
  p.logic_frames = 0;
  p.presents = 0;
  const char* tail = p.catching_up ? " (catch-up)" : "";
  if (present_hz_set) {
    YVEX_LOG(Info, kPacerTarget, "pace: {:.2f} logic frames/s, {:.2f} presents/s over {:.1f} s{}",
             static_cast<double>(frames) / w, static_cast<double>(presents) / w, w, tail);
  } else {
    YVEX_LOG(Debug, kPacerTarget, "pace: {:.2f} logic frames/s, {:.2f} presents/s over {:.1f} s{}",
             static_cast<double>(frames) / w, static_cast<double>(presents) / w, w, tail);
  }
}

WaitPlan plan_wait(const FramePacer& p, double seconds, MonoInstant now) {
  const auto wake = p.start + std::chrono::duration_cast<MonoClock::duration>(
                                  std::chrono::duration<double>(std::max(p.deadline, 0.0)));
  const auto margin = std::chrono::microseconds(1500);
  // Timers can wake late, so the wake time is set 1.5 ms early and the rest is spent in sleeps of
  // at most 1 ms. A deadline 10 ms away wakes after 8.5 ms.
  if (wake <= now + margin) return SleepThenRedraw{std::min(seconds, 0.001)};
  return WakeAt{wake - margin};
}

bool report_refresh_rate(RefreshReport& last, std::optional<double> rate) {
  // The reported flag makes the first call log even when the rate is unknown, which would
  // otherwise equal the initial empty value.
  const bool changed = !last.reported || last.rate.has_value() != rate.has_value() ||
                       (rate && last.rate && *rate != *last.rate);
  if (!changed) return false;
  if (rate) {
    YVEX_LOG(Info, kPacerTarget, "display: {:.2f} Hz", *rate);
  } else {
    YVEX_LOG(Info, kPacerTarget, "display: refresh rate unknown");
  }
  last.reported = true;
  last.rate = rate;
  return true;
}

}  // namespace yvex
