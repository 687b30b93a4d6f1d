/*
 * Builds ZIP archives byte by byte in memory, writing header values exactly as the entries and
 * options give them, so an archive can contradict itself on purpose. The entry builders fill in
 * consistent sizes and CRC, which a caller may then change before write_raw_zip lays out the local
 * headers with their data, the central directory and the end records. raw_deflate compresses real
 * data through zlib. deflated_zeros and crc32_of_zeros instead describe a long run of zeros
 * without ever holding it in memory.
 */
#include "yvex_testkit/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "yvex/hash.hpp"

namespace yvex_testkit {
namespace {

// Little-endian, as ZIP stores its numbers: 0x1234 goes out as 34 12. Bits above the low 16 are
// dropped, so a longer value wraps silently. put32 and put64 are built on this.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// The result refers into `e`, so it is valid only as long as the entry is.
const std::vector<std::uint8_t>& header_name(const RawZipEntry& e, bool local) {
  return local && e.local_name ? *e.local_name : e.name;
}

// The fields from "version needed" to the name's length, which both headers share; `local`
// takes the local header's own values where they are set apart.
void put_shared_fields(std::vector<std::uint8_t>& out, const RawZipEntry& e, bool local) {
  put16(out, e.version_needed);
  put16(out, e.flags);
  put16(out, local ? e.local_method.value_or(e.method) : e.method);
  put16(out, e.dos_time);
  put16(out, e.dos_date);
  put32(out, local ? e.local_crc.value_or(e.crc) : e.crc);
  put32(out, local ? e.local_compressed_size.value_or(e.compressed_size) : e.compressed_size);
  put32(out, local ? e.local_uncompressed_size.value_or(e.uncompressed_size) : e.uncompressed_size);
  // Must measure the same name that write_raw_zip appends after the header, or a reader would lose
  // its place at the next record.
  put16(out, static_cast<std::uint32_t>(header_name(e, local).size()));
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Least significant bit first, as Deflate packs its fields.
class DeflateBits {
 public:
  void put(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put_bit((value >> i) & 1u);
  }
  // Huffman codes go most significant bit first.
  void put_code(std::uint32_t code, unsigned count) {
    for (unsigned i = count; i-- > 0;) put_bit((code >> i) & 1u);
  }
  // Pads the last partial byte with zero bits. It moves the buffer out, so the object is spent
  // afterwards.
  std::vector<std::uint8_t> finish() {
    if (used_ != 0) out_.push_back(current_);
    return std::move(out_);
  }

 private:
  // `bit` must be 0 or 1, since it is shifted into place unmasked; both callers mask it.
  void put_bit(std::uint32_t bit) {
    current_ |= static_cast<std::uint8_t>(bit << used_);
    if (++used_ == 8) {
      out_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::vector<std::uint8_t> out_;
  std::uint8_t current_ = 0;
  unsigned used_ = 0;
};

// The fixed Huffman code of a literal or length symbol.
void put_fixed_symbol(DeflateBits& bits, std::uint32_t symbol) {
  if (symbol < 144) bits.put_code(0x30 + symbol, 8);
  else if (symbol < 256) bits.put_code(0x190 + symbol - 144, 9);
  else if (symbol < 280) bits.put_code(symbol - 256, 7);
  else bits.put_code(0xC0 + symbol - 280, 8);
}

}  // namespace

RawZipEntry raw_stored_entry(std::string_view name, std::span<const std::uint8_t> data) {
  RawZipEntry e;
  e.name = bytes_of(name);
  e.stored.assign(data.begin(), data.end());
  // The CRC covers the uncompressed bytes, which is why raw_deflated_entry can keep it, along with
  // uncompressed_size, and replace only the method, data and compressed size.
  e.crc = yvex::crc32(data);
  e.compressed_size = e.uncompressed_size = static_cast<std::uint32_t>(data.size());
  return e;
}

RawZipEntry raw_deflated_entry(std::string_view name, std::span<const std::uint8_t> data) {
  RawZipEntry e = raw_stored_entry(name, data);
  e.method = 8;
  e.stored = raw_deflate(data);
  e.compressed_size = static_cast<std::uint32_t>(e.stored.size());
  return e;
}

RawZipEntry raw_link_entry(std::string_view name, std::string_view target) {
  RawZipEntry e = raw_stored_entry(name, bytes_of(target));
  // The high half holds the Unix file mode: a symbolic link with permissions 0777. The link's
  // target is the entry's data.
  e.external_attributes = 0120777u << 16;
  return e;
}

std::vector<std::uint8_t> write_raw_zip(std::span<const RawZipEntry> entries, const RawZipOptions& options) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint32_t> offsets;
  for (const RawZipEntry& e : entries) {
    // Taken before the signature is written, because the central directory must point at the start
    // of the local header.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    put32(out, 0x04034b50);
    put_shared_fields(out, e, true);
    put16(out, 0);  // extra
    const std::vector<std::uint8_t>& name = header_name(e, true);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), e.stored.begin(), e.stored.end());
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawZipEntry& e = entries[i];
    put32(out, 0x02014b50);
    put16(out, e.made_by);
    put_shared_fields(out, e, false);
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, e.external_attributes);
    put32(out, offsets[i]);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  const auto directory_size = static_cast<std::uint32_t>(out.size() - directory);
  if (options.zip64_entry_count) {
    // The locator written after this record points back to its first byte, so the offset is taken
    // before anything is appended.
    const auto record = static_cast<std::uint64_t>(out.size());
    put32(out, 0x06064b50);
    // The record's size without its signature and this size field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put64(out, 44);
    put16(out, (3u << 8) | 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    // Both counts come from the option, not from `entries`, so they may disagree with the
    // directory above.
    put64(out, *options.zip64_entry_count);
    put64(out, *options.zip64_entry_count);
    put64(out, directory_size);
    put64(out, directory);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record);
    put32(out, 1);
  }
  // A ZIP64 count wins over end_entry_count: all ones here, and in the size and offset below, send
  // the reader to the ZIP64 record.
  const std::uint16_t count = options.zip64_entry_count ? 0xffff
                              : options.end_entry_count ? *options.end_entry_count
                                                        : static_cast<std::uint16_t>(entries.size());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, options.zip64_entry_count ? 0xffffffffu : directory_size);
  put32(out, options.zip64_entry_count ? 0xffffffffu : directory);
  put16(out, 0);
  return out;
}

