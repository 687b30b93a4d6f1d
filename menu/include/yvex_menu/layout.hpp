#pragma once
// The box solver of the declarative menu: one rule for every horizontal and vertical box.
//
// Layout info of a cell along one axis: minimum, preferred, maximum and stretch. The rule:
//  1. Each info is made consistent first: lengths that are NaN or infinite count as 0 (a maximum
//     of +infinity means "no maximum"; NaN there too), negatives as 0, a maximum below the minimum
//     is raised to it, the preferred length is clamped into [minimum, maximum], a stretch that is
//     NaN or negative is 0.
//  2. Along the axis each cell starts at its preferred length. Space left over (the box length
//     minus padding, the preferred lengths and the spacings) is handed out only under stretch
//     alignment: in proportion to the stretches among cells still below their maximum, again
//     and again until it is spent or every cell is at its maximum; when every stretch is 0,
//     in equal shares among the cells that can still grow. What stays over is left at the end.
//  3. Other alignments keep the preferred lengths and place the run at the start, the end or
//     the centre; space-between spreads the leftover into the gaps (a single cell stays at the
//     start).
//  4. A box shorter than the preferred run shrinks the cells towards their minima, each in
//     proportion to its room (preferred − minimum), never below it; when even the minima do not
//     fit, the cells stay at their minima and overflow the box's end.
//  5. Across the axis each cell takes the box's inner length clamped into its [minimum, maximum],
//     aligned at the start, the end or the centre when it stays shorter.
//  6. A box's own info: along the axis the cells' infos summed with the spacings and padding (an
//     empty box has maximum 0), stretches summed; across it merged (largest minimum, smallest
//     maximum raised to that minimum, largest preferred clamped, smallest stretch; an empty box
//     has stretch = the largest float) plus padding. Sums stop at the largest float: never NaN.
//
// A text's own info (see text.hpp): horizontally minimum = its minimum width by mode, preferred =
// its one-line width, no maximum, stretch 1; vertically minimum = preferred = its height at its
// width, no maximum, stretch 1. Every other element's info is its `layout_h`/`layout_v`
// property, by default {0, 0, no maximum, 1}.
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace yvex::menu {

inline constexpr float kNoMaximum = std::numeric_limits<float>::infinity();
inline constexpr float kLargestFloat = std::numeric_limits<float>::max();

struct LayoutInfo {
  float min = 0, preferred = 0, max = kNoMaximum, stretch = 1;
  bool operator==(const LayoutInfo&) const = default;
};

enum class Align : std::uint8_t { Start, End, Center, Stretch, SpaceBetween };

struct Padding {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Padding&) const = default;
};

// Rule 1.
LayoutInfo sanitize(LayoutInfo info);
float sane_length(float v);

struct Span1 {
  float pos = 0, size = 0;
  bool operator==(const Span1&) const = default;
};

// Rules 2–4: cells along one axis of `length` (the inner length, padding already taken off),
// positions from the inner start.
std::vector<Span1> solve_along(std::span<const LayoutInfo> cells, float length, float spacing, Align align);
// Rule 5 for one cell.
Span1 solve_across(const LayoutInfo& cell, float length, Align align);

// Rule 6; `lead` and `trail` are the padding at the two ends of that axis.
LayoutInfo combine_along(std::span<const LayoutInfo> cells, float spacing, float lead, float trail);
LayoutInfo combine_across(std::span<const LayoutInfo> cells, float lead, float trail);

}  // namespace yvex::menu
