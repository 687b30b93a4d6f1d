#pragma once
// The Japanese phrase model as generated tables: per feature, window text -> weight, sorted
// by the window's UTF-8 bytes.
#include <cstddef>
#include <string_view>

namespace yvex_ui::phrase_model {

struct Weight {
  std::string_view window;
  int weight;
};

struct FeatureTable {
  const Weight* rows;
  std::size_t count;
};

// UW1..UW6 (single characters from three before the boundary to three after), BW1..BW3
// (pairs), TW1..TW4 (triples), in this order.
inline constexpr std::size_t kFeatureCount = 13;

extern const FeatureTable kFeatures[kFeatureCount];
// The sum of every weight in the model.
extern const long long kTotalWeight;

}  // namespace yvex_ui::phrase_model
