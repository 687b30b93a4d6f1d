// A game closed headless from boot: the synthetic Extra stage played with the corpus's keys,
// then keys chosen by what each screen shows, through the result, the replay save, the title
// and the records; a cleared game through its ending and staff roll into the result; and a
// continued game that files its continue and cannot be saved as a replay.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "yvex_core/emit.hpp"
#include "yvex_core/ending.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/result.hpp"
#include "yvex_core/supervisor.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/end_writer.hpp"
#include "yvex_testkit/fidelity.hpp"
#include "yvex_testkit/frame_loop.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex_core;
namespace tk = yvex_testkit;
namespace yf = yvex_formats;

namespace {

constexpr std::int32_t kTitleScene = 1, kGameScene = 2, kRecordsScene = 5, kResultScene = 6, kEndingScene = 9;

struct ClosingRun {
  tk::TestSession session;
  World w;
  std::vector<std::uint16_t> game_keys;
  std::uint16_t last = 0;
  std::uint64_t frame = 0;

  ClosingRun(std::int32_t rank, std::vector<std::pair<std::string, tk::Bytes>> extra = {})
      : session(make_session(std::move(extra))), w(session.boot(options(rank))) {
    const tk::FidelityScenario extra_stage = tk::fidelity_scenarios().at(2);
    game_keys = parse_input_script(extra_stage.input).value_or(std::vector<std::uint16_t>{});
  }
  static tk::TestSession make_session(std::vector<std::pair<std::string, tk::Bytes>> extra) {
    tk::GameFolderOptions o = tk::synthetic_game_options(tk::fidelity_scenarios().at(2).game);
    for (auto& f : extra) o.data_files.push_back(std::move(f));
    return tk::test_session(o);
  }
  static SessionOptions options(std::int32_t rank) {
    SessionOptions o = tk::fidelity_scenarios().at(2).options;
    o.rank = rank;
    return o;
  }

  std::int32_t scene() const { return w.state.current_scene; }
  template <class T>
  T* scene_object() {
    auto* box = std::get_if<Box<T>>(&w.state.scene);
    return box != nullptr && *box ? &**box : nullptr;
  }

  // One frame with these keys, as the program runs it.
  void step(std::uint16_t keys) {
    tk::program_frame(session, w, keys);
    last = keys;
    ++frame;
  }
  // A key pressed every other frame, so that each press is a new one.
  void tap(std::uint16_t keys) { step(last != 0 ? 0 : keys); }

  // Runs frames with keys from `keys` until `done`; false when `limit` frames pass first.
  bool run_until(const std::function<bool()>& done, const std::function<void()>& one_frame, std::uint64_t limit) {
    return yvex_testkit::run_frames_until(done, one_frame, limit);
  }

  // The stage with the corpus's keys (shot taps after them) until the game has left.
  bool play_the_game() {
    return run_until([&] { return frame > 10 && scene() != kGameScene && w.state.scene_request != kGameScene; },
                     [&] {
                       if (frame < game_keys.size()) {
                         step(game_keys[frame]);
                       } else {
                         tap(keys::kShot);
                       }
                     },
                     6000);
  }

  // The name grid: `typed` characters from where the cursor stands, then the end key.
  void name_grid_frame(ResultScene& s, std::int32_t typed) {
    if (s.name_length < typed && s.grid_cursor != 95) return tap(keys::kShot);
    if (s.name_length < typed) return tap(keys::kDown);  // off the end key, onto a character
    if (s.grid_cursor == 95) return tap(keys::kShot);
    // Along the row to its last column, then up from there onto the end key.
    return tap(s.grid_cursor % 16 != 15 ? keys::kLeft : keys::kUp);
  }
};

TEST(ClosingFlow, AGameEndsThroughTheResultReplaySaveTitleAndRecords) {
  ClosingRun run(4);
  ASSERT_TRUE(run.play_the_game());
  ASSERT_EQ(run.scene(), kResultScene);
  ResultScene* s = run.scene_object<ResultScene>();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->after_game, 1);

