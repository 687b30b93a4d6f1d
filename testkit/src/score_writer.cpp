/*
 * Builds score data at several levels: single chunks, a chunk stream, the encoded file and the
 * plain image behind it. To change a plain image, edit it first, then recompute the checksum, then
 * seal it, because the sum covers the edited bytes.
 */
#include "yvex_testkit/score_writer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_testkit {

namespace fmts = yvex_formats;

std::vector<std::uint8_t> score_file(const fmts::ScoreData& data, std::uint8_t salt1, std::uint8_t salt6) {
  return fmts::encode_score_stream(fmts::score_chunk_stream(data), salt1, salt6);
}

std::vector<std::uint8_t> score_chunk(std::string_view kind, std::uint8_t version, std::uint16_t size,
                                      std::uint8_t marker) {
  // The buffer holds at least the 12 header bytes, while the size fields keep the requested value.
  // Size 5 thus gives 12 bytes that declare 5.
  std::vector<std::uint8_t> c(std::max<std::size_t>(size, 12), 0);
  std::copy_n(kind.begin(), std::min<std::size_t>(kind.size(), 4), c.begin());
  // The same size goes to both fields, low byte first: 300 is stored as 0x2c, 0x01.
  for (std::size_t off : {4u, 6u}) {
    c[off] = static_cast<std::uint8_t>(size);
    c[off + 1] = static_cast<std::uint8_t>(size >> 8);
  }
  c[8] = version;
  c[9] = marker;
  return c;
}

std::vector<std::uint8_t> score_stream(std::span<const std::vector<std::uint8_t>> chunks, bool zoke) {
  std::vector<std::uint8_t> out = zoke ? score_chunk("ZOKE", 1, 12) : std::vector<std::uint8_t>{};
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

std::vector<std::uint8_t> plain_score_image(std::span<const std::uint8_t> stream) {
  return fmts::unseal_score_image(fmts::encode_score_stream(stream, 0x11, 0x66));
}

std::vector<std::uint8_t> with_score_checksum(std::vector<std::uint8_t> plain) {
  std::uint16_t sum = 0;
  // Starts after the checksum's own bytes, so its old value has no effect. The sum wraps at 16
  // bits: 0xffff plus 2 gives 1. The image must hold at least four bytes.
  for (std::size_t i = 4; i < plain.size(); ++i) sum = static_cast<std::uint16_t>(sum + plain[i]);
  plain[2] = static_cast<std::uint8_t>(sum);
  plain[3] = static_cast<std::uint8_t>(sum >> 8);
  return plain;
}

std::vector<std::uint8_t> seal_score(std::vector<std::uint8_t> plain) {
  return fmts::seal_score_image(std::move(plain));
}

std::string version_line(std::string_view text, std::uint32_t exe_size, std::uint32_t exe_sum) {
  return fmt::format("{} {} {}\n", text, exe_size, exe_sum);
}

}  // namespace yvex_testkit
