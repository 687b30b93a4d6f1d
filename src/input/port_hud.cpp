/*
 * Builds the heads-up display view for a game session and tells the caller whether it changed.
 * update_toasts makes a fresh PortHudView from the session, the window and the time, compares it
 * with the stored one and replaces that only on a difference. On the way it starts and expires the
 * toasts kept in the session and refreshes the session's transport buttons, so it changes state
 * even when it returns false.
 */
#include "yvex_app/input/port_hud.hpp"

#include <algorithm>

#include "yvex/file.hpp"
#include "yvex_app/shell/game_view.hpp"
#include "yvex_app/shell/session_start.hpp"

namespace yvex {
namespace {

bool same_button(const TransportButton& a, const TransportButton& b) {
  return a.command == b.command && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool same_buttons(const std::optional<TransportButtons>& a, const std::optional<TransportButtons>& b) {
  // With either side missing, the two are equal only if both are missing; past this line both can
  // be dereferenced.
  if (!a || !b) return !a && !b;
  return std::equal(a->begin(), a->end(), b->begin(), same_button);
}

void now_playing_toast(GameSession& s, UiLanguage lang, std::chrono::steady_clock::time_point now) {
  const bool on = s.session_config.now_playing;
  std::optional<std::string> key;
  if (s.now_playing_slot) {
    // Only tries the lock, so a busy slot cannot stall this call; the text then stays there for a
    // later one. The exchange empties the slot even when the setting is off, so switching it on
    // later does not announce an old track.
    std::unique_lock lock(s.now_playing_slot->mutex, std::try_to_lock);
    if (lock.owns_lock()) key = std::exchange(s.now_playing_slot->text, std::nullopt);
  }
  if (key && on) {
    for (const auto& t : s.music_titles) {
      if (t.stem == *key && !t.title.empty()) {
        s.now_playing_toast = Toast{fill_placeholder(tr(lang, "now_playing"), "title", t.title), now + std::chrono::seconds(4)};
        break;
      }
    }
  }
  // Drops the toast when its time is up and also at once when the setting is turned off.
  if (s.now_playing_toast && !(now < s.now_playing_toast->until && on)) s.now_playing_toast.reset();
}

void save_failure_toast(GameSession& s, UiLanguage lang, std::chrono::steady_clock::time_point now) {
  // A pending failure is taken only when no toast is still running, so a new failure does not cut
  // short the one on display.
  if (!s.save_failure_toast || now >= s.save_failure_toast->until) {
    if (auto f = take_save_failure()) {
      const std::string text = fill_placeholder(fill_placeholder(tr(lang, "save_failed"), "name", f->name), "err", f->error);
      s.save_failure_toast = Toast{text, now + std::chrono::seconds(5)};
    }
  }
  if (s.save_failure_toast && now >= s.save_failure_toast->until) s.save_failure_toast.reset();
}

}  // namespace

bool same_hud_content(const PortHudView& a, const PortHudView& b) {
  return a.paused == b.paused && a.label == b.label && same_buttons(a.buttons, b.buttons) &&
         a.save_failure == b.save_failure && a.save_failure_notice == b.save_failure_notice && a.now_playing == b.now_playing && a.input_corner == b.input_corner &&
         a.input_keys == b.input_keys && a.input_opacity == b.input_opacity && a.language == b.language;
}

bool hud_is_empty(const PortHudView& v) {
  return !v.label && !v.save_failure && !v.now_playing && !v.buttons && v.input_corner == kInputDisplayOff;
}

std::array<float, 4> hud_usable_area(const HudWindow& w) {
  // Limits the left and top insets to the last pixel, so the area starts inside the window. With
  // width 640 and a left inset of 700, l is 639 and the usable width is 1.
  const std::uint32_t l = w.width == 0 ? 0 : std::min(w.safe_area[0], w.width - 1);
  const std::uint32_t t = w.height == 0 ? 0 : std::min(w.safe_area[1], w.height - 1);
  const auto side = [](std::uint32_t total, std::uint32_t a, std::uint32_t b) {
    // Adds in 64 bits because two large 32-bit insets could wrap around and look small.
    const std::uint64_t used = std::uint64_t{a} + b;
    return total > used ? static_cast<float>(total - used) : 1.0f;
  };
  return {static_cast<float>(l), static_cast<float>(t), side(w.width, l, w.safe_area[2]),
          side(w.height, t, w.safe_area[3])};
}

TransportButtons layout_transport_bar(const HudWindow& w) {
  const auto area = hud_usable_area(w);
  const float s = w.scale;
  // The 200 is the bar's full width: three pitches of 52 plus one button of 44. In an area 1000
  // wide at scale 1 starting at 0, the buttons begin at 400, 452, 504 and 556.
  const float left = area[0] + (area[2] - 200 * s) / 2;
  const float top = area[1] + 8 * s;
  constexpr TransportCommand kOrder[4] = {TransportCommand::Slower, TransportCommand::TogglePause,
                                          TransportCommand::Step, TransportCommand::Faster};
  TransportButtons out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = {kOrder[i], left + static_cast<float>(i) * 52 * s, top, 44 * s, 44 * s};
  return out;
}

bool update_toasts(GameSession& s, PortHudView& stored, const HudWindow& window, UiLanguage lang,
                   std::chrono::steady_clock::time_point now) {
  PortHudView v;
  v.language = lang;
  v.paused = s.replay_active && s.transport_paused;
  s.transport_buttons = s.replay_active ? std::optional(layout_transport_bar(window)) : std::nullopt;
  v.buttons = s.transport_buttons;
  if (auto label = shown_transport_label(s, lang, now)) v.label = std::move(*label);
  now_playing_toast(s, lang, now);
  if (s.session_config.input_display) {
    const auto& st = s.world.state;
    v.input_corner = *s.session_config.input_display;
    v.input_opacity = s.session_config.input_display_opacity;
    v.input_keys = static_cast<std::uint16_t>(view_of(s.world).scene == 2 ? st.play_keys : st.input.held_keys);
  }
  save_failure_toast(s, lang, now);
  if (s.now_playing_toast) v.now_playing = s.now_playing_toast->text;
  if (s.save_failure_toast) {
    v.save_failure = s.save_failure_toast->text;
    v.save_failure_notice = s.save_failure_toast->notice;
  }
  // The area goes into the stored view before the comparison, which ignores it. A changed area
  // alone therefore returns false but is still kept.
  stored.area = v.area = hud_usable_area(window);
  if (same_hud_content(v, stored)) return false;
  stored = std::move(v);
  return true;
}

}  // namespace yvex
