#include "yvex_testkit/pack_writer.hpp"

#include <algorithm>
#include <cstring>

#include "yvex/hash.hpp"
#include "yvex/zstd.hpp"

namespace yvex_testkit {
namespace {

constexpr std::size_t kHeaderSize = 32;

template <class T>
void put_le(std::vector<std::uint8_t>& out, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
}

template <class T>
void set_le(std::vector<std::uint8_t>& out, std::size_t at, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
}

std::uint64_t get_le(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

std::array<std::uint8_t, 32> digest_of(const PackSpec& spec, const PackEntrySpec& e) {
  if (e.sha256) return *e.sha256;
  if (e.frame >= spec.frames.size()) return {};
  const auto& content = spec.frames[e.frame].content;
  const std::size_t from = std::min<std::uint64_t>(e.offset, content.size());
  const std::size_t to = std::max(from, std::min<std::size_t>(content.size(), from + std::min<std::uint64_t>(e.length, content.size())));
  return yvex::sha256(std::span<const std::uint8_t>(content).subspan(from, to - from));
}

}  // namespace

PackSpec pack_spec(std::span<const PackFileInput> files, std::size_t per_frame, std::uint8_t codec) {
  PackSpec spec;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i % per_frame == 0) spec.frames.push_back(PackFrameSpec{codec, {}, {}, {}});
    auto& frame = spec.frames.back();
    PackEntrySpec e;
    e.name = files[i].name;
    e.frame = static_cast<std::uint32_t>(spec.frames.size() - 1);
    e.offset = frame.content.size();
    e.length = files[i].content.size();
    frame.content.insert(frame.content.end(), files[i].content.begin(), files[i].content.end());
    spec.entries.push_back(std::move(e));
  }
  return spec;
}

std::vector<std::uint8_t> write_pack(const PackSpec& spec) {
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  std::vector<std::uint8_t> manifest;
  put_le<std::uint32_t>(manifest, static_cast<std::uint32_t>(spec.frames.size()));
  for (const PackFrameSpec& f : spec.frames) {
    const auto stored = f.codec == 1 ? yvex::zstd_compress(f.content) : f.content;
    put_le<std::uint8_t>(manifest, f.codec);
    put_le<std::uint64_t>(manifest, f.offset.value_or(out.size()));
    put_le<std::uint64_t>(manifest, stored.size());
    put_le<std::uint64_t>(manifest, f.decoded_size.value_or(f.content.size()));
    out.insert(out.end(), stored.begin(), stored.end());
  }
  put_le<std::uint32_t>(manifest, static_cast<std::uint32_t>(spec.entries.size()));
  for (const PackEntrySpec& e : spec.entries) {
    put_le<std::uint16_t>(manifest, static_cast<std::uint16_t>(e.name.size()));
    manifest.insert(manifest.end(), e.name.begin(), e.name.end());
    put_le<std::uint8_t>(manifest, e.layer);
    put_le<std::uint32_t>(manifest, e.frame);
    put_le<std::uint64_t>(manifest, e.offset);
    put_le<std::uint64_t>(manifest, e.length);
    const auto digest = digest_of(spec, e);
    manifest.insert(manifest.end(), digest.begin(), digest.end());
  }
  manifest.insert(manifest.end(), spec.trailer.begin(), spec.trailer.end());
  std::memcpy(out.data(), "ZOPU", 4);
  set_le<std::uint32_t>(out, 4, spec.version);
  set_le<std::uint32_t>(out, 8, spec.kind);
  return reseal_pack(out, manifest);
}

std::vector<std::uint8_t> pack_manifest_of(std::span<const std::uint8_t> pack) {
  const std::size_t off = get_le(pack, 16, 8), len = get_le(pack, 12, 4);
  return {pack.begin() + static_cast<std::ptrdiff_t>(off), pack.begin() + static_cast<std::ptrdiff_t>(off + len)};
}

std::vector<std::uint8_t> reseal_pack(std::span<const std::uint8_t> pack, std::span<const std::uint8_t> manifest) {
  // Frames end where the old manifest began (or at the end of a pack that has none yet).
  std::size_t frames_end = pack.size();
  if (get_le(pack, 12, 4) != 0 || get_le(pack, 16, 8) != 0) frames_end = get_le(pack, 16, 8);
  std::vector<std::uint8_t> out(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(frames_end));
  set_le<std::uint32_t>(out, 12, static_cast<std::uint32_t>(manifest.size()));
  set_le<std::uint64_t>(out, 16, out.size());
  const auto digest = yvex::sha256(manifest);
  std::copy(digest.begin(), digest.begin() + 8, out.begin() + 24);
  out.insert(out.end(), manifest.begin(), manifest.end());
  return out;
}

}  // namespace yvex_testkit