std::vector<std::uint8_t> raw_deflate(std::span<const std::uint8_t> data, int level) {
  z_stream z{};
  // Negative window bits ask zlib for raw Deflate with no zlib header or trailer, the form a ZIP
  // entry holds.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // Room for the worst case, so that the single Z_FINISH call below can complete the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Released before rc is checked, so the throw does not leak zlib's state.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Writes one block of fixed Huffman codes. For size 261: a literal zero, a match of 258, then two
// literals. Size 0 gives just the block header and end code, the bytes 03 00.
std::vector<std::uint8_t> deflated_zeros(std::uint64_t size) {
  DeflateBits bits;
  bits.put(1, 1);  // final block
  bits.put(1, 2);  // fixed Huffman codes
  if (size > 0) {
    // A match at distance 1 copies the byte before it, so one zero has to stand first as a
    // literal.
    put_fixed_symbol(bits, 0);
    std::uint64_t left = size - 1;
    while (left > 0) {
      // A match of 3..258 bytes at distance 1 repeats the zero; a lone byte left is a literal.
      if (left < 3) {
        put_fixed_symbol(bits, 0);
        --left;
        continue;
      }
      const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 258));
      if (length == 258) {
        put_fixed_symbol(bits, 285);
      } else {
        // Length codes 257..284 with their extra bits.
        static constexpr std::uint16_t kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,
                                                  27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
        static constexpr std::uint8_t kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
        // Finds the largest base not above the length. Length 20 stops at index 12 (base 19):
        // symbol 269, then 20 - 19 = 1 in two extra bits. The search ends at index 0 at the
        // latest, as length is at least 3 here.
        std::size_t code = 27;
        while (kBase[code] > length) --code;
        put_fixed_symbol(bits, static_cast<std::uint32_t>(257 + code));
        bits.put(length - kBase[code], kExtra[code]);
      }
      bits.put_code(0, 5);  // distance code 0: distance 1
      left -= length;
    }
  }
  put_fixed_symbol(bits, 256);  // end of block
  return bits.finish();
}

std::uint32_t crc32_of_zeros(std::uint64_t size) {
  static const std::vector<std::uint8_t> block(1u << 20, 0);
  std::uint32_t crc = 0;
  while (size > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, block.size()));
    crc = yvex::crc32(std::span(block).first(n), crc);
    size -= n;
  }
  return crc;
}

}  // namespace yvex_testkit
