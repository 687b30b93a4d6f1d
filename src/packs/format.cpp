#include "yvex_app/packs/format.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <yvex/text.hpp>

#include "yvex_app/packs/text_table.hpp"
#include "yvex_app/packs/zip_read.hpp"

namespace yvex {
namespace {

constexpr std::array<std::string_view, 4> kDocumentStems = {"attribution", "license", "readme", "copying"};
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
std::string_view file_part(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A text shown in double quotes with the escapes of a quoted string.
std::string quoted_text(std::string_view text) { return fmt::format("\"{}\"", excerpt(text)); }

// A value as TOML writes it (a string in quotes), cut to an excerpt.
std::string toml_notation(const toml::node& node) {
  if (const auto* s = node.as_string()) return quoted_text(s->get());
  std::ostringstream out;
  node.visit([&](const auto& value) { out << value; });
  return excerpt_as_written(out.str());
}

// Names are keys inside the pack, never paths (nothing of a pack is ever written out): one
// that would climb out of a folder or name a root or a drive is never a path under images/.
bool names_outside_pack(std::string_view p) {
  if (starts_with(p, "/")) return true;
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) return true;
  std::size_t at = 0;
  while (at <= p.size()) {
    const auto next = std::min(p.find('/', at), p.size());
    if (p.substr(at, next - at) == "..") return true;
    at = next + 1;
  }
  return false;
}

std::string slash_lower(std::string_view name) {
  std::string out = ascii_lower(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The members of one text table, collected while it is read and kept only when it reads whole.
// A key given more than once keeps its last value, whatever the kinds of the earlier ones. Only
// tables that are not flat objects of strings come here, so plain records serve.
class TextTableSax {
 public:
  using json = nlohmann::json;
  struct Member {
    std::string key;
    std::optional<std::string> text;  // none: a value that is not a string
  };
  std::vector<Member> members;  // in the order their keys first arrived
  std::string error;

  bool null() { return other(); }
  bool boolean(bool) { return other(); }
  bool number_integer(json::number_integer_t) { return other(); }
  bool number_unsigned(json::number_unsigned_t) { return other(); }
  bool number_float(json::number_float_t, const std::string&) { return other(); }
  bool binary(json::binary_t&) { return other(); }
  bool string(std::string& value) {
    if (depth_ == 1) member().text = std::move(value);
    return true;
  }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    if (depth_ == 1) key_.assign(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string_view what = e.what();
    if (const auto close = what.find("] "); starts_with(what, "[json.exception") && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    error = std::string(what);
    return false;
  }

 private:
  Member& member() {
    const auto [at, fresh] = index_.try_emplace(key_, members.size());
    if (fresh) members.push_back({key_, std::nullopt});
    return members[at->second];
  }
  bool other() {
    if (depth_ == 1) member().text.reset();
    return true;
  }
  bool open() {
    if (depth_ == 1) member().text.reset();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  std::string key_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A name (of any case) under text/ ending in .json.
bool is_text_table_name(std::string_view name) {
  // The pieces are short: lower-casing them allocates nothing.
  return name.size() >= 10 && ascii_lower(name.substr(0, 5)) == "text/" && ascii_lower(name.substr(name.size() - 5)) == ".json";
}

// Line and column (from 1) of a byte position.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t at) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// A table that reads whole joins the pack's texts (a later table wins a key). The common flat
// table is handed over whole: its texts stay in its own bytes, uncopied.
void read_text_table(PackItem& item, MountedPack& pack, TextTableViews& views) {
  const std::string_view text(reinterpret_cast<const char*>(item.bytes.data()), item.bytes.size());
  views.members.clear();
  if (append_flat_text_table(text, views)) {
    for (auto& room : views.decoded) pack.texts.keep(std::shared_ptr<const char[]>(std::move(room)));
    views.decoded.clear();
    // The vector's bytes stay where they are when it moves into the shared storage.
    pack.texts.keep(std::make_shared<const std::vector<std::uint8_t>>(std::move(item.bytes)));
    for (const auto& [key, value] : views.members) pack.texts.insert_kept(key, value);
    return;
  }
  const std::string name = excerpt_as_written(item.name);
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') {
    const auto [line, column] = line_and_column(text, first == std::string_view::npos ? text.size() : first);
    pack.warnings.push_back(fmt::format("{}: expected '{{' at line {}, column {}", name, line, column));
    return;
  }
  TextTableSax sax;
  if (!nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true)) {
    pack.warnings.push_back(fmt::format("{}: {}", name, sax.error));
    return;
  }
  for (const auto& m : sax.members) {
    if (m.text) {
      pack.texts.insert_or_assign(m.key, *m.text);
    } else {
      pack.warnings.push_back(fmt::format("{}: {}: not a string", name, excerpt_as_written(m.key)));
    }
  }
}

// A pack of quotes alone would otherwise reserve for millions of texts; past this the store grows.
constexpr std::size_t kReservedTexts = 1u << 18;

// Room for the texts of every table before the first is read, so the store is sized once: a
// member has four quotes of its own at least, so a quarter of a table's quotes bounds its count.
void reserve_texts(const std::vector<PackItem>& items, MountedPack& pack) {
  std::size_t bound = 0;
  for (const auto& item : items) {
    if (!is_text_table_name(item.name)) continue;
    bound += static_cast<std::size_t>(std::count(item.bytes.begin(), item.bytes.end(), std::uint8_t{'"'})) / 4;
  }
  pack.texts.reserve(std::min(bound, kReservedTexts));
}

std::vector<std::string> font_chain(const toml::table& root) {
  std::vector<std::string> chain;
  const auto* fonts = root["fonts"].as_table();
  if (!fonts) return chain;
  if (const auto* text = (*fonts)["text"].as_string()) chain.push_back(ascii_lower(text->get()));
  if (const auto* fallback = (*fonts)["fallback"].as_array()) {
    for (const auto& node : *fallback) {
      if (const auto* s = node.as_string()) chain.push_back(ascii_lower(s->get()));
    }
  }
  return chain;
}

void read_targets(const toml::table& root, MountedPack& pack) {
  const auto* targets = root["targets"].as_table();
  if (!targets) return;
  for (const auto& [key, node] : *targets) {
    const auto site = yvex_out::pack_site_from_word(key.str());
    const auto* word = node.as_string();
    const auto mode = word ? yvex_out::fit_mode_from_word(word->get()) : std::nullopt;
    if (site && mode) {
      pack.targets[*site] = *mode;
    } else {
      pack.warnings.push_back(
          fmt::format("[targets] {} = {}: unknown site or mode", excerpt_as_written(key.str()), toml_notation(node)));
    }
  }
}

// An item outside text/ and fonts/: an image, a sound (refused) or a logic file (refused).
void classify_other(PackItem& item, std::string_view p, PackImages& images, MountedPack& pack) {
  const std::string_view base = file_part(p);
  const auto dot = base.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1);
  const std::string shown = excerpt_as_written(p);
  if (ext == "png" || ext == "jpg") {
    auto bytes = yvex_out::SharedBytes::adopt(std::move(item.bytes));
    if (starts_with(p, "images/") && !names_outside_pack(p)) {
      std::string_view key = p.substr(7);
      if (starts_with(key, "data/")) key.remove_prefix(5);
      (void)yvex_out::insert_pack_file(images, yvex_out::PackImageMap::ByPath, key, std::move(bytes));
    } else {
      (void)yvex_out::insert_pack_file(images, yvex_out::PackImageMap::ByName, base, std::move(bytes));
    }
  } else if (ext == "wav" || ext == "mid") {
    pack.warnings.push_back(fmt::format("{}: not a texture, ignored", shown));
  } else {
    pack.warnings.push_back(fmt::format("{}: logic key, rejected (presentation packs never change logic)", shown));
  }
}

struct FontFile {
  std::string key;  // the whole lower-case path
  std::size_t item = 0;
};

void take_fonts(const std::vector<std::string>& chain, const std::vector<FontFile>& files,
                const std::vector<PackItem>& items, MountedPack& pack) {
  if (chain.empty()) {
    if (!files.empty()) pack.fonts.push_back(items[files.front().item].bytes);
    return;
  }
  for (const auto& name : chain) {
    auto hit = std::find_if(files.rbegin(), files.rend(), [&](const FontFile& f) { return f.key == name; });
    if (hit == files.rend()) {
      pack.warnings.push_back(fmt::format("[fonts] {}: no such file", quoted_text(name)));
    } else {
      pack.fonts.push_back(items[hit->item].bytes);
    }
  }
}

Result<toml::table, Error> parse_toml_bytes(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!is_valid_utf8(text)) return err(Error(std::string(kNotUtf8)));
  return parse_toml_text(text);
}

}  // namespace

Result<toml::table, Error> parse_toml_text(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return err(Error(fmt::format("{} (line {}, column {})", e.description(), at.line, at.column)));
  }
}

Result<MountedPack, Error> parse_pack_toml(std::vector<PackItem> items, std::string_view default_id) {
  const auto description =
      std::find_if(items.begin(), items.end(), [](const PackItem& i) { return ascii_lower(i.name) == "pack.toml"; });
  if (description == items.end()) return err(Error("no pack.toml"));
  YVEX_TRY(const toml::table root, parse_toml_bytes(description->bytes));
  if (const auto* cls = root["class"].as_string(); cls && cls->get() != "presentation") {
    return err(Error(fmt::format("class = {}: only presentation packs are mounted", quoted_text(cls->get()))));
  }
  MountedPack pack;
  auto images = std::make_shared<PackImages>();
  read_targets(root, pack);
  const std::vector<std::string> chain = font_chain(root);
  std::vector<FontFile> fonts;
  TextTableViews tables;
  reserve_texts(items, pack);
  for (std::size_t i = 0; i < items.size(); ++i) {
    PackItem& item = items[i];
    const std::string l = ascii_lower(item.name);
    if (l == "pack.toml") continue;
    const std::string p = slash_lower(item.name);
    const std::string_view b = file_part(l);
    if (std::any_of(kDocumentStems.begin(), kDocumentStems.end(), [&](std::string_view s) { return starts_with(b, s); })) {
      continue;
    }
    if (starts_with(l, "text/")) {
      if (is_text_table_name(l)) {
        read_text_table(item, pack, tables);
      } else {
        pack.warnings.push_back(fmt::format("{}: not a .json text table, ignored", excerpt_as_written(item.name)));
      }
    } else if (starts_with(l, "fonts/")) {
      if (ends_with(b, ".ttf") || ends_with(b, ".otf") || ends_with(b, ".ttc")) {
        fonts.push_back({l, i});
      } else {
        pack.warnings.push_back(fmt::format("{}: not a font file, ignored", excerpt_as_written(item.name)));
      }
    } else {
      classify_other(item, p, *images, pack);
    }
  }
  const auto* id = root["id"].as_string();
  pack.id = id ? id->get() : std::string(default_id);
  const auto* language = root["language"].as_string();
  pack.language = language ? language->get() : std::string();
  take_fonts(chain, fonts, items, pack);
  pack.images = std::move(images);
  return pack;
}

Result<toml::table, Error> read_pack_toml(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return err(Error(ec.message()));
  std::vector<std::uint8_t> bytes;
  if (std::filesystem::is_directory(status)) {
    auto read = read_regular_file_capped(path / "pack.toml", kPackTomlCap);
    if (!read.ok()) return err(std::move(read).error().context("pack.toml"));
    bytes = std::move(read).value();
  } else {
    YVEX_TRY(ZipArchive archive, open_zip_file(path));
    const auto entry = find_zip_entry(archive.get(), "pack.toml");
    if (!entry) return err(Error("no pack.toml"));
    auto read = read_zip_entry_capped(archive.get(), *entry, kPackTomlCap);
    if (!read.ok()) return err(std::move(read).error().context("pack.toml"));
    bytes = std::move(read).value();
  }
  // A larger description would be read cut off and could parse as another one.
  if (bytes.size() > kPackTomlCap) return err(Error("pack.toml: larger than 1 MiB"));
  return parse_toml_bytes(bytes);
}

std::vector<std::filesystem::path> list_pack_dir(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  while (!ec && it != end) {
    const std::string name = it->path().filename().string();
    const bool import_work = name.starts_with(".") && (name.ends_with(".new") || name.ends_with(".old"));
    if (!import_work) out.push_back(it->path());
    it.increment(ec);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace yvex
