#include "yvex/fatal.hpp"

#include <atomic>
#include <mutex>

namespace yvex {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
FatalHook& hook_slot() {
  static FatalHook hook;
  return hook;
}
// A fatal error inside the hook must not run the hook again.
thread_local bool in_hook = false;

}  // namespace

FatalHook set_fatal_hook(FatalHook hook) {
  std::lock_guard lock(hook_mutex());
  std::swap(hook_slot(), hook);
  return hook;
}

void fatal(const std::string& message) {
  FatalHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook && !in_hook) {
    in_hook = true;
    try {
      hook(message);
    } catch (...) {
      // The report is best effort; the panic below is what matters.
    }
    in_hook = false;
  }
  throw Panic(message);
}

void fatal(const char* message) { fatal(std::string(message)); }

}  // namespace yvex
