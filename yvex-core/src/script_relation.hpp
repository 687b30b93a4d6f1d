#pragma once
// The relations of the two script machines' conditional jumps, numbered alike in both.
#include <cstdint>

namespace yvex_core {

// Relation k: 0 ==, 1 !=, 2 <, 3 <=, 4 >, 5 and up >=. On floats only ≠ holds when a NaN is
// involved, as the IEEE comparisons give.
inline bool script_relation(std::uint32_t k, auto a, auto b) {
  switch (k) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a < b;
    case 3: return a <= b;
    case 4: return a > b;
    default: return a >= b;
  }
}

}  // namespace yvex_core
