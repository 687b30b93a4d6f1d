// The demo game played as a newcomer plays it, headless: from the title through every stage of
// a route to its ending and staff roll, the result with the name entry, the replay kept in the
// slot of the replay-save setting and the score kept for the next session; then the second
// game down the other road. And every team's endings started by themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "demo_files.hpp"
#include "yvex_core/ending.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/result.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_out/builtin.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_out/textref.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/demo_pack.hpp"
#include "yvex_testkit/demo_replays.hpp"
#include "yvex_testkit/drawlist.hpp"
#include "yvex_testkit/frame_loop.hpp"

namespace {

using namespace yvex_core;
namespace tk = yvex_testkit;
namespace yf = yvex_formats;

constexpr std::int32_t kTitleScene = 1, kGameScene = 2, kRecordsScene = 5, kResultScene = 6, kEndingScene = 9;

struct DemoPlay {
  tk::TestSession session;
  World w;
  std::uint16_t last = 0;
  std::uint64_t frame = 0;
  // Each stage the game set up, in order, and the keys of the texts it drew.
  std::vector<std::uint64_t> stages;
  std::set<std::string> drawn;
  // Sees each frame's commands and jobs as the renderer takes them.
  std::function<void(const yvex_out::DrawFrame&)> on_frame;

  explicit DemoPlay(const SessionOptions& options, tk::TestSession s = demo_test::demo_session())
      : session(std::move(s)), w(session.boot(options)) {}

  std::int32_t scene() const { return w.state.current_scene; }
  template <class T>
  T* scene_object() {
    auto* box = std::get_if<Box<T>>(&w.state.scene);
    return box != nullptr && *box ? &**box : nullptr;
  }

  void step(std::uint16_t keys) {
    session.host->inputs.push_back(InputState{0, 0, 0, keys});
    if (world_step(w) == StepResult::ToTitle) {
      ASSERT_TRUE(try_return_to_title(w).ok());
    } else {
      draw_world(w);
    }
    if (scene() == kGameScene && (stages.empty() || stages.back() != w.state.stage_index)) stages.push_back(w.state.stage_index);
    session.draw->frames.push_back(yvex_out::take_frame(w.draw_list));
    if (on_frame) on_frame(session.draw->frames.back());
    for (const auto& f : session.draw->frames) {
      for (const auto& job : f.texture_jobs) {
        const auto* text = std::get_if<yvex_out::TextureJob::Text>(&job.job);
        if (!text) continue;
        if (const auto key = yvex_out::text_ref_key(text->text.reference)) drawn.insert(*key);
      }
    }
    session.draw->frames.clear();
    session.audio->commands.clear();
    last = keys;
    ++frame;
  }
  // A key pressed every other frame, so that each press is a new one.
  void tap(std::uint16_t keys) { step(last != 0 ? 0 : keys); }

  bool run_until(const std::function<bool()>& done, const std::function<void()>& one_frame, std::uint64_t limit) {
    return yvex_testkit::run_frames_until(done, one_frame, limit);
  }

  // From the title's first screen through the start, difficulty and shot menus into a game.
  // With Enter: an unlock notice shown on the title's return goes only at a key that was not
  // held when it came, and the result was left with the shot key.
  bool start_a_game() {
    return run_until([&] { return scene() == kGameScene; }, [&] { tap(keys::kEnter); }, 3000);
  }
  // The game with the shot held, let go for a frame now and then so that the dialogue and the
  // stage tally go on (with `also` pressed now and then), until it has left for the ending or
  // the result, or until `done`.
  bool play_through(std::uint16_t also = 0, const std::function<bool()>& done = {}) {
    return run_until([&] { return (done && done()) || (scene() != kGameScene && w.state.scene_request != kGameScene); },
                     [&] { step(frame % 8 == 7 ? 0 : frame % 16 == 3 ? also : keys::kShot); }, 40000);
  }
  // The ending read page by page, a key cutting each wait short, into the result.
  bool read_the_ending(std::vector<std::uint8_t>& files) {
    return run_until([&] { return scene() == kResultScene; },
                     [&] {
                       if (const EndingScene* e = scene_object<EndingScene>();
                           e && (files.empty() || files.back() != e->ending_number)) {
                         files.push_back(e->ending_number);
                       }
                       tap(keys::kShot);
                     },
                     20000);
  }
  // The name grid: `typed` characters from where the cursor stands, then the end key.
  void name_grid_frame(ResultScene& s, std::int32_t typed) {
    if (s.name_length < typed && s.grid_cursor != 95) return tap(keys::kShot);
    if (s.name_length < typed) return tap(keys::kDown);  // off the end key, onto a character
    if (s.grid_cursor == 95) return tap(keys::kShot);
    return tap(s.grid_cursor % 16 != 15 ? keys::kLeft : keys::kUp);
  }
  // The title's menu runs.
  bool title_menu_up() { return scene() == kTitleScene && scene_object<TitleMenu>() != nullptr; }
  // The result after a game: a name typed for the high score.
  bool name_the_score() {
    ResultScene* s = scene_object<ResultScene>();
    if (s == nullptr || s->after_game != 1 || s->state != 9) return false;
    return run_until([&] { return s->state != 9; }, [&] { name_grid_frame(*s, 3); }, 2000);
  }
  // Then the final page, no to the replay question, and the title.
  bool decline_the_replay_and_leave() {
    ResultScene* s = scene_object<ResultScene>();
    if (s == nullptr) return false;
    if (!run_until([&] { return s->state == 10; }, [&] { tap(keys::kShot); }, 2000)) return false;
    if (!run_until([&] { return s->frames_in_state >= 12; }, [&] { step(0); }, 60)) return false;
    if (!run_until([&] { return s->cursor == 1; }, [&] { tap(keys::kRight); }, 20)) return false;
    return run_until([&] { return title_menu_up(); }, [&] { tap(keys::kShot); },
                     600);
  }
  // From the result's final page to the title: the confirm turns the pages, the cancel with it
  // says no to keeping the replay, or passes the notice that a game with a continue keeps none.
  bool leave_the_result() {
    return run_until([&] { return title_menu_up(); },
                     [&] { tap(keys::kShot | keys::kBomb); }, 2000);
  }
  // Up into the enemies and their fire, the shot pressed now and then so that the dialogue and
  // the stage tally go on: the player is soon hit.
  void fly_into_the_enemies() { step(frame % 8 == 7 ? keys::kShot : keys::kUp); }
  // Flies on until the continue menu listens and answers it: down onto "continue" first to go
  // on, the shot alone to give up.
  bool answer_the_continue_menu(bool go_on) {
    const auto listening = [&] { return w.state.ascii && w.state.ascii->continue_open != 0 && w.state.ascii->continue_frames >= 30; };
    if (!run_until([&] { return listening() || scene() != kGameScene; }, [&] { fly_into_the_enemies(); }, 40000)) return false;
    if (!listening()) return false;
    if (go_on) {
      step(0);
      step(keys::kDown);
    }
    step(0);
    step(keys::kShot);
    return run_until([&] { return w.state.ascii->continue_open == 0; }, [&] { step(0); }, 200);
  }
  // The title's top menu, once it listens, with its cursor moved down onto `entry` and chosen.
  bool choose_on_the_top_menu(std::uint32_t entry) {
    const auto top = [&] {
      const TitleMenu* m = scene_object<TitleMenu>();
      return m != nullptr && m->state == title_state::kTop && m->frames_in_state >= 19;
    };
    if (!run_until(top, [&] { step(0); }, 2000)) return false;
    if (!run_until([&] { return scene_object<TitleMenu>()->cursor == entry; }, [&] { tap(keys::kDown); }, 40)) return false;
    step(0);
    step(keys::kEnter);
    return true;
  }
  // The title menu once it listens in `state`.
  TitleMenu* title_listening(std::uint32_t state) {
    TitleMenu* m = scene_object<TitleMenu>();
    return m != nullptr && m->state == state && m->frames_in_state >= 8 ? m : nullptr;
  }
  // Spell practice from the title: the list of group `group` (a stage's, or the last group, 9),
  // down onto card `card`, which `on_the_list` may look at, and chosen.
  bool start_the_practice_of(std::uint64_t group, std::int16_t card,
                             const std::function<void(const TitleMenu&)>& on_the_list = {}) {
    if (!choose_on_the_top_menu(2)) return false;
    if (!run_until([&] { return title_listening(title_state::kSpellStage) != nullptr; }, [&] { step(0); }, 600)) return false;
    TitleMenu* m = scene_object<TitleMenu>();
    if (!run_until([&] { return m->spell_stage_cursor == static_cast<std::int32_t>(group); }, [&] { tap(keys::kDown); }, 40)) {
      return false;
    }
    step(0);
    // From here on `drawn` holds what the list drew.
    drawn.clear();
    step(keys::kShot);
    if (!run_until([&] { return title_listening(title_state::kSpellCards) != nullptr; }, [&] { step(0); }, 600)) return false;
    const auto at = static_cast<std::int32_t>(card) - static_cast<std::int32_t>(spell_group_range(group).first);
    if (!run_until([&] { return m->spell_card_cursor == at; }, [&] { tap(keys::kDown); }, 60)) return false;
    // The detail of the card under the cursor comes 18 frames after the cursor.
    for (int n = 0; n < 20; ++n) step(0);
    if (on_the_list) on_the_list(*m);
    step(keys::kShot);
    return run_until([&] { return scene() == kGameScene; }, [&] { step(0); }, 600);
  }
  // From the title's top menu into Records and its statistics page, shown whole.
  bool open_the_statistics() {
    if (!choose_on_the_top_menu(5)) return false;
    ResultScene* s = nullptr;
    const auto records_menu = [&] {
      s = scene_object<ResultScene>();
      return s != nullptr && s->state == 1 && s->menu_armed != 0;
    };
    if (!run_until(records_menu, [&] { step(0); }, 2000)) return false;
    if (!run_until([&] { return s->cursor == 2; }, [&] { tap(keys::kDown); }, 20)) return false;
    step(0);
    step(keys::kShot);
    return run_until([&] { return s->state == 20; }, [&] { step(0); }, 200);
  }
  // The high score the game just filed, or none.
  std::optional<std::string> new_high_score() const {
    const auto* r = yf::find_new_high_score(std::span<const yf::HighScoreRecord>(w.state.score_record.score_data.high_scores));
    if (r == nullptr) return std::nullopt;
    return yf::high_score_name(*r);
  }
  std::string last_name() const {
    const auto& n = w.state.score_record.score_data.last_name;
    return std::string(n.begin(), n.end());
  }
};

// The saved replay of slot `n`, read as the replay list reads it.
std::optional<yf::ReplayRecord> saved_replay(const DemoPlay& p, int n) {
  const auto at = p.session.host->files.find(fmt::format("replay/yvx_{:02}.rpy", n));
  if (at == p.session.host->files.end()) return std::nullopt;
  const auto& version = *p.w.state.score_record.version_text;
  auto r = yf::read_replay(at->second, std::string_view(reinterpret_cast<const char*>(version.data()), version.size()));
  if (!r.ok()) return std::nullopt;
  return std::move(r).value();
}

// The warnings and errors of a run, but the one of a save folder that holds no game
// configuration yet.
std::string warnings(const tk::LogCapture& log) {
  std::string out;
  for (const auto& l : log.lines()) {
    const bool told = l.level == yvex::LogLevel::Warn || l.level == yvex::LogLevel::Error;
    if (told && l.target != "yvex_core::config") out += l.target + ": " + l.message + "\n";
  }
  return out;
}

TEST(DemoFlow, ANewcomerPlaysEveryStageOfBothRoadsToTheirEndingsAndKeepsTheScores) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  SessionOptions options;
  options.invuln = true;  // the player is never hit: the flow, not the skill, is under test
  options.replay_save = 3;
  tk::LogCapture log("info");
  DemoPlay p(options);

