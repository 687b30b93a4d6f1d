#include "yvex_testkit/demo_story.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include <yvex_core/msg.hpp>
#include <yvex_out/textref.hpp>

#include "yvex_testkit/end_writer.hpp"
#include "yvex_testkit/msg_writer.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/synthetic_game.hpp"

namespace yvex_testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- dialogue ----

// Who speaks a line (0 the player, 2 the boss).
struct Line {
  std::uint8_t who;
  std::string text;
};

// How an entry ends: the fight starts, the stage is cleared (the final stages end the game
// there), or the player chooses between the two roads.
enum class Close { Fight, Clear, Choice };

struct Entry {
  std::vector<Line> lines;
  Close close;
};

// How long stage 5's choice of road waits for an answer before it takes the one marked.
constexpr std::uint32_t kChoiceFrames = 900;

// When a beaten boss's closing lines ask for the stage's clear: the time of that request in the
// entry, which the entry's clock reaches only once the script stands at it (every earlier
// instruction is at time 0), so no key but skip brings it sooner. The card's result banners
// ("Spell Card Bonus!", "Spell Bonus Failed") start about when the entry does and slide for up
// to 280 frames; the clear comes after them, so they do not stand over the tally's heading,
// which stays on the screen until the player goes on.
constexpr std::uint16_t kClearAt = 420;

// How long a final stage's "All Clear!" tally stays up before its end request ends the game,
// counted in the same way from the clear.
constexpr std::uint16_t kFinalTallyFrames = 300;

// The two stage-4 stages share a dialogue file between teams (one team's file of stage 4A is
// another's of 4B), so both name the stage alike.
std::string place(std::uint64_t stage) {
  static constexpr std::array<const char*, 9> kPlaces{"stage 1", "stage 2", "stage 3", "stage 4",     "stage 4",
                                                      "stage 5", "stage 6", "stage 6", "the far edge"};
  return kPlaces.at(stage % 9);
}

std::vector<Entry> dialogue(std::uint64_t stage) {
  const std::string where = place(stage);
  Entry before{{{0, "Who keeps the lanterns of " + where + "?"},
                {2, "I do. Nobody passes the hollow at dusk."},
                {0, "Then I will pass at night."},
                {2, "Brave words. Show me your wings!"}},
               Close::Fight};
  Entry after{{{2, "The lanterns go out... you win this time."}, {0, "The road is open again."}}, Close::Clear};
  switch (stage) {
    case kSyntheticRouteStage:
      return {before,
              {{{2, "Go, then. The lit road is yours."}, {0, "On to the keeper's hall, then!"}}, Close::Clear},
              {{{2, "Go, then. The dark road is open."}, {0, "Down to the hollow's heart!"}}, Close::Clear},
              {{{2, "Two roads leave here. Which one?"},
                {0, "The lit road, to the keeper's hall"},
                {0, "The dark road, to the hollow's heart"},
                {2, "Two roads leave here. Which one?"}},
               Close::Choice}};
    case 6:
      return {{{{0, "So this is the keeper's hall."},
                {2, "Every lantern here is mine to keep."},
                {0, "Then put them out and let morning in."},
                {2, "Only if your light outshines them all!"}},
               Close::Fight},
              {{{2, "The last lantern dims. Morning comes."}, {0, "Sleep well, Lantern Keeper."}}, Close::Clear}};
    case 7:
      return {{{{0, "No lantern burns down here."},
                {2, "This is where the night begins."},
                {0, "Then this is where it ends."},
                {2, "Come, then. Let the dark decide!"}},
               Close::Fight},
              {{{2, "The night lets go of the hollow."}, {0, "And the sun comes up from its heart."}}, Close::Clear}};
    default: return {before, after};
  }
}

Bytes say(const Line& l) { return msg_text_insn(0, 3, l.text, {l.who, 0, 0, 0}); }

Bytes le32(std::uint8_t op, std::uint32_t v) {
  return msg_insn(0, op, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                          static_cast<std::uint8_t>(v >> 24)});
}

Bytes wait(std::uint32_t frames) { return le32(4, frames); }

