// The demo's screens as a newcomer reaches them from the title, stepped and drawn frame by frame:
// what a screen places stays on the screen and clear of what else stands there, and its rows
// read on what is behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex_core/game.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_core/musicroom.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_out/textref.hpp"
#include "yvex_render/text.hpp"
#include "yvex_testkit/demo_sheets.hpp"
#include "yvex_testkit/world.hpp"

#include "demo_files.hpp"

namespace {

using namespace yvex_core;

struct Area {
  float left = 0, top = 0, right = 0, bottom = 0;
};

Area area_of(const std::array<float, 4>& r) { return {r[0], r[1], r[0] + r[2], r[1] + r[3]}; }
bool overlap(const Area& a, const Area& b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }
bool within(const Area& a, const Area& outer) {
  return a.left >= outer.left && a.top >= outer.top && a.right <= outer.right && a.bottom <= outer.bottom;
}
const Area kScreen{0, 0, 640, 480};

// A line of glyphs of the screen texts: one advance per character, a glyph cell high.
Area text_area(const ScreenText& t) {
  return {t.x, t.y, t.x + t.advance * t.scale_x * static_cast<float>(t.text.size()), t.y + 16 * t.scale_y};
}

std::string describe(const Area& a) { return fmt::format("({}, {})-({}, {})", a.left, a.top, a.right, a.bottom); }

// Relative luminance of an sRGB colour, and the contrast of two of them.
double luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const auto lin = [](std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The demo, booted as the program boots it (the developer setting that unlocks every mode on),
// with keys pressed frame by frame and each frame drawn.
struct DemoGame {
  yvex_testkit::TestSession session = demo_test::demo_session();
  World w;
  std::vector<yvex_out::DrawCmd> drawn;  // the last frame's commands
  // The last text job of each band (texture slot, first row): what the band's sprites show.
  std::map<std::pair<std::uint32_t, std::uint32_t>, yvex_out::TextureJob::Text> text_jobs;

  DemoGame() : w(boot()) {}
  explicit DemoGame(const SessionOptions& o) : w(session.boot(o)) {}
  World boot() {
    SessionOptions o;
    o.unlock = true;
    return session.boot(o);
  }

  void frame(std::uint16_t keys = 0) {
    InputState in;
    in.keys = keys;
    session.host->inputs.push_back(in);
    if (world_step(w) == StepResult::ToTitle) ADD_FAILURE() << "the demo returned to the title";
    draw_world(w);
    drawn.clear();
    for (auto& f : session.draw->frames) keep(f);
    session.draw->frames.clear();
    keep(yvex_out::take_frame(w.draw_list));
  }
  void keep(const yvex_out::DrawFrame& f) {
    drawn.insert(drawn.end(), f.commands.begin(), f.commands.end());
    for (const auto& job : f.texture_jobs) {
      if (const auto* t = std::get_if<yvex_out::TextureJob::Text>(&job.job)) text_jobs[{t->slot, t->top}] = *t;
    }
  }
  void idle(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void press(std::uint16_t keys) {
    frame(keys);
    frame();
  }

  TitleMenu* title() {
    auto* box = std::get_if<Box<TitleMenu>>(&w.state.scene);
    return box != nullptr && *box ? &**box : nullptr;
  }
  MusicRoom* room() {
    auto* box = std::get_if<Box<MusicRoom>>(&w.state.scene);
    return box != nullptr && *box ? &**box : nullptr;
  }
  // Past the logo, until the top menu takes a confirm.
  bool reach_top_menu() {
    for (int i = 0; i < 3000; ++i) {
      if (title() != nullptr && title()->state == 0 && title()->frames_in_state >= 20) return true;
      frame();
    }
    return false;
  }
  // The top menu's entry `entry` chosen (every entry is open).
  bool choose(std::uint32_t entry) {
    if (!reach_top_menu()) return false;
    while (title()->cursor != entry) press(keys::kDown);
    press(keys::kShot);
    return true;
  }

  // The text lines the frame drew over the screen.
  const std::vector<ScreenText>& texts() const { return w.state.ascii->texts[1]; }

  // Where the frame drew sprite `sprite` of ANM slot `slot`: the quads with its texture and its
  // texture rectangle's corner.
  std::vector<Area> drawn_sprite(std::size_t slot, std::int64_t sprite) const {
    std::vector<Area> out;
    const AnmSlot* file = anm_slot(w.state.anm_manager, slot);
    if (file == nullptr || sprite < 0 || static_cast<std::size_t>(sprite) >= file->sprites.size()) return out;
    const SpriteRect& r = file->sprites[static_cast<std::size_t>(sprite)];
    for (const auto& c : drawn) {
      const auto* q = std::get_if<yvex_out::DrawCmd::VertexQuad>(&c.payload);
      if (q == nullptr || q->slot != r.texture) continue;
      if (std::abs(q->vertices[0].u - r.left) > 1e-5f || std::abs(q->vertices[0].v - r.top) > 1e-5f) continue;
      Area a{1e9f, 1e9f, -1e9f, -1e9f};
      for (const auto& v : q->vertices) {
        const float x = (v.x + 1) * 320, y = (1 - v.y) * 240;
        a = {std::min(a.left, x), std::min(a.top, y), std::max(a.right, x), std::max(a.bottom, y)};
      }
      out.push_back(a);
    }
    return out;
  }
  std::vector<Area> drawn_vm(const AnmVm& vm) const { return drawn_sprite(vm.slot, vm.sprite); }
  // The key of the text that a VM's sprite shows: its band's last text job's.
  std::optional<std::string> shown_key(const AnmVm& vm) const {
    const AnmSlot* file = anm_slot(w.state.anm_manager, vm.slot);
    if (file == nullptr || vm.sprite < 0 || static_cast<std::size_t>(vm.sprite) >= file->sprites.size()) return std::nullopt;
    const SpriteRect& r = file->sprites[static_cast<std::size_t>(vm.sprite)];
    if (w.draw_list.slots.size() <= r.texture) return std::nullopt;
    const auto height = static_cast<float>(w.draw_list.slots[r.texture].height);
    const auto job = text_jobs.find({r.texture, static_cast<std::uint32_t>(std::lround(r.top * height))});
    if (job == text_jobs.end()) return std::nullopt;
    return yvex_out::text_ref_key(job->second.text.reference);
  }

  // Where on the screen the ink of a VM's text lies (its left and right edges, of the ink at or
  // right of x `from`): the band's last text job rendered as the renderer renders it at render
  // scale `scale`, cut to the sprite, placed where the frame drew the sprite. Nothing when the
  // sprite was not drawn once or shows no ink there.
  std::optional<std::pair<float, float>> drawn_ink(const AnmVm& vm, std::uint32_t scale, float from = -1e9f) const {
    const AnmSlot* file = anm_slot(w.state.anm_manager, vm.slot);
    const auto quads = drawn_vm(vm);
    if (file == nullptr || quads.size() != 1 || w.draw_list.slots.size() <= file->sprites[vm.sprite].texture) return std::nullopt;
    const SpriteRect& r = file->sprites[static_cast<std::size_t>(vm.sprite)];
    const auto& slot = w.draw_list.slots[r.texture];
    const auto job = text_jobs.find({r.texture, static_cast<std::uint32_t>(std::lround(r.top * static_cast<float>(slot.height)))});
    if (job == text_jobs.end()) return std::nullopt;
    const yvex_render::TextSprite text = yvex_render::render_text_run(
        english_pack(), english_fonts(), job->second, scale, {job->second.bitmap_width, job->second.line_height});
    const float s = static_cast<float>(scale), first = r.left * static_cast<float>(slot.width) * s;
    std::optional<std::pair<float, float>> ink;
    for (std::uint32_t x = static_cast<std::uint32_t>(first); x < std::min<float>(first + r.width * s, text.width); ++x) {
      for (std::uint32_t y = 0; y < std::min<float>(r.height * s, text.height); ++y) {
        if (text.pixels[(std::size_t(y) * text.width + x) * 4 + 3] == 0) continue;
        const float at = quads[0].left + (static_cast<float>(x) - first) / s;
        if (at < from) break;
        ink = ink ? std::pair{std::min(ink->first, at), std::max(ink->second, at + 1 / s)} : std::pair{at, at + 1 / s};
      }
    }
    return ink;
  }

  // The folder's English pack, which the program mounts for an English session, and the fonts
  // the renderer finds with it.
  static const yvex_out::MountedPack& english_pack() {
    static const yvex_out::MountedPack pack = [] {
      auto p = yvex::parse_pack_toml(demo_test::pack_items(demo_test::demo_files()), "yvex-demo-en");
      return p.ok() ? std::move(p).value() : yvex_out::MountedPack{};
    }();
    return pack;
  }
  static const yvex_render::FontSet& english_fonts() {
    static const yvex_render::FontSet fonts = yvex_render::find_cjk_font(std::nullopt, english_pack().fonts);
    return fonts;
  }
};

// ---- the music room ----

// The playing track's line hangs from its place under the "Now Playing" caption; drawn
// centred on it, it ran over the room's name in the picture.
TEST(DemoScreens, TheMusicRoomsPlayingLineStaysClearOfTheRoomsName) {
  DemoGame g;
  ASSERT_TRUE(g.choose(6));
  for (int i = 0; i < 200 && (g.room() == nullptr || g.room()->ready == 0); ++i) g.frame();
  ASSERT_NE(g.room(), nullptr);
  g.press(keys::kShot);
  g.idle(20);
  const auto playing = g.drawn_vm(g.room()->now_playing_vm);
  ASSERT_EQ(playing.size(), 1u) << "the playing track's line is drawn once";
  const Area title = area_of(yvex_testkit::kDemoMusicTitleArea);
  EXPECT_FALSE(overlap(playing[0], title)) << describe(playing[0]);
  EXPECT_GE(playing[0].left, 0);
  EXPECT_LE(playing[0].bottom, 480);
  std::size_t comments = 0;
  for (const AnmVm& vm : g.room()->comment_vms) {
    for (const Area& a : g.drawn_vm(vm)) {
      ++comments;
      EXPECT_TRUE(within(a, kScreen)) << describe(a);
      EXPECT_FALSE(overlap(a, title)) << describe(a);
    }
  }
  EXPECT_GT(comments, 0u);
}

// The panel's divider runs in the gap between the track list and the comment: through the
// tenth row it crossed the row's title and number.
TEST(DemoScreens, TheMusicRoomsDividerRunsBetweenTheListAndTheComment) {
  DemoGame g;
  ASSERT_TRUE(g.choose(6));
  for (int i = 0; i < 200 && (g.room() == nullptr || g.room()->ready == 0); ++i) g.frame();
  ASSERT_NE(g.room(), nullptr);
  g.idle(30);  // the comment's seven lines written
  const MusicRoom& room = *g.room();
  const auto panel = g.drawn_vm(room.vm);
  ASSERT_EQ(panel.size(), 1u) << "the room's panel";
  const float top = panel[0].top + (yvex_testkit::kDemoMusicDividerY - yvex_testkit::kDemoMusicPanel[1]);
  const Area divider{panel[0].left, top, panel[0].right, top + yvex_testkit::kDemoMusicDividerHeight};
  std::size_t rows = 0;
  for (const AnmVm& vm : room.track_vms) {
    for (const Area& a : g.drawn_vm(vm)) {
      ++rows;
      EXPECT_LE(a.bottom, divider.top) << "a track's row at " << describe(a);
    }
  }
  EXPECT_EQ(rows, std::min<std::size_t>(room.track_vms.size(), 10));
  EXPECT_GE(rows, 10u) << "the demo fills the list's ten rows";
  for (const ScreenText& t : g.texts()) EXPECT_LE(text_area(t).bottom, divider.top) << t.text;
  std::size_t comments = 0;
  for (const AnmVm& vm : room.comment_vms) {
    for (const Area& a : g.drawn_vm(vm)) {
      ++comments;
      EXPECT_GE(a.top, divider.bottom) << "a comment line at " << describe(a);
    }
  }
  EXPECT_GT(comments, 0u);
}

// ---- the practice lists ----

// The lines of a practice list stand on the dark card, clear of the portraits; the rows of the
// stages not reached are dark grey and read only on a backdrop darker than they are.
void expect_list_clear_of_the_portraits(DemoGame& g, std::size_t at_least, bool with_dim_rows) {
  const TitleMenu& menu = *g.title();
  std::vector<Area> portraits;
  for (std::size_t k = 111; k <= 118; ++k) {
    for (const Area& a : g.drawn_vm(menu.items[k])) portraits.push_back(a);
  }
  EXPECT_EQ(portraits.size(), 2u) << "the team's two characters";
  const auto card = g.drawn_vm(menu.items[yvex_testkit::kDemoListCardItem]);
  ASSERT_EQ(card.size(), 1u) << "the card behind the list";
  const Area card_area = card[0];
  EXPECT_TRUE(within(card_area, kScreen)) << describe(card_area);
  const auto c = yvex_testkit::kDemoListCardColour;
  // Over the brightest picture, the card lets through what its alpha leaves.
  const auto through = [&](std::uint8_t v) { return static_cast<std::uint8_t>((v * c.a + 255 * (255 - c.a)) / 255); };
  const double backdrop = luminance(through(c.r), through(c.g), through(c.b));
  std::size_t lines = 0, dim = 0;
  for (const ScreenText& t : g.texts()) {
    const Area a = text_area(t);
    ++lines;
    EXPECT_TRUE(within(a, card_area)) << t.text << " at " << describe(a);
    for (const Area& p : portraits) EXPECT_FALSE(overlap(a, p)) << t.text << " at " << describe(a) << " over " << describe(p);
    if (t.font != 0) continue;
    // Glyphs are white, tinted by the line's colour (bytes red, green, blue, alpha).
    const double ink = luminance(static_cast<std::uint8_t>(t.colour), static_cast<std::uint8_t>(t.colour >> 8),
                                 static_cast<std::uint8_t>(t.colour >> 16));
    if (ink < 0.06) ++dim;
    // A dark grey gets at most 2.0 on black: near that is as legible as it can be.
    EXPECT_GE(contrast(ink, backdrop), 1.8) << t.text;
  }
  EXPECT_GE(lines, at_least);
  if (with_dim_rows) {
    EXPECT_GT(dim, 0u) << "a row of a stage not reached";
  }
}

TEST(DemoScreens, PracticeStartsStageListStandsOnItsCardClearOfThePortraits) {
  DemoGame g;
  ASSERT_TRUE(g.choose(3));
  g.idle(12);
  g.press(keys::kShot);  // the difficulty
  g.idle(12);
  g.press(keys::kShot);  // the team
  g.idle(16);
  ASSERT_EQ(g.title()->state, title_state::kPracticeStage);
  expect_list_clear_of_the_portraits(g, 9, true);
}

TEST(DemoScreens, SpellPracticesStageListStandsOnItsCardClearOfThePortraits) {
  DemoGame g;
  ASSERT_TRUE(g.choose(2));
  g.idle(16);
  ASSERT_EQ(g.title()->state, title_state::kSpellStage);
  expect_list_clear_of_the_portraits(g, 22, false);
}

// Spell practice's stage list shows the shares of the cards captured as pies, the larger ones
// centred at (530, 420) and (562, 438), with their percentages beside them. A share of a few
// cards is a sliver of a pie: drawn with no dial under it and no figures (the digit pen showed
// nothing), the two slivers read as stray lines under "Captured / tried". Each pie stands on the
// dial of line VM 2, and each gauge's figures spell its share.
TEST(DemoScreens, SpellPracticesGaugesStandOnTheirDialWithTheirFigures) {
  struct Case {
    std::size_t captured;  // cards captured in spell practice by every shot
    std::array<const char*, 4> figures;
  };
  const std::vector<Case> cases{{0, {"0.00%", "0.00%", "0.00%", "0.00%"}}, {3, {"1.35%", "0.00%", "1.35%", "0.00%"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} cards captured", c.captured));
    DemoGame g;
    auto& cards = g.w.state.score_record.score_data.spell_cards;
    if (cards.size() < c.captured) cards.resize(c.captured);
    for (std::size_t k = 0; k < c.captured; ++k) cards[k].practice_captures.fill(1);
    ASSERT_TRUE(g.choose(2));
    g.idle(60);  // past the gauges' growth
    ASSERT_EQ(g.title()->state, title_state::kSpellStage);
    const auto dial = g.drawn_vm(g.title()->line_vms[2]);
    ASSERT_EQ(dial.size(), 1u) << "the gauges' dial";
    EXPECT_TRUE(within(dial[0], kScreen)) << describe(dial[0]);
    std::size_t pies = 0;
    for (const auto& cmd : g.drawn) {
      const auto* fan = std::get_if<yvex_out::DrawCmd::Fan>(&cmd.payload);
      if (fan == nullptr) continue;
      ++pies;
      Area a{1e9f, 1e9f, -1e9f, -1e9f};
      for (const auto& v : fan->vertices) {
        const float x = (v.x + 1) * 320, y = (1 - v.y) * 240;
        a = {std::min(a.left, x), std::min(a.top, y), std::max(a.right, x), std::max(a.bottom, y)};
      }
      EXPECT_TRUE(within(a, dial[0])) << "a pie at " << describe(a) << " off its dial " << describe(dial[0]);
    }
    EXPECT_EQ(pies, 4u);
    // The glyphs drawn with the digit sprites (136 + 0..9 the digits, 146 "%", 147 "."), by
    // their centres.
    struct Glyph {
      float x, y;
      char c;
    };
    std::vector<Glyph> glyphs;
    for (std::int64_t k = 0; k < 12; ++k) {
      for (const Area& a : g.drawn_sprite(1, 136 + k)) {
        glyphs.push_back({(a.left + a.right) / 2, (a.top + a.bottom) / 2, "0123456789%."[k]});
      }
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    // Each figure centred on its place, the large glyphs' centres at its height and the small
    // decimals' two pixels lower.
    const std::array<std::array<float, 2>, 4> places{{{514, 404}, {514, 412}, {580, 451}, {580, 443}}};
    for (std::size_t i = 0; i < places.size(); ++i) {
      std::string figure;
      for (const Glyph& gl : glyphs) {
        if (std::abs(gl.x - places[i][0]) <= 30 && gl.y >= places[i][1] - 1 && gl.y <= places[i][1] + 3) figure += gl.c;
      }
      EXPECT_EQ(figure, c.figures[i]) << "gauge " << i;
    }
  }
}

// ---- the team choice ----

// The team choice shows the clear badge that the team's clear table (stages passed without a
// continue) and stage table (stages passed) call for, bit 7 the dark road's last stage and bit 6
// the lit road's, on the chosen difficulty or another: a badge of its own per kind, by its
// top-left corner at its place, clear of the portraits and the team's name. It showed the name
// plate of a lone character.
TEST(DemoScreens, TheTeamChoiceShowsTheBadgeOfTheTeamsClears) {
  struct Case {
    const char* name;
    std::uint16_t clear, stage;
    bool chosen;  // on the chosen difficulty, else on another
    std::optional<std::uint32_t> badge;
  };
  const std::vector<Case> cases{{"no clear", 0, 0, true, std::nullopt},
                                {"the lit road on another difficulty", 0, 0x40, false, 145},
                                {"both roads on this one", 0x80, 0x40, true, 146},
                                {"the dark road on another difficulty", 0x80, 0x80, false, 147},
                                {"the dark road on this one", 0x80, 0x80, true, 148}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoGame g;
    ASSERT_TRUE(g.choose(0));
    g.idle(12);
    g.press(keys::kShot);  // the difficulty
    ASSERT_EQ(g.title()->state, title_state::kShot);
    ASSERT_EQ(g.title()->cursor, 0u) << "the first team";
    const std::size_t chosen = std::min<std::size_t>(g.w.state.config.difficulty, 4);
    const std::size_t d = c.chosen ? chosen : (chosen + 1) % 4;
    g.w.state.first_clear[0][d] = c.clear;
    g.w.state.second_clear[0][d] = c.stage;
    g.idle(16);
    const TitleMenu& menu = *g.title();
    std::vector<Area> others;
    for (std::size_t k = 111; k <= 130; ++k) {
      for (const Area& a : g.drawn_vm(menu.items[k])) others.push_back(a);
    }
    EXPECT_EQ(others.size(), 3u) << "the team's two characters and its name";
    for (std::uint32_t k = yvex_testkit::kDemoBadgeFirst; k < yvex_testkit::kDemoBadgeEnd; ++k) {
      const auto drawn = g.drawn_sprite(20, k);
      if (k != c.badge) {
        EXPECT_TRUE(drawn.empty()) << "badge " << k;
        continue;
      }
      ASSERT_EQ(drawn.size(), 1u) << "badge " << k;
      const Area a = drawn[0];
      EXPECT_FLOAT_EQ(a.left, yvex_testkit::kDemoBadgeAt[0]) << describe(a);
      EXPECT_FLOAT_EQ(a.top, yvex_testkit::kDemoBadgeAt[1]) << describe(a);
      EXPECT_TRUE(within(a, kScreen)) << describe(a);
      for (const Area& o : others) EXPECT_FALSE(overlap(a, o)) << describe(a) << " over " << describe(o);
    }
  }
}

// ---- the spell card list ----

// The chosen card's detail lines hang from their places by their left edges, their heights
// centred on them, and their text lies inside the screen at every render scale. Line 3, the
// capture counts, is the game's own text: centred on x 64 it had its first part (the chosen
// shot type's counts) left of the screen, and a card not met lost a dash of its blank counts.
void expect_detail_lines_on_the_screen(DemoGame& g) {
  const TitleMenu& menu = *g.title();
  const std::array<std::array<float, 2>, 7> places{{{64, 344}, {64, 360}, {64, 376}, {64, 392}, {64, 416}, {96, 432}, {96, 448}}};
  ASSERT_EQ(menu.detail_vms.size(), places.size());
  for (std::size_t k = 0; k < places.size(); ++k) {
    const AnmVm& vm = menu.detail_vms[k];
    const auto drawn = g.drawn_vm(vm);
    ASSERT_EQ(drawn.size(), 1u) << "detail line " << k;
    const Area a = drawn[0];
    EXPECT_FLOAT_EQ(a.left, places[k][0]) << "detail line " << k << " at " << describe(a);
    EXPECT_FLOAT_EQ((a.top + a.bottom) / 2, places[k][1]) << "detail line " << k << " at " << describe(a);
    EXPECT_LE(a.right, 640) << "detail line " << k << " at " << describe(a);
    for (const std::uint32_t scale : {1u, 2u, 3u}) {  // the renderer's render scales
      const auto ink = g.drawn_ink(vm, scale);
      ASSERT_TRUE(ink.has_value()) << "detail line " << k << " shows its text";
      EXPECT_GE(ink->first, places[k][0] - 1) << "detail line " << k << " at scale " << scale << " starts at its place";
      EXPECT_LT(ink->second, a.right - 1) << "detail line " << k << " at scale " << scale << " ends inside its sprite";
      EXPECT_LE(ink->second, 632) << "detail line " << k;
      // Each part of the capture line is under 160 pixels wide: both show.
      if (k == 3) {
        EXPECT_GE(ink->second - ink->first, 250) << "the capture line at scale " << scale << " shows both parts";
      }
    }
  }
}

TEST(DemoScreens, TheSpellCardListsLinesStartOnTheScreen) {
  for (const bool met : {false, true}) {
    SCOPED_TRACE(met ? "a card met" : "a card not met");
    DemoGame g;
    if (met) {
      auto& cards = g.w.state.score_record.score_data.spell_cards;
      if (cards.empty()) cards.resize(1);
      auto& record = cards[yvex_testkit::kDemoCard];
      record.game_attempts[0] = 9;
      record.game_attempts[12] = 14;
      record.game_captures[0] = 2;
      record.game_captures[12] = 3;
    }
    ASSERT_TRUE(g.choose(2));
    g.idle(16);
    g.press(keys::kShot);  // the first stage's cards
    g.idle(30);
    TitleMenu& menu = *g.title();
    ASSERT_EQ(menu.state, title_state::kSpellCards);
    expect_detail_lines_on_the_screen(g);
    float numbers_end = 0;
    std::size_t numbers = 0;
    for (const ScreenText& t : g.texts()) {
      if (t.text.find("No.") == std::string::npos) continue;
      ++numbers;
      numbers_end = std::max(numbers_end, text_area(t).right);
    }
    std::size_t names = 0;
    for (const AnmVm& vm : menu.line_vms) {
      for (const Area& a : g.drawn_vm(vm)) {
        ++names;
        EXPECT_GE(a.left, numbers_end) << describe(a);
        EXPECT_GE(a.top, 0) << describe(a);
        EXPECT_LE(a.bottom, 480) << describe(a);
      }
    }
    EXPECT_GT(numbers, 0u);
    EXPECT_EQ(names, numbers) << "each card's name beside its number";
    const auto card = g.drawn_vm(menu.items[yvex_testkit::kDemoListCardItem]);
    ASSERT_EQ(card.size(), 1u) << "the card behind the list and the detail";
    for (const ScreenText& t : g.texts()) EXPECT_TRUE(within(text_area(t), card[0])) << t.text;
  }
}

}  // namespace

// ---- the bomb's cut-in and the card's name ----

// The frames in which something was drawn, counted from a frame of the stage.
struct Seen {
  std::vector<int> frames;
  void note(bool drawn, int frame) {
    if (drawn) frames.push_back(frame);
  }
  bool at(int frame) const { return std::find(frames.begin(), frames.end(), frame) != frames.end(); }
  // Drawn in every frame of [from, to).
  bool throughout(int from, int to) const {
    for (int f = from; f < to; ++f) {
      if (!at(f)) return false;
    }
    return true;
  }
  // Drawn in no frame from `from` on.
  bool none_from(int from) const { return frames.empty() || frames.back() < from; }
};

// A game on the first stage with one bomb a second in and no key after it: the bomb's portrait
// and name come with the bomb and leave, the portrait by itself and the name once the bomb's end
// is sent; the card's name plate stays while the card runs and leaves once its end is sent, and
// none of them is back over the rest of the stage, the boss's dialogue or the tally.
TEST(DemoScreens, ABombsCutInAndACardsNameAreDrawnWhileTheyLastAndNoLongerOnceTheirEndIsSent) {
  DemoGame g;
  ASSERT_TRUE(g.choose(0));
  for (int i = 0; i < 200 && g.w.state.current_scene != 2; ++i) g.press(keys::kShot);
  ASSERT_EQ(g.w.state.current_scene, 2);
  // The sprites as the demo's sheets hold them: the player's portrait in its portrait file,
  // the bomb's name and the card's name in the text sheet.
  constexpr std::size_t kPortraitSlot = 16, kTextSlot = 0;
  constexpr std::int64_t kPortrait = 0, kBombName = 42, kCardName = 43;
  Seen portrait, bomb_name, card_name;
  int bomb_start = -1, bomb_end = -1, card_start = -1, card_end = -1, dialogue_start = -1, tally_start = -1;
  constexpr int kBombAt = 60;
  int f = 0;
  for (; f < 3000 && g.w.state.current_scene == 2; ++f) {
    g.frame(f == kBombAt ? keys::kBomb : 0);
    const WorldState& s = g.w.state;
    const bool bomb = s.player && s.player->bomb_active != 0;
    const bool card = s.enemies && s.enemies->spell_card.has_value();
    if (bomb && bomb_start < 0) bomb_start = f;
    if (!bomb && bomb_start >= 0 && bomb_end < 0) bomb_end = f;
    if (card && card_start < 0) card_start = f;
    if (!card && card_start >= 0 && card_end < 0) card_end = f;
    const bool talking = s.dialogue && s.dialogue->entry >= 0;
    if (talking && dialogue_start < 0) dialogue_start = f;
    if (s.hud && s.hud->tally_state == 0 && tally_start < 0) tally_start = f;
    // The dialogue shows the same portrait while it runs.
    portrait.note(!talking && !g.drawn_sprite(kPortraitSlot, kPortrait).empty(), f);
    bomb_name.note(!g.drawn_sprite(kTextSlot, kBombName).empty(), f);
    card_name.note(!g.drawn_sprite(kTextSlot, kCardName).empty(), f);
    if (tally_start >= 0 && f >= tally_start + 240) break;
  }
  ASSERT_GE(bomb_start, kBombAt);
  ASSERT_LE(bomb_start, kBombAt + 2) << "the bomb comes with the key";
  ASSERT_GT(bomb_end, bomb_start);
  ASSERT_GT(dialogue_start, bomb_end) << "the dialogue comes after the bomb";
  ASSERT_GT(card_start, dialogue_start);
  ASSERT_GT(card_end, card_start);
  // A fade of its own takes a sprite a few frames to leave.
  constexpr int kFade = 10;
  EXPECT_TRUE(bomb_name.throughout(bomb_start + 1, bomb_end)) << "the bomb's name shows while the bomb lasts";
  EXPECT_TRUE(bomb_name.none_from(bomb_end + kFade)) << "the bomb's name leaves at the bomb's end";
  EXPECT_TRUE(portrait.throughout(bomb_start + 1, bomb_start + 60)) << "the portrait comes with the bomb";
  EXPECT_TRUE(portrait.none_from(bomb_end)) << "the portrait leaves before the bomb ends, outside the dialogue";
  EXPECT_TRUE(card_name.throughout(card_start + 1, card_end)) << "the card's name shows while the card runs";
  EXPECT_TRUE(card_name.none_from(card_end + kFade)) << "the card's name leaves at the card's end";
  ASSERT_GT(tally_start, card_end) << "the stage's tally came";
}

// ---- stage 5's choice of road ----

// The choice between the roads asks its question and offers its two answers at once: the
// dialogue's three line boxes are drawn, each with a line of its own (the question in one, each
// answer in one of the two that the choice lights), the question above the answers.
TEST(DemoScreens, StageFivesChoiceShowsItsQuestionAboveItsTwoAnswers) {
  SessionOptions o;
  o.invuln = true;
  o.stage = 5;
  o.player = 4;  // a single character, offered the choice: team 0's dialogue, "msg5a"
  DemoGame g(o);
  constexpr std::int32_t kChoiceEntry = 3;
  const auto choosing = [&] {
    const auto& d = g.w.state.dialogue;
    return d && d->entry == kChoiceEntry && d->vms[5].script;
  };
  // The shot held through the stage, let go now and then so that the dialogue goes on; none
  // once the choice is under way, which a press would answer.
  for (int f = 0; f < 6000 && !choosing(); ++f) g.frame(f % 8 == 7 ? 0 : keys::kShot);
  ASSERT_TRUE(choosing()) << "stage 5 never came to its choice";
  g.idle(30);
  ASSERT_TRUE(choosing());
  const DialogueRunner& d = *g.w.state.dialogue;
  // Line boxes 0 and 1 (the answers, which the choice lights) and 2.
  const std::array<std::string, 3> expected{"msg/msg5a.dat/3/1", "msg/msg5a.dat/3/2", "msg/msg5a.dat/3/3"};
  std::array<float, 3> top{};
  for (std::size_t box = 0; box < 3; ++box) {
    SCOPED_TRACE(box);
    const AnmVm& vm = d.vms[4 + box];
    const auto quads = g.drawn_vm(vm);
    ASSERT_EQ(quads.size(), 1u) << "the line box is drawn once";
    top[box] = quads[0].top;
    EXPECT_EQ(g.shown_key(vm), expected[box]);
  }
  EXPECT_LT(top[2], top[0]) << "the question stands above the first answer";
  EXPECT_LT(top[0], top[1]) << "the first answer above the second";
  EXPECT_LE(top[2] + 20, top[0]) << "the question clear of the first answer";
}

// A card of the last group starts three name plates (text.anm scripts 6, 7 and 8) and its end
// reaches only the first, which carries the name: the name is drawn once while the card runs
// and not at all once its end is sent.
TEST(DemoScreens, ALastCardsNameIsDrawnOnceAndLeavesAtItsEnd) {
  DemoGame g;
  ASSERT_TRUE(g.choose(0));
  for (int i = 0; i < 200 && g.w.state.current_scene != 2; ++i) g.press(keys::kShot);
  ASSERT_EQ(g.w.state.current_scene, 2);
  g.idle(10);
  constexpr std::size_t kTextSlot = 0;
  constexpr std::int64_t kCardName = 43;
  GuiEvent::SpellDeclared card;
  card.name = "Test Sign";
  card.card_index = 2;
  card.card_id = 205;
  card.text_ref = yvex_out::TextRef{yvex_out::TextRef::Spell{205, yvex_out::SpellPart::Name, 0}};
  g.w.state.gui_events.push_back(GuiEvent{card});
  // The plate comes a few frames after the declaration.
  std::size_t shown = 0;
  for (int f = 0; f < 40; ++f) {
    g.frame();
    const std::size_t n = g.drawn_sprite(kTextSlot, kCardName).size();
    EXPECT_LE(n, 1u) << "frame " << f << ": the name drawn more than once";
    if (n == 1) ++shown;
  }
  EXPECT_GE(shown, 10u) << "the name shows while the card runs";
  g.w.state.gui_events.push_back(GuiEvent{GuiEvent::SpellEnded{}});
  g.idle(20);
  EXPECT_TRUE(g.drawn_sprite(kTextSlot, kCardName).empty()) << "the name leaves at the card's end";
}

// ---- the pause menu ----

// In practice the pause menu shows its practice label (item 8) under the list. Asked "Really?"
// on the way back to the title, the question and its two answers stand clear of that label:
// once they were drawn through it.
TEST(DemoScreens, APracticePauseMenusQuestionStandsClearOfItsPracticeLabel) {
  DemoGame g;
  ASSERT_TRUE(g.choose(3));
  for (int i = 0; i < 200 && g.w.state.current_scene != 2; ++i) g.press(keys::kShot);
  ASSERT_EQ(g.w.state.current_scene, 2);
  ASSERT_NE(g.w.state.game_flags & 0x1u, 0u) << "a practice game";
  g.idle(30);
  g.press(keys::kPause);
  g.idle(10);
  g.press(keys::kDown);  // "Return to title"
  g.idle(10);
  g.press(keys::kShot);
  g.idle(30);
  const AsciiManager& m = *g.w.state.ascii;
  ASSERT_EQ(m.menu_state, 6) << "the question, \"No\" chosen";
  // Each sprite's box, drawn once: the question (4), its answers (5, 6) and the practice label (8).
  std::map<std::size_t, Area> shown;
  for (std::size_t i : {4u, 5u, 6u, 8u}) {
    SCOPED_TRACE(i);
    ASSERT_NE(m.items[i].colour >> 24, 0u) << "shown";
    const auto quads = g.drawn_vm(m.items[i]);
    ASSERT_EQ(quads.size(), 1u) << "drawn once";
    shown[i] = quads[0];
  }
  // The answers stand side by side, their wide boxes meeting; the rest keep clear of each other.
  for (auto [a, b] : std::initializer_list<std::pair<std::size_t, std::size_t>>{{4, 5}, {4, 6}, {4, 8}, {5, 8}, {6, 8}}) {
    EXPECT_FALSE(overlap(shown[a], shown[b])) << "item " << a << " " << describe(shown[a]) << " over item " << b << " "
                                              << describe(shown[b]);
  }
}

// ---- the continue menu ----

// The continue menu shows the night clock under its two answers (the times sheet's script 1,
// whose sprite the code sets to the clock's hour): from the menu's opening, at the hour the
// game has reached, and once a continue is taken at the next hour before the menu leaves.
TEST(DemoScreens, TheContinueMenuShowsTheNightClockAtItsHourUnderItsAnswers) {
  SessionOptions o;
  o.stage = 0;
  o.player = 0;
  o.rank = 1;
  DemoGame g(o);
  const auto listening = [&] {
    const AsciiManager* m = g.w.state.ascii.get();
    return m != nullptr && m->continue_open != 0 && m->continue_frames >= 30;
  };
  // Up into the enemies and their fire, the shot pressed now and then: the lives go soon.
  for (int f = 0; f < 20000 && !listening(); ++f) g.frame(f % 8 == 7 ? keys::kShot : keys::kUp);
  ASSERT_TRUE(listening()) << "the continue menu";
  const std::int32_t hour = g.w.state.night_clock;
  // Hours have gone by in the stages played: the clock's first sprite would be another hour.
  ASSERT_GT(hour, 0);
  ASSERT_LT(hour, 15);
  constexpr std::size_t kTimesSlot = 14;
  const AsciiManager& m = *g.w.state.ascii;
  const auto clock = g.drawn_sprite(kTimesSlot, hour);
  ASSERT_EQ(clock.size(), 1u) << "the clock at hour " << hour << ", drawn once";
  EXPECT_TRUE(within(clock[0], Area{32, 16, 416, 464})) << "in the play field: " << describe(clock[0]);
  std::size_t items = 0;
  for (const AnmVm& item : m.continue_items) {
    for (const Area& a : g.drawn_vm(item)) {
      ++items;
      EXPECT_FALSE(overlap(clock[0], a)) << describe(clock[0]) << " over " << describe(a);
    }
  }
  EXPECT_EQ(items, 3u) << "the heading and the two answers";
  // Down onto "continue", taken: the clock moves on an hour and shows it.
  g.press(keys::kDown);
  g.press(keys::kShot);
  ASSERT_EQ(m.continue_step, 3);
  while (m.step_frames < 40) g.frame();
  ASSERT_EQ(g.w.state.night_clock, hour + 1);
  EXPECT_EQ(g.drawn_sprite(kTimesSlot, hour + 1).size(), 1u) << "the clock at its next hour";
  EXPECT_TRUE(g.drawn_sprite(kTimesSlot, hour).empty());
}
