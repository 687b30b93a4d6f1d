// The text manager: score popups, the gauge's numbers, the pause and continue menus, the
// markers and the darkness.
#include <gtest/gtest.h>

#include <yvex_core/ascii.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/hud.hpp>
#include <yvex_core/player.hpp>
#include <yvex_testkit/playfield.hpp>
#include <yvex_testkit/world.hpp>

namespace {

using namespace yvex_core;
using yvex_testkit::SpriteScriptShape;

// Holds a booted world and, apart from it, a text manager m that the menu steps are given
// directly. The task row's calc gets only the world, so tests that run it put a manager into
// w.state.ascii first.
struct AsciiWorld {
  yvex_testkit::TestSession session = yvex_testkit::test_session();
  World w = session.boot();
  AsciiManager m = new_ascii_manager_record();

  AsciiWorld() {
    const std::vector<SpriteScriptShape> scripts(30, SpriteScriptShape{});
    for (std::uint64_t slot : {1, 3, 6, 14}) w.state.anm_manager.slots[slot] = yvex_testkit::sprite_script_slot(scripts, 300);
    w.state.player.put(std::make_unique<Player>(new_player(0, 0)));
    w.state.current_scene = 2;
    w.state.scene_request = 2;
  }
  // One frame of the menus with these keys newly pressed.
  void press(std::uint16_t keys) {
    // With the previous keys cleared, a key passed on successive calls counts as a new press each
    // time, so the loops below press it anew every frame.
    w.state.input.previous_held_keys = 0;
    w.state.input.held_keys = keys;
  }
  void pause_frame(std::uint16_t keys = 0) {
    press(keys);
    // Set again before every step, so a 0 read after the call was written by that very step; the
    // next call would hide it.
    w.state.pause_state = 2;
    pause_menu_step(w, m);
  }
  void continue_frame(std::uint16_t keys = 0) {
    press(keys);
    continue_menu_step(w, m);
  }
};

std::vector<std::uint8_t> glyphs(const PopupGlyphs& g) { return {g.codes.begin(), g.codes.begin() + g.size}; }

// Codes run from the lowest digit up: 120 gives 0, 2, 1 and then the closing 13. A second number
// other than 0 goes in front, between 15 and 14, also reversed, so (3, 45) gives 15, 5, 4, 14, 3,
// 13. A negative value counts as 0. Two ten-digit numbers and three marks make 23 codes.
TEST(ScorePopups, DigitsClampAndEnclose) {
  EXPECT_EQ(glyphs(popup_digits(-5, 0)), (std::vector<std::uint8_t>{0, 13}));
  EXPECT_EQ(glyphs(popup_digits(120, 0)), (std::vector<std::uint8_t>{0, 2, 1, 13}));
  EXPECT_EQ(glyphs(popup_digits(3, 45)), (std::vector<std::uint8_t>{15, 5, 4, 14, 3, 13}));
  EXPECT_EQ(popup_digits(INT32_MAX, INT32_MAX).size, 23);
}

TEST(ScorePopups, TheRingWrapsAndHudPopupsTakeTheNextEntry) {
  FieldOverlay o;
  // 129 popups go into a ring of 128: the last, with value 128, lands on entry 0 and leaves the
  // cursor at 1.
  for (int i = 0; i < 129; ++i) spawn_score_popup(o, 0, 0, i, 0, 1);
  EXPECT_EQ(o.score_popups[0].digits, popup_digits(128, 0));
  EXPECT_EQ(o.score_cursor, 1u);
  EXPECT_EQ(o.score_popups[0].position.x, 32.0f);
  spawn_hud_popup(o, 3, 7);
  // The HUD popup goes to the entry after the cursor, 2, without moving the cursor. The loop had
  // already filled entry 2, so it is the timer and the height that tell the new popup from the old
  // one.
  ASSERT_FALSE(o.score_popups[2].digits.empty());
  EXPECT_EQ(o.score_popups[2].timer.current, 88);
  EXPECT_EQ(o.score_popups[2].position.y, 45.0f);
  EXPECT_EQ(o.score_cursor, 1u);
}

// Alpha goes by the squared distance: 80 up to 1024, 208 beyond 4096 and a straight line between.
// At (0, 48) d² is 2304, and 1280 × 128 / 3072 is 53 in whole numbers, so 133. At exactly 4096 the
// line reaches 208, so there is no jump at the far end.
TEST(ScorePopups, AlphaByDistance) {
  const Vec3f player{0, 0, 0};
  EXPECT_EQ(popup_alpha({32, 0}, player), 80u);   // d² = 1024
  EXPECT_EQ(popup_alpha({64, 1}, player), 208u);  // d² > 4096
  EXPECT_EQ(popup_alpha({0, 64}, player), 80u + 3072u * 128u / 3072u);
  EXPECT_EQ(popup_alpha({0, 48}, player), 80u + (2304u - 1024u) * 128u / 3072u);
}

TEST(ScorePopups, AgeInTheCalcUnlessTimeStops) {
  AsciiWorld t;
  FieldOverlay& o = t.w.state.popups;
  spawn_hud_popup(o, 1, 2);
  spawn_score_popup(o, 0, 0, 10, 0, 1);
  TaskRow row = ascii_task_row();
  t.w.state.ascii.put(std::make_unique<AsciiManager>(new_ascii_manager_record()));
  // Flag 0x400 stops the popups' timers but not the overlay's frame count, which still goes to 1.
  t.w.state.game_flags = 0x400;
  row.calc(t.w, TaskKind::Ascii, 0);
  EXPECT_EQ(o.score_popups[1].timer.current, 88);
  EXPECT_EQ(o.overlay_frame, 1u);
  t.w.state.game_flags = 0;
  for (int i = 0; i < 3; ++i) row.calc(t.w, TaskKind::Ascii, 0);
  EXPECT_TRUE(o.score_popups[1].digits.empty());  // a HUD popup lasts three frames
  EXPECT_FALSE(o.score_popups[0].digits.empty());
  EXPECT_EQ(o.score_popups[0].timer.current, 3);
}

TEST(ValuePopups, AtHalfSpeedLive122FramesAndRiseAQuarter) {
  AsciiWorld t;
  FieldOverlay& o = t.w.state.popups;
  push_value_popup(o, 100, 100, 50, 0xffffffff);
  t.w.state.ascii.put(std::make_unique<AsciiManager>(new_ascii_manager_record()));
  t.w.state.anm_manager.time_scale = 0.5f;
  TaskRow row = ascii_task_row();
  const float y0 = o.value_popups[0].y;
  row.calc(t.w, TaskKind::Ascii, 0);
  EXPECT_EQ(o.value_popups[0].y, y0 - 0.25f);
  // One call came before the loop and 120 run in it, so the popup is still there after 121 and
  // gone on the 122nd, when its timer has covered 122 × 0.5 = 61.
  for (int i = 1; i < 121; ++i) row.calc(t.w, TaskKind::Ascii, 0);
  EXPECT_FALSE(o.value_popups[0].digits.empty());
  row.calc(t.w, TaskKind::Ascii, 0);
  EXPECT_TRUE(o.value_popups[0].digits.empty());
}

TEST(ValuePopups, GlyphsShiftWithAge) {
  AsciiWorld t;
  FieldOverlay& o = t.w.state.popups;
  t.w.state.ascii.put(std::make_unique<AsciiManager>(new_ascii_manager_record()));
  push_value_popup(o, 100, 100, 7, 0xffffffff);
  struct Case {
    std::int32_t age;
    std::int16_t sprite;
  };
  // The digit 7 shows as sprite 7 at age 51, as 18 at 52 and 55 and as 28 at 56, so the ages stand
  // right on both sides of each change.
  for (const Case c : {Case{51, 7}, Case{52, 18}, Case{55, 18}, Case{56, 28}}) {
    o.value_popups[0].timer.current = c.age;
    yvex_out::DrawList list = yvex_out::new_draw_list();
    emit_ascii(t.w, 0, list);
    std::size_t quads = 0;
    for (const auto& cmd : list.commands) quads += std::holds_alternative<yvex_out::DrawCmd::VertexQuad>(cmd.payload) ? 1 : 0;
    EXPECT_EQ(quads, 1u) << c.age;
    // The glyph's sprite shows through its texture rectangle: compare with the sprite's own.
    const SpriteRect* want = anm_sprite(t.w.state.anm_manager, 1, c.sprite);
    ASSERT_NE(want, nullptr);
    for (const auto& cmd : list.commands) {
      if (const auto* q = std::get_if<yvex_out::DrawCmd::VertexQuad>(&cmd.payload)) {
        EXPECT_EQ(q->vertices[0].u, want->left) << c.age;
        EXPECT_EQ(q->vertices[0].v, want->top) << c.age;
      }
    }
  }
}

std::vector<std::int32_t> codes(std::int32_t g) {
  std::vector<std::int32_t> out;
  for (const auto& glyph : gauge_glyphs(g)) out.push_back(glyph.glyph);
  return out;
}

TEST(Gauge, PercentageGlyphs) {
  // The value is in hundredths: 999 reads as 9.99, with 11 between the whole part and the two
  // decimals and 10 at the end. The minus of −250 becomes a leading 12, and zero decimals are
  // kept, as in 1000.
  EXPECT_EQ(codes(-250), (std::vector<std::int32_t>{12, 2, 11, 5, 0, 10}));
  EXPECT_EQ(codes(999), (std::vector<std::int32_t>{9, 11, 9, 9, 10}));
  EXPECT_EQ(codes(1000), (std::vector<std::int32_t>{1, 0, 11, 0, 0, 10}));
  EXPECT_EQ(codes(10000), (std::vector<std::int32_t>{1, 0, 0, 11, 0, 0, 10}));
  EXPECT_EQ(codes(5012), (std::vector<std::int32_t>{5, 0, 11, 1, 2, 10}));
  const auto g = gauge_glyphs(999);
  EXPECT_TRUE(g[2].small);
  EXPECT_EQ(g[2].advance, 5.0f);
  EXPECT_EQ(g[3].advance, 7.0f);
}

TEST(Gauge, PointValueDigits) {
  EXPECT_TRUE(point_value_digits(0, 0, 0).empty());
  // Eight digits at most are kept, the lowest ones: the leading 1 of 123456789 is dropped, so the
  // list starts with 2.
  const auto d = point_value_digits(123456789, 100, 10);
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(d[0].glyph, 2u);
  EXPECT_EQ(d[0].x, 148.0f);
  EXPECT_EQ(d[7].glyph, 9u);
  EXPECT_EQ(d[7].y, 21.0f);
  const auto small = point_value_digits(50, 0, 0);
  ASSERT_EQ(small.size(), 2u);
  // Digits are aligned to the right in eight columns 7 apart, so the two digits of 50 start in
  // column 6, at 48 + 42 = 90.
  EXPECT_EQ(small[0].x, 48.0f + 7 * 6);
}

TEST(PauseMenu, StateTable) {
  struct Case {
    std::uint8_t from;
    std::uint16_t key;
    bool replay;
    std::uint8_t to;
  };
  using namespace keys;
  // Up and down go round states 1, 2 and 3; in a replay 3 is passed over, so up from 1 leads to 2.
  // States 5 and 6 form a pair of their own, as do 7 and 8. The retry key leads to 10, but leaves
  // the state alone in a replay.
  const Case cases[] = {
      {1, kUp, false, 3},    {1, kUp, true, 2},     {1, kDown, false, 2},  {1, kShot, false, 4},
      {2, kUp, false, 1},    {2, kDown, false, 3},  {2, kDown, true, 1},   {2, kEnter, false, 6},
      {3, kUp, false, 2},    {3, kDown, false, 1},  {3, kShot, false, 8},  {5, kUp, false, 6},
      {6, kDown, false, 5},  {5, kShot, false, 9},  {6, kShot, false, 2},  {7, kDown, false, 8},
      {8, kUp, false, 7},    {7, kShot, false, 10}, {8, kShot, false, 3},  {2, kPause, false, 4},
      {6, kQuit, false, 9},  {3, kRetry, false, 10}, {3, kRetry, true, 3}, {1, kFocus, false, 1},
  };
  for (const Case& c : cases) {
    AsciiWorld t;
    t.w.state.game_flags = c.replay ? 0x8 : 0;
    // The first step opens the menu; only then are the state and frames_open overwritten, the
    // latter with 4 so that the key is not held back by the gate.
    t.pause_frame();
    t.m.menu_state = c.from;
    t.m.frames_open = 4;
    t.pause_frame(c.key);
    EXPECT_EQ(t.m.menu_state, c.to) << int(c.from) << " key " << c.key << " replay " << c.replay;
  }
}

TEST(PauseMenu, KeysWaitFourFramesButPauseActsAtOnce) {
  AsciiWorld t;
  t.pause_frame();
  t.pause_frame(keys::kDown);
  EXPECT_EQ(t.m.menu_state, 1);
  t.pause_frame(keys::kPause);
  EXPECT_EQ(t.m.menu_state, 4);
  // Closing through state 4 resumes 20 frames later; keys do nothing meanwhile.
  for (int i = 0; i < 19; ++i) t.pause_frame(keys::kQuit);
  EXPECT_EQ(t.m.menu_state, 4);
  EXPECT_EQ(t.w.state.pause_state, 2);
  t.pause_frame();
  EXPECT_EQ(t.m.menu_state, 0);
  EXPECT_EQ(t.w.state.pause_state, 0);
  EXPECT_TRUE(t.m.items.empty());
}

TEST(PauseMenu, QuitWritesTheScoreFileAndAsksForTheTitle) {
  AsciiWorld t;
  t.w.state.saves_enabled = true;
  t.pause_frame();
  t.pause_frame(keys::kQuit);
  for (int i = 0; i < 20; ++i) t.pause_frame();
  EXPECT_EQ(t.w.state.scene_request, 1);
  EXPECT_EQ(t.w.state.pause_state, 0);
}

TEST(PauseMenu, RetryRoutes) {
  struct Case {
    std::uint32_t flags;
    std::int32_t difficulty;
    std::int32_t scene;
  };
  // Retry leads to scene 10 on an ordinary run. Difficulty 4 or either flag, 0x1 or 0x4000, leads
  // to 11; the flag rows keep difficulty 0 to show that the flag is enough.
  const Case cases[] = {{0, 1, 10}, {0, 4, 11}, {0x1, 0, 11}, {0x4000, 0, 11}};
  for (const Case& c : cases) {
    AsciiWorld t;
    t.w.state.game_flags = c.flags;
    t.w.state.difficulty = c.difficulty;
    t.pause_frame();
    t.pause_frame(keys::kRetry);
    for (int i = 0; i < 20; ++i) t.pause_frame();
    EXPECT_EQ(t.w.state.scene_request, c.scene) << c.flags << " " << c.difficulty;
  }
}

TEST(PauseMenu, OpeningDrawsFourTimesAndRestoresTheState) {
  AsciiWorld t;
  t.w.state.rng.state = 0x1234;
  const std::uint32_t calls = t.w.state.rng.total_calls;
  t.press(keys::kPause);
  ASSERT_TRUE(open_pause_menu(t.w, false));
  // The state is put back after the draws, so opening the menu does not change the random numbers
  // that follow. The call counter is not put back, and shows the four draws.
  EXPECT_EQ(t.w.state.rng.state, 0x1234);
  EXPECT_EQ(t.w.state.rng.total_calls, calls + 4);
  EXPECT_EQ(t.w.state.pause_state, 1);
  EXPECT_EQ(t.w.state.player->pause_count, 1);
  EXPECT_FALSE(open_pause_menu(t.w, false));  // already open
}

TEST(PauseMenu, RetryFadeLevel) {
  EXPECT_EQ(retry_fade_level(100), -10000);
  EXPECT_EQ(retry_fade_level(50), -8750);
  EXPECT_EQ(retry_fade_level(0), -10000);
}

TEST(ContinueMenu, RoutesWithoutAMenu) {
  struct Case {
    std::uint32_t flags;
    std::int32_t clock;
    std::uint64_t stage;
    std::int32_t scene;
  };
  // Each of these answers the request on the first frame: by flag 0x1 or 0x8, by the clock at 11
  // or by stage index 7. The last two share scene 9.
  const Case cases[] = {{0x1, 0, 0, 6}, {0x8, 0, 0, 7}, {0, 11, 0, 9}, {0, 0, 7, 9}};
  for (const Case& c : cases) {
    AsciiWorld t;
    t.w.state.game_flags = c.flags;
    t.w.state.night_clock = c.clock;
    t.w.state.stage_index = c.stage;
    t.w.state.continue_request = 1;
    t.continue_frame();
    EXPECT_EQ(t.w.state.scene_request, c.scene);
    EXPECT_EQ(t.w.state.continue_request, 0);
    EXPECT_EQ(t.m.continue_open, 0);
  }
}

TEST(ContinueMenu, GateAndDecline) {
  AsciiWorld t;
  t.w.state.continue_request = 1;
  t.continue_frame();
  ASSERT_EQ(t.m.continue_open, 1);
  EXPECT_EQ(t.m.continue_choice, 0);
  for (int i = 1; i < 30; ++i) t.continue_frame(keys::kUp);
  EXPECT_EQ(t.m.continue_choice, 0);  // keys wait 30 frames
  t.continue_frame(keys::kShot);
  EXPECT_EQ(t.m.continue_step, 1);
  for (int i = 0; i < 19; ++i) t.continue_frame();
  EXPECT_EQ(t.w.state.scene_request, 2);
  t.continue_frame();  // the 20th frame after the choice
  EXPECT_EQ(t.w.state.scene_request, 6);
  EXPECT_EQ(t.w.state.continue_request, 0);
}

TEST(ContinueMenu, AcceptStepsTheClockAtFifteenAndResumesAtNinety) {
  AsciiWorld t;
  t.w.state.continue_request = 1;
  t.w.state.night_clock = 3;
  t.continue_frame();
  for (int i = 1; i < 30; ++i) t.continue_frame();
  // Up moves the choice to 1, so the next shot accepts and leads to step 3, where choice 0 would
  // have declined through step 1.
  t.continue_frame(keys::kUp);
  EXPECT_EQ(t.m.continue_choice, 1);
  t.continue_frame(keys::kShot);
  ASSERT_EQ(t.m.continue_step, 3);
  int frames = 0;
  // frames counts from the choice and runs on through both loops, so the 90 below includes the
  // first 15. The bounds end the loops if a flag is never set.
  while (t.w.state.continue_clock_step == 0 && frames < 100) {
    t.continue_frame();
    ++frames;
  }
  EXPECT_EQ(t.w.state.night_clock, 4);
  EXPECT_EQ(frames, 15);
  while (t.w.state.continue_resume == 0 && frames < 200) {
    t.continue_frame();
    ++frames;
  }
  EXPECT_EQ(frames, 90);
  EXPECT_EQ(t.w.state.hud_state.timer, 8);
  EXPECT_EQ(t.w.state.continue_request, 0);
}

TEST(ContinueMenu, SpellPracticePreselectsTheFirstEntryWithAShortGate) {
  AsciiWorld t;
  t.w.state.game_flags = 0x4000;
  t.w.state.spell_card = 10;
  t.w.state.continue_request = 1;
  t.continue_frame();
  EXPECT_EQ(t.m.continue_choice, 1);
  // The opening frame and three more make up the gate here, against 30 frames elsewhere; the shot
  // on the fifth frame asks for the scene at once, with no frames of leaving.
  for (int i = 1; i < 4; ++i) t.continue_frame();
  t.continue_frame(keys::kShot);
  EXPECT_EQ(t.w.state.scene_request, 11);
  EXPECT_EQ(t.w.state.continue_request, 0);
}

// The panel's rolling score holds while the menu is up; it is put on the score only where the
// game ends at a scene (no menu, or the menu declined), not where the game goes on again. The
// high score that followed it follows it there too.
TEST(ContinueMenu, TheShownScoreIsTheScoreOnlyWhereTheGameEnds) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::vector<std::uint16_t> keys;  // one frame each
    std::int32_t scene;
    bool caught_up;
  };
  std::vector<std::uint16_t> declined(31, 0);
  declined[30] = keys::kShot;  // "give up", chosen once the 30-frame gate has passed
  declined.resize(51, 0);      // the 20 frames of its leaving
  const std::vector<std::uint16_t> retried{0, 0, 0, 0, keys::kShot};
  const std::vector<Case> cases{
      {"stage practice, no menu", 0x1, {0}, 6, true},
      {"replay, no menu", 0x8, {0}, 7, true},
      {"declined", 0, declined, 6, true},
      {"spell practice retried", 0x4000, retried, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsciiWorld t;
    Player& p = *t.w.state.player;
    p.score = 39483;
    p.score_shown = 39218;
    p.stage_word_b = 39218;
    t.w.state.game_flags = c.flags;
    t.w.state.spell_card = 10;
    t.w.state.continue_request = 1;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      t.continue_frame(c.keys[i]);
      // The last frame is left out, since that is where the shown score may catch up; the
      // one-frame cases have nothing to check here.
      if (i + 1 < c.keys.size()) {
        ASSERT_EQ(p.score_shown, 39218u) << "frame " << i << " of the menu";
      }
    }
    EXPECT_EQ(t.w.state.scene_request, c.scene);
    EXPECT_EQ(p.score_shown, c.caught_up ? 39483u : 39218u);
    EXPECT_EQ(p.stage_word_b, p.score_shown) << "the high score";
  }
}

