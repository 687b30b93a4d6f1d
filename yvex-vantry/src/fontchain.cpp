// Font names, licences and the font chain, read with FreeType; names compared and cased
// with ICU.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <fmt/format.h>

#include <yvex/file.hpp>

#include "yvex_vantry/fontchain.hpp"
#include "yvex_vantry/lib.hpp"

namespace yvex_vantry {
namespace {

// One parsed face over bytes the caller keeps alive.
class Face {
 public:
  // Both steps can fail, and either failure leaves face_ null, which is what ok() reports. Callers
  // must ask ok() before names() or has_glyph(), since both use face_ unchecked. The index 0 opens
  // the first face when the data is a font collection.
  explicit Face(std::span<const std::uint8_t> data) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    if (data.empty() || FT_New_Memory_Face(library_, data.data(), static_cast<FT_Long>(data.size()), 0, &face_) != 0) {
      face_ = nullptr;
    }
  }
  ~Face() {
    // The face belongs to the library object, so it is released first.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // A copy would hold the same handles and release them a second time.
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  bool ok() const { return face_ != nullptr; }

  // Returns the strings in the order of the font's name table, repeats included, as a font may
  // hold one name in several languages.
  std::vector<std::string> names(std::uint16_t id) const {
    std::vector<std::string> out;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face_);
    for (FT_UInt i = 0; i < count; ++i) {
      FT_SfntName name{};
      if (FT_Get_Sfnt_Name(face_, i, &name) != 0 || name.name_id != id) continue;
      // In the sfnt name table platform 0 is Unicode and platform 3 is Windows. The records
      // accepted here hold big-endian UTF-16, the one form utf16be reads; others, such as
      // Macintosh records, are passed over.
      const bool unicode = name.platform_id == 0 || (name.platform_id == 3 && (name.encoding_id == 0 || name.encoding_id == 1));
      if (!unicode) continue;
      // The string has no terminating zero, so its length must go along. A malformed one is
      // dropped without an error.
      if (auto text = utf16be(std::span(name.string, name.string_len))) out.push_back(std::move(*text));
    }
    return out;
  }

  // Whether a Unicode subtable of the character map has a glyph for the character.
  bool has_glyph(char32_t c) const {
    for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
      FT_CharMap map = face_->charmaps[i];
      if (map->encoding != FT_ENCODING_UNICODE) continue;
      // FT_Get_Char_Index looks in the selected map, so each one is selected first. This changes
      // the state of the FreeType face although the method is const. Index 0 stands for the
      // missing glyph.
      if (FT_Set_Charmap(face_, map) != 0) continue;
      if (FT_Get_Char_Index(face_, c) != 0) return true;
    }
    return false;
  }

 private:
  // Refuses the whole string on an odd byte count or an unpaired surrogate, so no half-read name
  // gets out.
  static std::optional<std::string> utf16be(std::span<const FT_Byte> bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      char32_t u = static_cast<char32_t>((bytes[i] << 8) | bytes[i + 1]);
      if (u >= 0xd800 && u <= 0xdbff) {
        if (i + 3 >= bytes.size()) return std::nullopt;
        const char32_t low = static_cast<char32_t>((bytes[i + 2] << 8) | bytes[i + 3]);
        if (low < 0xdc00 || low > 0xdfff) return std::nullopt;
        // The pair d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600. The extra step of i passes
        // over the low half.
        u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
        i += 2;
      } else if (u >= 0xdc00 && u <= 0xdfff) {
        return std::nullopt;
      }
      append_utf8(out, u);
    }
    return out;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ' ';
    out += parts[i];
  }
  return out;
}

std::string first_or_empty(const std::vector<std::string>& v) { return v.empty() ? std::string() : v.front(); }

}  // namespace

// No value means the bytes are not a font FreeType can open; an empty list means that the font has
// no readable string with this id.
std::optional<std::vector<std::string>> font_name_strings(std::span<const std::uint8_t> font, std::uint16_t id) {
  Face face(font);
  if (!face.ok()) return std::nullopt;
  return face.names(id);
}

