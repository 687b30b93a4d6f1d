// Writes the saves archive seeds: make_saves_seeds DIR (DIR/saves_archive/...): an archive as the
// export writes it, and archives with the faults the import refuses, laid out field by field.
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "seed_files.hpp"
#include "yvex_app/saves/saves_archive.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/save_files.hpp"
#include "yvex_testkit/score_writer.hpp"
#include "yvex_testkit/zip_writer.hpp"

namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Takes the length from the view, so no terminator is copied.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// The first seed comes from the application's own export; the rest are put together with the raw
// ZIP writer, which lets single header fields be set to values that do not match the data.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_saves_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "saves_archive";
  const Bytes score = tk::score_file(yvex_formats::new_score_data());
  const Bytes replay = tk::saves_replay();
  const std::vector<yvex::SavesEntry> entries = {
      {"score.dat", score}, {"yvex.cfg", Bytes(20, 3)}, {"replay/yvx_ud01.rpy", replay},
      {"port.cfg", text("language = ja\nvolume_master = 70\n")}};
  // The time is passed in as a constant, so the seed does not depend on the clock.
  write_seed(dir, "exported", yvex::write_saves_zip(entries, {2024, 3, 9, 7, 5, 41}).value());

  // Comes first in every raw archive below, so that a reader finds a manifest before it meets the
  // odd entry.
  const auto manifest = tk::raw_stored_entry("manifest.json", text(R"({"format":1})"));
  auto lying = tk::raw_deflated_entry("yvex.cfg", Bytes(5000, 'x'));
  // The data inflates to 5000 bytes while both size fields say 10. As the two fields agree with
  // each other, the mismatch shows only against the inflated data.
  lying.uncompressed_size = 10;
  lying.local_uncompressed_size = 10;
  auto encrypted = tk::raw_stored_entry("score.dat", score);
  // Bit 0 of the ZIP flags marks an entry as encrypted; the bytes themselves stay plain.
  encrypted.flags = 1;
  auto bzip2 = tk::raw_stored_entry("score.dat", score);
  // Method 12 is bzip2 in ZIP, but the data is still the stored score, so the method number alone
  // makes the difference.
  bzip2.method = 12;
  // A raw archive without a fault: the name ending in a slash is a folder entry with no data.
  write_seed(dir, "stored", tk::write_raw_zip(std::vector{manifest, tk::raw_stored_entry("replay/", {}),
                                                          tk::raw_stored_entry("replay/a.rpy", replay)}));
  write_seed(dir, "lying_size", tk::write_raw_zip(std::vector{manifest, lying}));
  write_seed(dir, "twice", tk::write_raw_zip(std::vector{manifest, tk::raw_stored_entry("score.dat", score),
                                                         tk::raw_stored_entry("score.dat", score)}));
  // The name is one the export also uses, so only the entry itself tells that it is a link.
  write_seed(dir, "link", tk::write_raw_zip(std::vector{manifest, tk::raw_link_entry("score.dat", "/etc/passwd")}));
  write_seed(dir, "encrypted", tk::write_raw_zip(std::vector{manifest, encrypted}));
  write_seed(dir, "bzip2", tk::write_raw_zip(std::vector{manifest, bzip2}));
  // The end record claims 2^40 entries where there is one, so memory reserved by the claimed count
  // would be huge. The ull suffix is needed because a 32-bit integer cannot be shifted by 40.
  write_seed(dir, "zip64_count", tk::write_raw_zip(std::vector{manifest}, {.zip64_entry_count = 1ull << 40}));
  // One name climbs out of its folder with "..", the other is not valid UTF-8.
  write_seed(dir, "bad_names", tk::write_raw_zip(std::vector{manifest, tk::raw_stored_entry("replay/../x.rpy", replay),
                                                             tk::raw_stored_entry("\xff\xfe", {})}));
  return 0;
}
