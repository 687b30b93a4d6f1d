// The card classes of the spell-card history. The title's spell practice keeps the same table;
// this private copy lets the records screen stand on its own.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "cards.hpp"

namespace yvex_core::result_detail {
namespace {

constexpr std::array<std::uint8_t, 42> kClass0 = {2,   6,   13,  17,  21,  25,  32,  39,  43,  47,  54,  58,  62,  66,
                                                  70,  77,  81,  85,  89,  93,  100, 104, 108, 112, 119, 123, 127, 131,
                                                  135, 139, 143, 147, 151, 155, 159, 163, 167, 171, 175, 179, 183, 187};
constexpr std::array<std::uint8_t, 49> kClass1 = {3,   7,   10,  14,  18,  22,  26,  29,  33,  36,  40,  44,  48,
                                                  51,  55,  59,  63,  67,  71,  74,  78,  82,  86,  90,  94,  97,
                                                  101, 105, 109, 113, 116, 120, 124, 128, 132, 136, 140, 144, 148,
                                                  152, 156, 160, 164, 168, 172, 176, 180, 184, 188};
constexpr std::array<std::uint8_t, 50> kClass2 = {0,   4,   8,   11,  15,  19,  23,  27,  30,  34,  37,  41,  45,
                                                  49,  52,  56,  60,  64,  68,  72,  75,  79,  83,  87,  91,  95,
                                                  98,  102, 106, 110, 114, 117, 121, 125, 129, 133, 137, 141, 145,
                                                  149, 153, 157, 161, 165, 169, 173, 177, 181, 185, 189};
constexpr std::array<std::uint8_t, 50> kClass3 = {1,   5,   9,   12,  16,  20,  24,  28,  31,  35,  38,  42,  46,
                                                  50,  53,  57,  61,  65,  69,  73,  76,  80,  84,  88,  92,  96,
                                                  99,  103, 107, 111, 115, 118, 122, 126, 130, 134, 138, 142, 146,
                                                  150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190};

template <std::size_t N>
std::vector<std::uint64_t> listed(const std::array<std::uint8_t, N>& cards) {
  return std::vector<std::uint64_t>(cards.begin(), cards.end());
}

}  // namespace

std::vector<std::uint64_t> cards_of_class(std::int32_t card_class) {
  switch (card_class) {
    case 0: return listed(kClass0);
    case 1: return listed(kClass1);
    case 2: return listed(kClass2);
    case 3: return listed(kClass3);
    case 4: {
      std::vector<std::uint64_t> out;
      for (std::uint64_t c = 191; c <= 204; ++c) out.push_back(c);
      return out;
    }
    default: {
      std::vector<std::uint64_t> out(222);
      for (std::uint64_t c = 0; c < out.size(); ++c) out[c] = c;
      return out;
    }
  }
}

}  // namespace yvex_core::result_detail
