/*
 * Decides where the frozen game picture goes and what form the menu takes for a given window.
 * compute_menu_layout cuts the insets off the window, tries side panels (touch) and then a right
 * panel on landscape areas, and falls back to an overlay on the picture. A panel is taken only if
 * the picture keeps at least 80% of its best size, and its width is added to the insets before
 * place_picture runs.
 */
#include "yvex_app/portmenu/menu_layout.hpp"

#include <algorithm>
#include <cmath>

#include <yvex/numeric.hpp>

namespace yvex {
namespace {

struct Area {
  std::uint32_t left = 0, top = 0;
  double width = 1, height = 1;
};

std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

// Never gives an empty area: with w = 100 and l = 150, left becomes 99 and width 1.
Area usable_area(std::uint32_t w, std::uint32_t h, std::uint32_t l, std::uint32_t t, std::uint32_t r, std::uint32_t b) {
  Area a;
  a.left = std::min(l, saturating_sub(w, 1));
  a.top = std::min(t, saturating_sub(h, 1));
  a.width = std::max<std::uint32_t>(saturating_sub(saturating_sub(w, a.left), r), 1);
  a.height = std::max<std::uint32_t>(saturating_sub(saturating_sub(h, a.top), b), 1);
  return a;
}

// Centres a 640x480 picture. For 1500x1000 the scale is 2.083; integer_scale makes it 2, so
// 1280x960 at offset 110, 20. Below 1 it is not rounded down, as that would give 0.
void place_picture(MenuLayout& out, const Area& area, bool integer_scale) {
  const double g = std::min(area.width / 640, area.height / 480);
  const double scale = integer_scale && g >= 1 ? std::floor(g) : g;
  const double pw = std::round(640 * scale), ph = std::round(480 * scale);
  out.game_width = static_cast<float>(pw);
  out.game_height = static_cast<float>(ph);
  out.game_x = static_cast<float>(area.left + std::floor((area.width - pw) / 2));
  out.game_y = static_cast<float>(area.top + std::floor((area.height - ph) / 2));
}

}  // namespace

MenuLayout compute_menu_layout(std::uint32_t w, std::uint32_t h, const std::array<std::uint32_t, 4>& insets,
                               float scale_factor, bool integer_scale, bool touch) {
  MenuLayout out;
  // A zero, negative or non-finite scale counts as 1, since later steps divide by it.
  const double s = scale_factor > 0 && std::isfinite(scale_factor) ? scale_factor : 1.0;
  out.window_scale = static_cast<float>(s);
  out.touch = touch;
  out.insets = insets;
  auto [l, t, r, b] = insets;
  const Area area = usable_area(w, h, l, t, r, b);
  const double aw = area.width, ah = area.height;
  const double fit = std::min(aw / 640, ah / 480);
  const double base = touch ? s / 2.5 : 0.6 * s;
  const double ppp = touch ? std::max({s, fit, 0.5}) : std::max(std::min(s * std::clamp(fit / (1.75 * s), 1.0, 1.5), fit), 0.5);
  out.pixels_per_point = static_cast<float>(ppp);
  const double m = std::max(fit / 2.25, base);
  if (aw > ah) {
    if (touch) {
      const double p = 420 * m;
      if (std::min((aw - 2 * p) / 640, ah / 480) >= 0.8 * fit) {
        // If the bars beside a full-size picture already hold a panel, nothing is added to the
        // insets: for 2000x900 at m = 0.833 each bar is 400 and a panel needs 350.
        const double free = (aw - 640 * fit) / 2;
        const std::uint32_t o = free >= p ? 0 : saturate_cast<std::uint32_t>(std::ceil(p));
        const std::uint32_t lo = saturating_add(l, o), ro = saturating_add(r, o);
        out.insets = {lo, t, ro, b};
        place_picture(out, usable_area(w, h, lo, t, ro, b), integer_scale);
        out.menu_scale = static_cast<float>(m);
        out.kind = LayoutKind::SidePanels;
        return out;
      }
    }
    const double g2 = std::min((aw - 480 * m) / 640, ah / 480);
    if (aw - 480 * m > 0 && ah / m >= 600 && g2 >= 0.8 * fit) {
      const double panel = std::floor(std::max(aw - std::floor(640 * g2), 480 * m));
      const std::uint32_t right = saturating_add(r, saturate_cast<std::uint32_t>(panel));
      out.insets = {l, t, right, b};
      place_picture(out, usable_area(w, h, l, t, right, b), integer_scale);
      out.menu_scale = static_cast<float>(std::max(g2 / 2.25, base));
      out.kind = LayoutKind::RightPanel;
      return out;
    }
  }
  place_picture(out, area, integer_scale);
  out.menu_scale = static_cast<float>(std::max(0.5 * fit, base));
  out.kind = LayoutKind::Overlay;
  return out;
}

float menu_zoom(const MenuLayout& layout) {
  const float z = layout.menu_scale / layout.window_scale;
  return z > 0 && std::isfinite(z) ? z : 1.0f;
}

}  // namespace yvex
