// Composing a text sprite from coverage cells: outline and text passes at 5 bits per channel,
// a shade from top to bottom, and a 2:1 reduction to 4 bits per channel.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

#include <yvex/fatal.hpp>

#include "text/scratch.hpp"

namespace yvex_render {
namespace {

__extension__ using Wide = unsigned __int128;

// Cells are read and written as little-endian words: red, green, blue, flag.
static_assert(sizeof(TextCell) == 4 && std::endian::native == std::endian::little);

// Calls f(row) for every kept row of the grid, top to bottom.
template <class F>
void for_kept_rows(const GridRows& rows, F&& f) {
  for (std::uint64_t r = 0; r < rows.head; ++r) f(r);
  for (std::uint64_t r = rows.tail_start; r < rows.tail_end; ++r) f(r);
}

std::uint64_t grid_width(std::uint32_t w, std::uint32_t s) { return std::min<std::uint64_t>(2ull * w, 1024) * s; }
std::uint64_t grid_height(std::uint32_t h, std::uint32_t s) { return (2ull * h + 6) * s; }

void check_coverage(const Coverage& coverage, std::uint32_t w, std::uint32_t h, std::uint32_t s) {
  if (coverage.width != grid_width(w, s) || coverage.rows.height != grid_height(h, s) ||
      coverage.cells.size() != coverage.width * coverage.rows.kept()) {
    yvex::fatal("text sprite: the coverage bitmap does not fit the band");
  }
}

// The outline and text passes. Four black passes at (m + o, m), (m - o, m), (m, m - o) and
// (m, m + o), then the text pass at (m, m), each blending a covered cell as
// (u × pass + (255 - u) × (old × 8 | old / 4)) / 2040. The grid starts black, and black blended
// over black stays black, so the outline passes only mark their cells as written and the text
// pass, blending over black, gives u × pass / 2040: each cell is made at once from the five
// coverage cells that the passes bring to it.
class Passes {
 public:
  Passes(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t style, std::uint32_t s)
      : coverage_(coverage), empty_(coverage.width, 0) {
    const std::uint64_t o = style == kThinStyle ? s : 2ull * s;
    const std::uint64_t m = 2ull * s;
    offsets_ = {{{m + o, m}, {m - o, m}, {m, m - o}, {m, m + o}, {m, m}}};
    margin_ = std::min<std::uint64_t>(m + o, coverage.width);
    for (std::uint32_t u = 1; u < 256; ++u) {
      text_word_[u] = 1u << 24;
      for (int k = 0; k < 3; ++k) text_word_[u] |= (u * colour[k] / 2040) << (8 * k);
    }
  }

