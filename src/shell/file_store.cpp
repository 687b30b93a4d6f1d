/*
 * Reads, lists, creates and writes files by names relative to a store's root folder. Names go
 * through store_name_ok before they are joined to the root. Without a root, reads and listings
 * come back empty and a write returns an error text. A refused or failed write is also logged and
 * passed to note_save_failure.
 */
#include "yvex_app/shell/file_store.hpp"

#include <dirent.h>

#include "yvex/file.hpp"
#include "yvex/log.hpp"
#include "yvex/text.hpp"

namespace yvex {
namespace {

constexpr const char* kFileStoreTarget = "yvex::platform";

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Both slash kinds split the name, and a piece is refused only if it is exactly "..": "a/../b"
// fails, "a..b" passes.
bool store_name_ok(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::size_t at = 0;
  // The bound includes size() so that an empty last piece ends the loop normally. For "ab/", at
  // goes 0, 3, 4, and substr at 3 is still valid.
  while (at <= name.size()) {
    auto end = name.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> file_store_read(const FileStore& store, std::string_view name) {
  if (!store.root || !store_name_ok(name)) return std::nullopt;
  auto r = read_file_bytes(*store.root / std::string(name));
  if (!r.ok()) return std::nullopt;
  return std::move(r).value();
}

// The text after the last slash is a name prefix, not a wildcard: "save/sc" lists entries of
// "save" that begin with "sc". Results come in readdir order, unsorted, and may include folders.
std::vector<std::string> file_store_list(const FileStore& store, std::string_view pattern) {
  std::vector<std::string> out;
  if (!store.root) return out;
  const auto slash = pattern.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view{} : pattern.substr(0, slash);
  const std::string_view prefix = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (!dir.empty() && !store_name_ok(dir)) return out;
  const std::filesystem::path folder = dir.empty() ? *store.root : *store.root / std::string(dir);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name)) continue;
    if (name.substr(0, prefix.size()) != prefix || ends_with(name, ".tmp")) continue;
    // The folder part is put back, so a result can be handed to file_store_read as it is.
    out.push_back(dir.empty() ? std::string(name) : std::string(dir) + "/" + std::string(name));
  }
  ::closedir(d);
  return out;
}

void file_store_create_dir(const FileStore& store, std::string_view name) {
  if (!store.root) return;
  if (!store_name_ok(name)) {
    YVEX_LOG(Warn, kFileStoreTarget, "{}: refused (not a name inside the save folder)", name);
    return;
  }
  const auto path = *store.root / std::string(name);
  std::error_code ec;
  // Missing parents are created too, and a folder that already exists is no error.
  std::filesystem::create_directories(path, ec);
  if (ec) YVEX_LOG(Warn, kFileStoreTarget, "{}: {}", path.string(), ec.message());
}

// An empty optional means success; otherwise the text tells why nothing was saved.
std::optional<std::string> file_store_write(const FileStore& store, std::string_view name,
                                            std::span<const std::uint8_t> bytes) {
  if (!store.root) return std::string("no save folder");
  if (!store_name_ok(name)) {
    YVEX_LOG(Warn, kFileStoreTarget, "{}: refused (not a name inside the save folder)", name);
    note_save_failure(name, "not a name inside the save folder");
    return std::string("not a name inside the save folder");
  }
  const auto path = *store.root / std::string(name);
  auto r = write_file_safely(path, bytes);
  if (!r.ok()) {
    YVEX_LOG(Warn, kFileStoreTarget, "{}: {}", path.string(), r.error().message());
    note_save_failure(name, r.error().message());
    return r.error().message();
  }
  return std::nullopt;
}

}  // namespace yvex
