/*
 * Opens the game's data from a GameSource and reads named files out of it. OpenContent::poll picks
 * the pack or the archive from the source's listing, waits for the read, opens the bytes and, for
 * a pack, computes a fingerprint against a manifest. FolderSource serves a disk folder; its reads
 * are done at once and handed over through ReadyRead. The functions ending in _now poll in a loop
 * until an answer comes. Afterwards read_data_file hides which of the two containers GameData
 * holds.
 */
#include "yvex_core/content.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>
#include <memory>

#include <fmt/format.h>

#include "yvex/hash.hpp"
#include "yvex_formats/game_keys_world.hpp"

namespace yvex_core {

namespace fs_detail {

// Any failure of stat counts as absent, a missing permission included.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = ::opendir(folder.c_str());
  // A folder that cannot be opened looks the same to callers as an empty one.
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(yvex::utf8_lossy(name));
  }
  ::closedir(d);
  return out;
}

yvex::Error os_error(const std::string& path, int e) {
  return yvex::Error(std::error_code(e, std::generic_category()).message()).context(path);
}

yvex::Result<Bytes, yvex::Error> read_file(const std::string& path, ReadRange range) {
  // Non-blocking open: a name that leads to a pipe or a device must not hang the boot.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return yvex::err(os_error(path, errno));
  // Closes the descriptor on every return below, the error paths included.
  std::unique_ptr<int, void (*)(int*)> guard(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  struct stat st {};
  // Asks the open descriptor and not the path, so type and size belong to the very file that is
  // read.
  if (::fstat(fd, &st) != 0) return yvex::err(os_error(path, errno));
  if (!S_ISREG(st.st_mode)) return yvex::err(yvex::Error("not a regular file").context(path));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t offset = 0, length = size;
  // Without an offset the whole file is read. A range of length 0 gives empty bytes wherever it
  // starts. The bounds test below subtracts because offset + length could wrap: with size 100,
  // offset 90 and length 20, 20 > 10 is refused.
  if (range.offset) {
    if (range.length == 0) return Bytes{};
    offset = *range.offset;
    length = range.length;
    // Checked against the size before anything is allocated.
    if (offset > size || length > size - offset) {
      return yvex::err(yvex::Error("the file ends before the range").context(path));
    }
  }
  Bytes out(static_cast<std::size_t>(length));
  std::size_t done = 0;
  // pread may deliver less than asked, so the loop goes on from what is done. A signal only causes
  // a retry; 0 bytes means the file became shorter after fstat.
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return yvex::err(os_error(path, errno));
    if (n == 0) return yvex::err(yvex::Error("the file ends before the range").context(path));
    done += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace fs_detail

namespace {

// Splits at both kinds of slash and compares whole parts: "a/../b" is caught, "a..b" is not.
bool has_parent_part(std::string_view name) {
  std::size_t at = 0;
  while (at <= name.size()) {
    auto end = name.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

// Holds a finished result and gives it out once. Later polls answer nullopt, which reads as "not
// ready", so a caller must stop at the first answer.
class ReadyRead final : public SourceRead {
 public:
  explicit ReadyRead(yvex::Result<Bytes, yvex::Error> r) : r_(std::move(r)) {}
  std::optional<yvex::Result<Bytes, yvex::Error>> poll() override {
    if (!r_) return std::nullopt;
    auto out = std::move(r_);
    // A moved-from optional still counts as filled; without the reset the next poll would hand out
    // an emptied result.
    r_.reset();
    return out;
  }

 private:
  std::optional<yvex::Result<Bytes, yvex::Error>> r_;
};

class FolderSource final : public GameSource {
 public:
  explicit FolderSource(std::string folder) : folder_(std::move(folder)) {}
  std::vector<std::string> list_names() override { return fs_detail::list_folder(folder_); }
  std::unique_ptr<SourceRead> read(std::string_view path, ReadRange range) override {
    // Names come from the game: one with a ".." part never leaves the folder.
    if (has_parent_part(path)) {
      return std::make_unique<ReadyRead>(yvex::err(yvex::Error("a name outside the game folder").context(std::string(path))));
    }
    return std::make_unique<ReadyRead>(fs_detail::read_file(find_game_file(folder_, path), range));
  }
  std::string location(std::string_view name) override { return find_game_file(folder_, name); }

 private:
  std::string folder_;
};

}  // namespace

// Tries the exact name first, then scans the folder ignoring ASCII case, so "yvex.dat" finds
// "YVEX.DAT". Listed entries hold no slash, so a name with a subfolder is matched only exactly.
// With no match the plain path comes back, and a later open error can name it.
std::string find_game_file(const std::string& folder, std::string_view name) {
  const std::string path = folder + "/" + std::string(name);
  if (fs_detail::exists(path)) return path;
  const std::string want = ascii_lower(name);
  for (const auto& entry : fs_detail::list_folder(folder)) {
    if (entry.size() == want.size() && ascii_lower(entry) == want) return folder + "/" + entry;
  }
  return path;
}

std::shared_ptr<GameSource> folder_source(std::string folder) { return std::make_shared<FolderSource>(std::move(folder)); }

yvex::Result<Bytes, yvex::Error> read_source_file_now(GameSource& source, std::string_view path) {
  auto op = source.read(path, ReadRange::whole());
  // Blocks the calling thread, and without yielding, until the source answers.
  for (;;) {
    if (auto r = op->poll()) return std::move(*r);
  }
}

yvex::Result<GameContent, yvex::Error> open_game_content_now(std::shared_ptr<GameSource> source) {
  OpenContent op(std::move(source));
  for (;;) {
    if (auto r = op.poll()) return std::move(*r);
    std::this_thread::yield();
  }
}

// lower_name must already be in lower case; only the listed names are lowered.
bool listing_has(std::span<const std::string> names, std::string_view lower_name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return n.size() == lower_name.size() && ascii_lower(n) == lower_name;
  });
}

// The caller decides which reader is used; the bytes are not inspected to choose one.
yvex::Result<GameData, yvex::Error> open_game_data_bytes(bool pack, Bytes bytes) {
  GameData data;
  if (pack) {
    auto p = yvex_formats::open_pack(std::move(bytes));
    if (!p.ok()) return yvex::err(yvex::Error(p.error().display()));
    data.v = std::move(p).value();
  } else {
    auto a = yvex_formats::open_archive(std::move(bytes));
    if (!a.ok()) return yvex::err(yvex::Error(a.error().display()));
    data.v = std::move(a).value();
  }
  return data;
}

yvex::Result<Bytes, yvex_formats::ArchiveError> read_data_file(const GameData& data, std::string_view name) {
  if (const auto* archive = std::get_if<yvex_formats::DataArchive>(&data.v)) {
    return yvex_formats::read_archive_entry(*archive, name);
  }
  auto r = yvex_formats::read_pack_entry(std::get<yvex_formats::PackFile>(data.v), name);
  if (r.ok()) return std::move(r).value();
  // Turned into the archive's own not-found error, so callers such as data_file_error can test one
  // kind for both containers. Other pack errors are wrapped.
  if (r.error().kind == yvex_formats::PackError::Kind::NotFound) {
    return yvex::err(yvex_formats::ArchiveError::not_found(std::string(name)));
  }
  return yvex::err(yvex_formats::ArchiveError(std::move(r).error()));
}

// A not-found error gets no added context; other errors have the file name put to them here.
yvex::Error data_file_error(const yvex_formats::ArchiveError& error, std::string_view name) {
  if (error.kind == yvex_formats::ArchiveError::Kind::NotFound) return yvex::Error::from(error);
  return yvex::with_context(error, std::string(name));
}

yvex::Result<LoadedDataFile, yvex::Error> load_data_file(const GameData& data, const MountedPack* pack,
                                                         std::string_view name) {
  LoadedDataFile out;
  // pack may be null, in which case pack_image keeps its default.
  if (pack) out.pack_image = yvex_out::pack_image_by_name(*pack, name);
  auto bytes = read_data_file(data, name);
  if (!bytes.ok()) return yvex::err(yvex::Error(bytes.error().display()));
  out.bytes = std::move(bytes).value();
  return out;
}

namespace {
// Needs exactly 64 hex digits in either case; anything else gives nullopt. "aF" becomes 10 << 4 |
// 15 = 175.
std::optional<yvex::Sha256Digest> decode_hex_digest(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  yvex::Sha256Digest out{};
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < 32; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}
}  // namespace

// Hashes the list of differences between the pack and the manifest, not the pack itself. A pack
// that matches gives empty bytes, otherwise the result is one SHA-256 digest.
Bytes fingerprint_game_data(const yvex_formats::PackFile& pack,
                            std::span<const yvex_formats::game_keys::DataFileDigest> manifest) {
  struct Difference {
    std::string name;
    std::optional<yvex::Sha256Digest> digest;
  };
  std::vector<Difference> diffs;
  const auto& entries = pack.manifest.entries;
  for (const auto& row : manifest) {
    const std::string name = ascii_lower(row.name);
    auto it = pack.index.find(name);
    const yvex_formats::PackEntry* entry = it == pack.index.end() ? nullptr : &entries[it->second];
    const auto want = decode_hex_digest(row.sha256);
    // Only a layer 0 entry with the expected digest counts as equal. An entry from another layer
    // is a difference even if its digest matches, and so is a row whose digest cannot be decoded.
    if (entry && entry->layer == 0 && want && *want == entry->sha256) continue;
    diffs.push_back({std::string(row.name), entry ? std::optional(entry->sha256) : std::nullopt});
  }
  // The second pass adds layer 0 entries that the manifest does not list; unlisted entries of
  // other layers are left out.
  for (const auto& entry : entries) {
    if (entry.layer != 0) continue;
    const bool listed =
        std::any_of(manifest.begin(), manifest.end(), [&](const auto& row) { return row.name == entry.name; });
    if (!listed) diffs.push_back({entry.name, entry.sha256});
  }
  if (diffs.empty()) return {};
  // Sorting by name makes the fingerprint independent of the order of entries in the pack.
  std::stable_sort(diffs.begin(), diffs.end(), [](const Difference& a, const Difference& b) { return a.name < b.name; });
  Bytes text;
  for (const auto& d : diffs) {
    text.insert(text.end(), d.name.begin(), d.name.end());
    // The zero byte marks the end of the name. A file missing from the pack adds its name and this
    // byte but no digest, which sets it apart from a changed one.
    text.push_back(0);
    if (d.digest) text.insert(text.end(), d.digest->begin(), d.digest->end());
  }
  const auto digest = yvex::sha256(text);
  return Bytes(digest.begin(), digest.end());
}

Bytes fingerprint_game_data(const yvex_formats::PackFile& pack) {
  return fingerprint_game_data(pack, yvex_formats::game_keys::kDataManifest);
}

OpenContent::OpenContent(std::shared_ptr<GameSource> source) : source_(std::move(source)) {}
OpenContent::~OpenContent() = default;
OpenContent::OpenContent(OpenContent&&) noexcept = default;
OpenContent& OpenContent::operator=(OpenContent&&) noexcept = default;

// An empty read_ means that no read is under way, so the first call starts one. nullopt tells the
// caller to poll again.
std::optional<yvex::Result<GameContent, yvex::Error>> OpenContent::poll() {
  if (!read_) {
    const auto names = source_->list_names();
    // The pack wins when both files are present. If neither is listed, yvex.dat is requested and
    // the source reports the failure.
    pack_ = listing_has(names, "yvex.pak");
    read_ = source_->read(pack_ ? "yvex.pak" : "yvex.dat", ReadRange::whole());
  }
  auto bytes = read_->poll();
  if (!bytes) return std::nullopt;
  // Cleared before any result is returned, so a poll after an answer starts again from the
  // listing.
  read_.reset();
  if (!bytes->ok()) return yvex::err(std::move(*bytes).error());
  // A damaged archive is named in the message: the reader's error alone does not say which file.
  auto data = open_game_data_bytes(pack_, std::move(*bytes).value());
  if (!data.ok()) return yvex::err(std::move(data).error().context(source_->location(pack_ ? "yvex.pak" : "yvex.dat")));
  GameContent content;
  content.game_data = std::make_shared<GameData>(std::move(data).value());
  // Only a pack gets a fingerprint; for an archive the field stays as GameContent set it up.
  if (const auto* pack = std::get_if<yvex_formats::PackFile>(&content.game_data->v)) {
    content.fingerprint = fingerprint_game_data(*pack);
  }
  return content;
}

}  // namespace yvex_core
