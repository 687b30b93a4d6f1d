/*
 * Builds the demo's English text pack in memory as a list of paths and bytes. Built-in text ids
 * come from yvex_out, are turned into English by one switch, and become the built-in JSON table;
 * the caller's game texts become a second table beside it. The manifest, a font read from disk and
 * a readme complete the pack. Nothing is written here, and a missing text or font throws before a
 * pack is returned.
 */
#include "yvex_testkit/demo_pack.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <yvex_out/builtin.hpp>

#include "yvex_testkit/presentation_pack.hpp"

namespace yvex_testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Position is meaning: the id's second byte indexes this table, and the entries run in the order
// of kTop in title_sheet, so a reordering there has to be matched here.
constexpr std::array<const char*, 9> kTopMenu{"Start a new game from the first stage",
                                              "Play the stage beyond the last one",
                                              "Face one spell card again",
                                              "Play one stage for practice",
                                              "Watch a saved replay",
                                              "See the high scores, spell cards and statistics",
                                              "Listen to the demo's tunes",
                                              "Change lives, music, sound and keys",
                                              "Leave the demo"};
constexpr std::array<const char*, 10> kOptions{"Lives",     "Colours",   "Music", "Music volume", "Sound volume",
                                               "Window",    "Slow mode", "Reset", "Key config",   "Quit"};
constexpr std::array<const char*, 12> kKeys{"Shot", "Bomb",  "Focus", "Skip",  "Pause",      "Up",
                                            "Down", "Left",  "Right", "Shot focus", "Reset", "Quit"};
// Eight strings give sixteen names, since kind 3 can put "Last Word" in front of one.
constexpr std::array<const char*, 8> kBombs{"Lantern Sign \"Dusk Flare\"",   "Ember Sign \"Hollow Glow\"",
                                            "Frost Sign \"Night Veil\"",     "Gale Sign \"Willow Wind\"",
                                            "Star Sign \"Falling Lights\"",  "Moon Sign \"Silver Tide\"",
                                            "Thorn Sign \"Briar Ring\"",     "Bell Sign \"Evening Chime\""};
constexpr std::array<const char*, 7> kMusicNotice{"This tune has not played in a game yet.",
                                                  "Play on until you hear it there,",
                                                  "and its notes will show here.",
                                                  "",
                                                  "You may still play it now:",
                                                  "press Z or Enter.",
                                                  ""};
constexpr std::array<const char*, 6> kDifficulties{"Easy", "Normal", "Hard", "Extreme", "Extra", "Spell"};

// The statistics page's table: the row's label, then one column per difficulty and the total.
constexpr const char* kStatsRow = "%-15s%7d%7d%7d%7d%7d%7d";
// The widths repeat kStatsRow's, 15 + 6 * 7 = 57 columns, so headings stand over their figures.
// "Extrm" is cut short because "Extreme" would fill its 7 columns and touch "Hard".
std::string stats_header() {
  return fmt::format("{:<15}{:>7}{:>7}{:>7}{:>7}{:>7}{:>7}", "Plays", "Easy", "Normal", "Hard", "Extrm", "Extra", "Total");
}

std::string shot_name(std::uint32_t a) { return a < 12 ? kDemoTeams[a] : "All"; }

// Some results are printf-style templates returned with their placeholders unfilled, so the number
// and order of the % fields must survive a rewording.
std::string builtin_english(std::uint32_t id) {
  // An id packs the kind in its low byte, then a, then b; the top byte is ignored. 0x010203 gives
  // kind 3, a 2, b 1: "Last Word Frost Sign "Night Veil"". The tables are read with at(), so an
  // index past the end throws std::out_of_range.
  const std::uint32_t kind = id & 0xff, a = (id >> 8) & 0xff, b = (id >> 16) & 0xff;
  switch (kind) {
    case 0: return kTopMenu.at(a);
    case 1: return kOptions.at(a);
    case 2: return kKeys.at(a);
    case 3: return (b & 1) ? fmt::format("Last Word {}", kBombs.at(a)) : kBombs.at(a);
    case 4: return "Bomb dissolved";
    case 5: return "Resurrection";
    case 6: return "? ? ? ? ? ? ? ?";
    case 7: return "No hint yet";
    case 8: return "Not yet met";
    case 9: return kMusicNotice.at(a);
    case 10: return "Spell practice";
    case 11: return "Captured / tried";
    case 12: return "Choose a spell card";
    case 13: return "Choose the card to face";
    case 14: return "%s %s";  // the number's "No." stands in the list above
    case 15: return "%s  %s %s";
    case 16: return "Last";
    case 17: return kDifficulties.at(a);
    case 18: return "With %s";
    case 19: return "No comment yet";
    case 20: return shot_name(a);
    // Values of a from 12 up give "All".
    case 21: return b == 0 ? "Keep moving and watch the gaps" : "Focus to slip between the rings";
    case 22: return "Captured %d of %d";
    // "%.2d" pads with zeros: 1, 5 and 9 print as 1:05:09.
    case 23: return "Total running time  %d:%.2d:%.2d";
    case 24: return "Total play time     %d:%.2d:%.2d";
    case 25: return stats_header();
    case 26: return kStatsRow;
    case 27: return "Clears";
    case 28: return "Continues";
    case 29: return "Practice plays";
    default: throw std::logic_error(fmt::format("no English text for built-in id {:#x}", id));
  }
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

DemoTexts demo_builtin_texts() {
  DemoTexts out;
  // An id of a kind the switch does not know throws here, so a new kind needs its English text
  // before a pack can be built.
  for (const std::uint32_t id : yvex_out::builtin_ids()) out.emplace_back("builtin/" + yvex_out::builtin_ui_key(id), builtin_english(id));
  return out;
}

DemoFiles demo_pack_files(const DemoTexts& game_texts) {
  const std::string root = kDemoPackFolder;
  // The font path named in this manifest must stay equal to the font's path in the returned list.
  const std::string toml = pack_toml_text("yvex-demo-en", "en",
                                          "title = \"The yvex demo in English\"\n"
                                          "source = \"written by yvex-demo-folder\"\n"
                                          "[fonts]\ntext = \"fonts/mono.ttf\"\n");
  std::ifstream in(kDemoMonoFontPath, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read the stream's buffer directly and leave its state flags alone; a failed open
  // has already set the fail flag.
  if (!in.good() && !in.eof()) font.clear();
  // An absent font and an empty one both end here.
  if (font.empty()) throw std::runtime_error(std::string(kDemoMonoFontPath) + " cannot be read (install fonts-dejavu-core)");
  const std::string note =
      "The English texts of the yvex demo, written by yvex-demo-folder.\n"
      "fonts/mono.ttf is DejaVu Sans Mono Bold (fonts-dejavu-core), under the licence of the DejaVu fonts.\n";
  return {{root + "/pack.toml", bytes_of(toml)},
          {root + "/text/builtin.json", bytes_of(text_table_json(demo_builtin_texts()))},
          {root + "/text/demo.json", bytes_of(text_table_json(game_texts))},
          {root + "/fonts/mono.ttf", std::move(font)},
          {root + "/readme.txt", bytes_of(note)}};
}

}  // namespace yvex_testkit
