#include "yvex_formats/archive.hpp"

#include <algorithm>
#include <initializer_list>

namespace yvex_formats {

std::vector<std::uint8_t> descramble_block(std::span<const std::uint8_t> input, const ScrambleParams& params,
                                           ScrambleDirection direction) {
  std::vector<std::uint8_t> out(input.begin(), input.end());
  const std::uint64_t n = input.size();
  const std::uint64_t block = params.block_size;
  if (block == 0) return out;  // no blocks to process
  const std::uint64_t r = n % block;
  const std::uint64_t tail = (r < block / 4 ? r : 0) + (n % 2);
  if (params.limit <= 0 || tail >= n) return out;
  const std::uint64_t processed = n - tail;

  std::uint64_t limit = static_cast<std::uint64_t>(params.limit);
  std::uint8_t key = params.key;
  for (std::uint64_t start = 0; start < processed;) {
    const std::uint64_t b = std::min(block, processed - start);
    const std::uint64_t end = start + b;
    // Odd offsets from the block's end first (e-1, e-3, ...), then the even ones (e-2, ...).
    std::uint64_t i = start;
    for (std::uint64_t first : {std::uint64_t{1}, std::uint64_t{2}}) {
      for (std::uint64_t back = first; back <= b; back += 2, ++i) {
        const std::uint64_t target = end - back;
        if (direction == ScrambleDirection::Descramble) {
          out[target] = static_cast<std::uint8_t>(input[i] ^ key);
        } else {
          out[i] = static_cast<std::uint8_t>(input[target] ^ key);
        }
        key = static_cast<std::uint8_t>(key + params.step);
      }
    }
    if (limit <= block) break;
    limit -= block;
    start = end;
  }
  return out;
}

}  // namespace yvex_formats
