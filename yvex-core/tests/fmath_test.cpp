#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "yvex_core/fmath.hpp"

namespace yvex_core {
namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

TEST(FastRsqrt, KnownResultsBeforeRefinement) {
  struct Case {
    float x;
    std::uint32_t want;
  };
  for (const Case c : {Case{1.0f, 0x3F7FF800}, Case{4.0f, 0x3EFFF800}, Case{2.0f, 0x3F350000},
                       Case{0.5f, 0x3FB50000}}) {
    EXPECT_EQ(bits(fast_rsqrt(c.x)), c.want) << c.x;
  }
}

TEST(FastRsqrt, SpecialInputs) {
  // The extremes of the normal range still land on normal results.
  EXPECT_TRUE(std::isnormal(fast_rsqrt(from_bits(0x7F7FFFFF))));
  EXPECT_TRUE(std::isnormal(fast_rsqrt(from_bits(0x00800000))));
  EXPECT_EQ(bits(fast_rsqrt(-0.0f)), 0xFF800000u);
  EXPECT_EQ(bits(fast_rsqrt(0.0f)), 0x7F800000u);
  EXPECT_EQ(bits(fast_rsqrt(from_bits(0x00000001))), 0x7F800000u);
  EXPECT_EQ(bits(fast_rsqrt(from_bits(0x007FFFFF))), 0x7F800000u);
  EXPECT_EQ(bits(fast_rsqrt(from_bits(0x80000005))), 0xFF800000u);
  for (float neg : {-1.0f, -4.0f, -1e-30f, -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(bits(fast_rsqrt(neg)), 0xFFC00000u) << neg;
  }
  // A signalling NaN comes back quiet with its payload; a quiet one unchanged.
  EXPECT_EQ(bits(fast_rsqrt(from_bits(0x7F800001))), 0x7FC00001u);
  EXPECT_EQ(bits(fast_rsqrt(from_bits(0xFF812345))), 0xFFC12345u);
  EXPECT_EQ(bits(fast_rsqrt(std::numeric_limits<float>::infinity())), 0x00000000u);
}

TEST(FastRsqrt, TableRowsTheGameIsKnownToHold) {
  const auto table = rsqrt_table();
  ASSERT_FALSE(table.empty());
  auto row_at = [&](std::uint32_t threshold) -> std::uint32_t {
    for (const auto& r : table) {
      if (r.threshold == threshold) return r.result;
    }
    return 0;
  };
  EXPECT_EQ(table.front().threshold, 0u);
  EXPECT_EQ(row_at(0x000000), 0x3FB50000u);
  EXPECT_EQ(row_at(0x000800), 0x3FB4F800u);
  EXPECT_EQ(row_at(0x7FF000), 0x3F800000u);
  EXPECT_EQ(row_at(0x800000), 0x3F7FF800u);
  EXPECT_EQ(row_at(0xFFF000), 0x3F350800u);
  for (std::size_t i = 1; i < table.size(); ++i) {
    ASSERT_LT(table[i - 1].threshold, table[i].threshold) << i;
    ASSERT_GT(table[i - 1].result, table[i].result) << i;
    ASSERT_EQ(table[i].threshold % 0x800, 0u) << i;
    ASSERT_EQ(table[i].result & 0x7FFu, 0u) << i;
  }
}

// Whether the table's answer for y in [0.5, 2) lies within one result step (2^-12 from 1 up,
// 2^-13 below) of 1/√y, in exact integers: with r = n·2^-s and y = num/den,
// (n − 1)²·num ≤ den·4^s ≤ (n + 1)²·num.
bool within_one_step(float y) {
  const float r = fast_rsqrt(y);
  const int s = r >= 1.0f ? 12 : 13;
  const double scaled = std::ldexp(static_cast<double>(r), s);
  const auto n = static_cast<std::uint64_t>(scaled);
  if (static_cast<double>(n) != scaled) return false;
  // y = m·2^-23 with m the 24-bit significand for y ≥ 1, m·2^-24 below.
  const auto m = static_cast<std::uint64_t>(std::ldexp(static_cast<double>(y), y >= 1.0f ? 23 : 24));
  const std::uint64_t den = (y >= 1.0f ? 1ull << 23 : 1ull << 24) << (2 * s);
  return (n - 1) * (n - 1) * m <= den && den <= (n + 1) * (n + 1) * m;
}

// Key 0x814000 (y = 1.009765625) is where a cell's first key lay furthest from its row.
TEST(FastRsqrt, EveryKeyOfTheTableIsWithinOneStep) {
  EXPECT_TRUE(within_one_step(1.009765625f));
  // Exponent 126 gives the keys below 0x800000 (y = 0.5·(1 + m/2^23)), 127 those from it.
  std::uint32_t failures = 0;
  for (std::uint32_t key = 0; key < 0x1000000; ++key) {
    const std::uint32_t exponent = key < 0x800000 ? 126u : 127u;
    const float y = from_bits(exponent << 23 | (key & 0x7FFFFFu));
    if (!within_one_step(y) && ++failures <= 5) ADD_FAILURE() << std::hex << "key 0x" << key;
  }
  EXPECT_EQ(failures, 0u);
}

// Over every exponent parity and a dense spread of mantissas the table answer stays within
// one grid step (2^-12 relative) of the exact value, and one Newton step gets close to f32.
TEST(FastRsqrt, SweepStaysWithinOneGridStep) {
  for (std::uint32_t e : {1u, 100u, 126u, 127u, 128u, 129u, 200u, 254u}) {
    for (std::uint32_t m = 0; m < 0x800000; m += 0x1FF) {
      const float x = from_bits(e << 23 | m);
      const double exact = 1.0 / std::sqrt(static_cast<double>(x));
      const double got = fast_rsqrt(x);
      ASSERT_LE(std::fabs(got - exact) / exact, 0x1p-12 * 1.05) << x;
      const double refined = refined_rsqrt(x);
      ASSERT_LE(std::fabs(refined - exact) / exact, 0x1p-21) << x;
    }
  }
}

TEST(FastRsqrt, NewtonStepRoundsInItsOwnOrder) {
  // (3 − (x·r)·r) · (0.5·r) in f32: the order shows in the last bit for these inputs.
  const float x = 3.0f, r = fast_rsqrt(3.0f);
  const float xr = x * r;
  const float want = (3.0f - xr * r) * (0.5f * r);
  EXPECT_EQ(bits(rsqrt_newton(x, r)), bits(want));
  EXPECT_EQ(bits(refined_rsqrt(1.0f)), bits((3.0f - (1.0f * from_bits(0x3F7FF800)) * from_bits(0x3F7FF800)) *
                                            (0.5f * from_bits(0x3F7FF800))));
}

TEST(NormalizeFast, TinyIsZeroNanPassesThrough) {
  EXPECT_EQ(normalize_fast({1e-8f, 0, 0}), (Vec3f{}));
  const Vec3f n = normalize_fast({3, 0, 4});
  EXPECT_NEAR(n.x, 0.6f, 1e-6f);
  EXPECT_NEAR(n.z, 0.8f, 1e-6f);
  EXPECT_TRUE(std::isnan(normalize_fast({std::nanf(""), 0, 0}).x));
}

TEST(WrapAngle, AtMostEighteenStepsEachWay) {
  EXPECT_FLOAT_EQ(wrap_angle(4.0f), 4.0f - 6.2831855f);
  EXPECT_FLOAT_EQ(wrap_angle(-4.0f), -4.0f + 6.2831855f);
  // 20 turns away: 18 steps leave it outside.
  const float far = 20.0f * 6.2831855f + 1.0f;
  EXPECT_GT(wrap_angle(far), 3.1415927f);
  EXPECT_TRUE(std::isnan(wrap_angle(std::nanf(""))));
}

// The emitters take a sine and a cosine of one angle from one call: it must give the bits the two
// separate calls give, or emission would depend on which of them a build uses. A spread of bit
// patterns over every exponent, both signs, and the edges: zeros, subnormals, huge angles,
// multiples of pi, infinities and NaN (which take the separate calls).
TEST(SinCos, OneCallGivesTheBitsOfTwo) {
  std::vector<float> angles;
  for (std::uint64_t b = 0; b <= 0xFFFFFFFFull; b += 16381) angles.push_back(from_bits(static_cast<std::uint32_t>(b)));
  const float pi = 3.14159265f;
  for (float a : {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                  std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), pi, -pi, pi / 2, 2 * pi,
                  1e6f * pi, 0x1p24f, 0x1p63f, std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    angles.push_back(a);
  }
  for (float a : angles) {
    const SinCos one = sincos_f32(a);
    ASSERT_EQ(bits(one.sin), bits(sin_f32(a))) << "sin of bits " << std::hex << bits(a);
    ASSERT_EQ(bits(one.cos), bits(cos_f32(a))) << "cos of bits " << std::hex << bits(a);
  }
}

}  // namespace
}  // namespace yvex_core