  // The high score takes a typed name.
  ASSERT_TRUE(run.run_until([&] { return s->state != 9; }, [&] { run.name_grid_frame(*s, 2); }, 600));
  const auto* filed = yf::find_new_high_score(run.w.state.score_record.score_data.high_scores);
  ASSERT_NE(filed, nullptr) << "the game's score did not make its table";
  const std::string typed = yf::high_score_name(*filed);
  // The grid opens on the end key (the score file was saved this session): down lands on 'P'.
  EXPECT_EQ(typed.substr(0, 2), "PP");
  const auto& last_name = run.w.state.score_record.score_data.last_name;
  EXPECT_EQ(std::string(last_name.begin(), last_name.end()), typed.substr(0, 8));
  ASSERT_EQ(s->state, 15);

  // The final page, the question (yes), slot 1, a name, and the file.
  ASSERT_TRUE(run.run_until([&] { return s->state == 12; }, [&] { run.tap(keys::kShot); }, 600));
  EXPECT_EQ(s->cursor, 0);
  ASSERT_TRUE(run.run_until([&] { return s->state == 13; }, [&] { run.tap(keys::kShot); }, 200));
  EXPECT_EQ(s->slot_cursor, 0);
  ASSERT_TRUE(run.run_until([&] { return s->state == 2; }, [&] { run.name_grid_frame(*s, 1); }, 600));
  ASSERT_EQ(run.session.host->files.count("replay/yvx_01.rpy"), 1u);
  const auto& version = *run.w.state.score_record.version_text;
  const auto saved = yf::read_replay(run.session.host->files.at("replay/yvx_01.rpy"),
                                     std::string_view(reinterpret_cast<const char*>(version.data()), version.size()));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(yf::replay_info_name(saved.value().info), std::string(last_name.begin(), last_name.end()));

  // The title, its records entry, and the score.txt key on the records' top menu.
  ASSERT_TRUE(run.run_until([&] { return run.scene() == kTitleScene && run.scene_object<TitleMenu>() != nullptr; },
                            [&] { run.step(0); }, 200));
  EXPECT_EQ(run.session.host->files.count("score.dat"), 1u);  // the result's teardown saved it
  ASSERT_TRUE(run.run_until([&] { return run.scene() == kRecordsScene; },
                            [&] {
                              TitleMenu* t = run.scene_object<TitleMenu>();
                              const bool ready = t != nullptr && t->state == title_state::kTop && t->frames_in_state > 9;
                              if (!ready) return run.step(0);
                              run.tap(t->cursor == 5 ? keys::kShot : keys::kDown);
                            },
                            600));
  ResultScene* records = run.scene_object<ResultScene>();
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->after_game, 0);
  ASSERT_TRUE(run.run_until([&] { return records->menu_armed != 0; }, [&] { run.step(0); }, 100));
  EXPECT_EQ(run.session.host->files.count("score.txt"), 0u);
  run.step(0x2000);
  ASSERT_EQ(run.session.host->files.count("score.txt"), 1u);
  const auto& txt = run.session.host->files.at("score.txt");
  const std::string text(txt.begin(), txt.end());
  EXPECT_NE(text.find("Version: 0.01\r\n"), std::string::npos);
  EXPECT_NE(text.find(typed.substr(0, 2)), std::string::npos);
  EXPECT_NE(text.find("Extra"), std::string::npos);
}

TEST(ClosingFlow, AClearedGameGoesThroughItsEndingAndStaffRollIntoTheResult) {
  // The Extra stage's files stand for a final stage: cleared below Extreme it leads to the
  // ending, shot type 2 to "end02b.end", which chains the staff roll.
  ClosingRun run(1, {{"end02b.end", tk::write_end({"@s 2 0", "the end", "@w 4 0", "@Fstaff00b.end"})},
                     {"staff00b.end", tk::write_end({"first line (skipped)", "staff", "@w 4 0", "@z"})}});
  ASSERT_TRUE(run.play_the_game());
  ASSERT_EQ(run.scene(), kEndingScene);
  EndingScene* e = run.scene_object<EndingScene>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ending_number, 7);  // end02b.end
  EXPECT_NE(run.w.state.second_clear[2][1] & 0x8000, 0);
  ASSERT_TRUE(run.run_until([&] { return e->ending_number == 13; }, [&] { run.step(0); }, 200));  // staff00b.end
  ASSERT_TRUE(run.run_until([&] { return run.scene() == kResultScene; }, [&] { run.step(0); }, 200));
  ResultScene* s = run.scene_object<ResultScene>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->after_game, 1);
  // The high-score entry of the cleared game (or its final page when the score made no place).
  EXPECT_TRUE(s->state == 9 || s->state == 15) << s->state;
}

