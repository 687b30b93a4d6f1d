#pragma once
// A complete synthetic game folder for trying the program without the game: a small game made
// by code here (procedural pictures and sprites, text drawn with a free typeface, blips, tunes as
// streamed loops and as MIDI) on the stages of the synthetic game; nothing comes from the real
// game. Deterministic: the same bytes on every run with the same font file.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "yvex_testkit/demo_art.hpp"

namespace yvex_testkit {

// The colour the demo's title and logo pictures are painted in, for picture checks.
inline constexpr std::uint8_t kDemoTitleColour[3] = {40, 22, 92};

// The note the tool leaves in the folders it writes; only such a folder is written again.
inline constexpr const char* kDemoMarkerName = "yvex-demo.txt";

inline constexpr std::uint32_t kDemoMusicRate = 44100;
inline constexpr std::uint32_t kDemoMusicSeconds = 12;

// The folder's files: yvex.dat, lyrix.dat and the note. Throws when a sheet outgrows its texture.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> demo_folder_files(const Typeface& face);
// Why `folder` may not take the demo (empty: it may): it exists and is not a folder, it is not
// empty and holds no note of this tool, or it or the folder it would be made in cannot be written.
std::string demo_folder_refusal(const std::string& folder);
// Writes the folder (created when missing); the error text, empty on success. A refused folder
// is left as it was.
std::string write_demo_folder_or_error(const std::string& folder);
bool write_demo_folder(const std::string& folder);

}  // namespace yvex_testkit
