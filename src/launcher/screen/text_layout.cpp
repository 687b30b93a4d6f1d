/*
 * Fits text into limited space: balanced line widths, shortened paths, key hints and button
 * labels. Most of it works by measuring a candidate and then narrowing, shortening or stopping, so
 * the measured size and font must match those used for painting.
 */
#include <imgui.h>

#include <cmath>

#include <fmt/format.h>

#include <yvex/text.hpp>

#include <yvex_ui/wrap.hpp>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/launcher/screen.hpp"

namespace yvex {

// Returns a width, not a font size: about the narrowest at which the text keeps the line count it
// has at full width. Twelve halvings of the range from 0.4w to w leave under 0.1 for w = 532. hi
// is always a width known to keep the count, hence it is the one returned. A single line gets the
// full width back.
float fit_text_size(std::string_view text, float size, GuiFamily family, float width) {
  const float w = std::max(width, 10.0f);
  const std::uint32_t rows = measure_text(text, size, family, w).lines;
  if (rows < 2) return w;
  float lo = 0.4f * w, hi = w;
  for (int i = 0; i < 12; ++i) {
    const float mid = (lo + hi) * 0.5f;
    if (measure_text(text, size, family, mid).lines > rows) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::ceil(hi);
}

std::string shorten_path(std::string_view path, float max_width, const std::function<float(std::string_view)>& width_of) {
  // Backslashes are used only when the path has no forward slash at all.
  const bool back = path.find('\\') != std::string_view::npos && path.find('/') == std::string_view::npos;
  const std::string_view sep = back ? "\\" : "/";
  std::string_view rest = path;
  while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '/' || rest[i] == '\\') {
      parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  const std::size_t n = rest.empty() ? 0 : parts.size();
  std::vector<std::string> candidates;
  // Candidates run from longest to shortest. "/srv/games/data/pack" has an empty first part, which
  // keeps the leading slash: "/srv/…/pack", "/…/pack", "…/pack". From four parts on, the whole
  // path is not among them.
  if (n >= 4) {
    candidates.push_back(fmt::format("{0}{1}{2}{1}…{1}{3}", parts[0], sep, parts[1], parts.back()));
    candidates.push_back(fmt::format("{0}{1}…{1}{2}", parts[0], sep, parts.back()));
    candidates.push_back(fmt::format("…{0}{1}", sep, parts.back()));
  } else if (n == 3) {
    candidates.emplace_back(rest);
    candidates.push_back(fmt::format("{0}{1}…{1}{2}", parts[0], sep, parts.back()));
    candidates.push_back(fmt::format("…{0}{1}", sep, parts.back()));
  } else if (n == 2) {
    candidates.emplace_back(rest);
    candidates.push_back(fmt::format("…{0}{1}", sep, parts.back()));
  } else {
    candidates.emplace_back(rest);
  }
  for (const auto& c : candidates) {
    if (width_of(c) <= max_width) return c;
  }
  std::string tail(n == 0 ? std::string_view{} : parts.back());
  // Last resort: the final name loses a character at a time, with UTF-8 continuation bytes going
  // together with their lead byte. If nothing fits, "…/…" is returned even when wider than
  // max_width.
  while (!tail.empty()) {
    if (width_of(fmt::format("…{}{}…", sep, tail)) <= max_width) break;
    // Drop the last whole character.
    std::size_t cut = tail.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(tail[cut]) & 0xC0) == 0x80) --cut;
    tail.resize(cut);
  }
  return fmt::format("…{}{}…", sep, tail);
}

std::string shorten_path(std::string_view path, float max_width) {
  return shorten_path(path, max_width,
                      [](std::string_view t) { return measure_text(t, 14, GuiFamily::Proportional).width; });
}

// ---- painting ----

float paint_hint_row(ImDrawList& painter, float x, float y, std::span<const LauncherKeyHint> hints, float max_width) {
  constexpr float kSize = 14, kGap = 18.2f;
  float used = 0;
  for (const auto& hint : hints) {
    const float at = used > 0 ? used + kGap : 0;
    // Stops at the first hint that doesn't fit, without trying later ones. With widths 60 and 70
    // and a maximum of 140, the second would end at 148.2, so 60 is returned.
    if (at + key_hint_width(hint.cap, hint.label, kSize) > max_width) break;
    used = at + paint_key_hint(painter, x + at, y, hint.cap, hint.label, kSize);
  }
  return used;
}

void paint_separator(ImDrawList& painter, float x0, float x1, float y) {
  const float px = pixel_size();
  // Snaps to the middle of a pixel row, for a sharp line: y = 10.3 with px = 0.5 gives 10.25.
  const float at = std::floor(y / px) * px + 0.5f * px;
  painter.AddLine(ImVec2(x0, at), ImVec2(x1, at), theme_colour(palette::kRule), px);
}

void target_label(ImDrawList& painter, const ScreenRect& r, std::string_view text, float size, GuiFamily family,
                  ThemeColour colour, bool thick) {
  const float wrap = std::max(r.width(), 10.0f);
  std::string laid = fix_ellipsis(text);
  if (GuiText* t = current_gui_text()) {
    GuiTextMeasure measure(*t);
    laid = yvex_ui::wrap_ui_text(measure, std::move(laid), {"", size}, {}, wrap).text;
  }
  // Measured after wrapping, so a label of several lines is centred in the row as a block.
  const PaintedText m = measure_text(laid, size, family, wrap);
  paint_text_outlined(painter, laid, r.x0, (r.y0 + r.y1 - m.height) / 2, size, family, colour, thick, wrap);
}

}  // namespace yvex
