// The save folder's lock: one holder at a time, the process's own claim, and a lock that the end
// of its process frees however that process ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/shell/save_lock.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/child_process.hpp"

using namespace yvex;
namespace fs = std::filesystem;
namespace tk = yvex_testkit;

extern char** environ;

namespace {

SaveLockStatus status_of(const fs::path& folder) { return lock_save_folder(folder).status; }

TEST(SaveLock, AFolderHasOneHolderAtATime) {
  tk::TempDir dir("save-lock");
  const fs::path folder = dir.path() / "not" / "yet";
  SaveLockAttempt first = lock_save_folder(folder);
  ASSERT_EQ(first.status, SaveLockStatus::Held) << first.error;
  EXPECT_TRUE(fs::is_regular_file(folder / kSaveLockName));  // the folder was made for it
  // Every attempt opens the file anew: a second holder, in this process or another, is refused.
  EXPECT_EQ(status_of(folder), SaveLockStatus::InUse);
  first.lock = SaveFolderLock();
  EXPECT_EQ(status_of(folder), SaveLockStatus::Held);
}

// What cannot hold a lock says why and blocks nothing: a folder that cannot be made, a lock file
// that is a folder, a link or a FIFO (never waited on).
TEST(SaveLock, WhatCannotBeLockedIsUnavailable) {
  tk::TempDir dir("save-lock-odd");
  std::ofstream(dir.path() / "file") << "x";
  fs::create_directories(dir.path() / "dir-lock" / kSaveLockName);
  fs::create_directories(dir.path() / "link-lock");
  fs::create_symlink(dir.path() / "file", dir.path() / "link-lock" / kSaveLockName);
  fs::create_directories(dir.path() / "fifo-lock");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo-lock" / kSaveLockName).c_str(), 0600), 0);
  struct Case {
    fs::path folder;
    std::string error;
  };
  const Case cases[] = {
      {dir.path() / "file" / "save", "Not a directory"},
      {dir.path() / "dir-lock", "yvex.lock: Is a directory"},
      {dir.path() / "link-lock", "yvex.lock: Too many levels of symbolic links"},
      {dir.path() / "fifo-lock", "yvex.lock: not a regular file"},
  };
  for (const Case& c : cases) {
    const SaveLockAttempt a = lock_save_folder(c.folder);
    EXPECT_EQ(a.status, SaveLockStatus::Unavailable) << c.folder;
    EXPECT_NE(a.error.find(c.error), std::string::npos) << c.folder << ": " << a.error;
    EXPECT_FALSE(a.lock.held());
  }
}

// The lock file is closed on exec: a program started while the lock is held (ffmpeg, zenity)
// does not keep it once its holder lets it go, or has crashed.
TEST(SaveLock, AProgramStartedWhileTheLockIsHeldDoesNotKeepIt) {
  tk::TempDir dir("save-lock-exec");
  SaveLockAttempt held = lock_save_folder(dir.path());
  ASSERT_EQ(held.status, SaveLockStatus::Held);
  std::string sleep = "sleep", seconds = "600";
  char* const argv[] = {sleep.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  held.lock = SaveFolderLock();
  EXPECT_EQ(status_of(dir.path()), SaveLockStatus::Held);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// In a child: takes the folder's lock, says so, and ends as the parent then tells it: an exit
// that runs no destructor, or a kill that nothing in the process sees.
[[noreturn]] void hold_until_told(const std::vector<std::string>& notes) {
  const SaveLockAttempt held = lock_save_folder(notes.at(0));
  if (held.status != SaveLockStatus::Held) std::_Exit(3);
  tk::child_step("locked");
  const auto how = tk::child_hears();
  if (how == "crash") ::kill(::getpid(), SIGKILL);
  std::_Exit(0);
}

TEST(SaveLock, AProcessThatEndedOrCrashedLeavesTheFolderFree) {
  if (const auto notes = tk::child_notes()) hold_until_told(*notes);
  for (const std::string how : {"exit", "crash"}) {
    SCOPED_TRACE(how);
    tk::TempDir dir("save-lock-child");
    tk::TestChild child(tk::running_test_name(), {dir.path().string()});
    ASSERT_TRUE(child.wait_for_output("[child] step: locked")) << child.wait().output;
    EXPECT_EQ(status_of(dir.path()), SaveLockStatus::InUse);
    ASSERT_TRUE(child.tell(how));
    const tk::ChildEnd end = child.wait();
    if (how == "crash") {
      EXPECT_TRUE(end.ended && WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL) << tk::child_end_text(end);
    } else {
      EXPECT_TRUE(tk::child_exited_with(end, 0));
    }
    EXPECT_EQ(status_of(dir.path()), SaveLockStatus::Held);
  }
}

// The process keeps one lock: a claim of the folder it holds (under any path) takes nothing
// new; one of a folder another holder has is refused and keeps the first; one that takes another
// folder lets the first go.
TEST(SaveLock, TheProcessClaimKeepsOneFolder) {
  tk::TempDir dir("save-lock-claim");
  // The second folder's name holds the words of other classes of failure.
  const fs::path a = dir.path() / "a", b = dir.path() / "packs not found";
  tk::LogCapture log("info");
  ASSERT_EQ(claim_save_folder(a).status, SaveLockStatus::Held);
  EXPECT_TRUE(log.contains("save folder " + a.string() + ": locked for this copy"));
  fs::create_symlink(a, dir.path() / "to-a");
  EXPECT_EQ(claim_save_folder(dir.path() / "to-a").status, SaveLockStatus::Held);
  EXPECT_EQ(status_of(a), SaveLockStatus::InUse);

  SaveLockAttempt other = lock_save_folder(b);
  ASSERT_EQ(other.status, SaveLockStatus::Held);
  const SaveFolderClaim refused = claim_save_folder(b);
  EXPECT_EQ(refused.status, SaveLockStatus::InUse);
  const std::string message =
      "save folder " + b.string() + ": in use by another running copy of yvex; this copy writes nothing there";
  EXPECT_EQ(refused.message, message);
  EXPECT_EQ(log.lines().back().level, LogLevel::Error);
  EXPECT_TRUE(log.has("yvex::saves: " + message));
  // The failure screen classes it as a folder in use, whatever words the folder's name holds.
  EXPECT_EQ(error_class_key(claim_save_folder(b).message), "err_in_use");
  EXPECT_EQ(status_of(a), SaveLockStatus::InUse);

  other.lock = SaveFolderLock();
  EXPECT_EQ(claim_save_folder(b).status, SaveLockStatus::Held);
  EXPECT_EQ(status_of(b), SaveLockStatus::InUse);
  EXPECT_EQ(status_of(a), SaveLockStatus::Held);
}

}  // namespace
