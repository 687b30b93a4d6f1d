#include "yvex_testkit/demo_sheets.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "yvex_testkit/anm_asm.hpp"
#include "yvex_testkit/anm_writer.hpp"
#include "yvex_testkit/demo_folder.hpp"
#include "yvex_testkit/demo_pack.hpp"
#include "yvex_testkit/demo_story.hpp"

namespace yvex_testkit {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rect = std::array<float, 4>;

// Sprite-script opcodes the demo's scripts use.
enum : std::uint16_t {
  kEnd = 1,
  kSprite = 3,
  kJump = 4,
  kPos = 6,
  kScale = 7,
  kAlpha = 8,
  kRgb = 9,
  kSpin = 13,
  kFade = 15,
  kBlend = 16,
  kMove = 17,
  kWaitInterrupt = 20,
  kOnInterrupt = 21,
  kTopLeft = 22,
  kVisible = 28,
  kScaleTo = 29,
  kScrollY = 81,
};
constexpr std::int32_t kAnyInterrupt = -1;

constexpr float kFieldCentre = 32 + 192;

// ---- paints and words ----

const Rgba kWhite{255, 255, 255, 255}, kInk{12, 10, 34, 255}, kGold{255, 214, 110, 255};

// The sixteen bullet colours, in the order the scripts' colour numbers count them.
constexpr std::array<Rgba, 16> kPalette{{{255, 60, 60, 255},
                                         {255, 140, 40, 255},
                                         {255, 230, 60, 255},
                                         {170, 255, 60, 255},
                                         {60, 220, 90, 255},
                                         {50, 220, 190, 255},
                                         {60, 220, 255, 255},
                                         {80, 160, 255, 255},
                                         {70, 90, 255, 255},
                                         {130, 70, 255, 255},
                                         {200, 80, 255, 255},
                                         {255, 70, 210, 255},
                                         {255, 150, 190, 255},
                                         {245, 245, 245, 255},
                                         {160, 160, 170, 255},
                                         {170, 30, 40, 255}}};

TextStyle bright(float size) {
  TextStyle s;
  s.size = size;
  s.fill = [](float, float) { return kWhite; };
  s.outline = kInk;
  s.outline_width = std::max(1.5f, size / 10.0f);
  s.shadow = {0, 0, 0, 140};
  return s;
}

TextStyle golden(float size, Rect r) {
  TextStyle s = bright(size);
  s.fill = linear({255, 250, 225, 255}, kGold, 0, r[1] + r[3] * 0.3f, 0, r[1] + r[3] * 0.8f);
  return s;
}

// An entry not chosen: paler than the chosen one, but with a wide dark rim and its shadow, so
// that it reads over the bright and dark parts of the title picture alike.
TextStyle dim(float size) {
  TextStyle s = bright(size);
  s.fill = solid({205, 210, 232, 255});
  s.outline_width = std::max(2.0f, size / 8.0f);
  return s;
}

TextStyle menu_entry(float size) {
  TextStyle s = bright(size);
  s.outline_width = 1.5f;
  return s;
}

DemoSheet::Painter word(const Typeface& face, std::string text, float size, int look = 0) {
  return [&face, text = std::move(text), size, look](Canvas& c, Rect r) {
    const TextStyle s = look == 1 ? golden(size, r) : look == 2 ? dim(size) : look == 3 ? menu_entry(size) : bright(size);
    face.draw_centred(c, text, r, s);
  };
}

DemoSheet::Painter nothing() {
  return [](Canvas&, Rect) {};
}

// ---- scripts ----

// A sprite shown at a place (none: the code places it) until its VM is dropped.
Bytes still(std::int32_t sprite, std::optional<std::array<float, 2>> at = std::nullopt, bool top_left = false) {
  AnmAsm a;
  if (top_left) a.op(kTopLeft);
  if (sprite >= 0) a.op(kSprite, {ai(sprite)});
  if (at) a.op(kPos, {af((*at)[0]), af((*at)[1]), af(0)});
  a.op(kWaitInterrupt).end();
  return a.code();
}

Bytes spinning(std::int32_t sprite, float speed, bool additive) {
  AnmAsm a;
  a.op(kSprite, {ai(sprite)});
  if (additive) a.op(kBlend, {ai(1)});
  a.op(kSpin, {af(0), af(0), af(speed)}).op(kWaitInterrupt).end();
  return a.code();
}

// A flash that grows and fades out, ending after `frames`.
Bytes flash(std::int32_t sprite, std::int16_t frames, float grow) {
  AnmAsm a;
  a.op(kSprite, {ai(sprite)}).op(kBlend, {ai(1)});
  a.op(kScaleTo, {af(grow), af(grow), ai(frames)}).op(kFade, {ai(0), ai(frames)});
  a.at(frames).op(kEnd).end();
  return a.code();
}

// A script that shows nothing and waits.
Bytes idle() { return still(-1); }

// Where an anchor of lines the code writes waits while they are not shown: right of the screen,
// where the screens leave out what they would draw there.
constexpr float kAsideX = 660;

// A script that shows nothing and waits aside.
Bytes idle_aside() { return still(-1, {{kAsideX, 0}}); }

// A sprite shown at `at` until interrupt `n`, which fades it out and ends it: the game sends that
// interrupt when what the sprite shows is over.
Bytes until_interrupt(std::int32_t sprite, std::array<float, 2> at, std::int32_t n) {
  AnmAsm a;
  a.op(kSprite, {ai(sprite)}).op(kPos, {af(at[0]), af(at[1]), af(0)}).op(kWaitInterrupt);
  a.op(kOnInterrupt, {ai(n)}).op(kFade, {ai(0), ai(8)});
  a.at(8).op(kEnd).end();
  return a.code();
}

struct Item {
  std::int32_t sprite = -1;
  std::array<float, 2> at{0, 0};
  bool visible = false;
  std::vector<std::int32_t> show, hide;  // interrupts that show or hide it; -1 stands for any other
  std::int32_t dim_on = 0;                // an interrupt that shows it dimmed, 0: none
  std::optional<std::array<float, 3>> aside{};  // interrupt 9 moves it to (x, y) at scale
  bool code_colours = false;  // its colour is the code's (the top menu greys locked entries)
};

// A menu entry: it starts shown or hidden and answers the screen's interrupts by fading in or
// out; an entry the code highlights changes its sprite or colour itself.
Bytes menu_item(const Item& it) {
  AnmAsm a;
  if (it.sprite >= 0) a.op(kSprite, {ai(it.sprite)});
  a.op(kPos, {af(it.at[0]), af(it.at[1]), af(0)});
  if (!it.visible) a.op(kAlpha, {ai(0)});
  a.op(kWaitInterrupt);
  const auto back = [&] {
    a.op(kPos, {af(it.at[0]), af(it.at[1]), af(0)}).op(kScale, {af(1), af(1)});
    if (!it.code_colours) a.op(kRgb, {ai(255), ai(255), ai(255)});
  };
  for (std::int32_t n : it.show) {
    a.op(kOnInterrupt, {ai(n)});
    back();
    a.op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
  }
  if (it.dim_on != 0) {
    a.op(kOnInterrupt, {ai(it.dim_on)});
    back();
    a.op(kRgb, {ai(150), ai(150), ai(170)}).op(kFade, {ai(200), ai(8)}).op(kWaitInterrupt);
  }
  if (it.aside) {
    a.op(kOnInterrupt, {ai(9)});
    a.op(kMove, {af((*it.aside)[0]), af((*it.aside)[1]), af(0), ai(10)});
    a.op(kScaleTo, {af((*it.aside)[2]), af((*it.aside)[2]), ai(10)}).op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
  }
  for (std::int32_t n : it.hide) a.op(kOnInterrupt, {ai(n)}).op(kFade, {ai(0), ai(8)}).op(kWaitInterrupt);
  a.end();
  return a.code();
}

// A title that fades in, stays and fades out, then ends.
Bytes banner(std::int32_t sprite, std::array<float, 2> at, std::int16_t delay, std::int16_t hold) {
  AnmAsm a;
  a.op(kSprite, {ai(sprite)}).op(kPos, {af(at[0]), af(at[1]), af(0)}).op(kAlpha, {ai(0)});
  a.at(delay).op(kFade, {ai(255), ai(30)});
  a.at(static_cast<std::int16_t>(delay + hold)).op(kFade, {ai(0), ai(30)});
  a.at(static_cast<std::int16_t>(delay + hold + 31)).op(kEnd).end();
  return a.code();
}

// A sprite that pulses between dim and bright for as long as it lives.
Bytes pulse(std::int32_t sprite, std::array<float, 2> at) {
  AnmAsm a;
  a.op(kSprite, {ai(sprite)}).op(kPos, {af(at[0]), af(at[1]), af(0)});
  a.label("loop").op(kFade, {ai(255), ai(30)});
  a.at(30).op(kFade, {ai(90), ai(30)});
  a.at(60).op(kJump, {at_label("loop"), ai(0)}).end();
  return a.code();
}

// ---- painted shapes ----

void glow(Canvas& c, Rect r, Rgba colour) {
  const float cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2, rad = std::min(r[2], r[3]) / 2;
  fill(c, circle(cx, cy, rad), radial(with_alpha(colour, 0.9f), with_alpha(colour, 0), cx, cy, rad), r);
}

void orb(Canvas& c, Rect r, Rgba colour, float core = 0.45f) {
  const float cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2, rad = std::min(r[2], r[3]) / 2 - 1;
  fill(c, circle(cx, cy, rad), radial(mix(colour, kWhite, 0.2f), mix(colour, {0, 0, 0, 255}, 0.3f), cx, cy, rad), r);
  fill(c, circle(cx, cy, rad * core), radial(kWhite, mix(colour, kWhite, 0.6f), cx, cy, rad * core), r);
}

void bullet_shape(Canvas& c, Rect r, int kind, Rgba colour) {
  const float cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2, h = r[3] / 2 - 1, w = r[2] / 2 - 1;
  switch (kind) {
    case 2:  // rice: a coloured oval along the flight with a pale core
      fill(c, capsule(cx, cy - h * 0.45f, cx, cy + h * 0.45f, w * 0.6f), solid(colour), r);
      fill(c, capsule(cx, cy - h * 0.3f, cx, cy + h * 0.3f, w * 0.25f), solid(mix(colour, kWhite, 0.75f)), r);
      break;
    case 4:  // arrowhead
      fill(c, polygon({{cx, cy + h}, {cx - w * 0.8f, cy - h}, {cx, cy - h * 0.4f}, {cx + w * 0.8f, cy - h}}),
           linear(kWhite, colour, cx, cy + h, cx, cy - h), r);
      break;
    case 5:  // star
      fill(c, star(cx, cy, h, h * 0.45f, 5), radial(kWhite, colour, cx, cy, h), r);
      break;
    case 6:  // ring
      fill(c, ring(cx, cy, h * 0.7f, h * 0.45f), radial(kWhite, colour, cx, cy, h), r);
      break;
    default: orb(c, r, colour); break;
  }
}

// A small ship: hull, wings and a cockpit, pointing up.
void ship(Canvas& c, Rect r, Rgba hull, Rgba trim) {
  const float x = r[0], y = r[1], w = r[2], h = r[3], cx = x + w / 2;
  fill(c, polygon({{cx, y + h * 0.85f}, {x + w * 0.1f, y + h * 0.9f}, {cx - w * 0.12f, y + h * 0.55f}}), solid({255, 170, 60, 200}), r);
  fill(c, polygon({{cx, y + h * 0.85f}, {x + w * 0.9f, y + h * 0.9f}, {cx + w * 0.12f, y + h * 0.55f}}), solid({255, 170, 60, 200}), r);
  fill(c, polygon({{cx, y + 1}, {x + w * 0.98f, y + h * 0.78f}, {cx, y + h * 0.62f}, {x + w * 0.02f, y + h * 0.78f}}),
       linear(mix(hull, kWhite, 0.5f), hull, cx, y, cx, y + h * 0.8f), r);
  fill(c, capsule(cx, y + h * 0.2f, cx, y + h * 0.62f, w * 0.09f), linear(kWhite, trim, cx, y, cx, y + h), r);
  fill(c, circle(cx, y + h * 0.72f, w * 0.08f), solid({255, 240, 180, 255}), r);
}

// A winged spirit: body orb with two translucent wings.
void fairy(Canvas& c, Rect r, Rgba colour) {
  const float cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2, s = std::min(r[2], r[3]) / 2;
  const Rgba wing = with_alpha(mix(colour, kWhite, 0.5f), 0.75f);
  fill(c, polygon({{cx, cy}, {cx - s * 0.95f, cy - s * 0.8f}, {cx - s * 0.8f, cy + s * 0.3f}}), solid(wing), r);
  fill(c, polygon({{cx, cy}, {cx + s * 0.95f, cy - s * 0.8f}, {cx + s * 0.8f, cy + s * 0.3f}}), solid(wing), r);
  fill(c, circle(cx, cy + s * 0.2f, s * 0.42f), radial(mix(colour, kWhite, 0.4f), colour, cx, cy, s * 0.5f), r);
  fill(c, circle(cx, cy - s * 0.38f, s * 0.26f), radial({255, 235, 220, 255}, {230, 190, 170, 255}, cx, cy - s * 0.4f, s * 0.3f), r);
}

void boss(Canvas& c, Rect r) {
  const float x = r[0], y = r[1], w = r[2], h = r[3], cx = x + w / 2;
  fill(c, polygon({{cx, y + h * 0.3f}, {x + w * 0.05f, y + h * 0.98f}, {x + w * 0.95f, y + h * 0.98f}}),
       linear({150, 60, 200, 255}, {50, 10, 80, 255}, cx, y + h * 0.3f, cx, y + h), r);
  fill(c, circle(cx, y + h * 0.28f, w * 0.2f), radial({255, 236, 222, 255}, {220, 180, 170, 255}, cx, y + h * 0.26f, w * 0.2f), r);
  fill(c, polygon({{cx, y + 1}, {cx - w * 0.38f, y + h * 0.24f}, {cx + w * 0.38f, y + h * 0.24f}}), solid({60, 20, 90, 255}), r);
  fill(c, ring(cx, y + h * 0.6f, w * 0.42f, 2.5f), solid({255, 200, 255, 200}), r);
  for (int i = 0; i < 2; ++i) {
    const float ex = cx + (i == 0 ? -1.0f : 1.0f) * w * 0.08f;
    fill(c, circle(ex, y + h * 0.28f, w * 0.03f), solid({120, 30, 160, 255}), r);
  }
}

// A face in a frame: the portrait of a speaker, drawn as a simple bust.
void portrait(Canvas& c, Rect r, Rgba hair, Rgba cloth) {
  const float x = r[0], y = r[1], w = r[2], h = r[3], cx = x + w / 2;
  fill(c, polygon({{x + w * 0.1f, y + h}, {x + w * 0.9f, y + h}, {x + w * 0.72f, y + h * 0.62f}, {x + w * 0.28f, y + h * 0.62f}}),
       linear(mix(cloth, kWhite, 0.3f), cloth, cx, y + h * 0.6f, cx, y + h), r);
  fill(c, circle(cx, y + h * 0.36f, w * 0.3f), solid(hair), r);
  fill(c, circle(cx, y + h * 0.42f, w * 0.22f), radial({255, 238, 224, 255}, {225, 190, 175, 255}, cx, y + h * 0.4f, w * 0.24f), r);
  fill(c, box(cx - w * 0.24f, y + h * 0.12f, w * 0.48f, h * 0.14f, w * 0.07f), solid(hair), r);
  for (int i = 0; i < 2; ++i) {
    const float ex = cx + (i == 0 ? -1.0f : 1.0f) * w * 0.08f;
    fill(c, circle(ex, y + h * 0.43f, w * 0.03f), solid({40, 30, 60, 255}), r);
  }
}

void panel_tile(Canvas& c, Rect r) {
  fill_rect(c, r[0], r[1], r[2], r[3], linear({28, 22, 70, 255}, {14, 10, 40, 255}, r[0], r[1], r[0] + r[2], r[1] + r[3]));
  fill(c, star(r[0] + r[2] / 2, r[1] + r[3] / 2, 3.5f, 1.2f, 4), solid({90, 80, 160, 255}), r);
}

// The demo's name over its subtitle, filling the area `r` (as tall as a quarter of the screen).
void draw_demo_name(const Typeface& face, Canvas& c, Rect r) {
  const float unit = r[3] / 0.26f;
  const Rect name{r[0], r[1], r[2], unit * 0.2f};
  face.draw_centred(c, "yvex", name, golden(unit * 0.17f, name));
  face.draw_centred(c, "a small generated demo game", {r[0], r[1] + unit * 0.19f, r[2], unit * 0.07f}, bright(unit * 0.04f));
}

// ---- the sheets ----

// The width of a text sprite that holds a whole line of the records' tables.
constexpr float kTextLineWidth = 576;
// The text sheet's row sprites hold the records' tables too (480 pixels), and the title centres
// its row labels at 256: 512 pixels. The spell-practice detail lines hang from x 64 and 96, so
// they end inside the screen.
constexpr float kRowLineWidth = 512;

DemoSheet text_sheet() {
  DemoSheet s("data/text.png", 1024, 512);
  // Text sprites of the renderer's text jobs: they stay clear for the text drawn into them.
  // The records' statistics lines are tables of 57 columns: their sprites span most of the screen.
  for (std::uint32_t k = 21; k <= 34; ++k) s.line_sprite(k, kRowLineWidth, 16);
  s.line_sprite(40, 352, 20);  // dialogue lines
  s.line_sprite(41, 352, 20);
  s.line_sprite(39, 352, 20);
  s.line_sprite(42, 320, 20);  // bomb and card names
  s.line_sprite(43, 320, 20);
  for (std::uint32_t k = 44; k < 52; ++k) s.line_sprite(k, 320, 16);  // music-room lines
  // The dialogue's line boxes: two rows, and the third box (a page's third line: the question
  // of stage 5's choice, whose answers stand in the two rows) above them.
  s.script(0, still(40, {{kFieldCentre, 398}}));
  s.script(1, still(41, {{kFieldCentre, 420}}));
  s.script(2, still(39, {{kFieldCentre, 376}}));
  // The bomb's name and the card's name leave at the interrupt that ends the bomb or the card.
  s.script(4, until_interrupt(42, {kFieldCentre, 440}, 1));
  // Script 5 is a card's plate, 6 a last card's, which carries its name; that card's extra plates
  // (7 and 8) would show the same name sprite over it, and its end reaches none of them: they
  // show nothing.
  for (std::uint32_t k = 5; k <= 6; ++k) s.script(k, until_interrupt(43, {256, 40}, 1));
  AnmAsm none;
  none.op(kEnd).end();
  for (std::uint32_t k = 7; k <= 8; ++k) s.script(k, none.code());
  // Row labels of the title menu show the built-in texts' keys: kept out of sight.
  s.script(9, idle());
  // The music room's comment lines (10..16), centred on the panel, and the playing track's
  // first line (17), which the room places at its caption's left edge: it hangs from there to
  // the right, clear of the room's name in the picture.
  for (std::uint32_t k = 10; k <= 16; ++k) s.script(k, still(static_cast<std::int32_t>(44 + k - 10), {{320, 300 + 18.0f * (k - 10)}}));
  s.script(17, still(51, std::nullopt, true));
  // The ending's lines: each shows when its line is written (interrupt 1) and fades when the
  // page is cleared (interrupt 2).
  for (std::uint32_t k = 18; k < 33; ++k) {
    s.script(k, menu_item({static_cast<std::int32_t>(21 + (k - 18) % 14), {320, 100 + 20.0f * (k - 18)}, false, {1}, {2}}));
  }
  s.script(33, idle());
  return s;
}

// The glyph sheet of the screen texts and the pause and continue menus.
DemoSheet ascii_sheet(const Typeface& face) {
  DemoSheet s("data/ascii.png", 1024, 512);
  const auto glyph = [&face](std::string text, TextStyle st) {
    return [&face, text = std::move(text), st](Canvas& c, Rect r) { face.draw(c, text, r[0] + 1.5f, r[1] + 12.5f, st); };
  };
  TextStyle plain = bright(12.5f);
  plain.outline_width = 1.2f;
  plain.shadow = {0, 0, 0, 0};
  TextStyle alt = plain;
  alt.fill = linear({255, 255, 230, 255}, kGold, 0, 0, 0, 16);
  for (std::uint32_t cp = 33; cp < 127; ++cp) {
    const std::string ch(1, static_cast<char>(cp));
    s.sprite(cp - 1, 14, 16, glyph(ch, plain));
    s.sprite(cp + 138, 14, 16, glyph(ch, alt));
  }
  // The name grid's space and end keys.
  s.sprite(127, 14, 16, [&face](Canvas& c, Rect r) { face.draw_centred(c, "SP", r, bright(7)); });
  s.sprite(128, 14, 16, [&face](Canvas& c, Rect r) { face.draw_centred(c, "END", r, bright(6)); });
  // Score and gauge digits: 0..9, then percent, point and minus.
  const std::array<const char*, 13> kDigits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "%", ".", "-"};
  for (std::uint32_t k = 0; k < 13; ++k) {
    TextStyle st = plain;
    st.size = 11;
    // A glyph wider than its sprite and the gap after it would paint into the next sprite: at
    // full size the percent sign left its edge on the point, beside every figure's first digit.
    constexpr float kRoom = 9 + 2 - 1.5f - 1.2f;  // the sprite and the gap, less the pen's start and the rim
    st.size *= std::min(1.0f, kRoom / face.measure(kDigits[k], st.size));
    s.sprite(136 + k, 9, 14, glyph(kDigits[k], st));
    for (std::uint32_t g = 0; g < 3; ++g) {
      const std::uint32_t at = k + (g == 0 ? 0u : g == 1 ? 11u : 21u);
      if (at >= 32 || (g == 0 && k > 10) || (g == 1 && k > 9)) continue;
      TextStyle v = st;
      v.fill = solid(g == 0 ? kWhite : g == 1 ? Rgba{255, 230, 120, 255} : Rgba{255, 140, 140, 255});
      s.sprite(at, 9, 14, glyph(kDigits[k], v));
    }
  }
  const std::array<const char*, 6> kRanks{"Easy", "Normal", "Hard", "Extreme", "Extra", "Spell"};
  for (std::uint32_t k = 0; k < 6; ++k) s.sprite(283 + k, 110, 24, word(face, kRanks[k], 18, 1));
  const std::array<const char*, 12> kWords{"Paused",  "Resume game", "Return to title", "Restart", "Really?", "Yes",
                                           "No",      "Practice",    "Slow",            "Continue?", "Yes, continue",
                                           "No, give up"};
  // The menus tint the entries not chosen to a dark grey (a third of the sheet's colour): the
  // words are large and pure white inside a thin rim, so that the tinted ones still read.
  for (std::uint32_t k = 0; k < kWords.size(); ++k) s.sprite(300 + k, 300, 40, word(face, kWords[k], k == 0 || k == 9 ? 31 : 28, 3));
  s.sprite(320, 16, 16, [](Canvas& c, Rect r) { glow(c, r, {255, 120, 120, 255}); });  // enemy marker
  s.sprite(321, 96, 10, [](Canvas& c, Rect r) {
    fill(c, box(r[0], r[1], r[2], r[3], 4), linear({120, 255, 160, 220}, {30, 120, 60, 220}, r[0], r[1], r[0], r[1] + r[3]), r);
  });  // gauge bar
  s.sprite(322, 20, 20, [](Canvas& c, Rect r) { fill(c, star(r[0] + 10, r[1] + 10, 9, 4, 5), solid(kGold), r); });

