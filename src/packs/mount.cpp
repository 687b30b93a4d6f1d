/*
 * Finds a presentation pack, reads its files into memory under entry and byte limits, and hands
 * the parsed result to the session and the text layer. mount_pack runs the path in order:
 * choose_pack_path picks a zip or a folder, read_pack_files loads and sorts its items, and
 * parse_pack_toml turns them into a MountedPack. An absent, unreadable or unparsable pack ends as
 * an empty optional, usually with a log line, so the game keeps its own texts. PackMountWorker
 * does the same work on a thread and passes the result through a state block that both sides own;
 * mount_session_pack does it in the calling thread.
 */
#include "yvex_app/packs/mount.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include <yvex/log.hpp>
#include <yvex/text.hpp>
#include <yvex_render/text.hpp>

#include "yvex_app/packs/zip_read.hpp"

namespace yvex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPacks = "yvex::packs";

std::string shown_path(const fs::path& p) { return excerpt_as_written(p.string(), 4096); }

// The error_code overload makes a filesystem error, such as a folder that may not be searched,
// count as "does not exist" instead of throwing.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string_view language_code(UiLanguage lang) {
  switch (lang) {
    case UiLanguage::Japanese: return "ja";
    case UiLanguage::Russian: return "ru";
    default: return "en";
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// In the shape a '9' stands for one digit and every other character for itself. The length test
// comes first, so a shape that would run past the end of s simply does not match.
bool matches_shape(std::string_view s, std::size_t at, std::string_view shape) {
  if (at + shape.size() > s.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = s[at + i];
    if (shape[i] == '9' ? !is_digit(c) : c != shape[i]) return false;
  }
  return true;
}

// Gives a value only when the whole text is digits after one optional '+': "+120" gives 120, while
// "1.2", "+" and a number too big for 64 bits give nothing. The plus is removed by hand because
// from_chars does not accept one.
std::optional<std::uint64_t> revision_number(std::string_view r) {
  if (!r.empty() && r[0] == '+') r.remove_prefix(1);
  if (r.empty() || !std::all_of(r.begin(), r.end(), is_digit)) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), v);
  if (ec != std::errc() || end != r.data() + r.size()) return std::nullopt;
  return v;
}

// Looks through every folder for packs whose language equals code exactly, and keeps the best by
// pack_candidate_replaces. A pack whose toml cannot be read is passed over without a log line. On
// a tie the pack found first stays, so the order of folders matters.
std::optional<fs::path> search_game_text(const std::vector<fs::path>& folders, const std::string& code) {
  std::optional<PackCandidate> chosen;
  for (const auto& folder : folders) {
    for (const auto& path : list_pack_dir(folder)) {
      auto table = read_pack_toml(path);
      if (!table.ok()) continue;
      const auto* language = table.value()["language"].as_string();
      if (!language || language->get() != code) continue;
      PackCandidate c{path, pack_source_date(table.value()["source"].value_or(std::string())),
                      table.value()["revision"].value_or(std::string())};
      if (!chosen || pack_candidate_replaces(*chosen, c)) chosen = std::move(c);
    }
  }
  if (!chosen) return std::nullopt;
  return chosen->path;
}

Error over_limit(std::string_view kind, const PackLimits& limits, bool bytes) {
  return bytes ? Error(fmt::format("pack {} unpacks to more than {} MiB", kind, limits.bytes >> 20))
               : Error(fmt::format("pack {} has more than {} entries", kind, limits.entries));
}

Result<PackFiles, Error> read_zip_pack(const fs::path& path, const PackLimits& limits) {
  YVEX_TRY(ZipArchive archive, open_zip_file(path));
  const std::uint64_t count = zip_entry_count(archive.get());
  // The count is checked before anything is unpacked. Folder entries count towards it too,
  // although the loop below skips them.
  if (count > limits.entries) return err(over_limit("zip", limits, false));
  PackFiles out;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string name = zip_entry_name(archive.get(), i);
    if (name.ends_with('/') || name.ends_with('\\')) continue;
    // Both readers store names with forward slashes, so a pack gives the same item names as a zip
    // or as a folder.
    std::replace(name.begin(), name.end(), '\\', '/');
    // A total above the limit has already returned, so total is at most limits.bytes here and the
    // unsigned subtraction cannot wrap.
    auto bytes = read_zip_entry_capped(archive.get(), i, limits.bytes - total);
    if (!bytes.ok()) return err(std::move(bytes).error().context(fmt::format("entry {}", excerpt(name))));
    total += bytes.value().size();
    if (total > limits.bytes) return err(over_limit("zip", limits, true));
    out.items.push_back({std::move(name), std::move(bytes).value()});
  }
  return out;
}