  // The first game: shot type 0 meets stage 4B, stage 5 opens the lit road (stage 6A).
  ASSERT_TRUE(p.start_a_game());
  ASSERT_EQ(p.w.state.shot_type, 0);
  EXPECT_TRUE(menu_unlock_mask(p.w, false, 1)) << "Extra is locked before any clear";
  EXPECT_TRUE(menu_unlock_mask(p.w, false, 2)) << "Spell Practice is locked before any clear";
  ASSERT_TRUE(p.play_through());
  EXPECT_EQ(p.stages, (std::vector<std::uint64_t>{0, 1, 2, 4, 5, 6}));
  ASSERT_EQ(p.scene(), kEndingScene);
  std::vector<std::uint8_t> files;
  ASSERT_TRUE(p.read_the_ending(files));
  EXPECT_EQ(files, (std::vector<std::uint8_t>{1, 12}));  // end00b.end, then staff00.end
  EXPECT_TRUE(p.drawn.count("end/end00b.end/5")) << fmt::format("{}", fmt::join(p.drawn, " "));
  EXPECT_TRUE(p.drawn.count("end/staff00.end/5")) << "the staff roll's first line";

  ASSERT_TRUE(p.name_the_score());
  const auto name = p.new_high_score();
  ASSERT_TRUE(name.has_value()) << "the game's score did not make its table";
  EXPECT_EQ(name->substr(0, 8), p.last_name());
  ASSERT_TRUE(p.decline_the_replay_and_leave());
  EXPECT_EQ(p.session.host->files.count("score.dat"), 1u);
  // The replay-save setting's slot holds the whole game, stage by stage.
  const auto replay = saved_replay(p, 3);
  ASSERT_TRUE(replay.has_value());
  std::vector<std::uint64_t> recorded;
  for (std::uint64_t k = 0; k < replay->stages.size(); ++k) {
    if (replay->stages[k]) recorded.push_back(k);
  }
  EXPECT_EQ(recorded, p.stages);
  EXPECT_FALSE(menu_unlock_mask(p.w, false, 2)) << "the lit road's clear opens Spell Practice";
  EXPECT_TRUE(menu_unlock_mask(p.w, false, 1));

  // The second game takes the dark road (stage 6B) and its ending; cleared without a continue,
  // it opens the Extra stage.
  p.stages.clear();
  p.drawn.clear();
  ASSERT_TRUE(p.start_a_game());
  ASSERT_TRUE(p.play_through());
  EXPECT_EQ(p.stages, (std::vector<std::uint64_t>{0, 1, 2, 4, 5, 7}));
  files.clear();
  ASSERT_TRUE(p.read_the_ending(files));
  EXPECT_EQ(files, (std::vector<std::uint8_t>{2, 13}));  // end00c.end, then staff00b.end
  ASSERT_TRUE(p.name_the_score());
  EXPECT_EQ(p.new_high_score(), name);
  ASSERT_TRUE(p.decline_the_replay_and_leave());
  EXPECT_FALSE(menu_unlock_mask(p.w, false, 1)) << "the dark road's clear opens the Extra stage";
  EXPECT_EQ(warnings(log), "");

  // The next session finds both scores in the table.
  tk::TestSession again = demo_test::demo_session();
  again.host = p.session.host;
  DemoPlay next({}, again);
  std::size_t named = 0;
  for (const auto& r : next.w.state.score_record.score_data.high_scores) {
    if (yf::is_real_high_score(r) && yf::high_score_name(r) == *name) ++named;
  }
  EXPECT_EQ(named, 2u);
}

// The first stage's card met in a game started from the title: the boss's fight declares card 0
// once, and its record counts that meeting as one try for the shot type and one in the total,
// in the main game's block.
TEST(DemoFlow, MeetingTheFirstStagesCardCountsOneTry) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  SessionOptions options;
  options.invuln = true;
  DemoPlay p(options);
  ASSERT_TRUE(p.start_a_game());
  const auto record = [&] { return p.w.state.score_record.score_data.spell_cards.at(tk::kDemoCard); };
  const yf::SpellCardRecord before = record();
  bool met = false;
  ASSERT_TRUE(p.play_through(0, [&] {
    const auto& card = p.w.state.enemies ? p.w.state.enemies->spell_card : std::nullopt;
    met = met || (card && card->card_id == tk::kDemoCard);
    return (p.w.state.game_flags & replay_flag::kStageCleared) != 0;
  }));
  ASSERT_TRUE(met) << "the stage ended without its card";
  yf::StatBlock expected = before.game_attempts;
  expected[p.w.state.shot_type % 12] += 1;
  expected[12] += 1;
  EXPECT_EQ(record().game_attempts, expected);
  EXPECT_EQ(record().practice_attempts, before.practice_attempts);
}

