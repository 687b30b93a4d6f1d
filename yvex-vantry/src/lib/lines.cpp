// The built-in id walk, line fitting and clean-up of translated lines, and printf specifiers.
#include <unicode/uchar.h>

#include <fmt/format.h>

#include <yvex/sjis.hpp>

#include "yvex_vantry/lib.hpp"

namespace yvex_vantry {

// Yields 131 ids, the number reserved: 9 + 10 + 12 for kinds 0 to 2, 16 for kind 3, 5 for kinds 4
// to 8, 7 for kind 9, 9 for the single kinds, 6 for kind 17, 13 for kind 20, 36 for kind 21 and 8
// for kinds 22 to 29. The order is part of the result, so the calls below can't be sorted or
// merged.
std::vector<yvex_out::BuiltinTextId> build_group_index_list() {
  std::vector<yvex_out::BuiltinTextId> out;
  out.reserve(131);
  auto range = [&](std::uint8_t kind, int count) {
    for (int i = 0; i < count; ++i) out.push_back({kind, static_cast<std::uint8_t>(i), 0});
  };
  // Both bounds are inclusive, and the two ids of one index stand next to each other: pairs(3, 0,
  // 7) gives 16 ids.
  auto pairs = [&](std::uint8_t kind, int first, int last) {
    for (int i = first; i <= last; ++i) {
      out.push_back({kind, static_cast<std::uint8_t>(i), 0});
      out.push_back({kind, static_cast<std::uint8_t>(i), 1});
    }
  };
  range(0, 9);
  range(1, 10);
  range(2, 12);
  pairs(3, 0, 7);
  for (std::uint8_t k : {4, 5, 6, 7, 8}) range(k, 1);
  range(9, 7);
  // Kind 17 follows 18 and 19: the walk order of the patch system's own table.
  for (std::uint8_t k : {10, 11, 12, 13, 14, 15, 16, 18, 19}) range(k, 1);
  range(17, 6);
  range(20, 13);
  pairs(21, 204, 221);
  for (std::uint8_t k = 22; k <= 29; ++k) range(k, 1);
  return out;
}

// A lone string counts as one line. One element that is not a string rejects the whole array,
// while an empty array is accepted and gives no lines.
std::optional<std::vector<std::string>> json_lines(const Json& value) {
  if (value.is_string()) return std::vector<std::string>{value.get<std::string>()};
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& el : value) {
    if (!el.is_string()) return std::nullopt;
    out.push_back(el.get<std::string>());
  }
  return out;
}

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Counts the bytes that don't have the continuation form 10xxxxxx, so the text is not checked for
// being well formed.
std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xc0) != 0x80;
  return n;
}

}  // namespace

// Replaces each group of letters, dollar sign and fields by its first field and one blank.
// "<a$Tom$x>  hi" becomes "Tom hi" and leaves counter at 4. The counter is read as well as
// written: a caller that passes the same one again carries the last width into the next text.
std::string clean_patch_text(std::string_view text, std::uint64_t& counter) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, lt - i));
    std::size_t j = lt + 1;
    while (j < text.size() && ascii_letter(text[j])) ++j;
    const auto gt = text.find('>', lt + 1);
    // Anything that isn't a complete group, such as "a < b", keeps its bracket. Only the bracket
    // is consumed, so a real group right after it is still found.
    if (j == lt + 1 || j >= text.size() || text[j] != '$' || gt == std::string_view::npos || gt < j) {
      out.push_back('<');
      i = lt + 1;
      continue;
    }
    const auto inner = text.substr(j + 1, gt - j - 1);
    // Without a second dollar sign find answers npos, and the whole inner text is the field.
    const auto field = inner.substr(0, inner.find('$'));
    if (!field.empty()) {
      out.append(field);
      out.push_back(' ');
      // The added one is the blank written after the field: "Tom" sets 4, and a following "<a$>"
      // then writes four blanks.
      counter = code_points(field) + 1;
    } else {
      // The width of the last group, so columns made with empty groups stay aligned. A line
      // of many empty groups after one huge group would grow without bound: the blanks stop
      // at a few times the line's own size.
      const std::uint64_t room = 4 * static_cast<std::uint64_t>(text.size()) + 4096;
      const std::uint64_t left = room > out.size() ? room - out.size() : 0;
      out.append(static_cast<std::size_t>(std::min(counter, left)), ' ');
    }
    i = gt + 1;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  for (auto& c : out) {
    if (c == '\t') c = ' ';
  }
  // Only the end is trimmed, because blanks at the front may be the padding of an empty group.
  return trim_unicode_space(out, false, true);
}

// Takes the signs in pairs from the left, so "%%%" becomes "%%" and a single sign stays.
std::string unescape_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

