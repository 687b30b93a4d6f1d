// The records and closing screens at their heaviest: score.txt of full score data (60 groups
// of ten records, 222 seen cards; aim: at most 5 ms), one result frame and one music-room frame
// with calc, draw and emission (aim: 100 µs each), one ending step with skip held (nine
// iterations; aim: 50 µs) and opening the save list over 15 thirty-minute replays (aim: 20 ms).
#include <benchmark/benchmark.h>

#include <cstring>

#include <yvex_core/ending.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/musicroom.hpp>
#include <yvex_core/replay.hpp>
#include <yvex_core/result.hpp>
#include <yvex_core/task.hpp>
#include <yvex_testkit/end_writer.hpp>
#include <yvex_testkit/music_writer.hpp>
#include <yvex_testkit/replay_writer.hpp>
#include <yvex_testkit/scene_screens.hpp>
#include <yvex_testkit/world.hpp>
#include "bench_program.hpp"

namespace {

using namespace yvex_core;
namespace yf = yvex_formats;
namespace tk = yvex_testkit;

// Builds 5 × 12 × 10 = 600 records. Within one pair of diff and shot the scores fall by 1000 per
// place, from 200000 at k = 0 to 191000 at k = 9, so the ten are pushed already sorted, highest
// first.
yf::ScoreData full_score_data() {
  yf::ScoreData d = yf::new_score_data();
  for (auto& c : d.spell_cards) {
    // Copies the nine letters without a terminator; the bytes after them stay as new_score_data
    // left them.
    std::memcpy(c.name.data(), "card name", 9);
    c.seen = 1;
    c.game_attempts[12] = 5;
    c.practice_attempts[12] = 3;
  }
  // The name fills its eight bytes with trailing spaces and has no terminating zero, so it has to
  // be handled by its length.
  const std::array<std::uint8_t, 8> name{'B', 'E', 'N', 'C', 'H', ' ', ' ', ' '};
  for (std::uint8_t diff = 0; diff < 5; ++diff) {
    for (std::uint8_t shot = 0; shot < 12; ++shot) {
      for (std::uint32_t k = 0; k < 10; ++k) {
        auto r = yf::new_high_score_chunk();
        yf::fill_high_score_record(r, 200000 - k * 1000, shot, diff, 3, name, "12/16");
        // Marks every third byte of the 222 that start at offset 136: 74 marks, the last at 136 +
        // 219 = 355. The record must therefore be at least 356 bytes long.
        for (std::size_t i = 0; i < 222; i += 3) r[136 + i] = 1;
        d.high_scores.push_back(r);
      }
    }
  }
  return d;
}

void BM_ScoreTxt(benchmark::State& state) {
  const yf::ScoreData data = full_score_data();
  // One build before the timing guards the input: if the data stopped filling the text, the loop
  // would report a fast time for a nearly empty file.
  if (build_score_txt(data, "26/12/16 09:05:07").size() < 100000) {
    state.SkipWithError("score.txt of full data came out short");
    return;
  }
  for (auto _ : state) {
    auto bytes = build_score_txt(data, "26/12/16 09:05:07");
    // SkipWithError marks the run as failed but does not leave a range-for loop, so the rest of
    // the body still runs after it.
    if (bytes.empty()) state.SkipWithError("empty score.txt");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ScoreTxt)->Unit(benchmark::kMillisecond);

// The world a scene benchmark runs in. session must stay declared before w: members are
// initialised in declaration order and w comes from session.boot(). It also makes the session
// outlive the world on destruction.
struct SceneBench {
  tk::TestSession session;
  World w;
  SceneBench() : session(make_session()), w(session.boot()) {
    (void)load_world_anm_slot(w, 0, "text.anm");
  }
  static tk::TestSession make_session() {
    tk::GameFolderOptions o;
    o.data_files = tk::scene_screen_files();
    std::vector<tk::MusicCommentSpec> tracks(32);
    for (auto& t : tracks) t = {"bgm/x.mid", "Title", {"a", "b", "c", "d", "e", "f", "g"}};
    o.data_files.emplace_back("musiccmt.txt", tk::write_music_comments(tracks));
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) lines.push_back(i % 10 == 9 ? "@r 2 0" : "a line of the ending text");
    o.data_files.emplace_back("end00a.end", tk::write_end(lines));
    return tk::test_session(o);
  }
  // Moves the current keys to the previous ones before storing the new ones; the other order would
  // lose the old state. After press(kDown) from rest, kDown is in the held word alone, a new
  // press; a second press(kDown) puts it in both, a key kept down.
  void press(std::uint16_t keys) {
    w.state.input.previous_held_keys = w.state.input.held_keys;
    w.state.input.held_keys = keys;
  }
};

// Puts the scene screens' row into the dispatch table. The callers do this before they register or
// enter a scene, so the row is in place by then.
void scene_row(World& w) { w.dispatch.row(TaskKind::Scene) = tk::scene_screens_row(); }

void BM_ResultFrame(benchmark::State& state) {
  SceneBench b;
  scene_row(b.w);
  b.w.state.scene = Box<ResultScene>(std::make_unique<ResultScene>(new_result_scene(false)));
  b.w.state.scene_kind = SceneKind::Result;
  if (!register_task(b.w, false, 16, 0, TaskKind::Scene).ok()) {
    state.SkipWithError("result set-up failed");
    return;
  }
  // The reference points into the world's scene, so it holds while that scene is not replaced. The
  // get_if result is not null because a ResultScene was stored above.
  auto& s = **std::get_if<Box<ResultScene>>(&b.w.state.scene);
  s.state = 5;  // the high-score table: the page with the most lines
  s.score_shot = 0;
  for (auto _ : state) {
    // Both lists are emptied per frame. Otherwise they would grow with the iteration count, and
    // the check for an empty text list below could pass on an earlier frame's texts.
    b.w.state.screen_texts.clear();
    b.w.draw_list.commands.clear();
    if (result_scene_calc(b.w, 0) != TaskResult::Next) state.SkipWithError("result calc left");
    result_scene_draw(b.w, 0);
    emit_result_scene(b.w, 0, b.w.draw_list);
    if (b.w.state.screen_texts.empty()) state.SkipWithError("no table drawn");
  }
}
BENCHMARK(BM_ResultFrame)->Unit(benchmark::kMicrosecond);

void BM_MusicRoomFrame(benchmark::State& state) {
  SceneBench b;
  scene_row(b.w);
  if (!enter_music_room_scene(b.w, new_music_room_state()).ok()) {
    state.SkipWithError("music room set-up failed");
    return;
  }
  std::uint16_t keys = 0;
  for (auto _ : state) {
    // Alternates kDown and no key, so every second frame carries a new press. Passing kDown in
    // each frame would leave the previous and held words equal from the second frame on.
    keys = keys == 0 ? keys::kDown : 0;
    b.press(keys);
    b.w.state.screen_texts.clear();
    b.w.draw_list.commands.clear();
    b.w.draw_list.texture_jobs.clear();
    if (music_room_scene_calc(b.w, 0) != TaskResult::Next) state.SkipWithError("music room left");
    music_room_scene_draw(b.w, 0);
    emit_music_room_scene(b.w, 0, b.w.draw_list);
  }
}
BENCHMARK(BM_MusicRoomFrame)->Unit(benchmark::kMicrosecond);

void BM_EndingSkipStep(benchmark::State& state) {
  SceneBench b;
  scene_row(b.w);
  b.w.state.scene = Box<EndingScene>(std::make_unique<EndingScene>(new_ending_scene()));
  b.w.state.scene_kind = SceneKind::Ending;
  if (!register_task(b.w, false, 5, 0, TaskKind::Scene).ok()) {
    state.SkipWithError("ending set-up failed");
    return;
  }
  auto& e = **std::get_if<Box<EndingScene>>(&b.w.state.scene);
  // Pressed twice so that skip is in both the previous and the held word: the loop then measures a
  // key kept down, not its first frame.
  b.press(keys::kSkip);
  b.press(keys::kSkip);
  for (auto _ : state) {
    // Starts the script again once it has ended, so that later iterations still have text to step
    // through. The rest of the scene's state carries over.
    if (e.ended != 0) {
      e.read_pos = 0;
      e.ended = 0;
    }
    e.skip_allowed = 1;
    // A step with skip held must advance frames by nine, for example from 100 to 109. The check is
    // left out when the script ended in this step, as it may then stop short of nine.
    const std::int32_t before = e.frames;
    b.w.draw_list.texture_jobs.clear();
    ending_scene_calc(b.w, 0);
    ending_scene_draw(b.w, 0);
    if (e.ended == 0 && e.frames - before != 9) state.SkipWithError("not nine iterations");
  }
}
BENCHMARK(BM_EndingSkipStep)->Unit(benchmark::kMicrosecond);

void BM_OpenSaveList(benchmark::State& state) {
  SceneBench b;
  yf::ReplayRecord rec;
  rec.info = tk::replay_info();
  // Thirty minutes of keys over six stages.
  for (std::size_t i = 0; i < 6; ++i) {
    rec.stages[i] = yf::ReplayStageSlot{};
    // 6 × 18000 = 108000 key words, which make thirty minutes at 60 a second.
    rec.stages[i]->keys.assign(18000, static_cast<std::uint16_t>(i));
  }
  const auto file = tk::replay_file(rec);
  // Slot paths count from 1 while replay_slots counts from 0: the file of slot 15 shows up as
  // replay_slots[14], which the check below looks at.
  for (std::uint64_t n = 1; n <= 15; ++n) b.session.host->files[replay_slot_path(n)] = file;
  ResultScene s = new_result_scene(true);
  // This scene is neither stored in the world nor registered as a task, so its vms are given their
  // full count here, before the list is opened.
  s.vms.assign(kResultItemCount, AnmVm{});
  open_replay_save_list(s, b.w);
  if (s.replay_slots.size() != 15 || s.replay_slots[14].loaded != 1) {
    state.SkipWithError("the slot files did not load");
    return;
  }
  for (auto _ : state) {
    // Drops the entries of the previous pass, so the check on slot 1 sees what this opening
    // loaded.
    s.replay_slots.clear();
    open_replay_save_list(s, b.w);
    if (s.replay_slots[0].loaded != 1) state.SkipWithError("slot 1 did not load");
  }
}
BENCHMARK(BM_OpenSaveList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
