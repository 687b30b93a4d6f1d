/*
 * Keeps two running copies of the program from using one save folder, by an exclusive flock on a
 * file inside it. lock_save_folder makes one attempt and returns the open descriptor as the lock's
 * owner; claim_save_folder stores that owner in process-wide state under a mutex, so the lock
 * outlives the call. Held, InUse and Unavailable stay apart throughout: only InUse leads to a
 * refusal notice, while a folder that cannot be locked gives a warning.
 */
#include "yvex_app/shell/save_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex/text.hpp"
#include "yvex_app/replays/replays.hpp"

namespace yvex {
namespace {

constexpr const char* kSaveLockTarget = "yvex::saves";

SaveLockAttempt unavailable(std::string error) { return {SaveLockStatus::Unavailable, {}, std::move(error)}; }

std::string errno_text() { return std::strerror(errno); }

// The lock file, opened for writing (a lock over NFS needs it): a folder this copy may not write
// has no lock, and nothing can be written there either. Never through a link, and never blocking
// on a FIFO put in its place.
int open_lock_file(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
}

// A lock file by its device and inode: the same folder reached by another path (a link, a
// bind mount) has the same one.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// stat follows links and works without opening the file. No file at the path gives an empty
// answer, which never equals a held identity.
std::optional<FileIdentity> identity_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

FileIdentity identity_of(const SaveFolderLock& lock) {
  struct stat st {};
  (void)::fstat(lock.fd(), &st);  // an open descriptor's status is always there
  return {st.st_dev, st.st_ino};
}

// The process's lock and its file.
struct HeldSaveLock {
  SaveFolderLock lock;
  FileIdentity file;
};

// The mutex guards held, which is empty until a first claim succeeds.
struct ProcessSaveLock {
  std::mutex mutex;
  std::optional<HeldSaveLock> held;
};

ProcessSaveLock& process_save_lock() {
  // Built on first use and kept until the process exits, which is what keeps the lock held between
  // calls.
  static ProcessSaveLock state;
  return state;
}

std::string shown_folder(const std::filesystem::path& folder) { return utf8_lossy(folder.native()); }

}  // namespace

// The source is left at -1, so just one object closes the descriptor. Zero is a valid descriptor,
// hence the >= 0 tests.
SaveFolderLock::SaveFolderLock(SaveFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SaveFolderLock& SaveFolderLock::operator=(SaveFolderLock&& other) noexcept {
  if (this != &other) {
    // The lock already owned is let go before the new one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SaveFolderLock::~SaveFolderLock() {
  // Closing the descriptor ends the flock; the lock file itself stays in the folder.
  if (fd_ >= 0) ::close(fd_);
}

SaveLockAttempt lock_save_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return unavailable(ec.message());
  SaveFolderLock file(open_lock_file(folder / kSaveLockName));
  if (!file.held()) return unavailable(fmt::format("{}: {}", kSaveLockName, errno_text()));
  struct stat st {};
  // O_NONBLOCK lets the open succeed on a FIFO, so the file type is checked here, before locking.
  if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return unavailable(fmt::format("{}: not a regular file", kSaveLockName));
  }
  int locked = 0;
  do {
    // LOCK_NB answers at once instead of waiting for the other copy; only an interrupting signal
    // leads to another try.
    locked = ::flock(file.fd(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return {SaveLockStatus::Held, std::move(file), {}};
  if (errno == EWOULDBLOCK) return {SaveLockStatus::InUse, {}, {}};
  return unavailable(fmt::format("{}: {}", kSaveLockName, errno_text()));
}

SaveFolderClaim claim_save_folder(const std::filesystem::path& folder) {
  auto& state = process_save_lock();
  std::lock_guard guard(state.mutex);
  // flock belongs to one opening of the file, so opening it again here would clash with this
  // process's own lock and report InUse. Comparing device and inode first makes a repeated claim
  // succeed, also through another path.
  if (state.held && identity_at(folder / kSaveLockName) == state.held->file) return {SaveLockStatus::Held, {}};
  SaveLockAttempt attempt = lock_save_folder(folder);
  const std::string shown = shown_folder(folder);
  switch (attempt.status) {
    case SaveLockStatus::Held: {
      // The identity must be read before attempt.lock is moved from, as the move leaves it without
      // a descriptor.
      const FileIdentity file = identity_of(attempt.lock);
      // Claiming a different folder replaces the earlier lock and so releases it; a failed attempt
      // leaves the earlier one held.
      state.held = HeldSaveLock{std::move(attempt.lock), file};
      YVEX_LOG(Info, kSaveLockTarget, "save folder {}: locked for this copy", shown);
      return {SaveLockStatus::Held, {}};
    }
    case SaveLockStatus::InUse: {
      std::string message =
          fmt::format("save folder {}: in use by another running copy of yvex; this copy writes nothing there", shown);
      YVEX_LOG(Error, kSaveLockTarget, "{}", message);
      return {SaveLockStatus::InUse, std::move(message)};
    }
    case SaveLockStatus::Unavailable:
      break;
  }
  std::string message =
      fmt::format("save folder {}: no lock ({}); another copy on it would not be noticed", shown, attempt.error);
  YVEX_LOG(Warn, kSaveLockTarget, "{}", message);
  return {SaveLockStatus::Unavailable, std::move(message)};
}

std::optional<std::string> save_folder_refusal_notice(const std::filesystem::path& folder, UiLanguage language) {
  // Asking for the notice is itself a claim: when the folder is free, this call takes the lock and
  // keeps it.
  if (claim_save_folder(folder).status != SaveLockStatus::InUse) return std::nullopt;
  return fill_placeholder(tr(language, "save_in_use"), "path", tilde_path(shown_folder(folder)));
}

}  // namespace yvex
