#include "yvex_formats/pack.hpp"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "names.hpp"

namespace yvex_formats {

struct DecodedFrame {
  std::uint32_t index = 0;
  std::shared_ptr<const std::uint8_t[]> owner;  // null for stored frames, which live in the file
  std::span<const std::uint8_t> bytes;
};

struct PackCache {
  explicit PackCache(std::size_t entries) : verified(entries) {}
  std::vector<std::atomic<bool>> verified;
  std::mutex mutex;
  std::vector<DecodedFrame> frames;  // most recently used first
};

namespace {

constexpr std::size_t kPackHeaderSize = 32;
constexpr std::size_t kCachedFrames = 2;
constexpr std::uint64_t kMaxReserve = 65536;

std::uint64_t u64_at(std::span<const std::uint8_t> b, std::size_t off) {
  return u32_at(b, off) | (static_cast<std::uint64_t>(u32_at(b, off + 4)) << 32);
}

bool has_magic(std::span<const std::uint8_t> b) { return b.size() >= kPackHeaderSize && std::memcmp(b.data(), "ZOPU", 4) == 0; }

yvex::Result<void, PackError> check_header(std::span<const std::uint8_t> header) {
  if (!has_magic(header)) return yvex::err(PackError::not_pack());
  const std::uint32_t version = u32_at(header, 4);
  if (version != 1) return yvex::err(PackError::bad_version(version));
  return {};
}

// offset + length without wrapping, or nullopt.
std::optional<std::uint64_t> end_of(std::uint64_t offset, std::uint64_t length) {
  if (offset > UINT64_MAX - length) return std::nullopt;
  return offset + length;
}

yvex::Result<PackFrame, PackError> read_frame(ByteReader& r, std::uint32_t index, std::uint64_t manifest_off) {
  PackFrame f;
  YVEX_TRY(f.codec, r.read_u8());
  if (f.codec > static_cast<std::uint8_t>(PackCodec::Vorbis)) return yvex::err(PackError::bad_manifest("codec"));
  YVEX_TRY(f.offset, r.read_u64());
  YVEX_TRY(f.stored_size, r.read_u64());
  YVEX_TRY(f.decoded_size, r.read_u64());
  const auto end = end_of(f.offset, f.stored_size);
  if (!end || f.offset < kPackHeaderSize || *end > manifest_off) return yvex::err(PackError::bad_manifest("frame range"));
  const auto codec = static_cast<PackCodec>(f.codec);
  if (codec == PackCodec::Stored && f.stored_size != f.decoded_size) {
    return yvex::err(PackError::bad_manifest("stored frame size"));
  }
  if (codec == PackCodec::Zstd && f.decoded_size > kMaxPackFrameSize) {
    return yvex::err(PackError::frame_too_large(index, f.decoded_size));
  }
  return f;
}

yvex::Result<PackEntry, PackError> read_entry(ByteReader& r, const std::vector<PackFrame>& frames) {
  PackEntry e;
  YVEX_TRY(std::uint16_t name_len, r.read_u16());
  YVEX_TRY(auto name, r.read_bytes(name_len));
  e.name = entry_name(name);
  YVEX_TRY(e.layer, r.read_u8());
  if (e.layer >= 2) return yvex::err(PackError::bad_manifest("layer"));
  YVEX_TRY(e.frame, r.read_u32());
  YVEX_TRY(e.offset, r.read_u64());
  YVEX_TRY(e.length, r.read_u64());
  YVEX_TRY(auto digest, r.read_bytes(e.sha256.size()));
  std::copy(digest.begin(), digest.end(), e.sha256.begin());
  if (e.frame >= frames.size()) return yvex::err(PackError::bad_manifest("frame index"));
  const PackFrame& f = frames[e.frame];
  if (static_cast<PackCodec>(f.codec) != PackCodec::Vorbis) {
    const auto end = end_of(e.offset, e.length);
    if (!end || *end > f.decoded_size) return yvex::err(PackError::bad_manifest("entry range"));
  }
  return e;
}

yvex::Result<PackTrailer, PackError> read_trailer(ByteReader& r) {
  PackTrailer t;
  YVEX_TRY(auto head, r.read_bytes(t.music_header.size()));
  std::copy(head.begin(), head.end(), t.music_header.begin());
  YVEX_TRY(t.value, r.read_u64());
  YVEX_TRY(auto extra, r.read_bytes(t.extra.size()));
  std::copy(extra.begin(), extra.end(), t.extra.begin());
  return t;
}

// What the zstd frame headers of `stored` declare in all, or nullopt when one of them does
// not say; 0 when a header is broken (the decoder then names the fault without needing room).
std::optional<std::uint64_t> zstd_declared_size(std::span<const std::uint8_t> stored) {
  std::uint64_t total = 0;
  while (!stored.empty()) {
    const unsigned long long size = ZSTD_getFrameContentSize(stored.data(), stored.size());
    if (size == ZSTD_CONTENTSIZE_ERROR) return 0;
    if (size == ZSTD_CONTENTSIZE_UNKNOWN) return std::nullopt;
    const std::size_t frame_len = ZSTD_findFrameCompressedSize(stored.data(), stored.size());
    if (ZSTD_isError(frame_len)) return 0;
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    stored = stored.subspan(frame_len);
  }
  return total;
}

// The buffer for a zstd frame is sized by what the manifest records, cut down to what the
// frame headers declare, so a broken header cannot make us allocate what it never fills.
yvex::Result<DecodedFrame, PackError> decode_zstd(std::span<const std::uint8_t> stored, std::uint32_t index,
                                                  std::uint64_t decoded_size) {
  const std::uint64_t capacity = std::min(decoded_size, zstd_declared_size(stored).value_or(decoded_size));
  // Every byte we keep is written by the decoder: a short result is refused below.
  auto buf = std::make_shared_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
  const std::size_t got = ZSTD_decompress(buf.get(), static_cast<std::size_t>(capacity), stored.data(), stored.size());
  if (ZSTD_isError(got)) return yvex::err(PackError::decode(index, ZSTD_getErrorName(got)));
  if (got != decoded_size) {
    return yvex::err(PackError::decode(index, fmt::format("decoded {} bytes, manifest says {}", got, decoded_size)));
  }
  DecodedFrame out{index, buf, {}};
  out.bytes = std::span<const std::uint8_t>(buf.get(), got);
  return out;
}

yvex::Result<DecodedFrame, PackError> decode_frame(const PackFile& pack, std::uint32_t index) {
  const PackFrame& f = pack.manifest.frames[index];
  const auto stored = std::span<const std::uint8_t>(pack.bytes).subspan(static_cast<std::size_t>(f.offset),
                                                                         static_cast<std::size_t>(f.stored_size));
  switch (static_cast<PackCodec>(f.codec)) {
    case PackCodec::Stored:
      return DecodedFrame{index, nullptr, stored};
    case PackCodec::Zstd:
      return decode_zstd(stored, index, f.decoded_size);
    case PackCodec::Vorbis:
      break;
  }
  return yvex::err(PackError::decode(index, "Vorbis stream: decoded by the audio engine"));
}

// Finds or decodes the frame and puts it first in the cache.
yvex::Result<DecodedFrame, PackError> cached_frame(const PackFile& pack, std::uint32_t index) {
  PackCache& cache = *pack.cache;
  std::lock_guard lock(cache.mutex);
  auto hit = std::find_if(cache.frames.begin(), cache.frames.end(), [&](const DecodedFrame& d) { return d.index == index; });
  if (hit != cache.frames.end()) {
    std::rotate(cache.frames.begin(), hit, hit + 1);
  } else {
    YVEX_TRY(DecodedFrame fresh, decode_frame(pack, index));
    cache.frames.insert(cache.frames.begin(), std::move(fresh));
    if (cache.frames.size() > kCachedFrames) cache.frames.resize(kCachedFrames);
  }
  return cache.frames.front();
}

// The copy of an entry, hashed piece by piece as each piece is copied so that every byte is
// read from memory once while it is still in the cache; nothing when the digest differs.
std::optional<std::vector<std::uint8_t>> copy_hashing(std::span<const std::uint8_t> bytes, const yvex::Sha256Digest& expected) {
  constexpr std::size_t kPiece = 32u << 10;
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  yvex::Sha256 hash;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const auto piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
    out.insert(out.end(), piece.begin(), piece.end());
    hash.update(piece);
  }
  if (hash.finish() != expected) return std::nullopt;
  return out;
}

}  // namespace

