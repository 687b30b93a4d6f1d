/*
 * Supplies the default touch layouts for both screen orientations and writes layouts as settings
 * text. The left-handed default is the right-handed one mirrored, and a layout equal to the
 * default of its side is written as empty text.
 */
#include "yvex_app/input/touch.hpp"

#include <charconv>
#include <cmath>

#include "yvex_app/settings/settings.hpp"

namespace yvex {
namespace {

TouchControl ctl(TouchControlKind kind, float x, float y, float w, float h) {
  return TouchControl{x, y, w, h, 1.0f, kind, true};
}

}  // namespace

TouchLayout default_touch_layout() {
  using K = TouchControlKind;
  TouchLayout out;
  // Positions are fractions of the screen area. Move also has its width and height as fractions,
  // while the other controls give a size in millimetres.
  out.landscape = {
      ctl(K::Move, 0.3f, 0.5f, 0.6f, 1.0f),   ctl(K::Stick, 0.1f, 0.7f, 24, 24),
      ctl(K::Shot, 0.935f, 0.75f, 15, 15),    ctl(K::Bomb, 0.94f, 0.47f, 11, 11),
      ctl(K::Focus, 0.835f, 0.9f, 12, 12),    ctl(K::Auto, 0.85f, 0.57f, 8, 8),
      ctl(K::Skip, 0.85f, 0.09f, 8, 8),       ctl(K::Pause, 0.95f, 0.09f, 8, 8),
      ctl(K::Menu, 0.04f, 0.09f, 8, 8),
  };
  out.portrait = {
      ctl(K::Move, 0.275f, 0.835f, 0.55f, 0.33f), ctl(K::Stick, 0.22f, 0.85f, 24, 24),
      ctl(K::Shot, 0.84f, 0.85f, 15, 15),         ctl(K::Bomb, 0.84f, 0.7f, 11, 11),
      ctl(K::Focus, 0.62f, 0.93f, 12, 12),        ctl(K::Auto, 0.62f, 0.78f, 8, 8),
      ctl(K::Skip, 0.72f, 0.06f, 8, 8),           ctl(K::Pause, 0.9f, 0.06f, 8, 8),
      ctl(K::Menu, 0.08f, 0.06f, 8, 8),
  };
  return out;
}

void mirror_layout(TouchLayout& layout) {
  for (auto* list : {&layout.landscape, &layout.portrait}) {
    // Rounding to four decimals removes float noise, so a mirrored x has short text: 0.935 becomes
    // 0.065.
    for (auto& c : *list) c.x = std::round((1.0f - c.x) * 10000.0f) / 10000.0f;
  }
}

TouchLayout side_default_layout(bool left) {
  TouchLayout out = default_touch_layout();
  if (left) mirror_layout(out);
  return out;
}

std::string shortest_f32_text(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string touch_control_text(std::span<const TouchControl> controls) {
  std::string out;
  for (const auto& c : controls) {
    if (!out.empty()) out += ';';
    const auto kind = static_cast<std::size_t>(c.kind);
    // A kind outside the nine names is written as "move", which keeps the index inside the table.
    // Shot's default gives its name followed by ",0.935,0.75,15,15,1,1".
    out += kind < 9 ? kTouchControlNames[kind] : std::string_view("move");
    for (float v : {c.x, c.y, c.w, c.h, c.opacity}) {
      out += ',';
      out += shortest_f32_text(v);
    }
    out += c.visible ? ",1" : ",0";
  }
  return out;
}

std::string touch_layout_text(const TouchLayout& layout, bool left) {
  if (touch_layout_eq(layout, side_default_layout(left))) return {};
  return "L:" + touch_control_text(layout.landscape) + "|P:" + touch_control_text(layout.portrait);
}

}  // namespace yvex
