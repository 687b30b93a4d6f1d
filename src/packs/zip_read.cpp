#include "yvex_app/packs/zip_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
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

// Buffers grown by one large entry are not kept for the rest of the run.
constexpr std::size_t kKeptScratchBytes = 16u << 20;

// Reads by pieces into a scratch buffer that grows as the data comes (never by what the
// source claims), until `read` answers short or cap + 1 bytes are in; the answer is one copy
// of exactly what was read.
template <class ReadFn>
Result<std::vector<std::uint8_t>, Error> read_in_pieces(std::uint64_t cap, ReadFn read) {
  thread_local std::vector<std::uint8_t> scratch;
  const std::uint64_t limit = cap == UINT64_MAX ? cap : cap + 1;
  std::uint64_t have = 0;
  while (have < limit) {
    if (scratch.size() <= have) {
      scratch.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(kFirstPiece, 2 * have), limit)));
    }
    const std::uint64_t piece = std::min<std::uint64_t>(scratch.size(), limit) - have;
    auto got = read(scratch.data() + have, piece);
    if (!got.ok()) {
      if (scratch.size() > kKeptScratchBytes) scratch = {};
      return err(std::move(got).error());
    }
    have += got.value();
    if (got.value() < piece) break;
  }
  std::vector<std::uint8_t> out(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(have));
  if (scratch.size() > kKeptScratchBytes) scratch = {};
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
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return err(Error(zip_strerror(archive)));
  auto out = read_in_pieces(cap, [&](std::uint8_t* at, std::uint64_t n) -> Result<std::uint64_t, Error> {
    const zip_int64_t got = zip_fread(file, at, n);
    if (got < 0) return err(Error(zip_file_strerror(file)));
    return static_cast<std::uint64_t>(got);
  });
  zip_fclose(file);
  return out;
}

Result<std::vector<std::uint8_t>, Error> read_regular_file_capped(const std::filesystem::path& path, std::uint64_t cap) {
  YVEX_TRY(const int fd, open_regular(path));
  auto out = read_in_pieces(cap, [&](std::uint8_t* at, std::uint64_t n) -> Result<std::uint64_t, Error> {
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