  // The pause and continue headings stand below the HUD's banner line at y 168 ("Spell Bonus
  // Failed" and the like), which the text layer draws over the menus.
  const float y0 = 190;
  s.script(12, menu_item({300, {kFieldCentre, y0 + 20}, false, {1}, {2}}));
  for (std::uint32_t k = 1; k <= 3; ++k) s.script(12 + k, menu_item({static_cast<std::int32_t>(300 + k), {kFieldCentre, y0 + 40 + 40.0f * k}, false, {1}, {2}}));
  // The question replaces the list, which the menu hides while it asks, and stands where the
  // list stood: under it, it ran into the practice label at the field's foot.
  s.script(16, menu_item({304, {kFieldCentre, y0 + 80}, false, {1}, {2}}));
  s.script(17, menu_item({305, {kFieldCentre - 70, y0 + 130}, false, {1}, {2}}));
  s.script(18, menu_item({306, {kFieldCentre + 70, y0 + 130}, false, {1}, {2}}));
  s.script(19, still(283, {{kFieldCentre, 70}}));
  s.script(20, still(307, {{kFieldCentre, 420}}));
  s.script(21, still(308, {{kFieldCentre, 440}}));
  s.script(22, menu_item({309, {kFieldCentre, 206}, false, {1}, {2}}));
  s.script(23, menu_item({310, {kFieldCentre, 250}, false, {1}, {2}}));
  s.script(24, menu_item({311, {kFieldCentre, 290}, false, {1}, {2}}));
  s.script(25, still(283, {{528, 20}}));
  s.script(26, idle());
  s.script(3, idle());
  // Script 4 is the pen of the digits the code writes one sprite at a time (spell practice's
  // gauge figures, a card plate's counters): shown, with no sprite of its own until the code sets
  // one. Hidden, it drew no figure at all.
  {
    AnmAsm pen;
    pen.op(kVisible, {ai(1)}).op(kWaitInterrupt).end();
    s.script(4, pen.code());
  }
  // Script 2 is the panel a card plate's counters hang from: aside, so that they stay out of
  // sight, as the demo's plates have no room for them.
  s.script(2, idle_aside());
  s.script(10, still(320));
  for (std::uint32_t k = 5; k <= 8; ++k) s.script(k, idle());
  return s;
}

