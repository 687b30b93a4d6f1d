#pragma once
// The game's data archive ("PBGZ"), its LZSS codec and its blockwise scrambling.
#include <cstdint>
#include <span>
#include <vector>

namespace yvex_formats {

// LZSS with an 8192-byte ring. Decoding never fails: bits past the end read as zeros.
// `expected_size` only sizes the output's first allocation.
std::vector<std::uint8_t> lzss_decode(std::span<const std::uint8_t> input, std::uint64_t expected_size);
std::vector<std::uint8_t> lzss_encode(std::span<const std::uint8_t> input);

// One parameter set of the scrambling routine.
struct ScrambleParams {
  std::uint64_t block_size = 0;
  std::int64_t limit = 0;
  std::uint8_t key = 0;
  std::uint8_t step = 0;
};

enum class ScrambleDirection : std::uint8_t { Descramble = 0, Scramble = 1 };

// Returns a scrambled or descrambled copy; the two directions are exact inverses.
std::vector<std::uint8_t> descramble_block(std::span<const std::uint8_t> input, const ScrambleParams& params,
                                           ScrambleDirection direction);

}  // namespace yvex_formats