PackError PackError::not_pack() { return PackError(Kind::NotPack); }
PackError PackError::bad_version(std::uint32_t version) {
  PackError e(Kind::Version);
  e.version = version;
  return e;
}
PackError PackError::bad_manifest(std::string what) {
  PackError e(Kind::BadManifest);
  e.what = std::move(what);
  return e;
}
PackError PackError::manifest_hash() { return PackError(Kind::ManifestHash); }
PackError PackError::not_found(std::string name) {
  PackError e(Kind::NotFound);
  e.name = std::move(name);
  return e;
}
PackError PackError::decode(std::uint32_t frame, std::string msg) {
  PackError e(Kind::Decode);
  e.frame = frame;
  e.msg = std::move(msg);
  return e;
}
PackError PackError::hash(std::string name) {
  PackError e(Kind::Hash);
  e.name = std::move(name);
  return e;
}
PackError PackError::frame_too_large(std::uint32_t frame, std::uint64_t size) {
  PackError e(Kind::FrameTooLarge);
  e.frame = frame;
  e.size = size;
  return e;
}

std::string PackError::display() const {
  switch (kind) {
    case Kind::NotPack: return "not a ZOPU pack";
    case Kind::Version: return fmt::format("unsupported pack version {}", version);
    case Kind::BadManifest: return fmt::format("bad pack manifest: {}", what);
    case Kind::ManifestHash: return "pack manifest hash mismatch";
    case Kind::Truncated: return fmt::format("pack manifest: {}", read.display());
    case Kind::NotFound: return fmt::format("{} not in pack", name);
    case Kind::Decode: return fmt::format("pack frame {}: {}", frame, msg);
    case Kind::Hash: return fmt::format("{}: decoded bytes do not match the manifest sha256", name);
    case Kind::FrameTooLarge:
      return fmt::format("pack frame {}: decoded size {} is over the limit of {} bytes", frame, size, kMaxPackFrameSize);
  }
  return "pack error";
}

