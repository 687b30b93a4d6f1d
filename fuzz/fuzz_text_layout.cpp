// Pack fonts and texts are outside bytes: any bytes as a pack font (and as the primary font),
// laid out with any text, fit mode and band into a sprite.
//
// The composition costs a few passes over every cell of its grid, min(2w, 1024)·s by
// (2h + 6)·s cells, so the band is held to a budget of cells: at full size an input took tens
// of milliseconds. Every width, height and scale still comes up, the largest of them only
// with small values of the others: the width gives way to the scale (unless a header bit lets
// any width through at scale 1), then the height to both.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include <yvex_render/text.hpp>

#include "text_input.hpp"

namespace yr = yvex_render;
namespace yo = yvex_out;

namespace {

constexpr std::uint64_t kTextGridBudget = 3072;

std::uint64_t text_grid_columns(std::uint32_t w) { return std::min<std::uint64_t>(2ull * w, 1024); }

// The widest band whose grid of 6·s rows (height 0) fits the budget at scale s; any width
// when `wide` is set at scale 1, so that the widest grid, 1024 columns, still comes up.
std::uint32_t text_budget_width(std::uint32_t w, std::uint32_t s, bool wide) {
  if (wide && s == 1) return w;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(w, kTextGridBudget / (6ull * s * s) / 2));
}

// The tallest band whose grid fits the budget at width w and scale s (height 0 when none does).
std::uint32_t text_budget_height(std::uint32_t h, std::uint32_t w, std::uint32_t s) {
  const std::uint64_t rows = kTextGridBudget / (std::max<std::uint64_t>(text_grid_columns(w), 1) * s * s);
  return rows < 6 ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(h, (rows - 6) / 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kTextInputHeader + 2) return 0;
  const std::uint8_t* h = data;
  const std::size_t text_size = std::min<std::size_t>(h[12] | (h[13] << 8), size - kTextInputHeader - 2);
  const std::string_view text(reinterpret_cast<const char*>(data + kTextInputHeader + 2), text_size);
  const std::vector<std::uint8_t> font(data + kTextInputHeader + 2 + text_size, data + size);

  yr::TextRun run;
  run.layout_mode = h[1] % 4;
  run.effect_colour = h[2] == 0 ? 0u : h[2] == 1 ? yr::kThinStyle : 7u;
  const std::uint32_t s = 1 + h[6] % 3;
  run.bitmap_width = text_budget_width((h[3] | (h[4] << 8)) % 1201, s, (h[10] & 4) != 0);
  run.line_height = text_budget_height(h[5] % 64, run.bitmap_width, s);
  run.left = (h[10] & 1) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(static_cast<std::int8_t>(h[7]));
  run.right = 2.0f * h[8];
  run.x_offset = (h[10] & 2) ? std::numeric_limits<float>::infinity() : 2.0f * h[9];
  run.effect = h[11] % 8;
  run.text_colour = {255, 128, 64};
  run.text.reference = yo::TextRef{yo::TextRef::Spell{7, yo::SpellPart::Name, 0}};
  run.text.text.assign(text.begin(), text.end());  // the game's own text, read as Shift_JIS
  const yr::SpriteClip clip{run.bitmap_width, run.line_height};

  // The bytes as the primary font with the game's own text...
  const yr::FontSet primary = yr::make_font_set(std::make_shared<const std::vector<std::uint8_t>>(font), {});
  auto own = yr::render_text_run({}, primary, run, s, clip);
  // ...and as a pack font with a translation of the same text (read as UTF-8).
  yvex_out::MountedPack tables;
  tables.texts.insert_or_assign(*yo::text_ref_key(run.text.reference), std::string(text) + "\xe3\x80\x80");
  tables.targets[static_cast<yvex_out::PackSite>(run.effect)] = static_cast<yr::FitMode>(h[0] % 4);
  const yr::FontSet pack = yr::make_font_set(std::nullopt, std::span(&font, 1));
  auto translated = yr::render_text_run(tables, pack, run, s, clip);

  const std::size_t want = std::size_t(run.bitmap_width) * s * run.line_height * s * 4;
  if (own.pixels.size() != want || translated.pixels.size() != want) __builtin_trap();
  const float width = yr::measure_text_width(pack, text, 30);
  if (std::isnan(width) || width < 0) __builtin_trap();
  return 0;
}