// A card that a practice list offers: the list it stands in, and what makes it offered.
struct OfferedCard {
  std::uint64_t group;
  std::int16_t card;
  std::function<void(World&)> offer;
};

// Each stage's card, met once in a game; cards 205 and 216 of the last group, unlocked: 205
// by clears of two shot types (single characters, which open no other menu entry and so show
// no notice), 216 by 120 cards captured in practice.
std::vector<OfferedCard> offered_cards() {
  std::vector<OfferedCard> out;
  for (std::uint64_t stage = 0; stage < tk::kDemoCards.size(); ++stage) {
    const std::int16_t card = tk::kDemoCards[stage];
    out.push_back({stage, card, [card](World& w) {
                     auto& met = w.state.score_record.score_data.spell_cards.at(static_cast<std::size_t>(card));
                     met.game_attempts[0] = met.game_attempts[12] = 1;
                   }});
  }
  out.push_back({9, 205, [](World& w) { for (const std::size_t shot : {4, 5}) w.state.first_clear[shot][0] |= 0x4000; }});
  out.push_back({9, 216, [](World& w) {
                   for (std::size_t c = 0; c < 120; ++c) w.state.score_record.score_data.spell_cards.at(c).practice_captures[12] = 1;
                 }});
  return out;
}

// A spell practice chosen from the title's list declares its card, on the plate of its group
// (a last card's own, text script 6), and ends once its card is over: the boss gone, the
// continue menu offers the practice again, with the retry chosen after a card that timed out and
// the way back to the title after one captured. A retry declares the card again; the way back
// leads through the result to the title's card list. So for every stage's card and for cards
// of the last group, each of which the demo's practice plays from its start stage's script or
// from files of its own.
TEST(DemoFlow, ASpellPracticeEndsInTheContinueMenuOnceItsCardIsOver) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  struct Case {
    const char* name;
    std::uint16_t keys;  // held through the card
    bool captured;
  };
  for (const OfferedCard& offered : offered_cards()) {
    const auto card = static_cast<std::size_t>(offered.card);
    for (const Case c : {Case{"timed out", 0, false}, Case{"captured", keys::kShot, true}}) {
      SCOPED_TRACE(fmt::format("list {}, card {}, {}", offered.group, card, c.name));
      tk::LogCapture log("info");
      SessionOptions options;
      options.unlock = true;
      DemoPlay p(options);
      offered.offer(p.w);
      ASSERT_TRUE(p.start_the_practice_of(offered.group, offered.card));
      p.drawn.clear();
      ASSERT_NE(p.w.state.game_flags & replay_flag::kSpellPractice, 0u);
      const auto record = [&] { return p.w.state.score_record.score_data.spell_cards.at(card); };
      const auto listening = [&] {
        return p.w.state.ascii && p.w.state.ascii->continue_open != 0 && p.w.state.ascii->continue_frames >= 30;
      };
      std::optional<std::int16_t> declared;
      std::optional<AnmScriptRef> plate;
      ASSERT_TRUE(p.run_until(listening,
                              [&] {
                                p.step(c.keys);
                                const auto& on = p.w.state.enemies ? p.w.state.enemies->spell_card : std::nullopt;
                                if (on && !declared) {
                                  declared = static_cast<std::int16_t>(on->card_id);
                                  if (p.w.state.gui) plate = p.w.state.gui->vms[7].script;
                                }
                              },
                              3000))
          << "the practice never ended";
      EXPECT_EQ(declared, offered.card) << "the practice declared another card";
      ASSERT_TRUE(plate.has_value());
      EXPECT_EQ(plate->script, offered.card >= 205 ? 6u : 5u) << "the card's name plate";
      EXPECT_TRUE(p.drawn.count(fmt::format("spell/{}/name", card))) << "the card's name";
      EXPECT_FALSE(p.w.state.enemies->spell_card.has_value());
      EXPECT_EQ(p.w.state.ascii->continue_choice, c.captured ? 0 : 1);
      EXPECT_EQ(record().practice_attempts[12], 1u);
      EXPECT_EQ(record().practice_captures[12], c.captured ? 1u : 0u);
      // A capture is paid, its "Spell Card Bonus!" still up, before the menu holds the game.
      EXPECT_EQ(p.w.state.enemies->card_result_pending, 0);
      if (c.captured) {
        EXPECT_EQ(p.w.state.hud->banners[2].word & 0xffu, 2u);
      }
      p.step(0);
      p.step(keys::kShot);
      if (!c.captured) {
        ASSERT_TRUE(p.run_until([&] { return p.w.state.enemies && p.w.state.enemies->spell_card.has_value(); },
                                [&] { p.step(0); }, 1000))
            << "the retry did not declare the card again";
        EXPECT_EQ(p.scene(), kGameScene);
        EXPECT_EQ(p.w.state.enemies->spell_card->card_id, offered.card);
        EXPECT_EQ(record().practice_attempts[12], 2u);
      } else {
        // The result asks whether to keep the replay: no.
        ASSERT_TRUE(p.run_until([&] { return p.scene() == kResultScene; }, [&] { p.step(0); }, 200));
        ASSERT_TRUE(p.decline_the_replay_and_leave());
        ASSERT_TRUE(p.run_until([&] { return p.title_listening(title_state::kSpellCards) != nullptr; }, [&] { p.step(0); },
                                1000))
            << "the practice did not lead back to the card list";
        const TitleMenu& m = *p.scene_object<TitleMenu>();
        EXPECT_EQ(m.spell_stage_cursor, static_cast<std::int32_t>(offered.group)) << "the list of the card played";
        EXPECT_EQ(m.spell_card_cursor + static_cast<std::int32_t>(spell_group_range(offered.group).first), offered.card);
      }
      EXPECT_EQ(warnings(log), "") << "every file the practice opens is there";
    }
  }
}

// Each stage's boss has a card of its own: once met in a game on that stage, the stage's
// spell-practice list names it where it stands in the list, and its practice declares it.
TEST(DemoFlow, EveryStagesCardMetInAGameIsOfferedByThatStagesPracticeList) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  for (std::uint64_t stage = 0; stage < tk::kDemoCards.size(); ++stage) {
    const std::int16_t card = tk::kDemoCards[stage];
    SCOPED_TRACE(fmt::format("stage {}, card {}", stage, card));
    SessionOptions options;
    options.invuln = true;
    options.unlock = true;
    options.stage = stage;
    DemoPlay p(options);
    const auto record = [&] { return p.w.state.score_record.score_data.spell_cards.at(static_cast<std::size_t>(card)); };
    ASSERT_EQ(record().game_attempts[12], 0u);
    std::optional<std::int16_t> declared;
    ASSERT_TRUE(p.play_through(0, [&] {
      const auto& c = p.w.state.enemies ? p.w.state.enemies->spell_card : std::nullopt;
      if (c && !declared) declared = c->card_id;
      return declared && record().game_attempts[12] != 0;
    }));
    ASSERT_EQ(declared, card) << "the stage's boss declared another card";
    EXPECT_EQ(record().game_attempts[12], 1u);
    // Back to the title by the pause menu.
    p.step(0);
    p.step(keys::kPause);
    for (int n = 0; n < 10; ++n) p.step(0);
    p.step(keys::kQuit);
    const std::string name = fmt::format("spell/{}/name", card);
    std::set<std::string> on_the_list;
    ASSERT_TRUE(p.start_the_practice_of(stage, card, [&](const TitleMenu&) { on_the_list = p.drawn; }));
    EXPECT_TRUE(on_the_list.count(name)) << "the list names the card";
    EXPECT_NE(p.w.state.game_flags & replay_flag::kSpellPractice, 0u);
    EXPECT_EQ(p.w.state.spell_card, static_cast<std::uint16_t>(card));
    ASSERT_TRUE(p.run_until([&] { return p.w.state.enemies && p.w.state.enemies->spell_card.has_value(); },
                            [&] { p.step(0); }, 600));
    EXPECT_EQ(p.w.state.enemies->spell_card->card_id, card);
    EXPECT_EQ(record().practice_attempts[12], 1u);
  }
}

