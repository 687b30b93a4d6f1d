#pragma once
#include <cstdint>
#include <vector>

namespace yvex_core::result_detail {
// The cards of a class 0..4 in ascending order; every card for 5 and above (and below 0).
std::vector<std::uint64_t> cards_of_class(std::int32_t card_class);
}  // namespace yvex_core::result_detail
