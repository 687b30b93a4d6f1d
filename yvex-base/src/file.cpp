#include "yvex/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>

namespace yvex {
namespace {

std::error_code last_errno() { return {errno, std::generic_category()}; }

Result<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_errno());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing.
void sync_parent(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

RegularFileError regular_file_error(RegularFileError::Kind kind) { return {kind, {}}; }

struct SaveFailureQueue {
  std::mutex mutex;
  std::deque<SaveFailure> entries;
};

SaveFailureQueue& failures() {
  static SaveFailureQueue q;
  return q;
}

}  // namespace

Result<void, std::error_code> write_file_safely(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return err(ec);
  }
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  // A fresh file every time: a leftover temporary (or a link planted under its name) is never
  // written through.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return err(last_errno());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return err(last_errno());
  auto fail = [&](std::error_code e) -> Result<void, std::error_code> {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return err(e);
  };
  if (auto w = write_all(fd, bytes); !w.ok()) {
    ::close(fd);
    return fail(w.error());
  }
  if (::fsync(fd) != 0) {
    std::error_code e = last_errno();
    ::close(fd);
    return fail(e);
  }
  if (::close(fd) != 0) return fail(last_errno());
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return fail(last_errno());
  sync_parent(path);
  return {};
}

Result<void, std::error_code> write_file_safely(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_safely(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>, std::error_code> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(last_errno());
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::error_code e = last_errno();
      ::close(fd);
      return err(e);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file(const std::filesystem::path& path,
                                                                       std::uint64_t limit) {
  std::optional<OpenedFileStatus> status;
  return read_regular_file(path, limit, status);
}

Result<std::vector<std::uint8_t>, RegularFileError> read_regular_file(const std::filesystem::path& path,
                                                                       std::uint64_t limit,
                                                                       std::optional<OpenedFileStatus>& status) {
  using Kind = RegularFileError::Kind;
  status.reset();
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return err(RegularFileError{Kind::System, last_errno()});
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return err(RegularFileError{Kind::System, last_errno()});
  status = OpenedFileStatus{static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size)};
  if (!S_ISREG(st.st_mode)) return err(regular_file_error(Kind::NotRegular));
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return err(regular_file_error(Kind::TooLarge));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  std::array<std::uint8_t, 4096> probe;
  for (;;) {
    if (got > limit) return err(regular_file_error(Kind::TooLarge));
    // Full at the size told: a small read on the stack tells the end from a file that has grown
    // (read on, up to one byte beyond the limit), without moving what is read already.
    const bool full = got == bytes.size();
    std::uint8_t* into = full ? probe.data() : bytes.data() + got;
    const std::size_t room = full ? static_cast<std::size_t>(std::min<std::uint64_t>(probe.size(), limit + 1 - got)) : bytes.size() - got;
    const ssize_t n = ::read(fd.get(), into, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(RegularFileError{Kind::System, last_errno()});
    }
    if (n == 0) break;
    if (full) {
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, std::max<std::uint64_t>(got + 64 * 1024, got + static_cast<std::size_t>(n)))));
      std::copy(probe.begin(), probe.begin() + n, bytes.begin() + static_cast<std::ptrdiff_t>(got));
    }
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return err(regular_file_error(Kind::TooLarge));
  bytes.resize(got);
  return bytes;
}

void note_save_failure(std::string_view name, std::string_view error) {
  auto& q = failures();
  std::lock_guard lock(q.mutex);
  for (const auto& e : q.entries) {
    if (e.name == name) return;
  }
  if (q.entries.size() >= kMaxSaveFailures) q.entries.pop_front();
  q.entries.push_back({std::string(name), std::string(error)});
}

std::optional<SaveFailure> take_save_failure() {
  auto& q = failures();
  std::lock_guard lock(q.mutex);
  if (q.entries.empty()) return std::nullopt;
  SaveFailure f = std::move(q.entries.front());
  q.entries.pop_front();
  return f;
}

}  // namespace yvex