// Writes every slot whatever the number of lines. With 5 lines for 3 slots, the first two slots
// take one line each and the third takes the other three, joined by blanks.
void fit_text_lines(TextTable& table, std::span<const std::string> slot_keys, std::span<const std::string> lines,
                    std::string_view label, ImportNotes& notes) {
  const auto s = slot_keys.size(), n = lines.size();
  if (s == 0) return;
  if (n < s) add_note(notes, "padded", fmt::format("{}: {} lines for {} slots", label, n, s));
  if (n > s) add_note(notes, "joined", fmt::format("{}: {} lines into {} slots", label, n, s));
  for (std::size_t i = 0; i < s; ++i) {
    std::string text;
    if (i < n) text = lines[i];
    if (i == s - 1 && n > s) {
      // Starts at s because line s - 1 is already in text. The joined lines lose their leading
      // blanks, so indentation doesn't end up in mid-line.
      for (std::size_t k = s; k < n; ++k) {
        text.push_back(' ');
        text += trim_unicode_space(lines[k], true, false);
      }
    }
    // A slot is never stored empty: a missing or all-blank line becomes a single space.
    if (trim_unicode_space(text, true, true).empty()) text = " ";
    table[slot_keys[i]] = std::move(text);
  }
}

std::vector<std::string> music_comment_lines(std::span<const std::string> lines, std::size_t track,
                                             const std::map<std::size_t, std::string>& titles,
                                             const VanillaTexts& vanilla) {
  std::vector<std::string> out;
  for (std::size_t p = 0; p < lines.size(); ++p) {
    // The marker stands for the track's heading and counts only as the first line; a later one is
    // dropped without leaving a blank line. The heading comes from the translated titles, then
    // from the game's own comment, else it is empty.
    if (lines[p] == "@") {
      if (p != 0) continue;
      if (auto t = titles.find(track); t != titles.end()) {
        // Tracks count from zero here and from one in the text: track 0 shows as "No. 1".
        out.push_back(fmt::format("No.{:>2}  {}", track + 1, t->second));
      } else if (track < vanilla.music_comments.size() && !vanilla.music_comments[track].lines.empty()) {
        out.push_back(yvex::sjis_decode(vanilla.music_comments[track].lines.front()));
      } else {
        out.emplace_back();
      }
      continue;
    }
    // A fresh counter for each line, so column widths don't carry over from the line above.
    std::uint64_t counter = 0;
    out.push_back(unescape_percent(clean_patch_text(lines[p], counter)));
  }
  return out;
}

// Boxes are numbered separately for each key, which makes the names distinct. The answer is an
// index rather than a reference, since a later push_back may move the boxes.
std::size_t new_dialogue_box(BoxCounters& counters, std::vector<DialogueBox>& boxes, std::uint16_t key) {
  auto& n = counters[key];
  boxes.push_back({key, fmt::format("{}_{}", key, n), {}});
  ++n;
  return boxes.size() - 1;
}

namespace {

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

// Covers flags, width and precision, but no length modifiers: "%ld" is therefore reported as the
// bad specifier "%l".
bool spec_flag(char c) { return c == ' ' || c == '#' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

}  // namespace

// Collects the specifiers in text order, or stops at the first one that doesn't end in d or s.
// "%-3d of %s%%" gives "%-3d" and "%s".
std::variant<std::vector<std::string>, BadSpec> printf_specs(std::string_view text) {
  std::vector<std::string> specs;
  std::size_t i = 0;
  while (true) {
    const auto pct = text.find('%', i);
    if (pct == std::string_view::npos) return specs;
    std::size_t j = pct + 1;
    while (j < text.size() && spec_flag(text[j])) ++j;
    if (j >= text.size()) return BadSpec{std::string(text.substr(pct))};
    const char conv = text[j];
    // Two signs are an escape only when nothing stands between them; "% %" is a bad specifier.
    if (conv == '%' && j == pct + 1) {
      i = j + 1;
      continue;
    }
    if (conv == 'd' || conv == 's') {
      specs.emplace_back(text.substr(pct, j + 1 - pct));
      i = j + 1;
      continue;
    }
    // The whole UTF-8 character goes into the report, so it isn't cut in the middle; min keeps a
    // truncated one inside the text.
    const auto len = std::min(utf8_length(static_cast<unsigned char>(conv)), text.size() - j);
    return BadSpec{std::string(text.substr(pct, j + len - pct))};
  }
}

// Flags and widths are ignored: "%03d" and "%d" are both kind d.
std::vector<char> spec_kinds(std::span<const std::string> specs) {
  std::vector<char> out;
  for (const auto& s : specs) {
    if (!s.empty()) out.push_back(s.back());
  }
  return out;
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (char32_t c : utf8_to_u32(text)) {
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    const auto type = u_charType(static_cast<UChar32>(c));
    const bool hidden = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE ||
                        type == U_PRIVATE_USE_CHAR || type == U_UNASSIGNED || type == U_NON_SPACING_MARK ||
                        type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK || type == U_LINE_SEPARATOR ||
                        type == U_PARAGRAPH_SEPARATOR;
    if (hidden) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    else append_utf8(out, c);
  }
  out += '"';
  return out;
}

std::string format_spec_list(std::span<const std::string> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += quote_text(items[i]);
  }
  return out + "]";
}

}  // namespace yvex_vantry
