#pragma once
// Little-endian byte access for the format readers: a bounds-checked cursor whose reads
// fail as values, and fixed-offset accessors for records whose size was checked first.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_formats {

// A read that did not fit; `at` is the position where it began.
struct ReadError {
  enum class Kind : std::uint8_t { Truncated };
  Kind kind = Kind::Truncated;
  std::uint64_t at = 0;

  static ReadError truncated(std::uint64_t at) { return ReadError{Kind::Truncated, at}; }
  std::string display() const;
  bool operator==(const ReadError&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

class ByteReader {
 public:
  template <class T>
  using R = yvex::Result<T, ReadError>;

  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t pos() const { return pos_; }
  std::uint64_t len() const { return bytes_.size(); }
  std::uint64_t remaining() const { return bytes_.size() - pos_; }

  R<std::uint8_t> read_u8() { return read_le<std::uint8_t>(); }
  R<std::uint16_t> read_u16() { return read_le<std::uint16_t>(); }
  R<std::uint32_t> read_u32() { return read_le<std::uint32_t>(); }
  R<std::uint64_t> read_u64() { return read_le<std::uint64_t>(); }
  R<float> read_f32() {
    auto v = read_le<std::uint32_t>();
    if (!v.ok()) return yvex::err(v.error());
    return std::bit_cast<float>(v.value());
  }
  R<std::span<const std::uint8_t>> read_bytes(std::uint64_t n) {
    if (!fits(n)) return yvex::err(ReadError::truncated(pos_));
    auto out = bytes_.subspan(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
    pos_ += n;
    return out;
  }
  // The floats are read one by one: a failure reports the first that did not fit.
  R<Vec3> read_vec3() {
    Vec3 v;
    for (float* f : {&v.x, &v.y, &v.z}) {
      auto r = read_f32();
      if (!r.ok()) return yvex::err(r.error());
      *f = r.value();
    }
    return v;
  }

 private:
  bool fits(std::uint64_t width) const {
    // pos_ never exceeds the length, so this cannot wrap.
    return width <= bytes_.size() - pos_;
  }
  template <class T>
  R<T> read_le() {
    if (!fits(sizeof(T))) return yvex::err(ReadError::truncated(pos_));
    T v = 0;
    const std::uint8_t* p = bytes_.data() + pos_;
    for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (static_cast<T>(p[i]) << (8 * i)));
    pos_ += sizeof(T);
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

// Fixed-offset accessors. An offset whose bytes are not all inside the record is a
// broken invariant of the caller and ends the program.
std::uint16_t u16_at(std::span<const std::uint8_t> record, std::size_t off);
std::uint32_t u32_at(std::span<const std::uint8_t> record, std::size_t off);
float f32_at(std::span<const std::uint8_t> record, std::size_t off);
void put_u32_at(std::span<std::uint8_t> record, std::size_t off, std::uint32_t value);

}  // namespace yvex_formats