Bytes entry_body(const Entry& e, std::uint64_t stage) {
  std::vector<Bytes> out;
  switch (e.close) {
    case Close::Fight:
      // The player's portrait comes first, the boss's after the player's first line, on the
      // portraits' script 2 (script 0 is the cut-in, which leaves by itself).
      out.push_back(msg_insn(0, 1, {0, 0, 2, 0}));
      for (std::size_t n = 0; n < e.lines.size(); ++n) {
        out.push_back(say(e.lines[n]));
        out.push_back(wait(90));
        if (n == 0) out.push_back(msg_insn(0, 1, {2, 0, 2, 0}));
      }
      out.push_back(msg_insn(0, 0));
      break;
    case Close::Clear:
      for (std::size_t n = 0; n < e.lines.size(); ++n) {
        out.push_back(say(e.lines[n]));
        out.push_back(wait(n + 1 < e.lines.size() ? 90 : 60));
      }
      out.push_back(msg_insn(kClearAt, 9));
      out.push_back(wait(30));
      // A final stage ends its game from the dialogue: the end request holds the script where
      // the other stages' tally asks for the next stage, once its tally has been read.
      out.push_back(stage >= 6 ? msg_insn(kClearAt + kFinalTallyFrames, 11) : msg_insn(0, 0));
      break;
    case Close::Choice:
      // The question alone, then the two answers in the line boxes that the choice lights (0
      // and 1), with the question above them in the third box: only a page's third line
      // reaches it, so the page is the answers first and the question again.
      out.push_back(say(e.lines[0]));
      out.push_back(wait(90));
      for (std::size_t n = 1; n < e.lines.size(); ++n) out.push_back(msg_text_insn(0, 16, e.lines[n].text, {}));
      // The answer chosen with up and down picks the road and starts its entry (1 or 2).
      out.push_back(le32(21, kChoiceFrames));
      out.push_back(msg_insn(0, 22));
      break;
  }
  return msg_body(out);
}

// ---- stage titles ----

struct StageName {
  const char* digits;
  const char* title;
  const char* subtitle;
};

constexpr std::array<StageName, 9> kStageNames{{{"1", "Stage 1", "Dusk over the hollow"},
                                                 {"2", "Stage 2", "The willow ford"},
                                                 {"3", "Stage 3", "The mill at nightfall"},
                                                 {"4a", "Stage 4A", "The bell tower"},
                                                 {"4b", "Stage 4B", "The sunken garden"},
                                                 {"5", "Stage 5", "The crossroads of lights"},
                                                 {"6", "Stage 6A", "The keeper's hall"},
                                                 {"7", "Stage 6B", "The hollow's heart"},
                                                 {"8", "Extra Stage", "The hollow's far edge"}}};

const StageName* stage_name(const std::string& digits) {
  for (const StageName& n : kStageNames) {
    if (digits == n.digits) return &n;
  }
  return nullptr;
}

// ---- endings ----

constexpr std::array<const char*, 4> kTeamLines0{"Talvi flew ahead with her lantern held high,",
                                                 "Kelda marked every turn of the road on her map,",
                                                 "Ilvane spoke to the willows as they passed,",
                                                 "Tesk rang the tower bell once, for luck,"};
constexpr std::array<const char*, 4> kTeamLines1{"and Oresse followed, grumbling at the cold.",
                                                 "and Nuvi hummed the keeper's tune all the way.",
                                                 "and Dovra kept watch over the dark water.",
                                                 "and Brimma swept the ashes from the road."};

// Text colour, picture and pace of an ending's lines, and the tune it starts.
std::vector<std::string> opening(const std::string& picture, bool tune) {
  std::vector<std::string> out{"@0 60", "@b" + picture, "@c 16774368", "@s 30 6"};
  if (tune) out.push_back("@m" + std::string(kDemoEndingTune));
  return out;
}

// A page stays until it has been read (a key after its first second, or twelve seconds),
// then its lines fade before the next page's.
void page(std::vector<std::string>& out, std::vector<std::string> lines, bool last = false) {
  for (std::string& l : lines) out.push_back(std::move(l));
  out.push_back("@r 720 60");
  if (!last) out.push_back("@w 20 20");
}

void close_with(std::vector<std::string>& out, const std::string& next) {
  out.push_back("@1 60");
  out.push_back("@w 60 60");
  out.push_back(next.empty() ? "@z" : "@F" + next);
}

