// Font files and font sets: the process-wide file cache, the search for the dialogue font and
// the parsed faces of a set.

#include <fontconfig/fontconfig.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/file.hpp>
#include <yvex/log.hpp>

#include "text/face.hpp"

namespace yvex_render {
namespace {

// FreeType's own texts for its error codes, through its error-list macros.
std::string_view freetype_error_text(int code) {
#undef FTERRORS_H_
// The error header expands these three macros into one braced list, so including it below becomes
// the initialiser of kTexts. FT_ERRORDEF drops the symbolic name e and keeps the number v and the
// text s.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST }
  struct Entry {
    int code;
    const char* text;
  };
  static constexpr Entry kTexts[] =
#include FT_ERRORS_H
      ;
  for (const auto& e : kTexts) {
    if (e.code == code) return e.text;
  }
  // Reached for a number that the included list does not contain.
  return "unknown error";
}

// The whole of a regular file of bounded size; a FIFO or a device named as the font is refused
// at once instead of stalling the reader.
yvex::Result<std::vector<std::uint8_t>, FontError> read_font_file(const std::filesystem::path& path) {
  auto bytes = yvex::read_regular_file(path, kMaxFontFileSize);
  if (bytes.ok()) return std::move(bytes).value();
  switch (bytes.error().kind) {
    case yvex::RegularFileError::Kind::NotRegular:
      return yvex::err(FontError::of(FontError::Kind::NotAFile));
    case yvex::RegularFileError::Kind::TooLarge:
      return yvex::err(FontError::of(FontError::Kind::TooLarge));
    case yvex::RegularFileError::Kind::System:
      break;
  }
  // The system error number travels along as the code, and display() turns it back into a message.
  return yvex::err(FontError::of(FontError::Kind::Read, bytes.error().code.value()));
}

// Files already read, keyed by path text and searched linearly. The mutex guards entries, so hold
// it for reading as well as for adding.
struct FontCache {
  std::mutex mutex;
  std::vector<std::pair<std::string, FontBytes>> entries;
};

FontCache& font_cache() {
  static FontCache cache;
  return cache;
}

// The FreeType library of the calling thread, for checking font files.
std::shared_ptr<FontLibrary> thread_library() {
  // Created on the thread's first check and reused by its later ones, so parallel checks never
  // share a FreeType library.
  thread_local std::shared_ptr<FontLibrary> library = std::make_shared<FontLibrary>();
  return library;
}

// Asks fontconfig for its best match for Japanese. The configuration, pattern and match are all
// owned here and released on every path that created them.
std::optional<std::filesystem::path> query_fontconfig() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
  if (pattern != nullptr) {
    // FcFontMatch expects a pattern that has been through both substitutions, so these two calls
    // must come first.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match != nullptr) {
      // The best match is whatever font comes nearest; only one that covers Japanese counts.
      FcChar8* file = nullptr;
      FcLangSet* langs = nullptr;
      // A language that differs only in territory still counts as Japanese; only
      // FcLangDifferentLang rejects the match.
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang) {
        // The file string belongs to the match, so it is copied into a path before the match is
        // destroyed.
        found = std::filesystem::path(reinterpret_cast<const char*>(file));
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return found;
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

}  // namespace

// The meaning of code depends on kind: a system error number for Read, a FreeType error for Parse,
// and unused for the other two.
std::string FontError::display() const {
  switch (kind) {
    case Kind::NotAFile: return "not a regular file";
    // Shifting by 20 divides by 1048576, turning bytes into whole MiB.
    case Kind::TooLarge: return fmt::format("larger than {} MiB", kMaxFontFileSize >> 20);
    case Kind::Read: return std::error_code(code, std::generic_category()).message();
    case Kind::Parse: return std::string(freetype_error_text(code));
  }
  return "font error";
}

// A failed start does not throw. It leaves library null, which open_font_in_place and check_font
// test before using it.
FontLibrary::FontLibrary() {
  if (FT_Init_FreeType(&library) != 0) library = nullptr;
}
FontLibrary::~FontLibrary() {
  if (library != nullptr) FT_Done_FreeType(library);
}

// The destructor body runs before the members are destroyed, so the library and the bytes are
// still alive while FreeType closes the face.
Font::~Font() {
  if (face != nullptr) FT_Done_Face(face);
}

yvex::Result<std::shared_ptr<const Font>, FontError> open_font(const std::shared_ptr<FontLibrary>& library,
                                                               FontBytes bytes) {
  if (!bytes) return yvex::err(FontError::of(FontError::Kind::Parse, FT_Err_Invalid_Argument));
  // The span is taken before bytes is moved away. It stays valid because moving the owner does not
  // move the vector it points to.
  const std::span<const std::uint8_t> data(*bytes);
  return open_font_in_place(library, data, std::move(bytes));
}

// FreeType reads from data for as long as the face is open and makes no copy, so the font stores
// the owner next to the face. An empty owner is allowed when the data outlives the font by itself.
yvex::Result<std::shared_ptr<const Font>, FontError> open_font_in_place(const std::shared_ptr<FontLibrary>& library,
                                                                        std::span<const std::uint8_t> data,
                                                                        FontBytes owner) {
  if (!library || library->library == nullptr) {
    return yvex::err(FontError::of(FontError::Kind::Parse, FT_Err_Invalid_Library_Handle));
  }
  auto font = std::make_shared<Font>();
  font->library = library;
  font->bytes = std::move(owner);
  // Index 0 picks the first face, also in a collection file such as a .ttc.
  FT_Error e = FT_New_Memory_Face(library->library, data.data(), static_cast<FT_Long>(data.size()), 0, &font->face);
  if (e != 0) {
    // Keeps the destructor of the half-built font from closing a face that was never opened.
    font->face = nullptr;
    return yvex::err(FontError::of(FontError::Kind::Parse, e));
  }
  // A missing Unicode map is not an error; the font still opens and only records the fact.
  font->unicode = FT_Select_Charmap(font->face, FT_ENCODING_UNICODE) == 0;
  // A face that reports 0 units gets 1000, so the stored value is never zero; a reported 2048 is
  // kept as it is.
  font->units_per_em = font->face->units_per_EM == 0 ? 1000u : font->face->units_per_EM;
  return std::shared_ptr<const Font>(std::move(font));
}

// Opens face 0 and closes it again, only to learn whether FreeType accepts the bytes. It does not
// look at the character map.
yvex::Result<void, FontError> check_font(std::span<const std::uint8_t> bytes) {
  auto library = thread_library();
  if (library->library == nullptr) return yvex::err(FontError::of(FontError::Kind::Parse, FT_Err_Invalid_Library_Handle));
  FT_Face face = nullptr;
  FT_Error e = FT_New_Memory_Face(library->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
  if (e != 0) return yvex::err(FontError::of(FontError::Kind::Parse, e));
  FT_Done_Face(face);
  return {};
}

// The lock is held during the read, so two threads asking for the same path cause one read, while
// requests for other paths wait. Failures are not stored, and the next call tries the file again.
yvex::Result<FontBytes, FontError> cached_font_file(const std::filesystem::path& path) {
  FontCache& cache = font_cache();
  std::lock_guard lock(cache.mutex);
  // The path is not normalised, so two spellings of one file become two entries.
  const std::string key = path_text(path);
  for (const auto& [p, bytes] : cache.entries) {
    if (p == key) return bytes;
  }
  YVEX_TRY(auto bytes, read_font_file(path));
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  YVEX_LOG(Info, kTextTarget, "CJK font: {} ({} KiB)", key, shared->size() / 1024);
  cache.entries.emplace_back(key, shared);
  return FontBytes(shared);
}

// Succeeds when the file can be read and parsed; which characters it covers is not examined. Bytes
// that fail to parse stay cached, and the parse is repeated on each call.
std::optional<FontBytes> load_cjk_font(const std::filesystem::path& path) {
  auto bytes = cached_font_file(path);
  if (!bytes.ok()) {
    YVEX_LOG(Debug, kTextTarget, "font {}: {}", path_text(path), bytes.error());
    return std::nullopt;
  }
  if (auto parsed = check_font(**bytes); !parsed.ok()) {
    YVEX_LOG(Debug, kTextTarget, "font {}: {}", path_text(path), parsed.error());
    return std::nullopt;
  }
  return std::move(bytes).value();
}

std::optional<std::filesystem::path> fontconfig_japanese_font() {
  // The query runs once per process and its result is kept, even an empty one, so fonts installed
  // later are not noticed.
  static const std::optional<std::filesystem::path> found = query_fontconfig();
  return found;
}

// Order is preference, since the search stops at the first path that loads. The fontconfig lookup
// is passed as a function, so it costs nothing unless every path fails.
const FontCandidates& system_font_candidates() {
  static const FontCandidates candidates{
      {
          "C:\\Windows\\Fonts\\msgothic.ttc",
          "/usr/share/fonts/noto-cjk/NotoSansCJK-Medium.ttc",
          "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
          "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc",
          "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
          "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc",
          "/usr/share/fonts/droid/DroidSansJapanese.ttf",
          "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
          "/System/Library/Fonts/ヒラギノ角ゴシック W6.ttc",
          "/System/Library/Fonts/Hiragino Sans GB.ttc",
          "/system/fonts/NotoSansCJK-Regular.ttc",
          "/system/fonts/NotoSansCJKjp-Regular.otf",
          "/system/fonts/NotoSansJP-Regular.otf",
          "/system/fonts/DroidSansJapanese.ttf",
          "/system/fonts/DroidSansFallback.ttf",
          "/system/fonts/DroidSansFallbackFull.ttf",
      },
      &fontconfig_japanese_font,
  };
  return candidates;
}

std::optional<FontBytes> load_first_cjk_font(const std::optional<std::filesystem::path>& path) {
  return load_first_cjk_font(path, system_font_candidates());
}

std::optional<FontBytes> load_first_cjk_font(const std::optional<std::filesystem::path>& path,
                                             const FontCandidates& candidates) {
  // A given path that fails to load does not end the search; the candidates are tried next.
  if (path) {
    if (auto bytes = load_cjk_font(*path)) return bytes;
  }
  for (const auto& candidate : candidates.paths) {
    if (auto bytes = load_cjk_font(candidate)) return bytes;
  }
  if (candidates.last) {
    if (auto extra = candidates.last()) return load_cjk_font(*extra);
  }
  return std::nullopt;
}

// All faces of the set share one new library, which lives until the last of them is gone. A
// primary that fails to open leaves set.primary empty.
FontSet make_font_set(const std::optional<FontBytes>& primary, std::span<const std::vector<std::uint8_t>> pack_fonts) {
  auto library = std::make_shared<FontLibrary>();
  FontSet set;
  if (primary) {
    auto font = open_font(library, *primary);
    if (font.ok()) set.primary = std::move(font).value();
  }
  for (const auto& bytes : pack_fonts) {
    // Copies the pack's bytes, so the set does not depend on the caller's vectors staying alive.
    auto font = open_font(library, std::make_shared<const std::vector<std::uint8_t>>(bytes));
    if (!font.ok()) {
      YVEX_LOG(Warn, kTextTarget, "pack font: {}", font.error());
      // One bad pack font is skipped and the others keep their order.
      continue;
    }
    set.fallback.push_back(std::move(font).value());
  }
  return set;
}

FontSet find_cjk_font(const std::optional<std::filesystem::path>& path,
                      std::span<const std::vector<std::uint8_t>> pack_fonts) {
  return find_cjk_font(path, pack_fonts, system_font_candidates());
}

FontSet find_cjk_font(const std::optional<std::filesystem::path>& path,
                      std::span<const std::vector<std::uint8_t>> pack_fonts, const FontCandidates& candidates) {
  FontSet set = make_font_set(load_first_cjk_font(path, candidates), pack_fonts);
  if (!set.primary) YVEX_LOG(Warn, kTextTarget, "no Japanese font found (set YVEX_FONT); dialogue text stays blank");
  return set;
}

// Pack fonts come first and the primary last: two pack fonts and a primary give pack 0, pack 1,
// primary. The pointers own nothing, so the fonts must be kept alive elsewhere, normally by the
// set.
FontList font_list(const FontSet& set) {
  FontList out;
  out.reserve(set.fallback.size() + 1);
  for (const auto& f : set.fallback) out.push_back(f.get());
  if (set.primary) out.push_back(set.primary.get());
  return out;
}

FontList primary_only(const FontSet& set) {
  if (!set.primary) return {};
  return {set.primary.get()};
}

std::uint32_t units_per_em(const Font& font) { return font.units_per_em; }

}  // namespace yvex_render