  // Grid row r, all of its cells; answers the columns [lo, hi) outside which every cell is
  // unwritten (all zero).
  std::pair<std::uint64_t, std::uint64_t> row(std::uint64_t r, TextCell* out) const {
    std::array<const std::uint8_t*, 5> from{};
    for (int k = 0; k < 5; ++k) {
      const std::uint8_t* source = r >= offsets_[k].dy ? coverage_.row(r - offsets_[k].dy) : nullptr;
      from[k] = source != nullptr ? source : empty_.data();
    }
    // Cells are made as words (red, green, blue, flag from the low byte up) and stored whole;
    // `any` gathers them, so that a run's words tell at once whether it wrote anything.
    std::uint32_t any = 0;
    auto cell = [&](std::uint64_t j, auto at) {
      const std::uint32_t outline = at(0, j) | at(1, j) | at(2, j) | at(3, j);
      const std::uint32_t word = text_word_[at(4, j)] | (std::uint32_t{outline != 0} << 24);
      std::memcpy(&out[j], &word, sizeof word);
      any |= word;
    };
    auto inside = [&](int k, std::uint64_t i) -> std::uint32_t { return from[k][i - offsets_[k].dx]; };
    // Written columns, kept by runs: [lo, hi) covers every written cell.
    std::uint64_t lo = coverage_.width, hi = 0;
    auto note_run = [&](std::uint64_t begin, std::uint64_t end) {
      if (any == 0) return;
      lo = std::min(lo, begin);
      hi = end;
      any = 0;
    };
    // The left margin, where some passes start right of the cell; then the rest, where a run of
    // cells that no pass covers (most of a line) is cleared at once.
    for (std::uint64_t j = 0; j < margin_; ++j) {
      cell(j, [&](int k, std::uint64_t i) -> std::uint32_t { return i >= offsets_[k].dx ? from[k][i - offsets_[k].dx] : 0; });
    }
    note_run(0, margin_);
    constexpr std::uint64_t kRun = 8;
    std::uint64_t j = margin_;
    for (; j + kRun <= coverage_.width; j += kRun) {
      std::uint64_t covered = 0;
      for (int k = 0; k < 5; ++k) {
        std::uint64_t run;
        std::memcpy(&run, from[k] + (j - offsets_[k].dx), sizeof run);
        covered |= run;
      }
      if (covered == 0) {
        std::memset(&out[j], 0, kRun * sizeof(TextCell));
        continue;
      }
      for (std::uint64_t i = j; i < j + kRun; ++i) cell(i, inside);
      note_run(j, j + kRun);
    }
    const std::uint64_t rest = j;
    for (; j < coverage_.width; ++j) cell(j, inside);
    note_run(rest, coverage_.width);
    return lo < hi ? std::pair{lo, hi} : std::pair<std::uint64_t, std::uint64_t>{0, 0};
  }

 private:
  struct Offset {
    std::uint64_t dx, dy;
  };
  const Coverage& coverage_;
  std::vector<std::uint8_t> empty_;
  std::array<Offset, 5> offsets_{};
  std::uint64_t margin_ = 0;
  std::array<std::uint32_t, 256> text_word_{};  // the text pass's cell for each coverage
};

// Exact floor(n / d) for a divisor fixed per sprite, by one multiplication: with
// m = ceil(2^(N + L) / d), L = ceil(log2 d), floor(n / d) = floor(n · m / 2^(N + L)) for every
// n < 2^N. Divisors too large for that fall back to dividing.
class Divider {
 public:
  static constexpr unsigned kBits = 56;  // N
  explicit Divider(std::uint64_t d) : d_(d) {
    const unsigned l = static_cast<unsigned>(std::bit_width(d - 1));
    fast_ = d > 1 && d < (std::uint64_t{1} << 50);
    if (fast_) {
      shift_ = kBits + l;
      const Wide one = Wide{1} << shift_;
      m_ = static_cast<std::uint64_t>((one + d - 1) / d);
    }
  }
  std::uint64_t operator()(std::uint64_t n) const {
    if (fast_ && n < (std::uint64_t{1} << kBits)) return static_cast<std::uint64_t>((Wide{n} * m_) >> shift_);
    return n / d_;
  }

 private:
  std::uint64_t d_, m_ = 0;
  unsigned shift_ = 0;
  bool fast_ = false;
};

// The shade: with A = row × 2048 × s + 2 × column and V = H × s × 2048, style −1 takes up to a
// quarter off the stronger of red and blue and off green, other styles up to a half (blue
// stronger) or two thirds. In 64 bits: B × A and 2 × R × A overflow 32 bits on tall grids.
class Shade {
 public:
  Shade(std::uint64_t grid_height, std::uint32_t style, std::uint32_t s)
      : by_v_(grid_height * s * 2048), thin_(style == kThinStyle), s_(s) {}

