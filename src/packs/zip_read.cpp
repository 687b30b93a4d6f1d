#include "yvex_app/packs/zip_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include <yvex/text.hpp>

namespace yvex {
namespace {

constexpr std::uint64_t kFirstPiece = 64u << 10;

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string zip_error_text(zip_error_t& e) {
  std::string out = zip_error_strerror(&e);
  zip_error_fini(&e);
  return out;
}

// Opens read-only without blocking and keeps the descriptor only for a regular file.
Result<int, Error> open_regular(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return err(Error(errno_text(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return err(Error("not a regular file"));
  }
  return fd;
}

// A size the source records is trusted for the first buffer only up to this: a lying header
// costs at most this much before the data itself has to make the buffer grow.
constexpr std::uint64_t kTrustedFirstPiece = 64u << 20;
// Deflate cannot make more than about 1032 bytes of one: a larger recorded size is a lie.
constexpr std::uint64_t kMostInflated = 1032;
constexpr std::size_t kProbeBytes = 4096;

// Reads by pieces straight into the answer, first sized by what the source says its size is
// (within the limit and kTrustedFirstPiece), then grown as the data comes, never by what the
// source claims; `read` answering short ends it, as does having cap + 1 bytes. A buffer full at
// the given size takes a small probe read to tell the end from more data.
template <class ReadFn>
Result<std::vector<std::uint8_t>, Error> read_in_pieces(std::uint64_t cap, std::uint64_t size_hint, ReadFn read) {
  const std::uint64_t limit = cap == UINT64_MAX ? cap : cap + 1;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min({size_hint, limit, kTrustedFirstPiece})));
  std::uint64_t have = 0;
  while (have < limit) {
    if (have < out.size()) {
      const std::uint64_t piece = out.size() - have;
      YVEX_TRY(const std::uint64_t got, read(out.data() + have, piece));
      have += got;
      if (got < piece) break;
      continue;
    }
    std::array<std::uint8_t, kProbeBytes> probe;
    YVEX_TRY(const std::uint64_t got, read(probe.data(), std::min<std::uint64_t>(probe.size(), limit - have)));
    if (got == 0) break;
    const std::uint64_t grown = std::min<std::uint64_t>(limit, std::max({kFirstPiece, 2 * have, have + got}));
    out.reserve(static_cast<std::size_t>(grown));  // exactly: never past the limit
    out.resize(static_cast<std::size_t>(grown));
    std::copy(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(got), out.begin() + static_cast<std::ptrdiff_t>(have));
    have += got;
  }
  out.resize(static_cast<std::size_t>(have));
  // A size that lied high, or a doubling past the end, leaves room that is not kept.
  if (out.capacity() - out.size() > kFirstPiece) out.shrink_to_fit();
  return out;
}

std::uint16_t le16_at(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }
std::uint32_t le32_at(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(le16_at(b)) | static_cast<std::uint32_t>(le16_at(b + 2)) << 16;
}

bool read_exactly(int fd, std::uint8_t* at, std::size_t n, std::uint64_t offset) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, at, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

constexpr std::uint16_t kUtf8Flag = 1u << 11;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;

// A flags field of the archive as the reader is to see it.
struct FlagPatch {
  std::uint64_t offset = 0;
  std::uint16_t flags = 0;
};

// The flags fields, central and local, of entries marked as UTF-8 whose names are not: the
// mark is taken off, so that libzip, which refuses the whole archive over such a name, reads
// it as code page 437 instead. Only the end record nearest the end is looked at; an archive
// whose directory cannot be read so is left as it is, for libzip to judge.
std::vector<FlagPatch> false_utf8_marks(int fd, std::uint64_t size) {
  std::vector<FlagPatch> out;
  if (size < kEndSize) return out;
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + 0xffff);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
  if (!read_exactly(fd, tail.data(), tail.size(), size - tail_size)) return out;
  std::optional<std::size_t> end;
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (le32_at(&tail[at]) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (!end) return out;
  const std::uint16_t count = le16_at(&tail[*end + 10]);
  const std::uint32_t directory_size = le32_at(&tail[*end + 12]);
  const std::uint32_t directory = le32_at(&tail[*end + 16]);
  if (count == 0xffff || directory == 0xffffffffu || std::uint64_t{directory} + directory_size > size) return out;
  std::vector<std::uint8_t> records(directory_size);
  if (!read_exactly(fd, records.data(), records.size(), directory)) return out;
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < count && records.size() - at >= kCentralSize; ++i) {
    const std::uint8_t* r = &records[at];
    if (le32_at(r) != 0x02014b50) break;
    const std::size_t name_size = le16_at(r + 28);
    const std::size_t record_size = kCentralSize + name_size + le16_at(r + 30) + le16_at(r + 32);
    if (records.size() - at < record_size) break;
    const std::uint16_t flags = le16_at(r + 8);
    const std::string_view name(reinterpret_cast<const char*>(r + kCentralSize), name_size);
    if ((flags & kUtf8Flag) && !is_valid_utf8(name)) {
      out.push_back({directory + at + 8, static_cast<std::uint16_t>(flags & ~kUtf8Flag)});
      std::array<std::uint8_t, kLocalSize> local;
      const std::uint32_t local_at = le32_at(r + 42);
      if (read_exactly(fd, local.data(), local.size(), local_at) && le32_at(local.data()) == 0x04034b50) {
        out.push_back({std::uint64_t{local_at} + 6, static_cast<std::uint16_t>(le16_at(&local[6]) & ~kUtf8Flag)});
      }
    }
    at += record_size;
  }
  return out;
}

// The archive's file as libzip reads it: its bytes with the flag patches laid over them.
struct PatchedFile {
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::vector<FlagPatch> patches;
  zip_error_t error{};
};

void lay_patches(const PatchedFile& f, std::uint8_t* data, std::uint64_t from, std::uint64_t n) {
  for (const FlagPatch& p : f.patches) {
    for (std::uint64_t k = 0; k < 2; ++k) {
      const std::uint64_t at = p.offset + k;
      if (at >= from && at < from + n) data[at - from] = static_cast<std::uint8_t>(p.flags >> (8 * k));
    }
  }
}

zip_int64_t patched_file_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* f = static_cast<PatchedFile*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      f->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t n = std::min<std::uint64_t>(len, f->size - std::min(f->offset, f->size));
      auto* out = static_cast<std::uint8_t*>(data);
      if (n > 0 && !read_exactly(f->fd, out, static_cast<std::size_t>(n), f->offset)) {
        zip_error_set(&f->error, ZIP_ER_READ, errno);
        return -1;
      }
      lay_patches(*f, out, f->offset, n);
      f->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &f->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->size = f->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t to = zip_source_seek_compute_offset(f->offset, f->size, data, len, &f->error);
      if (to < 0) return -1;
      f->offset = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(f->offset);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&f->error, data, len);
    case ZIP_SOURCE_FREE:
      ::close(f->fd);
      zip_error_fini(&f->error);
      delete f;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

