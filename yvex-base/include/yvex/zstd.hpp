#pragma once
// zstd frame decoding with the decoded size bounded before anything is allocated.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "yvex/result.hpp"

namespace yvex {

struct ZstdError {
  std::string message;
  std::string display() const { return message; }
};

// The decoded size a frame's header declares; an error when the header is broken
// or does not state it.
Result<std::uint64_t, ZstdError> zstd_frame_content_size(std::span<const std::uint8_t> frame);

// Decodes one frame into exactly `expected_size` bytes. The frame's declared size must
// equal it; nothing larger than `expected_size` is ever allocated.
Result<std::vector<std::uint8_t>, ZstdError> zstd_decompress(std::span<const std::uint8_t> frame,
                                                            std::size_t expected_size);

// Compression, for writers of the system's own files and for test fixtures.
std::vector<std::uint8_t> zstd_compress(std::span<const std::uint8_t> bytes, int level = 3);

}  // namespace yvex
