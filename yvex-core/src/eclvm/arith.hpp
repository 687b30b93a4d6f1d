#pragma once
// The integer arithmetic of the script instructions, shared by their handlers and the run's
// fast path for plain operands.
#include <cstdint>

#include "yvex/numeric.hpp"

namespace yvex_core::eclvm {

// Integer division and remainder of the scripts: 0 for a zero divisor and for INT32_MIN / -1.
inline std::int32_t script_div(std::int32_t a, std::int32_t b) {
  if (b == -1 && a == INT32_MIN) return 0;
  return yvex::wrap_div(a, b);
}

// Operation k of the integer families (ops 10..14, 20..24): +, −, ×, ÷, remainder.
inline std::int32_t int_op(std::uint32_t k, std::int32_t a, std::int32_t b) {
  switch (k) {
    case 0: return yvex::wrap_add(a, b);
    case 1: return yvex::wrap_sub(a, b);
    case 2: return yvex::wrap_mul(a, b);
    case 3: return script_div(a, b);
    default: return yvex::wrap_rem(a, b);
  }
}

}  // namespace yvex_core::eclvm
