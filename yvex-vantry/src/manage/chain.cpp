/*
 * Fetches a language patch together with the patches it depends on into a cache folder, and
 * answers where the texts and fonts lie. fetch_translation_chain has the chain resolved first,
 * then derives a revision from the language patches' file lists and names the folder after it.
 * Files, images and fonts of all entries go into one job list, which is downloaded as a whole.
 * Only after that succeeds are files.js, patch.js and SOURCE.txt written. The requested patch is
 * the last entry of the chain, and fonts are looked up from that end.
 */
#include <sys/stat.h>

#include <ctime>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <yvex/file.hpp>

#include "yvex_vantry/manage.hpp"

namespace fs = std::filesystem;

namespace yvex_vantry {

// At least one character must follow the prefix: "lang_pt-br" passes, "lang_" and "lang_EN" don't.
// Slashes and dots are refused, so an accepted id is a single folder name, which is how the cache
// path uses it.
bool is_language_patch_id(std::string_view id) {
  constexpr std::string_view kPrefix = "lang_";
  if (id.size() <= kPrefix.size() || !id.starts_with(kPrefix)) return false;
  for (const char c : id.substr(kPrefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// Takes a bare code or a full id, so "de" and "lang_de" give the same answer. The check runs on
// the finished id, while the message shows what was passed in.
yvex::Result<std::string, yvex::Error> patch_id_for_language(std::string_view language) {
  std::string id = language.starts_with("lang_") ? std::string(language) : fmt::format("lang_{}", language);
  if (!is_language_patch_id(id)) return yvex::err(yvex::Error(fmt::format("{}: not a language code", language)));
  return id;
}

// The lower-case copy serves only the comparison, so "yvex/a.PNG" is accepted and the caller goes
// on using the name as listed.
bool is_patch_image(std::string_view name) {
  if (!is_safe_relative_path(name) || name.size() < 5) return false;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.starts_with("yvex/") && (lower.ends_with(".png") || lower.ends_with(".jpg"));
}

namespace {

// Two-space indentation, keys in byte order, the pack writers' string escapes; no final
// line feed. Documents reach here already bounded in depth by the reader.
void chain_pretty_json(std::string& out, const Json& value, std::size_t indent) {
  const std::string pad(indent + 2, ' ');
  if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ",\n";
      first = false;
      out += pad;
      json_escape_string(out, it.key());
      out += ": ";
      chain_pretty_json(out, it.value(), indent + 2);
    }
    out += '\n' + std::string(indent, ' ') + '}';
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    bool first = true;
    for (const Json& el : value) {
      if (!first) out += ",\n";
      first = false;
      out += pad;
      chain_pretty_json(out, el, indent + 2);
    }
    out += '\n' + std::string(indent, ' ') + ']';
  } else if (value.is_string()) {
    json_escape_string(out, value.get_ref<const std::string&>());
  } else {
    // Numbers, booleans and null, which need no layout.
    out += value.dump();
  }
}

// A view, not a copy: the text must live until the bytes have been used.
std::span<const std::uint8_t> chain_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A font at the top of the patch serves any game, one in a folder only if that folder is yvex:
// "a.ttf" and "yvex/a.ttf" pass, "other/a.ttf" doesn't.
bool chain_usable_font(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const bool font_type = lower.ends_with(".ttf") || lower.ends_with(".otf") || lower.ends_with(".ttc");
  return font_type && is_safe_relative_path(name) &&
         (name.find('/') == std::string_view::npos || lower.starts_with("yvex/"));
}

std::string chain_utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

// A symbolic link is not followed and counts as no regular file.
bool chain_is_regular_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The per-game document of one chain entry, for the face its patch was made for.
std::optional<DeclaredFace> chain_game_face(PatchClient& client, const FetchedPatch& entry, const fs::path& font_dir,
                                            std::uint32_t crc, const fs::path& cache_root, yvex::StepReporter& report) {
  // This one file is fetched at once and read back, outside the main job list. Whatever goes wrong
  // gives nullopt, so a missing face doesn't fail the chain and the caller can try the next entry.
  const DownloadEntry job{entry.base_url + "yvex.js", font_dir / "yvex.js", crc, cache_root};
  // Its progress would count as the main download's; only the warnings are reported.
  if (!run_scoped_downloads(client, std::span(&job, 1), report, false).empty()) return std::nullopt;
  auto bytes = yvex::read_regular_file(job.destination, kChainFileLimit);
  if (!bytes) return std::nullopt;
  auto doc = read_json_object(*bytes, "yvex.js");
  if (!doc) return std::nullopt;
  const auto font = doc->find("font");
  if (font == doc->end() || !font->is_string()) return std::nullopt;
  return DeclaredFace{fmt::format("{}/{}", entry.repo, entry.patch), font->get<std::string>()};
}

}  // namespace

yvex::Result<PatchChain, yvex::Error> fetch_translation_chain(PatchClient& client, const std::string& patch_id,
                                                              const fs::path& root, yvex::StepReporter& report) {
  if (!is_language_patch_id(patch_id))
    return yvex::err(yvex::Error(fmt::format("{}: not a lang_xx patch id", patch_id)));
  const std::string& root_repo = client.options.root_repository;
  ChainContext context{.report = report};
  auto resolved = resolve_patch_dependencies(client, root_repo, patch_id, context, 0);
  if (!resolved) return yvex::err(std::move(resolved).error());
  if (context.chain.empty()) return yvex::err(yvex::Error("empty chain"));
  // This reference and the pointers in languages point into context.chain, which must not change
  // from here on.
  const FetchedPatch& requested = context.chain.back();

  std::vector<const FetchedPatch*> languages;
  std::vector<std::uint8_t> all_files_js;
  for (const FetchedPatch& p : context.chain) {
    // Other entries add no texts, but the font loop below still visits them.
    if (p.repo != root_repo || !is_language_patch_id(p.patch)) continue;
    languages.push_back(&p);
    all_files_js.insert(all_files_js.end(), p.files_js.begin(), p.files_js.end());
  }
  // Covers the file lists of all language patches in chain order, so a change in a base language
  // also leads to a new folder.
  const std::string revision = patch_revision(all_files_js);

  PatchChain out;
  out.cache_dir = root / patch_id / revision;
  YVEX_CHECK(make_cache_folders(root, out.cache_dir));

  std::vector<DownloadEntry> jobs;
  for (const FetchedPatch* p : languages) {
    const bool is_requested = p->patch == requested.patch;
    // The requested patch fills the revision folder itself; a base language goes to a folder such
    // as base/lang_en within it.
    const fs::path dir = is_requested ? out.cache_dir : out.cache_dir / "base" / p->patch;
    for (const auto& [name, crc] : p->files) {
      // A base language's yvex.js is not selected here; the font loop may fetch it separately for
      // its face.
      const bool selected = is_importable_file(name) || is_patch_image(name) || (is_requested && name == "yvex.js");
      if (!selected) continue;
      // Only the address is encoded; on disk the file keeps its listed name.
      jobs.push_back({p->base_url + encode_url_path(name), dir / name, crc, root});
    }
    out.patch_dirs.push_back(dir);
  }

  // Runs from the requested patch back to its dependencies, so the face nearest to the request
  // wins.
  for (auto it = context.chain.rbegin(); it != context.chain.rend(); ++it) {
    const FetchedPatch& e = *it;
    const std::string label = fmt::format("{}/{}", e.repo, e.patch);
    // Repository and patch are both in the folder name, which keeps fonts of the same name from
    // different patches apart.
    const fs::path font_dir = out.cache_dir / "fonts" / fmt::format("{}_{}", e.repo, e.patch);
    if (!out.fonts.face) {
      if (const auto per_game = e.files.find("yvex.js"); per_game != e.files.end())
        out.fonts.face = chain_game_face(client, e, font_dir, per_game->second, root, report);
    }
    const auto declared = e.patch_js.find("fonts");
    if (declared == e.patch_js.end() || !declared->is_object()) continue;
    for (auto f = declared->begin(); f != declared->end(); ++f) {
      const std::string& name = f.key();
      if (!chain_usable_font(name)) {
        out.fonts.fonts.push_back({label, name, "for another game, skipped", std::nullopt});
      } else if (const auto listed = e.files.find(name); listed != e.files.end()) {
        jobs.push_back({e.base_url + encode_url_path(name), font_dir / name, listed->second, root});
        // Noted before the download has run. It holds for the caller because a failed job makes
        // the function return an error instead of out.
        out.fonts.fonts.push_back({label, name, "downloaded", font_dir / name});
      } else {
        out.fonts.fonts.push_back({label, name, "declared, not on the server", std::nullopt});
      }
    }
  }

  // Texts, images and fonts count together, and the check comes before the main download starts.
  if (jobs.size() > kChainFileCountLimit)
    return yvex::err(
        yvex::Error(fmt::format("{}: {} files listed, more than {}", patch_id, jobs.size(), kChainFileCountLimit)));
  report.step(fmt::format("{} revision {}: {} files ({}, {}) in {}", patch_id, revision, jobs.size(),
                          requested.base_url, kLicenceName, out.cache_dir.string()));
  // One failed file fails the whole chain, and the message names all failures. The files written
  // below are thus not reached after an incomplete download.
  const auto failures = run_scoped_downloads(client, jobs, report);
  if (!failures.empty())
    return yvex::err(yvex::Error(fmt::format("{}: {}", patch_id, fmt::join(failures, "; "))));

  YVEX_CHECK(write_cache_file(out.cache_dir / "files.js", requested.files_js, root));
  std::string patch_text;
  // Written anew from the parsed document, so its layout may differ from what the server sent.
  chain_pretty_json(patch_text, requested.patch_js, 0);
  YVEX_CHECK(write_cache_file(out.cache_dir / "patch.js", chain_bytes(patch_text), root));
  // The first retrieval of this revision is the one recorded.
  if (!chain_is_regular_file(out.cache_dir / "SOURCE.txt")) {
    // One word, a blank and the value on each line, a form that source_line_value can read by
    // prefix.
    const std::string source =
        fmt::format("url {}\nretrieved {}\nrevision {}\n", requested.base_url, chain_utc_now(), revision);
    YVEX_CHECK(write_cache_file(out.cache_dir / "SOURCE.txt", chain_bytes(source), root));
  }
  // The title is optional; one that is missing or isn't a string is no error.
  if (const auto title = requested.patch_js.find("title"); title != requested.patch_js.end() && title->is_string())
    out.title = title->get<std::string>();
  return out;
}

}  // namespace yvex_vantry
