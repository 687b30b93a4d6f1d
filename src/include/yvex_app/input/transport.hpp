#pragma once
// The replay transport: pause, single frames, slower and faster playback, applied to the frame
// pacer's speed ratio and single-step mode and to the host's millisecond clock, which runs in
// fixed steps of 50/3 ms whenever frames are not paced in real time. The same path applies the
// port menu's practice slow motion.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/settings/settings.hpp"

namespace yvex {

struct GameSession;

// Speeds as (numerator, denominator); the replay rates are the settings' REPLAY_RATES.
using SpeedRate = std::pair<std::uint32_t, std::uint32_t>;
inline constexpr std::array<SpeedRate, 3> SLOW_MOTION_RATES = {{{1, 1}, {3, 4}, {1, 2}}};
inline constexpr std::uint8_t kRealTimeRate = 3;

enum class TransportCommand : std::uint8_t { TogglePause = 0, Step = 1, Slower = 2, Faster = 3 };

// One on-screen transport button, in window pixels.
struct TransportButton {
  TransportCommand command = TransportCommand::TogglePause;
  float x = 0, y = 0, width = 0, height = 0;
};
using TransportButtons = std::array<TransportButton, 4>;

void update_replay_transport(GameSession& session, std::chrono::steady_clock::time_point now);
// Ignored unless a replay is playing.
void transport_command(GameSession& session, TransportCommand command, std::chrono::steady_clock::time_point now);
// The port menu's speed row: the replay rate during a replay, else practice slow motion (which
// stops score and replay saving for the session). A ratio outside the tables changes nothing.
void apply_speed_choice(GameSession& session, std::uint32_t num, std::uint32_t den, UiLanguage lang,
                        std::chrono::steady_clock::time_point now);
std::optional<TransportCommand> transport_button_at(const GameSession& session, float x, float y);

std::string replay_transport_label(std::uint64_t rate_index, bool paused, UiLanguage lang);
std::string replay_rate_text(UiLanguage lang, std::uint32_t num, std::uint32_t den);
// The transport label the toasts show now, or none.
std::optional<std::string> shown_transport_label(const GameSession& session, UiLanguage lang,
                                                 std::chrono::steady_clock::time_point now);

}  // namespace yvex