TEST(Overlay, MarkersAndDarknessByPlace) {
  AsciiWorld t;
  FieldOverlay& o = t.w.state.popups;
  reset_score_popups(o, t.w.state.anm_manager, t.w.state.rng, -10000, 10000);
  ASSERT_EQ(o.marker_sprites.size(), 4u);
  t.w.state.ascii.put(std::make_unique<AsciiManager>(new_ascii_manager_record()));
  // Marker 0 gets a colour of its own, which any recolouring in the draw would overwrite; at x 400
  // it must come through untouched.
  o.marker_sprites[0].pos.x = 400;
  o.marker_sprites[0].colour = 0x12345678;
  o.marker_sprites[1].pos.x = 100;
  o.marker_modes[1] = 1;
  TaskRow row = ascii_task_row();
  row.draw(t.w, TaskKind::Ascii, 1);
  EXPECT_EQ(o.marker_sprites[0].colour, 0x12345678u);
  EXPECT_EQ(o.marker_sprites[1].colour, 0x80FF4040u);

  o.darkness = 0x80;
  o.spot_size = 40;
  // With the spot in the corner nothing is left to darken on its left or above it.
  t.w.state.player_position = {0, 0, 0};  // the top-left corner
  row.draw(t.w, TaskKind::Ascii, 0);
  yvex_out::DrawList list = yvex_out::new_draw_list();
  emit_ascii(t.w, 0, list);
  std::size_t rects = 0;
  for (const auto& c : list.commands) rects += std::holds_alternative<yvex_out::DrawCmd::SolidRect>(c.payload) ? 1 : 0;
  EXPECT_EQ(rects, 2u);  // right of the square and below it
}

}  // namespace
