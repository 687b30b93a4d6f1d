/*
 * Reads and writes WAV data in memory. open_wav walks the chunks up to the sample data and returns
 * a WavReader that refers to the caller's bytes, which must therefore outlive it; next_wav_sample
 * then takes one value at a time from it. In the other direction wav_header lays out a fixed
 * header, and write_wav puts the samples behind it.
 */
#include "yvex_audio/wav.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace yvex_audio {
namespace {

constexpr std::uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;

// Like le16, this does not check bounds; callers make sure the bytes are there.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
bool tag_at(std::span<const std::uint8_t> b, std::size_t at, std::string_view tag) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag.data(), 4) == 0;
}
WavError error(WavError::Kind kind, std::uint32_t value = 0) { return WavError{kind, value}; }

yvex::Result<WavInfo, WavError> parse_format(std::span<const std::uint8_t> c) {
  // The fields read below reach up to byte 15; the actual size goes into the error.
  if (c.size() < 16) return yvex::err(error(WavError::Kind::BadFormat, static_cast<std::uint32_t>(c.size())));
  std::uint16_t tag = le16(c, 0);
  // The extensible format keeps its real tag at the start of the sub-format field. If the chunk is
  // too short for that, the tag stays 0xFFFE and is refused below.
  if (tag == kTagExtensible && c.size() >= 26) tag = le16(c, 24);  // the sub-format's first two bytes
  if (tag != kTagPcm && tag != kTagFloat) return yvex::err(error(WavError::Kind::FormatTag, tag));
  WavInfo info;
  info.format = tag == kTagFloat ? WavSampleFormat::Float : WavSampleFormat::Int;
  info.channels = le16(c, 2);
  info.rate = le32(c, 4);
  info.bits = le16(c, 14);
  return info;
}

}  // namespace

std::string WavError::display() const {
  switch (kind) {
    case Kind::NotRiff: return "not a RIFF file";
    case Kind::NotWave: return "not a WAVE file";
    case Kind::NoFormat: return "no fmt chunk before the data";
    case Kind::BadFormat: return fmt::format("fmt chunk of {} bytes", value);
    case Kind::FormatTag: return fmt::format("wav format tag {:#x}", value);
    case Kind::NoData: return "no data chunk";
    case Kind::PartialSample: return "wav data ends inside a sample";
    case Kind::DataCut: return fmt::format("wav data ends early: {} bytes of its stated size missing", value);
  }
  return "wav error";
}

yvex::Result<WavReader, WavError> open_wav(std::span<const std::uint8_t> file) {
  // tag_at vouches for four bytes only, so the second test makes sure that the whole 12-byte
  // opening is present.
  if (!tag_at(file, 0, "RIFF") || file.size() < 12) return yvex::err(error(WavError::Kind::NotRiff));
  if (!tag_at(file, 8, "WAVE")) return yvex::err(error(WavError::Kind::NotWave));
  std::optional<WavInfo> info;
  std::size_t pos = 12;
  while (pos + 8 <= file.size()) {
    const std::uint64_t size = le32(file, pos + 4);
    const std::size_t start = pos + 8;
    // A stated size is never trusted beyond the bytes the file holds.
    const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size() - start));
    const auto body = file.subspan(start, len);
    if (tag_at(file, pos, "fmt ")) {
      // Parsed as soon as it is met, so the format has to stand before the data chunk. A later fmt
      // chunk replaces an earlier one.
      YVEX_TRY(info, parse_format(body));
    } else if (tag_at(file, pos, "data")) {
      if (!info) return yvex::err(error(WavError::Kind::NoFormat));
      // The last field counts the bytes the chunk promised but the file lacks: 1000 stated and 600
      // held leave 400.
      return WavReader{*info, body, 0, static_cast<std::uint32_t>(size - len)};
    }
    // Odd-sized chunks carry one pad byte.
    const std::uint64_t next = std::uint64_t{start} + size + (size & 1);
    if (next > file.size()) break;
    pos = static_cast<std::size_t>(next);
  }
  return yvex::err(error(info ? WavError::Kind::NoData : WavError::Kind::NoFormat));
}

yvex::Result<std::optional<std::int32_t>, WavError> next_wav_sample(WavReader& r) {
  // Bits are rounded up to whole bytes: 12 bits take 2 and 24 take 3. A width of 0 counts as the
  // end, since the position would never advance.
  const std::size_t width = (std::size_t{r.info.bits} + 7) / 8;
  const bool at_end = r.pos >= r.data.size() || width == 0;
  // Tested before the ordinary end, so a cut file gives all its whole samples first and then
  // DataCut, even when it breaks off inside a sample.
  if (r.missing != 0 && (at_end || r.data.size() - r.pos < width)) {
    return yvex::err(error(WavError::Kind::DataCut, r.missing));
  }
  if (at_end) return std::optional<std::int32_t>{};
  if (r.data.size() - r.pos < width) return yvex::err(error(WavError::Kind::PartialSample));
  const auto* p = r.data.data() + r.pos;
  r.pos += width;
  // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -128 and 255 becomes 127.
  if (width == 1) return std::optional<std::int32_t>{std::int32_t{p[0]} - 128};
  std::uint32_t v = 0;
  const std::size_t n = std::min<std::size_t>(width, 4);
  // Bytes are joined as they stand, so a 32-bit float sample comes back as its bit pattern; the
  // caller tells by info.format.
  for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{p[i]} << (8 * i);
  // Sign-extend from the stored width.
  const unsigned shift = static_cast<unsigned>(32 - 8 * n);
  // The value is pushed to the top and shifted back as signed. The 24-bit bytes FF FF FF give
  // 0x00FFFFFF, then 0xFFFFFF00, then -1.
  const auto s = static_cast<std::int32_t>(v << shift) >> shift;
  return std::optional<std::int32_t>{s};
}

std::array<std::uint8_t, kWavHeaderSize> wav_header(const WavInfo& info, std::uint32_t data_size) {
  std::array<std::uint8_t, kWavHeaderSize> out{};
  std::size_t at = 0;
  // These helpers write at a shared position, so the order of the calls below is the layout of the
  // header.
  auto u16 = [&](std::uint32_t v) {
    out[at++] = static_cast<std::uint8_t>(v);
    out[at++] = static_cast<std::uint8_t>(v >> 8);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto tag = [&](std::string_view t) {
    std::memcpy(out.data() + at, t.data(), 4);
    at += 4;
  };
  // Bytes per frame over all channels: 16-bit stereo gives 2 * 2 = 4.
  const std::uint32_t align = info.channels * ((info.bits + 7u) / 8u);
  tag("RIFF");
  // Everything behind this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the data chunk's
  // head, then the samples and their pad byte. A data_size of 5 gives 36 + 5 + 1 = 42.
  u32(static_cast<std::uint32_t>(36 + std::uint64_t{data_size} + (data_size & 1)));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(info.format == WavSampleFormat::Float ? kTagFloat : kTagPcm);
  u16(info.channels);
  u32(info.rate);
  u32(info.rate * align);
  u16(align);
  u16(info.bits);
  tag("data");
  u32(data_size);
  return out;
}

std::vector<std::uint8_t> write_wav(const WavInfo& info, std::span<const std::uint8_t> data) {
  const auto header = wav_header(info, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte evens out the chunk. It is counted in the RIFF size but not in the data size.
  if (data.size() & 1) out.push_back(0);
  return out;
}

}  // namespace yvex_audio
