/*
 * Keeps the pacer and the desktop host's clock in step with the chosen playback speed and pause
 * state, and turns commands, speed picks and pointer positions into changes of that state.
 * transport_command and apply_speed_choice edit the rate indices and the pause flag in
 * GameSession, then call update_replay_transport, which derives the pacer and clock settings from
 * them. The label functions read the same fields. Rate tables are read through a clamped index, so
 * a value past the end picks the last rate.
 */
#include "yvex_app/input/transport.hpp"

#include <algorithm>

#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/game_view.hpp"
#include "yvex/log.hpp"
#include "yvex_app/shell/session_start.hpp"

namespace yvex {
namespace {

constexpr const char* kApp = "yvex::app";

// Demo playback does not count as a replay here, so unless replay_active is set it takes its rate
// from the slow-motion table, as ordinary play does.
bool world_replay(const GameSession& s) {
  const GameView v = view_of(s.world);
  return replay_playing(v) && (v.flags & game_flags::kDemo) == 0;
}

}  // namespace

void update_replay_transport(GameSession& s, std::chrono::steady_clock::time_point now) {
  const bool replay = s.replay_active || world_replay(s);
  const SpeedRate rate = replay ? REPLAY_RATES[std::min<std::size_t>(s.rate_index, REPLAY_RATES.size() - 1)]
                                : SLOW_MOTION_RATES[std::min<std::size_t>(s.slow_motion_index, SLOW_MOTION_RATES.size() - 1)];
  auto& p = s.pacer;
  // The deadline was worked out for the old rate, so a change restarts it from now. An unchanged
  // rate leaves the pacing alone.
  if (p.speed_num != rate.first || p.speed_den != rate.second) {
    p.speed_num = rate.first;
    p.speed_den = rate.second;
    reset_deadline(p, now);
  }
  if (p.single_step != s.transport_paused) {
    p.single_step = s.transport_paused;
    // A step asked for under the old mode must not fire in the new one.
    p.step_requested = false;
    reset_deadline(p, now);
  }
  if (auto* host = desktop_host_of(s.world)) {
    // The host clock runs freely only at exactly 1/1 and unpaused. Faster rates freeze it just as
    // slower ones do.
    const bool real_time = rate == SpeedRate{1, 1} && !s.transport_paused;
    if (real_time) {
      release_clock(host->clock, now);
    } else {
      freeze_clock(host->clock, now);
    }
  }
}

void transport_command(GameSession& s, TransportCommand command, std::chrono::steady_clock::time_point now) {
  if (!s.replay_active) return;
  switch (command) {
    case TransportCommand::TogglePause:
      s.transport_paused = !s.transport_paused;
      update_replay_transport(s, now);
      break;
    case TransportCommand::Step:
      s.transport_paused = true;
      update_replay_transport(s, now);
      // Set after the update, because entering single-step mode clears step_requested. Set before
      // it, the first Step from a running replay would be lost.
      s.pacer.step_requested = s.pacer.single_step;
      break;
    case TransportCommand::Slower:
      if (s.rate_index > 0) s.rate_index -= 1;
      update_replay_transport(s, now);
      break;
    case TransportCommand::Faster:
      s.rate_index = static_cast<std::uint8_t>(std::min<int>(s.rate_index + 1, REPLAY_RATES.size() - 1));
      update_replay_transport(s, now);
      break;
  }
  s.repaint_pending = true;
  s.wake_at = now;
  s.label_until = now + std::chrono::milliseconds(1500);
  YVEX_LOG(Info, kApp, "replay transport: {}",
           replay_transport_label(s.rate_index, s.transport_paused, UiLanguage::English));
}

void apply_speed_choice(GameSession& s, std::uint32_t num, std::uint32_t den, UiLanguage lang,
                        std::chrono::steady_clock::time_point now) {
  const SpeedRate rate{num, den};
  if (s.replay_active) {
    const auto it = std::find(REPLAY_RATES.begin(), REPLAY_RATES.end(), rate);
    if (it != REPLAY_RATES.end()) s.rate_index = static_cast<std::uint8_t>(it - REPLAY_RATES.begin());
  } else {
    const GameView v = view_of(s.world);
    // Outside a replay, a rate is accepted only in one of the practice modes, in scene 2 and
    // without the replay flag. Otherwise the function returns with nothing changed.
    const bool practice = (v.flags & (game_flags::kPractice | game_flags::kSpellPractice)) != 0 && v.scene == 2 &&
                          (v.flags & game_flags::kReplay) == 0;
    const auto it = std::find(SLOW_MOTION_RATES.begin(), SLOW_MOTION_RATES.end(), rate);
    if (!practice || it == SLOW_MOTION_RATES.end()) return;
    s.slow_motion_index = static_cast<std::uint8_t>(it - SLOW_MOTION_RATES.begin());
    auto* host = desktop_host_of(s.world);
    // The flag stays set when the speed goes back to index 0, so the warning and the toast come
    // once per host.
    if (s.slow_motion_index != 0 && host && !host->slow_motion_used) {
      host->slow_motion_used = true;
      YVEX_LOG(Warn, kApp, "practice slow motion: score.dat and replays are not saved for the rest of the session");
      s.save_failure_toast = Toast{std::string(tr(lang, "slow_nosave")), now + std::chrono::seconds(5)};
    }
  }
  YVEX_LOG(Info, kApp, "speed: {}", replay_rate_text(UiLanguage::English, num, den));
  update_replay_transport(s, now);
  s.label_until = now + std::chrono::milliseconds(1500);
}

std::optional<TransportCommand> transport_button_at(const GameSession& s, float x, float y) {
  if (!s.transport_buttons) return std::nullopt;
  for (const auto& b : *s.transport_buttons) {
    // The right and bottom edges are exclusive: x 10 with width 20 takes 10 up to just under 30,
    // so touching buttons never share a point.
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return b.command;
  }
  return std::nullopt;
}

std::string replay_transport_label(std::uint64_t rate_index, bool paused, UiLanguage lang) {
  if (paused) return std::string(tr(lang, "replay_paused"));
  const SpeedRate r = REPLAY_RATES[std::min<std::uint64_t>(rate_index, REPLAY_RATES.size() - 1)];
  return replay_rate_text(lang, r.first, r.second);
}

// Only 1/2, 1/4 and 3/4 get fraction signs. Otherwise the numerator stands alone, so 3/1 reads
// "3", and a new fractional rate needs its own case.
std::string replay_rate_text(UiLanguage lang, std::uint32_t num, std::uint32_t den) {
  std::string rate;
  if (num == 1) {
    rate = den == 2 ? "½" : den == 4 ? "¼" : "1";
  } else if (num == 3) {
    rate = den == 4 ? "¾" : "3";
  } else {
    rate = std::to_string(num);
  }
  return fill_placeholder(tr(lang, "replay_rate"), "rate", rate);
}

std::optional<std::string> shown_transport_label(const GameSession& s, UiLanguage lang,
                                                 std::chrono::steady_clock::time_point now) {
  const bool within = s.label_until && now < *s.label_until;
  if (s.replay_active) {
    if (s.transport_paused || within) return replay_transport_label(s.rate_index, s.transport_paused, lang);
    return std::nullopt;
  }
  // Normal speed outside a replay shows no label, even within the label's time.
  if (s.slow_motion_index == 0 || !within) return std::nullopt;
  const SpeedRate r = SLOW_MOTION_RATES[std::min<std::size_t>(s.slow_motion_index, SLOW_MOTION_RATES.size() - 1)];
  return replay_rate_text(lang, r.first, r.second);
}

}  // namespace yvex
