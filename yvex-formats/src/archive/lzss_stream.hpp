#pragma once
// The LZSS decoding loop on its own, for readers that want the output byte by byte instead
// of in one buffer (a reader that keeps only a few fields of a large body).
#include <array>
#include <cstddef>
#include <cstdint>

namespace yvex_formats::lzss_stream {

inline constexpr std::uint32_t kRingSize = 8192;
inline constexpr std::uint32_t kRingMask = kRingSize - 1;
inline constexpr std::uint32_t kMinMatch = 3;
inline constexpr std::uint32_t kMaxMatch = 18;

// Bits MSB first; a byte is fetched only when its first bit is needed, and bytes past
// the end read as zero, so `fetched` may run one or more past the input's length.
// `Input` has `size()` and an `operator[]` giving a byte.
template <class Input>
class BitReader {
 public:
  explicit BitReader(const Input& in) : in_(in) {}
  std::uint64_t fetched() const { return fetched_; }
  std::uint32_t bits(unsigned count) {
    while (have_ < count) {
      const std::uint32_t byte = fetched_ < in_.size() ? in_[static_cast<std::size_t>(fetched_)] : 0;
      ++fetched_;
      acc_ = (acc_ << 8) | byte;
      have_ += 8;
    }
    have_ -= count;
    return static_cast<std::uint32_t>(acc_ >> have_) & ((1u << count) - 1);
  }

 private:
  const Input& in_;
  std::uint64_t fetched_ = 0;
  std::uint64_t acc_ = 0;
  unsigned have_ = 0;
};

// Decodes `in` until its end token or the end of its bits. `token()` is called before each
// token and stops the decoding by returning false; `emit(byte)` gets each output byte in order.
// A token makes at most `kMaxMatch` bytes.
template <class Input, class Token, class Emit>
void decode(const Input& in, Token&& token, Emit&& emit) {
  std::array<std::uint8_t, kRingSize> ring{};
  std::uint32_t w = 1;
  BitReader<Input> bits(in);
  while (bits.fetched() <= in.size()) {
    if (!token()) return;
    if (bits.bits(1)) {
      const auto byte = static_cast<std::uint8_t>(bits.bits(8));
      emit(byte);
      ring[w] = byte;
      w = (w + 1) & kRingMask;
      continue;
    }
    const std::uint32_t p = bits.bits(13);
    if (p == 0) break;
    const std::uint32_t count = bits.bits(4) + kMinMatch;
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint8_t byte = ring[(p + k) & kRingMask];
      emit(byte);
      ring[w] = byte;
      w = (w + 1) & kRingMask;
    }
  }
}

}  // namespace yvex_formats::lzss_stream
