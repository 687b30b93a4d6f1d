/*
 * Streams float samples into a 16-bit stereo WAV file through a POSIX descriptor. create writes a
 * header that states no data, write_floats converts and buffers samples, and finalize flushes them
 * and writes the header again with the real size. An fd_ of -1 means closed. The destructor also
 * finalizes but drops the error, so a caller who needs to know the outcome calls finalize first.
 */
#include "yvex_audio/wav_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "yvex/numeric.hpp"

namespace yvex_audio {
namespace {

constexpr std::size_t kWavBuffer = 8192;

yvex::Error os_error(int code, const std::filesystem::path& path) {
  return yvex::Error(std::error_code(code, std::generic_category()).message()).context(path.string());
}

// Writes everything, retrying interrupted and short writes.
bool write_all(int fd, const std::uint8_t* p, std::size_t n, int& code) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      code = errno;
      return false;
    }
    // A write of nothing is turned into an error, since the loop would never end otherwise.
    if (w == 0) {
      code = EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// Full scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, while 0.5 gives 16383.5 and
// rounds to 16384.
std::int16_t pcm16_sample(float s) { return yvex::f32_to_i16(std::round(s * 32767.0f)); }

yvex::Result<WavFileWriter, yvex::Error> WavFileWriter::create(const std::filesystem::path& path, std::uint32_t rate,
                                                                bool exclusive) {
  // Exclusive creation fails if the path already exists, even as a symbolic link; otherwise an
  // existing file is emptied.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return yvex::err(os_error(errno, path));
  WavFileWriter w;
  w.path_ = path;
  // The writer takes the descriptor before the header is written, so the error return below closes
  // it through the destructor.
  w.fd_ = fd;
  w.rate_ = rate;
  w.buffer_.reserve(kWavBuffer);
  // Holds the place of the final header, which has the same length, so the samples can follow
  // directly.
  const auto header = wav_header({WavSampleFormat::Int, 2, rate, 16}, 0);
  int code = 0;
  if (!write_all(fd, header.data(), header.size(), code)) return yvex::err(os_error(code, path));
  return w;
}

WavFileWriter::WavFileWriter(WavFileWriter&& o) noexcept
    : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)), rate_(o.rate_), data_bytes_(o.data_bytes_),
      buffer_(std::move(o.buffer_)) {}

WavFileWriter& WavFileWriter::operator=(WavFileWriter&& o) noexcept {
  if (this != &o) {
    (void)finalize();
    path_ = std::move(o.path_);
    fd_ = std::exchange(o.fd_, -1);
    rate_ = o.rate_;
    data_bytes_ = o.data_bytes_;
    buffer_ = std::move(o.buffer_);
  }
  return *this;
}

WavFileWriter::~WavFileWriter() { (void)finalize(); }

void WavFileWriter::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

yvex::Result<void, yvex::Error> WavFileWriter::flush() {
  int code = 0;
  if (!buffer_.empty() && !write_all(fd_, buffer_.data(), buffer_.size(), code)) {
    // Dropped on failure too: part of it may already be in the file, and a second try would write
    // that part twice.
    buffer_.clear();
    return yvex::err(os_error(code, path_));
  }
  buffer_.clear();
  return {};
}

yvex::Result<void, yvex::Error> WavFileWriter::write_floats(std::span<const float> samples) {
  if (fd_ < 0) return yvex::err(yvex::Error("wav closed"));
  const std::uint64_t bytes = std::uint64_t{samples.size()} * 2;
  // Checked before any sample is taken, so a refused call leaves the file as it was.
  if (data_bytes_ + bytes > kWavMaxData) {
    return yvex::err(yvex::Error(fmt::format("{}: the audio track would pass the 4 GiB a WAV file can hold", path_.string())));
  }
  for (const float s : samples) {
    const auto v = static_cast<std::uint16_t>(pcm16_sample(s));
    buffer_.push_back(static_cast<std::uint8_t>(v));
    buffer_.push_back(static_cast<std::uint8_t>(v >> 8));
    // Each sample adds two bytes, so the buffer is written out after every 4096 samples.
    if (buffer_.size() >= kWavBuffer) YVEX_CHECK(flush());
  }
  data_bytes_ += bytes;
  return {};
}

yvex::Result<void, yvex::Error> WavFileWriter::finalize() {
  // Makes a second call harmless, including the destructor's after an explicit finalize.
  if (fd_ < 0) return {};
  auto flushed = flush();
  if (!flushed.ok()) {
    close_fd();
    return flushed;
  }
  const auto header = wav_header({WavSampleFormat::Int, 2, rate_, 16}, static_cast<std::uint32_t>(data_bytes_));
  int code = 0;
  // Only after the flush, because buffered samples belong at the current end of the file and the
  // header at its start.
  if (::lseek(fd_, 0, SEEK_SET) != 0) code = errno;
  if (code == 0) (void)write_all(fd_, header.data(), header.size(), code);
  // close can report a late write error, so its result counts unless an earlier error is already
  // held. fd_ is reset either way, so the descriptor is not closed twice.
  if (::close(fd_) != 0 && code == 0) code = errno;
  fd_ = -1;
  if (code != 0) return yvex::err(os_error(code, path_));
  return {};
}

}  // namespace yvex_audio