// Turns each run of white space into one blank and drops it at both ends: " a \n b " becomes "a
// b". A blank is remembered and added only before the next character, so a trailing one never gets
// in.
std::string clip_licence_text(std::string_view text) {
  std::u32string joined;
  bool pending_blank = false;
  for (char32_t c : utf8_to_u32(text)) {
    if (is_unicode_space(c)) {
      pending_blank = !joined.empty();
      continue;
    }
    if (pending_blank) joined.push_back(U' ');
    pending_blank = false;
    joined.push_back(c);
  }
  // The limit counts code points, not bytes, so the cut can't split a UTF-8 sequence. The ellipsis
  // comes on top: 161 characters at most.
  const bool clip = joined.size() > 160;
  if (clip) joined.resize(160);
  std::string out;
  for (char32_t c : joined) append_utf8(out, c);
  if (clip) out += "…";
  return out;
}

// Reduces a name to lower-case letters and numbers so that spellings can be compared: "My Font-2"
// and "myfont 2" both give "myfont2". A name without any such character gives an empty key, as
// does a failed conversion.
std::string font_name_key(std::string_view name) {
  std::u16string kept;
  for (char32_t c : utf8_to_u32(name)) {
    const auto uc = static_cast<UChar32>(c);
    const auto type = u_charType(uc);
    const bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    if (!u_hasBinaryProperty(uc, UCHAR_ALPHABETIC) && !numeric) continue;
    UChar units[2];
    int32_t n = 0;
    UBool error = false;
    U16_APPEND(units, n, 2, uc, error);
    if (!error) kept.append(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n));
  }
  if (kept.empty()) return {};
  // Lower case can take more units than the original, so the buffer has spare room. Should it
  // still be too small, ICU reports a failure and the key is empty.
  std::u16string lower(kept.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale name selects ICU's root rules, so the key doesn't depend on the locale of the
  // machine.
  const int32_t len = u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                                   reinterpret_cast<const UChar*>(kept.data()), static_cast<int32_t>(kept.size()), "",
                                   &status);
  if (U_FAILURE(status)) return {};
  lower.resize(static_cast<std::size_t>(len));
  std::string out;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char32_t c = lower[i];
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < lower.size()) {
      c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<char32_t>(lower[i + 1]) - 0xdc00);
      ++i;
    }
    append_utf8(out, c);
  }
  return out;
}

std::optional<FontLicenceInfo> parse_font_licence(const DeclaredFont& declared, std::vector<std::uint8_t> bytes,
                                                  const ImporterSettings& settings) {
  FontLicenceInfo info{declared.source, declared.file, declared.status, declared.local_path.value_or(std::filesystem::path()),
                       {}, {}, {}, {}, false};
  {
    Face face(bytes);
    if (!face.ok()) return std::nullopt;
    // These ids are the family, the typographic family and the full name. Only a repeat directly
    // after its equal is dropped: A, A, B, A is kept as A, B, A.
    for (std::uint16_t id : {1, 16, 4}) {
      for (auto& n : face.names(id)) {
        if (info.families.empty() || info.families.back() != n) info.families.push_back(std::move(n));
      }
    }
    const auto copyright = face.names(0), description = face.names(13), address = face.names(14);
    std::string test = fmt::format("{} {} {}", join(copyright), join(description), join(address));
    for (auto& c : test) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The searched text was put in lower case but this address is not, so the host in the settings
    // has to be lower case to match.
    const std::string ofl_address = settings.ofl_host + "/ofl";
    for (std::string_view w : {std::string_view("open font license"), std::string_view(ofl_address),
                               std::string_view("openfontlicense"), std::string_view("apache license"),
                               std::string_view("ubuntu font"), std::string_view("public domain"),
                               std::string_view("font exception")}) {
      if (test.find(w) != std::string::npos) {
        info.open_licence = true;
        break;
      }
    }
    info.copyright = clip_licence_text(first_or_empty(copyright));
    info.licence = clip_licence_text(fmt::format("{} {}", first_or_empty(description), first_or_empty(address)));
  }
  // The face reads from these bytes, so they are moved only after the block above has closed it.
  info.data = std::move(bytes);
  return info;
}

