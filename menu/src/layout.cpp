/*
 * Solves one-dimensional layout: it places cells along or across an axis and combines their limits
 * into the limits of the whole. Every input cell passes through sanitize first, so the arithmetic
 * can rely on min ≤ preferred ≤ max and a stretch that is not negative. Sums run in double and are
 * brought back into float range at the end.
 */
#include "yvex_menu/layout.hpp"

#include <algorithm>
#include <cmath>

namespace yvex::menu {

namespace {

// NaN becomes 0 and positive infinity stays unlimited, but a finite sum too large for float stops
// at the largest finite value, so it is not mistaken for having no maximum.
float clamp_sum(double v) {
  if (std::isnan(v)) return 0;
  if (v > kLargestFloat) return std::isinf(v) ? kNoMaximum : kLargestFloat;
  if (v < -kLargestFloat) return -kLargestFloat;
  return static_cast<float>(v);
}

// Sums of lengths never go below 0 (negative spacing or padding can only eat what is there).
float clamp_length_sum(double v) { return std::max(0.0f, clamp_sum(v)); }

}  // namespace

float sane_length(float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; }

// The order matters: min is settled first, max is raised to it, then preferred is clamped between
// them. Min 10, max 5 and preferred 30 give 10 for all three. A NaN maximum means unlimited.
LayoutInfo sanitize(LayoutInfo info) {
  LayoutInfo o;
  o.min = sane_length(info.min);
  o.max = (std::isnan(info.max) || info.max == kNoMaximum) ? kNoMaximum : sane_length(info.max);
  o.max = std::max(o.max, o.min);
  o.preferred = std::clamp(sane_length(info.preferred), o.min, o.max);
  o.stretch = (std::isnan(info.stretch) || info.stretch < 0) ? 0.0f : std::min(info.stretch, kLargestFloat);
  return o;
}

// Cells start at their preferred sizes, then shrink or grow to meet the length. If even the minima
// do not fit, the cells run past the end.
std::vector<Span1> solve_along(std::span<const LayoutInfo> in, float length, float spacing, Align align) {
  const std::size_t n = in.size();
  std::vector<Span1> out(n);
  if (n == 0) return out;
  length = sane_length(length);
  spacing = std::isfinite(spacing) ? spacing : 0.0f;
  std::vector<LayoutInfo> cells(n);
  std::vector<double> size(n);
  double pref_run = spacing * static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    cells[i] = sanitize(in[i]);
    size[i] = cells[i].preferred;
    pref_run += size[i];
  }
  double leftover = length - pref_run;
  if (leftover < 0) {
    // Shrink towards the minima, each by its share of the room it has.
    double room = 0;
    for (std::size_t i = 0; i < n; ++i) room += size[i] - cells[i].min;
    double take = std::min(-leftover, room);
    if (room > 0) {
      // Preferred 60 and 40 with minima of 30, no spacing and length 80 are 20 over. Their room is
      // 30 and 10, so they lose 15 and 5 and end at 45 and 35.
      for (std::size_t i = 0; i < n; ++i) size[i] -= take * ((size[i] - cells[i].min) / room);
    }
    leftover = 0;
  } else if (align == Align::Stretch) {
    // Hand out by stretch, again while some cells reach their maximum and space stays.
    for (std::size_t round = 0; round <= n && leftover > 1e-6; ++round) {
      double weights = 0;
      std::size_t growing = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (size[i] < cells[i].max) {
          weights += cells[i].stretch;
          ++growing;
        }
      }
      if (growing == 0) break;
      // When no growing cell has stretch, they share equally. Cells without stretch therefore
      // still grow once the stretching ones are full.
      const bool equal = weights <= 0;
      double given = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (size[i] >= cells[i].max) continue;
        double share = equal ? leftover / static_cast<double>(growing) : leftover * (cells[i].stretch / weights);
        double grown = std::min<double>(size[i] + share, cells[i].max);
        given += grown - size[i];
        size[i] = grown;
      }
      leftover -= given;
      if (given <= 0) break;
    }
    leftover = std::max(0.0, leftover);
  }
  double pos = 0, gap = spacing;
  if (align == Align::End) pos = leftover;
  if (align == Align::Center) pos = leftover / 2;
  // Three cells with spacing 4 and 20 left over get gaps of 14; a single cell stays at the start.
  if (align == Align::SpaceBetween && n > 1) gap = spacing + leftover / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = {clamp_sum(pos), clamp_length_sum(size[i])};
    pos += size[i] + gap;
  }
  return out;
}

