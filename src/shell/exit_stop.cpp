/*
 * Lets process exit cancel worker threads and wait for them. Each worker holds a Scope, which
 * counts it in a group and lists its cancel flag; stop_workers_before_exit raises those flags
 * group by group and blocks until each count is back to zero.
 */
#include "yvex_app/shell/exit_stop.hpp"

#include <utility>

namespace yvex {
namespace {

struct ExitGroups {
  std::mutex mutex;
  std::vector<ExitStoppedWorkers*> groups;
};

// Never destroyed: a worker may still count itself out while static objects are torn down.
ExitGroups& exit_groups() {
  static auto* groups = new ExitGroups;
  return *groups;
}

}  // namespace

void stop_workers_before_exit() {
  std::vector<ExitStoppedWorkers*> groups;
  {
    // Only the copy needs the lock. Waiting with it held would block new_exit_stopped_group for as
    // long as a worker takes to end.
    std::lock_guard lock(exit_groups().mutex);
    groups = exit_groups().groups;
  }
  for (auto* group : groups) group->stop_and_wait();
}

ExitStoppedWorkers::Scope::Scope(ExitStoppedWorkers& group, std::shared_ptr<std::atomic<bool>> cancel)
    : group_(group), cancel_(std::move(cancel)) {
  std::lock_guard lock(group_.mutex_);
  ++group_.running_;
  if (cancel_) {
    group_.cancels_.push_back(cancel_);
    // The stop has already walked the list, so a latecomer's flag is raised here.
    if (group_.stopping_.load()) cancel_->store(true);
  }
}

ExitStoppedWorkers::Scope::~Scope() {
  std::lock_guard lock(group_.mutex_);
  --group_.running_;
  if (cancel_) std::erase(group_.cancels_, cancel_);
  group_.ended_.notify_all();
}

std::size_t ExitStoppedWorkers::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void ExitStoppedWorkers::stop_and_wait() {
  std::unique_lock lock(mutex_);
  stopping_.store(true);
  for (const auto& cancel : cancels_) cancel->store(true);
  // The wait releases the mutex, which ~Scope needs to count down.
  ended_.wait(lock, [&] { return running_ == 0; });
}

ExitStoppedWorkers& new_exit_stopped_group() {
  auto* group = new ExitStoppedWorkers;
  std::lock_guard lock(exit_groups().mutex);
  exit_groups().groups.push_back(group);
  return *group;
}

}  // namespace yvex
