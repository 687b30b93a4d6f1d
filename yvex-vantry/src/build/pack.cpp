// build_pack: the order of the steps, the source facts and the pack's own files.
#include <sys/stat.h>

#include <ctime>

#include <fmt/format.h>

#include <yvex/file.hpp>

#include "yvex_vantry/build.hpp"

namespace yvex_vantry {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSourceFileLimit = 1ull << 20;

// Decodes and encodes again: text counts as valid if the round trip gives the same bytes.
bool valid_utf8(std::string_view text) {
  std::string again;
  for (char32_t c : utf8_to_u32(text)) append_utf8(again, c);
  return again == text;
}

std::string as_text(std::span<const std::uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// A view without a copy. A temporary string passed in lives to the end of the full expression,
// which is long enough for a write_pack_file call but not for keeping the span.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string format_utc_date(std::time_t t) {
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return "unknown";
  char buf[64];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm) == 0) return "unknown";
  return buf;
}

// Accepts a folder that is absent or empty and creates it with its parents where needed. It
// deletes nothing itself, so a folder with entries has to be emptied before build_pack is called.
yvex::Result<void, yvex::Error> check_output_folder(const fs::path& out_dir) {
  std::error_code ec;
  if (fs::exists(out_dir, ec)) {
    auto entries = list_dir_entries(out_dir);
    if (!entries) return yvex::err(yvex::Error(entries.error().message()));
    if (!entries->empty()) {
      return yvex::err(yvex::Error(fmt::format("{}: not empty (--force replaces an existing pack)", out_dir.string())));
    }
  }
  fs::create_directories(out_dir, ec);
  if (ec) return yvex::err(yvex::Error(ec.message()));
  return {};
}

}  // namespace

std::string newest_file_date(const fs::path& dir) {
  // A tree without files keeps this start value and is reported as 1970-01-01.
  std::time_t newest = 0;
  std::vector<fs::path> stack{dir};
  while (!stack.empty()) {
    const fs::path current = std::move(stack.back());
    stack.pop_back();
    auto entries = list_dir_entries(current);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      struct stat st {};
      // lstat decides about descending, so linked folders are not walked. The stat below follows
      // links, so a linked file counts with the time of its target.
      if (::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        stack.push_back(entry);
        continue;
      }
      if (::stat(entry.c_str(), &st) == 0 && st.st_mtime > newest) newest = st.st_mtime;
    }
  }
  return format_utc_date(newest);
}

// The revision is computed from the bytes of files.js in this one folder, so changes in the base
// folders of the chain don't alter it. SOURCE.txt is preferred for the origin; when it can't be
// read or isn't valid UTF-8, the origin is put together from the settings and the file dates.
PackSource read_pack_source(const std::string& patch, const fs::path& language_dir, const ImporterSettings& settings) {
  PackSource out;
  out.patch = patch;
  auto files = yvex::read_regular_file(language_dir / "files.js", kChainFileLimit);
  out.revision = files ? patch_revision(*files) : "unknown";
  auto source = yvex::read_regular_file(language_dir / "SOURCE.txt", kSourceFileLimit);
  if (source && valid_utf8(as_text(*source))) {
    const auto text = as_text(*source);
    out.source = source_line_value(text, "url ");
    out.retrieved = fmt::format("retrieved {}", source_line_value(text, "retrieved "));
  } else {
    // Nothing is put between the server base and the patch name, so the base has to bring its own
    // closing slash.
    out.source = fmt::format("{}{}/ (local vantry copy {})", settings.server_base, patch, language_dir.string());
    out.retrieved = fmt::format("files dated up to {}", newest_file_date(language_dir));
  }
  return out;
}