// Folders are walked without following links into other folders: a link loop or a link to a
// large tree cannot stall the session start. Only regular files are read.
Result<PackFiles, Error> read_folder_pack(const fs::path& root, const PackLimits& limits) {
  PackFiles out;
  // An explicit stack replaces recursion, so deep nesting costs heap memory and not call stack.
  // The entry and byte counts run across the whole tree, not per folder.
  std::vector<fs::path> stack{root};
  std::uint64_t entries = 0, total = 0;
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (++entries > limits.entries) return err(over_limit("folder", limits, false));
      const fs::path& p = it->path();
      std::string name = p.lexically_relative(root).generic_string();
      std::replace(name.begin(), name.end(), '\\', '/');
      std::error_code sec;
      // symlink_status looks at the entry itself, so a link to a folder is not a directory here
      // and is never pushed. The status call further down does follow links, which lets a link to
      // a regular file be read like the file.
      const auto own = fs::symlink_status(p, sec);
      if (fs::is_directory(own)) {
        stack.push_back(p);
        continue;
      }
      const auto target = fs::status(p, sec);
      if (!fs::is_regular_file(target)) {
        out.skipped.push_back(fs::is_directory(target) ? fmt::format("{}: a link to a folder, not followed", excerpt(name))
                                                       : fmt::format("{}: not a regular file, skipped", excerpt(name)));
        continue;
      }
      auto bytes = read_regular_file_capped(p, limits.bytes - total);
      if (!bytes.ok()) return err(std::move(bytes).error().context(excerpt(name)));
      total += bytes.value().size();
      if (total > limits.bytes) return err(over_limit("folder", limits, true));
      out.items.push_back({std::move(name), std::move(bytes).value()});
    }
    // A folder that fails to open and a step that fails midway both leave the loop with ec set.
    // Either one fails the whole pack, so a partly listed folder is never mounted.
    if (ec) return err(Error(ec.message()).context(shown_path(folder)));
  }
  return out;
}

void log_pack_warnings(std::string_view who, const std::vector<std::string>& warnings) {
  // Every one: each is already cut to an excerpt of what it names.
  for (const std::string& warning : warnings) YVEX_LOG(Warn, kPacks, "pack {}: {}", who, warning);
}

}  // namespace

// The config folder comes before the game folder, which settles ties: the first existing path wins
// for a named pack, and the first of two equal candidates wins in a language search.
std::vector<fs::path> pack_folders(const PortConfig& config) {
  std::vector<fs::path> out;
  if (config.dirs.config_dir) out.push_back(*config.dirs.config_dir / "packs");
  if (config.game_dir) out.push_back(*config.game_dir / "packs");
  return out;
}

std::string pack_folder_list(const std::vector<fs::path>& folders) {
  std::string out = "[";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("\"{}\"", excerpt(folders[i].string(), 4096));
  }
  return out + "]";
}

// Returns the first date in the text, with its time if one follows after a single space: "build
// 2024-05-01 12:30 x" gives "2024-05-01 12:30", and "2024-05-01T12:30" gives "2024-05-01". Only
// digits and separators are checked, not whether the day exists. Without a date the result is
// empty.
std::string pack_source_date(std::string_view source) {
  for (std::size_t i = 0; i + 10 <= source.size(); ++i) {
    if (!matches_shape(source, i, "9999-99-99")) continue;
    const std::size_t len = matches_shape(source, i + 10, " 99:99") ? 16 : 10;
    return std::string(source.substr(i, len));
  }
  return {};
}

// Equal revision texts never replace, whatever their dates. Otherwise the later date wins; plain
// string comparison suffices because the year comes first and the fields have fixed width, and an
// empty date sorts below any other. With equal dates both revisions must be numbers and the new
// one larger: "10" replaces "9", but "b" does not replace "a".
bool pack_candidate_replaces(const PackCandidate& chosen, const PackCandidate& later) {
  if (later.revision == chosen.revision) return false;
  if (later.date != chosen.date) return later.date > chosen.date;
  const auto a = revision_number(chosen.revision), b = revision_number(later.revision);
  return a && b && *b > *a;
}

// A pack named in the config is decisive: if it is not found, the result is empty and no search by
// language follows. Otherwise game_text, or else the interface language, gives the code to search
// for.
std::optional<fs::path> choose_pack_path(const PortConfig& config, const EnvLookup& env) {
  const auto folders = pack_folders(config);
  if (config.pack && !config.pack->empty()) {
    const fs::path& v = *config.pack;
    if (path_exists(v)) return v;
    // The bare name is tried in all folders before ".zip" is appended in any of them, so an
    // unpacked folder in the last place wins over a zip in the first.
    for (const auto& f : folders) {
      if (path_exists(f / v)) return f / v;
    }
    for (const auto& f : folders) {
      const fs::path zip = f / fmt::format("{}.zip", v.string());
      if (path_exists(zip)) return zip;
    }
    YVEX_LOG(Warn, kPacks, "pack {}: not found in {}", shown_path(v), pack_folder_list(folders));
    return std::nullopt;
  }
  // A developer-tool run shows the game's own texts unless a language is named.
  if (!config.game_text && !config.language && is_tool_run(config)) return std::nullopt;
  const std::string code =
      config.game_text ? *config.game_text : std::string(language_code(resolve_ui_language(config.language, env)));
  if (code == "ja") return std::nullopt;
  if (auto found = search_game_text(folders, code)) return found;
  if (config.game_text) {
    YVEX_LOG(Warn, kPacks, "game_text {}: no such pack installed in {}; original text", excerpt_as_written(code),
             pack_folder_list(folders));
  } else {
    YVEX_LOG(Info, kPacks, "no {} presentation pack in {}; vanilla text", code, pack_folder_list(folders));
  }
  return std::nullopt;
}

