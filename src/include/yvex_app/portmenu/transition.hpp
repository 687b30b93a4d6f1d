#pragma once
// How long the answer to an input takes to show: the time of the last input event, a pending
// measurement from a transition (a menu opening, a page change) to the next present, and the
// declarative pages' pass statistics. Thread-local; a reentrant use is a broken invariant.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/shell/pacer.hpp"

namespace yvex {

enum class MenuScreen : std::uint8_t { Card = 0, Confirm = 1, Settings = 2, Layout = 3 };
std::string_view menu_screen_name(MenuScreen screen);

inline constexpr std::string_view kImmediateRenderer = "immediate";
inline constexpr std::string_view kDeclarativeRenderer = "declarative";
// Samples kept per list; later ones are dropped.
inline constexpr std::size_t kMaxTimingSamples = 100'000;

void note_input_time(MonoInstant now = MonoClock::now());
// Starts a measurement labelled `label`: from the last input when it lies at most 2 s back,
// else from a pending measurement's start, else from now.
void mark_transition(std::string label, std::string_view renderer, MonoInstant now = MonoClock::now());
// Finishes the pending measurement; the milliseconds logged, or none.
std::optional<double> log_transition(MonoInstant now = MonoClock::now());
// The first opening of the menu in this thread is "cold", later ones "warm".
std::string_view menu_open_temperature();
// Forgets this thread's input time, pending measurement, menu opening and pass statistics, as
// in a thread that never showed the menu (a new session on the same thread, a test case).
void reset_transition_state();

// The screen a menu frame showed, against the last one reported.
struct ScreenReport {
  std::optional<MenuScreen> screen;
  std::size_t tab = 0;
};
void note_menu_screen(ScreenReport& last, MenuScreen screen, std::size_t tab, std::string_view renderer,
                      MonoInstant now = MonoClock::now());

struct SampleSummary {
  std::size_t n = 0;
  std::uint32_t p50 = 0, p95 = 0, p99 = 0, max = 0;
};
SampleSummary summarise_samples(std::vector<std::uint32_t> samples);

struct PassStats {
  std::vector<std::uint32_t> present_us, pass_us, gap_us, render_us, gpu_us;
  std::optional<MonoInstant> previous_start;
  std::uint32_t present = 0, render = 0;
  // Why the GPU times are missing (a device without timestamp queries), if they are.
  std::optional<std::string> gpu_reason;
};
// The thread's statistics (guarded like the slot).
PassStats& pass_stats();
void record_pass_sample(MonoInstant start, MonoInstant now = MonoClock::now());
// Records one declarative pass; true when it was logged (slow, or after a long gap).
bool log_declarative_pass(std::string_view label, MonoInstant start, MonoInstant now = MonoClock::now());
void log_declarative_session(std::string_view label, const std::vector<std::uint32_t>& samples);
// At the menu's close: takes the thread's statistics (leaving empty ones) and, when they hold a
// pass, logs the render, pass, present and frame samples, then the GPU times or why there are none.
void log_declarative_statistics();
// Appends a microsecond sample, saturated, to a list that is not full.
void push_sample(std::vector<std::uint32_t>& list, std::uint64_t us);

}  // namespace yvex