// Each document is merged over the whole chain by read_json_limited. A file that no folder holds
// leaves its field or map entry unset, while one that can't be read or parsed ends the whole call
// with its error.
yvex::Result<PatchTexts, yvex::Error> read_patch_texts(const std::vector<fs::path>& chain_dirs) {
  PatchTexts out;
  out.language_dir = chain_dirs.empty() ? fs::path() : chain_dirs.back();
  out.chain_dirs = chain_dirs;
  for (auto stem : yvex_out::MSG_STEMS) {
    auto doc = read_json_limited(chain_dirs, fmt::format("yvex/{}.dat.jdiff", stem));
    if (!doc) return yvex::err(std::move(doc).error());
    // Two levels are told apart here: the Result says whether reading worked, the optional inside
    // it whether the file was found at all.
    if (*doc) out.msg_jdiffs.emplace(std::string(stem), std::move(**doc));
  }
  for (auto name : yvex_out::ENDING_FILES) {
    auto doc = read_json_limited(chain_dirs, fmt::format("yvex/{}.jdiff", name));
    if (!doc) return yvex::err(std::move(doc).error());
    if (*doc) out.ending_jdiffs.emplace(std::string(name), std::move(**doc));
  }
  // Pairs each file name with the address of its field in out, so one loop can fill them all. A
  // further document needs just another row.
  const std::pair<const char*, Json*> singles[] = {{"stringdefs.js", &out.stringdefs},
                                                   {"themes.js", &out.themes},
                                                   {"yvex/spells.js", &out.spells},
                                                   {"yvex/spellcomments.js", &out.spellcomments},
                                                   {"yvex/musiccmt.js", &out.musiccmt}};
  for (const auto& [name, field] : singles) {
    auto doc = read_json_limited(chain_dirs, name);
    if (!doc) return yvex::err(std::move(doc).error());
    if (*doc) *field = std::move(**doc);
  }
  return out;
}

