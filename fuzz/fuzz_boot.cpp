// Boots a World from the test kit's folder with outside bytes in place of the files the boot
// reads beside the game data: yvex.cfg and score.dat of the save folder, lyrix.dat and lyrix.pak.
// The input is split at 0xff 0x00 0xff separators, one piece per file (missing pieces: no file).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "yvex_core/game.hpp"
#include "yvex_testkit/world.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (i + 2 < size && data[i] == 0xff && data[i + 1] == 0 && data[i + 2] == 0xff) {
      pieces.emplace_back();
      i += 2;
      continue;
    }
    pieces.back().push_back(data[i]);
  }
  // The game folder is built once; each input gets fresh fakes and its own music files.
  static const auto folder = yvex_testkit::test_session({.music_archive = false}).folder;
  folder->remove("lyrix.dat");
  folder->remove("lyrix.pak");
  folder->reads.clear();
  yvex_testkit::TestSession session;
  session.folder = folder;
  if (pieces.size() > 0 && !pieces[0].empty()) session.host->files["yvex.cfg"] = pieces[0];
  if (pieces.size() > 1) session.host->files["score.dat"] = pieces[1];
  if (pieces.size() > 2) session.folder->put("lyrix.dat", pieces[2]);
  if (pieces.size() > 3) session.folder->put("lyrix.pak", pieces[3]);
  auto world = yvex_core::boot_world_now(session.request());
  if (world.ok()) {
    for (int i = 0; i < 3; ++i) (void)yvex_core::world_step(world.value());
    (void)yvex_core::save_from_clone(world.value());
  }
  return 0;
}
