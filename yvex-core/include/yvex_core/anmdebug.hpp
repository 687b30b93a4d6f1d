#pragma once
// The developer ANM viewer: runs the scripts of one ANM file (slot 24) live instead of the game.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"

namespace yvex_core {

struct World;
enum class TaskResult : std::uint8_t;

inline constexpr std::uint64_t kAnmDebugSlot = 24;
// Most VMs one viewer value may ask for: a range such as "0-99999999999" would otherwise
// allocate without bound.
inline constexpr std::uint64_t kAnmDebugMaxVms = 4096;

struct AnmDebugInterrupt {
  std::uint64_t frame = 0;
  std::int16_t interrupt = 0;  // 1..32767
  bool operator==(const AnmDebugInterrupt&) const = default;
};

struct AnmDebugViewer {
  std::vector<AnmVm> vms;
  std::vector<AnmDebugInterrupt> interrupts;
  // The forced projection mode of every sprite; absent: each sprite's own.
  std::optional<std::int32_t> draw_mode;
  std::uint64_t frame = 0;
  std::uint8_t pf = 0;  // draw inside the play field
  bool operator==(const AnmDebugViewer&) const = default;
};

// Builds the viewer from the `anm` value "FILE[:SCRIPTS[:pf]]", installs it and registers its
// tasks (calc 4, draw 3).
yvex::Result<void, yvex::Error> new_anm_debug_viewer(World& world, std::string_view text);
// One frame: interrupts due at this frame, then every VM once.
TaskResult anm_debug_calc(AnmDebugViewer& viewer, World& world);

}  // namespace yvex_core
