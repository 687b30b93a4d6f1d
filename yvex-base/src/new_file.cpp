#include "yvex/new_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace yvex {
namespace {

constexpr std::string_view kTemporaryMark = ".yvex-new-";
constexpr std::size_t kUniquePart = 6;  // mkstemp's XXXXXX

std::error_code errno_code(int code) { return {code, std::generic_category()}; }

bool write_whole(int fd, std::span<const std::uint8_t> bytes, int& code) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      code = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void sync_parent_folder(const std::filesystem::path& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

// The rename that fails where the target exists; file systems without it (EINVAL) get a hard
// link, which fails the same way, and the temporary's name is removed after.
int place_without_replacing(const std::string& temporary, const std::filesystem::path& path, bool& linked) {
  linked = false;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(temporary.c_str(), path.c_str()) != 0) return errno;
  linked = true;
  return 0;
}

struct Temporary {
  std::string name;
  int fd = -1;
};

// The temporary, held under an exclusive lock for as long as the write runs: the lock tells a
// cleaner that a write still owns it.
int create_temporary(const std::filesystem::path& path, Temporary& t) {
  const std::filesystem::path folder = path.parent_path();
  const std::string base = "." + path.filename().string() + std::string(kTemporaryMark) + std::string(kUniquePart, 'X');
  t.name = (folder / base).string();
  t.fd = ::mkostemp(t.name.data(), O_CLOEXEC);
  if (t.fd < 0) return errno;
  if (::flock(t.fd, LOCK_EX) != 0) {
    const int code = errno;
    ::close(t.fd);
    ::unlink(t.name.c_str());
    return code;
  }
  (void)::fchmod(t.fd, 0644);
  return 0;
}

}  // namespace

Result<void, std::error_code> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             const NewFileStop& stop) {
  const auto stopped = [&](NewFileStep step) { return stop && stop(step); };
  const auto cancelled = [] { return err(std::make_error_code(std::errc::operation_canceled)); };
  if (stopped(NewFileStep::Create)) return cancelled();
  Temporary t;
  if (const int code = create_temporary(path, t); code != 0) return err(errno_code(code));
  // A stop leaves the temporary as a kill would; a failure takes it away.
  const auto killed = [&]() -> Result<void, std::error_code> {
    ::close(t.fd);
    return cancelled();
  };
  const auto fail = [&](int code) -> Result<void, std::error_code> {
    ::unlink(t.name.c_str());
    ::close(t.fd);
    return err(errno_code(code));
  };
  int code = 0;
  if (stopped(NewFileStep::Write)) return killed();
  if (!write_whole(t.fd, bytes, code)) return fail(code);
  if (stopped(NewFileStep::Sync)) return killed();
  if (::fsync(t.fd) != 0) return fail(errno);
  if (stopped(NewFileStep::Place)) return killed();
  bool linked = false;
  if (code = place_without_replacing(t.name, path, linked); code != 0) return fail(code);
  if (linked) {
    if (stopped(NewFileStep::RemoveTemporary)) return killed();
    ::unlink(t.name.c_str());
  }
  if (stopped(NewFileStep::SyncFolder)) return killed();
  sync_parent_folder(path.parent_path());
  // The lock goes with the last descriptor; a failed close of a file already synced and in
  // place loses nothing.
  ::close(t.fd);
  return {};
}

bool is_new_file_temporary(std::string_view name) {
  if (name.size() < 1 + kTemporaryMark.size() + kUniquePart || name.front() != '.') return false;
  return name.substr(name.size() - kUniquePart - kTemporaryMark.size(), kTemporaryMark.size()) == kTemporaryMark;
}

void remove_stale_new_files(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    if (is_new_file_temporary(e->d_name)) names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const auto& name : names) {
    const std::string full = (folder / name).string();
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    // Only a regular file whose write has ended: a running one holds its lock. Removing the
    // name of one that was linked into place already only takes its second name.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(full.c_str());
    ::close(fd);
  }
}

}  // namespace yvex
