/*
 * Measures the time from a user input to the point where a menu change is logged, and gathers
 * timing samples for passes. An input instant is stored first, a screen or tab change turns it
 * into a pending transition, and the next log call consumes that and writes the elapsed time. Pass
 * samples pile up separately until the statistics call takes and empties them. All state is per
 * thread. Two busy flags guard the two groups, so code holding one must not call a function that
 * takes the same flag.
 */
#include "yvex_app/portmenu/transition.hpp"

#include <algorithm>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>

namespace yvex {
namespace {

constexpr const char* kTransitionTarget = "yvex::platform::transition";
constexpr const char* kHostTarget = "yvex::menuhost";

struct Pending {
  std::string label;
  MonoInstant start;
  std::string renderer;
  // A view is enough here because only string literals are ever assigned; label and renderer are
  // owned copies.
  std::string_view input;
};

struct Slot {
  std::optional<MonoInstant> last_input;
  std::optional<Pending> pending;
  bool opened = false;
  bool busy = false;
};

thread_local Slot t_slot;
thread_local PassStats t_stats;
thread_local bool t_stats_busy = false;

// Holds the slot for one call; a second hold in the same thread is a broken invariant.
class Hold {
 public:
  explicit Hold(bool& busy) : busy_(busy) {
    if (busy_) fatal("transition slot already borrowed");
    busy_ = true;
  }
  ~Hold() { busy_ = false; }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  bool& busy_;
};

std::uint64_t micros(MonoInstant from, MonoInstant to) {
  // Reversed instants give 0; casting a negative count to unsigned would give a huge duration.
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

}  // namespace

std::string_view menu_screen_name(MenuScreen screen) {
  switch (screen) {
    case MenuScreen::Card: return "card";
    case MenuScreen::Confirm: return "confirm";
    case MenuScreen::Settings: return "settings";
    case MenuScreen::Layout: return "layout";
  }
  return "card";
}

void note_input_time(MonoInstant now) {
  Hold hold(t_slot.busy);
  t_slot.last_input = now;
}

void mark_transition(std::string label, std::string_view renderer, MonoInstant now) {
  Hold hold(t_slot.busy);
  auto input = t_slot.last_input;
  // The input is used up even when it is too old, so it cannot start a later transition as well.
  t_slot.last_input.reset();
  Pending p{std::move(label), now, std::string(renderer), "no-input"};
  // An input at 10.0 s counts for a mark at 11.5 s, which then starts at 10.0 s; for a mark at
  // 12.5 s it is too old.
  if (input && *input <= now && now - *input <= std::chrono::seconds(2)) {
    p.start = *input;
    p.input = "input";
  } else if (t_slot.pending) {
    // With no fresh input, a transition not yet logged passes on its start and origin, so the time
    // spans both changes under the newer label.
    p.start = t_slot.pending->start;
    p.input = t_slot.pending->input;
  }
  t_slot.pending = std::move(p);
}

std::optional<double> log_transition(MonoInstant now) {
  Hold hold(t_slot.busy);
  auto p = std::move(t_slot.pending);
  // Moving from an optional leaves it engaged, so without the reset the same transition would be
  // logged again.
  t_slot.pending.reset();
  if (!p) return std::nullopt;
  const double ms = std::chrono::duration<double, std::milli>(now - p->start).count();
  YVEX_LOG(Info, kTransitionTarget, "input→present: {} ui={} {:.1f} ms origin={}", p->label, p->renderer, ms, p->input);
  return ms;
}

std::string_view menu_open_temperature() {
  Hold hold(t_slot.busy);
  const bool warm = t_slot.opened;
  // The first call in a thread answers "cold" and later ones "warm", until reset_transition_state
  // clears the flag.
  t_slot.opened = true;
  return warm ? "warm" : "cold";
}

void reset_transition_state() {
  {
    Hold hold(t_slot.busy);
    t_slot.last_input.reset();
    t_slot.pending.reset();
    t_slot.opened = false;
  }
  Hold hold(t_stats_busy);
  t_stats = PassStats{};
}

void note_menu_screen(ScreenReport& last, MenuScreen screen, std::size_t tab, std::string_view renderer, MonoInstant now) {
  const auto previous = last.screen;
  const std::size_t previous_tab = last.tab;
  last.screen = screen;
  last.tab = tab;
  // The first report has no previous screen and marks nothing.
  if (previous) {
    std::string label;
    if (*previous == MenuScreen::Settings && screen == MenuScreen::Settings && previous_tab != tab) {
      label = "tab";
    } else if (menu_screen_name(*previous) != menu_screen_name(screen)) {
      label = std::string(menu_screen_name(*previous)) + ">" + std::string(menu_screen_name(screen));
    }
    if (!label.empty()) mark_transition(std::move(label), renderer, now);
  }
  // Runs even when nothing changed, so a transition marked elsewhere is finished by the next
  // report. No hold is kept here, since both callees take it themselves.
  log_transition(now);
}

SampleSummary summarise_samples(std::vector<std::uint32_t> samples) {
  SampleSummary s;
  s.n = samples.size();
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  const std::size_t last = samples.size() - 1;
  // Indexes round down: with 10 samples last is 9, so p50 reads index 4 and p95 and p99 both read
  // index 8.
  s.p50 = samples[last * 50 / 100];
  s.p95 = samples[last * 95 / 100];
  s.p99 = samples[last * 99 / 100];
  s.max = samples.back();
  return s;
}

PassStats& pass_stats() { return t_stats; }

void push_sample(std::vector<std::uint32_t>& list, std::uint64_t us) {
  // Once the list is full, new samples are dropped, so a summary describes the earliest ones.
  if (list.size() >= kMaxTimingSamples) return;
  list.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(us, UINT32_MAX)));
}