// The cell fills the length within its limits, and alignment matters only if its maximum leaves a
// rest: length 100, maximum 60 and Center give position 20. A minimum above the length overflows
// from 0.
Span1 solve_across(const LayoutInfo& in, float length, Align align) {
  LayoutInfo c = sanitize(in);
  length = sane_length(length);
  float size = std::clamp(length, c.min, c.max);
  float rest = std::max(0.0f, length - size);
  float pos = align == Align::End ? rest : align == Align::Center ? rest / 2 : 0.0f;
  return {pos, size};
}

// Limits add up along the axis, with gaps between cells and padding once. Two cells of 30, spacing
// 8 and padding of 4 at either end give 76.
LayoutInfo combine_along(std::span<const LayoutInfo> cells, float spacing, float lead, float trail) {
  spacing = std::isfinite(spacing) ? spacing : 0.0f;
  double pad = (std::isfinite(lead) ? lead : 0.0) + (std::isfinite(trail) ? trail : 0.0);
  LayoutInfo o;
  if (cells.empty()) {
    o.min = o.preferred = o.max = clamp_length_sum(pad);
    o.stretch = 0;
    return sanitize(o);
  }
  double gaps = spacing * static_cast<double>(cells.size() - 1) + pad;
  double mn = gaps, pref = gaps, mx = gaps, st = 0;
  for (const auto& raw : cells) {
    LayoutInfo c = sanitize(raw);
    mn += c.min;
    pref += c.preferred;
    mx += c.max;
    st += c.stretch;
  }
  o.min = clamp_length_sum(mn);
  o.preferred = clamp_length_sum(pref);
  // One unlimited cell makes the whole unlimited.
  o.max = std::isinf(mx) ? kNoMaximum : clamp_length_sum(mx);
  o.stretch = std::min<double>(st, kLargestFloat);
  return sanitize(o);
}

// Across the axis the cells share one length, so the largest minimum and the smallest maximum and
// stretch apply.
LayoutInfo combine_across(std::span<const LayoutInfo> cells, float lead, float trail) {
  double pad = (std::isfinite(lead) ? lead : 0.0) + (std::isfinite(trail) ? trail : 0.0);
  LayoutInfo o;
  if (cells.empty()) {
    o.min = o.preferred = clamp_length_sum(pad);
    o.max = kNoMaximum;
    // No cells means no constraint: any length fits and stretch is at its highest.
    o.stretch = kLargestFloat;
    return o;
  }
  float mn = 0, mx = kNoMaximum, pref = 0, st = kLargestFloat;
  for (const auto& raw : cells) {
    LayoutInfo c = sanitize(raw);
    mn = std::max(mn, c.min);
    mx = std::min(mx, c.max);
    pref = std::max(pref, c.preferred);
    st = std::min(st, c.stretch);
  }
  // The minimum wins a conflict: minima 10 and 40 with a maximum of 30 give 40 for both. The clamp
  // below also needs this order.
  mx = std::max(mx, mn);
  pref = std::clamp(pref, mn, mx);
  o.min = clamp_length_sum(mn + pad);
  o.preferred = clamp_length_sum(pref + pad);
  o.max = std::isinf(mx) ? kNoMaximum : clamp_length_sum(mx + pad);
  o.stretch = st;
  return sanitize(o);
}

}  // namespace yvex::menu
