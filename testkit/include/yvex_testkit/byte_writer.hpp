/*
 * Integers and float bit patterns are appended through one shift loop, so the bytes come out the
 * same on any host. A 32-bit field not yet known can be written as a placeholder at size() and
 * overwritten later.
 */
#pragma once
// A growing little-endian byte buffer for building fixtures.
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace yvex_testkit {

// Appends a big-endian word (PNG and MIDI chunks).
inline void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Highest byte first: 0x01020304 is appended as 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

class ByteWriter {
 public:
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const& { return bytes_; }
  // Chosen for an expiring writer: std::move(w).bytes() hands the buffer over without copying it.
  std::vector<std::uint8_t> bytes() && { return std::move(bytes_); }

  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u16(std::uint16_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void append(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void append(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  void zeros(std::size_t n) { bytes_.resize(bytes_.size() + n, 0); }
  // `n` is the total size wanted: with 10 bytes held, pad_to(16) adds 6 zeros; a longer buffer is
  // never cut.
  void pad_to(std::size_t n) {
    if (bytes_.size() < n) bytes_.resize(n, 0);
  }
  // Overwrites 4 bytes already written.
  void put_u32(std::size_t at, std::uint32_t v);

 private:
  // Lowest byte first: le(0x1234, 2) appends 34 12.
  void le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

inline void poke_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v);
inline void ByteWriter::put_u32(std::size_t at, std::uint32_t v) { poke_u32(bytes_, at, v); }

// Overwrites 4 bytes of a finished fixture, to break it in one place.
inline void poke_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  // Needs at + 4 <= bytes.size(), as indexing does not grow the vector.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace yvex_testkit