  // Columns [lo, hi) of grid row r.
  void row(std::uint64_t r, TextCell* cells, std::uint64_t lo, std::uint64_t hi) const {
    const std::uint64_t base = r * 2048 * s_;
    for (std::uint64_t j = lo; j < hi; ++j) {
      TextCell& cell = cells[j];
      if (cell.flag == 0) {
        cell = TextCell{};
        continue;
      }
      std::uint64_t red = cell.c[0], green = cell.c[1], blue = cell.c[2];
      if ((red | green | blue) == 0) continue;  // every step below would take 0 off
      const std::uint64_t a = base + 2 * j;
      if (thin_) {
        if (blue > red) {
          blue -= by_v_(blue * a) / 4;
        } else {
          red -= by_v_(red * a) / 4;
        }
        green -= by_v_(green * a) / 4;
      } else if (blue > red) {
        blue -= by_v_(blue * a) / 2;
        green -= by_v_(green * a) / 2;
      } else {
        red -= by_v_(2 * red * a) / 3;
        green -= by_v_(2 * a * green) / 3;
      }
      cell.c = {static_cast<std::uint8_t>(std::min<std::uint64_t>(red, 31)),
                static_cast<std::uint8_t>(std::min<std::uint64_t>(green, 31)),
                static_cast<std::uint8_t>(std::min<std::uint64_t>(blue, 31))};
    }
  }

 private:
  Divider by_v_;
  bool thin_;
  std::uint32_t s_;
};

// Taps of the 2:1 reduction: four cells around each pixel, weighted 1, 7, 7, 1 sixteenths.
constexpr std::array<std::uint32_t, 4> kTapWeights{1, 7, 7, 1};

std::uint64_t wrap_index(std::int64_t i, std::uint64_t n) {
  const auto m = static_cast<std::int64_t>(n);
  return static_cast<std::uint64_t>(((i % m) + m) % m);
}

// A cell's channels in 16-bit lanes of a word: red, blue, green, flag from the low end. Lanes
// summed with the tap weights stay within 16 bits (at most 256 × 255), so weighted sums of
// lanes are the weighted sums of each channel.
std::uint64_t cell_lanes(const TextCell& cell) {
  std::uint32_t word;
  std::memcpy(&word, &cell, sizeof word);
  return (word & 0x00FF00FFu) | (std::uint64_t{word & 0xFF00FF00u} << 24);
}

// The reduction of grid rows into sprite rows; pixel x of a row reads grid columns
// 2x - 1 .. 2x + 2 and pixel row y grid rows 2y - 1 .. 2y + 2, both wrapping around. The taps'
// weights are a product of a row's and a column's, so each grid row is summed along once and
// each pixel sums four of those.
class Reduction {
 public:
  Reduction(std::uint64_t grid_width, std::uint64_t columns) : width_(grid_width), columns_(columns) {
    if (columns == 0) return;
    const std::array<std::uint64_t, 2> edges{0, columns - 1};
    for (int e = 0; e < 2; ++e) {
      for (int k = 0; k < 4; ++k) edge_taps_[e][k] = wrap_index(std::int64_t(2 * edges[e]) - 1 + k, width_);
    }
  }

  // Sums a grid row whose cells outside [lo, hi) are unwritten into `out`, reusing its storage.
  void sum_row(const TextCell* row, std::uint64_t lo, std::uint64_t hi, TapRow& out) const {
    if (out.sums.size() != columns_) {
      out.sums.assign(columns_, 0);
      out.lo = out.hi = 0;
    }
    if (columns_ == 0) return;
    std::uint64_t* sums = out.sums.data();
    sums[0] = edge_sum(row, 0);
    sums[columns_ - 1] = edge_sum(row, 1);
    // Pixels left of `first` and from `end` on read no written cell (the edges aside).
    std::uint64_t first = std::max<std::uint64_t>(lo >= 2 ? (lo - 1) / 2 : 0, 1);
    std::uint64_t end = std::min({columns_ - 1, hi / 2 + 1, (width_ - 1) / 2});
    if (lo >= hi || first >= end) first = end = 0;
    // The sums the row held before are cleared where the new ones do not overwrite them.
    if (first < end) {
      std::fill(sums + out.lo, sums + std::max(out.lo, std::min(out.hi, first)), 0);
      std::fill(sums + std::min(out.hi, std::max(out.lo, end)), sums + out.hi, 0);
    } else {
      std::fill(sums + out.lo, sums + out.hi, 0);
    }
    out.lo = first;
    out.hi = end;
    for (std::uint64_t x = first; x < end; ++x) {
      const TextCell* c = row + 2 * x - 1;
      sums[x] = cell_lanes(c[0]) + 7 * (cell_lanes(c[1]) + cell_lanes(c[2])) + cell_lanes(c[3]);
    }
  }

