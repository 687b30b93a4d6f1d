/*
 * Generates sample buffers of exactly the requested length: uniform noise, word text, a tiled
 * picture, and a blend of the three. Each call seeds its own generator, so equal length and seed
 * give equal bytes and calls don't affect one another.
 */
#include "yvex_testkit/sample_bytes.hpp"

#include <array>
#include <random>
#include <string_view>

namespace yvex_testkit {

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

std::vector<std::uint8_t> text_like_bytes(std::size_t n, std::uint32_t seed) {
  static constexpr std::array<std::string_view, 24> kWords = {
      "the",   "moon",  "shrine", "bullet", "spell",  "card",  "stage", "boss",
      "power", "bomb",  "graze",  "point",  "enemy",  "wave",  "frame", "sprite",
      "night", "bloom", "ribbon", "lantern", "mirror", "dream", "echo",  "vesper"};
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  // One pass adds at most 9 bytes (a 7-letter word, a separator and a digit), so the 16 spare
  // bytes prevent reallocation.
  out.reserve(n + 16);
  while (out.size() < n) {
    // The order of draws fixes the output; an extra draw here would change all the text after it.
    std::string_view w = kWords[rng() % kWords.size()];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(rng() % 9 == 0 ? '\n' : ' ');
    if (rng() % 17 == 0) out.push_back(static_cast<std::uint8_t>('0' + rng() % 10));
  }
  out.resize(n);
  return out;
}

std::vector<std::uint8_t> image_like_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  constexpr std::size_t kWidth = 256;
  // Only whole 4-byte pixels are written, so for n = 10 the last two bytes stay zero.
  for (std::size_t i = 0; i + 4 <= n; i += 4) {
    const std::size_t px = i / 4;
    const std::size_t x = px % kWidth, y = px / kWidth;
    // Tiles are 32 pixels wide and high: x = 0 and x = 96 are flat on the top row, x = 32 is not.
    // Flat pixels draw no random number.
    const bool flat = ((x / 32) + (y / 32)) % 3 == 0;
    const std::uint8_t noise = flat ? 0 : static_cast<std::uint8_t>(rng() % 4);
    out[i] = static_cast<std::uint8_t>(flat ? 0 : x + noise);
    out[i + 1] = static_cast<std::uint8_t>(flat ? 0 : y + noise);
    out[i + 2] = static_cast<std::uint8_t>(flat ? 0 : (x + y) / 2);
    out[i + 3] = flat ? 0 : 0xff;
  }
  return out;
}

std::vector<std::uint8_t> mixed_bytes(std::size_t n, std::uint32_t seed) {
  const std::size_t third = n / 3;
  std::vector<std::uint8_t> out = text_like_bytes(third, seed);
  auto image = image_like_bytes(third, seed + 1);
  // Noise takes the rounding remainder: n = 10 splits into 3, 3 and 4.
  auto noise = random_bytes(n - 2 * third, seed + 2);
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), noise.begin(), noise.end());
  return out;
}

}  // namespace yvex_testkit
