#pragma once
// The demo folder's English presentation pack. The built-in texts of the program name their
// keys (the real game's words come from its files or from a translation), so the demo brings
// its words the way a player's translation does: a pack in the game folder's "packs", which a
// session with the English screen language mounts.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "yvex_testkit/demo_sheets.hpp"

namespace yvex_testkit {

// The pack's folder, relative to the demo folder.
inline constexpr const char* kDemoPackFolder = "packs/yvex-demo-en";
// The pack's font: a monospaced face, so that the records' statistics read as a table.
inline constexpr const char* kDemoMonoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// The twelve shot types' names (four teams, then their eight members): the one set of names
// the demo's select screen, its pack and the program's own labels share.
inline constexpr const char* kDemoTeams[12] = {"Talvi & Oresse", "Kelda & Nuvi", "Ilvane & Dovra", "Tesk & Brimma",
                                               "Talvi",          "Oresse",       "Kelda",          "Nuvi",
                                               "Ilvane",         "Dovra",        "Tesk",           "Brimma"};

// The card that each stage's boss declares (its record and its texts' keys), by stage index:
// each in the range of cards that the stage's spell-practice list shows. Played on Hard in
// practice, as their class is, but the Extra stage's, which is of the Extra class; the stage
// 6B and Extra cards are among those whose practice shows the stage's own boss (face_st07sp,
// face_st08sp).
inline constexpr std::array<std::int16_t, 9> kDemoCards{0, 15, 34, 56, 79, 102, 121, 153, 194};
// Stage 1's card.
inline constexpr int kDemoCard = kDemoCards[0];
// The last group's cards, from the first up to the end: no boss declares them, and each is
// practised once unlocked, from its start stage's practice script or from files of its own,
// under a name of its own.
inline constexpr std::int16_t kDemoLastCardFirst = 205, kDemoLastCardEnd = 222;

using DemoTexts = std::vector<std::pair<std::string, std::string>>;

// An English text for every key of the built-in table, in table order.
DemoTexts demo_builtin_texts();
// The pack's files (names relative to the demo folder): pack.toml, the built-in table and
// `game_texts` (the texts of the demo's own files under their keys) as JSON tables, the font
// (the bytes of kDemoMonoFontPath) and a note. Throws when the font cannot be read.
DemoFiles demo_pack_files(const DemoTexts& game_texts);

}  // namespace yvex_testkit
