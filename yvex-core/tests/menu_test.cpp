// The title menu: unlock rules, the top menu with its demo timer and quitting, the game-start
// selections, spell practice, the replay list and the options, driven by injected keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "yvex_core/game.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/menulist.hpp"
#include "yvex_core/sound.hpp"
#include "../src/menu/internal.hpp"
#include "yvex_testkit/anm_asm.hpp"
#include "yvex_testkit/anm_writer.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using namespace yvex_testkit;
namespace k = keys;

// A sprite file of `sprites` 1×1 sprites and `scripts` scripts: script i shows sprite i (modulo
// the sprite count) and waits for an interrupt.
Bytes menu_anm(std::size_t sprites, std::size_t scripts) {
  // The one entry is a 16 × 16 texture that every sprite shares. Sprites and scripts are numbered
  // from 0, and `sprites` must not be 0 when scripts are asked for, because the script loop takes
  // a remainder by it.
  AnmEntrySpec e;
  e.name = "data/menu.png";
  e.width = 16;
  e.height = 16;
  for (std::size_t i = 0; i < sprites; ++i) e.sprites.push_back(yvex_formats::AnmSprite{static_cast<std::uint32_t>(i), 0, 0, 1, 1});
  for (std::size_t i = 0; i < scripts; ++i) {
    auto code = AnmAsm().op(3, {ai(static_cast<std::int32_t>(i % sprites))}).at(1).op(20).code();
    e.scripts.push_back(AnmScriptSpec{static_cast<std::uint32_t>(i), code});
  }
  // Four bytes a pixel for the full 16 × 16, all 0xff, so the buffer must grow with e.width and
  // e.height if those change.
  std::vector<std::uint8_t> rgba(16 * 16 * 4, 0xff);
  e.texture = zoxi_from_rgba(1, 16, 16, rgba);
  return write_anm({e});
}

Bytes small_png() {
  std::vector<std::uint8_t> rgba(4 * 4 * 4, 0x80);
  return encode_png(4, 4, rgba);
}

// Wires the Scene task row to the title's free functions. One row serves the three tasks that
// enter() registers: the variant v is handed on unchanged, and calc, draw and emission tell their
// tasks apart by it.
TaskRow title_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind, bool d) { return title_scene_setup(w, d, 0); };
  r.calc = [](World& w, TaskKind, std::uint8_t v) { return title_scene_calc(w, v); };
  r.draw = [](World& w, TaskKind, std::uint8_t v) { return title_scene_draw(w, v); };
  r.emit = [](const World& w, TaskKind, std::uint8_t v, yvex_out::DrawList& l) { emit_title_scene(w, v, l); };
  r.teardown = [](World& w, TaskKind, bool d, std::uint8_t v) { title_scene_teardown(w, d, v); };
  return r;
}

// The file set that the title's set-up loads. The counts have to cover what the menu asks for: the
// card detail shows sprites 21 to 27 of resulttext.anm, for example, so its 40 sprites must not
// shrink below 28.
std::vector<std::pair<std::string, Bytes>> title_files(std::string_view without = {}) {
  std::vector<std::pair<std::string, Bytes>> files = {{"title01.anm", menu_anm(200, 145)},
                                                      {"resulttext.anm", menu_anm(40, 20)},
                                                      {"title00.png", small_png()},
                                                      {"select00.png", small_png()}};
  std::erase_if(files, [&](const auto& f) { return f.first == without; });
  return files;
}

// A booted session and its world, with helpers that drive the title menu one frame at a time. The
// world is declared after the session and is therefore destroyed before it. sound_mark is an index
// into the audio command list and goes stale when that list is cleared.
struct Title {
  TestSession session;
  World world;
  std::size_t sound_mark = 0;

  // Valid while the scene variant holds a title menu, so enter(), or a scene installed by hand,
  // has to come first. The reference points into the box and ends with it.
  TitleMenu& menu() { return **std::get_if<Box<TitleMenu>>(&world.state.scene); }

  // Installs a title menu with its three tasks, as the supervisor's title entry does.
  void enter(std::uint32_t previous_scene = 0) {
    auto& s = world.state;
    s.previous_scene = previous_scene;
    // The title is the current scene, so the supervisor switches nothing under the test.
    s.current_scene = s.scene_request = 1;
    // The menu must be in place before the first register_task, because registering a task runs
    // its set-up, and the set-up fills this object.
    s.scene = Box<TitleMenu>(std::make_unique<TitleMenu>());
    s.scene_kind = SceneKind::Title;
    // A failed ASSERT leaves enter() and not the calling test, which then runs on with some of its
    // tasks not registered.
    ASSERT_TRUE(register_task(world, false, 4, 0, TaskKind::Scene).ok());
    ASSERT_TRUE(register_task(world, true, 3, 0, TaskKind::Scene).ok());
    ASSERT_TRUE(register_task(world, true, 1, 1, TaskKind::Scene).ok());
  }

  // One whole frame: the input is queued, world_step runs the calculation, then the draw tasks
  // run. Both results are dropped, so a test that needs the StepResult queues its own input and
  // calls world_step itself.
  void frame(std::uint16_t keys = 0, std::uint32_t buttons = 0) {
    InputState in;
    in.keys = keys;
    in.buttons = buttons;
    session.host->inputs.push_back(in);
    (void)world_step(world);
    (void)run_task_list(world, true);
    // The lines of a frame are gone when frame() returns, which is why the tests that read screen
    // texts call title_menu_draw themselves.
    world.state.screen_texts.clear();
    // No renderer takes the frames here.
    (void)yvex_out::take_frame(world.draw_list);
  }
  void idle(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) frame();
  }
  // One press: down this frame, up the next.
  void press(std::uint16_t keys) {
    // The second frame releases the key, so that the next press of the same key counts as a new
    // one. A press therefore costs two frames, which matters wherever a test counts them;
    // frame(key) is used when the state right after the key frame is wanted.
    frame(keys);
    frame();
  }
  // Runs until the top menu accepts confirm (frame 19).
  void settle() {
    while (menu().state == 0 && menu().frames_in_state < 20) frame();
  }
  // Sounds sent before this point no longer count for played(), so a test marks just before the
  // key whose sound it checks.
  void mark() { sound_mark = session.audio->commands.size(); }
  bool played(std::uint32_t id) const {
    for (std::size_t i = sound_mark; i < session.audio->commands.size(); ++i) {
      const auto* se = std::get_if<SoundCommand::Se>(&session.audio->commands[i].v);
      if (se != nullptr && se->id == id) return true;
    }
    return false;
  }
};

// Boots a world with the title's files and tasks but installs no menu yet, so a test can still
// change flags, configuration or records before it calls enter().
Title boot_title(std::function<void(World&)> records = {}, SessionOptions options = {},
                 std::vector<std::pair<std::string, Bytes>> extra = {}, std::string_view without = {}) {
  GameFolderOptions fo;
  fo.data_files = title_files(without);
  // Extra files join after `without` has been applied, so they are never filtered out.
  for (auto& f : extra) fo.data_files.push_back(std::move(f));
  Title t{test_session(fo), World{}};
  auto req = t.session.request(std::move(options));
  TaskDispatch d = game_task_dispatch();
  // The row has to be in the dispatch before the world boots, since the request carries the
  // dispatch into the world.
  d.row(TaskKind::Scene) = title_row();
  req.dispatch = d;
  auto w = boot_world_now(std::move(req));
  if (!w.ok()) ADD_FAILURE() << fmt::format("{:#}", w.error());
  t.world = std::move(w).value();
  // The row labels live in slot 0 (the supervisor's text file in a game).
  EXPECT_TRUE(load_anm_slot(t.world.state.anm_manager, t.world.draw_list, *t.world.content.game_data, nullptr, 0,
                            "resulttext.anm")
                  .ok());
  // The 222 blank cards must exist before `records` runs, because those callbacks index straight
  // into the vector; assigning afterwards would also wipe what they wrote.
  t.world.state.score_record.score_data.spell_cards.assign(222, {});
  if (records) records(t.world);
  return t;
}