// A session of two games with their continues, as the fake host's clock runs with the frames:
// the score file keeps the time the games were played, and Records → Statistics shows it and
// the continues of each difficulty with their total.
TEST(DemoFlow, TheRecordsStatisticsShowThePlayTimeAndTheContinuesOfTheGamesPlayed) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  DemoPlay p({});
  // The first game goes on after its continue to wherever it leads; the second gives up.
  for (const bool go_on : {true, false}) {
    ASSERT_TRUE(p.start_a_game());
    ASSERT_TRUE(p.answer_the_continue_menu(go_on)) << "frame " << p.frame;
    const auto on_to_the_result = [&] {
      if (p.scene() == kEndingScene) return p.tap(keys::kShot);
      p.fly_into_the_enemies();
    };
    ASSERT_TRUE(p.run_until([&] { return p.scene() == kResultScene; }, on_to_the_result, 40000));
    if (p.scene_object<ResultScene>()->state == 9) {
      ASSERT_TRUE(p.name_the_score());
    }
    ASSERT_TRUE(p.leave_the_result());
  }
  const auto& stats = p.w.state.score_record.score_data.play_stats;
  const auto saved = yf::read_score_file(p.session.host->files.at("score.dat"), std::nullopt);
  ASSERT_TRUE(saved.ok());
  const yf::PlayTime played = saved.value().play_stats.game_time;
  EXPECT_EQ(played, stats.game_time) << "the score file holds the play time kept";
  const auto ms = [](const yf::PlayTime& t) {
    return ((std::uint64_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * 1000 + t.milliseconds;
  };
  EXPECT_GT(ms(played), 60'000u) << "two games of more than half a minute each";
  EXPECT_LT(ms(played), ms(stats.total_time)) << "the title, the menus and the result are running time only";

  std::vector<yvex_out::TextureJob> jobs;
  p.on_frame = [&](const yvex_out::DrawFrame& f) { jobs.insert(jobs.end(), f.texture_jobs.begin(), f.texture_jobs.end()); };
  ASSERT_TRUE(p.open_the_statistics());
  const auto lines = tk::statistics_lines(jobs);
  const std::vector<std::int64_t> shown_time{played.hours, played.minutes, played.seconds};
  EXPECT_EQ(lines.at(24), shown_time) << "Total play time";
  // One continue, on the default difficulty (Normal); three plays, as a continue counts as one.
  EXPECT_EQ(lines.at(28), (std::vector<std::int64_t>{0, 1, 0, 0, 0, 1})) << "Continues";
  EXPECT_EQ(lines.at(yvex_out::builtin_id(20, 12)), (std::vector<std::int64_t>{0, 3, 0, 0, 0, 3})) << "plays";
}

// Once both roads are known, or with a single character, stage 5 closes with the choice of
// road: the answer marked at first takes the lit road, down takes the dark one.
TEST(DemoFlow, StageFivesChoiceOfRoadLeadsToTheStageChosen) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  struct Case {
    std::uint16_t key;
    std::uint64_t next;
  };
  for (const Case c : {Case{0, 6}, Case{keys::kDown, 7}}) {
    SCOPED_TRACE(c.key);
    SessionOptions options;
    options.invuln = true;
    options.stage = 5;
    options.player = 4;  // Talvi alone: team 0's dialogue, "msg5a"
    DemoPlay p(options);
    ASSERT_TRUE(p.play_through(c.key, [&] { return p.stages.size() >= 2; }));
    EXPECT_EQ(p.stages, (std::vector<std::uint64_t>{5, c.next}));
    for (const char* line : {"msg/msg5a.dat/3/0", "msg/msg5a.dat/3/1", "msg/msg5a.dat/3/2"}) {
      EXPECT_TRUE(p.drawn.count(line)) << line;
    }
    EXPECT_TRUE(p.drawn.count(fmt::format("msg/msg5a.dat/{}/0", c.next == 6 ? 1 : 2)));
  }
}

// Stage 5's choice of road takes the shot key only once its page of answers has stood 60 frames,
// and only a new press of it: with the shot held all along while the player moves down now and
// then, the page stands its whole 15 seconds and takes the road marked, the dark one; with the
// shot let go and pressed again now and then, it is answered after those 60 frames.
TEST(DemoFlow, StageFivesChoiceOfRoadWaitsForANewPressOfTheShotKey) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  struct Case {
    const char* what;
    std::uint16_t (*keys)(std::uint64_t frame);
    std::uint64_t at_least, at_most;  // frames the page of answers stands
  };
  const Case cases[] = {
      {"the shot held, moving down now and then",
       [](std::uint64_t f) { return static_cast<std::uint16_t>(keys::kShot | (f % 20 < 10 ? keys::kDown : 0)); }, 900, 902},
      {"the shot pressed anew now and then, moving down",
       [](std::uint64_t f) { return static_cast<std::uint16_t>(f % 8 == 7 ? 0 : f % 16 == 3 ? keys::kDown : keys::kShot); }, 60,
       70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionOptions options;
    options.invuln = true;
    options.stage = 5;
    options.player = 4;  // a single character: the choice is offered
    DemoPlay p(options);
    std::optional<std::uint64_t> page, answered;
    const auto on_the_choice = [&] {
      const auto& r = p.w.state.dialogue;
      if (!r || !dialogue_running(*r) || r->entry != 3) return false;
      const auto& data = r->script->data;
      return r->cursor + 2 < data.size() && data[r->cursor + 2] == 21;
    };
    ASSERT_TRUE(p.run_until([&] { return p.stages.size() >= 2; },
                            [&] {
                              p.step(c.keys(p.frame));
                              if (on_the_choice()) {
                                if (!page) page = p.frame;
                              } else if (page && !answered) {
                                answered = p.frame;
                              }
                            },
                            40000));
    ASSERT_TRUE(page && answered) << "the choice never stood";
    EXPECT_GE(*answered - *page, c.at_least);
    EXPECT_LE(*answered - *page, c.at_most);
    EXPECT_EQ(p.stages, (std::vector<std::uint64_t>{5, 7})) << "the dark road, marked by down";
    for (const char* line : {"msg/msg5a.dat/3/1", "msg/msg5a.dat/3/2", "msg/msg5a.dat/3/3"}) {
      EXPECT_TRUE(p.drawn.count(line)) << line;
    }
  }
}

// The lit road's staff roll sends the player back to stage 5 with the same team: stage 5 opens
// the dark road to a team whose records hold the lit road's last stage cleared, and sends any
// other team down the lit road again.
TEST(DemoFlow, StageFiveOpensTheDarkRoadToTheTeamThatClearedTheLitRoad) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  struct Case {
    const char* what;
    std::uint8_t team;
    bool team_zero_cleared_the_lit_road;
    std::uint64_t next;
  };
  for (const Case c : {Case{"the same team", 0, true, 7}, Case{"another team", 1, true, 6},
                       Case{"a team without a clear", 0, false, 6}}) {
    SCOPED_TRACE(c.what);
    SessionOptions options;
    options.invuln = true;
    options.stage = 5;
    options.player = c.team;
    // Team 0's row of the table of stages cleared: the lit road's last stage (6) on every
    // difficulty, as that road's clear leaves it.
    if (c.team_zero_cleared_the_lit_road) options.clrd = std::vector<std::uint16_t>{0, 0x40};
    DemoPlay p(options);
    ASSERT_TRUE(p.play_through(0, [&] { return p.stages.size() >= 2; }));
    EXPECT_EQ(p.stages, (std::vector<std::uint64_t>{5, c.next}));
    const std::string stem = dialogue_stem(5, c.team);
    EXPECT_TRUE(p.drawn.count(fmt::format("msg/{}.dat/{}/0", stem, c.next == 6 ? 1 : 2))) << "the road's own words";
    EXPECT_FALSE(p.drawn.count(fmt::format("msg/{}.dat/3/0", stem))) << "no choice offered";
  }
}

// How bright the screen stands against the last screen the game drew whole, as a renderer that
// keeps its picture between frames shows it (the game clears the screen itself when it draws
// one): a frame with the game's clear draws the whole screen anew; a full-screen half-black lies
// over what is there; a picture taken from the screen shows what the screen showed then.
struct KeptScreen {
  double shade = 1.0;
  std::map<std::uint32_t, double> pictures;