std::vector<std::string> ending_script(std::uint32_t team, char letter) {
  const std::string pair = kDemoTeams[team];
  std::vector<std::string> out;
  if (letter == 'a') {
    out = opening("demo_end_a.jpg", true);
    page(out, {"The night ran out before " + pair, "could reach the end of the road.",
               "The lanterns of the hollow burn on, unanswered."});
    page(out, {"Each continue costs the night half an hour:", "clear the last stage before it runs out",
               "to see the morning come.", "Ending: " + pair + ", the long night"},
         true);
    close_with(out, "");
    return out;
  }
  const bool lit = letter == 'b';
  out = opening(lit ? "demo_end_b.jpg" : "demo_end_c.jpg", true);
  if (lit) {
    page(out, {pair + " reached the keeper's hall.", "One by one the lanterns bowed and went out,",
               "and the long dusk over the hollow ended."});
  } else {
    page(out, {pair + " took the dark road", "down to the heart of the hollow,", "where no lantern has ever burned.",
               "There the night itself let go."});
  }
  page(out, {kTeamLines0[team], kTeamLines1[team], lit ? "Morning came over the hills at last." : "The first true morning in a hundred years."});
  page(out, {lit ? "The keeper still lights the hall each dusk," : "Now the lanterns are only lanterns again,",
             lit ? "but past the crossroads a darker road waits." : "and the hollow sleeps the night through.",
             "Ending: " + pair + (lit ? ", the lit road" : ", the dark road")},
       true);
  close_with(out, lit ? "staff00.end" : "staff00b.end");
  return out;
}

// The staff roll. A chained file's first line is passed over, so it opens with a command
// that does nothing there.
std::vector<std::string> staff_script(bool dark) {
  std::vector<std::string> out{"@R"};
  for (std::string& l : opening("demo_staff.jpg", false)) out.push_back(std::move(l));
  page(out, {"The yvex demo", "A small game made in code by yvex-demo-folder:",
             "its pictures, tunes and words were all made", "by the tool itself, for trying the program."});
  if (dark) {
    page(out, {"Cleared without a continue?", "Then the Extra stage now waits on the title menu."});
  } else {
    // Stage 5 opens the dark road to a team that has cleared the lit road's last stage; any
    // other team is sent down the lit road again.
    page(out, {"Spell Practice now waits on the title menu.", "Clear stage 5 again with the same team:",
               "the dark road opens there."});
  }
  page(out, {"Thank you for playing!"}, true);
  out.push_back("@M 3");
  out.push_back("@1 90");
  out.push_back("@w 100 100");
  out.push_back("@z");
  return out;
}

bool is_text_line(const std::string& l) { return !l.empty() && l[0] != '@'; }

// The ending files by name with their lines.
std::vector<std::pair<std::string, std::vector<std::string>>> scripts() {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (std::uint32_t team = 0; team < 4; ++team) {
    for (const char letter : {'a', 'b', 'c'}) out.emplace_back(fmt::format("end{:02}{}.end", team, letter), ending_script(team, letter));
  }
  out.emplace_back("staff00.end", staff_script(false));
  out.emplace_back("staff00b.end", staff_script(true));
  return out;
}

// The scene reads a text line two bytes at a time: a line of odd length would take its line
// break into its text, so it gets a blank at its end.
std::string even(std::string l) {
  if (is_text_line(l) && l.size() % 2 == 1) l.push_back(' ');
  return l;
}

// ---- the endings' pictures ----

struct Sky {
  Rgba top, horizon;
  int stars;
};

// A sky, hills in three layers and a dark band where the ending's lines stand.
Canvas landscape(const Sky& sky, std::uint32_t seed, const std::function<void(Canvas&)>& middle) {
  Canvas c(640, 480);
  fill_rect(c, 0, 0, 640, 480, linear(sky.top, sky.horizon, 0, 0, 0, 380));
  for (int k = 0; k < sky.stars; ++k) {
    const auto u = static_cast<std::uint32_t>(k);
    const float x = hash01(u, seed) * 640, y = hash01(u, seed + 1) * 300;
    fill(c, circle(x, y, 0.6f + 1.3f * hash01(u, seed + 2)), solid({255, 250, 230, static_cast<std::uint8_t>(90 + 150 * hash01(u, seed + 3))}),
         {x - 3, y - 3, 6, 6});
  }
  middle(c);
  for (int layer = 0; layer < 3; ++layer) {
    const float base = 480 * (0.74f + 0.08f * static_cast<float>(layer));
    std::vector<std::array<float, 2>> pts{{0, 480}};
    for (int i = 0; i <= 16; ++i) {
      const float x = 40.0f * static_cast<float>(i);
      pts.push_back({x, base - 26 * (0.5f + 0.5f * std::sin(static_cast<float>(i) * 1.1f + static_cast<float>(layer + seed) * 1.7f))});
    }
    pts.push_back({640, 480});
    const float shade = 1.0f - 0.3f * static_cast<float>(layer);
    const Rgba hill = mix({10, 8, 26, 255}, sky.horizon, 0.35f * shade);
    fill(c, polygon(pts), solid(hill));
  }
  fill(c, box(24, 82, 592, 104, 14), solid({6, 4, 20, 130}), {0, 0, 640, 480}, 6.0f);
  return c;
}

