#pragma once
// What the port HUD shows over a running game, computed once per redraw: the replay transport
// bar and its label, the now-playing and save-failure toasts and the input display. The answer
// tells the idle game whether anything visible changed, so that it repaints only then.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/input/transport.hpp"

namespace yvex {

struct GameSession;

inline constexpr std::uint8_t kInputDisplayOff = 255;

struct PortHudView {
  std::optional<std::string> label;
  std::optional<std::string> save_failure;
  bool save_failure_notice = false;  // the slot holds news, not a failure: the notice style
  std::optional<std::string> now_playing;
  std::optional<TransportButtons> buttons;
  float input_opacity = 0;
  std::uint16_t input_keys = 0;
  std::uint8_t input_corner = kInputDisplayOff;
  bool paused = false;
  std::array<float, 4> area{};  // usable rectangle: x, y, width, height (not compared)
  UiLanguage language = UiLanguage::English;
};

// Everything but the area, texts byte for byte and floats by value.
bool same_hud_content(const PortHudView& a, const PortHudView& b);
// Nothing to paint: no texts, no buttons, input display off.
bool hud_is_empty(const PortHudView& view);

// The window as the HUD needs it: inner size in pixels, scale factor, safe-area insets
// (left, top, right, bottom).
struct HudWindow {
  std::uint32_t width = 0, height = 0;
  float scale = 1;
  std::array<std::uint32_t, 4> safe_area{};
};

// The rectangle inside the safe-area insets (x, y, width, height), at least 1 × 1.
std::array<float, 4> hud_usable_area(const HudWindow& window);

// Four 44-pixel squares (times the scale) 52 apart, the 200-wide bar centred on the usable width,
// 8 below its top: Slower, TogglePause, Step, Faster.
TransportButtons layout_transport_bar(const HudWindow& window);

// Builds the view into `stored` when it differs (answering true); keeps the session's toasts.
bool update_toasts(GameSession& session, PortHudView& stored, const HudWindow& window, UiLanguage lang,
                   std::chrono::steady_clock::time_point now);

}  // namespace yvex
