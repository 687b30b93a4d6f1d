#pragma once
// Detached workers that the program's exit stops and waits for. A worker that outlived `main`
// would go on using the log, the HTTPS library and its files while static objects are
// destroyed under it, and one cut off there would leave its half-done work behind. So before
// the program exits (`main`'s return, the shell's exit) `stop_workers_before_exit` raises each
// group's stop flag and waits until its workers have counted themselves out; a worker looks
// at the flag in its transfers and ends soon after. (Not from an `atexit` handler: statics made
// after its registration, some by the workers themselves, would already be gone by then.)
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace yvex {

class ExitStoppedWorkers {
 public:
  // Counts one worker in for as long as it lives; the exit raises its own cancel flag too, when
  // it has one.
  class Scope {
   public:
    explicit Scope(ExitStoppedWorkers& group, std::shared_ptr<std::atomic<bool>> cancel = {});
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ExitStoppedWorkers& group_;
    std::shared_ptr<std::atomic<bool>> cancel_;
  };

  std::size_t running() const;
  // Raised by the exit: a worker's transfers look at it as their cancel flag.
  const std::atomic<bool>& stopping() const { return stopping_; }
  // Raises the flag and waits until no worker of the group runs.
  void stop_and_wait();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t running_ = 0;
  std::vector<std::shared_ptr<std::atomic<bool>>> cancels_;
  std::atomic<bool> stopping_{false};
};

// A group that is never destroyed, stopped at the exit. Each call makes a group of its own:
// keep the reference.
ExitStoppedWorkers& new_exit_stopped_group();
// Stops every group's workers and waits for them; called just before the program exits.
void stop_workers_before_exit();

}  // namespace yvex
