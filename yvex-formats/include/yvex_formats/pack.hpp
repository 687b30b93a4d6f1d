#pragma once
// The system's own pack container ("ZOPU"): zstd or stored frames holding the game's
// files, each with its SHA-256, under a manifest protected by a hash in the header.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/hash.hpp"
#include "yvex/result.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {

enum class PackKind : std::uint8_t { GameData = 1, Music = 2 };

enum class PackCodec : std::uint8_t { Stored = 0, Zstd = 1, Vorbis = 2 };

// The largest decoded zstd frame a pack may declare; larger ones are refused on opening,
// so no size read from a file can ask for more memory than this.
inline constexpr std::uint64_t kMaxPackFrameSize = std::uint64_t{256} << 20;

struct PackError {
  enum class Kind : std::uint8_t {
    NotPack,
    Version,
    BadManifest,
    ManifestHash,
    Truncated,
    NotFound,
    Decode,
    Hash,
    FrameTooLarge,
  };
  Kind kind = Kind::NotPack;
  std::uint32_t version = 0;  // Version
  std::string what;           // BadManifest: which check failed
  ReadError read;             // Truncated
  std::string name;           // NotFound, Hash
  std::uint32_t frame = 0;    // Decode, FrameTooLarge
  std::string msg;            // Decode
  std::uint64_t size = 0;     // FrameTooLarge: the declared decoded size

  PackError() = default;
  explicit PackError(Kind k) : kind(k) {}
  PackError(ReadError e) : kind(Kind::Truncated), read(e) {}
  static PackError not_pack();
  static PackError bad_version(std::uint32_t version);
  static PackError bad_manifest(std::string what);
  static PackError manifest_hash();
  static PackError not_found(std::string name);
  static PackError decode(std::uint32_t frame, std::string msg);
  static PackError hash(std::string name);
  static PackError frame_too_large(std::uint32_t frame, std::uint64_t size);

  std::string display() const;
  // The source of Truncated is its ReadError.
  std::vector<std::string> causes() const;
  bool operator==(const PackError&) const = default;
};

struct PackFrame {
  std::uint8_t codec = 0;
  std::uint64_t offset = 0;
  std::uint64_t stored_size = 0;
  std::uint64_t decoded_size = 0;
  bool operator==(const PackFrame&) const = default;
};

struct PackEntry {
  std::string name;  // lower-cased in ASCII
  std::uint8_t layer = 0;
  std::uint32_t frame = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  yvex::Sha256Digest sha256{};
  bool operator==(const PackEntry&) const = default;
};

// The music pack's trailer, as stored; its first field stands in for the music archive's header.
struct PackTrailer {
  std::array<std::uint8_t, 16> music_header{};
  std::uint64_t value = 0;
  std::array<std::uint8_t, 32> extra{};
  bool operator==(const PackTrailer&) const = default;
};

struct PackManifest {
  std::uint8_t kind = 1;
  std::vector<PackFrame> frames;
  std::vector<PackEntry> entries;
  std::optional<PackTrailer> trailer;  // present exactly for kind 2
};

// Verified flags and the frame cache; shared by concurrent readers of one pack.
struct PackCache;

struct PackFile {
  std::vector<std::uint8_t> bytes;
  PackManifest manifest;
  std::vector<std::string> names;  // manifest order
  std::unordered_map<std::string, std::size_t> index;
  std::unique_ptr<PackCache> cache;

  PackFile();
  PackFile(PackFile&&) noexcept;
  PackFile& operator=(PackFile&&) noexcept;
  ~PackFile();
};

// `header` is at least the file's first 32 bytes (the whole file will do).
yvex::Result<PackManifest, PackError> parse_pack_manifest(std::span<const std::uint8_t> header,
                                                          std::span<const std::uint8_t> manifest);
yvex::Result<PackFile, PackError> open_pack(std::vector<std::uint8_t> bytes);
// Safe to call from several threads on one pack.
yvex::Result<std::vector<std::uint8_t>, PackError> read_pack_entry(const PackFile& pack, std::string_view name);

// The frames in the cache, most recently used first.
std::vector<std::uint32_t> pack_cached_frames(const PackFile& pack);
// Whether an entry's digest has been checked by an earlier read.
bool pack_entry_verified(const PackFile& pack, std::size_t entry);

}  // namespace yvex_formats
