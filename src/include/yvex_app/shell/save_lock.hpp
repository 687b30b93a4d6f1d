#pragma once
// One running copy per save folder. A game holds score.dat and yvex.cfg in memory from its start
// and writes each back whole, at its saves and at its end: a second copy on the same folder would
// put back what it read when it started over what the first one saved meanwhile (a record, a
// game's play count). So a copy takes an exclusive lock on its save folder before it first writes
// there and keeps it to its end: flock on the folder's "yvex.lock", an empty file nothing reads.
// The kernel drops the lock whenever the process ends, by a crash or a kill too, so none is ever
// left behind; the descriptor is closed on exec, so no program the copy starts (ffmpeg, zenity,
// xdg-open) keeps it after the copy is gone. A copy that finds the lock taken writes nothing into
// that folder and says so.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "yvex_app/settings/i18n.hpp"

namespace yvex {

inline constexpr std::string_view kSaveLockName = "yvex.lock";

enum class SaveLockStatus : std::uint8_t {
  Held,         // this copy holds the folder's lock
  InUse,        // another process holds it: nothing is written there
  Unavailable,  // no lock could be taken (the folder cannot be made, a file system without locks)
};

// An open lock file, its lock freed when it is dropped.
class SaveFolderLock {
 public:
  SaveFolderLock() = default;
  explicit SaveFolderLock(int fd) : fd_(fd) {}
  SaveFolderLock(SaveFolderLock&& other) noexcept;
  SaveFolderLock& operator=(SaveFolderLock&& other) noexcept;
  SaveFolderLock(const SaveFolderLock&) = delete;
  SaveFolderLock& operator=(const SaveFolderLock&) = delete;
  ~SaveFolderLock();
  bool held() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct SaveLockAttempt {
  SaveLockStatus status = SaveLockStatus::Unavailable;
  SaveFolderLock lock;  // Held
  std::string error;    // Unavailable: what failed
};
// Makes the folder when it is missing and takes its lock without waiting. Each attempt opens the
// file anew, so a second attempt in the same process finds the first one's lock taken as another
// process would.
SaveLockAttempt lock_save_folder(const std::filesystem::path& folder);

// ---- this process's lock ----

struct SaveFolderClaim {
  SaveLockStatus status = SaveLockStatus::Unavailable;
  std::string message;  // InUse: the refusal, naming the folder; Unavailable: why there is no lock
};
// The process's one lock, kept from the first claim that takes it to the process's end; a claim of
// the folder it holds (its lock file, under whatever path) answers Held at once. A claim that takes another folder's lock (the
// launcher may change the save folder before a game) lets the first go; one that does not keeps
// it. Logged: a lock taken (info), a folder in use (error: standard error shows it), no lock
// (warning: the writes go on unguarded, as they would without this).
SaveFolderClaim claim_save_folder(const std::filesystem::path& folder);

// For a write the player asked for in the launcher (an import, a deletion): nothing when this
// copy may write the save folder, else the notice in `language` saying why nothing was written.
std::optional<std::string> save_folder_refusal_notice(const std::filesystem::path& folder, UiLanguage language);

}  // namespace yvex
