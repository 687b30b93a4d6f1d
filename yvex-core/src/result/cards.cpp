// The card classes of the spell-card history: the title's spell-practice table.
#include "cards.hpp"

#include "yvex_core/menu.hpp"

namespace yvex_core::result_detail {

std::vector<std::uint64_t> cards_of_class(std::int32_t card_class) {
  const std::vector<std::uint32_t> cards =
      spell_cards_for_difficulty(card_class < 0 ? 5u : static_cast<std::uint32_t>(card_class));
  return std::vector<std::uint64_t>(cards.begin(), cards.end());
}

}  // namespace yvex_core::result_detail
