#pragma once
// The HUD task.
#include <cstdint>

namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct HudTask {
  bool operator==(const HudTask&) const = default;
};

// The small record shared by the HUD and the play-field steps.
struct HudState {
  std::int32_t timer = 0;  // set to 60 when a stage transition ends
  std::uint8_t state_a = 0;
  std::uint8_t state_b = 0;  // 2 when a bomb starts
  bool operator==(const HudState&) const = default;
};

// A request of the dialogue runner to the HUD.
struct HudRequest {
  std::uint8_t kind = 0;  // 0..8
  std::uint8_t arg_u8 = 0;
  std::int32_t arg_i32 = 0;
  std::uint64_t arg_u64 = 0;
  bool operator==(const HudRequest&) const = default;
};

// The previous stage's HUD panel, taken by the next stage's HUD set-up.
struct CarriedHud {
  bool operator==(const CarriedHud&) const = default;
};

}  // namespace yvex_core
