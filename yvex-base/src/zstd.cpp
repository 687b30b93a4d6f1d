/*
 * Wraps the one-shot zstd calls so that failures come back as values. Decompression first reads
 * the size the frame declares and goes on only if it matches what the caller expects.
 */
#include "yvex/zstd.hpp"

#include <zstd.h>

#include <fmt/format.h>

namespace yvex {

Result<std::uint64_t, ZstdError> zstd_frame_content_size(std::span<const std::uint8_t> frame) {
  unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  // Both sentinels are ordinary values of the size's type, so they must be caught before the cast.
  if (size == ZSTD_CONTENTSIZE_ERROR) return err(ZstdError{"not a zstd frame"});
  if (size == ZSTD_CONTENTSIZE_UNKNOWN) return err(ZstdError{"the zstd frame does not declare its size"});
  return static_cast<std::uint64_t>(size);
}

Result<std::vector<std::uint8_t>, ZstdError> zstd_decompress(std::span<const std::uint8_t> frame,
                                                            std::size_t expected_size) {
  YVEX_TRY(std::uint64_t declared, zstd_frame_content_size(frame));
  // Compared before the allocation, so a frame's own claim never decides how much memory is taken.
  if (declared != expected_size) {
    return err(ZstdError{fmt::format("the zstd frame declares {} bytes, expected {}", declared, expected_size)});
  }
  std::vector<std::uint8_t> out(expected_size);
  std::size_t got = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
  if (ZSTD_isError(got)) return err(ZstdError{ZSTD_getErrorName(got)});
  if (got != expected_size) {
    return err(ZstdError{fmt::format("the zstd frame decoded to {} bytes, expected {}", got, expected_size)});
  }
  return out;
}

std::vector<std::uint8_t> zstd_compress(std::span<const std::uint8_t> bytes, int level) {
  // The bound covers incompressible input, which can grow.
  std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
  std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level);
  // An empty result means failure, since even empty input yields a non-empty frame.
  if (ZSTD_isError(n)) out.clear();
  else out.resize(n);
  return out;
}

}  // namespace yvex