// Marks a clear with one shot type, on Normal (1) unless told otherwise. The bit is or-ed in, so
// other marks in the same word stay. Shots 0 to 3 are the teams; the single characters start at 4.
void clear_team(World& w, std::size_t shot, std::size_t difficulty = 1) { w.state.first_clear[shot][difficulty] |= 0x4000; }
// The mark that opens Spell practice in the top menu. It sits in another table than the clears, so
// a test can open Spell practice while Extra stays locked.
void spell_mark(World& w, std::size_t shot) { w.state.second_clear[shot][0] |= 0x8000; }

// ---- unlock rules ----

struct CardRuleCase {
  const char* name;
  std::function<void(World&)> records;
  std::vector<std::size_t> unlocked;
};

// Records one attempt and one capture. Index 12 holds the totals over the shot types, so it has to
// move together with the shot's own counter, or rules and screens that read the totals would not
// see the capture.
void capture_in_practice(World& w, std::size_t card, std::size_t shot = 0) {
  auto& r = w.state.score_record.score_data.spell_cards[card];
  r.practice_attempts[shot] += 1;
  r.practice_attempts[12] += 1;
  r.practice_captures[shot] += 1;
  r.practice_captures[12] += 1;
}
// Marks a card as met in the main game through the total at index 12 alone; no single shot type
// gets a count.
void attempt(World& w, std::size_t card) { w.state.score_record.score_data.spell_cards[card].game_attempts[12] = 1; }

TEST(MenuUnlock, CardRulesAsATable) {
  // Rows next to each other hold a threshold from both sides: 49 captures leave card 207 locked
  // and 50 open it, 14 marked cards leave 210 locked and 15 open it. Each row lists every card of
  // the last group that opens, so a rule that fires too early fails as well.
  const std::vector<CardRuleCase> cases = {
      {"fresh records unlock nothing", [](World&) {}, {}},
      {"C = 2 by two single characters", [](World& w) { clear_team(w, 4); clear_team(w, 9); }, {205}},
      {"C = 4", [](World& w) { for (std::size_t s : {0, 1, 2, 3}) clear_team(w, s); }, {205, 206, 208}},
      {"C = 6", [](World& w) { for (std::size_t s : {0, 1, 2, 3, 5, 6}) clear_team(w, s); }, {205, 206, 208, 217}},
      {"C = 1", [](World& w) { clear_team(w, 7); }, {}},
      {"P = 49", [](World& w) { for (std::size_t c = 0; c < 49; ++c) capture_in_practice(w, c); }, {}},
      {"P = 50", [](World& w) { for (std::size_t c = 0; c < 50; ++c) capture_in_practice(w, c); }, {207}},
      {"M = 14",
       [](World& w) {
         for (std::size_t c : {10, 11, 12, 29, 30, 31, 51, 52, 53, 74, 75, 76, 97, 98}) capture_in_practice(w, c);
       },
       {}},
      {"M = 15",
       [](World& w) {
         // Card 99 is the fifteenth marked card. Fifteen captures are still far below the 50 that
         // card 207 needs, so 210 opens alone.
         for (std::size_t c : {10, 11, 12, 29, 30, 31, 51, 52, 53, 74, 75, 76, 97, 98, 99}) capture_in_practice(w, c);
       },
       {210}},
      {"P = 120, M = 15 and 30, and 211 by the captures",
       [](World& w) { for (std::size_t c = 0; c < 205; ++c) capture_in_practice(w, c); },
       {207, 209, 210, 211, 216, 219}},
      {"card 137 captured in the main game",
       [](World& w) { w.state.score_record.score_data.spell_cards[137].game_captures[12] = 1; }, {209}},
      {"X = 3", [](World& w) { for (std::size_t s : {1, 5, 11}) w.state.first_clear[s][4] |= 0x100; }, {218}},
      {"shot 4 on Extreme", [](World& w) { clear_team(w, 4, 3); }, {215}},
      {"shot 4 on Normal counts for C only", [](World& w) { clear_team(w, 4, 1); }, {}},
      {"stage word 0x4000", [](World& w) { w.state.second_clear[12][3] = 0x4000; }, {220}},
      {"211 needs 145 and 195 captured and 204 attempted",
       [](World& w) {
         // Two captures and one attempt stay below the counting rules, so 211 opens through these
         // three cards and nothing else does.
         capture_in_practice(w, 145);
         capture_in_practice(w, 195);
         attempt(w, 204);
       },
       {211}},
      {"212 and 213 need attempts of the last group",
       [](World& w) { for (std::size_t c : {205, 206, 207, 208, 209, 210, 211}) attempt(w, c); }, {212, 213}},
      {"221 needs 205..220 attempted", [](World& w) { for (std::size_t c = 205; c <= 220; ++c) attempt(w, c); },
       {212, 213, 221}},
      {"214 needs every class-1 card with shot 6",
       [](World& w) {
         // The captures go to shot 6's own counter while the total at index 12 stays 0, so rules
         // that read the totals add nothing to the result.
         for (std::uint32_t c : spell_cards_for_difficulty(1)) w.state.score_record.score_data.spell_cards[c].game_captures[6] = 1;
       },
       {214}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unlock rules read nothing but the records, so a bare World without a booted session is
    // enough, provided the 222 cards are there.
    World w;
    w.state.score_record.score_data.spell_cards.assign(222, {});
    c.records(w);
    update_unlock_state(w);
    std::vector<std::size_t> got;
    // Cards 205 to 221 are the last group, 17 cards.
    for (std::size_t card = 205; card < 222; ++card) {
      if (card_unlocked(w, card)) got.push_back(card);
    }
    EXPECT_EQ(got, c.unlocked);
    // A second run over the same records must change nothing, since the update may be repeated at
    // any time.
    const auto before = w.state.score_record.score_data.card_unlocks;
    update_unlock_state(w);
    EXPECT_EQ(w.state.score_record.score_data.card_unlocks, before);
  }
}

TEST(MenuUnlock, UnlocksNeverLockAgain) {
  World w;
  w.state.score_record.score_data.spell_cards.assign(222, {});
  clear_team(w, 4);
  clear_team(w, 5);
  update_unlock_state(w);
  // Two single-character clears opened card 205. With the clears wiped the rule no longer holds,
  // yet the stored unlock has to survive the next update.
  w.state.first_clear = {};
  update_unlock_state(w);
  EXPECT_TRUE(card_unlocked(w, 205));
}

TEST(MenuUnlock, NoticesOnceInOrderNeverAtStartUp) {
  World w;
  for (std::size_t t = 0; t < 4; ++t) {
    clear_team(w, t);
    spell_mark(w, t);
  }
  // Mode 0 stands for start-up: the records set all three unlock bits (0x38000) but queue no
  // picture.
  apply_unlock_bits(w, 0);
  EXPECT_TRUE(w.state.notice_queue.empty());
  EXPECT_EQ(w.state.game_flags & 0x38000u, 0x38000u);

  // A new world with the same records but without the bits, so mode 2 finds all three unlocks to
  // be new and queues a notice for each, in the fixed order 00, 02, 01.
  World later;
  later.state.first_clear = w.state.first_clear;
  later.state.second_clear = w.state.second_clear;
  apply_unlock_bits(later, 2);
  ASSERT_EQ(later.state.notice_queue.size(), 3u);
  EXPECT_STREQ(later.state.notice_queue[0], "info00.jpg");
  EXPECT_STREQ(later.state.notice_queue[1], "info02.jpg");
  EXPECT_STREQ(later.state.notice_queue[2], "info01.jpg");
  // Emptying the queue shows that it is not what remembers a notice: with the bits already set,
  // the second call queues nothing.
  later.state.notice_queue.clear();
  apply_unlock_bits(later, 2);
  EXPECT_TRUE(later.state.notice_queue.empty());
}

TEST(MenuUnlock, AllUnlockedOpensMenusButSetsNoBits) {
  World w;
  // A true mask means that the menu entry is locked. The second argument is the
  // everything-unlocked option, which lifts the lock without any record.
  EXPECT_TRUE(menu_unlock_mask(w, false, 1));
  EXPECT_TRUE(menu_unlock_mask(w, false, 2));
  EXPECT_FALSE(menu_unlock_mask(w, true, 1));
  EXPECT_TRUE(team_available(w, true));
  EXPECT_FALSE(team_available(w, false));
  // The option must not leak into what is kept: with it set, neither the three game flags nor the
  // card unlocks may change.
  w.session_options.unlock = true;
  apply_unlock_bits(w, 2);
  EXPECT_EQ(w.state.game_flags & 0x38000u, 0u);
  w.state.score_record.score_data.spell_cards.assign(222, {});
  update_unlock_state(w);
  for (std::size_t card = 205; card < 222; ++card) EXPECT_FALSE(card_unlocked(w, card)) << card;
  // A single character's clear opens neither the Extra game nor the single characters.
  clear_team(w, 6);
  EXPECT_TRUE(menu_unlock_mask(w, false, 1));
}

TEST(MenuCards, ClassTablesCoverEveryCard) {
  std::array<std::size_t, 6> counts{};
  for (std::uint64_t c = 0; c < 222; ++c) counts[spell_card_difficulty(c)] += 1;
  // The sizes add up to 42 + 49 + 50 + 50 + 14 + 17 = 222, so each card falls into exactly one
  // class.
  EXPECT_EQ(counts, (std::array<std::size_t, 6>{42, 49, 50, 50, 14, 17}));
  // A card number past the table counts as class 5, the last group. Asking for the list of class 5
  // gives all 222 cards and not just the 17 of that group.
  EXPECT_EQ(spell_card_difficulty(500), 5u);
  EXPECT_EQ(spell_cards_for_difficulty(5).size(), 222u);
  std::size_t marked = 0;
  for (std::uint64_t c = 0; c < 222; ++c) marked += spell_card_marked(c) ? 1 : 0;
  EXPECT_EQ(marked, 43u);
}

// ---- the top menu ----

TEST(MenuTop, SetUpFillsItemsLabelsAndCursor) {
  Title t = boot_title();
  t.enter(8);
  EXPECT_EQ(t.menu().items.size(), 142u);
  EXPECT_EQ(t.menu().labels.size(), 14u);
  // Script i of the test file shows sprite i, so the sprite of item 5 also tells which script it
  // was started with.
  EXPECT_EQ(t.menu().item_sprites[5], 5);
  EXPECT_EQ(t.menu().cursor, 6u);  // back from the music room
}

TEST(MenuTop, AMissingPictureIsAWarningAndTheMenuWorksWithoutIt) {
  Title t = boot_title({}, {}, {}, "title00.png");
  // The capture must exist before enter(), because the picture is loaded, and the warning written,
  // from there on.
  LogCapture log("warn");
  t.enter();
  t.settle();
  EXPECT_TRUE(log.has("yvex_core::menu: title00.png: "));
  EXPECT_FALSE(t.menu().image_name);
  t.press(k::kDown);
  // Down goes from 0 to 3 because Extra (1) and Spell practice (2) are locked with fresh records.
  EXPECT_EQ(t.menu().cursor, 3u);
  // Both emission variants run without the picture; getting through them is the check, as nothing
  // is compared afterwards.
  yvex_out::DrawList list = yvex_out::new_draw_list();
  emit_title_scene(t.world, 1, list);
  emit_title_scene(t.world, 0, list);
}

TEST(MenuTop, AMissingSpriteFileFailsTheSetUpWithItsError) {
  Title t = boot_title({}, {}, {}, "title01.anm");
  auto& s = t.world.state;
  // Installed by hand instead of through enter(), which asserts that every registration succeeds,
  // while this test wants the error of the first one.
  s.scene = Box<TitleMenu>(std::make_unique<TitleMenu>());
  s.scene_kind = SceneKind::Title;
  const auto r = register_task(t.world, false, 4, 0, TaskKind::Scene);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(fmt::format("{:#}", r.error()).find("title01.anm"), std::string::npos);
}

TEST(MenuTop, QuitStopsTheMidiMusicOnly) {
  for (const bool midi : {false, true}) {
    Title t = boot_title();
    t.enter();
    t.settle();
    // Cancel puts the cursor on Quit, so the next confirm quits.
    t.press(k::kBomb);
    t.world.state.sound.music_mode = midi ? 2 : 1;
    t.world.state.sound.midi_ready = midi;
    // Drops what start-up and the cancel key sent, so that a Stop found below can only come from
    // the confirm frame.
    t.session.audio->commands.clear();
    t.frame(k::kShot);
    const auto& cmds = t.session.audio->commands;
    const bool stop = std::any_of(cmds.begin(), cmds.end(), [](const SoundCommand& c) {
      const auto* m = std::get_if<MidiCommand>(&c.v);
      return m != nullptr && std::holds_alternative<MidiCommand::Stop>(m->v);
    });
    EXPECT_EQ(stop, midi);
    EXPECT_EQ(t.menu().quitting, 1u);
  }
}

TEST(MenuTop, DemoAfter1500IdleFramesWithIndicesInTurn) {
  Title t = boot_title();
  t.enter();
  // Frames 0 to 8 take no input and do not count as idle. The timer starts with frame 9, so 1500
  // more frames bring it to its limit and the one after that starts the demo.
  t.idle(9);
  ASSERT_EQ(t.menu().frames_in_state, 9u);
  t.idle(1500);
  EXPECT_EQ(t.world.state.game_flow.demo_index, 0u);
  t.frame();  // the 1501st idle frame
  EXPECT_EQ(t.world.state.game_flow.demo_index, 1u);
  EXPECT_EQ(t.menu().idle_frames, 0u);
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 3; ++i) {
    // The later rounds need no lead of 9 frames, since the idle counter went back to 0 while the
    // menu ran on. The index goes 2, 3 and then wraps to 0, so there are four demos.
    t.idle(1501);
    seen.push_back(t.world.state.game_flow.demo_index);
  }
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{2, 3, 0}));
}