// A declared font without a local file is passed over silently; one that can't be read or parsed
// leaves a warning, and the others go on. Indexes used later count the fonts kept here, not the
// declared ones.
FontLicences font_licence(const std::vector<DeclaredFont>& fonts, const ImporterSettings& settings) {
  FontLicences out;
  for (const auto& declared : fonts) {
    if (!declared.local_path) continue;
    auto bytes = yvex::read_regular_file(*declared.local_path, kFontFileLimit);
    if (!bytes) {
      out.warnings.push_back(fmt::format("{}: unreadable", declared.file));
      continue;
    }
    auto info = parse_font_licence(declared, std::move(*bytes), settings);
    if (!info) {
      out.warnings.push_back(fmt::format("{}: not a parsable font", declared.file));
      continue;
    }
    out.fonts.push_back(std::move(*info));
  }
  return out;
}

// Goes through the fonts in order and takes each one that has a character still missing. If font 0
// has a and b, font 1 only b and font 2 only c, the chain is 0, 2 and c is covered by place 1.
// With font 1 preferred the chain becomes 1, 0, 2.
FontChain font_chain_coverage(const std::vector<FontLicenceInfo>& fonts, const std::optional<std::string>& preferred,
                              const std::vector<char32_t>& characters) {
  FontChain out;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < fonts.size(); ++i) order.push_back(i);
  std::optional<std::size_t> face_font;
  if (preferred) {
    const auto want = font_name_key(*preferred);
    for (std::size_t i = 0; i < fonts.size() && !face_font; ++i) {
      for (const auto& family : fonts[i].families) {
        if (font_name_key(family) == want) {
          face_font = i;
          break;
        }
      }
    }
    if (face_font) {
      // Moves the face to the front and leaves the others in their declared order.
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(*face_font));
      order.insert(order.begin(), *face_font);
    }
  }
  // Every character starts without a font, and those still so at the end are the ones no font has.
  // Repeated characters fall together here.
  for (char32_t c : characters) out.coverage.emplace(c, std::nullopt);
  for (std::size_t index : order) {
    Face face(fonts[index].data);
    if (!face.ok()) continue;
    std::vector<char32_t> added;
    for (auto& [c, position] : out.coverage) {
      if (!position && face.has_glyph(c)) added.push_back(c);
    }
    const bool is_face = face_font && *face_font == index;
    // The preferred face stays in the chain even when it adds nothing; any other font has to earn
    // its place.
    if (added.empty() && !is_face) continue;
    const std::size_t position = out.chain.size();
    for (char32_t c : added) out.coverage[c] = position;
    out.chain.push_back(index);
    out.notes.push_back(is_face ? fmt::format("yvex.js face, {} glyphs", added.size())
                                : fmt::format("adds {} glyphs", added.size()));
  }
  return out;
}

// Looks at the indexes from first up to but not including end, cut to the size of the list. The
// pointers hold only as long as fonts is left unchanged.
std::vector<const FontLicenceInfo*> unchained_fonts(const std::vector<std::size_t>& chain, std::size_t first,
                                                    std::size_t end, const std::vector<FontLicenceInfo>& fonts) {
  std::vector<const FontLicenceInfo*> out;
  for (std::size_t i = first; i < end && i < fonts.size(); ++i) {
    if (std::find(chain.begin(), chain.end(), i) == chain.end()) out.push_back(&fonts[i]);
  }
  return out;
}

// names[i] belongs to fonts[i], so both lists must be in the same order; what the longer one has
// beyond the shorter is ignored.
std::vector<std::string> personal_font_files(const std::vector<std::string>& names,
                                             const std::vector<const FontLicenceInfo*>& fonts) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < names.size() && i < fonts.size(); ++i) {
    if (!fonts[i]->open_licence) out.push_back(names[i]);
  }
  return out;
}

}  // namespace yvex_vantry