void lanterns(Canvas& c, std::uint32_t seed, int count, float y0, float y1) {
  for (int k = 0; k < count; ++k) {
    const auto u = static_cast<std::uint32_t>(k);
    const float x = 20 + hash01(u, seed) * 600, y = y0 + hash01(u, seed + 1) * (y1 - y0), r = 5 + 5 * hash01(u, seed + 2);
    fill(c, circle(x, y, r * 3), radial({255, 190, 90, 120}, {255, 150, 60, 0}, x, y, r * 3), {x - r * 3, y - r * 3, r * 6, r * 6});
    fill(c, circle(x, y, r * 0.6f), solid({255, 230, 160, 255}), {x - r, y - r, r * 2, r * 2});
  }
}

void sun(Canvas& c, float x, float y, float r, Rgba core, Rgba edge) {
  fill(c, circle(x, y, r * 2.6f), radial(with_alpha(edge, 0.55f), with_alpha(edge, 0), x, y, r * 2.6f));
  fill(c, circle(x, y, r), radial(core, edge, x, y, r));
}

Canvas night_picture() {
  return landscape({{6, 6, 28, 255}, {34, 22, 70, 255}, 220}, 21, [](Canvas& c) {
    fill(c, subtract(circle(520, 300, 34), circle(534, 290, 30)), solid({250, 240, 210, 255}));
    lanterns(c, 23, 14, 240, 330);
  });
}

Canvas dawn_picture() {
  return landscape({{70, 90, 170, 255}, {255, 190, 120, 255}, 30}, 31, [](Canvas& c) {
    sun(c, 320, 372, 46, {255, 250, 225, 255}, {255, 180, 90, 255});
    // The keeper's hall on its hill: a roof, a wall and lit windows.
    fill(c, polygon({{430, 330}, {500, 286}, {570, 330}}), solid({40, 26, 50, 255}));
    fill(c, box(444, 328, 112, 52), solid({48, 32, 60, 255}));
    for (int k = 0; k < 3; ++k) fill(c, box(458 + 32.0f * static_cast<float>(k), 342, 14, 18, 3), solid({255, 214, 120, 255}));
  });
}

Canvas heart_picture() {
  return landscape({{60, 30, 90, 255}, {255, 150, 150, 255}, 60}, 41, [](Canvas& c) {
    for (int k = 0; k < 12; ++k) {
      const float a = 3.14159265f * (static_cast<float>(k) + 0.5f) / 12.0f;
      const float x = 320 - std::cos(a) * 520, y = 380 - std::sin(a) * 520;
      fill(c, capsule(320, 380, x, y, 10), solid({255, 230, 170, 46}));
    }
    sun(c, 320, 380, 60, {255, 255, 240, 255}, {255, 200, 130, 255});
  });
}

Canvas staff_picture() {
  return landscape({{12, 8, 36, 255}, {70, 40, 100, 255}, 160}, 51, [](Canvas& c) { lanterns(c, 53, 22, 260, 430); });
}

// ---- unlock notices ----