TEST(MenuTop, DemoFlagsKeepOnlyTheUnlockBits) {
  // A game that ended inside a time stop, on a route, in card mode and at a stage end.
  const std::uint32_t after_game = 0x400u | 0x1800u | 0x180u | 0x60u | 0x4000u | 0x38000u | 0x4u;
  EXPECT_EQ(menu_detail::demo_game_flags(after_game), 0x3800au);
  EXPECT_EQ(menu_detail::demo_game_flags(0), 0xau);
}

TEST(MenuTop, HeldKeysKeepTheDemoTimerAtZero) {
  Title t = boot_title();
  t.enter();
  // 1600 frames would be enough for a demo, and the focus key moves nothing in the menu, so the
  // test shows the held key alone resetting the timer.
  for (int i = 0; i < 1600; ++i) t.frame(k::kFocus);
  EXPECT_EQ(t.menu().idle_frames, 0u);
  EXPECT_EQ(t.world.state.game_flow.demo_index, 0u);
}

TEST(MenuTop, LockedEntriesArePassedOver) {
  {
    Title t = boot_title([](World& w) { spell_mark(w, 0); });
    t.enter();
    t.settle();
    t.press(k::kDown);
    EXPECT_EQ(t.menu().cursor, 2u);  // Extra locked: Spell practice
    // The first Up goes from 2 over the locked 1 back to 0, the second wraps from 0 to 8.
    t.press(k::kUp);
    t.press(k::kUp);
    EXPECT_EQ(t.menu().cursor, 8u);  // up from Game wraps to Quit
  }
  {
    Title t = boot_title();
    t.enter();
    t.settle();
    t.press(k::kDown);
    EXPECT_EQ(t.menu().cursor, 3u);  // both locked: Practice
    // A locked entry is also drawn dark, so the player can see why the cursor passes it.
    EXPECT_EQ(t.menu().items[2].colour, 0xFF404040u);
  }
}

