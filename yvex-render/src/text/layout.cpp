// Laying a text job out into its slot band: which text, how it fits, where it goes.
#include <algorithm>
#include <cmath>

#include <yvex/numeric.hpp>
#include <yvex/sjis.hpp>
#include <yvex/text.hpp>
#include <yvex_out/builtin.hpp>

#include "text/face.hpp"
#include "text/scratch.hpp"

namespace yvex_render {
namespace {

// Calls f(character, byte offset, byte length) for each character; a byte that starts no
// well-formed sequence is U+FFFD.
template <class F>
void for_each_char_at(std::string_view text, F&& f) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = yvex::decode_utf8_at(text, i);
    const std::size_t len = c.len == 0 ? 1 : c.len;
    f(c.len == 0 ? char32_t{0xFFFD} : c.cp, i, len);
    i += len;
  }
}

// Band coordinates come from game data; a non-finite one is taken as 0 (NaN) or as far out
// (infinities), so that no later step sees NaN.
float band_coordinate(float v) {
  constexpr float kFar = 1 << 30;
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kFar, kFar);
}

// Truncated toward zero, never negative.
float placed_x(float x) { return static_cast<float>(std::max(yvex::f32_to_i32(x), 0)); }

FitMode fit_mode_of(const yvex_out::MountedPack& tables, std::uint8_t site) {
  return yvex_out::pack_fit_mode(tables, site).value_or(FitMode::Shrink);
}

const yvex_out::MountedPack& tables_of(const Gfx& gfx) {
  static const yvex_out::MountedPack none;
  return gfx.text_tables ? *gfx.text_tables : none;
}

struct Band {
  std::uint32_t align;
  float anchor, left, right;
};

// The available width in pixels.
float available_width(const Band& b) {
  switch (b.align) {
    case 1: return 2 * std::min(b.anchor, b.right - b.anchor);
    case 2: return b.anchor;
    default: return b.right - b.left;
  }
}

TextLine fit_line(const FontList& fonts, std::string line, const Band& band, FitMode mode, float em, float top,
                  float cells, std::uint32_t s) {
  const float z = measure_text_width(fonts, line, em);
  const bool fits = z <= cells;
  const float k = std::min(1.0f, std::max(0.5f, cells / std::max(z, 1.0f)));
  float size = em, squeeze = 1, y = top;
  if (!fits) {
    if (mode == FitMode::Shrink) {
      size = em * k;
      y += (1 - k) * em / 2;
    } else if (mode == FitMode::Squeeze || mode == FitMode::Wrap) {
      squeeze = k;
    }
  }
  const float measured = size == em ? z : measure_text_width(fonts, line, size);
  const float drawn = measured * squeeze / 2;
  float x = band.left;
  if (band.align == 1) x = placed_x(band.anchor - drawn / 2);
  if (band.align == 2) x = placed_x(band.anchor - drawn);
  const float fs = static_cast<float>(s);
  return TextLine{std::move(line), size * fs, squeeze, 2 * x * fs, y * fs};
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = 0;
  for_each_char_at(text, [&](char32_t c, std::size_t at, std::size_t len) {
    if (!yvex::is_unicode_space(c)) end = at + len;
  });
  return text.substr(0, end);
}

std::string_view trim_start(std::string_view text) {
  std::optional<std::size_t> start;
  for_each_char_at(text, [&](char32_t c, std::size_t at, std::size_t) {
    if (!start && !yvex::is_unicode_space(c)) start = at;
  });
  return start ? text.substr(*start) : std::string_view{};
}

}  // namespace

std::pair<std::string, std::string> split_two_lines(std::string_view text) {
  // Streamed, not collected: a pack's text may be megabytes long.
  std::size_t count = 0;
  for_each_char_at(text, [&](char32_t, std::size_t, std::size_t) { ++count; });
  const std::size_t mid = count / 2;
  auto distance = [mid](std::size_t i) { return i > mid ? i - mid : mid - i; };
  std::optional<std::pair<std::size_t, std::size_t>> space;  // character index, byte offset
  std::size_t index = 0, mid_at = text.size();
  for_each_char_at(text, [&](char32_t c, std::size_t at, std::size_t) {
    if (index == mid) mid_at = at;
    if (yvex::is_unicode_space(c) && (!space || distance(index) < distance(space->first))) space = {index, at};
    ++index;
  });
  if (!space) return {std::string(text.substr(0, mid_at)), std::string(text.substr(mid_at))};
  const std::size_t at = space->second;
  return {std::string(trim_end(text.substr(0, at))), std::string(trim_start(text.substr(at)))};
}