// A game over part-way through the stage, taken as a continue, then cleared: the ending marks
// the clear only in the table of any clear, the high score files the continue, the final page
// shows it, and the replay cannot be saved.
TEST(ClosingFlow, AContinuedGameFilesItsContinueAndLeavesNoReplay) {
  ClosingRun run(1, {{"end02b.end", tk::write_end({"@s 2 0", "the end", "@w 4 0", "@Fstaff00b.end"})},
                     {"staff00b.end", tk::write_end({"first line (skipped)", "staff", "@w 4 0", "@z"})}});
  constexpr std::uint64_t kGameOverAt = 200;
  std::uint64_t menu_frames = 0;
  bool continued = false;
  ASSERT_TRUE(run.run_until(
      [&] { return run.frame > 10 && run.scene() != kGameScene && run.w.state.scene_request != kGameScene; },
      [&] {
        Player* p = run.w.state.player.get();
        if (run.w.state.continue_request != 0) {
          // Up picks "continue" once the menu takes keys; the taps after it confirm.
          ++menu_frames;
          if (menu_frames == 40) return run.step(keys::kUp);
          return run.step(menu_frames > 40 && menu_frames % 10 == 0 ? keys::kShot : 0);
        }
        if (p != nullptr && !continued && p->continues == 1) {
          continued = true;
          EXPECT_EQ(run.w.state.continues_used, 1);
          p->invulnerable_cheat = 1;  // no second game over
        }
        if (run.frame == kGameOverAt && p != nullptr) p->game_over = 1;  // as the last life's loss asks
        const std::uint64_t k = run.frame - (run.frame > kGameOverAt ? menu_frames : 0);
        run.step(k < run.game_keys.size() ? run.game_keys[k] : (run.last != 0 ? 0 : keys::kShot));
      },
      8000));
  ASSERT_TRUE(continued) << "the continue menu did not continue the game";
  ASSERT_EQ(run.scene(), kEndingScene);
  EXPECT_EQ(run.w.state.continues_used, 1);
  // A continued clear is no clear without continues: only the table of any clear has it.
  EXPECT_EQ(run.w.state.first_clear[2][1] & 0x8000, 0);
  EXPECT_EQ(run.w.state.first_clear[12][1] & 0x8000, 0);
  EXPECT_NE(run.w.state.second_clear[2][1] & 0x8000, 0);
  EXPECT_NE(run.w.state.second_clear[12][1] & 0x8000, 0);
  ASSERT_TRUE(run.run_until([&] { return run.scene() == kResultScene; }, [&] { run.step(0); }, 400));
  ResultScene* s = run.scene_object<ResultScene>();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->state, 9) << "the game's score did not make its table";

  ASSERT_TRUE(run.run_until([&] { return s->state != 9; }, [&] { run.name_grid_frame(*s, 2); }, 600));
  const auto* filed = yf::find_new_high_score(run.w.state.score_record.score_data.high_scores);
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ((*filed)[38], 1);
  ASSERT_EQ(s->state, 15);

  // The final page: the continue digit after the score and the continue row.
  run.w.state.screen_texts.clear();
  result_scene_draw(run.w, 0);
  const Vec3f at = s->vms.at(71).pos;
  auto shown_at = [&](float x, const std::string& text) {
    for (const ScreenText& t : run.w.state.screen_texts) {
      if (t.x == x && t.text == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(shown_at(at.x + 327, "1"));
  EXPECT_TRUE(shown_at(at.x + 223, "        1"));

  // On through the question's frame: the not-saveable page, never the slot list.
  ASSERT_EQ(run.w.state.run_config[37], 0);  // not the slow mode's refusal
  std::vector<std::int32_t> states;
  ASSERT_TRUE(run.run_until([&] { return run.scene() != kResultScene; },
                            [&] {
                              if (states.empty() || states.back() != s->state) states.push_back(s->state);
                              run.tap(keys::kShot);
                            },
                            600));
  // 16 is the final page going out.
  EXPECT_EQ(states, (std::vector<std::int32_t>{15, 16, 10, 11, 2})) << fmt::format("{}", fmt::join(states, " "));
  for (const auto& [name, bytes] : run.session.host->files) {
    EXPECT_NE(name.rfind("replay/", 0), 0u) << name;
  }
}

}  // namespace