void record_pass_sample(MonoInstant start, MonoInstant now) {
  Hold hold(t_stats_busy);
  const std::uint64_t us = micros(start, now);
  t_stats.present = static_cast<std::uint32_t>(std::min<std::uint64_t>(us, UINT32_MAX));
  push_sample(t_stats.present_us, us);
}

bool log_declarative_pass(std::string_view label, MonoInstant start, MonoInstant now) {
  Hold hold(t_stats_busy);
  const std::uint64_t took = micros(start, now);
  // The gap runs from start to start, and 0 stands for no earlier pass.
  const std::uint64_t gap = t_stats.previous_start ? micros(*t_stats.previous_start, start) : 0;
  t_stats.previous_start = start;
  push_sample(t_stats.pass_us, took);
  if (gap >= 1 && gap <= 249'999) push_sample(t_stats.gap_us, gap);
  // A gap of 300,000 us is logged but not sampled; one of 1,000,000 us is neither, unless the pass
  // itself took over 12,000 us.
  const bool logged = took > 12'000 || (gap >= 25'000 && gap <= 999'999);
  if (logged) {
    YVEX_LOG(Info, kHostTarget, "pass {}: took {} us, present {} us, render {} us, gap {} us", label, took, t_stats.present,
             t_stats.render, gap);
  }
  return logged;
}

void log_declarative_session(std::string_view label, const std::vector<std::uint32_t>& samples) {
  const SampleSummary s = summarise_samples(samples);
  if (s.n == 0) {
    YVEX_LOG(Info, kHostTarget, "{}: n=0", label);
    return;
  }
  YVEX_LOG(Info, kHostTarget, "{}: n={} p50={} us p95={} us p99={} us max={} us", label, s.n, s.p50, s.p95, s.p99, s.max);
}

void log_declarative_statistics() {
  PassStats stats;
  {
    Hold hold(t_stats_busy);
    // Taken and cleared in one step, so logging works on a private copy after the hold is
    // released.
    stats = std::exchange(t_stats, PassStats{});
  }
  if (stats.pass_us.empty() && stats.present_us.empty()) return;
  log_declarative_session("render", stats.render_us);
  log_declarative_session("pass", stats.pass_us);
  log_declarative_session("present", stats.present_us);
  log_declarative_session("frame", stats.gap_us);
  if (stats.gpu_reason) {
    YVEX_LOG(Info, kHostTarget, "gpu: no times ({})", *stats.gpu_reason);
  } else {
    log_declarative_session("gpu", stats.gpu_us);
  }
}

}  // namespace yvex
