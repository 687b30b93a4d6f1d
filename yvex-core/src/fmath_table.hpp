#pragma once
// The reciprocal-square-root rows generated into fmath_table.cpp by tools/gen_rsqrt_table.py.
#include <cstddef>

#include "yvex_core/fmath.hpp"

namespace yvex_core::fmath_detail {

inline constexpr std::size_t kRsqrtRows = 4096;

extern const RsqrtTableRow kRsqrtTable[kRsqrtRows];

}  // namespace yvex_core::fmath_detail
