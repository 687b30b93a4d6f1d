#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "lzss_stream.hpp"
#include "yvex_formats/archive.hpp"

namespace yvex_formats {
namespace {

using lzss_stream::kMaxMatch;
using lzss_stream::kMinMatch;
using lzss_stream::kRingMask;
using lzss_stream::kRingSize;
// The farthest source a reference may use without the copy overwriting it first.
constexpr std::uint64_t kWindow = kRingSize - kMaxMatch;

class BitWriter {
 public:
  void bits(std::uint32_t value, unsigned count) {
    acc_ = (acc_ << count) | value;
    have_ += count;
    while (have_ >= 8) {
      have_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> have_));
    }
  }
  std::vector<std::uint8_t> finish() && {
    if (have_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - have_)));
    return std::move(out_);
  }

 private:
  std::vector<std::uint8_t> out_;
  std::uint64_t acc_ = 0;
  unsigned have_ = 0;
};

// Earlier positions chained by a hash of the three bytes they start with, newest first.
// Positions of different keys may share a chain; their matches are shorter than 3 and never
// chosen, so neither the hash nor the table's size changes the output.
//
// Only positions inside the window are ever followed, so the links live in a ring no larger
// than the window's ring, and the heads are sized to the input: a short input (a replay, a
// score file) does not pay for a large table. Since only the window's positions matter, a
// head table a few times the window's size holds them with few collisions; 32-bit positions
// (for any input below 2 GiB) keep the tables in the cache.
template <class Pos>
class MatchTable {
 public:
  explicit MatchTable(std::size_t n)
      : bits_(size_bits(n, kMaxHashBits)),
        link_mask_((std::size_t{1} << size_bits(n, kRingBits)) - 1),
        head_(std::size_t{1} << bits_, kNone),
        prev_(link_mask_ + 1, kNone) {}
  void add(std::span<const std::uint8_t> in, std::size_t i) {
    const std::size_t h = hash(in.data() + i);
    prev_[i & link_mask_] = head_[h];
    head_[h] = static_cast<Pos>(i);
  }
  std::int64_t first(const std::uint8_t* key) const { return head_[hash(key)]; }
  // Valid only for a position still inside the window of the position being matched.
  std::int64_t next(std::int64_t pos) const { return prev_[static_cast<std::size_t>(pos) & link_mask_]; }

 private:
  static constexpr Pos kNone = -1;
  static constexpr unsigned kMaxHashBits = 15;
  static constexpr unsigned kRingBits = 13;
  static_assert(std::uint32_t{1} << kRingBits == kRingSize);
  // Bits for a table of about n slots, at least 2^8 and at most 2^max.
  static unsigned size_bits(std::size_t n, unsigned max) {
    unsigned bits = 8;
    while (bits < max && (std::size_t{1} << bits) < n) ++bits;
    return bits;
  }
  // The key is built in registers: copying three bytes into a wider variable would stall.
  std::size_t hash(const std::uint8_t* p) const {
    const std::uint64_t key = std::uint64_t{p[0]} | (std::uint64_t{p[1]} << 8) | (std::uint64_t{p[2]} << 16);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }
  unsigned bits_;
  std::size_t link_mask_;
  std::vector<Pos> head_;
  std::vector<Pos> prev_;
};

struct Match {
  std::size_t pos = 0;
  std::size_t len = 0;
};

// The newest of the longest matches, walking earlier positions newest first.
template <class Pos>
Match longest_match(std::span<const std::uint8_t> in, std::size_t b, const MatchTable<Pos>& table) {
  Match best;
  const std::size_t n = in.size();
  if (b + kMinMatch > n) return best;
  const std::size_t max_len = std::min<std::size_t>(n - b, kMaxMatch);
  const std::uint8_t* here = in.data() + b;
  for (std::int64_t c = table.first(here); c >= 0; c = table.next(c)) {
    const auto m = static_cast<std::size_t>(c);
    if (b - m > kWindow) break;
    if ((m & kRingMask) == kRingMask) continue;  // its ring position would read as the end token
    const std::uint8_t* there = in.data() + m;
    // Only a longer match replaces the best, so a candidate that differs at the best's
    // length cannot win.
    if (best.len > 0 && there[best.len] != here[best.len]) continue;
    std::size_t len = 0;
    while (len < max_len && there[len] == here[len]) ++len;
    if (len > best.len) {
      best = {m, len};
      if (len == max_len) break;
    }
  }
  return best;
}

}  // namespace

LzssDecoded lzss_decode_within(std::span<const std::uint8_t> input, std::uint64_t expected_size) {
  constexpr std::uint64_t kMaxProduct = std::numeric_limits<std::uint64_t>::max() / 8;
  const std::uint64_t bound = input.size() > kMaxProduct ? std::numeric_limits<std::uint64_t>::max() : input.size() * 8;
  // Written through an index with room for one whole token, grown by doubling.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min(bound, expected_size)) + kMaxMatch);
  std::size_t n = 0;
  // Output up to here came from tokens read wholly from the input.
  std::size_t within = 0;
  lzss_stream::decode(
      input,
      [&] {
        within = n;
        if (out.size() - n < kMaxMatch) out.resize(out.size() * 2);
        return true;
      },
      [&](std::uint8_t byte) { out[n++] = byte; });
  out.resize(n);
  return LzssDecoded{std::move(out), within};
}

std::vector<std::uint8_t> lzss_decode(std::span<const std::uint8_t> input, std::uint64_t expected_size) {
  return lzss_decode_within(input, expected_size).bytes;
}

namespace {

template <class Pos>
std::vector<std::uint8_t> encode_with(std::span<const std::uint8_t> input) {
  const std::size_t n = input.size();
  MatchTable<Pos> table(n);
  BitWriter out;
  std::size_t b = 0;
  while (b < n) {
    const Match m = longest_match(input, b, table);
    std::size_t advance = 1;
    if (m.len >= kMinMatch) {
      out.bits(0, 1);
      out.bits(static_cast<std::uint32_t>((m.pos + 1) & kRingMask), 13);
      out.bits(static_cast<std::uint32_t>(m.len - kMinMatch), 4);
      advance = m.len;
    } else {
      out.bits(1, 1);
      out.bits(input[b], 8);
    }
    for (std::size_t i = b; i < b + advance && i + kMinMatch <= n; ++i) table.add(input, i);
    b += advance;
  }
  out.bits(0, 1);
  out.bits(0, 13);
  return std::move(out).finish();
}

}  // namespace

std::vector<std::uint8_t> lzss_encode(std::span<const std::uint8_t> input) {
  if (input.size() < (std::size_t{1} << 31)) return encode_with<std::int32_t>(input);
  return encode_with<std::int64_t>(input);
}

}  // namespace yvex_formats