DemoSheet capture_sheet() {
  DemoSheet s("data/capture.png", 512, 512);
  // Nearly opaque: the menus tint the items not chosen to a dark grey, which must still stand
  // out from the game behind.
  s.sprite(0, 384, 448, [](Canvas& c, Rect r) {
    fill_rect(c, r[0], r[1], r[2], r[3], radial({8, 6, 30, 236}, {2, 1, 10, 250}, r[0] + r[2] / 2, r[1] + r[3] / 2, r[3] * 0.7f));
  });
  AnmAsm a;
  a.op(kTopLeft).op(kSprite, {ai(0)}).op(kAlpha, {ai(0)}).op(kFade, {ai(255), ai(10)}).op(kWaitInterrupt);
  a.op(kOnInterrupt, {ai(kAnyInterrupt)}).op(kFade, {ai(0), ai(10)}).op(kWaitInterrupt).end();
  s.script(0, a.code());
  return s;
}

DemoSheet nowloading_sheet(const Typeface& face) {
  DemoSheet s("data/nowloading.png", 256, 64);
  s.sprite(0, 220, 40, word(face, "Now loading...", 24, 1));
  s.script(0, pulse(0, {{520, 446}}));
  return s;
}

// The team choice's clear badges, chosen by the code from the team's clear table (the stages
// passed without a continue) and stage table (the stages passed), bit 6 the lit road's last stage
// and bit 7 the dark road's: 145 the lit road's passed on some difficulty, 146 on the chosen
// difficulty the dark road's without a continue and the lit road's too, 147 the dark road's
// without a continue on another difficulty (and every single character, whom every team's clear
// opens), 148 the dark road's without a continue on the chosen difficulty.
void clear_badges(DemoSheet& s, const Typeface& face) {
  struct Badge {
    const char* note;  // under the word, or nothing
    Rgba rim, top, bottom;
    bool muted;  // a clear elsewhere: the word in grey
  };
  const Rgba silver{200, 210, 230, 255}, grey{150, 150, 170, 255};
  const std::array<Badge, 4> kBadges{{{"the lit road", silver, {70, 80, 130, 235}, {24, 26, 60, 235}, false},
                                      {"both roads", kGold, {150, 90, 30, 235}, {60, 24, 10, 235}, false},
                                      {nullptr, grey, {60, 60, 80, 220}, {24, 24, 36, 220}, true},
                                      {"the dark road", kGold, {90, 40, 120, 235}, {30, 10, 50, 235}, false}}};
  for (std::uint32_t k = 0; k < kBadges.size(); ++k) {
    const Badge& b = kBadges[k];
    s.sprite(kDemoBadgeFirst + k, 150, 58, [&face, b](Canvas& c, Rect r) {
      fill(c, box(r[0] + 1, r[1] + 1, r[2] - 2, r[3] - 2, 10), solid(b.rim), r);
      fill(c, box(r[0] + 3.5f, r[1] + 3.5f, r[2] - 7, r[3] - 7, 8), linear(b.top, b.bottom, 0, r[1], 0, r[1] + r[3]), r);
      const Rect word_area{r[0], r[1] + (b.note != nullptr ? 3.0f : 9.0f), r[2], 34};
      TextStyle st = golden(26, word_area);
      if (b.muted) st.fill = solid({215, 215, 228, 255});
      face.draw_centred(c, "Clear", word_area, st);
      if (b.note != nullptr) face.draw_centred(c, b.note, {r[0], r[1] + 34, r[2], 18}, bright(13));
    });
  }
}

// Spell practice's stage list draws two gauges, each a pie of the share of the cards captured in
// spell practice over a smaller one of the share captured in the game (the chosen team's, then
// every team's), centred at (530, 420) with radii 24 and 12 and at (562, 438) with radii 16 and
// 8, their percentages beside them, over the sprite of script 144, which the code centres at
// (552, 426): their dial, a face under each pair of pies. A share of a few cards is a sliver,
// which on its face reads as a gauge, not as a line.
constexpr std::uint32_t kSpellGaugeDialScript = 144;
constexpr std::array<float, 4> kSpellGaugeDial{488, 393, 128, 66};  // left, top, width, height

void spell_gauge_dial(DemoSheet& s, std::uint32_t sprite) {
  s.sprite(sprite, kSpellGaugeDial[2], kSpellGaugeDial[3], [](Canvas& c, Rect r) {
    struct Face {
      float x, y, radius;
    };
    for (const Face& f : {Face{530, 420, 24}, Face{562, 438, 16}}) {
      // The pies' vertices stand half a pixel right of and below their centres, a sprite's half
      // a pixel left of and above its corner.
      const float x = r[0] + f.x - kSpellGaugeDial[0] + 1, y = r[1] + f.y - kSpellGaugeDial[1] + 1;
      fill(c, circle(x, y, f.radius + 2), radial({34, 28, 80, 230}, {12, 10, 36, 240}, x, y, f.radius + 2), r);
      fill(c, ring(x, y, f.radius + 1.5f, 1.5f), solid({120, 100, 200, 255}), r);
      fill(c, ring(x, y, f.radius / 2, 1), solid({120, 100, 200, 140}), r);
      // Where the pies start, straight up, marked on the rim.
      fill(c, box(x - 0.75f, y - f.radius - 2.5f, 1.5f, 2.5f), solid(kGold), r);
    }
  });
  s.script(kSpellGaugeDialScript, still(static_cast<std::int32_t>(sprite)));
}

