#pragma once
// The text layer's FreeType objects. A library is used by one thread at a time: every thread
// that checks font files has its own, and every font set owns one for its faces.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <span>

#include "yvex_render/text.hpp"

namespace yvex_render {

inline constexpr const char* kTextTarget = "yvex_render::text";

struct FontLibrary {
  FT_Library library = nullptr;
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
};

struct Font {
  std::shared_ptr<FontLibrary> library;  // outlives the face
  FontBytes bytes;                       // keeps the bytes the face reads in place (none for built-in data)
  FT_Face face = nullptr;
  std::uint32_t units_per_em = 1000;
  bool unicode = false;  // has a Unicode character map; without one no character is found

  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
};

// Face 0 of the bytes, with the Unicode character map selected.
yvex::Result<std::shared_ptr<const Font>, FontError> open_font(const std::shared_ptr<FontLibrary>& library,
                                                               FontBytes bytes);
// The same over bytes that outlive the font or that `owner` keeps alive.
yvex::Result<std::shared_ptr<const Font>, FontError> open_font_in_place(const std::shared_ptr<FontLibrary>& library,
                                                                        std::span<const std::uint8_t> data,
                                                                        FontBytes owner);

}  // namespace yvex_render
