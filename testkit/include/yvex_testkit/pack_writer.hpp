#pragma once
// Builds ZOPU packs: frames compressed with zstd (or stored), a manifest and its hash.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace yvex_testkit {

struct PackFrameSpec {
  std::uint8_t codec = 1;  // 0 stored, 1 zstd, 2 Vorbis (content kept as given)
  std::vector<std::uint8_t> content;  // the decoded bytes
  // In place of the computed values, to build broken packs.
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> decoded_size;
};

struct PackEntrySpec {
  std::string name;
  std::uint8_t layer = 0;
  std::uint32_t frame = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::optional<std::array<std::uint8_t, 32>> sha256;  // default: digest of the bytes it covers
};

struct PackSpec {
  std::uint32_t version = 1;
  std::uint32_t kind = 1;
  std::vector<PackFrameSpec> frames;
  std::vector<PackEntrySpec> entries;
  std::vector<std::uint8_t> trailer;  // appended to the manifest as is (56 bytes for kind 2)
};

struct PackFileInput {
  std::string name;
  std::vector<std::uint8_t> content;
};

// Files packed in order, `per_frame` files to a frame.
PackSpec pack_spec(std::span<const PackFileInput> files, std::size_t per_frame = 1, std::uint8_t codec = 1);
std::vector<std::uint8_t> write_pack(const PackSpec& spec);
// The same pack with its manifest replaced; header length, offset and hash follow it.
std::vector<std::uint8_t> reseal_pack(std::span<const std::uint8_t> pack, std::span<const std::uint8_t> manifest);
// The manifest bytes of a pack built by write_pack.
std::vector<std::uint8_t> pack_manifest_of(std::span<const std::uint8_t> pack);

}  // namespace yvex_testkit