DemoSheet title_sheet(const Typeface& face) {
  DemoSheet s("data/title01.png", 2048, 1024);
  clear_badges(s, face);
  std::uint32_t next = 0;
  // The numbers of `count` sprites in a row, passing over the badges'.
  const auto take = [&next](std::uint32_t count) {
    if (next < kDemoBadgeEnd && next + count > kDemoBadgeFirst) next = kDemoBadgeEnd;
    const std::uint32_t n = next;
    next += count;
    return n;
  };
  // A pair of sprites for an entry: lit, then unlit.
  const auto paint_pair = [&](std::uint32_t n, const std::string& text, float w, float h, float size) {
    s.sprite(n, w, h, word(face, text, size, 1));
    s.sprite(n + 1, w, h, word(face, text, size, 2));
  };
  const auto pair = [&](const std::string& text, float w, float h, float size) {
    const std::uint32_t n = take(2);
    paint_pair(n, text, w, h, size);
    return static_cast<std::int32_t>(n);
  };
  const auto add_item = [&](std::uint32_t index, Item it) { s.script(index, menu_item(it)); };
  // The top menu.
  const std::array<const char*, 9> kTop{"Start", "Extra Start", "Spell Practice", "Practice Start", "Replay",
                                        "Records", "Music Room", "Options", "Quit"};
  for (std::uint32_t k = 0; k < 9; ++k) {
    Item it{pair(kTop[k], 240, 32, 24), {500, 170 + 31.0f * k}, true, {2}, {kAnyInterrupt}};
    it.code_colours = true;
    add_item(k + 1, it);
  }
  // The name stands over the top menu only: the other screens use the space above.
  const std::uint32_t name = take(1);
  s.sprite(name, 352, 125, [&face](Canvas& c, Rect r) { draw_demo_name(face, c, r); });
  add_item(0, {static_cast<std::int32_t>(name), {206, 101}, true, {2}, {kAnyInterrupt}});
  // The options and their values.
  const std::array<const char*, 10> kRows{"Lives", "Colours", "Music", "Music volume", "Sound volume",
                                          "Window", "Slow mode", "Reset", "Key config", "Quit"};
  const auto option = [](std::int32_t sprite, float x, float y) { return Item{sprite, {x, y}, false, {3}, {kAnyInterrupt}}; };
  for (std::uint32_t k = 0; k < 10; ++k) add_item(10 + k, option(pair(kRows[k], 200, 28, 20), 170, 88 + 34.0f * k));
  for (std::uint32_t v = 0; v < 7; ++v) add_item(20 + v, option(pair(fmt::format("{}", v + 1), 30, 28, 20), 300 + 36.0f * v, 88));
  add_item(27, option(pair("32-bit", 90, 28, 18), 330, 122));
  add_item(28, option(pair("16-bit", 90, 28, 18), 430, 122));
  add_item(29, option(pair("Off", 80, 28, 18), 320, 156));
  add_item(30, option(pair("Stream", 90, 28, 18), 410, 156));
  add_item(31, option(pair("MIDI", 80, 28, 18), 500, 156));
  // The digits' pairs stand in a row: the values show digit d as sprite digits + 2d.
  const auto digits = static_cast<std::int32_t>(take(20));
  for (std::uint32_t d = 0; d < 10; ++d) paint_pair(static_cast<std::uint32_t>(digits) + 2 * d, fmt::format("{}", d), 20, 28, 20);
  const std::int32_t percent = pair("%", 24, 28, 20);
  for (std::uint32_t row = 0; row < 2; ++row) {
    const float y = 190 + 34.0f * row;
    add_item(32 + 4 * row, option(digits + 2, 300, y));
    add_item(33 + 4 * row, option(digits, 318, y));
    add_item(34 + 4 * row, option(digits, 336, y));
    add_item(35 + 4 * row, option(percent, 358, y));
  }
  add_item(40, option(pair("Full screen", 130, 28, 18), 350, 258));
  add_item(41, option(pair("Window", 100, 28, 18), 480, 258));
  add_item(42, option(pair("Off", 80, 28, 18), 320, 292));
  add_item(43, option(pair("On", 80, 28, 18), 400, 292));
  // The pad buttons.
  const std::array<const char*, 12> kPad{"Shot", "Bomb", "Focus", "Skip", "Pause", "Up",
                                         "Down", "Left", "Right", "Shot focus", "Reset", "Quit"};
  const auto pad = [](std::int32_t sprite, float x, float y) { return Item{sprite, {x, y}, false, {4}, {kAnyInterrupt}}; };
  for (std::uint32_t k = 0; k < 12; ++k) {
    const float y = 70 + 30.0f * k;
    add_item(45 + k, pad(pair(kPad[k], 200, 26, 19), 200, y));
    if (k < 9) {
      add_item(57 + 2 * k, pad(digits, 360, y));
      add_item(58 + 2 * k, pad(digits, 378, y));
    }
  }
  add_item(75, pad(pair("Off", 70, 26, 18), 370, 340));
  add_item(76, pad(pair("On", 70, 26, 18), 440, 340));
  // Difficulties: chosen, they step aside while the team is chosen.
  const std::array<const char*, 5> kRanks{"Easy", "Normal", "Hard", "Extreme", "Extra"};
  for (std::uint32_t k = 0; k < 5; ++k) {
    // The cursor's interrupts (24 on, 25 off) may replace the screen's 7 in the frame it opens.
    const std::vector<std::int32_t> shows = k < 4 ? std::vector<std::int32_t>{7, 24, 25} : std::vector<std::int32_t>{12};
    Item it{pair(kRanks[k], 300, 48, 38), {320, k < 4 ? 150 + 70.0f * k : 240.0f}, false, shows, {kAnyInterrupt}};
    it.aside = std::array<float, 3>{100, 40, 0.6f};
    add_item(131 + k, it);
  }
  // Characters and teams.
  const std::array<Rgba, 8> kHair{{{230, 60, 80, 255}, {250, 230, 120, 255}, {60, 90, 200, 255}, {240, 240, 250, 255},
                                   {130, 60, 40, 255}, {90, 200, 120, 255}, {160, 90, 220, 255}, {40, 40, 60, 255}}};
  const std::array<Rgba, 8> kCloth{{{200, 40, 50, 255}, {240, 240, 250, 255}, {50, 60, 120, 255}, {120, 90, 200, 255},
                                    {80, 140, 60, 255}, {220, 140, 60, 255}, {60, 40, 110, 255}, {180, 40, 60, 255}}};
  // The portraits stand in the left part of the screen, for the team choice and for the
  // practice and spell-practice lists alike (the same interrupts show them on all these
  // screens), so that the lists have the right part to themselves; the team's name stands
  // under them.
  const std::array<bool, 8> kLeft{true, false, false, true, true, false, false, true};
  for (std::uint32_t k = 0; k < 8; ++k) {
    const auto n = static_cast<std::int32_t>(take(1));
    s.sprite(static_cast<std::uint32_t>(n), kDemoPortraitSize[0], kDemoPortraitSize[1],
             [&, k](Canvas& c, Rect r) { portrait(c, r, kHair[k], kCloth[k]); });
    Item it{n, {kLeft[k] ? kDemoPortraitX[0] : kDemoPortraitX[1], kDemoPortraitY}, false, {9}, {kAnyInterrupt}};
    it.dim_on = 23;
    add_item(111 + k, it);
  }
  const float plate_x = (kDemoPortraitX[0] + kDemoPortraitX[1]) / 2;
  for (std::uint32_t k = 0; k < 12; ++k) {
    const auto n = static_cast<std::int32_t>(take(1));
    s.sprite(static_cast<std::uint32_t>(n), 260, 40, word(face, kDemoTeams[k], 26, 1));
    add_item(119 + k, {n, {plate_x, kDemoPortraitY + kDemoPortraitSize[1] / 2 + 30}, false, {9}, {kAnyInterrupt}});
  }
  // Anchors of the lists the code writes itself: the practice and spell-practice lists hang
  // from item 141, right of the portraits.
  s.script(141, still(-1, kDemoListAnchor));
  // The dark card behind those lists (18) and behind the spell card list with its detail (26):
  // the rows of stages not yet reached and of cards not chosen are drawn in dark greys, which
  // read only on a backdrop darker than they are.
  const std::uint32_t list_card = take(1);
  s.sprite(list_card, kDemoListCard[2], kDemoListCard[3], [](Canvas& c, Rect r) {
    fill(c, box(r[0], r[1], r[2], r[3], 10), solid({120, 100, 200, 255}), r);
    fill(c, box(r[0] + 1.5f, r[1] + 1.5f, r[2] - 3, r[3] - 3, 9), solid(kDemoListCardColour), r);
  });
  {
    AnmAsm a;
    a.op(kTopLeft).op(kSprite, {ai(static_cast<std::int32_t>(list_card))}).op(kAlpha, {ai(0)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(18)}).op(kPos, {af(kDemoListCard[0]), af(kDemoListCard[1]), af(0)}).op(kScale, {af(1), af(1)});
    a.op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(26)}).op(kPos, {af(kDemoCardListCard[0]), af(kDemoCardListCard[1]), af(0)});
    a.op(kScale, {af(kDemoCardListCard[2] / kDemoListCard[2]), af(kDemoCardListCard[3] / kDemoListCard[3])});
    a.op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(kAnyInterrupt)}).op(kFade, {ai(0), ai(8)}).op(kWaitInterrupt).end();
    s.script(kDemoListCardItem, a.code());
  }
  spell_gauge_dial(s, take(1));
  // The replay list: its header, the fifteen lines of a page, and for a chosen replay its rate,
  // the stages' heading and lines. While the stages and playback options show (15, 19) the
  // page's lines step aside, the chosen one (17) above the stages; 14 brings the page back.
  constexpr float kListX = 40, kListY = 106, kLine = 18;
  s.script(79, still(-1, {{kListX, kListY - 22}}));
  for (std::uint32_t k = 0; k < 15; ++k) {
    const float y = kListY + kLine * static_cast<float>(k);
    AnmAsm a;
    a.op(kPos, {af(kListX), af(y), af(0)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(15)}).op(kPos, {af(kAsideX), af(y), af(0)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(17)}).op(kPos, {af(kListX), af(kListY), af(0)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(14)}).op(kPos, {af(kListX), af(y), af(0)}).op(kWaitInterrupt).end();
    s.script(80 + k, a.code());
  }
  s.script(78, still(-1, {{300, kListY + 22}}));
  s.script(95, still(-1, {{kListX, kListY + 54}}));
  for (std::uint32_t k = 0; k < 9; ++k) s.script(96 + k, still(-1, {{kListX, kListY + 74 + kLine * static_cast<float>(k)}}));
  const std::array<const char*, 3> kPlayback{"Normal speed", "As recorded", "Fast forward"};
  for (std::uint32_t k = 0; k < 3; ++k) {
    Item it{pair(kPlayback[k], 220, 30, 20), {500, kListY + 90 + 36.0f * k}, false, {20}, {kAnyInterrupt}};
    it.dim_on = 21;
    add_item(108 + k, it);
  }
  for (std::uint32_t k = 0; k < 150; ++k) {
    if (k < 44) continue;
    if ((k >= 45 && k <= 76) || (k >= 78 && k <= 104) || (k >= 108 && k <= 135) || k == 141 || k == kDemoListCardItem ||
        k == kSpellGaugeDialScript) {
      continue;
    }
    s.script(k, idle());
  }
  return s;
}