TEST(MenuTop, CursorMovesFromFrame9ConfirmFrom19) {
  Title t = boot_title();
  t.enter();
  // Five idle frames and the two of the press make seven, so the first Down falls on frame 5 and
  // is ignored. Two more frames bring the state to frame 9, where the same key moves the cursor
  // from 0 over the locked entries to 3.
  t.idle(5);
  t.press(k::kDown);
  EXPECT_EQ(t.menu().cursor, 0u);
  t.idle(2);  // frame 9
  t.frame(k::kDown);
  EXPECT_EQ(t.menu().cursor, 3u);
  t.frame();
  t.frame(k::kShot);  // before frame 19
  EXPECT_EQ(t.menu().state, 0u);
  t.settle();
  t.press(k::kShot);
  EXPECT_EQ(t.menu().state, title_state::kPracticeDifficulty);
}

TEST(MenuTop, QuitEndsTheProgram60FramesAfterConfirm) {
  Title t = boot_title();
  t.enter();
  t.settle();
  t.press(k::kBomb);
  EXPECT_EQ(t.menu().cursor, 8u);
  t.frame(k::kShot);  // confirm frame
  for (int i = 0; i < 59; ++i) {
    // Down is pressed on every second frame to show that the menu takes no input while it is
    // quitting; the cursor must still be on 8 at the end.
    t.frame(i % 2 ? k::kDown : 0);
    ASSERT_NE(static_cast<std::int32_t>(t.world.state.scene_request), -1) << i;
  }
  t.frame();
  EXPECT_EQ(static_cast<std::int32_t>(t.world.state.scene_request), -1);
  EXPECT_EQ(t.menu().cursor, 8u);
}

TEST(MenuTop, CancelMovesToQuitWithoutATransition) {
  Title t = boot_title();
  t.enter();
  t.settle();
  t.mark();
  t.press(k::kPause);
  EXPECT_EQ(t.menu().cursor, 8u);
  EXPECT_EQ(t.menu().pending, 0u);
  EXPECT_TRUE(t.played(11));
  // On the second press the cursor is on Quit already, so nothing moves and no sound may be sent.
  t.mark();
  t.press(k::kPause);
  EXPECT_FALSE(t.played(11));
}

TEST(MenuTop, OptionsOpen30FramesLater) {
  Title t = boot_title();
  t.enter();
  t.settle();
  while (t.menu().cursor != 7) t.press(k::kDown);
  t.frame(k::kShot);
  std::uint32_t frames = 0;
  // The bound of 100 ends the loop when the options never open, and the count below then fails.
  while (t.menu().state != title_state::kOptions && frames < 100) {
    t.frame();
    ++frames;
  }
  // The switch ends the 29th frame; the options' frame 0 runs on the 30th.
  EXPECT_EQ(frames, 29u);
  EXPECT_EQ(t.menu().frames_in_state, 0u);
  t.frame();
  EXPECT_EQ(t.menu().frames_in_state, 1u);
}

TEST(MenuTop, TitleWaitFreezesEverySprite) {
  Title t = boot_title();
  t.enter();
  t.world.state.countdown = 5;
  // A copy of the whole menu compared with ==, so a change in any sprite or counter during the
  // wait is caught.
  const TitleMenu before = t.menu();
  t.idle(4);
  EXPECT_EQ(t.menu(), before);
  t.world.state.countdown = 0;
  t.idle(2);
  EXPECT_NE(t.menu(), before);
  // The count is 2 and not 6: the four frames of the wait were not counted.
  EXPECT_EQ(t.menu().frames_in_state, 2u);
}

// ---- starting a game ----

TEST(MenuStart, GameNormalShotZeroRequestsTheGame) {
  Title t = boot_title();
  t.enter();
  t.settle();
  t.press(k::kShot);  // Game
  ASSERT_EQ(t.menu().state, title_state::kDifficulty);
  // The release frame of the press and these 8 make nine frames on the new screen before its first
  // key, as many as the top menu needs before its cursor moves.
  t.idle(8);
  EXPECT_EQ(t.menu().cursor, 1u);  // the remembered Normal
  t.press(k::kShot);
  ASSERT_EQ(t.menu().state, title_state::kShot);
  t.idle(8);
  // A single frame, because the confirm requests the game scene (2) and the title's calc task
  // removes itself in that same frame.
  t.frame(k::kShot);
  auto& s = t.world.state;
  EXPECT_EQ(static_cast<std::int32_t>(s.scene_request), 2);
  EXPECT_EQ(s.difficulty, 1);
  EXPECT_EQ(s.stage_index, 0u);
  EXPECT_EQ(s.shot_type, 0u);
  EXPECT_TRUE(s.new_game);
  // The calc task left with Remove.
  EXPECT_TRUE(std::none_of(s.calc_tasks.begin(), s.calc_tasks.end(),
                           [](const TaskEntry& e) { return e.kind == TaskKind(TaskKind::Scene); }));
}

TEST(MenuStart, FourEntryShotListWrapsAndSingleCharactersClamp) {
  Title t = boot_title();
  // Shot 9 is a single character, which the four-entry list does not have, so the cursor is held
  // to the last team, 3. From there Right wraps to 0 and Left wraps back to 3.
  t.world.state.shot_type = 9;
  t.enter();
  t.settle();
  t.press(k::kShot);
  t.idle(8);
  t.press(k::kShot);
  EXPECT_EQ(t.menu().cursor, 3u);
  t.idle(8);
  t.press(k::kRight);
  EXPECT_EQ(t.menu().cursor, 0u);
  t.press(k::kLeft);
  EXPECT_EQ(t.menu().cursor, 3u);
}

TEST(MenuStart, ExtraSkipsTeamsWithoutAClear) {
  Title t = boot_title([](World& w) {
    clear_team(w, 1);
    clear_team(w, 3);
  });
  t.enter();
  t.settle();
  t.press(k::kDown);
  ASSERT_EQ(t.menu().cursor, 1u);
  t.press(k::kShot);
  ASSERT_EQ(t.menu().state, title_state::kExtraDifficulty);
  t.idle(8);
  t.press(k::kShot);
  ASSERT_EQ(t.menu().state, title_state::kExtraShot);
  EXPECT_EQ(t.menu().cursor, 1u);  // remembered team 0 has no clear
  t.idle(8);
  // With clears for teams 1 and 3, Right goes from 1 over 2 to 3, and then from 3 over 0 back to
  // 1.
  t.press(k::kRight);
  EXPECT_EQ(t.menu().cursor, 3u);
  t.press(k::kRight);
  EXPECT_EQ(t.menu().cursor, 1u);
  t.frame(k::kShot);
  EXPECT_EQ(t.world.state.difficulty, 4);
  EXPECT_EQ(t.world.state.stage_index, 8u);
}

// A stage word and the stages it offers. A word of 0 still offers stage 0, while 0x0100 is not 0
// but marks no stage and offers none. In 0x0087 the bit 0x80 adds stages 3, 4 and 7 to the three
// of 0x0007.
struct StageCase {
  std::uint16_t word;
  std::array<std::uint8_t, 8> offered;
};

