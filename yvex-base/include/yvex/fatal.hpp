#pragma once
// A broken internal invariant ends the program: the installed hook writes the crash
// report, then Panic unwinds to main (exit 101) or to the thread's entry point.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace yvex {

struct Panic : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using FatalHook = std::function<void(std::string_view message)>;

// Replaces the hook; an empty hook removes it. Returns the previous one.
FatalHook set_fatal_hook(FatalHook hook);

[[noreturn]] void fatal(const char* message);
[[noreturn]] void fatal(const std::string& message);

// The exit status of a process that ended with a fatal error.
inline constexpr int kPanicExitCode = 101;

}  // namespace yvex
