// Score files from a save folder or a pack: any bytes must give a ScoreData or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/score_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> file = yvex_testkit::version_file();
  static const std::string version(file.begin(), file.end());
  const std::span<const std::uint8_t> bytes(data, size);
  // Both the raw bytes and the same bytes sealed as a plain image, so that the fuzzer
  // reaches the chunk walk without having to forge the checksum.
  (void)yvex_formats::read_score_file(bytes, version);
  std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
  if (plain.size() >= yvex_formats::kScoreHeaderSize) {
    plain[4] = 1;
    plain[5] = 0;
    plain[8] = 28;
    plain[9] = plain[10] = plain[11] = 0;
    const auto file = yvex_testkit::seal_score(yvex_testkit::with_score_checksum(plain));
    (void)yvex_formats::read_score_file(file, std::nullopt);
    (void)yvex_formats::read_score_file(file, version);
  }
  // And as a chunk stream, sealed the way the game writes it.
  const auto written = yvex_formats::encode_score_stream(bytes, 0, 0);
  (void)yvex_formats::read_score_file(written, version);
  return 0;
}
