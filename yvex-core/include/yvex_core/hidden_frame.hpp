#pragma once
// A frame that is not shown (catch-up steps, fast-forward, skipped draws) still runs its step
// and its draw pass, for the draw steps change game state; it emits nothing from the start of
// its step to the end of its draw pass, so the shown frame's draw list holds that frame alone.
#include <cstdint>

namespace yvex_core {

struct World;
enum class StepResult : std::uint8_t;

// The emission in force before a hidden frame, put back at its end.
struct HiddenFrame {
  bool emit = true;
  bool suppress = false;
};

// Turns emission off for a hidden frame: the World's emit flag and the draw list's suppress flag.
HiddenFrame begin_hidden_frame(World& world);
// Ends a hidden frame whose step answered `step`: its draw pass (none when the step ended the
// run or went back to the title), then the emission that was in force before.
void end_hidden_frame(World& world, HiddenFrame before, StepResult step);
// The whole hidden frame, for callers with nothing to do between the step and the draw pass.
StepResult step_hidden_frame(World& world);

}  // namespace yvex_core