TEST(MenuStart, PracticeStageOffersTheMarkedStages) {
  const std::vector<StageCase> cases = {
      {0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {0x0007, {1, 1, 1, 0, 0, 0, 0, 0}},
      {0x0087, {1, 1, 1, 1, 1, 0, 0, 1}},
      {0x0100, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Shot 0 on Normal, the pair that the key presses below choose. The capture by reference holds
    // because boot_title calls the function before it returns.
    Title t = boot_title([&](World& w) { w.state.second_clear[0][1] = c.word; });
    t.enter();
    t.settle();
    t.press(k::kDown);
    ASSERT_EQ(t.menu().cursor, 3u);
    t.press(k::kShot);
    t.idle(8);
    t.press(k::kShot);
    t.idle(8);
    t.press(k::kShot);
    ASSERT_EQ(t.menu().state, title_state::kPracticeStage);
    EXPECT_EQ(t.menu().stage_available, c.offered);
    t.idle(8);
    // Confirm starts the stage under the cursor, stage 0 even when none is offered.
    t.frame(k::kShot);
    EXPECT_EQ(static_cast<std::int32_t>(t.world.state.scene_request), 2);
    EXPECT_EQ(t.world.state.stage_index, 0u);
    // 0x1 marks a practice game. 0x8, one of the bits a demo sets, must be clear, so the mask
    // checks both at once.
    EXPECT_EQ(t.world.state.game_flags & 0x9u, 0x1u);
  }
}

TEST(MenuStart, ReturnFromPracticePassesEachScreenOnItsFrame) {
  Title t = boot_title();
  // The flags and the stage left by a practice game, together with previous scene 2, tell the menu
  // to go back to the stage list. It passes one screen a frame (8, 9, 11) and then stays. The
  // stage word 0x7 is needed so that stage 2 is offered and the cursor can rest on it.
  t.world.state.game_flags |= 0x1;
  t.world.state.stage_index = 2;
  t.world.state.second_clear[0][1] = 0x7;
  t.enter(2);
  std::vector<std::uint32_t> states;
  for (int i = 0; i < 4; ++i) {
    t.frame();
    states.push_back(t.menu().state);
  }
  EXPECT_EQ(states, (std::vector<std::uint32_t>{8, 9, 11, 11}));
  EXPECT_EQ(t.menu().cursor, 2u);
  EXPECT_EQ(t.menu().return_mode, 0u);
}

// ---- spell practice ----

Title spell_title(std::function<void(World&)> more = {}) {
  // Boots with the mark that opens Spell practice, then applies the test's own records. Capturing
  // `more` by reference works because the lambda runs inside this call.
  return boot_title([&](World& w) {
    spell_mark(w, 0);
    if (more) more(w);
  });
}

// Leads from the top menu to the card list of a group. Each Down moves one group, so `group` is
// also the number of presses. The helper's ASSERTs leave only the helper.
void open_spell_practice(Title& t, std::int32_t group) {
  t.enter();
  t.settle();
  t.press(k::kDown);
  ASSERT_EQ(t.menu().cursor, 2u);
  t.press(k::kShot);
  ASSERT_EQ(t.menu().state, title_state::kSpellStage);
  t.idle(9);
  for (std::int32_t g = 0; g < group; ++g) t.press(k::kDown);
  ASSERT_EQ(t.menu().spell_stage_cursor, group);
  t.press(k::kShot);
  ASSERT_EQ(t.menu().state, title_state::kSpellCards);
  t.idle(8);
}

TEST(MenuSpell, PageMovesInAGroupOf44) {
  Title t = spell_title();
  open_spell_practice(t, 7);
  auto go = [&](std::int32_t from, std::uint16_t key) {
    // The cursor is placed directly, so that each page move starts from a chosen card. A page has
    // 15 rows: 20 + 15 = 35, while 29 + 15 = 44 is past the last card and stops at 43. Right from
    // the last page keeps the row, 41 to 11, but Left from 3 goes to the last card, 43, and not to
    // row 3 of its page.
    t.menu().spell_card_cursor = from;
    t.press(key);
    return t.menu().spell_card_cursor;
  };
  EXPECT_EQ(go(30, k::kRight), 0);
  EXPECT_EQ(go(41, k::kRight), 11);
  EXPECT_EQ(go(20, k::kRight), 35);
  EXPECT_EQ(go(29, k::kRight), 43);
  EXPECT_EQ(go(3, k::kLeft), 43);
}

TEST(MenuSpell, DetailShows18FramesAfterAMove) {
  Title t = spell_title();
  open_spell_practice(t, 0);
  // A single frame, so that the 18 frames are counted from the move itself: 17 idle frames keep
  // the detail invisible and the next one shows it.
  t.frame(k::kDown);
  EXPECT_EQ(vm_alpha(t.menu().detail_vms[0]), 0u);
  t.idle(17);
  EXPECT_EQ(vm_alpha(t.menu().detail_vms[0]), 0u);
  t.frame();
  EXPECT_EQ(vm_alpha(t.menu().detail_vms[0]), 255u);
}

// The detail lines show the row-label sprites of the text sheet, hung from their places by
// their left edges (their heights centred on them): centred on x 64, the capture line started
// left of the screen.
TEST(MenuSpell, DetailLinesHangFromTheirPlaces) {
  Title t = spell_title();
  open_spell_practice(t, 0);
  const std::array<std::array<float, 2>, 7> places{{{64, 344}, {64, 360}, {64, 376}, {64, 392}, {64, 416}, {96, 432}, {96, 448}}};
  ASSERT_EQ(t.menu().detail_vms.size(), places.size());
  for (std::size_t k = 0; k < places.size(); ++k) {
    const AnmVm& vm = t.menu().detail_vms[k];
    EXPECT_EQ(vm.slot, 0) << "line " << k;
    EXPECT_EQ(vm.sprite, static_cast<std::int16_t>(21 + k)) << "line " << k;
    EXPECT_EQ(vm.flags & (anm_flag::kAnchorX | anm_flag::kAnchorY), anm_flag::kAnchorX) << "line " << k;
    EXPECT_EQ(vm.pos.x, places[k][0]) << "line " << k;
    EXPECT_EQ(vm.pos.y, places[k][1]) << "line " << k;
    EXPECT_EQ(vm.pos.z, 0.0f) << "line " << k;
  }
}

TEST(MenuSpell, NeverAttemptedCardIsRefused) {
  Title t = spell_title();
  open_spell_practice(t, 0);
  t.mark();
  t.frame(k::kShot);
  // Sound 41 is the refusal; the replay list plays it as well for a replay that cannot start.
  EXPECT_TRUE(t.played(41));
  EXPECT_NE(static_cast<std::int32_t>(t.world.state.scene_request), 2);
}

TEST(MenuSpell, SeenCardStartsAtItsClass) {
  Title t = spell_title([](World& w) { attempt(w, 1); });
  open_spell_practice(t, 0);
  // The list opens on card 0, so one Down reaches card 1, the one marked as met.
  t.press(k::kDown);
  t.frame(k::kShot);
  auto& s = t.world.state;
  EXPECT_EQ(static_cast<std::int32_t>(s.scene_request), 2);
  EXPECT_EQ(s.spell_card, 1u);
  EXPECT_EQ(s.difficulty, 3);  // card 1 is Extreme
  // 0x4000 marks spell practice, and 0x8, a demo bit, has to be clear.
  EXPECT_EQ(s.game_flags & 0x4008u, 0x4000u);
}

TEST(MenuSpell, ReturnFromCard210OpensGroup9OnIt) {
  Title t = spell_title([](World& w) { attempt(w, 210); });
  t.world.state.game_flags |= 0x4001;
  t.world.state.spell_card = 210;
  t.world.state.stage_index = 6;
  t.enter(2);
  // The way back passes one screen or more before the card list, so the test allows five frames.
  // Group 9 starts at card 205, which puts card 210 at cursor 210 − 205 = 5.
  for (int i = 0; i < 5 && t.menu().state != title_state::kSpellCards; ++i) t.frame();
  ASSERT_EQ(t.menu().state, title_state::kSpellCards);
  EXPECT_EQ(t.menu().spell_stage_cursor, 9);
  EXPECT_EQ(t.menu().spell_card_cursor, 5);
}

// The capture line of a card's detail: two full-width blanks, the counts of the chosen shot type
// and two more blanks before the totals; dashes for a card never met, and the last group's
// cards have no main-game counts.
TEST(MenuSpell, CaptureLineHoldsTheShotTypesCountsThenTheTotals) {
  struct Case {
    const char* name;
    std::int32_t group, cursor;
    bool met;
    std::string line;
  };
  const std::string blanks = "\x81\x40\x81\x40";
  const std::vector<Case> cases{
      {"a card met", 0, 1, true, blanks + "  1/  5(  2/  9)[01234560]" + blanks + "  2/  7(  3/ 14)[02345670]"},
      {"a card not met", 0, 1, false, blanks + "---/---(---/---)[--------]" + blanks + "---/---(---/---)[--------]"},
      {"a last-group card met", 9, 0, true, blanks + "  1/  5(---/---)[01234560]" + blanks + "  2/  7(---/---)[02345670]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Title t = spell_title();
    // The same card that group and cursor select further down: group 9 row 0 is card 205, group 0
    // row 1 is card 1.
    auto& r = t.world.state.score_record.score_data.spell_cards[c.group == 9 ? 205 : 1];
    if (c.met) {
      // Index 0 is the chosen shot type and index 12 the totals. Every count differs, so a swapped
      // column shows: 1 of 5 in practice and 2 of 9 in the main game give "  1/  5(  2/  9)", and
      // the bonus 1234560 is padded to eight digits.
      r.practice_captures[0] = 1, r.practice_attempts[0] = 5, r.game_captures[0] = 2, r.game_attempts[0] = 9;
      r.practice_bonus[0] = 1234560;
      r.practice_captures[12] = 2, r.practice_attempts[12] = 7, r.game_captures[12] = 3, r.game_attempts[12] = 14;
      r.practice_bonus[12] = 2345670;
    }
    open_spell_practice(t, c.group);
    t.menu().spell_card_cursor = c.cursor;
    menu_detail::build_spell_list_lines(t.menu(), t.world, 3);
    ASSERT_FALSE(t.world.draw_list.texture_jobs.empty());
    // The line is drawn into a texture, so its text is read back from the newest job in the queue.
    const auto* job = std::get_if<yvex_out::TextureJob::Text>(&t.world.draw_list.texture_jobs.back().job);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(std::string(job->text.text.begin(), job->text.text.end()), c.line);
  }
}

// ---- replay list ----

yvex_formats::ReplayRecord replay_record(std::int16_t card, std::vector<std::size_t> stages) {
  yvex_formats::ReplayRecord r;
  r.info = replay_info();
  // The card number is stored as 16 bits, low byte first: 12 becomes 0x0c 0x00, and −1, which
  // stands for a game replay, becomes 0xff 0xff.
  r.info[20] = static_cast<std::uint8_t>(card & 0xff);
  r.info[21] = static_cast<std::uint8_t>((card >> 8) & 0xff);
  for (std::size_t s : stages) {
    yvex_formats::ReplayStageSlot slot;
    // A score that names its stage, so a test can tell the stages apart: stage 2 ends with 1002.
    slot.end_score = 1000 + static_cast<std::uint32_t>(s);
    slot.keys = {0, 1, 2};
    r.stages[s] = slot;
  }
  return r;
}

class ListHost : public Host {};

TEST(MenuList, CandidatesSlotFilesThenFirst45UserFilesInByteOrder) {
  auto state = std::make_shared<HostState>();
  // The files go in from 59 down to 0, so the expected order cannot be the order of insertion.
  for (int i = 59; i >= 0; --i) state->files[fmt::format("replay/yvx_ud/u{:02}.rpy", i)] = {1};
  // Only plain names ending in ".rpy" are joined under the folder.
  for (const char* odd : {"notes.txt", "a.RPY", "b.rpy.bak", "sub/deep.rpy", "..\\up.rpy"}) {
    state->files[std::string("replay/yvx_ud/") + odd] = {1};
  }
  FakeHost host(state);
  const auto names = replay_list_candidates(host);
  // 15 slot names and 45 user files. The slot names are listed although no slot file exists here;
  // loading sorts out the absent ones. The last name is u44 because 15 + 44 = 59.
  ASSERT_EQ(names.size(), 60u);
  EXPECT_EQ(names[0], "replay/yvx_01.rpy");
  EXPECT_EQ(names[14], "replay/yvx_15.rpy");
  EXPECT_EQ(names[15], "replay/yvx_ud/u00.rpy");
  EXPECT_EQ(names[59], "replay/yvx_ud/u44.rpy");
}

TEST(MenuList, BrokenFilesAreLeftOutAndEntriesStaySmall) {
  auto state = std::make_shared<HostState>();
  state->files["replay/yvx_02.rpy"] = replay_file(replay_record(-1, {0, 2}));
  state->files["replay/yvx_03.rpy"] = {'Z', 'O', 'V', 'A', 6, 0};
  auto broken = replay_file(replay_record(-1, {1}));
  // One damaged byte in an otherwise valid file, next to the cut-off file above: both kinds of
  // broken file have to be dropped without an error, and slots with no file as well.
  broken[40] ^= 0x55;
  state->files["replay/yvx_04.rpy"] = broken;
  FakeHost host(state);
  const auto entries = load_replay_entries(host, replay_list_candidates(host), std::nullopt);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "replay/yvx_02.rpy");
  EXPECT_EQ(entries[0].stages[2], 1002u);
  EXPECT_FALSE(entries[0].stages[1]);
  EXPECT_EQ(first_replay_stage(entries[0]), 0u);
}

TEST(MenuList, RowLabels) {
  // Each label is five characters wide ("User " ends in a blank and a one-digit slot is padded),
  // which keeps the columns of the list in line.
  EXPECT_EQ(replay_row_label("replay/yvx_07.rpy"), "No.07");
  EXPECT_EQ(replay_row_label("replay/yvx_ud/abc.rpy"), "User ");
  EXPECT_EQ(replay_row_label("replay/yvx_3.rpy"), "No. 3");
}

Title list_title(std::vector<std::pair<std::string, Bytes>> files) {
  Title t = boot_title();
  // The files are added after booting but before the list is opened, which is when the menu reads
  // them.
  for (auto& [name, bytes] : files) t.session.host->files[name] = std::move(bytes);
  t.enter();
  t.settle();
  while (t.menu().cursor != 4) t.press(k::kDown);
  t.press(k::kShot);
  EXPECT_EQ(t.menu().state, title_state::kReplayList);
  return t;
}

TEST(MenuList, ConfirmAndCancelFromFrame18) {
  struct Case {
    std::uint32_t frame;
    std::uint16_t key;
    bool taken;
  };
  for (const Case c : {Case{17, k::kShot, false}, Case{18, k::kShot, true}, Case{17, k::kBomb, false},
                       Case{18, k::kBomb, true}}) {
    SCOPED_TRACE(fmt::format("frame {} key {}", c.frame, c.key));
    Title t = list_title({{"replay/yvx_01.rpy", replay_file(replay_record(-1, {0}))}});
    ASSERT_EQ(t.menu().replay_entries.size(), 1u);
    while (t.menu().frames_in_state < c.frame) t.frame();
    // frames_in_state equals c.frame here, so the key falls on exactly that frame: 17 is refused
    // and 18 is taken.
    t.frame(c.key);
    if (c.key == k::kShot) {
      EXPECT_EQ(t.menu().replay_mode, c.taken ? 2u : 1u);
    } else {
      EXPECT_EQ(t.menu().pending, c.taken ? 1u : 0u);
    }
  }
}

TEST(MenuList, SpellReplayOffersTwoOptions) {
  Title t = list_title({{"replay/yvx_01.rpy", replay_file(replay_record(12, {0}))}});
  t.idle(20);
  t.press(k::kShot);
  // The first confirm opens the stage choice (mode 2), the second the options of the replay (mode
  // 3).
  t.press(k::kShot);
  ASSERT_EQ(t.menu().replay_mode, 3u);
  EXPECT_EQ(vm_alpha(t.menu().items[110]), 0u);
  // Two options, so two Downs lead back to the first.
  t.press(k::kDown);
  t.press(k::kDown);
  EXPECT_EQ(t.menu().cursor, 0u);
  // The draw shows the card number plus one.
  t.world.state.screen_texts.clear();
  t.menu().replay_mode = 2;
  title_menu_draw(t.menu(), t.world, 0);
  const auto& texts = t.world.state.screen_texts;
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const ScreenText& s) { return s.text.find("Spell No. 13") != std::string::npos; }));
}