  void frame(const yvex_out::DrawFrame& f) {
    using C = yvex_out::DrawCmd;
    const auto cleared = [](const C& c) {
      const auto* clear = std::get_if<C::Clear>(&c.payload);
      return clear != nullptr && clear->colour.has_value();
    };
    if (std::any_of(f.commands.begin(), f.commands.end(), cleared)) {
      shade = 1.0;
      return;
    }
    for (std::size_t i = 0; i <= f.commands.size(); ++i) {
      for (const auto& job : f.texture_jobs) {
        const auto* taken = std::get_if<yvex_out::TextureJob::ScreenSlot>(&job.job);
        if (taken != nullptr && job.at == i) pictures[taken->slot] = shade;
      }
      if (i == f.commands.size()) break;
      if (const auto* at = std::get_if<C::SlotAt>(&f.commands[i].payload); at && pictures.count(at->slot)) {
        shade = pictures[at->slot];
      } else if (const auto* r = std::get_if<C::SolidRect>(&f.commands[i].payload); r && r->width >= 640 && r->height >= 480) {
        shade *= 1.0 - static_cast<double>(r->colour >> 24) / 255.0;
      }
    }
  }
};

// The game's first stage played to its tally, which then waits 4 seconds with `key` held from
// the stage's clear on (none, or the shot key held over the stage's end); then a new press goes
// on into the next stage. Started from the title, the game keeps the scene's dim under the play
// field: the loading screen shows the tally as the screen last showed it, dimmed once and
// readable until the press, not darkened frame after frame.
void expect_the_tally_to_wait_dimmed_once(DemoPlay& p, std::uint16_t key) {
  const auto phase = [&] { return (p.w.state.game_flags >> 5) & 3u; };
  ASSERT_TRUE(p.play_through(0, [&] { return (p.w.state.game_flags & replay_flag::kStageCleared) != 0; }));
  KeptScreen screen;
  std::vector<double> waiting;
  p.on_frame = [&](const yvex_out::DrawFrame& f) {
    screen.frame(f);
    if (phase() != 0) waiting.push_back(screen.shade);
  };
  // The tally counts the clock up and ends the stage; then nothing new is pressed for 4 seconds.
  ASSERT_TRUE(p.run_until([&] { return phase() != 0; }, [&] { p.step(key); }, 2000));
  for (int n = 0; n < 240; ++n) p.step(key);
  ASSERT_NE(phase(), 0u) << "the tally went on without a new press";
  EXPECT_EQ(p.w.state.stage_index, 1u);
  ASSERT_GE(waiting.size(), 240u);
  EXPECT_GE(*std::min_element(waiting.begin(), waiting.end()), 0.49) << fmt::format("{}", fmt::join(waiting, " "));
  EXPECT_NEAR(waiting.back(), 0.5, 0.01) << "the loading screen's dim";
  // A new press goes on into the next stage, drawn whole again.
  p.step(0);
  p.step(keys::kShot);
  for (int n = 0; n < 60; ++n) p.step(0);
  EXPECT_EQ(phase(), 0u);
  EXPECT_EQ(screen.shade, 1.0);
  p.on_frame = {};
}

TEST(DemoFlow, TheStageClearTallyWaitsForANewPressDimmedOnce) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  for (const std::uint16_t key : {std::uint16_t{0}, keys::kShot}) {
    SCOPED_TRACE(key == 0 ? "no key" : "the shot key held over the stage's end");
    SessionOptions options;
    options.invuln = true;
    DemoPlay p(options);
    ASSERT_TRUE(p.start_a_game());
    expect_the_tally_to_wait_dimmed_once(p, key);
  }
}

// A final stage's "All Clear!" tally stands some seconds before the game goes on into the ending
// or the result, showing the stage's own Total all along, and its bonus, paid once, is in the
// score that the game's end keeps.
TEST(DemoFlow, AFinalStagesTallyStandsSecondsWithItsOwnTotalAndItsBonusIsKept) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  struct Case {
    std::uint64_t stage;
    std::int32_t rank;
  };
  constexpr int kReadable = 4 * 60;
  for (const Case c : {Case{6, 1}, Case{7, 1}, Case{8, 4}}) {
    SCOPED_TRACE(fmt::format("stage index {}", c.stage));
    tk::LogCapture log("info");
    SessionOptions options;
    options.invuln = true;
    options.stage = c.stage;
    options.rank = c.rank;
    options.player = 0;
    DemoPlay p(options);
    int shown = 0, own_total = 0;
    std::optional<std::uint64_t> paid;
    std::int32_t bonus = 0;
    std::uint64_t last_score = 0;
    ASSERT_TRUE(p.play_through(0, [&] {
      const auto& texts = p.w.state.ascii->texts[1];
      const auto drawn = [&](const std::string& t) {
        return std::any_of(texts.begin(), texts.end(), [&](const ScreenText& s) { return s.text == t; });
      };
      if (p.scene() == kGameScene && drawn("All Clear!")) {
        ++shown;
        if (p.w.state.hud && p.w.state.hud->tally_state == 0) {
          if (!paid) {
            paid = p.w.state.player->score;
            bonus = p.w.state.hud->bonus;
          }
          if (drawn(fmt::format("Total = {:>8}0", p.w.state.hud->bonus))) ++own_total;
        }
      }
      if (p.w.state.player) last_score = p.w.state.player->score;
      return false;
    }));
    EXPECT_GE(shown, kReadable) << "the tally stood only " << shown << " frames";
    EXPECT_EQ(own_total, shown - 1) << "every frame after the clear's own shows its own Total";
    ASSERT_TRUE(paid.has_value());
    EXPECT_EQ(log.count("clear bonus"), 1u);
    EXPECT_TRUE(log.contains(fmt::format("clear bonus {}: score {}", bonus, *paid)));
    // The items of the fight are still coming in while the tally stands.
    EXPECT_GE(last_score, *paid);
    EXPECT_EQ(p.w.state.last_game.score, last_score) << "what the result and the score file read";
  }
}

// The panel's number at (488, y) in the frame's HUD texts: the high score at y 40, the score at
// y 56 (nine digits, without the continue digit that follows).
std::optional<std::uint64_t> panel_number(const World& w, float y) {
  if (!w.state.ascii) return std::nullopt;
  for (const auto& layer : w.state.ascii->texts) {
    for (const ScreenText& t : layer) {
      if (t.x == 488.0f && t.y == y) return std::stoull(t.text);
    }
  }
  return std::nullopt;
}

// A Practice Start stage sets its record: all through its tally's wait for a new press the
// panel's HiScore stands at the Score, as it did while the stage was played, and the practice
// list keeps that figure.
TEST(DemoFlow, APracticeStagesTallyShowsItsRecordAsTheHighScore) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  SessionOptions options;
  options.invuln = true;
  DemoPlay p(options);
  ASSERT_TRUE(p.choose_on_the_top_menu(3));
  // The difficulty, the team and the list's first stage.
  ASSERT_TRUE(p.run_until([&] { return p.scene() == kGameScene; }, [&] { p.tap(keys::kShot); }, 600));
  ASSERT_NE(p.w.state.game_flags & replay_flag::kPractice, 0u);
  const std::size_t shot = p.w.state.shot_type % 12, stage = p.w.state.stage_index % 9;
  const auto difficulty = static_cast<std::size_t>(std::clamp(p.w.state.difficulty, 0, 4));
  ASSERT_EQ(p.w.state.score_record.score_data.practice[shot].best_scores[stage][difficulty], 0u) << "no record yet";
  const auto phase = [&] { return (p.w.state.game_flags >> 5) & 3u; };
  ASSERT_TRUE(p.play_through(0, [&] { return (p.w.state.game_flags & replay_flag::kStageCleared) != 0; }));
  // The tally counts the clock up with no key, ends the stage and waits.
  ASSERT_TRUE(p.run_until([&] { return phase() != 0; }, [&] { p.step(0); }, 2000));
  std::optional<std::uint64_t> high;
  for (int n = 0; n < 240; ++n) {
    p.step(0);
    ASSERT_EQ(p.scene(), kGameScene) << "the tally went on without a new press";
    const auto score = panel_number(p.w, 56.0f);
    high = panel_number(p.w, 40.0f);
    ASSERT_TRUE(score && high) << "frame " << n;
    EXPECT_EQ(*high, *score) << "frame " << n << " of the wait";
  }
  p.step(keys::kShot);
  ASSERT_TRUE(p.run_until([&] { return p.scene() == kResultScene; }, [&] { p.step(0); }, 600));
  EXPECT_EQ(p.w.state.score_record.score_data.practice[shot].best_scores[stage][difficulty], *high)
      << "the practice list's figure";
}