DemoSheet front_sheet(const Typeface& face) {
  DemoSheet s("data/front.png", 512, 256);
  s.sprite(13, 32, 32, [](Canvas& c, Rect r) { panel_tile(c, r); });
  s.sprite(14, 128, 16, [](Canvas& c, Rect r) {
    fill_rect(c, r[0], r[1], r[2], r[3], linear({40, 32, 96, 255}, {14, 10, 40, 255}, 0, r[1], 0, r[1] + r[3]));
    fill_rect(c, r[0], r[1] + 7, r[2], 2, solid({120, 100, 200, 255}));
  });
  s.sprite(15, 128, 16, [](Canvas& c, Rect r) { fill(c, box(r[0], r[1] + 1, r[2], r[3] - 2, 4), solid({0, 0, 0, 110}), r); });
  const std::array<const char*, 8> kLabels{"HiScore", "Score", "Player", "Bomb", "Power", "Graze", "Point", "Time"};
  const std::array<float, 8> kY{48, 64, 88, 104, 144, 160, 176, 192};
  for (std::uint32_t k = 0; k < 8; ++k) {
    s.sprite(k, 62, 16, [&face, text = std::string(kLabels[k])](Canvas& c, Rect r) {
      TextStyle st = golden(12, r);
      st.outline_width = 1.2f;
      face.draw_left(c, text, r, st);
    });
    s.script(k, still(static_cast<std::int32_t>(k), {{452, kY[k]}}));
  }
  s.sprite(8, 200, 90, [&face](Canvas& c, Rect r) {
    face.draw_centred(c, "yvex", {r[0], r[1], r[2], 56}, golden(44, r));
    face.draw_centred(c, "demo game", {r[0], r[1] + 52, r[2], 30}, bright(18));
  });
  s.script(8, still(8, {{528, 380}}));
  s.script(9, idle());
  s.sprite(10, 14, 14, [](Canvas& c, Rect r) { fill(c, star(r[0] + 7, r[1] + 7.5f, 7, 3, 5), radial(kWhite, {255, 90, 150, 255}, r[0] + 7, r[1] + 7, 7), r); });
  s.sprite(11, 14, 14, [](Canvas& c, Rect r) { fill(c, star(r[0] + 7, r[1] + 7.5f, 7, 3, 5), radial(kWhite, {90, 220, 110, 255}, r[0] + 7, r[1] + 7, 7), r); });
  s.script(10, still(10));
  s.script(11, still(11));
  s.sprite(12, 34, 12, [&face](Canvas& c, Rect r) { face.draw_centred(c, "BOSS", r, golden(10, r)); });
  s.script(12, still(12, {{48, 21}}));
  for (std::uint32_t k = 13; k < 16; ++k) s.script(k, idle());
  for (std::uint32_t k = 16; k < 40; ++k) s.sprite(k, 4, 4, nothing());
  return s;
}

// The player's sheet: two ships (one per character), their shot and options, the bomb glow.
DemoSheet player_sheet(std::uint32_t team) {
  DemoSheet s(fmt::format("data/player{:02}.png", team), 256, 256);
  const std::array<Rgba, 4> kHull{{{220, 70, 90, 255}, {80, 150, 255, 255}, {90, 220, 130, 255}, {200, 120, 255, 255}}};
  for (std::uint32_t c = 0; c < 2; ++c) {
    const Rgba hull = c == 0 ? kHull[team] : mix(kHull[team], {255, 220, 120, 255}, 0.45f);
    s.sprite(c, 32, 44, [hull](Canvas& cv, Rect r) { ship(cv, r, hull, {60, 60, 120, 255}); });
  }
  s.sprite(2, 10, 28, [team, &kHull](Canvas& c, Rect r) {
    fill(c, capsule(r[0] + 5, r[1] + 4, r[0] + 5, r[1] + 24, 3.2f), linear(kWhite, with_alpha(kHull[team], 0.8f), 0, r[1], 0, r[1] + 28), r);
  });
  s.sprite(3, 16, 16, [team, &kHull](Canvas& c, Rect r) { orb(c, r, mix(kHull[team], kWhite, 0.3f), 0.35f); });
  s.sprite(4, 128, 128, [team, &kHull](Canvas& c, Rect r) { glow(c, r, mix(kHull[team], kWhite, 0.4f)); });
  // Scripts 0..9 the ship (five per character), 11 a shot in flight and 12 its hit (the shot
  // file's script plus 10 and 11), 18, 21, 24 and 29 the options, 20 and up the bomb.
  for (std::uint32_t k = 0; k < 105; ++k) {
    if (k < 10) {
      s.script(k, still(k < 5 ? 0 : 1));
    } else if (k == 11) {
      s.script(k, still(2));
    } else if (k == 12) {
      s.script(k, flash(3, 10, 1.8f));
    } else if (k == 18 || k == 21 || k == 24 || k == 29) {
      s.script(k, spinning(3, 0.08f, false));
    } else if (k >= 20) {
      s.script(k, spinning(4, 0.02f, true));
    } else {
      s.script(k, idle());
    }
  }
  return s;
}

// Bodies of each bullet type, spawn and cancel flashes, lasers, items and effects.
DemoSheet etama_sheet(const Typeface& face) {
  DemoSheet s("data/etama.png", 512, 512);
  struct Kind {
    std::uint32_t base;
    float size;
    int shape;
  };
  const std::array<Kind, 8> kKinds{{{0, 8, 0}, {16, 12, 0}, {32, 16, 2}, {48, 16, 0}, {64, 16, 4}, {80, 16, 5}, {96, 16, 6}, {112, 30, 0}}};
  for (const Kind& k : kKinds) {
    for (std::uint32_t c = 0; c < 16; ++c) {
      s.sprite(k.base + c, k.size, k.size, [k, c](Canvas& cv, Rect r) { bullet_shape(cv, r, k.shape, kPalette[c]); });
    }
  }
  for (std::uint32_t c = 0; c < 16; ++c) {
    s.sprite(128 + c, 16, 64, [c](Canvas& cv, Rect r) {
      const float cx = r[0] + 8;
      fill(cv, box(r[0] + 1, r[1], 14, r[3], 6), linear(with_alpha(kPalette[c], 0.1f), kPalette[c], r[0], 0, cx, 0), r);
      fill(cv, box(cx - 2.5f, r[1], 5, r[3], 2.5f), solid(kWhite), r);
    });
  }
  for (std::uint32_t m = 0; m < 5; ++m) s.sprite(146 + m, 24, 24, [m](Canvas& c, Rect r) { glow(c, r, kPalette[m * 3]); });
  for (std::uint32_t c = 0; c < 16; ++c) {
    s.sprite(160 + c, 24, 24, [c](Canvas& cv, Rect r) {
      fill(cv, ring(r[0] + 12, r[1] + 12, 8, 3), radial(kWhite, with_alpha(kPalette[c * 3 % 16], 0.4f), r[0] + 12, r[1] + 12, 11), r);
    });
  }
  const std::array<std::pair<const char*, Rgba>, 10> kItems{{{"P", {230, 40, 50, 255}},
                                                               {"S", {60, 110, 240, 255}},
                                                               {"P", {230, 40, 50, 255}},
                                                               {"B", {40, 170, 70, 255}},
                                                               {"F", {230, 170, 30, 255}},
                                                               {"L", {230, 80, 200, 255}},
                                                               {"*", {240, 200, 60, 255}},
                                                               {"T", {90, 200, 220, 255}},
                                                               {"s", {60, 110, 240, 255}},
                                                               {"+", {150, 150, 160, 255}}}};
  for (std::uint32_t k = 0; k < kItems.size(); ++k) {
    const float side = k == 2 ? 20.0f : k == 8 ? 12.0f : 16.0f;
    s.sprite(180 + k, side, side, [&face, k, &kItems](Canvas& c, Rect r) {
      fill(c, box(r[0] + 0.5f, r[1] + 0.5f, r[2] - 1, r[3] - 1, 3), linear(mix(kItems[k].second, kWhite, 0.4f), kItems[k].second, 0, r[1], 0, r[1] + r[3]), r);
      TextStyle st = bright(r[3] * 0.72f);
      st.outline_width = 0.8f;
      st.shadow = {0, 0, 0, 0};
      face.draw_centred(c, kItems[k].first, r, st);
    });
  }
  s.sprite(190, 48, 48, [](Canvas& c, Rect r) { fill(c, ring(r[0] + 24, r[1] + 24, 17, 6), radial(kWhite, {255, 160, 80, 0}, r[0] + 24, r[1] + 24, 23), r); });
  s.sprite(191, 24, 24, [](Canvas& c, Rect r) { fill(c, star(r[0] + 12, r[1] + 12, 11, 3, 4), radial(kWhite, {255, 240, 160, 60}, r[0] + 12, r[1] + 12, 11), r); });
  s.sprite(192, 48, 48, [](Canvas& c, Rect r) { glow(c, r, {180, 200, 255, 255}); });
  const auto body = [&](std::uint32_t script, std::uint32_t sprite) { s.script(script, still(static_cast<std::int32_t>(sprite))); };
  for (std::uint32_t t = 0; t <= 9; ++t) body(t, kKinds[std::min<std::uint32_t>(t, 7)].base);
  body(10, 128);
  for (std::uint32_t k = 11; k <= 14; ++k) body(k, 128);
  for (std::uint32_t k : {15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 26u, 27u}) s.script(k, flash(160, 12, 1.6f));
  body(25, 112);
  for (std::uint32_t k = 28; k <= 104; ++k) {
    if (k >= 61 && k <= 70) {
      body(k, 180 + (k - 61));
    } else {
      s.script(k, flash(k % 3 == 0 ? 190 : k % 3 == 1 ? 191 : 192, 30, 2.0f));
    }
  }
  s.script(105, idle());
  for (std::uint32_t k = 106; k <= 120; ++k) body(k, kKinds[(k - 106) % 8].base);
  return s;
}

