// Build notes, patch JSON read and merged along the chain, and the patch metadata checks.
#include <fmt/format.h>

#include <yvex/file.hpp>
#include <yvex/hash.hpp>
#include <yvex/text.hpp>

#include "yvex_vantry/lib.hpp"

namespace yvex_vantry {
namespace fs = std::filesystem;

void add_note(ImportNotes& notes, std::string_view category, std::string text) {
  notes[std::string(category)].push_back(std::move(text));
}

// Two notes a and b under "image" give the line "image: 2" and then each note on its own indented
// line. Without notes the text is empty.
std::string coverage_report(const ImportNotes& notes) {
  std::string out;
  for (const auto& [category, list] : notes) {
    out += fmt::format("{}: {}\n", category, list.size());
    for (const auto& note : list) out += fmt::format("  {}\n", note);
  }
  return out;
}

namespace {

// How much of the parser's message a refusal keeps.
constexpr std::size_t kJsonErrorBytes = 300;

// The deepest nesting of arrays and objects, counted outside strings; stops early past `limit`.
bool nested_deeper_than(std::span<const std::uint8_t> bytes, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (auto b : bytes) {
    // Brackets inside a string are text and must not count. The escape flag keeps an escaped quote
    // from ending the string too early.
    if (in_string) {
      if (escaped) escaped = false;
      else if (b == '\\') escaped = true;
      else if (b == '"') in_string = false;
      continue;
    }
    if (b == '"') in_string = true;
    else if (b == '[' || b == '{') {
      // A depth equal to the limit still passes: with a limit of 2, "[[]]" is accepted and
      // "[[[]]]" is not.
      if (++depth > limit) return true;
    } else if ((b == ']' || b == '}') && depth > 0) --depth;
  }
  return false;
}

}  // namespace

yvex::Result<Json, yvex::Error> read_json_object(std::span<const std::uint8_t> data, std::string_view name) {
  // Steps over a UTF-8 byte order mark.
  if (data.size() >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf) data = data.subspan(3);
  // Runs before the parser builds anything. The limit also bounds the recursion of
  // merge_json_objects, which goes one call deeper for each level.
  if (nested_deeper_than(data, kJsonDepthLimit)) {
    return yvex::err(yvex::Error(fmt::format("nested deeper than {} levels", kJsonDepthLimit)).context(std::string(name)));
  }
  Json doc;
  try {
    doc = Json::parse(data.begin(), data.end());
  } catch (const Json::exception& e) {
    // The parser quotes the token it stopped in: as long as the document's longest string,
    // in whatever bytes it held.
    const std::string text = yvex::excerpt_as_written(yvex::utf8_lossy(e.what()), kJsonErrorBytes);
    return yvex::err(yvex::Error(text).context(std::string(name)));
  }
  if (!doc.is_object()) return yvex::err(yvex::Error(fmt::format("{}: not a JSON object", name)));
  return doc;
}

// Objects are merged key by key, anything else is replaced whole, arrays and null included.
// {"a":{"x":1,"y":2}} with {"a":{"y":3}} merged in gives {"a":{"x":1,"y":3}}.
void merge_json_objects(Json& into, const Json& from) {
  for (auto it = from.begin(); it != from.end(); ++it) {
    auto held = into.find(it.key());
    if (held != into.end() && held->is_object() && it->is_object()) {
      merge_json_objects(*held, *it);
    } else {
      into[it.key()] = *it;
    }
  }
}

// The order of dirs matters: later folders override earlier ones. No value comes back when none of
// them has the file, but one bad file fails the call even if the others are fine.
yvex::Result<std::optional<Json>, yvex::Error> read_json_limited(std::span<const fs::path> dirs, std::string_view name) {
  std::optional<Json> result;
  for (const auto& dir : dirs) {
    const fs::path p = dir / fs::path(std::string(name));
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    // Any failure to get the size, not just a missing file, makes this folder count as not having
    // it.
    if (ec) continue;
    if (size > kChainFileLimit) return yvex::err(yvex::Error(fmt::format("{}: too large", p.string())));
    auto bytes = yvex::read_file_bytes(p);
    if (!bytes) return yvex::err(yvex::Error(bytes.error().message()));
    // Checked again on the bytes in hand, because the file may have grown since its size was
    // taken.
    if (bytes->size() > kChainFileLimit) return yvex::err(yvex::Error(fmt::format("{}: too large", p.string())));
    auto doc = read_json_object(*bytes, p.string());
    if (!doc) return yvex::err(std::move(doc).error());
    if (!result) result = std::move(*doc);
    else merge_json_objects(*result, *doc);
  }
  return result;
}

// Entries that aren't whole numbers from 0 to 4294967295 are left out without an error, for
// instance null or a negative number.
yvex::Result<FileMap, yvex::Error> read_files_js(std::span<const std::uint8_t> data) {
  auto doc = read_json_object(data, "files.js");
  if (!doc) return yvex::err(std::move(doc).error());
  FileMap out;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    // Has to be asked first, since is_number_integer is also true for unsigned values, and those
    // above the signed range would not fit the read below.
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v <= 0xffffffffull) out.emplace(it.key(), static_cast<std::uint32_t>(v));
    } else if (it->is_number_integer()) {
      const auto v = it->get<std::int64_t>();
      if (v >= 0 && v <= 0xffffffffll) out.emplace(it.key(), static_cast<std::uint32_t>(v));
    }
  }
  return out;
}