  // The sprite row from the sums of its four grid rows (none for a row that is not kept).
  void row(const std::array<const TapRow*, 4>& rows, std::uint8_t* out) const {
    std::uint64_t lo = columns_, hi = 0;
    for (const TapRow* r : rows) {
      if (r != nullptr && r->lo < r->hi) {
        lo = std::min(lo, r->lo);
        hi = std::max(hi, r->hi);
      }
    }
    if (columns_ == 0) return;
    pixel(rows, 0, out);
    for (std::uint64_t x = std::max<std::uint64_t>(lo, 1); x < hi; ++x) pixel(rows, x, out + x * 4);
    if (columns_ > 1) pixel(rows, columns_ - 1, out + (columns_ - 1) * 4);
  }

 private:
  std::uint64_t edge_sum(const TextCell* row, int edge) const {
    std::uint64_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += kTapWeights[k] * cell_lanes(row[edge_taps_[edge][k]]);
    return sum;
  }

  void pixel(const std::array<const TapRow*, 4>& rows, std::uint64_t x, std::uint8_t* out) const {
    std::uint64_t sum = 0;
    for (int a = 0; a < 4; ++a) {
      if (rows[a] != nullptr) sum += kTapWeights[a] * rows[a]->sums[x];
    }
    if (sum == 0) return;  // the pixel stays transparent
    // Sums in 256ths of a cell: n = sum / (256 · 31) × 15 + 0.5, truncated: (30 · sum + 7936) /
    // 15872 in whole numbers; for the flag, sum / 256 × 15 + 0.5: (30 · flags + 256) / 512. Each
    // n is widened to n × 17.
    auto channel = [](std::uint64_t v) {
      return static_cast<std::uint8_t>(std::min<std::uint64_t>((30 * v + 7936) / 15872, 15) * 17);
    };
    out[0] = channel(sum & 0xFFFF);
    out[1] = channel((sum >> 32) & 0xFFFF);
    out[2] = channel((sum >> 16) & 0xFFFF);
    out[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>((30 * (sum >> 48) + 256) / 512, 15) * 17);
  }

