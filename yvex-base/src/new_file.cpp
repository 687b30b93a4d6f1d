#include "yvex/new_file.hpp"
#include "yvex/file.hpp"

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

// Whether the name still leads to the open file (no link followed).
bool names_open_file(const char* name, int fd) {
  struct stat named {}, opened {};
  return ::lstat(name, &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

// The answers of a file system that lacks the call.
bool lacks_refusing_rename(int code) { return code == EINVAL || code == ENOSYS || code == ENOTSUP; }
bool lacks_links(int code) { return code == EPERM || code == ENOSYS || code == ENOTSUP; }

constexpr int kKilled = -1;

// One write's steps with the test seams; each call answers 0, an error number or kKilled.
class NewFileWrite {
 public:
  NewFileWrite(const std::filesystem::path& path, const NewFileStop& stop, const NewFileFault& fault)
      : path_(path), stop_(stop), fault_(fault) {}
  Temporary t;

  bool stopped(NewFileStep step) const { return stop_ && stop_(step); }
  int faulted(NewFileStep step) const { return fault_ ? fault_(step) : 0; }

  // The temporary takes the name by the first way the file system has.
  int place() {
    if (stopped(NewFileStep::Place)) return kKilled;
    int code = faulted(NewFileStep::Place);
    if (code == 0 && ::renameat2(AT_FDCWD, t.name.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (code == 0) code = errno;
    if (!lacks_refusing_rename(code)) return code;
    if (stopped(NewFileStep::Link)) return kKilled;
    code = faulted(NewFileStep::Link);
    if (code == 0 && ::link(t.name.c_str(), path_.c_str()) == 0) {
      if (stopped(NewFileStep::RemoveTemporary)) return kKilled;
      if (faulted(NewFileStep::RemoveTemporary) == 0) ::unlink(t.name.c_str());
      return 0;
    }
    if (code == 0) code = errno;
    if (!lacks_links(code)) return code;
    return place_over_reserved();
  }

 private:
  // The name taken by an empty file made here alone (O_EXCL) and locked, so that a cleaner
  // leaves it to this write; the temporary is renamed over it only while the name still leads
  // to it, so nothing but that file of ours is ever replaced.
  int place_over_reserved() {
    if (stopped(NewFileStep::Reserve)) return kKilled;
    int code = faulted(NewFileStep::Reserve);
    const int held = code != 0 ? -1 : ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (held < 0) return code != 0 ? code : errno;
    if (::flock(held, LOCK_EX) != 0) code = errno;
    if (code == 0 && stopped(NewFileStep::Replace)) {
      ::close(held);
      return kKilled;
    }
    if (code == 0) code = faulted(NewFileStep::Replace);
    const bool ours = names_open_file(path_.c_str(), held);
    if (code == 0 && !ours) code = EEXIST;  // taken away meanwhile: what is there now is not ours
    if (code == 0 && ::rename(t.name.c_str(), path_.c_str()) != 0) code = errno;
    if (code != 0 && ours) ::unlink(path_.c_str());
    ::close(held);
    return code;
  }

  const std::filesystem::path& path_;
  const NewFileStop& stop_;
  const NewFileFault& fault_;
};

}  // namespace

Result<void, std::error_code> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             const NewFileStop& stop, const NewFileFault& fault) {
  NewFileWrite w(path, stop, fault);
  Temporary& t = w.t;
  const auto cancelled = [] { return err(std::make_error_code(std::errc::operation_canceled)); };
  if (w.stopped(NewFileStep::Create)) return cancelled();
  int code = w.faulted(NewFileStep::Create);
  if (code == 0) code = create_temporary(path, t);
  if (code != 0) return err(errno_code(code));
  // A stop leaves the temporary as a kill would; a failure takes it away.
  const auto killed = [&]() -> Result<void, std::error_code> {
    ::close(t.fd);
    return cancelled();
  };
  const auto fail = [&](int failed) -> Result<void, std::error_code> {
    ::unlink(t.name.c_str());
    ::close(t.fd);
    return err(errno_code(failed));
  };
  if (w.stopped(NewFileStep::Write)) return killed();
  if (code = w.faulted(NewFileStep::Write); code != 0 || !write_whole(t.fd, bytes, code)) return fail(code);
  if (w.stopped(NewFileStep::Sync)) return killed();
  if (code = w.faulted(NewFileStep::Sync); code == 0 && ::fsync(t.fd) != 0) code = errno;
  if (code != 0) return fail(code);
  code = w.place();
  if (code == kKilled) return killed();
  if (code != 0) return fail(code);
  if (w.stopped(NewFileStep::SyncFolder)) return killed();
  // The name is in place whatever the folder's sync answers; a failed one only weakens it.
  (void)sync_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  // The lock goes with the last descriptor; a failed close of a file already synced and in
  // place loses nothing.
  ::close(t.fd);
  return {};
}

bool is_new_file_temporary(std::string_view name) {
  if (name.size() < 1 + kTemporaryMark.size() + kUniquePart || name.front() != '.') return false;
  return name.substr(name.size() - kUniquePart - kTemporaryMark.size(), kTemporaryMark.size()) == kTemporaryMark;
}

namespace {

// The empty file that a write cut short between taking the name and the rename left under
// the temporary's target: a regular file of no bytes, not the temporary under a second name
// (a link placed already), and not held by a running write. Removed while locked, after the
// name is seen to lead to it still, so a write placing there meanwhile is never touched.
void remove_reserved_name(const std::filesystem::path& folder, std::string_view temporary, int temporary_fd) {
  const std::string_view target = temporary.substr(1, temporary.size() - 1 - kTemporaryMark.size() - kUniquePart);
  if (target.empty()) return;
  const std::string full = (folder / std::string(target)).string();
  const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat st {}, tmp {};
  const bool reserved = ::fstat(fd, &st) == 0 && ::fstat(temporary_fd, &tmp) == 0 && S_ISREG(st.st_mode) &&
                        st.st_size == 0 && !(st.st_dev == tmp.st_dev && st.st_ino == tmp.st_ino);
  if (reserved && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && names_open_file(full.c_str(), fd)) ::unlink(full.c_str());
  ::close(fd);
}

}  // namespace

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
    // name of one that was linked into place already only takes its second name. The name's
    // empty file goes first, so that a crash here still leaves the temporary that tells of it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      remove_reserved_name(folder, name, fd);
      ::unlink(full.c_str());
    }
    ::close(fd);
  }
}

}  // namespace yvex
