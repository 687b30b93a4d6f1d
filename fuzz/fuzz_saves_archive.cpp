// Saves archives the user picks for an import: any bytes must give the archive or an error text,
// within the import's limits. The input also goes in as the data of each entry an archive may
// hold, so that the manifest, port.cfg, score-file and replay checks are reached past the ZIP layer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_common.hpp"
#include "yvex_app/saves/saves_archive.hpp"
#include "yvex_app/saves/saves_import.hpp"
#include "yvex_testkit/zip_writer.hpp"

namespace {

void read_archive(std::span<const std::uint8_t> bytes) {
  auto archive = yvex::read_saves_archive(bytes);
  if (!archive.ok()) return;
  // What passed must be within the limits.
  std::uint64_t total = 0;
  for (const auto& [name, data] : archive.value().replays) {
    if (!yvex::is_replay_name(name) || data.size() > yvex::kMaxReplayEntryBytes) std::abort();
    total += data.size();
  }
  if (total > yvex::kMaxSavesUnpackedBytes) std::abort();
  if (archive.value().port_cfg) (void)yvex::import_settings_rows(*archive.value().port_cfg);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  read_archive(bytes);
  if (bytes.empty() || bytes.size() > (1u << 20)) return 0;
  static constexpr std::array<std::string_view, 5> kNames = {"manifest.json", "score.dat", "yvex.cfg", "port.cfg",
                                                             "replay/a.rpy"};
  const std::string_view name = kNames[bytes[0] % kNames.size()];
  std::vector<yvex_testkit::RawZipEntry> entries;
  if (name != "manifest.json") {
    const std::string_view manifest = R"({"format":1})";
    entries.push_back(yvex_testkit::raw_stored_entry(
        "manifest.json", std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size())));
  }
  entries.push_back(yvex_testkit::raw_stored_entry(name, bytes.subspan(1)));
  read_archive(yvex_testkit::write_raw_zip(entries));
  return 0;
}
