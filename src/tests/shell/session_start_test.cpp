/*
 * Drives the start of a session as a pollable task, from configuration and game folder to a ready
 * session or a failure with its message. Most tests hand in a headless Gfx and a renderer factory
 * that fails, so no window is needed. They poll by hand where the intermediate states matter and
 * use run_start_task where only the outcome does. The parsing of the draw log setting and the
 * building of music titles are tested directly.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>

#include "yvex/fatal.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/music_writer.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex;

namespace {

PortConfig defaults() {
  PortConfig c = new_config();
  apply_defaults(c);
  return c;
}

// The error text is fixed so that a test can recognise it when it comes back as the message of a
// StartFailed.
GfxFactory no_renderer() {
  return [](yvex_render::WindowHandle, bool) -> Result<std::unique_ptr<yvex_render::Gfx>, Error> {
    return err(Error("no window here"));
  };
}

// The text is split at its last comma, and only if a valid range follows: "a,b.txt,5-x" loses
// "5-x" but keeps "a,b.txt" as the path. Numbers may carry signs, so "+5--3" gives 5 and -3. A
// number too large to represent drops the range instead of being clamped. The last field is 2
// without a range, 1 for a range marked "d" and 0 for a plain one.
TEST(SessionStart, DrawLogTexts) {
  struct Case {
    const char* text;
    DrawLogTarget target;
  } cases[] = {
      {"frames.txt", {"frames.txt", 0, 0, 2}},
      {"out/log.txt,d100-200", {"out/log.txt", 100, 200, 1}},
      {"out/log.txt,100-200", {"out/log.txt", 100, 200, 0}},
      {"a,b.txt,5-x", {"a,b.txt", 0, 0, 2}},
      {"f,+5--3", {"f", 5, -3, 0}},
      {"f,-", {"f", 0, 0, 2}},
      {"f,99999999999999999999-1", {"f", 0, 0, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_drawlog_text(c.text), c.target) << c.text;
}

TEST(SessionStart, DrawLogRefusalsLeaveNoLog) {
  yvex_testkit::LogCapture log("error");
  EXPECT_FALSE(open_draw_log("trace.xz"));
  EXPECT_TRUE(log.contains("YVEX_DRAWLOG=trace.xz: the game writes plain text"));
  EXPECT_FALSE(open_draw_log("/nonexistent-folder/x.txt,1-2"));
  EXPECT_TRUE(log.contains("YVEX_DRAWLOG=/nonexistent-folder/x.txt: "));
}

// A stem is the path without folder and extension, and titles are trimmed. Pack keys count from
// zero, so "music/1/title" replaces the second title and leaves the first as written.
TEST(SessionStart, MusicTitles) {
  const auto text = yvex_testkit::write_music_comments(
      {{"bgm/th_01.mid", "  Title one ", {}}, {"th_02.wav", "Second", {}}, {"noext", "Third", {}}});
  yvex_out::MountedPack pack;
  pack.texts.insert_or_assign("music/1/title", "Translated");
  const auto titles = build_music_titles(text, &pack);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0], (MusicTitle{"th_01", "Title one"}));
  EXPECT_EQ(titles[1], (MusicTitle{"th_02", "Translated"}));
  EXPECT_EQ(titles[2].stem, "noext");
  EXPECT_TRUE(build_music_titles({}, nullptr).empty());
}

TEST(SessionStart, BootsASessionYieldingOnTheWay) {
  auto session = yvex_testkit::test_session();
  PortConfig config = defaults();
  config.turbo = 2;
  yvex_testkit::TempDir dir("session-stats");
  config.save_dir = dir.path();
  auto task = session_start(config, session.folder, yvex_testkit::headless_gfx(), nullptr, true, {}, no_renderer());
  // Starts at 1 to include the poll that ends the loop, so a count of 4 means three polls came
  // back empty.
  int polls = 1;
  std::optional<StartOutcome> out;
  while (!(out = task->poll())) ++polls;
  EXPECT_GE(polls, 4);  // three yields before the boot
  ASSERT_TRUE(std::holds_alternative<SessionReady>(*out));
  auto& s = *std::get<SessionReady>(*out).session;
  EXPECT_EQ(s.pacer.turbo, 2u);
  EXPECT_TRUE(s.now_playing_slot);
  ASSERT_TRUE(s.stats);
  EXPECT_EQ(s.stats->path, dir.path() / "stats.jsonl");
  EXPECT_NE(yvex_out::sink_as<yvex_render::Gfx>(*s.world.draw_sink), nullptr);
  EXPECT_THROW((void)task->poll(), yvex::Panic);  // a finished task polled again
}

TEST(SessionStart, AToolRunWithoutNowPlayingHasNoWrapperAndNoStatistics) {
  auto session = yvex_testkit::test_session();
  PortConfig config = defaults();
  config.shot = 10;
  yvex_testkit::TempDir dir("tool-run");
  // With a save folder present, the missing statistics must come from the tool run and not from
  // having nowhere to write.
  config.save_dir = dir.path();
  auto task = session_start(config, session.folder, yvex_testkit::headless_gfx(), nullptr, true, {}, no_renderer());
  auto out = run_start_task(*task);
  auto& s = *std::get<SessionReady>(out).session;
  EXPECT_FALSE(s.now_playing_slot);
  EXPECT_FALSE(s.stats);
  EXPECT_TRUE(s.music_titles.empty());
}

TEST(SessionStart, CheatsTurnSavingOff) {
  auto session = yvex_testkit::test_session();
  PortConfig config = defaults();
  config.invuln = true;
  yvex_testkit::LogCapture log("off");  // the switch does not depend on the log level
  auto out = run_start_task(*session_start(config, session.folder, yvex_testkit::headless_gfx(), nullptr, true, {},
                                           no_renderer()));
  EXPECT_FALSE(std::get<SessionReady>(out).session->world.state.saves_enabled);
}

// Holds the font thread still until the test lets it go. The mutex guards open, which the waiting
// thread reads in its predicate.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<bool> ran{false};
};

TEST(SessionStart, AFailedBootDoesNotWaitForTheFontThread) {
  yvex_testkit::LogCapture log("error");
  // Shared with the thread's closure, because the detached thread may still be using the gate
  // after the test body has returned.
  auto gate = std::make_shared<Gate>();
  SessionSeams seams;
  seams.preload_font = [gate](std::optional<std::string>) {
    std::unique_lock l(gate->m);
    // The predicate covers spurious wake-ups and a gate that was opened before the wait began.
    gate->cv.wait(l, [&] { return gate->open; });
    gate->ran = true;
  };
  auto folder = std::make_shared<yvex_testkit::MemoryFolder>();  // no game data
  auto out = run_start_task(*session_start(defaults(), folder, yvex_testkit::headless_gfx(), nullptr, true, seams,
                                           no_renderer()));
  ASSERT_TRUE(std::holds_alternative<StartFailed>(out));
  EXPECT_FALSE(std::get<StartFailed>(out).gfx);
  EXPECT_FALSE(std::get<StartFailed>(out).message.empty());
  EXPECT_TRUE(log.contains("startup failed: "));
  {
    // Getting this far is the proof: a start that joined the font thread would hang above, as the
    // gate is still shut. Changing open under the lock keeps the waiter from missing the
    // notification between its check and its sleep.
    std::lock_guard l(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
}

TEST(SessionStart, DroppedInAnyStateReleasesWhatItHolds) {
  auto session = yvex_testkit::test_session();
  // Zero polls drops a task that never ran; the higher counts drop it further along or after it
  // has finished.
  for (int polls = 0; polls < 6; ++polls) {
    auto task = session_start(defaults(), session.folder, yvex_testkit::headless_gfx(), nullptr, true, {}, no_renderer());
    for (int i = 0; i < polls; ++i) {
      // A finished task must not be polled again, since that panics.
      if (task->poll()) break;
    }
    task.reset();  // must not end the process (the font thread is detached) nor leak
  }
}

TEST(SessionStart, RendererStartFailsWithoutRenderer) {
  yvex_testkit::LogCapture log("error");
  auto out = run_start_task(*renderer_start(nullptr, true, no_renderer()));
  ASSERT_TRUE(std::holds_alternative<StartFailed>(out));
  EXPECT_EQ(std::get<StartFailed>(out).message, "no window here");
  EXPECT_FALSE(std::get<StartFailed>(out).gfx);
}

}  // namespace