TEST(MenuList, ReplayWithoutStagesIsRefusedAndTheListStays) {
  Title t = list_title({{"replay/yvx_01.rpy", replay_file(replay_record(-1, {}))}});
  // A replay without stages is still a readable file and is listed; it is the confirm that refuses
  // it.
  ASSERT_EQ(t.menu().replay_entries.size(), 1u);
  t.idle(20);
  t.mark();
  t.press(k::kShot);
  EXPECT_TRUE(t.played(41));
  EXPECT_EQ(static_cast<std::int32_t>(t.world.state.scene_request), 1);
  EXPECT_EQ(t.menu().replay_mode, 1u);
  EXPECT_EQ(t.menu().state, title_state::kReplayList);
}

TEST(MenuList, StageChoiceWrapsOverAbsentStages) {
  Title t = list_title({{"replay/yvx_01.rpy", replay_file(replay_record(-1, {2, 5}))}});
  t.idle(20);
  t.press(k::kShot);
  // The choice opens on the first stage present. Stages 2 and 5 are the ones there, so Up from 2
  // wraps to 5 and Down from 5 wraps to 2.
  ASSERT_EQ(t.menu().cursor, 2u);
  t.press(k::kUp);
  EXPECT_EQ(t.menu().cursor, 5u);
  t.press(k::kDown);
  EXPECT_EQ(t.menu().cursor, 2u);
}