Result<ZipArchive, Error> open_zip_file(const std::filesystem::path& path) {
  YVEX_TRY(const int fd, open_regular(path));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return err(Error(errno_text(code)));
  }
  // From here the source owns the descriptor and its state.
  auto* file = new PatchedFile{fd, static_cast<std::uint64_t>(st.st_size), 0, {}, {}};
  zip_error_init(&file->error);
  file->patches = false_utf8_marks(fd, file->size);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(patched_file_source, file, &error);
  if (!source) {
    patched_file_source(file, nullptr, 0, ZIP_SOURCE_FREE);
    return err(Error(zip_error_text(error)));
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);
    return err(Error(zip_error_text(error)));
  }
  zip_error_fini(&error);
  return ZipArchive(archive, [](zip* a) { zip_discard(a); });
}

std::uint64_t zip_entry_count(zip* archive) {
  const zip_int64_t n = zip_get_num_entries(archive, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string zip_entry_name(zip* archive, std::uint64_t index) {
  const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (!name) return {};
  std::string out(name);
  // The guess trusts an entry's UTF-8 flag; a name that still is not UTF-8 is made readable.
  return is_valid_utf8(out) ? out : utf8_lossy(out);
}

std::optional<std::uint64_t> find_zip_entry(zip* archive, const std::string& name) {
  const zip_int64_t at = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_GUESS);
  if (at >= 0) return static_cast<std::uint64_t>(at);
  const std::uint64_t n = zip_entry_count(archive);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (zip_entry_name(archive, i) == name) return i;
  }
  return std::nullopt;
}

Result<std::vector<std::uint8_t>, Error> read_zip_entry_capped(zip* archive, std::uint64_t index, std::uint64_t cap) {
  zip_stat_t st;
  zip_stat_init(&st);
  std::uint64_t size_hint = kFirstPiece;
  if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
    size_hint = st.size;
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size < UINT64_MAX / kMostInflated) {
      size_hint = std::min(size_hint, st.comp_size * kMostInflated + kProbeBytes);
    }
  }
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return err(Error(zip_strerror(archive)));
  auto out = read_in_pieces(cap, size_hint, [&](std::uint8_t* at, std::uint64_t n) -> Result<std::uint64_t, Error> {
    const zip_int64_t got = zip_fread(file, at, n);
    if (got < 0) return err(Error(zip_file_strerror(file)));
    return static_cast<std::uint64_t>(got);
  });
  zip_fclose(file);
  return out;
}

Result<std::vector<std::uint8_t>, Error> read_regular_file_capped(const std::filesystem::path& path, std::uint64_t cap) {
  YVEX_TRY(const int fd, open_regular(path));
  struct stat st {};
  const std::uint64_t size_hint = ::fstat(fd, &st) == 0 && st.st_size >= 0 ? static_cast<std::uint64_t>(st.st_size) : kFirstPiece;
  auto out = read_in_pieces(cap, size_hint, [&](std::uint8_t* at, std::uint64_t n) -> Result<std::uint64_t, Error> {
    for (;;) {
      const ssize_t got = ::read(fd, at, static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 30)));
      if (got >= 0) return static_cast<std::uint64_t>(got);
      if (errno != EINTR) return err(Error(errno_text(errno)));
    }
  });
  ::close(fd);
  return out;
}

}  // namespace yvex