// A notice over the title's landscape: what opened, how to reach it, and the keys that go on
// (a notice ends at a key that was not held when it came, so the shot key held from the last
// screen does not end it).
Canvas notice_picture(const Typeface& face, const std::string& title, const std::string& line) {
  Canvas c = demo_title_picture(face, 640, 480, false);
  fill(c, box(60, 150, 520, 180, 18), solid({8, 6, 30, 210}), {0, 0, 640, 480}, 4.0f);
  TextStyle big;
  big.size = 34;
  big.fill = linear({255, 250, 225, 255}, {255, 214, 110, 255}, 0, 170, 0, 220);
  big.outline = {12, 10, 34, 255};
  big.outline_width = 3;
  TextStyle small = big;
  small.size = 19;
  small.fill = solid({255, 255, 255, 255});
  small.outline_width = 2;
  TextStyle hint = small;
  hint.size = 16;
  hint.fill = solid({200, 200, 230, 255});
  face.draw_centred(c, title, {70, 168, 500, 50}, big);
  face.draw_centred(c, line, {70, 228, 500, 34}, small);
  face.draw_centred(c, "Press Enter or X to go on", {70, 284, 500, 28}, hint);
  return c;
}

}  // namespace

DemoFiles demo_notice_files(const Typeface& face) {
  const auto jpeg = [](const Canvas& c) { return encode_jpeg(c.width, c.height, c.rgba); };
  return {{"info00.jpg", jpeg(notice_picture(face, "The Extra stage is open!", "Choose Extra Start on the title menu."))},
          {"info01.jpg", jpeg(notice_picture(face, "Every team has cleared the game!", "Each character may now fly alone."))},
          {"info02.jpg", jpeg(notice_picture(face, "Spell Practice is open!", "Face the spell cards you have met, one by one."))}};
}

std::string demo_stage_title(const std::string& digits) {
  const StageName* n = stage_name(digits);
  return n ? n->title : "Stage " + digits;
}

std::string demo_stage_subtitle(const std::string& digits) {
  const StageName* n = stage_name(digits);
  return n ? n->subtitle : "Dusk over the hollow";
}

Bytes demo_dialogue_file(std::uint64_t stage) {
  std::vector<Bytes> entries;
  for (const Entry& e : dialogue(stage)) entries.push_back(entry_body(e, stage));
  return write_msg(entries);
}

DemoTexts demo_dialogue_texts(const std::vector<std::uint64_t>& stages) {
  std::map<std::string, std::string> texts;
  for (const std::uint64_t g : stages) {
    const auto entries = dialogue(g);
    for (std::uint8_t s = 0; s < 12; ++s) {
      const std::string stem = yvex_core::dialogue_stem(g, s);
      if (std::find(yvex_out::MSG_STEMS.begin(), yvex_out::MSG_STEMS.end(), stem) == yvex_out::MSG_STEMS.end()) continue;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        for (std::size_t n = 0; n < entries[e].lines.size(); ++n) {
          const std::string key = fmt::format("msg/{}.dat/{}/{}", stem, e, n);
          const auto [at, added] = texts.emplace(key, entries[e].lines[n].text);
          if (!added && at->second != entries[e].lines[n].text) throw std::logic_error(key + " has two texts");
        }
      }
    }
  }
  return DemoTexts(texts.begin(), texts.end());
}

DemoFiles demo_ending_files() {
  DemoFiles out;
  for (const auto& [name, lines] : scripts()) {
    std::vector<std::string> file;
    for (const std::string& l : lines) file.push_back(even(l));
    out.emplace_back(name, write_end(file));
  }
  const auto jpeg = [](const Canvas& c) { return encode_jpeg(c.width, c.height, c.rgba); };
  out.emplace_back("demo_end_a.jpg", jpeg(night_picture()));
  out.emplace_back("demo_end_b.jpg", jpeg(dawn_picture()));
  out.emplace_back("demo_end_c.jpg", jpeg(heart_picture()));
  out.emplace_back("demo_staff.jpg", jpeg(staff_picture()));
  return out;
}

DemoTexts demo_ending_texts() {
  DemoTexts out;
  for (const auto& [name, lines] : scripts()) {
    for (std::size_t n = 0; n < lines.size(); ++n) {
      // The pack's text is the file's own, blank and all: a text that differs from the game's
      // is drawn as a translation, in the pack's font, and the lines of one page would differ.
      if (is_text_line(lines[n])) out.emplace_back(fmt::format("end/{}/{}", name, n), even(lines[n]));
    }
  }
  return out;
}

std::vector<std::string> demo_ending_pictures() { return {"demo_end_a.jpg", "demo_end_b.jpg", "demo_end_c.jpg", "demo_staff.jpg"}; }

}  // namespace yvex_testkit