TEST(MenuList, EmptyListCancelsToReplay) {
  Title t = list_title({});
  t.idle(20);
  // Neither confirm nor a cursor key may touch an entry of an empty list; the cancel must still
  // lead back to Replay, entry 4.
  t.press(k::kShot);
  t.press(k::kDown);
  t.press(k::kBomb);
  t.idle(31);
  EXPECT_EQ(t.menu().state, 0u);
  EXPECT_EQ(t.menu().cursor, 4u);
}

TEST(MenuList, RowsOfTheSecondPageAndTheirLabels) {
  World w;
  TitleMenu menu;
  // The draw is called without any set-up, so the sprites it may reach have to be there.
  menu.items.assign(kTitleItemCount, AnmVm{});
  menu.state = title_state::kReplayList;
  ReplayEntry game;
  game.info = replay_info();
  // The top bit of the card's high byte makes the number negative, which marks a game replay.
  game.info[21] = 0x80;
  game.info[3] = 2;
  for (int i = 0; i < 15; ++i) {
    game.path = fmt::format("replay/yvx_{:02}.rpy", i + 1);
    menu.replay_entries.push_back(game);
  }
  game.path = "replay/yvx_ud/mine.rpy";
  menu.replay_entries.push_back(game);
  // 15 rows a page, so entry 15 is alone on the second page and the heading and one row remain.
  // Cursor 6 below shows the full first page: the heading and 15 rows make 16 texts, with entry 6
  // at index 7.
  menu.replay_list_cursor = 15;
  title_menu_draw(menu, w, 0);
  const auto& texts = w.state.screen_texts;
  ASSERT_EQ(texts.size(), 2u);  // the heading and one row
  EXPECT_EQ(texts[1].text.substr(0, 5), "User ");
  EXPECT_NE(texts[1].text.find("Hard"), std::string::npos);
  // Font 1 marks the row under the cursor, as it marks the chosen stage in the detail.
  EXPECT_EQ(texts[1].font, 1u);
  w.state.screen_texts.clear();
  menu.replay_list_cursor = 6;
  title_menu_draw(menu, w, 0);
  ASSERT_EQ(w.state.screen_texts.size(), 16u);
  EXPECT_EQ(w.state.screen_texts[7].text.substr(0, 5), "No.07");
  // The detail of a game replay: each stage's end score with its literal 0, or dashes.
  menu.replay_entries[0].stages[3] = 1234;
  menu.replay_detail_open = 1;
  menu.replay_detail_entry = 0;
  menu.replay_mode = 2;
  menu.replay_stage = 3;
  menu.replay_list_cursor = 0;
  w.state.screen_texts.clear();
  title_menu_draw(menu, w, 0);
  // Finds a line by its whole text, so the column blanks count too. The iterator holds until
  // screen_texts changes next.
  const auto line = [&](std::string_view text) {
    return std::find_if(w.state.screen_texts.begin(), w.state.screen_texts.end(),
                        [&](const ScreenText& t) { return t.text == text; });
  };
  ASSERT_NE(line("Stage    LastScore"), w.state.screen_texts.end());
  ASSERT_NE(line("Stage4A      12340"), w.state.screen_texts.end());
  EXPECT_EQ(line("Stage4A      12340")->font, 1u);
  ASSERT_NE(line("Stage1  ----------"), w.state.screen_texts.end());
  EXPECT_EQ(line("Stage1  ----------")->font, 0u);
  // The text list holds 256 lines; the ones past them are dropped.
  w.state.screen_texts.assign(250, ScreenText{});
  title_menu_draw(menu, w, 0);
  // From 250 there is room for six more lines, at 250 to 255; the rest of the page is dropped
  // without an error.
  EXPECT_EQ(w.state.screen_texts.size(), 256u);
  EXPECT_EQ(w.state.screen_texts[250].text.substr(0, 3), "No.");
}

// ---- options ----

Title options_title(std::function<void(World&)> records = {}) {
  Title t = boot_title(std::move(records));
  t.enter();
  t.settle();
  while (t.menu().cursor != 7) t.press(k::kDown);
  t.frame(k::kShot);
  // The options open 29 frames after the confirm frame; the bound of 40 keeps a menu that never
  // opens them from looping forever.
  for (int i = 0; i < 40 && t.menu().state != title_state::kOptions; ++i) t.frame();
  // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(t.menu().state, title_state::kOptions);
  t.idle(4);
  return t;
}

void to_row(Title& t, std::uint32_t row) {
  // Down wraps around the rows, so any row is reached from any other; the bound stops the search
  // for a row that the cursor cannot reach.
  for (int i = 0; i < 12 && t.menu().cursor != row; ++i) t.press(k::kDown);
  ASSERT_EQ(t.menu().cursor, row);
}

TEST(MenuOptions, VolumeSteps) {
  // A press moves the volume by 5 and stops at the ends: 6 − 5 = 1, 3 − 5 is held at 0, and 97 + 5
  // is held at 100.
  const std::vector<std::tuple<std::uint8_t, std::uint16_t, std::uint8_t>> cases = {
      {3, k::kLeft, 0}, {4, k::kLeft, 0}, {5, k::kLeft, 0}, {6, k::kLeft, 1},
      {94, k::kRight, 99}, {95, k::kRight, 100}, {97, k::kRight, 100}};
  Title t = options_title();
  to_row(t, 3);
  for (const auto& [from, key, to] : cases) {
    t.world.state.config.music_volume = from;
    t.press(key);
    EXPECT_EQ(t.world.state.config.music_volume, to) << int(from);
  }
}

TEST(MenuOptions, HeldVolumeRepeatsByOneAfter30Frames) {
  Title t = options_title();
  to_row(t, 4);
  t.world.state.config.se_volume = 50;
  // The first frame of the hold counts as a press and adds 5. The next 29 change nothing, and from
  // the 30th after it each frame adds 1.
  t.frame(k::kRight);
  EXPECT_EQ(t.world.state.config.se_volume, 55);
  for (int i = 0; i < 29; ++i) t.frame(k::kRight);
  EXPECT_EQ(t.world.state.config.se_volume, 55);
  t.frame(k::kRight);
  EXPECT_EQ(t.world.state.config.se_volume, 56);
  t.frame(k::kRight);
  EXPECT_EQ(t.world.state.config.se_volume, 57);
}