std::vector<std::string> PackError::causes() const {
  if (kind == Kind::Truncated) return {read.display()};
  return {};
}

PackFile::PackFile() = default;
PackFile::PackFile(PackFile&&) noexcept = default;
PackFile& PackFile::operator=(PackFile&&) noexcept = default;
PackFile::~PackFile() = default;

yvex::Result<PackManifest, PackError> parse_pack_manifest(std::span<const std::uint8_t> header,
                                                          std::span<const std::uint8_t> manifest) {
  YVEX_CHECK(check_header(header));
  if (u32_at(header, 12) != manifest.size()) return yvex::err(PackError::bad_manifest("manifest range"));
  const std::uint32_t kind = u32_at(header, 8);
  if (kind != static_cast<std::uint32_t>(PackKind::GameData) && kind != static_cast<std::uint32_t>(PackKind::Music)) {
    return yvex::err(PackError::bad_manifest("kind"));
  }
  const yvex::Sha256Digest digest = yvex::sha256(manifest);
  if (!std::equal(digest.begin(), digest.begin() + 8, header.begin() + 24)) return yvex::err(PackError::manifest_hash());
  const std::uint64_t manifest_off = u64_at(header, 16);

  PackManifest out;
  out.kind = static_cast<std::uint8_t>(kind);
  ByteReader r(manifest);
  YVEX_TRY(std::uint32_t frame_count, r.read_u32());
  out.frames.reserve(std::min<std::uint64_t>(frame_count, kMaxReserve));
  for (std::uint32_t i = 0; i < frame_count; ++i) {
    YVEX_TRY(PackFrame f, read_frame(r, i, manifest_off));
    out.frames.push_back(f);
  }
  YVEX_TRY(std::uint32_t entry_count, r.read_u32());
  out.entries.reserve(std::min<std::uint64_t>(entry_count, kMaxReserve));
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    YVEX_TRY(PackEntry e, read_entry(r, out.frames));
    out.entries.push_back(std::move(e));
  }
  if (kind == static_cast<std::uint32_t>(PackKind::Music)) {
    YVEX_TRY(out.trailer, read_trailer(r));
  }
  if (r.remaining() != 0) return yvex::err(PackError::bad_manifest("trailing bytes"));
  return out;
}

yvex::Result<PackFile, PackError> open_pack(std::vector<std::uint8_t> bytes) {
  YVEX_CHECK(check_header(bytes));
  const std::uint64_t manifest_off = u64_at(bytes, 16);
  const std::uint64_t manifest_len = u32_at(bytes, 12);
  const auto end = end_of(manifest_off, manifest_len);
  if (!end || *end > bytes.size()) return yvex::err(PackError::bad_manifest("manifest range"));
  const auto manifest = std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(manifest_off),
                                                                      static_cast<std::size_t>(manifest_len));
  YVEX_TRY(PackManifest parsed, parse_pack_manifest(bytes, manifest));

  PackFile pack;
  pack.bytes = std::move(bytes);
  pack.manifest = std::move(parsed);
  pack.names.reserve(pack.manifest.entries.size());
  for (std::size_t i = 0; i < pack.manifest.entries.size(); ++i) {
    const std::string& name = pack.manifest.entries[i].name;
    pack.names.push_back(name);
    pack.index.insert_or_assign(name, i);
  }
  pack.cache = std::make_unique<PackCache>(pack.manifest.entries.size());
  return pack;
}

yvex::Result<std::vector<std::uint8_t>, PackError> read_pack_entry(const PackFile& pack, std::string_view name) {
  const auto found = pack.index.find(ascii_lower(name));
  if (found == pack.index.end()) return yvex::err(PackError::not_found(std::string(name)));
  const std::size_t index = found->second;
  const PackEntry& entry = pack.manifest.entries[index];
  YVEX_TRY(DecodedFrame frame, cached_frame(pack, entry.frame));

  const auto bytes = frame.bytes.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.length));
  std::atomic<bool>& verified = pack.cache->verified[index];
  if (verified.load(std::memory_order_acquire)) return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  auto out = copy_hashing(bytes, entry.sha256);
  if (!out) return yvex::err(PackError::hash(entry.name));
  verified.store(true, std::memory_order_release);
  return std::move(*out);
}

std::vector<std::uint32_t> pack_cached_frames(const PackFile& pack) {
  if (!pack.cache) return {};
  std::lock_guard lock(pack.cache->mutex);
  std::vector<std::uint32_t> out;
  for (const DecodedFrame& d : pack.cache->frames) out.push_back(d.index);
  return out;
}

bool pack_entry_verified(const PackFile& pack, std::size_t entry) {
  return pack.cache && entry < pack.cache->verified.size() && pack.cache->verified[entry].load(std::memory_order_acquire);
}

}  // namespace yvex_formats
