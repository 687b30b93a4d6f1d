// The pack's font step: the characters of its texts, the font report, the attribution's
// font section, the font files' names and the [fonts] table.
#include <set>

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "yvex_vantry/build.hpp"

namespace yvex_vantry {

// Returns the distinct characters in ascending order. Only the texts are read, not their keys, and
// a byte that is not valid UTF-8 counts as U+FFFD.
std::vector<char32_t> text_characters(const ConvertedTexts& texts) {
  std::set<char32_t> set;
  for (const auto& [name, table] : texts) {
    for (const auto& [key, text] : table) {
      for (char32_t c : utf8_to_u32(text)) {
        // Control characters (C0, DEL, C1) and white space are left out, so that they are not
        // reported as lacking a font.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || is_unicode_space(c)) continue;
        set.insert(c);
      }
    }
  }
  return {set.begin(), set.end()};
}

// Labels a character by code point range alone, so ASCII digits and punctuation count as "Latin".
// Whatever no range holds, U+FFFD and everything above U+FFFF included, is "Other".
std::string_view script_of(char32_t c) {
  struct Range {
    char32_t first, last;
    std::string_view script;
  };
  // The ranges do not overlap, so their order has no effect. A new one must keep to that, because
  // the first match wins: U+FF21 is "Common" while U+FF71, in the same block, is "Kana".
  static constexpr Range kRanges[] = {
      {0x0000, 0x024F, "Latin"},      {0x1E00, 0x1EFF, "Latin"},      {0x2C60, 0x2C7F, "Latin"},
      {0xA720, 0xA7FF, "Latin"},      {0x0370, 0x03FF, "Greek"},      {0x1F00, 0x1FFF, "Greek"},
      {0x0400, 0x052F, "Cyrillic"},   {0x1C80, 0x1C8F, "Cyrillic"},   {0x2DE0, 0x2DFF, "Cyrillic"},
      {0xA640, 0xA69F, "Cyrillic"},   {0x0530, 0x058F, "Armenian"},   {0x0590, 0x05FF, "Hebrew"},
      {0xFB1D, 0xFB4F, "Hebrew"},     {0x0600, 0x06FF, "Arabic"},     {0x0750, 0x077F, "Arabic"},
      {0x08A0, 0x08FF, "Arabic"},     {0xFB50, 0xFDFF, "Arabic"},     {0xFE70, 0xFEFF, "Arabic"},
      {0x0900, 0x097F, "Devanagari"}, {0x0980, 0x09FF, "Bengali"},    {0x0E00, 0x0E7F, "Thai"},
      {0x10A0, 0x10FF, "Georgian"},   {0xAC00, 0xD7AF, "Hangul"},     {0x3130, 0x318F, "Hangul"},
      {0x1100, 0x11FF, "Hangul"},     {0xFF66, 0xFF9F, "Kana"},       {0x3040, 0x30FF, "Kana"},
      {0x31F0, 0x31FF, "Kana"},       {0x4E00, 0x9FFF, "Han"},        {0x3400, 0x4DBF, "Han"},
      {0xF900, 0xFAFF, "Han"},        {0xFFE0, 0xFFEF, "Common"},     {0x3000, 0x303F, "Common"},
      {0xFF00, 0xFF65, "Common"},     {0x2000, 0x2BFF, "Common"},
  };
  for (const auto& r : kRanges) {
    if (c >= r.first && c <= r.last) return r.script;
  }
  return "Other";
}

// Builds the report in two parts: one line per declared font, then character counts per script.
// The indexes in chain.chain must refer to this same licences.fonts, and chain.notes needs one
// note per chain position.
std::string font_report_text(const FontDeclarations& declared, const FontLicences& licences, const FontChain& chain,
                             const std::vector<char32_t>& characters, const BuildProbes& probes) {
  std::string out;
  if (declared.face) {
    out += fmt::format("yvex face: {} (yvex.js of {})\n", quote_text(declared.face->family), declared.face->source);
  } else {
    out += "yvex face: none declared (yvex.js)\n";
  }
  out += fmt::format("declared fonts: {}\n", declared.fonts.size());
  for (const auto& font : declared.fonts) {
    std::string chain_part, licence_part;
    for (std::size_t i = 0; i < licences.fonts.size(); ++i) {
      const auto& info = licences.fonts[i];
      // Source and file name together tie a declaration to its licence record. A font without a
      // record, such as one that was not downloaded, shows its status alone.
      if (info.source != font.source || info.file != font.file) continue;
      licence_part = fmt::format(" | {} | {}{}", info.copyright, info.licence.empty() ? "no licence field" : info.licence,
                                 info.open_licence ? "" : " | no open licence named in the font");
      for (std::size_t p = 0; p < chain.chain.size(); ++p) {
        if (chain.chain[p] == i) chain_part = fmt::format(" | chain #{}: {}", p, chain.notes[p]);
      }
      break;
    }
    out += fmt::format("  {} {} : {}{}{}\n", font.source, font.file, font.status, chain_part, licence_part);
  }
  for (const auto& w : licences.warnings) out += fmt::format("  {}\n", w);
  out += "scripts (characters: pack fonts / system font only / no font):\n";
  struct Counts {
    std::uint64_t pack = 0, system = 0, none = 0;
  };
  std::map<std::string, Counts> scripts;
  std::string no_font;
  for (char32_t c : characters) {
    auto& counts = scripts[std::string(script_of(c))];
    auto covered = chain.coverage.find(c);
    // Tests whether a position is present, not its value, so position 0, the preferred face,
    // counts as covered. A character missing from the map and one mapped to nothing are treated
    // alike.
    if (covered != chain.coverage.end() && covered->second) {
      // Each character lands in exactly one column: the system font is asked only when no pack
      // font has the character, and without a probe such a character counts as having no font.
      ++counts.pack;
    } else if (probes.system_glyph && probes.system_glyph(c)) {
      ++counts.system;
    } else {
      ++counts.none;
      append_utf8(no_font, c);
    }
  }
  for (const auto& [name, counts] : scripts) {
    std::string suffix;
    // The right-to-left remark takes precedence over the missing-font one; the characters
    // concerned still show in the "no font" line below.
    if (name == "Arabic" || name == "Hebrew") suffix = "  (right-to-left: not laid out, out of scope)";
    else if (counts.none != 0) suffix = "  (lacks a font)";
    out += fmt::format("  {:<10} {:>4} / {:>4} / {:>4}{}\n", name, counts.pack, counts.system, counts.none, suffix);
  }
  if (!no_font.empty()) out += fmt::format("  no font: {}\n", no_font);
  return out;
}

namespace {
std::string or_field(const std::string& text, std::string_view missing) { return text.empty() ? std::string(missing) : text; }
}  // namespace

std::string fonts_section(const FontLicences& licences, const FontChain& chain) {
  std::string out = "## Fonts\n\n";
  out += "The pack's fonts are the translation's own, as declared by the patch (`patch.js` `fonts`, `yvex.js` `font`);\n";
  out += "they were downloaded by you from the patch server and are not distributed by the yvex port.\n\n";
  for (std::size_t p = 0; p < chain.chain.size(); ++p) {
    // The chain holds indexes into licences.fonts, so both arguments must come from the same build
    // step; a reordered licence list would credit the wrong font.
    const auto& f = licences.fonts[chain.chain[p]];
    out += fmt::format("- {} — {} (`{}`): {}; {}.{}\n", p, f.file, f.source, or_field(f.copyright, "no copyright field"),
                       or_field(f.licence, "no licence field"),
                       f.open_licence ? ""
                                      : " **No open licence named in the font**: usable from your own download only, "
                                        "never bundled into a public build.");
  }
  if (chain.chain.empty()) out += "- none: the system font is used.\n";
  // The result points into licences.fonts rather than holding copies, so that list must stay
  // unchanged while it is read.
  const auto outside = unchained_fonts(chain.chain, 0, licences.fonts.size(), licences.fonts);
  if (!outside.empty()) {
    out += "\nAlso declared by the patch and downloaded into your cache, not used by this pack (no glyph the chain lacks):\n\n";
    for (const auto* f : outside) {
      out += fmt::format("- {} (`{}`): {}; {}.{}\n", f->file, f->source, or_field(f->copyright, "no copyright field"),
                         or_field(f->licence, "no licence field"),
                         f->open_licence ? ""
                                         : " No open licence named in the font (MyriadPro-Cond, for one, is a "
                                           "commercial Adobe font): personal use from your own download, never "
                                           "bundled into a public build.");
    }
  }
  return out;
}

// Gives the font's path inside the pack. The position keeps fonts with equal base names apart:
// "a/Noto Sans.ttf" at position 2 becomes "fonts/2-Noto_Sans.ttf".
std::string font_file_name(std::size_t position, const FontLicenceInfo& font) {
  std::string_view name = font.file;
  // Only what follows the last "/" is kept, so folders in the declared name do not carry over into
  // the pack.
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string n;
  // Goes by code point, not by byte, so that a character of several bytes becomes one "_". The
  // cast to char below is lossless because kept characters are ASCII.
  for (char32_t c : utf8_to_u32(name)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    n.push_back(keep ? static_cast<char>(c) : '_');
  }
  return fmt::format("fonts/{}-{}", position, n);
}

std::string fonts_table(const std::vector<std::string>& paths, const std::vector<const FontLicenceInfo*>& fonts) {
  // An empty list yields no table at all; it also guards front() and subspan(1) below, which need
  // at least one path.
  if (paths.empty()) return {};
  std::string out = "\n[fonts]\n";
  // The path goes between the quotes unescaped. That holds for names made by font_file_name, whose
  // characters need no escape in TOML.
  out += fmt::format("text = \"{}\"\n", paths.front());
  // The remaining paths keep their order; with a single font the list is written as [].
  out += fmt::format("fallback = [{}]\n", quoted_list(std::span(paths).subspan(1)));
  out += "# No open licence named in the font: personal use only, never in a public build.\n";
  out += fmt::format("personal = [{}]\n", quoted_list(personal_font_files(paths, fonts)));
  return out;
}

}  // namespace yvex_vantry