TEST(MenuOptions, PlayerCountValuesByPlays) {
  for (const auto& [plays, top] : std::vector<std::pair<std::uint32_t, std::uint8_t>>{{10, 4}, {45, 5}, {60, 6}}) {
    Title t = options_title([p = plays](World& w) { w.state.score_record.score_data.play_stats.counts[6].plays = p; });
    t.world.state.config.lives = 0;
    // The options open on the player count, so no to_row is needed. Left from 0 wraps to the
    // highest count allowed, which grows with the plays: 4 at 10, 5 at 45 and 6 at 60. Right wraps
    // back to 0.
    t.press(k::kLeft);
    EXPECT_EQ(t.world.state.config.lives, top) << plays;
    t.press(k::kRight);
    EXPECT_EQ(t.world.state.config.lives, 0) << plays;
  }
}

TEST(MenuOptions, OnlyDisplayChangesAnswerToTitle) {
  {
    Title t = options_title();
    to_row(t, 3);
    t.press(k::kLeft);
    to_row(t, 9);
    t.press(k::kShot);
    EXPECT_EQ(t.menu().state, 0u);
    EXPECT_EQ(t.menu().cursor, 7u);
  }
  {
    Title t = options_title();
    to_row(t, 1);
    // Changed and changed back: on leaving, the values are compared with the copy from when the
    // options opened, so it is the result that counts and not the key presses.
    t.press(k::kRight);
    t.press(k::kLeft);
    to_row(t, 9);
    // world_step is called directly here because frame() drops its result, and ToTitle or Continue
    // is what the test is about.
    InputState in;
    in.keys = k::kShot;
    t.session.host->inputs.push_back(in);
    EXPECT_EQ(world_step(t.world), StepResult::Continue);
  }
  {
    Title t = options_title();
    to_row(t, 5);
    t.press(k::kRight);
    EXPECT_EQ(t.world.state.config.window_mode, 1);
    to_row(t, 9);
    InputState in;
    in.keys = k::kShot;
    t.session.host->inputs.push_back(in);
    EXPECT_EQ(world_step(t.world), StepResult::ToTitle);
  }
}

// The window changed from outside (the full-screen key) while the options are open: both the
// configuration and the options' copy follow, so leaving the options asks for no restart.
TEST(MenuOptions, TheWindowFollowedFromOutsideIsNoDisplayChange) {
  Title t = options_title();
  const std::uint8_t before = t.world.state.config.window_mode;
  set_world_windowed(t.world, before == 0);
  EXPECT_EQ(t.world.state.config.window_mode, before == 0 ? 1 : 0);
  EXPECT_EQ(t.menu().config_snapshot.window_mode, t.world.state.config.window_mode);
  to_row(t, 9);
  InputState in;
  in.keys = k::kShot;
  t.session.host->inputs.push_back(in);
  EXPECT_EQ(world_step(t.world), StepResult::Continue);
}

TEST(MenuOptions, ResetRowWritesTheConfigBytes) {
  Title t = options_title();
  auto& c = t.world.state.config;
  // Each field gets a value other than its default, so that the bytes below can only come from the
  // reset.
  c.lives = 4;
  c.option29 = 0;
  c.music_mode = 0;
  c.se_enabled = 0;
  c.slow_mode = 1;
  to_row(t, 7);
  t.press(k::kShot);
  const auto bytes = encode_config_record(c);
  EXPECT_EQ(bytes[28], 2);
  EXPECT_EQ(bytes[29], 3);
  EXPECT_EQ(bytes[31], 1);
  EXPECT_EQ(bytes[32], 1);
  EXPECT_EQ(bytes[37], 0);
}

TEST(MenuOptions, LeavesAfter3600IdleFrames) {
  Title t = options_title();
  to_row(t, 2);
  // 3590 and 3610 frames lie on both sides of the limit, with a little room for the frames spent
  // since the last key.
  t.idle(3590);
  EXPECT_EQ(t.menu().state, title_state::kOptions);
  t.idle(20);
  EXPECT_EQ(t.menu().state, 0u);
  EXPECT_EQ(t.menu().cursor, 7u);
}

TEST(MenuOptions, PadButtonSwapAndTheSavedCopy) {
  Title t = options_title();
  to_row(t, 8);
  t.press(k::kShot);
  ASSERT_EQ(t.menu().state, title_state::kPadButtons);
  t.idle(2);
  // The live configuration loses its pad buttons while this screen is open, which is why a save at
  // this moment has to take the stored ones instead.
  EXPECT_EQ(t.world.state.config.pad_buttons[4], kNoButton);
  // A save meanwhile keeps what is stored.
  t.world.state.config.pad_buttons[4] = kNoButton;
  EXPECT_EQ(pad_config_to_save(t.world.state).pad_buttons, default_game_config(false).pad_buttons);
  // So do the saves that write yvex.cfg: on exit and from a clone.
  t.world.state.saves_enabled = true;
  for (int way = 0; way < 2; ++way) {
    // Removed before each way, so the count below proves that this way wrote the file itself.
    t.session.host->files.erase("yvex.cfg");
    if (way == 0) save_on_exit(t.world);
    if (way == 1) (void)save_from_clone(t.world);
    ASSERT_EQ(t.session.host->files.count("yvex.cfg"), 1u) << way;
    const Bytes& cfg = t.session.host->files.at("yvex.cfg");
    ASSERT_EQ(cfg.size(), kConfigRecordSize);
    EXPECT_EQ(config_from_record(std::span<const std::uint8_t, kConfigRecordSize>(cfg.data(), kConfigRecordSize)).pad_buttons,
              default_game_config(false).pad_buttons)
        << way;
  }
  t.world.state.saves_enabled = false;
  // Pad button 3 goes to the first entry. Entry 8 takes over the old button of the first one, 0,
  // so the two are swapped and no button serves two entries.
  t.frame(0, 1u << 3);
  t.frame(0, 1u << 3);  // held: captured once
  t.frame();
  EXPECT_EQ(t.menu().pad_buttons[0], 3u);
  EXPECT_EQ(t.menu().pad_buttons[8], 0u);
  for (int i = 0; i < 11; ++i) t.press(k::kDown);
  ASSERT_EQ(t.menu().cursor, 11u);
  // Entry 11 leaves the screen and copies the menu's buttons into the configuration; until then
  // they are in the menu alone.
  t.press(k::kShot);
  EXPECT_EQ(t.menu().state, title_state::kOptions);
  EXPECT_EQ(t.menu().cursor, 8u);
  EXPECT_EQ(t.world.state.config.pad_buttons[0], 3u);
  EXPECT_EQ(t.world.state.config.pad_buttons[8], 0u);
}

// ---- draw and emission ----

TEST(MenuDraw, PracticeListAndEmissionRunWithoutFault) {
  Title t = boot_title();
  t.enter();
  t.idle(3);
  yvex_out::DrawList list = yvex_out::new_draw_list();
  emit_title_scene(t.world, 1, list);
  emit_title_scene(t.world, 0, list);
  EXPECT_FALSE(list.commands.empty());
  // Nothing while the title waits.
  t.world.state.countdown = 3;
  // A fresh list, so that the commands already emitted above cannot hide that nothing is added.
  yvex_out::DrawList quiet = yvex_out::new_draw_list();
  emit_title_scene(t.world, 0, quiet);
  EXPECT_TRUE(quiet.commands.empty());
}

TEST(MenuDraw, TeardownReleasesSlotsAndEmptiesTheSprites) {
  Title t = boot_title();
  t.enter();
  t.idle(2);
  // Removing the tasks runs their teardown. The menu object itself stays in the scene, so it can
  // still be looked at afterwards.
  remove_tasks_of_kind(t.world, TaskKind::Scene);
  EXPECT_EQ(anm_slot(t.world.state.anm_manager, 20), nullptr);
  EXPECT_EQ(anm_slot(t.world.state.anm_manager, 22), nullptr);
  EXPECT_TRUE(t.menu().items.empty());
  EXPECT_FALSE(t.menu().image_name);
}

}  // namespace
}  // namespace yvex_core