// The enemies: spirits of several kinds and the boss.
DemoSheet enemy_sheet(const std::string& image) {
  DemoSheet s(image, 256, 128);
  s.sprite(0, 32, 32, [](Canvas& c, Rect r) { fairy(c, r, {80, 140, 255, 255}); });
  s.sprite(1, 32, 32, [](Canvas& c, Rect r) {
    fill(c, star(r[0] + 16, r[1] + 16, 15, 9, 8), linear({255, 200, 200, 255}, {170, 30, 40, 255}, 0, r[1], 0, r[1] + 32), r);
    orb(c, {r[0] + 8, r[1] + 8, 16, 16}, {255, 80, 60, 255});
  });
  s.sprite(2, 32, 32, [](Canvas& c, Rect r) { fairy(c, r, {80, 220, 120, 255}); });
  s.sprite(3, 24, 24, [](Canvas& c, Rect r) { fairy(c, r, {255, 200, 60, 255}); });
  s.sprite(4, 64, 80, [](Canvas& c, Rect r) { boss(c, r); });
  for (std::uint32_t k = 0; k < 105; ++k) s.script(k, still(static_cast<std::int32_t>(k <= 4 ? k : 0)));
  return s;
}

// The stage background: a ground tile that scrolls and standing lanterns and trees.
DemoSheet background_sheet(const std::string& image, std::uint32_t stage) {
  DemoSheet s(image, 256, 256);
  const Rgba ground = stage % 2 == 0 ? Rgba{30, 60, 50, 255} : Rgba{50, 40, 70, 255};
  s.sprite(0, 128, 128, [ground, stage](Canvas& c, Rect r) {
    fill_rect(c, r[0], r[1], r[2], r[3], linear(mix(ground, kWhite, 0.08f), ground, r[0], r[1], r[0] + r[2], r[1] + r[3]));
    for (std::uint32_t k = 0; k < 40; ++k) {
      const float x = r[0] + hash01(k, stage) * r[2], y = r[1] + hash01(k + 99, stage) * r[3];
      fill(c, circle(x, y, 1 + 3 * hash01(k, 7)), solid(with_alpha(mix(ground, kWhite, 0.25f), 0.7f)), r);
    }
    fill_rect(c, r[0] + r[2] / 2 - 6, r[1], 12, r[3], solid({140, 120, 90, 140}));
  });
  s.sprite(1, 48, 96, [](Canvas& c, Rect r) {
    fill(c, polygon({{r[0] + 24, r[1] + 2}, {r[0] + 2, r[1] + 70}, {r[0] + 46, r[1] + 70}}), linear({60, 150, 90, 255}, {20, 60, 40, 255}, 0, r[1], 0, r[1] + 70), r);
    fill_rect(c, r[0] + 20, r[1] + 68, 8, 26, solid({90, 60, 40, 255}));
  });
  s.sprite(2, 32, 64, [](Canvas& c, Rect r) {
    fill_rect(c, r[0] + 14, r[1] + 20, 4, 44, solid({70, 60, 60, 255}));
    glow(c, {r[0], r[1], 32, 32}, {255, 190, 90, 255});
    fill(c, box(r[0] + 10, r[1] + 8, 12, 16, 3), solid({255, 220, 140, 255}), r);
  });
  s.sprite(3, 64, 64, [ground, stage](Canvas& c, Rect r) {
    fill_rect(c, r[0], r[1], r[2], r[3], solid(mix(ground, {0, 0, 0, 255}, 0.2f)));
    for (std::uint32_t k = 0; k < 24; ++k) {
      const float x = r[0] + hash01(k, stage + 5) * r[2], y = r[1] + hash01(k + 7, stage + 5) * r[3];
      fill(c, capsule(x, y, x + 1, y - 4, 0.8f), solid(mix(ground, {160, 220, 140, 255}, 0.4f)), r);
    }
  });
  AnmAsm ground_script;
  ground_script.op(kSprite, {ai(0)}).op(kScrollY, {af(-0.004f)}).op(kWaitInterrupt).end();
  s.script(0, ground_script.code());
  s.script(1, still(1));
  s.script(2, still(2));
  s.script(3, still(3));
  for (std::uint32_t k = 4; k < 105; ++k) s.script(k, still(static_cast<std::int32_t>(k % 4)));
  return s;
}

DemoSheet face_sheet(const std::string& image, bool boss_side, std::uint32_t seed) {
  DemoSheet s(image, 512, 256);
  const Rgba hair{static_cast<std::uint8_t>(80 + 170 * hash01(seed, 1)), static_cast<std::uint8_t>(60 + 150 * hash01(seed, 2)),
                  static_cast<std::uint8_t>(80 + 170 * hash01(seed, 3)), 255};
  const Rgba cloth = boss_side ? Rgba{110, 40, 160, 255} : Rgba{200, 60, 70, 255};
  s.sprite(0, 128, 176, [hair, cloth](Canvas& c, Rect r) { portrait(c, r, hair, cloth); });
  s.sprite(1, 128, 176, [hair, cloth](Canvas& c, Rect r) { portrait(c, r, mix(hair, kWhite, 0.2f), mix(cloth, kWhite, 0.2f)); });
  const std::array<float, 2> at{boss_side ? 330.0f : 110.0f, 300};
  // Script 0 is the cut-in of a bomb or a card: nothing sends it an end, so it leaves by itself,
  // about two seconds after it came. (A card's cut-in asks for a sprite of the card's number,
  // which the sheet does not have: the portrait stays the one shown.)
  s.script(0, banner(0, at, 0, 70));
  // The dialogue's portraits (scripts 1 to 7) stand until the dialogue ends.
  for (std::uint32_t k = 1; k < 8; ++k) {
    AnmAsm a;
    a.op(kSprite, {ai(k % 2 == 0 ? 0 : 1)}).op(kPos, {af(at[0]), af(at[1]), af(0)}).op(kAlpha, {ai(0)});
    a.op(kFade, {ai(255), ai(15)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(3)}).op(kRgb, {ai(255), ai(255), ai(255)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(4)}).op(kRgb, {ai(140), ai(140), ai(160)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(kAnyInterrupt)}).op(kWaitInterrupt).end();
    s.script(k, a.code());
  }
  return s;
}

// The backdrop of the cut-ins (the GUI's face overlays): a band behind the portrait, on the
// player's side for a bomb (script 0, sprite 0 or 1 by the bomb's face) and on the boss's side
// for a card (script 1). Like the portrait it leaves by itself; scripts 2 and 3 (the overlays'
// second layer) show nothing.
DemoSheet cut_in_backdrop_sheet() {
  DemoSheet s("data/face_cdbg.png", 256, 128);
  const auto band = [](Rgba colour) {
    return [colour](Canvas& c, Rect r) {
      fill(c, box(r[0], r[1], r[2], r[3], r[3] / 2), linear(with_alpha(colour, 0), with_alpha(colour, 0.55f), r[0], r[1], r[0] + r[2] / 2, r[1]), r);
    };
  };
  s.sprite(0, 200, 48, band({255, 170, 90, 255}));
  s.sprite(1, 200, 48, band({120, 170, 255, 255}));
  s.script(0, banner(0, {110, 340}, 0, 70));
  s.script(1, banner(0, {330, 340}, 0, 70));
  AnmAsm none;
  none.op(kEnd).end();
  s.script(2, none.code());
  s.script(3, none.code());
  return s;
}

DemoSheet stage_title_sheet(const Typeface& face, const std::string& image, const std::string& digits) {
  DemoSheet s(image, 512, 128);
  s.sprite(0, 300, 56, word(face, demo_stage_title(digits), 44, 1));
  s.sprite(1, 360, 30, word(face, demo_stage_subtitle(digits), 20));
  s.script(0, banner(0, {{kFieldCentre, 110}}, 10, 120));
  s.script(1, banner(1, {{kFieldCentre, 150}}, 30, 100));
  for (std::uint32_t k = 2; k < 8; ++k) s.script(k, idle());
  return s;
}

// The stage-clear tally's backing (script 0): a dark panel under its lines with the key that
// goes on. Once it stands (waiting), the stage stops drawing its scenery behind the tally.
DemoSheet loading_sheet(const Typeface& face, const std::string& image) {
  DemoSheet s(image, 512, 512);
  s.sprite(0, 310, 320, [&face](Canvas& c, Rect r) {
    fill(c, box(r[0], r[1], r[2], r[3], 12), solid({8, 6, 30, 200}), r);
    fill_rect(c, r[0] + 16, r[1] + r[3] - 40, r[2] - 32, 1.5f, solid({120, 100, 200, 220}));
    face.draw_centred(c, "Press Z or Enter to go on", {r[0], r[1] + r[3] - 34, r[2], 28}, golden(17, r));
  });
  AnmAsm a;
  a.op(kTopLeft).op(kSprite, {ai(0)}).op(kPos, {af(100), af(80), af(0)}).op(kAlpha, {ai(0)}).op(kFade, {ai(255), ai(20)});
  a.at(20).op(kWaitInterrupt).end();
  s.script(0, a.code());
  for (std::uint32_t k = 1; k < 105; ++k) s.script(k, idle());
  return s;
}

// The night clock, one dial per hour of the night (sprites 0..15): the hand on the hour, the
// hours gone shaded from the top. The continue menu shows it under its answers (script 1), at
// the hour the code sets, from its opening on, shown with no sprite of its own (a sprite of its
// own would hide the code's hour behind its first); a continue that moves
// the hour on (interrupt 1) makes it beat once, and it leaves with the menu (2).
DemoSheet times_sheet() {
  DemoSheet s("data/times.png", 512, 128);
  constexpr float kSize = 48, kRadius = 21;
  for (std::uint32_t k = 0; k < 16; ++k) {
    s.sprite(k, kSize, kSize, [k](Canvas& c, Rect r) {
      const float cx = r[0] + kSize / 2, cy = r[1] + kSize / 2;
      const auto at = [&](float hours, float radius) {
        const float a = hours / 12.0f * 6.2831853f - 1.5707963f;
        return std::array<float, 2>{cx + radius * std::cos(a), cy + radius * std::sin(a)};
      };
      fill(c, circle(cx, cy, kRadius), radial({250, 245, 230, 255}, {205, 195, 165, 255}, cx, cy, kRadius), r);
      const float gone = std::min(static_cast<float>(k), 12.0f);
      if (gone > 0) {
        std::vector<std::array<float, 2>> sector{{cx, cy}};
        for (int step = 0; step <= 48; ++step) sector.push_back(at(gone * static_cast<float>(step) / 48.0f, kRadius - 1));
        fill(c, polygon(std::move(sector)), solid({52, 40, 110, 150}), r);
      }
      for (int h = 0; h < 12; ++h) {
        const auto [x0, y0] = at(static_cast<float>(h), kRadius - 5);
        const auto [x1, y1] = at(static_cast<float>(h), kRadius - 2);
        fill(c, capsule(x0, y0, x1, y1, h % 3 == 0 ? 1.4f : 0.8f), solid({90, 60, 40, 255}), r);
      }
      fill(c, ring(cx, cy, kRadius, 2.5f), solid({90, 60, 40, 255}), r);
      const auto [hx, hy] = at(static_cast<float>(k), kRadius - 6);
      fill(c, capsule(cx, cy, hx, hy, 1.8f), solid({40, 30, 60, 255}), r);
      fill(c, circle(cx, cy, 2.8f), solid({40, 30, 60, 255}), r);
    });
  }
  s.script(0, idle());
  AnmAsm clock;
  clock.op(kVisible, {ai(1)}).op(kPos, {af(kFieldCentre), af(352), af(0)}).op(kAlpha, {ai(0)}).op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
  clock.op(kOnInterrupt, {ai(1)}).op(kScale, {af(1.35f), af(1.35f)}).op(kScaleTo, {af(1), af(1), ai(14)}).op(kWaitInterrupt);
  clock.op(kOnInterrupt, {ai(2)}).op(kFade, {ai(0), ai(8)}).op(kWaitInterrupt);
  clock.end();
  s.script(1, clock.code());
  s.script(2, idle());
  return s;
}

