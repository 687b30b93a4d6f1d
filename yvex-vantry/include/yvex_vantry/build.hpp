#pragma once
// The pack builder: a fetched chain of translation patches and the game's own texts become
// one presentation pack folder (text tables, pictures, fonts, pack.toml, ATTRIBUTION.md and
// README.import.txt), with the coverage of the game's text slots and the font chain report.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/progress.hpp>
#include <yvex/result.hpp>

#include "yvex_vantry/fontchain.hpp"
#include "yvex_vantry/lib.hpp"
#include "yvex_vantry/vantry.hpp"

namespace yvex_vantry {

// What the builder asks of the platform, handed in so that the importer needs no GPU layer:
// whether bytes decode as a whole picture (the renderer's decoder with its size limits), and
// whether the system's dialogue font has a glyph for a character.
struct BuildProbes {
  std::function<bool(std::span<const std::uint8_t>)> is_picture;  // empty: no picture passes
  std::function<bool(char32_t)> system_glyph;                      // empty: no system font
};

// ---- pictures ------------------------------------------------------------------------------

inline constexpr std::uint64_t kPackImageLimit = 32ull << 20;
struct PackImage {
  std::string path;  // "images/…" or "files/…"
  std::vector<std::uint8_t> bytes;
};
std::vector<PackImage> collect_pack_images(std::span<const std::filesystem::path> chain_dirs, ImportNotes& notes,
                                           const BuildProbes& probes);

// ---- coverage ------------------------------------------------------------------------------

std::vector<std::string> vanilla_slot_keys(const VanillaTexts& vanilla);
struct SlotCoverage {
  std::string coverage_text;
  double coverage = 0;
};
SlotCoverage slot_coverage(const std::vector<std::string>& slot_keys, const ConvertedTexts& texts);

// ---- fonts ---------------------------------------------------------------------------------

std::vector<char32_t> text_characters(const ConvertedTexts& texts);
std::string_view script_of(char32_t c);
std::string font_report_text(const FontDeclarations& declared, const FontLicences& licences, const FontChain& chain,
                             const std::vector<char32_t>& characters, const BuildProbes& probes);
std::string fonts_section(const FontLicences& licences, const FontChain& chain);
std::string font_file_name(std::size_t position, const FontLicenceInfo& font);
std::string fonts_table(const std::vector<std::string>& paths, const std::vector<const FontLicenceInfo*>& fonts);

// ---- the pack ------------------------------------------------------------------------------

struct PackSource {
  std::string patch, source, retrieved, revision;
};
PackSource read_pack_source(const std::string& patch, const std::filesystem::path& language_dir,
                            const ImporterSettings& settings);
// The UTC date of the newest file below the folder; "1970-01-01" for none.
std::string newest_file_date(const std::filesystem::path& dir);

struct PackBuildOutcome {
  std::filesystem::path pack_dir;
  std::string coverage_text;
  std::string font_report;
  std::uint64_t texts = 0;
  std::uint64_t images = 0;
  std::uint64_t fonts = 0;
  double coverage = 0;
  ImportNotes notes;
};

struct BuildOptions {
  BuildProbes probes;
  ImporterSettings settings = default_importer_settings();
  std::string build_date;  // empty: today in UTC
};

yvex::Result<PatchTexts, yvex::Error> read_patch_texts(const std::vector<std::filesystem::path>& chain_dirs);

// Reads, converts and reports first; touches `out_dir` only at the end, so a build that
// fails on its inputs leaves no folder behind.
yvex::Result<PackBuildOutcome, yvex::Error> build_pack(const std::string& patch, const std::string& title,
                                                       const std::vector<std::filesystem::path>& chain_dirs,
                                                       const FontDeclarations& font_declarations,
                                                       const VanillaTexts& vanilla, const std::filesystem::path& out_dir,
                                                       yvex::StepReporter& report, const BuildOptions& options);

}  // namespace yvex_vantry
