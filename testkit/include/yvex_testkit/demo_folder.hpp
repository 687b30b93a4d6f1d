#pragma once
// A complete synthetic game folder for trying the program without the game: everything is
// made by code here (procedural pictures, blips, MIDI and a looping music track) and nothing
// comes from the real game. Deterministic: the same bytes on every run.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace yvex_testkit {

// The colour the demo's title art is painted in, for picture checks.
inline constexpr std::uint8_t kDemoTitleColour[3] = {40, 22, 92};

struct DemoTrack {
  std::string name;  // as lyrix.fmt names it
  std::uint32_t offset = 0, loop_start = 0, loop_end = 0;  // bytes in lyrix.dat
};
inline constexpr std::uint32_t kDemoMusicRate = 44100;
inline constexpr std::uint32_t kDemoMusicSeconds = 20;

// The folder's files: yvex.dat and lyrix.dat.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> demo_folder_files();
// Writes them into `folder` (created when missing); false on a write error.
bool write_demo_folder(const std::string& folder);

}  // namespace yvex_testkit