yvex::Result<PackBuildOutcome, yvex::Error> build_pack(const std::string& patch, const std::string& title,
                                                       const std::vector<fs::path>& chain_dirs,
                                                       const FontDeclarations& font_declarations,
                                                       const VanillaTexts& vanilla, const fs::path& out_dir,
                                                       yvex::StepReporter& report, const BuildOptions& options) {
  const auto& settings = options.settings;
  // Has to come before the uses of chain_dirs.back(), which is undefined on an empty vector.
  if (chain_dirs.empty()) return yvex::err(yvex::Error("no text layer"));
  // "lang_de" and "de" both give the language "de", and the pack id below becomes "lang_de" either
  // way.
  const std::string language = patch.size() >= 5 && patch.starts_with("lang_") ? patch.substr(5) : patch;
  const PackSource source = read_pack_source(patch, chain_dirs.back(), settings);
  report.step(fmt::format("source {} ({}, revision {}); {}, {}", source.source, source.retrieved, source.revision,
                          kLicenceName, settings.licence_url));
  // The last folder is the language patch itself, so the loop stops one short of it: for the chain
  // base, extra, lang_de the step reads "on top of base, extra".
  if (chain_dirs.size() > 1) {
    std::string bases;
    for (std::size_t i = 0; i + 1 < chain_dirs.size(); ++i) {
      if (i) bases += ", ";
      std::string name;
      for (char32_t c : utf8_to_u32(chain_dirs[i].filename().string())) append_utf8(name, c);
      bases += name;
    }
    report.step(fmt::format("on top of {}", bases));
  }
  auto patch_texts = read_patch_texts(chain_dirs);
  if (!patch_texts) return yvex::err(std::move(patch_texts).error());

  PackBuildOutcome out;
  out.pack_dir = out_dir;
  // The conversion and the picture search both add to out.notes, which the import readme prints at
  // the end. A step that adds notes has to run before that text is made.
  const ConvertedTexts texts = convert_translation_files(*patch_texts, vanilla, out.notes);
  const auto coverage = slot_coverage(vanilla_slot_keys(vanilla), texts);
  out.coverage_text = coverage.coverage_text;
  out.coverage = coverage.coverage;
  auto images = collect_pack_images(chain_dirs, out.notes, options.probes);

  // The fonts are chosen by the characters of the converted texts, so the conversion must come
  // first. A font that adds none of these characters is left out of the pack, unless it is the
  // declared face.
  const auto characters = text_characters(texts);
  const FontLicences licences = font_licence(font_declarations.fonts, settings);
  std::optional<std::string> face;
  if (font_declarations.face) face = font_declarations.face->family;
  const FontChain chain = font_chain_coverage(licences.fonts, face, characters);
  out.font_report = font_report_text(font_declarations, licences, chain, characters, options.probes);
  const std::string fonts_text = fonts_section(licences, chain);

  // Everything above only reads and computes, so a failure up to here leaves the output folder as
  // it was. From here on files are written one by one, and an error returns at once with the
  // earlier ones still in place.
  if (auto checked = check_output_folder(out_dir); !checked) return yvex::err(std::move(checked).error());
  for (const auto& [name, table] : texts) {
    auto written = write_pack_file(out_dir, "text/" + name, as_bytes(write_text_table(table)));
    if (!written) return yvex::err(std::move(written).error());
    // Counts the entries of the tables, whereas the image and font counters below count files.
    out.texts += table.size();
  }
  for (const auto& image : images) {
    auto written = write_pack_file(out_dir, image.path, image.bytes);
    if (!written) return yvex::err(std::move(written).error());
    ++out.images;
  }
  std::vector<std::string> font_paths;
  std::vector<const FontLicenceInfo*> font_infos;
  for (std::size_t p = 0; p < chain.chain.size(); ++p) {
    // p is the place in the chain, and chain.chain[p] is the index into licences.fonts. With a
    // chain of 2, 0 the font at index 2 is written first, at place 0.
    const auto& font = licences.fonts[chain.chain[p]];
    auto path = font_file_name(p, font);
    auto written = write_pack_file(out_dir, path, font.data);
    if (!written) return yvex::err(std::move(written).error());
    font_paths.push_back(std::move(path));
    // The pointers lead into licences.fonts, which must not grow or move before fonts_table has
    // used them. Both lists are filled together, so entry i of one belongs to entry i of the
    // other.
    font_infos.push_back(&font);
    ++out.fonts;
  }

  // Every value is written as an escaped basic string, so no title or source line can
  // break the description (the title keeps its old blanks for quote, backslash and LF).
  std::string toml = "# Presentation pack, built by yvex vantry-import for personal use. See ATTRIBUTION.md.\n";
  toml += fmt::format("id = {}\n", toml_string("lang_" + language));
  toml += "class = \"presentation\"\n";
  toml += fmt::format("language = {}\n", toml_string(language));
  toml += fmt::format("title = {}\n", toml_string(replace_with_spaces(title, U'"', U'\\', U'\n')));
  toml += fmt::format("source = {}\n", toml_string(fmt::format("orvane {} {} {}", patch, source.retrieved, source.revision)));
  toml += fmt::format("revision = {}\n", toml_string(source.revision));
  // One decimal is kept: 87.46 is written as 87.5.
  toml += fmt::format("coverage = {:.1f}\n", out.coverage);
  toml += "\n[targets]\n";
  toml += "dialogue = \"squeeze\"\nspell = \"squeeze\"\nending = \"squeeze\"\nmusic_room = \"squeeze\"\n";
  toml += "menu_list = \"squeeze\"\nmenu_desc = \"shrink\"\n";
  toml += fonts_table(font_paths, font_infos);
  // Comes after the fonts because its table needs their final paths. An error in any text, picture
  // or font write therefore returns before there is a pack.toml.
  if (auto w = write_pack_file(out_dir, "pack.toml", as_bytes(toml)); !w) return yvex::err(std::move(w).error());

  const AttributionSource attribution{patch, source.source, source.retrieved, source.revision};
  // A given build date takes the place of today's, so that the attribution doesn't change with the
  // day of the build.
  const std::string date = options.build_date.empty() ? utc_date_today() : options.build_date;
  const std::string attribution_text = write_attribution(attribution, fonts_text, date, settings);
  if (auto w = write_pack_file(out_dir, "ATTRIBUTION.md", as_bytes(attribution_text)); !w) {
    return yvex::err(std::move(w).error());
  }
  const std::string readme = fmt::format("coverage of the vanilla slots:\n{}\n{}\n{}", out.coverage_text,
                                         out.font_report, coverage_report(out.notes));
  if (auto w = write_pack_file(out_dir, "README.import.txt", as_bytes(readme)); !w) return yvex::err(std::move(w).error());
  return out;
}

}  // namespace yvex_vantry
