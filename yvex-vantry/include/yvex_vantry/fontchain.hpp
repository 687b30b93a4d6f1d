#pragma once
// The fonts a translation declares: their names and licences read from the font files, and
// the chain of those the pack needs for its texts, the preferred face first.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "yvex_vantry/settings.hpp"

namespace yvex_vantry {

// One font declared by a patch of the chain, as the chain fetch records it.
struct DeclaredFont {
  std::string source;  // "{repository}/{patch}" of the declaring patch
  std::string file;    // the declared file name, used in every message
  std::string status;  // "downloaded", "declared, not on the server", "for another game, skipped"
  std::optional<std::filesystem::path> local_path;
};
// The face the chain's per-game document asks for.
struct DeclaredFace {
  std::string source;  // "{repository}/{patch}" whose document named it
  std::string family;
};
struct FontDeclarations {
  std::vector<DeclaredFont> fonts;
  std::optional<DeclaredFace> face;
};

struct FontLicenceInfo {
  std::string source, file, status;
  std::filesystem::path local_path;
  std::vector<std::uint8_t> data;
  std::vector<std::string> families;  // name ids 1, 16, 4; consecutive duplicates dropped
  std::string copyright;              // first id-0 string, clipped
  std::string licence;                // first id-13 and id-14 strings, joined and clipped
  bool open_licence = false;
};
struct FontLicences {
  std::vector<FontLicenceInfo> fonts;
  std::vector<std::string> warnings;  // "{}: unreadable", "{}: not a parsable font"
};

// Font files larger than this are not read (the patch fetch caps files at 32 MiB too).
inline constexpr std::uint64_t kFontFileLimit = 32ull << 20;

// One font's record from its bytes; none when they are no font.
std::optional<FontLicenceInfo> parse_font_licence(const DeclaredFont& declared, std::vector<std::uint8_t> bytes,
                                                  const ImporterSettings& settings = default_importer_settings());
FontLicences font_licence(const std::vector<DeclaredFont>& fonts,
                          const ImporterSettings& settings = default_importer_settings());

struct FontChain {
  std::vector<std::size_t> chain;  // indexes into the licence list, in use order
  std::vector<std::string> notes;  // one per chain position
  std::map<char32_t, std::optional<std::size_t>> coverage;  // character → chain position
};
FontChain font_chain_coverage(const std::vector<FontLicenceInfo>& fonts, const std::optional<std::string>& preferred,
                              const std::vector<char32_t>& characters);

// The strings of one name id of a font's first face (Unicode and Windows BMP/UCS records,
// UTF-16 big-endian), in table order; nothing when the bytes are no font.
std::optional<std::vector<std::string>> font_name_strings(std::span<const std::uint8_t> font, std::uint16_t id);
std::string clip_licence_text(std::string_view text);
std::string font_name_key(std::string_view name);
std::vector<const FontLicenceInfo*> unchained_fonts(const std::vector<std::size_t>& chain, std::size_t first,
                                                    std::size_t end, const std::vector<FontLicenceInfo>& fonts);
std::vector<std::string> personal_font_files(const std::vector<std::string>& names,
                                             const std::vector<const FontLicenceInfo*>& fonts);

}  // namespace yvex_vantry
