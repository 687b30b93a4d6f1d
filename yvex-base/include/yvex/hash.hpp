#pragma once
// SHA-256 and CRC-32 over byte spans.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace yvex {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
// Lower-case hex of a digest (64 characters).
std::string to_hex(std::span<const std::uint8_t> bytes);

// Incremental SHA-256 for data that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void update(std::span<const std::uint8_t> bytes);
  Sha256Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// CRC-32 as zlib and ZIP compute it; pass the previous value to continue.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

}  // namespace yvex
