// The direct-start readers (difficulty, stage, shot type) and the touch layout text reader.
#include <cmath>

#include <fmt/format.h>

#include "yvex_app/settings/settings.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

// Matches whole words exactly, so callers lower the case first. The index is cast to 8 bits, which
// limits `words` to 256 entries.
std::optional<std::uint8_t> index_of(std::string_view text, std::span<const std::string_view> words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

// An unsigned decimal with an optional "+" below `limit`.
std::optional<std::uint8_t> small_index(std::string_view text, unsigned limit) {
  // Only one "+" is taken off: "+7" reads as 7, while "++7" fails at the second sign and "+" alone
  // fails as empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps `v` small, so a long run of digits cannot overflow. With
    // limit 12, "11" gives 1 and then 11 and passes, while "120" stops at 12. Leading zeros are
    // accepted.
    if (v >= limit) return std::nullopt;
  }
  return static_cast<std::uint8_t>(v);
}

// The position is the result, so the order must not change: the pairs are 0 to 3 and the single
// names 4 to 11, the same range that parse_shot_arg accepts as numbers.
constexpr std::string_view kShotNames[] = {"talvi&oresse", "kelda&nuvi", "ilvane&dovra", "tesk&brimma",
                                           "talvi",        "oresse",     "kelda",        "nuvi",
                                           "ilvane",       "dovra",      "tesk",         "brimma"};

}  // namespace

// Case and outer spaces do not matter, but the whole word must match: " Hard " gives 2, and "har"
// gives nothing.
std::optional<std::uint8_t> parse_difficulty_arg(std::string_view text) {
  static constexpr std::string_view kWords[][3] = {{"0", "e", "easy"},
                                                   {"1", "n", "normal"},
                                                   {"2", "h", "hard"},
                                                   {"3", "l", "extreme"},
                                                   {"4", "x", "extra"}};
  std::string t = ascii_lower(trim_unicode(text));
  for (std::uint8_t d = 0; d < 5; ++d) {
    for (auto w : kWords[d]) {
      if (t == w) return d;
    }
  }
  return std::nullopt;
}