  std::uint64_t width_, columns_;
  std::array<std::array<std::uint64_t, 4>, 2> edge_taps_{};  // of the first and the last pixel
};

void clear_sprite(TextSprite& sprite, std::uint32_t w, std::uint32_t h, std::uint32_t s, SpriteClip clip) {
  sprite.width = std::min(clip.width, w) * s;
  sprite.height = std::min(clip.rows, h) * s;
  sprite.pixels.assign(std::size_t(sprite.width) * sprite.height * 4, 0);
}

// Columns at and beyond W / 2 (sprites wider than 512 pixels at scale 1) stay transparent.
std::uint64_t reduced_columns(std::uint64_t grid_width, const TextSprite& sprite) {
  return std::min<std::uint64_t>(grid_width / 2, sprite.width);
}

// Sprite rows from grid rows made on demand by `grid_row(r)` (the cells and their written
// columns, or no cells for a row that is not kept). Rows 0 and band - 1 are read at both ends
// of the sprite and keep places of their own; the others take place r mod 4, distinct for the
// four consecutive rows of a sprite row.
template <class GridRow>
void reduce_rows(TextSprite& sprite, std::uint64_t grid_width, std::uint64_t band, std::array<TapRow, 6>& sums,
                 GridRow&& grid_row) {
  if (sprite.width == 0 || grid_width == 0 || band == 0) return;
  const Reduction reduction(grid_width, reduced_columns(grid_width, sprite));
  std::array<std::uint64_t, 6> held;
  held.fill(UINT64_MAX);
  std::array<bool, 6> present{};
  auto tap_row = [&](std::uint64_t r) -> const TapRow* {
    const std::size_t place = r == 0 ? 4 : r == band - 1 ? 5 : r % 4;
    if (held[place] != r) {
      const auto [cells, lo, hi] = grid_row(r);
      present[place] = cells != nullptr;
      if (cells != nullptr) reduction.sum_row(cells, lo, hi, sums[place]);
      held[place] = r;
    }
    return present[place] ? &sums[place] : nullptr;
  };
  for (std::uint64_t y = 0; y < sprite.height; ++y) {
    std::array<const TapRow*, 4> rows{};
    for (int k = 0; k < 4; ++k) rows[k] = tap_row(wrap_index(std::int64_t(2 * y) - 1 + k, band));
    reduction.row(rows, sprite.pixels.data() + y * sprite.width * 4);
  }
}

}  // namespace

TextCell* TextGrid::row(std::uint64_t r) {
  auto i = rows.index(r);
  return i ? cells.data() + *i * width : nullptr;
}
const TextCell* TextGrid::row(std::uint64_t r) const {
  auto i = rows.index(r);
  return i ? cells.data() + *i * width : nullptr;
}

TextGrid composite_text_passes(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s) {
  s = std::max(s, 1u);
  check_coverage(coverage, w, h, s);
  TextGrid grid;
  grid.width = coverage.width;
  grid.rows = coverage.rows;
  grid.cells.assign(coverage.cells.size(), TextCell{});
  const Passes passes(coverage, colour, style, s);
  for_kept_rows(grid.rows, [&](std::uint64_t r) { passes.row(r, grid.row(r)); });
  return grid;
}

void shade_text_grid(TextGrid& grid, std::uint32_t style, std::uint32_t s) {
  s = std::max(s, 1u);
  const Shade shade(grid.rows.height, style, s);
  for_kept_rows(grid.rows, [&](std::uint64_t r) { shade.row(r, grid.row(r), 0, grid.width); });
}

TextSprite reduce_text_grid(const TextGrid& grid, std::uint32_t w, std::uint32_t h, std::uint32_t s, SpriteClip clip) {
  s = std::max(s, 1u);
  TextSprite sprite;
  clear_sprite(sprite, w, h, s, clip);
  std::array<TapRow, 6> sums;
  reduce_rows(sprite, grid.width, 2ull * h * s, sums, [&](std::uint64_t r) {
    return std::tuple<const TextCell*, std::uint64_t, std::uint64_t>{grid.row(r), 0, grid.width};
  });
  return sprite;
}

TextSprite compose_text_sprite(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s) {
  return compose_text_sprite(coverage, colour, w, h, style, s, SpriteClip{w, h});
}

TextSprite compose_text_sprite(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                               std::uint32_t h, std::uint32_t style, std::uint32_t s, SpriteClip clip) {
  TextSprite sprite;
  ComposeRows rows;
  compose_text_sprite_into(coverage, colour, w, h, style, s, clip, rows, sprite);
  return sprite;
}

// The same as the three steps one after another, made a row at a time: each sprite row needs
// the sums of four grid rows, so the whole grid is never held.
void compose_text_sprite_into(const Coverage& coverage, std::array<std::uint8_t, 3> colour, std::uint32_t w,
                              std::uint32_t h, std::uint32_t style, std::uint32_t s, SpriteClip clip,
                              ComposeRows& rows, TextSprite& sprite) {
  s = std::max(s, 1u);
  check_coverage(coverage, w, h, s);
  clear_sprite(sprite, w, h, s, clip);
  const std::uint64_t width = coverage.width;
  if (width == 0 || sprite.height == 0) return;
  const Passes passes(coverage, colour, style, s);
  const Shade shade(coverage.rows.height, style, s);
  rows.cells.resize(width);
  TextCell* cells = rows.cells.data();
  reduce_rows(sprite, width, 2ull * h * s, rows.sums, [&](std::uint64_t r) {
    const auto [lo, hi] = passes.row(r, cells);
    shade.row(r, cells, lo, hi);
    return std::tuple<const TextCell*, std::uint64_t, std::uint64_t>{cells, lo, hi};
  });
}

}  // namespace yvex_render
