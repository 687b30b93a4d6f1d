#pragma once
// The demo folder's words and the files that carry them: the stages' names, every stage's
// dialogue (stage 5's closing with its two roads and the choice between them), the endings of
// every team with the two staff rolls and the pictures they show. The English pack takes the
// same texts under the keys the game's text references make.
#include <cstdint>
#include <string>
#include <vector>

#include "yvex_testkit/demo_pack.hpp"
#include "yvex_testkit/demo_sheets.hpp"

namespace yvex_testkit {

// The tune the endings start and the staff rolls keep.
inline constexpr const char* kDemoEndingTune = "bgm/yvex_02.mid";

// The stage-title banner's two lines, by the digits of the stage-title file ("1" .. "8", "4a",
// "4b"; 6 and 7 are the two final stages, 8 the Extra stage).
std::string demo_stage_title(const std::string& digits);
std::string demo_stage_subtitle(const std::string& digits);

// The dialogue file of a stage index (0..8), which every team's dialogue file of that stage
// holds: entry 0 before the boss, entry 1 after it; stage 5 closes with entries 1 to 3 (the lit
// road, the dark road, and the choice between them), the final stages end the game.
std::vector<std::uint8_t> demo_dialogue_file(std::uint64_t stage);
// The texts of the stages' dialogue files under their keys. Throws when two stages that share a
// dialogue file would give one key two texts.
DemoTexts demo_dialogue_texts(const std::vector<std::uint64_t>& stages);

// The ending files the game's flow reads: "end{team}{a,b,c}.end" for the four teams (a: the
// night ran out, b: the lit road cleared, c: the dark road cleared), the staff rolls
// "staff00.end" and "staff00b.end" that b and c chain to, and the endings' pictures.
DemoFiles demo_ending_files();
// The text lines of those scripts under their keys ("end/<file>/<line>").
DemoTexts demo_ending_texts();
// The unlock notices the title shows once: "info00.jpg" the Extra stage, "info01.jpg" the single
// characters, "info02.jpg" spell practice.
DemoFiles demo_notice_files(const Typeface& face);
// The file names of the endings' pictures, for checks.
std::vector<std::string> demo_ending_pictures();

}  // namespace yvex_testkit