// The second sheet of text sprites: the records' statistics lines 14 to 19 (sprites 2 to 7),
// and the title's lines that the screens place by their left edge: the spell-practice headers
// (scripts 2 and 3), the card list's names (2 to 16) and header (17), the replay detail's card
// name (11). Script k shows sprite k, so lines shown together never share a sprite.
DemoSheet result_text_sheet() {
  DemoSheet s("data/resulttext.png", 1024, 512);
  for (std::uint32_t k = 0; k < 18; ++k) s.line_sprite(k, kTextLineWidth, 16);
  for (std::uint32_t k = 0; k < 2; ++k) s.script(k, idle());
  for (std::uint32_t k = 2; k < 18; ++k) s.script(k, still(static_cast<std::int32_t>(k), std::nullopt, true));
  return s;
}

// The music room: a panel behind the list and the comments, and a text sprite per track
// (script k + 1 shows sprite k + 1), lit under the cursor (1) and dimmed otherwise (2); the code
// writes the row numbers in the track's colour.
DemoSheet music_sheet() {
  DemoSheet s("data/music00.png", 1024, 1024);
  const auto& panel = kDemoMusicPanel;
  s.sprite(0, panel[2], panel[3], [](Canvas& c, Rect r) {
    fill(c, box(r[0], r[1], r[2], r[3], 14), solid({8, 6, 30, 170}), r);
    fill_rect(c, r[0] + 20, r[1] + kDemoMusicDividerY - kDemoMusicPanel[1], r[2] - 40, kDemoMusicDividerHeight,
              solid({120, 100, 200, 200}));
  });
  s.script(0, still(0, {{panel[0], panel[1]}}, true));
  for (std::uint32_t k = 1; k <= 32; ++k) {
    s.line_sprite(k, 320, 16);
    AnmAsm a;
    a.op(kSprite, {ai(static_cast<std::int32_t>(k))}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(1)}).op(kRgb, {ai(255), ai(255), ai(255)}).op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(2)}).op(kRgb, {ai(150), ai(150), ai(175)}).op(kWaitInterrupt).end();
    s.script(k, a.code());
  }
  return s;
}

// A choice of the records' menus (the screen's menu interrupts: 22 appearing and 21 not under
// the cursor, 20 under it, 23 chosen, 1 passed over). A chosen one that names what a page shows
// stays as the page's heading (`heading`), where 24 takes it away and 25 brings it back (the
// tables' and the history's shot column changing).
Bytes records_choice(std::int32_t sprite, std::array<float, 2> at, std::optional<std::array<float, 2>> heading) {
  AnmAsm a;
  const auto place = [&a](std::array<float, 2> p, float scale) {
    a.op(kPos, {af(p[0]), af(p[1]), af(0)}).op(kScale, {af(scale), af(scale)});
  };
  a.op(kSprite, {ai(sprite)}).op(kAlpha, {ai(0)}).op(kWaitInterrupt);
  for (std::int32_t n : {21, 22}) {
    a.op(kOnInterrupt, {ai(n)});
    place(at, 1);
    a.op(kRgb, {ai(120), ai(120), ai(150)}).op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
  }
  a.op(kOnInterrupt, {ai(20)});
  place(at, 1);
  a.op(kRgb, {ai(255), ai(255), ai(255)}).op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
  if (heading) {
    for (std::int32_t n : {23, 25}) {
      a.op(kOnInterrupt, {ai(n)});
      place(*heading, 0.75f);
      a.op(kRgb, {ai(255), ai(255), ai(255)}).op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
    }
  }
  a.op(kOnInterrupt, {ai(kAnyInterrupt)}).op(kFade, {ai(0), ai(8)}).op(kWaitInterrupt).end();
  return a.code();
}

// The records and result screens' items.
DemoSheet result_sheet(const Typeface& face) {
  DemoSheet s("data/result00.png", 1024, 1024);
  // The top menu; a page chosen from it has the screen to itself.
  const std::array<const char*, 4> kMenu{"High Scores", "Spell Cards", "Statistics", "Back to title"};
  for (std::uint32_t k = 0; k < 4; ++k) {
    s.sprite(k, 240, 36, word(face, kMenu[k], 26, 1));
    s.script(k, records_choice(static_cast<std::int32_t>(k), {320, 300 + 38.0f * k}, std::nullopt));
  }
  // The tables' difficulty and shot type, the history's card class and shot column: lists in
  // the middle of the screen; the chosen ones head the page, left and right of its title.
  constexpr std::array<float, 2> kLeftHeading{110, 40}, kRightHeading{530, 40};
  const std::array<const char*, 6> kClasses{"Easy", "Normal", "Hard", "Extreme", "Extra", "All cards"};
  std::uint32_t next = 33;  // after the history rows' bar
  const auto choice = [&](std::uint32_t item, const std::string& text, std::array<float, 2> at, std::array<float, 2> heading) {
    s.sprite(next, 200, 30, word(face, text, 21, 1));
    s.script(item, records_choice(static_cast<std::int32_t>(next++), at, heading));
  };
  for (std::uint32_t k = 0; k < 5; ++k) choice(4 + k, kClasses[k], {320, 150 + 44.0f * k}, kLeftHeading);
  for (std::uint32_t k = 0; k < 6; ++k) choice(9 + k, kClasses[k], {320, 140 + 40.0f * k}, kLeftHeading);
  for (std::uint32_t k = 0; k < 12; ++k) choice(15 + k, kDemoTeams[k], {320, 104 + 26.0f * k}, kRightHeading);
  for (std::uint32_t k = 0; k < 13; ++k) choice(27 + k, k < 12 ? kDemoTeams[k] : "All teams", {320, 96 + 25.0f * k}, kRightHeading);
  s.sprite(4, 300, 40, word(face, "Save the replay?", 28, 1));
  s.sprite(5, 120, 34, word(face, "Yes", 24));
  s.sprite(6, 120, 34, word(face, "No", 24));
  s.sprite(7, 520, 30, word(face, "A game with a continue cannot be saved", 20));
  s.sprite(8, 520, 30, word(face, "A game in slow mode cannot be saved", 20));
  s.sprite(9, 420, 210, [&face](Canvas& c, Rect r) {
    fill(c, box(r[0], r[1], r[2], r[3], 10), solid({10, 8, 30, 170}), r);
    const std::array<const char*, 8> kRows{"Score", "Difficulty", "Progress", "Continues", "Misses", "Bombs", "Last spells", "Slowdown"};
    for (std::uint32_t k = 0; k < kRows.size(); ++k) {
      face.draw_left(c, kRows[k], {r[0] + 16, r[1] + 32 + 22.0f * k - 2, 180, 20}, golden(15, r));
    }
  });
  const auto item = [&](std::uint32_t index, std::int32_t sprite, std::array<float, 2> at, std::vector<std::int32_t> show) {
    s.script(index, menu_item({sprite, at, false, std::move(show), {kAnyInterrupt}}));
  };
  s.sprite(10, 440, 34, word(face, "Replace the replay in this slot?", 22, 1));
  // The answers serve the save question (11) in the middle of the screen and the replace
  // question (13) below the save list.
  const auto answer = [](std::int32_t sprite, float x) {
    AnmAsm a;
    a.op(kSprite, {ai(sprite)}).op(kAlpha, {ai(0)}).op(kWaitInterrupt);
    for (const auto& [n, y] : {std::pair{11, 230.0f}, std::pair{13, 436.0f}}) {
      a.op(kOnInterrupt, {ai(n)}).op(kPos, {af(x), af(y), af(0)}).op(kFade, {ai(255), ai(8)}).op(kWaitInterrupt);
    }
    a.op(kOnInterrupt, {ai(kAnyInterrupt)}).op(kFade, {ai(0), ai(8)}).op(kWaitInterrupt).end();
    return a.code();
  };
  item(49, 4, {320, 180}, {11});
  s.script(50, answer(5, 250));
  s.script(51, answer(6, 390));
  item(52, 8, {320, 200}, {19});
  item(53, 7, {320, 200}, {14});
  item(54, 10, {320, 400}, {13});
  // The anchor of the score table and the history: the screen draws them only while it stands
  // inside the screen, so it waits beside it and slides in on the interrupts that show a table
  // (3..7, one per difficulty) or a history page (10); any other sends it away at once.
  constexpr float kTableY = 80;
  AnmAsm anchor;
  anchor.op(kPos, {af(kAsideX), af(kTableY), af(0)}).op(kWaitInterrupt);
  for (std::int32_t n : {3, 4, 5, 6, 7, 10}) {
    anchor.op(kOnInterrupt, {ai(n)}).op(kPos, {af(kAsideX), af(kTableY), af(0)}).op(kMove, {af(40), af(kTableY), af(0), ai(10)}).op(kWaitInterrupt);
  }
  anchor.op(kOnInterrupt, {ai(kAnyInterrupt)}).op(kPos, {af(kAsideX), af(kTableY), af(0)}).op(kWaitInterrupt).end();
  s.script(40, anchor.code());
  // The save list: its header and fifteen slot rows of 40 columns (13 pixels each) stand aside
  // until the list opens (12). For the replay's name (17) only the chosen row (16) stays, under
  // the header and clear of the letter grid below; the replace question (13) keeps the list.
  constexpr float kSlotX = 60, kSlotY = 100, kSlotLine = 18;
  const auto slot_item = [](std::optional<float> listed, bool header) {
    AnmAsm a;
    const auto at = [&a](float x, float y) { a.op(kPos, {af(x), af(y), af(0)}); };
    at(kAsideX, kSlotY);
    a.op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(12)});
    at(kSlotX, listed.value_or(kSlotY - 22));
    a.op(kWaitInterrupt);
    for (std::int32_t n : {13, 16}) {
      a.op(kOnInterrupt, {ai(n)});
      if (n == 16) at(kSlotX, header ? kSlotY - 22 : kSlotY);
      a.op(kWaitInterrupt);
    }
    a.op(kOnInterrupt, {ai(17)});
    if (header) at(kSlotX, kSlotY - 22); else at(kAsideX, kSlotY);
    a.op(kWaitInterrupt);
    a.op(kOnInterrupt, {ai(kAnyInterrupt)});
    at(kAsideX, kSlotY);
    a.op(kWaitInterrupt).end();
    return a.code();
  };
  s.script(55, slot_item(std::nullopt, true));
  for (std::uint32_t k = 0; k < 15; ++k) s.script(56 + k, slot_item(kSlotY + kSlotLine * static_cast<float>(k), false));
  AnmAsm page;
  page.op(kTopLeft).op(kSprite, {ai(9)}).op(kPos, {af(60), af(90), af(0)}).op(kAlpha, {ai(0)}).op(kWaitInterrupt);
  page.op(kOnInterrupt, {ai(18)}).op(kAlpha, {ai(255)}).op(kWaitInterrupt);
  page.op(kOnInterrupt, {ai(kAnyInterrupt)}).op(kFade, {ai(0), ai(8)}).op(kWaitInterrupt).end();
  s.script(71, page.code());
  for (std::uint32_t k = 41; k < 49; ++k) s.script(k, idle());
  s.sprite(32, 128, 16, [](Canvas& c, Rect r) { fill(c, box(r[0], r[1] + 2, r[2], r[3] - 4, 4), solid({40, 30, 100, 200}), r); });
  return s;
}

