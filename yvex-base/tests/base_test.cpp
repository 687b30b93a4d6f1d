/*
 * Tests the base library's results and errors, fatal hook, number conversions, logging, hashes and
 * zstd wrapper. Most tests compare calls with fixed expected values; the sine and cosine test
 * compares bits over a large sample. The fatal hook, log writer, sink and filter are state that
 * outlives a test, so tests that change them put them back at the end.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/fatal.hpp"
#include "yvex/hash.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex/result.hpp"
#include "yvex/zstd.hpp"

namespace {

// A minimal error type: a code, and a display() text that the formatting test expects as the
// innermost cause.
struct SmallError {
  int code;
  std::string display() const { return "small " + std::to_string(code); }
};

yvex::Result<int, SmallError> half(int v) {
  if (v % 2) return yvex::err(SmallError{v});
  return v / 2;
}

// The code in the error tells which step failed: 8 goes 4, 2, while 6 halves to 3 and the second
// call fails with 3.
yvex::Result<int, SmallError> quarter(int v) {
  YVEX_TRY(int h, half(v));
  YVEX_TRY(int q, half(h));
  return q;
}

TEST(Result, PropagatesTheFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  auto r = quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, 3);
  EXPECT_THROW((void)r.value(), yvex::Panic);
  // quarter(4) succeeds with 1, so asking it for an error panics too.
  EXPECT_THROW((void)quarter(4).error(), yvex::Panic);
}

TEST(Error, AlternateFormatListsCauses) {
  // Each context wraps the one before, so the last one added prints first.
  auto e = yvex::with_context(SmallError{7}, "inner").context("game/yvex.dat");
  EXPECT_EQ(fmt::format("{}", e), "game/yvex.dat");
  EXPECT_EQ(fmt::format("{:#}", e), "game/yvex.dat: inner: small 7");
  EXPECT_EQ(e.chain(), "game/yvex.dat: inner: small 7");
  EXPECT_EQ(fmt::format("{:#}", SmallError{1}), "small 1");
}

TEST(Fatal, RunsTheHookThenThrows) {
  std::string seen;
  // The hook holds a reference to a local, so it must be replaced before the test returns.
  auto previous = yvex::set_fatal_hook([&](std::string_view m) { seen = m; });
  EXPECT_THROW(yvex::fatal("broken"), yvex::Panic);
  EXPECT_EQ(seen, "broken");
  yvex::set_fatal_hook(previous);
}

TEST(Numeric, SaturatingConversions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case { float in; std::int32_t i32; std::uint8_t u8; std::int16_t i16; };
  // Fractions are cut toward zero, NaN gives 0, and values out of range stop at the nearest limit
  // of each target: 300.5 is 300 as a 32-bit integer but 255 as a byte.
  const Case cases[] = {
      {0.0f, 0, 0, 0},         {1.9f, 1, 1, 1},          {-1.9f, -1, 0, -1},
      {nan, 0, 0, 0},          {inf, INT32_MAX, 255, 32767}, {-inf, INT32_MIN, 0, -32768},
      {3e9f, INT32_MAX, 255, 32767}, {300.5f, 300, 255, 300},  {-40000.0f, -40000, 0, -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yvex::f32_to_i32(c.in), c.i32) << c.in;
    EXPECT_EQ(yvex::f32_to_u8(c.in), c.u8) << c.in;
    EXPECT_EQ(yvex::f32_to_i16(c.in), c.i16) << c.in;
  }
  // Cutting the fraction lands exactly on the limits. These inputs need double, as float has no
  // such fractions at this size.
  EXPECT_EQ(yvex::f64_to_i32(2147483647.9), INT32_MAX);
  EXPECT_EQ(yvex::f64_to_i32(-2147483648.5), INT32_MIN);
}

TEST(Numeric, WrappingArithmetic) {
  EXPECT_EQ(yvex::wrap_add(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(yvex::wrap_sub(INT32_MIN, 1), INT32_MAX);
  // The product is 2^32, whose low 32 bits are all zero.
  EXPECT_EQ(yvex::wrap_mul(0x10000, 0x10000), 0);
  EXPECT_EQ(yvex::wrap_mul(-3, 7), -21);
  EXPECT_EQ(yvex::wrap_neg(INT32_MIN), INT32_MIN);
  // The true quotient, 2^31, doesn't fit and wraps; a plain division would be undefined here, as
  // would the division by zero below.
  EXPECT_EQ(yvex::wrap_div(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(yvex::wrap_div(7, 0), 0);
  EXPECT_EQ(yvex::wrap_div(-7, 2), -3);
  // Only the low five bits of the count matter: 33 shifts by 1, and -1 shifts by 31 into the sign
  // bit.
  EXPECT_EQ(yvex::shl32(1, 33), 2);
  EXPECT_EQ(yvex::shl32(1, -1), INT32_MIN);
  EXPECT_EQ(yvex::sar32(-8, 1), -4);
  // The bit pushed out re-enters at the other end: 1000 0001 becomes 0000 0011.
  EXPECT_EQ(yvex::rotl8(0x81, 1), 0x03);
  EXPECT_EQ(yvex::rotr8(0x03, 1), 0x81);
}

// The one-call sine and cosine must give the separate calls' bits, or the game's directions
// would change with the build: over a spread of finite floats (a stride through every bit
// pattern) and the angles near 0 and ±π the game uses most.
TEST(Numeric, SinCosIsTheSeparateCallsBitForBit) {
  // Called through pointers, so that no optimiser fuses the pair under test into one call.
  double (*volatile sin_fn)(double) = ::sin;
  double (*volatile cos_fn)(double) = ::cos;
  std::vector<float> sample;
  // The counter has 64 bits because the bound, 2^32, doesn't fit in 32. The stride leaves about a
  // million patterns.
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 4099) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (std::isfinite(f)) sample.push_back(f);
  }
  for (const float centre : {0.0f, 3.1415927f, -3.1415927f, 1.5707964f}) {
    float f = centre;
    // Climbs 20000 neighbouring floats above the centre, so that the 40000 steps down sample both
    // sides of it.
    for (int i = 0; i < 20000; ++i) f = std::nextafter(f, 10.0f);
    for (int i = 0; i < 40000; ++i, f = std::nextafter(f, -10.0f)) sample.push_back(f);
  }
  std::size_t differ = 0;
  for (const float f : sample) {
    const double x = static_cast<double>(f);
    const yvex::SinCos r = yvex::sin_cos(x);
    // Compared as bits, since == would let 0.0 pass for -0.0.
    const bool same = std::bit_cast<std::uint64_t>(r.sin) == std::bit_cast<std::uint64_t>(sin_fn(x)) &&
                      std::bit_cast<std::uint64_t>(r.cos) == std::bit_cast<std::uint64_t>(cos_fn(x));
    // Counts every difference but prints just the first five.
    if (!same && differ++ < 5) ADD_FAILURE() << "sin_cos differs at " << f;
  }
  EXPECT_EQ(differ, 0u) << "of " << sample.size();
}

TEST(Log, FilterPicksTheMostSpecificTarget) {
  std::vector<std::string> lines;
  auto previous = yvex::set_log_writer([&](yvex::LogLevel l, std::string_view t, std::string_view m) {
    lines.push_back(fmt::format("{} {} {}", yvex::log_level_name(l), t, m));
  });
  // The bare level is the default for targets that no entry names. "replayx" shares its first
  // letters with "replay" but is another module, so it stays at warn and its trace line is
  // dropped.
  yvex::set_log_filter("warn,yvex_core::replay=trace,yvex_audio=off");
  YVEX_LOG(Info, "yvex_core::gamemgr", "hidden");
  YVEX_LOG(Warn, "yvex_core::gamemgr", "shown {}", 1);
  YVEX_LOG(Trace, "yvex_core::replay", "deep");
  YVEX_LOG(Trace, "yvex_core::replayx", "other module");
  YVEX_LOG(Error, "yvex_audio::bgm", "silenced");
  EXPECT_EQ(lines, (std::vector<std::string>{"WARN yvex_core::gamemgr shown 1", "TRACE yvex_core::replay deep"}));
  yvex::set_log_filter("");
  // The test's writer refers to the local lines, so it can't stay installed.
  yvex::set_log_writer(previous);
}

TEST(Log, SinkSeesWarningsWhateverTheFilter) {
  std::vector<std::string> seen;
  // A writer that does nothing keeps the lines out of the test output.
  auto previous_writer = yvex::set_log_writer([](auto, auto, auto) {});
  auto previous = yvex::set_log_sink([&](yvex::LogLevel, std::string_view t, std::string_view m) {
    seen.push_back(std::string(t) + ":" + std::string(m));
  });
  // With everything filtered off the warning still reaches the sink, while the info line doesn't.
  yvex::set_log_filter("off");
  YVEX_LOG(Warn, "yvex::launcher", "w");
  YVEX_LOG(Info, "yvex::launcher", "i");
  EXPECT_EQ(seen, (std::vector<std::string>{"yvex::launcher:w"}));
  yvex::set_log_filter("");
  yvex::set_log_sink(previous);
  yvex::set_log_writer(previous_writer);
}

// The span only borrows the characters, so the text must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Hash, KnownVectors) {
  EXPECT_EQ(yvex::to_hex(yvex::sha256(bytes_of("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Feeding the input in pieces must give the same digest as one call.
  yvex::Sha256 h;
  h.update(bytes_of("a"));
  h.update(bytes_of("bc"));
  EXPECT_EQ(h.finish(), yvex::sha256(bytes_of("abc")));
  EXPECT_EQ(yvex::crc32(bytes_of("123456789")), 0xCBF43926u);
  // Passing an earlier checksum as the second argument continues it over the next bytes.
  EXPECT_EQ(yvex::crc32(bytes_of("6789"), yvex::crc32(bytes_of("12345"))), 0xCBF43926u);
}

TEST(Zstd, DecodesOnlyTheDeclaredSize) {
  std::vector<std::uint8_t> data(5000);
  // Repeats every 13 bytes, so a wrong byte or offset would show in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 % 13);
  auto frame = yvex::zstd_compress(data);
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(yvex::zstd_frame_content_size(frame).value(), 5000u);
  EXPECT_EQ(yvex::zstd_decompress(frame, 5000).value(), data);
  // One byte off is enough for refusal, even though the frame itself is intact.
  EXPECT_FALSE(yvex::zstd_decompress(frame, 4999).ok());
  // A frame cut in half must give an error, not a shorter result.
  std::vector<std::uint8_t> cut(frame.begin(), frame.begin() + frame.size() / 2);
  EXPECT_FALSE(yvex::zstd_decompress(cut, 5000).ok());
  EXPECT_FALSE(yvex::zstd_frame_content_size(bytes_of("PBGZ")).ok());
}

}  // namespace