// Takes a stage name with an optional "stage" prefix and ".std" ending, or "idx:" with a raw
// index. "Stage4A.STD" is lowered, cut to "4a" and gives 3.
std::optional<std::uint8_t> parse_stage_arg(std::string_view text) {
  std::string lower = ascii_lower(trim_unicode(text));
  // `t` is a view into `lower`, so `lower` must stay unchanged from here on.
  std::string_view t = lower;
  // The raw index counts from 0 to 8, so "idx:3" gives 3 while the name "3" gives 2. It returns
  // before any ending is removed, so "idx:3.std" is refused.
  if (t.starts_with("idx:")) return small_index(t.substr(4), 9);
  while (t.ends_with(".std")) t.remove_suffix(4);
  if (t.starts_with("stage")) t.remove_prefix(5);
  // A bare "4" is not listed and gives nothing, since it could be 4a or 4b; a bare "6" means 6a,
  // and "7" shares its index with "6b".
  static constexpr std::pair<std::string_view, std::uint8_t> kStages[] = {
      {"1", 0},  {"2", 1},  {"3", 2},  {"4a", 3}, {"4b", 4},    {"5", 5},
      {"6a", 6}, {"6", 6},  {"6b", 7}, {"7", 7},  {"ex", 8}, {"extra", 8}, {"8", 8}};
  for (const auto& [word, index] : kStages) {
    if (t == word) return index;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> parse_shot_arg(std::string_view text) {
  std::string t = ascii_lower(trim_unicode(text));
  if (t.empty()) return std::nullopt;
  // Text made only of digits and plus signs is read as a number and never tried as a name;
  // small_index then refuses forms such as "1+".
  bool numeric = t.find_first_not_of("+0123456789") == std::string::npos;
  if (numeric) return small_index(t, 12);
  return index_of(t, kShotNames);
}

// Compares exactly and in list order, so the same controls in another order count as a different
// layout.
bool touch_layout_eq(const TouchLayout& a, const TouchLayout& b) {
  auto same = [](const std::vector<TouchControl>& x, const std::vector<TouchControl>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const auto &p = x[i], &q = y[i];
      if (!(p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h && p.opacity == q.opacity &&
            p.visible == q.visible && p.kind == q.kind)) {
        return false;
      }
    }
    return true;
  };
  return same(a.landscape, b.landscape) && same(a.portrait, b.portrait);
}

namespace {

Result<TouchControl, std::string> parse_touch_control(std::string_view piece) {
  std::vector<std::string_view> fields;
  for (std::string_view rest = piece;;) {
    auto comma = rest.find(',');
    fields.push_back(trim_unicode(rest.substr(0, comma)));
    // Stops at the eighth field, which is enough to fail the count below without splitting the
    // rest of a long piece.
    if (comma == std::string_view::npos || fields.size() > 7) break;
    rest.remove_prefix(comma + 1);
  }
  if (fields.size() != 7) return err(fmt::format("{}: expected name,x,y,w,h,opacity,visible", piece));
  TouchControl c;
  auto kind = std::find(std::begin(kTouchControlNames), std::end(kTouchControlNames), fields[0]);
  if (kind == std::end(kTouchControlNames)) return err(fmt::format("{}: unknown control", fields[0]));
  // The position of the name becomes the enum value, so kTouchControlNames must keep the order of
  // TouchControlKind.
  c.kind = static_cast<TouchControlKind>(kind - std::begin(kTouchControlNames));
  float* numbers[] = {&c.x, &c.y, &c.w, &c.h, &c.opacity};
  for (std::size_t i = 0; i < 5; ++i) {
    auto v = parse_f32(fields[i + 1]);
    // Infinity and NaN are refused here; a NaN would pass through the clamp below and never equal
    // itself in touch_layout_eq.
    if (!v.ok() || !std::isfinite(v.value())) return err(fmt::format("{}: expected a number", fields[i + 1]));
    *numbers[i] = v.value();
  }
  YVEX_TRY(c.visible, parse_bool(fields[6]));
  // Only the opacity is brought into range, so 1.5 becomes 1; position and size stay as given.
  c.opacity = std::clamp(c.opacity, 0.0f, 1.0f);
  return c;
}

// Adds a default for each kind that the list lacks, after the given controls. Kinds already
// present keep their given values.
void fill_missing(std::vector<TouchControl>& list, const std::vector<TouchControl>& defaults) {
  for (const auto& d : defaults) {
    bool present = std::any_of(list.begin(), list.end(), [&](const TouchControl& c) { return c.kind == d.kind; });
    if (!present) list.push_back(d);
  }
}

}  // namespace

// Empty text gives the defaults for the chosen side. Otherwise one bad section or control rejects
// the whole text, so no half-read layout comes out.
Result<TouchLayout, std::string> parse_touch_layout(std::string_view text, bool left) {
  text = trim_unicode(text);
  TouchLayout defaults = side_default_layout(left);
  if (text.empty()) return defaults;
  TouchLayout out;
  for (std::string_view rest = text;;) {
    auto bar = rest.find('|');
    std::string_view section = rest.substr(0, bar);
    auto colon = section.find(':');
    if (colon == std::string_view::npos) return err(std::string("expected L:<controls>|P:<controls>"));
    std::string_view tag = trim_unicode(section.substr(0, colon));
    if (tag != "L" && tag != "P") return err(fmt::format("{}: expected L or P", section.substr(0, colon)));
    // A tag may appear more than once; its controls are then appended to the same list.
    auto& list = tag == "L" ? out.landscape : out.portrait;
    for (std::string_view controls = section.substr(colon + 1);;) {
      auto semi = controls.find(';');
      std::string_view piece = trim_unicode(controls.substr(0, semi));
      // Empty pieces are skipped, so a trailing ";" is allowed and "L:" alone is valid. A trailing
      // "|" is not, because the empty section after it has no colon.
      if (!piece.empty()) {
        YVEX_TRY(TouchControl c, parse_touch_control(piece));
        list.push_back(c);
      }
      if (semi == std::string_view::npos) break;
      controls.remove_prefix(semi + 1);
    }
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  // Runs after all sections are read, so an orientation that the text never names gets its full
  // default list.
  fill_missing(out.landscape, defaults.landscape);
  fill_missing(out.portrait, defaults.portrait);
  return out;
}

}  // namespace yvex