// A plain sheet for the remaining files: a soft glow in a colour of the name, its scripts kept.
Bytes glow_sheet(const std::string& image, const std::vector<Bytes>& scripts, std::uint32_t seed) {
  DemoSheet s(image, 64, 64);
  const Rgba colour = kPalette[seed % kPalette.size()];
  s.sprite(0, 32, 32, [colour](Canvas& c, Rect r) { glow(c, r, colour); });
  for (std::uint32_t k = 1; k < 16; ++k) s.sprite(k, 2, 2, nothing());
  for (std::uint32_t k = 0; k < scripts.size(); ++k) s.script(k, scripts[k]);
  return s.file();
}

std::uint32_t name_seed(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (char ch : name) h = (h ^ static_cast<std::uint8_t>(ch)) * 16777619u;
  return h;
}

bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

DemoSheet::DemoSheet(std::string image, std::uint32_t width, std::uint32_t height)
    : image_(std::move(image)), canvas_(width, height) {}

void DemoSheet::sprite(std::uint32_t n, float w, float h, const Painter& paint) {
  if (shelf_x_ + w + 2 > static_cast<float>(canvas_.width)) {
    shelf_x_ = 2;
    shelf_y_ += shelf_h_ + 2;
    shelf_h_ = 0;
  }
  if (shelf_y_ + h + 2 > static_cast<float>(canvas_.height)) throw std::runtime_error("demo sheet " + image_ + " is full");
  const Rect r{shelf_x_, shelf_y_, w, h};
  paint(canvas_, r);
  if (sprites_.size() <= n) {
    // Sprites that nothing shows stand on the clear corner of the texture.
    while (sprites_.size() <= n) {
      const auto id = static_cast<std::uint32_t>(sprites_.size());
      sprites_.push_back({id, 0, 0, 1, 1});
    }
  }
  sprites_[n] = {n, r[0], r[1], w, h};
  shelf_x_ += w + 2;
  shelf_h_ = std::max(shelf_h_, h);
}

void DemoSheet::line_sprite(std::uint32_t n, float w, float h) {
  if (shelf_x_ > 2) shelf_x_ = static_cast<float>(canvas_.width);
  sprite(n, w, h, nothing());
  shelf_x_ = static_cast<float>(canvas_.width);
}

void DemoSheet::script(std::uint32_t n, std::vector<std::uint8_t> code) {
  if (scripts_.size() <= n) scripts_.resize(n + 1);
  scripts_[n] = std::move(code);
}

std::vector<std::uint8_t> DemoSheet::file() const {
  AnmEntrySpec e;
  e.name = image_;
  e.width = canvas_.width;
  e.height = canvas_.height;
  e.sprites = sprites_;
  if (e.sprites.empty()) e.sprites.push_back({0, 0, 0, 1, 1});
  for (std::size_t k = 0; k < scripts_.size(); ++k) {
    e.scripts.push_back({static_cast<std::uint32_t>(k), scripts_[k].empty() ? idle() : scripts_[k]});
  }
  e.texture = zoxi_from_rgba(1, static_cast<std::uint16_t>(canvas_.width), static_cast<std::uint16_t>(canvas_.height), canvas_.rgba);
  return write_anm({e});
}

Canvas demo_title_picture(const Typeface& face, std::uint32_t w, std::uint32_t h, bool with_name) {
  Canvas c(w, h);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const Rgba top{kDemoTitleColour[0], kDemoTitleColour[1], kDemoTitleColour[2], 255};
  fill_rect(c, 0, 0, fw, fh * 0.45f, solid(top));
  fill_rect(c, 0, fh * 0.45f, fw, fh * 0.55f + 1, linear(top, {230, 120, 90, 255}, 0, fh * 0.45f, 0, fh));
  fill(c, circle(fw * 0.3f, fh * 0.78f, fh * 0.16f), radial({255, 240, 200, 255}, {255, 170, 110, 255}, fw * 0.3f, fh * 0.78f, fh * 0.16f));
  for (std::uint32_t k = 0; k < 120; ++k) {
    const float x = hash01(k, 1) * fw, y = hash01(k, 2) * fh * 0.5f;
    // None in the top-left corner: the end-to-end run lays its input panel there and judges
    // the panel against the picture just around it, which a star would change.
    if (x < fw * 0.3f && y < fh * 0.17f) continue;
    fill(c, circle(x, y, 0.6f + 1.4f * hash01(k, 3)), solid({255, 255, 230, static_cast<std::uint8_t>(120 + 130 * hash01(k, 4))}), {x - 3, y - 3, 6, 6});
  }
  // Hills in three layers, the nearest darkest.
  for (int layer = 0; layer < 3; ++layer) {
    const float base = fh * (0.72f + 0.09f * static_cast<float>(layer));
    std::vector<std::array<float, 2>> pts{{0, fh}};
    for (int i = 0; i <= 16; ++i) {
      const float x = fw * static_cast<float>(i) / 16.0f;
      pts.push_back({x, base - fh * 0.06f * (0.5f + 0.5f * std::sin(static_cast<float>(i) * 1.3f + static_cast<float>(layer) * 2.1f))});
    }
    pts.push_back({fw, fh});
    const auto shade = static_cast<std::uint8_t>(70 - 22 * layer);
    fill(c, polygon(pts), solid({static_cast<std::uint8_t>(shade / 2), static_cast<std::uint8_t>(shade / 3), shade, 255}));
  }
  if (with_name) draw_demo_name(face, c, {30, fh * 0.08f, fw * 0.55f, fh * 0.26f});
  return c;
}

Canvas demo_result_picture(const Typeface& face) {
  Canvas c(640, 480);
  fill_rect(c, 0, 0, 640, 480, linear({20, 14, 60, 255}, {60, 30, 90, 255}, 0, 0, 0, 480));
  for (std::uint32_t k = 0; k < 60; ++k) {
    const float x = hash01(k, 11) * 640, y = hash01(k, 12) * 480;
    fill(c, star(x, y, 3 + 3 * hash01(k, 13), 1.2f, 4), solid({255, 240, 200, 120}), {x - 7, y - 7, 14, 14});
  }
  face.draw_centred(c, "Result", {0, 14, 640, 50}, golden(36, {0, 14, 640, 50}));
  return c;
}

Canvas demo_music_picture(const Typeface& face) {
  Canvas c = demo_title_picture(face, 640, 480, false);
  const Rect title{kDemoMusicTitleArea[0], kDemoMusicTitleArea[1], kDemoMusicTitleArea[2], kDemoMusicTitleArea[3]};
  face.draw_left(c, "Music Room", title, golden(34, title));
  return c;
}

DemoFiles demo_sheet_files(const Typeface& face, const std::vector<std::string>& stage_files) {
  DemoFiles out;
  const auto put = [&](std::string name, const DemoSheet& s) { out.emplace_back(std::move(name), s.file()); };
  put("text.anm", text_sheet());
  put("ascii.anm", ascii_sheet(face));
  put("capture.anm", capture_sheet());
  put("nowloading.anm", nowloading_sheet(face));
  put("title01.anm", title_sheet(face));
  put("front.anm", front_sheet(face));
  put("times.anm", times_sheet());
  put("etama.anm", etama_sheet(face));
  put("enemy.anm", enemy_sheet("data/enemy.png"));
  put("result00.anm", result_sheet(face));
  put("resulttext.anm", result_text_sheet());
  put("music00.anm", music_sheet());
  for (std::uint32_t team = 0; team < 4; ++team) put(fmt::format("player{:02}.anm", team), player_sheet(team));
  std::set<std::string> made;
  for (const auto& f : out) made.insert(f.first);
  for (const std::string& name : stage_files) {
    if (!made.insert(name).second) continue;
    const std::string stem = name.substr(0, name.size() - 4), image = "data/" + stem + ".png";
    if (starts_with(name, "stg") && name.find("enm") != std::string::npos) {
      put(name, enemy_sheet(image));
    } else if (starts_with(name, "stg") && name.find("bg") != std::string::npos) {
      put(name, background_sheet(image, name_seed(name) % 7));
    } else if (starts_with(name, "stg") && name.find("txt") != std::string::npos) {
      put(name, stage_title_sheet(face, image, stem.substr(3, stem.size() - 6)));
    } else if (name == "face_cdbg.anm") {
      put(name, cut_in_backdrop_sheet());
    } else if (starts_with(name, "face_")) {
      // The stages' bosses, and the keepers of the last cards met in practice only (their
      // portraits end in "sp"), stand on the boss's side.
      put(name, face_sheet(image, starts_with(name, "face_st") || name.ends_with("sp.anm"), name_seed(name)));
    } else if (starts_with(name, "loading")) {
      put(name, loading_sheet(face, image));
    } else {
      std::vector<Bytes> scripts;
      for (std::uint32_t k = 0; k < 105; ++k) scripts.push_back(k >= 28 && k < 61 ? flash(0, 30, 1.5f) : still(0));
      out.emplace_back(name, glow_sheet(image, scripts, name_seed(name)));
    }
  }
  return out;
}

}  // namespace yvex_testkit