// The screen-effect entries in use, and those of them that hold a scene's dim.
std::pair<std::size_t, std::size_t> screen_effects_in_use(const World& w) {
  std::size_t used = 0, dims = 0;
  for (const ScreenEffect& e : w.state.effects.screen_effects) {
    if (e.state == kScreenEffectFree) continue;
    ++used;
    if (e.state == 0 && e.await_release == 1 && e.phase == 0) ++dims;
  }
  return {used, dims};
}

// A game holds the dim of its start until the next scene's start, and the title's wait holds its
// own only until the title shows: after games left for the title by the pause menu and a replay
// watched to its end, the title holds no dim, a later game's tally lies under one dim as the
// first game's does, and no screen effect is left behind.
TEST(DemoFlow, ALaterGamesTallyIsDimmedOnceAfterReturnsToTheTitleAndAReplay) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  SessionOptions options;
  options.invuln = true;
  options.replay_save = 3;  // each game left for the title keeps its replay in slot 3
  DemoPlay p(options);
  p.w.state.saves_enabled = true;
  const auto back_at_the_title = [&] {
    const bool back = p.run_until([&] { return p.title_menu_up(); },
                                  [&] { p.step(0); }, 20000);
    for (int n = 0; n < 60; ++n) p.step(0);
    return back;
  };
  std::vector<std::pair<std::size_t, std::size_t>> in_use;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(p.start_a_game());
    for (int n = 0; n < 200; ++n) p.step(keys::kShot);
    p.step(0);
    p.step(keys::kPause);
    for (int n = 0; n < 10; ++n) p.step(0);
    p.step(keys::kQuit);  // "return to the title" at once
    ASSERT_TRUE(back_at_the_title());
    in_use.push_back(screen_effects_in_use(p.w));
  }
  ASSERT_EQ(p.session.host->files.count("replay/yvx_03.rpy"), 1u);
  // The replay list's first row, its first stage, played to its end and back to the title.
  TitleMenu* t = p.scene_object<TitleMenu>();
  ASSERT_TRUE(p.run_until([&] { return t->cursor == 4; }, [&] { p.tap(keys::kDown); }, 100));
  ASSERT_TRUE(p.run_until([&] { return p.scene() == kGameScene; }, [&] { p.tap(keys::kShot); }, 200));
  ASSERT_NE(p.w.state.game_flags & replay_flag::kPlayback, 0u);
  ASSERT_TRUE(back_at_the_title());
  in_use.push_back(screen_effects_in_use(p.w));
  for (const auto& u : in_use) {
    EXPECT_EQ(u, in_use.front());
    EXPECT_EQ(u.second, 0u) << "a dim held on the title";
  }
  // The title comes back to the replay list; the bomb key leads out of it, Up to the start.
  t = p.scene_object<TitleMenu>();
  ASSERT_TRUE(p.run_until([&] { return t->state == title_state::kTop; }, [&] { p.tap(keys::kBomb); }, 100));
  ASSERT_TRUE(p.run_until([&] { return t->cursor == 0; }, [&] { p.tap(keys::kUp); }, 100));
  ASSERT_TRUE(p.start_a_game());
  ASSERT_EQ(p.w.state.game_flags & replay_flag::kPlayback, 0u);
  EXPECT_EQ(screen_effects_in_use(p.w).second, 1u) << "the game's dim in place of the title's";
  expect_the_tally_to_wait_dimmed_once(p, 0);
}

// ---- a new game's first frames ----

// The picture a frame leaves over the whole screen: the last slot it draws whole at the origin
// that is as large as the screen, named by its file, or "a copy of the screen". Frames that
// draw none leave the one before.
struct ScreenPicture {
  std::string shown = "nothing";

  void follow(const yvex_out::DrawList& list, const yvex_out::DrawCmd& c) {
    const auto* at = std::get_if<yvex_out::DrawCmd::SlotAt>(&c.payload);
    if (at == nullptr || at->x != 0.0f || at->y != 0.0f) return;
    const yvex_out::TextureSlot* slot = yvex_out::live_slot(list, at->slot);
    if (slot == nullptr || slot->width != 640 || slot->height != 480) return;
    shown = slot->kind == yvex_out::TextureSlotKind::Screen
                ? "a copy of the screen"
                : std::string(slot->name.span().begin(), slot->name.span().end());
  }
};

// The loading screen of a game is a copy of the picture the title's last frame left; that is
// the title's own picture whichever way the title was reached: after the start-up (where the
// logo, the title's backdrop, is what its last frame shows), after an idle demo played to its
// end, and for a game the player starts after one. The demo's last picture (its stage-clear tally)
// is never what a later game opens on.
TEST(DemoFlow, ANewGameOpensOnTheTitleItWasStartedFromNotOnTheGameBeforeIt) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  DemoPlay p({});
  ScreenPicture screen;
  std::vector<std::string> copied;  // what each game's loading screen copied
  p.on_frame = [&](const yvex_out::DrawFrame& f) {
    std::size_t next_job = 0;
    for (std::size_t i = 0; i <= f.commands.size(); ++i) {
      for (; next_job < f.texture_jobs.size() && f.texture_jobs[next_job].at <= i; ++next_job) {
        if (std::holds_alternative<yvex_out::TextureJob::ScreenSlot>(f.texture_jobs[next_job].job) &&
            p.scene() == kGameScene) {
          copied.push_back(screen.shown);
        }
      }
      if (i < f.commands.size()) screen.follow(p.w.draw_list, f.commands[i]);
    }
  };
  const auto back_at_the_title = [&] { return p.run_until([&] { return p.title_menu_up(); }, [&] { p.step(0); }, 20000); };
  for (const std::uint8_t demo : {1, 2}) {
    SCOPED_TRACE(fmt::format("demo {}", demo));
    ASSERT_TRUE(p.run_until([&] { return p.scene() == kGameScene; }, [&] { p.step(0); }, 3000));
    ASSERT_EQ(p.w.state.game_flow.demo_index, demo);
    ASSERT_TRUE(back_at_the_title());
  }
  ASSERT_TRUE(p.start_a_game());
  ASSERT_EQ(p.w.state.game_flags & replay_flag::kDemo, 0u);
  for (int n = 0; n < 5; ++n) p.step(0);
  // The player's game leaves from the shot-type page, whose picture is the selection's.
  EXPECT_EQ(copied, (std::vector<std::string>{"yvexlogo.jpg", "title00.png", "select00.png"}));
}

// ---- unlock notices ----

// `p`'s host takes records saved by this session in which the first `teams` teams have cleared
// the game (with `clears`) and practised a card (with `spell_marks`).
void save_records_with(DemoPlay& p, std::size_t teams, bool clears, bool spell_marks) {
  for (std::size_t t = 0; t < teams; ++t) {
    if (clears) p.w.state.first_clear[t][0] |= 0x4000;
    if (spell_marks) p.w.state.second_clear[t][0] |= 0x8000;
  }
  p.w.state.saves_enabled = true;
  (void)save_score_file(p.w.state, true, *p.w.host);
}

// A session on the records of `earlier`'s host.
tk::TestSession next_session(const DemoPlay& earlier) {
  tk::TestSession again = demo_test::demo_session();
  again.host = earlier.session.host;
  return again;
}

// The notices that the session's first title queues, the session stepped by `one_frame` until
// it is there.
std::vector<std::string> first_titles_notices(DemoPlay& p, const std::function<void()>& one_frame) {
  if (!p.run_until([&] { return p.scene() == kTitleScene; }, one_frame, 40000)) return {"(no title)"};
  return {p.w.state.notice_queue.begin(), p.w.state.notice_queue.end()};
}

