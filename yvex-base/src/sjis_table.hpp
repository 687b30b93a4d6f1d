#pragma once
// The jis0208 index as generated into sjis_table.cpp by tools/gen_sjis_table.py.
// A pointer is (lead − lead offset) × 188 + (trail − trail offset).
// When the index changes, the generated file's static_assert names the new sizes.
#include <cstddef>
#include <cstdint>

namespace yvex::sjis_detail {

inline constexpr std::size_t kDecodeSize = 11104;
inline constexpr std::size_t kEncodeSize = 7326;

extern const std::uint16_t kDecode[kDecodeSize];
extern const std::uint16_t kEncodeCodePoints[kEncodeSize];
extern const std::uint16_t kEncodePointers[kEncodeSize];

}  // namespace yvex::sjis_detail
