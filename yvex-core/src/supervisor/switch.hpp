#pragma once
// The supervisor's scene-switch table (private to the supervisor's sources).
#include <cstdint>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_core {

struct Supervisor;
struct World;

// Tears the old scene down and builds the new one; an unhandled pair only warns. The error of
// a step that failed is answered.
yvex::Result<void, yvex::Error> switch_scene(Supervisor& sup, World& world, std::int32_t from, std::int32_t to);

}  // namespace yvex_core