// A session that starts without the title, on a replay or at a stage, with the Extra stage,
// Spell Practice and the single characters open long before, announces none of them at its
// first title: nothing opened in it.
TEST(DemoFlow, ASessionThatStartsWithoutTheTitleAnnouncesNothingOpenBefore) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  SessionOptions options;
  options.invuln = true;
  options.replay_save = 3;
  DemoPlay first(options);
  first.w.state.saves_enabled = true;
  // A game left by the pause menu keeps its replay in slot 3.
  ASSERT_TRUE(first.start_a_game());
  for (int n = 0; n < 200; ++n) first.step(keys::kShot);
  first.step(0);
  first.step(keys::kPause);
  for (int n = 0; n < 10; ++n) first.step(0);
  first.step(keys::kQuit);
  ASSERT_TRUE(first.run_until([&] { return first.scene() == kTitleScene; }, [&] { first.step(0); }, 2000));
  ASSERT_EQ(first.session.host->files.count("replay/yvx_03.rpy"), 1u);
  save_records_with(first, 4, true, true);

  struct Case {
    const char* name;
    bool replay;
  };
  for (const Case c : {Case{"a replay", true}, Case{"a stage", false}}) {
    SCOPED_TRACE(c.name);
    SessionOptions start;
    start.invuln = true;
    if (c.replay) {
      start.replay = "replay/yvx_03.rpy";
    } else {
      start.stage = 0;
    }
    DemoPlay p(start, next_session(first));
    EXPECT_EQ(unlock_bits(p.w), 0x38000u) << "the records open everything";
    // The stage is left by the pause menu; the replay plays to its end.
    std::uint64_t n = 0;
    const auto one_frame = [&] {
      const std::uint64_t k = n++;
      p.step(c.replay || k > 212 ? 0 : k < 200 ? keys::kShot : k == 201 ? keys::kPause : k == 212 ? keys::kQuit : 0);
    };
    EXPECT_EQ(first_titles_notices(p, one_frame), std::vector<std::string>{});
    EXPECT_EQ(p.w.state.previous_scene, kGameScene);
    for (int k = 0; k < 10; ++k) p.step(0);
    EXPECT_EQ(p.w.state.notice_mode, 0u) << "a notice shows";
  }
}

// A session started in an ending announces, at its first title, what the ending opened and
// nothing that was open before, and that once: the dark road's clear opens the Extra stage,
// Spell Practice was open already. The title's later returns announce nothing more.
TEST(DemoFlow, ASessionStartedInAnEndingAnnouncesOnlyWhatTheEndingOpenedOnce) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  DemoPlay first({});
  save_records_with(first, 2, false, true);
  SessionOptions options;
  options.ending = EndingRequest{EndingRequest::Route{0, 'c'}};
  DemoPlay p(options, next_session(first));
  ASSERT_TRUE(menu_unlock_mask(p.w, false, 1)) << "the Extra stage is locked before the ending";
  ASSERT_FALSE(menu_unlock_mask(p.w, false, 2));
  // The ending read, the name ended and the replay declined by the taps.
  EXPECT_EQ(first_titles_notices(p, [&] { p.tap(keys::kShot | keys::kBomb); }),
            std::vector<std::string>{"info00.jpg"});
  EXPECT_FALSE(menu_unlock_mask(p.w, false, 1));
  // The notice goes at a key; the records, then back to the title.
  ASSERT_TRUE(p.run_until([&] { return p.w.state.notice_mode == 1; }, [&] { p.step(0); }, 10));
  ASSERT_TRUE(p.run_until([&] { return p.w.state.notice_mode == 0 && p.w.state.notice_queue.empty(); },
                          [&] { p.tap(keys::kShot); }, 400));
  ASSERT_TRUE(p.choose_on_the_top_menu(5));
  ASSERT_TRUE(p.run_until([&] { return p.scene() == kRecordsScene; }, [&] { p.step(0); }, 200));
  EXPECT_EQ(first_titles_notices(p, [&] { p.tap(keys::kBomb); }), std::vector<std::string>{});
}

// ---- the name entry ----

// A key held through the game's end into the high-score name entry neither types nor ends the
// name, not even by its repeat; let go and pressed anew, it does. The ending, started by itself
// and read with the shot key held, leads into the entry as a game's end does; the cursor opens
// on the end key once the score file has been saved, else on the grid's first character.
TEST(DemoFlow, AKeyHeldIntoTheNameEntryWaitsForANewPress) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "the cursor on the end key" : "the cursor on the first character");
    SessionOptions options;
    options.ending = EndingRequest{EndingRequest::Route{0, 'b'}};
    DemoPlay p(options);
    p.w.state.last_game.score = 99'999'999;  // a score that makes its table
    ASSERT_TRUE(p.run_until([&] { return p.scene() == kResultScene; },
                            [&] {
                              p.w.state.score_record.score_file_loaded = saved;
                              p.step(keys::kShot);
                            },
                            20000));
    ResultScene* s = p.scene_object<ResultScene>();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->state, 9);
    const std::int32_t cursor = saved ? 95 : 0;
    EXPECT_EQ(s->grid_cursor, cursor);
    for (int n = 0; n < 300; ++n) p.step(keys::kShot);
    ASSERT_EQ(s->state, 9) << "the held key ended the name";
    EXPECT_EQ(s->name_length, 0) << "the held key typed";
    EXPECT_EQ(s->grid_cursor, cursor);
    // Let go, then pressed anew: the end key ends the name, a character is typed.
    for (int n = 0; n < 5; ++n) p.step(0);
    EXPECT_EQ(s->state, 9);
    p.step(keys::kShot);
    if (saved) {
      EXPECT_EQ(s->state, 15);
    } else {
      EXPECT_EQ(s->state, 9);
      EXPECT_EQ(s->name_length, 1);
      EXPECT_EQ(s->name[0], 'A');
    }
  }
}

// Every team's three endings start by themselves, as the ending option starts them, and play
// to the result: the lit and the dark road's through their staff rolls.
TEST(DemoFlow, EveryTeamsEndingsPlayToTheResult) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  const auto& files = yvex_out::ENDING_FILES;
  const auto number = [&](const std::string& name) {
    return static_cast<std::uint8_t>(std::find(files.begin(), files.end(), name) - files.begin());
  };
  for (std::uint8_t team = 0; team < 4; ++team) {
    for (const char letter : {'a', 'b', 'c'}) {
      SCOPED_TRACE(fmt::format("team {} ending {}", team, letter));
      tk::LogCapture log("info");
      SessionOptions options;
      options.ending = EndingRequest{EndingRequest::Route{team, static_cast<std::uint32_t>(letter)}};
      DemoPlay p(options);
      std::vector<std::uint8_t> shown;
      ASSERT_TRUE(p.read_the_ending(shown));
      std::vector<std::uint8_t> expected{number(fmt::format("end{:02}{}.end", team, letter))};
      if (letter != 'a') expected.push_back(number(letter == 'b' ? "staff00.end" : "staff00b.end"));
      EXPECT_EQ(shown, expected);
      EXPECT_TRUE(p.drawn.count(fmt::format("end/end{:02}{}.end/5", team, letter)));
      EXPECT_EQ(warnings(log), "");
      ResultScene* s = p.scene_object<ResultScene>();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->after_game, 1);
    }
  }
}

}  // namespace


