/*
 * Decodes Ogg Vorbis data from memory into 16-bit samples, with vorbisfile reading through
 * callbacks over a byte span. open_vorbis hands out a decoder only after the headers have been
 * parsed and give a positive rate and channel count. Each read then fills the caller's buffer with
 * interleaved samples, and an empty span marks the end. The input is not copied, so it must
 * outlive the decoder.
 */
#include "yvex_audio/vorbis.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <vorbis/vorbisfile.h>

namespace yvex_audio {
namespace {

// pos never passes bytes.size(): reads are cut to what is left and seeks outside the span are
// refused.
struct Memory {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

// Works like fread and counts whole items: with 10 bytes left and items of 4, it copies 8 bytes
// and returns 2. The check for size 0 comes before the division.
std::size_t ogg_memory_read(void* out, std::size_t size, std::size_t count, void* src) {
  auto* m = static_cast<Memory*>(src);
  if (size == 0) return 0;
  const std::size_t n = std::min(count, (m->bytes.size() - m->pos) / size);
  std::memcpy(out, m->bytes.data() + m->pos, n * size);
  m->pos += n * size;
  return n;
}

int ogg_memory_seek(void* src, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(src);
  const auto size = static_cast<ogg_int64_t>(m->bytes.size());
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(m->pos);
  if (whence == SEEK_END) base = size;
  // Compared before adding, so that a huge offset cannot overflow the sum.
  if (offset < -base || offset > size - base) return -1;
  m->pos = static_cast<std::size_t>(base + offset);
  return 0;
}

long ogg_memory_tell(void* src) { return static_cast<long>(static_cast<Memory*>(src)->pos); }

std::string ov_text(long code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EVERSION: return "Vorbis version mismatch";
    case OV_EBADHEADER: return "invalid Vorbis header";
    case OV_EFAULT: return "internal decoder fault";
    case OV_EBADLINK: return "invalid stream section";
    case OV_EINVAL: return "invalid stream";
    default: return fmt::format("Vorbis error {}", code);
  }
}

class OggVorbisDecoder final : public VorbisDecoder {
 public:
  // vorbisfile keeps the address of mem_, so the decoder must stay where it was built; open_vorbis
  // holds it on the heap.
  explicit OggVorbisDecoder(std::span<const std::uint8_t> bytes) : mem_{bytes, 0} {}
  ~OggVorbisDecoder() override {
    if (open_) ov_clear(&file_);
  }

  yvex::Result<void, yvex::Error> open() {
    // There is no close callback, because the bytes belong to the caller.
    const ov_callbacks cb{ogg_memory_read, ogg_memory_seek, nullptr, ogg_memory_tell};
    const int r = ov_open_callbacks(&mem_, &file_, nullptr, 0, cb);
    if (r != 0) return yvex::err(yvex::Error(ov_text(r)));
    // Set before the format check, so a stream rejected there is still released by the destructor.
    open_ = true;
    const vorbis_info* vi = ov_info(&file_, -1);
    if (!vi || vi->channels <= 0 || vi->rate <= 0) return yvex::err(yvex::Error(ov_text(OV_EBADHEADER)));
    channels_ = static_cast<std::uint32_t>(vi->channels);
    rate_ = static_cast<std::uint32_t>(vi->rate);
    return {};
  }

  std::uint32_t channels() const override { return channels_; }
  std::uint32_t rate() const override { return rate_; }

  yvex::Result<std::span<const std::int16_t>, yvex::Error> read(std::span<std::int16_t> buffer) override {
    // A hole (lost pages) consumes input, so this loop ends with the data.
    for (;;) {
      int section = 0;
      // The arguments ask for little-endian, two-byte, signed samples. The result is in bytes and
      // often less than the buffer holds: 4096 bytes are 2048 samples over all channels.
      const long got = ov_read(&file_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size_bytes()),
                               0, 2, 1, &section);
      if (got == OV_HOLE) continue;
      if (got < 0) return yvex::err(yvex::Error(ov_text(got)));
      if (got > 0) {
        const vorbis_info* vi = ov_info(&file_, section);
        // Chained streams may change format between sections. Callers learn channels and rate
        // once, so a differing section is an error instead of sound at the wrong speed.
        if (!vi || static_cast<std::uint32_t>(vi->channels) != channels_ || static_cast<std::uint32_t>(vi->rate) != rate_) {
          return yvex::err(yvex::Error("stream section changes its channels or rate"));
        }
      }
      return std::span<const std::int16_t>(buffer.data(), static_cast<std::size_t>(got) / 2);
    }
  }

 private:
  Memory mem_;
  OggVorbis_File file_{};
  bool open_ = false;
  std::uint32_t channels_ = 0, rate_ = 0;
};

}  // namespace

yvex::Result<std::unique_ptr<VorbisDecoder>, yvex::Error> open_vorbis(std::span<const std::uint8_t> bytes) {
  auto d = std::make_unique<OggVorbisDecoder>(bytes);
  YVEX_CHECK(d->open());
  return std::unique_ptr<VorbisDecoder>(std::move(d));
}

}  // namespace yvex_audio