TextPlan plan_text(const yvex_out::MountedPack& tables, const FontSet& fonts, const TextRun& run, std::uint32_t s) {
  s = std::max(s, 1u);
  std::string text = yvex_out::format_builtin_for_render(tables.texts, run.text.reference, run.text.text);
  const bool translated = !tables.texts.empty() && yvex::sjis_decode(run.text.text) != text;
  // The full em size is one pixel less than the band: 2h - 2 cells.
  const float em = static_cast<float>(2ull * run.line_height) - 2;
  const Band band{run.layout_mode, band_coordinate(run.x_offset), band_coordinate(run.left), band_coordinate(run.right)};
  const float fs = static_cast<float>(s);
  TextPlan plan;
  plan.translated = translated;
  if (!translated) {
    plan.lines.push_back(TextLine{std::move(text), em * fs, 1, 2 * band.left * fs, 0});
    return plan;
  }
  const FontList list = font_list(fonts);
  const FitMode mode = fit_mode_of(tables, run.effect);
  const float cells = std::max(available_width(band), 1.0f) * 2;
  if (mode == FitMode::Wrap && measure_text_width(list, text, em) > cells) {
    auto [first, second] = split_two_lines(text);
    const float half = em / 2;
    plan.lines.push_back(fit_line(list, std::move(first), band, mode, half, 0, cells, s));
    plan.lines.push_back(fit_line(list, std::move(second), band, mode, half, half, cells, s));
  } else {
    plan.lines.push_back(fit_line(list, std::move(text), band, mode, em, 0, cells, s));
  }
  return plan;
}

namespace {

// What one text job works in; a thread keeps it for its next job.
struct TextScratch {
  Coverage coverage;
  ComposeRows rows;
  TextSprite sprite;
};

void render_into(const yvex_out::MountedPack& tables, const FontSet& fonts, const TextRun& run, std::uint32_t s, SpriteClip clip,
                 TextScratch& scratch) {
  s = std::max(s, 1u);
  const std::uint32_t w = run.bitmap_width, h = run.line_height;
  clip.width = std::min(clip.width, w);
  clip.rows = std::min(clip.rows, h);
  const TextPlan plan = plan_text(tables, fonts, run, s);
  reset_band_coverage(scratch.coverage, w, h, s, clip.rows);
  const FontList list = plan.translated ? font_list(fonts) : primary_only(fonts);
  for (const auto& line : plan.lines) rasterize_glyph(list, line, scratch.coverage);
  compose_text_sprite_into(scratch.coverage, run.text_colour, w, h, run.effect_colour, s, clip, scratch.rows,
                           scratch.sprite);
}

// Buffers grown by one huge band are not kept for the rest of the run.
constexpr std::size_t kKeptScratchBytes = 16u << 20;

void trim(TextScratch& scratch) {
  if (scratch.coverage.cells.capacity() > kKeptScratchBytes) scratch.coverage.cells = {};
  std::size_t row_bytes = scratch.rows.cells.capacity() * sizeof(TextCell);
  for (const TapRow& sums : scratch.rows.sums) row_bytes += sums.sums.capacity() * sizeof(std::uint64_t);
  if (row_bytes > kKeptScratchBytes) scratch.rows = {};
  if (scratch.sprite.pixels.capacity() > kKeptScratchBytes) scratch.sprite.pixels = {};
}

}  // namespace

TextSprite render_text_run(const yvex_out::MountedPack& tables, const FontSet& fonts, const TextRun& run, std::uint32_t s,
                           SpriteClip clip) {
  TextScratch scratch;
  render_into(tables, fonts, run, s, clip, scratch);
  return std::move(scratch.sprite);
}

void set_pack_text_tables(Gfx& gfx, std::shared_ptr<const yvex_out::MountedPack> pack) {
  gfx.text_tables = std::move(pack);
  gfx.dialogue_font.reset();
}

void layout_text(Gfx& gfx, const TextRun& run) {
  if (!gfx.dialogue_font) {
    const std::optional<std::filesystem::path> path =
        gfx.font_path ? std::optional(std::filesystem::path(std::string(gfx.font_path->begin(), gfx.font_path->end())))
                      : std::nullopt;
    gfx.dialogue_font = std::make_shared<FontSet>(find_cjk_font(path, tables_of(gfx).fonts));
  }
  if (run.slot >= gfx.slots.size() || !gfx.slots[run.slot].live()) return;
  const GpuSlot& slot = gfx.slots[run.slot];
  const std::uint32_t s = slot.scale == 0 ? 1 : slot.scale;
  // Only the part of the band inside the slot is made: a band from game data may be far
  // taller than its slot, and the slot keeps no more of it anyway.
  if (run.top >= slot.height || slot.width == 0) return;
  const SpriteClip clip{std::min(run.bitmap_width, slot.width), std::min(run.line_height, slot.height - run.top)};
  if (clip.width == 0 || clip.rows == 0) return;
  thread_local TextScratch scratch;
  render_into(tables_of(gfx), *gfx.dialogue_font, run, s, clip, scratch);
  write_slot_region(gfx, run.slot, 0, run.top, clip.width, clip.rows, scratch.sprite.pixels, s);
  trim(scratch);
}

}  // namespace yvex_render