// The title left alone plays the folder's own demo replays in turn (1, 2, 3, then 0), which
// are this game recorded anew: each its stage in demo mode, as recorded to the stage's clear
// (its frame and score), then back to the title by itself; no file is missing and no life is
// lost for good.
TEST(DemoFlow, TheIdleTitlePlaysEachOfTheFoldersDemoReplaysAsRecordedToItsStagesClear) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  const auto data = demo_test::archive();
  ASSERT_NE(data, nullptr);
  const auto recorded = tk::record_demo_replays(demo_test::demo_files());
  ASSERT_TRUE(recorded.ok()) << recorded.error().display();
  tk::LogCapture log("info");
  DemoPlay p({});
  const auto& version = *p.w.state.score_record.version_text;
  for (const std::uint8_t number : {1, 2, 3, 0}) {
    const tk::DemoReplayPlan& plan = tk::demo_replay_plans().at(number);
    const tk::DemoReplayFile& made = recorded.value().at(number);
    SCOPED_TRACE(made.name);
    ASSERT_TRUE(made.clear.has_value()) << "the scripted player clears its stage within the demo's length";
    const auto bytes = read_data_file(*data, made.name);
    ASSERT_TRUE(bytes.ok()) << "the archive holds it";
    EXPECT_EQ(bytes.value(), made.bytes) << "the archive's is the game's recording";
    auto record = yf::read_replay(bytes.value(), std::string_view(reinterpret_cast<const char*>(version.data()), version.size()));
    ASSERT_TRUE(record.ok()) << record.error().display();
    for (std::uint64_t k = 0; k < record.value().stages.size(); ++k) {
      EXPECT_EQ(record.value().stages[k].has_value(), k == plan.stage) << "slot " << k;
    }

    ASSERT_TRUE(p.run_until([&] { return p.scene() == kGameScene && p.w.state.player; }, [&] { p.step(0); }, 2000));
    EXPECT_EQ(p.w.state.game_flow.demo_index, number);
    EXPECT_NE(p.w.state.game_flags & replay_flag::kDemo, 0u);
    EXPECT_EQ(p.w.state.stage_index, plan.stage);
    EXPECT_EQ(p.w.state.shot_type, plan.player);
    std::optional<tk::DemoReplayClear> clear;
    bool game_over = false;
    const auto back = [&] { return p.title_menu_up(); };
    const auto watch = [&] {
      p.step(0);
      game_over = game_over || p.w.state.continue_request != 0;
      if (!clear && p.w.state.player && p.w.state.replay && (p.w.state.game_flags & replay_flag::kStageCleared) != 0) {
        clear = {p.w.state.replay->frame, p.w.state.player->score};
      }
    };
    ASSERT_TRUE(p.run_until(back, watch, demo_length(number) + 600));
    EXPECT_FALSE(game_over);
    EXPECT_EQ(clear, made.clear) << "the stage's clear: its frame and score";
  }
  EXPECT_EQ(warnings(log), "");
}

namespace {

// ---- what a demo leaves for the next game ----

bool demo_playing(DemoPlay& p) {
  return p.scene() == kGameScene && p.w.state.player && (p.w.state.game_flags & replay_flag::kDemo) != 0;
}

// A key pressed once the demo's stage has played a second ends it, back to the title.
bool end_the_demo_by_a_key(DemoPlay& p) {
  const auto played = [&] { return p.w.state.replay && p.w.state.replay->frame > 60; };
  if (!p.run_until(played, [&] { p.step(0); }, 600)) return false;
  p.step(keys::kShot);
  return p.run_until([&] { return p.title_menu_up(); }, [&] { p.step(0); }, 600);
}

// The title left idle until it plays demo `number`, each demo before it ended by a key.
bool idle_until_the_demo(DemoPlay& p, std::uint8_t number) {
  for (int shown = 0; shown < 4; ++shown) {
    if (!p.run_until([&] { return demo_playing(p); }, [&] { p.step(0); }, 4000)) return false;
    if (p.w.state.game_flow.demo_index == number) return true;
    if (!end_the_demo_by_a_key(p)) return false;
  }
  return false;
}

// From the title, a game of team `team` on the default difficulty.
bool start_a_game_as(DemoPlay& p, std::uint32_t team) {
  if (!p.choose_on_the_top_menu(0)) return false;
  TitleMenu* m = nullptr;
  if (!p.run_until([&] { return (m = p.title_listening(title_state::kShot)) != nullptr; }, [&] { p.tap(keys::kEnter); }, 600)) {
    return false;
  }
  if (!p.run_until([&] { return m->cursor == team; }, [&] { p.tap(keys::kRight); }, 40)) return false;
  p.step(0);
  p.step(keys::kEnter);
  return p.run_until([&] { return p.scene() == kGameScene && p.w.state.player; }, [&] { p.step(0); }, 600);
}

// The rows the result draws this frame.
std::vector<std::string> result_rows(const DemoPlay& p) {
  std::vector<std::string> out;
  if (!p.w.state.ascii) return out;
  for (const auto& layer : p.w.state.ascii->texts) {
    for (const ScreenText& t : layer) out.push_back(t.text);
  }
  return out;
}

}  // namespace

// A game played after a demo is the team played everywhere: the high score lands in that team's
// table, the result shows that table, and the save list's row names the team. The demos of an
// odd team byte, whose character bit shifted each of these to the neighbouring team: the idle
// title's demo 2 (team 1) ended by a key, its demo 0 (team 3) played to its end, and the start
// option's "demo2".
TEST(DemoFlow, AGameAfterADemoIsFiledUnderTheTeamPlayed) {
  ASSERT_FALSE(demo_test::demo_files().empty());
  static constexpr std::array<const char*, 4> kLabels{"Tv & Or", "Kd & Nv", "Iv & Dv", "Ts & Bm"};
  struct Case {
    const char* name;
    const char* start;  // the `replay` start option, or none: the idle title
    std::uint8_t demo;
    bool by_a_key;
    std::uint32_t team;
  };
  for (const Case c : {Case{"idle demo 2 ended by a key, then team 1", nullptr, 2, true, 1},
                       Case{"idle demo 2 ended by a key, then team 0", nullptr, 2, true, 0},
                       Case{"idle demo 0 played to its end, then team 0", nullptr, 0, false, 0},
                       Case{"demo2 at the start, ended by a key, then team 2", "demo2", 2, true, 2}}) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    if (c.start) options.replay = c.start;
    DemoPlay p(options);
    if (c.start) {
      ASSERT_TRUE(p.run_until([&] { return demo_playing(p); }, [&] { p.step(0); }, 600));
    } else {
      ASSERT_TRUE(idle_until_the_demo(p, c.demo));
    }
    ASSERT_EQ(p.w.state.game_flow.demo_index, c.demo);
    if (c.by_a_key) {
      ASSERT_TRUE(end_the_demo_by_a_key(p));
    } else {
      ASSERT_TRUE(p.run_until([&] { return p.title_menu_up(); }, [&] { p.step(0); }, demo_length(c.demo) + 600));
    }

    ASSERT_TRUE(start_a_game_as(p, c.team));
    ASSERT_EQ(p.w.state.shot_type, c.team);
    ASSERT_EQ(p.w.state.game_flags & (replay_flag::kDemo | replay_flag::kPlayback), 0u);
    p.w.state.player->score = 90'000'000;  // a score that makes its table
    ASSERT_TRUE(p.answer_the_continue_menu(false)) << "frame " << p.frame;
    ASSERT_TRUE(p.run_until([&] { return p.scene() == kResultScene; }, [&] { p.step(0); }, 600));
    ResultScene* s = p.scene_object<ResultScene>();
    ASSERT_EQ(s->state, 9) << "the score did not make its table";
    EXPECT_EQ(s->score_shot, static_cast<std::int32_t>(c.team)) << "the table the result shows";
    ASSERT_TRUE(p.name_the_score());
    const auto* filed = yf::find_new_high_score(std::span<const yf::HighScoreRecord>(p.w.state.score_record.score_data.high_scores));
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(yf::high_score_shot(*filed), c.team) << "the table the score went into";

    // Yes to the replay question, slot 1: its row, being named, names the team.
    ASSERT_TRUE(p.run_until([&] { return s->state == 10; }, [&] { p.tap(keys::kShot); }, 2000));
    ASSERT_TRUE(p.run_until([&] { return s->frames_in_state >= 12; }, [&] { p.step(0); }, 60));
    p.step(0);
    p.step(keys::kShot);
    ASSERT_EQ(s->state, 12);
    p.step(0);
    p.step(keys::kShot);
    ASSERT_EQ(s->state, 13);
    p.step(0);
    std::vector<std::string> rows;
    for (const std::string& t : result_rows(p)) {
      if (t.rfind("No.01", 0) == 0) rows.push_back(t);
    }
    ASSERT_EQ(rows.size(), 1u) << fmt::format("{}", fmt::join(result_rows(p), " | "));
    EXPECT_NE(rows[0].find(kLabels[c.team]), std::string::npos) << rows[0];
  }
}
