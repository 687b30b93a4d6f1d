#include "yvex_app/packs/zip_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <yvex/text.hpp>

namespace yvex {
namespace {

constexpr std::uint64_t kFirstPiece = 64u << 10;

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string zip_code_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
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

}  // namespace

Result<ZipArchive, Error> open_zip_file(const std::filesystem::path& path) {
  YVEX_TRY(const int fd, open_regular(path));
  int code = 0;
  zip* archive = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (!archive) {
    ::close(fd);
    return err(Error(zip_code_text(code)));
  }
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
