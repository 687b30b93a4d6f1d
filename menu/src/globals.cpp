/*
 * Turns the window and game rectangles into panel, band and overlay positions for the card and
 * settings screens, and binds the style and colour values those screens share. Each layout
 * function derives common terms first, places its panels according to the frame mode, then passes
 * the result through sane_layout. Lengths are therefore finite and not negative when callers see
 * them. The colour bindings form a chain from the window adapter's scheme through the dark flag to
 * the brushes.
 */
#include "yvex_menu/globals.hpp"

#include <algorithm>
#include <cmath>

#include "yvex_menu/menu_shared.hpp"

namespace yvex::menu {

namespace {

float sane(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

// Here s is the scale against a 640 wide game area, so a 1280 wide game gives 2; right and bottom
// are the window edges less their insets.
struct FrameTerms {
  float s, game_right, right, bottom;
};

FrameTerms frame_terms(const MenuFrameLayout& f) {
  return {f.game_width / 640.0f, f.game_x + f.game_width, f.window_width - f.inset_right,
          f.window_height - f.inset_bottom};
}

}  // namespace

CardLayout card_layout(const MenuFrameLayout& f) {
  const FrameTerms t = frame_terms(f);
  CardLayout c;
  c.mode = f.mode;
  c.bottom = t.bottom;
  c.game_height = f.game_height;
  c.game_x = f.game_x;
  c.game_right = t.game_right;
  c.game_y = f.game_y;
  switch (f.mode) {
    case 1:
      // The panel stops growing at 396. With s at 1 it is 336 wide and starts at game_x + 49; with
      // s at 2 the first term is 720, so the cap applies and it starts at game_x + 236.
      c.panel_width = std::min(384 * t.s - 48, 396.0f);
      c.panel_x = f.game_x + 217 * t.s - c.panel_width / 2;
      c.band_left = c.panel_x - 24;
      c.band_right = c.panel_x + c.panel_width + 16;
      c.overlay_limit = f.game_y + 360 * t.s;
      c.overlay_hints_y = f.game_y + 336 * t.s + 12;
      c.playfield_height = 448 * t.s;
      c.playfield_width = 384 * t.s;
      c.playfield_x = f.game_x + 32 * t.s;
      c.playfield_y = f.game_y + 16 * t.s;
      c.overlay_list_height = 356 * t.s - 40;
      c.overlay_box_width = c.panel_width + 120;
      c.overlay_box_x = c.panel_x - 64;
      c.overlay_top = c.playfield_y + 40;
      c.top = f.game_y + 80;
      break;
    case 2:
      c.band_left = f.inset_left;
      c.band_right = f.game_x - 6;
      c.right_band_left = t.game_right + 6;
      c.right_band_right = f.window_width;
      c.right_panel_x = t.game_right + 20;
      // The right panel keeps 20 clear of both the game and the inset edge. Its x must be set
      // first because the width is measured from it.
      c.right_panel_width = t.right - 20 - c.right_panel_x;
      c.top = f.inset_top;
      c.panel_x = f.inset_left + 20;
      c.panel_width = f.game_x - 36 - c.panel_x;
      break;
    default:
      c.band_left = t.game_right + 6;
      c.band_right = f.window_width;
      c.top = f.inset_top;
      c.panel_x = t.game_right + 44;
      // With game_right 900 and right 1280 the panel starts at 944 and is 292 wide, 44 in from
      // either side.
      c.panel_width = t.right - 44 - c.panel_x;
      break;
  }
  // Narrow windows can make the subtractions above negative. In mode 2, game_x 40 with no inset
  // gives a panel width of -16, which becomes 0 here.
  return sane_layout(c);
}

SettingsLayout settings_layout(const MenuFrameLayout& f) {
  const FrameTerms t = frame_terms(f);
  SettingsLayout l;
  l.bottom = t.bottom;
  l.game_x = f.game_x;
  l.left_margin = f.inset_left + 20;
  l.side_width = f.game_x - 36 - l.left_margin;
  l.top = f.inset_top;
  switch (f.mode) {
    case 1:
      // The second bound guarantees room for content: at panel_x = right - 534 the content width
      // is 534 - 28 - 36 = 470, and a smaller panel_x only widens it.
      l.panel_x = std::min(f.game_x + 360 * t.s, t.right - 534);
      l.content_width = t.right - 28 - l.panel_x - 36;
      l.content_x = l.panel_x + 36;
      break;
    case 2:
      l.panel_x = f.game_x + 416 * t.s;
      // The content ends at whichever limit lies further left; window_width - 64 decides while the
      // right inset is below 48.
      l.content_width = std::min(t.right - 16, f.window_width - 64) - l.panel_x - 48;
      l.content_x = l.panel_x + 48;
      break;
    default:
      l.panel_x = f.game_x + 421.33f * t.s;
      l.content_width = t.right - 44 - l.panel_x - 52;
      l.content_x = l.panel_x + 52;
      break;
  }
  return sane_layout(l);
}

CardLayout sane_layout(CardLayout c) {
  // A new length field must be added to this list, or it skips the clean-up.
  for (float* v : {&c.band_left, &c.band_right, &c.bottom, &c.overlay_limit, &c.game_height, &c.game_x,
                   &c.game_right, &c.game_y, &c.overlay_hints_y, &c.playfield_height, &c.playfield_width,
                   &c.playfield_x, &c.playfield_y, &c.right_band_left, &c.right_band_right, &c.right_panel_width,
                   &c.right_panel_x, &c.overlay_list_height, &c.overlay_box_width, &c.overlay_box_x,
                   &c.overlay_top, &c.top, &c.panel_width, &c.panel_x}) {
    *v = sane(*v);
  }
  return c;
}

SettingsLayout sane_layout(SettingsLayout l) {
  for (float* v : {&l.bottom, &l.panel_x, &l.side_width, &l.game_x, &l.left_margin, &l.top, &l.content_width,
                   &l.content_x}) {
    *v = sane(*v);
  }
  return l;
}

void MenuStyle::install_bindings() {
  show_focus.bind([this] { return !hide_focus.get(); });
  // Deliberately unscaled while small: the small metrics keep a fixed 40 px target.
  target_size.bind([this] { return large_metrics.get() ? ui_scale.get() * 48.0f : 40.0f; });
}

void MenuMetrics::install_bindings() {
  // The shared state is held weakly, so it is locked for the read. A missing state, window or
  // adapter gives 0, which the dark binding treats as light.
  color_scheme.bind([this]() -> std::uint8_t {
    auto s = shared.lock();
    Window* w = s ? s->window_if_exists() : nullptr;
    if (w == nullptr || w->adapter() == nullptr) return 0;
    switch (w->adapter()->color_scheme()) {
      case ColorScheme::Dark: return 1;
      case ColorScheme::Light: return 2;
      case ColorScheme::Unknown: return 0;
    }
    return 0;
  });
  dark.bind([this] { return color_scheme.get() == 1; });
  background.bind([this] { return solid(rgb(dark.get() ? kDarkBackground : kLightBackground)); });
  foreground.bind([this] { return solid(dark.get() ? rgb(kDarkForeground) : argb(kLightForeground)); });
}

// Nothing is current or hovered at first, unlike the settings screen, which starts on row 0.
void CardScreenState::apply_initial_values() {
  current_row.set(-1);
  hovered_row.set(-1);
  hovered_answer.set(-1);
}

void SettingsScreenState::apply_initial_values() {
  current_row.set(0);
  help_row.set(-1);
  hovered_row.set(-1);
}

}  // namespace yvex::menu
