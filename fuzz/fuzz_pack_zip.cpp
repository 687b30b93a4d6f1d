// A pack ZIP is outside input: any bytes as a file of the packs folder, read by the mount's
// reader (within small limits) and by the description reader.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_common.hpp"
#include "yvex_app/packs/format.hpp"
#include "yvex_app/packs/mount.hpp"

namespace {

// The input's file, in a private folder of the run's own that goes when the run ends.
struct PackZipFile {
  std::filesystem::path folder, path;
  PackZipFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yvex-fuzz-pack-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
    path = folder / "pack.zip";
  }
  ~PackZipFile() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silence_logs();
  static const PackZipFile file;
  if (file.folder.empty()) return 0;
  const std::filesystem::path& path = file.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto files = yvex::read_pack_files(path, yvex::PackLimits{256, 1u << 20});
  if (files.ok()) {
    std::uint64_t total = 0;
    for (const auto& item : files.value().items) total += item.bytes.size();
    if (files.value().items.size() > 256 || total > (1u << 20)) __builtin_trap();
    (void)yvex::parse_pack_toml(std::move(files.value().items), "fuzz");
  }
  (void)yvex::read_pack_toml(path);
  return 0;
}
