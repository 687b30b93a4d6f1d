// Replays from the save folder, the game data or an import: any bytes must give a
// ReplayRecord or an error, and the list reader must agree with the full reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "yvex_formats/replay.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace {

void read_both(std::span<const std::uint8_t> file, std::optional<std::string_view> version) {
  const auto record = yvex_formats::read_replay(file, version);
  const auto summary = yvex_formats::read_replay_summary(file, version);
  if (record.ok() != summary.ok()) std::abort();
  if (record.ok() ? !(summary.value() == yvex_formats::replay_summary(record.value()))
                  : !(summary.error() == record.error())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> file = yvex_testkit::version_file();
  static const std::string version(file.begin(), file.end());
  const std::span<const std::uint8_t> bytes(data, size);
  read_both(bytes, version);
  // The input taken as a plain image too, so that the stage walk is reached past the
  // checksum. Its first byte picks the seed.
  if (!bytes.empty()) {
    const auto file = yvex_testkit::replay_file_from_image(bytes.subspan(1), bytes[0], 0, {});
    read_both(file, std::nullopt);
  }
  return 0;
}