// Neither "." nor "/" is allowed, so an id can't step to another folder when it becomes part of a
// path.
bool is_valid_id(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "other/base" names its own repo, while plain "base" gets the given one. The split is at the
// first slash, so "a/b/c" leaves "b/c" as the patch and is dropped by is_valid_id. Elements that
// aren't strings are dropped as well; the order of the rest is kept.
std::vector<Dependency> patch_dependencies(const Json& patch_js, std::string_view repo) {
  std::vector<Dependency> out;
  auto it = patch_js.find("dependencies");
  if (it == patch_js.end() || !it->is_array()) return out;
  for (const auto& el : *it) {
    if (!el.is_string()) continue;
    const auto& text = el.get_ref<const std::string&>();
    Dependency d;
    if (auto slash = text.find('/'); slash != std::string::npos) {
      d = {text.substr(0, slash), text.substr(slash + 1)};
    } else {
      d = {std::string(repo), text};
    }
    if (is_valid_id(d.repo) && is_valid_id(d.patch)) out.push_back(std::move(d));
  }
  return out;
}

bool is_safe_relative_path(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '_' || c == '.' || c == '-' || c == '/';
    if (!ok) return false;
  }
  // Looks at each part between slashes. "/a", "a/" and "a//b" all contain an empty part and fail,
  // as does a part made only of blanks.
  std::size_t start = 0;
  while (true) {
    const auto slash = text.find('/', start);
    const auto part = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.find_first_not_of(' ') == std::string_view::npos) return false;
    if (part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// The folder prefix and the two top-level names must match in case, the rest may differ:
// "yvex/Spells.JS" is accepted, "Themes.js" is not.
bool is_importable_file(std::string_view name) {
  if (!is_safe_relative_path(name)) return false;
  if (name == "themes.js" || name == "stringdefs.js") return true;
  constexpr std::string_view kGame = "yvex/";
  if (!name.starts_with(kGame)) return false;
  std::string rest(name.substr(kGame.size()));
  for (auto& c : rest) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (rest.size() > 5 && rest.ends_with(".jdiff")) return true;
  return rest == "spellcomments.js" || rest == "musiccmt.js" || rest == "spells.js";
}

// Keeps the first 8 bytes of the SHA-256 digest, written as 16 hex digits.
std::string patch_revision(std::span<const std::uint8_t> data) {
  const auto digest = yvex::sha256(data);
  std::string out;
  for (int i = 0; i < 8; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

// Takes plain decimal digits with at most one leading "+": "+12" gives 12, while "+" alone and
// "-1" give nothing.
std::optional<std::uint64_t> read_number_key(std::string_view key, std::uint64_t max) {
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v can't pass max or overflow. With max 255 and v at 25, the
    // digit 5 passes as 250 / 10 is 25, but 6 fails as 249 / 10 is 24.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace yvex_vantry
