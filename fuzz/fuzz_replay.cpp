// Replays from the save folder, the game data or an import: any bytes must give a
// ReplayRecord or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "yvex_formats/replay.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/score_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string version = yvex_testkit::version_file();
  const std::span<const std::uint8_t> bytes(data, size);
  (void)yvex_formats::read_replay(bytes, version);
  // The input taken as a plain image too, so that the stage walk is reached past the
  // checksum. Its first byte picks the seed.
  if (!bytes.empty()) {
    const auto file = yvex_testkit::replay_file_from_image(bytes.subspan(1), bytes[0], 0, {});
    (void)yvex_formats::read_replay(file, std::nullopt);
  }
  return 0;
}