Result<PackFiles, Error> read_pack_files(const fs::path& path, const PackLimits& limits) {
  std::error_code ec;
  const bool folder = fs::is_directory(path, ec);
  auto read = folder ? read_folder_pack(path, limits) : read_zip_pack(path, limits);
  if (!read.ok()) return read;
  auto& items = read.value().items;
  // Directory iteration has no specified order, so sorting by name makes the order of items
  // independent of the file system.
  std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
  return read;
}

std::string default_pack_id(const fs::path& path) {
  fs::path last = path.filename();
  // A path with a trailing separator has an empty filename, so "packs/foo/" takes "foo" from its
  // parent path. The stem then drops the last extension: "foo.zip" also gives "foo".
  if (last.empty()) last = path.parent_path().filename();
  return utf8_lossy(last.stem().string());
}

std::optional<MountedPack> mount_pack(const PortConfig& config, const EnvLookup& env) {
  const auto path = choose_pack_path(config, env);
  if (!path) return std::nullopt;
  const std::string shown = shown_path(*path);
  auto files = read_pack_files(*path);
  if (!files.ok()) {
    YVEX_LOG(Warn, kPacks, "pack {}: {:#}", shown, files.error());
    return std::nullopt;
  }
  // Logged before parsing, so the skipped files are still reported when the parse fails.
  log_pack_warnings(shown, files.value().skipped);
  auto parsed = parse_pack_toml(std::move(files.value().items), default_pack_id(*path));
  if (!parsed.ok()) {
    YVEX_LOG(Warn, kPacks, "pack {}: {:#}", shown, parsed.error());
    return std::nullopt;
  }
  MountedPack& pack = parsed.value();
  const std::string id = excerpt_as_written(pack.id);
  log_pack_warnings(id, pack.warnings);
  YVEX_LOG(Info, kPacks, "pack {} ({}) mounted: {} texts, {} images, {} pack fonts", id,
           excerpt_as_written(pack.language), pack.texts.size(), yvex_out::pack_image_count(pack), pack.fonts.size());
  return std::move(parsed).value();
}

// The text layer is called even without a pack, and then receives a null pointer. It also receives
// a pack with neither texts nor images, for which the caller gets null.
std::shared_ptr<const MountedPack> hand_pack_to_text_layer(std::optional<MountedPack> pack,
                                                           yvex_render::Gfx* text_layer) {
  std::shared_ptr<const MountedPack> shared;
  if (pack) shared = std::make_shared<const MountedPack>(std::move(*pack));
  if (text_layer) yvex_render::set_pack_text_tables(*text_layer, shared);
  if (!shared || (shared->texts.empty() && yvex_out::pack_image_count(*shared) == 0)) return nullptr;
  return shared;
}

// The thread holds its own copy of config and a share of the state, so it does not depend on the
// worker object staying alive. If no thread can be started, the mount runs here and the
// constructor returns with the work done.
PackMountWorker::PackMountWorker(PortConfig config) : shared_(std::make_shared<Shared>()) {
  try {
    thread_ = std::thread([shared = shared_, config] {
      try {
        shared->pack = mount_pack(config);
      } catch (...) {
        // A fatal error inside the mount leaves the game with its own texts.
      }
      // The release store comes after pack is written and pairs with the acquire load in
      // finished(), so a caller that sees true also sees the complete pack.
      shared->done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    shared_->pack = mount_pack(config);
    shared_->done.store(true);
  }
}

PackMountWorker::~PackMountWorker() {
  // Detaching keeps shutdown from waiting for a slow mount, and an unjoined std::thread would
  // terminate the program when destroyed.
  if (thread_.joinable()) thread_.detach();
}

bool PackMountWorker::finished() const { return shared_->done.load(std::memory_order_acquire); }

// Waits for the mount if it is still running; call finished() first to avoid blocking. The join
// also orders the thread's write before this read. The pack is moved out, so it goes to one
// caller.
std::optional<MountedPack> PackMountWorker::take() {
  if (thread_.joinable()) thread_.join();
  return std::move(shared_->pack);
}

std::shared_ptr<const MountedPack> mount_session_pack(const PortConfig& config, yvex_render::Gfx* text_layer,
                                                      const EnvLookup& env) {
  return hand_pack_to_text_layer(mount_pack(config, env), text_layer);
}

}  // namespace yvex
