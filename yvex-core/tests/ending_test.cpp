/*
 * Plays the ending scene from small script files built in memory and checks what it leaves in the
 * scene state, the score record, the draw list and the log. Each world is built with flags, shot
 * and stage first, because the set-up derives the file name and the clear records from them.
 * install_ending must then succeed before the scene can be reached. After that each call of
 * frame() runs one calc and one draw, so the tests measure script progress in such calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene_kit.hpp"
#include "yvex_core/ending.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/end_writer.hpp"
#include "yvex_out/drawfmt.hpp"

using namespace yvex_core;
namespace tk = yvex_testkit;

namespace {

// The game_flags bit of a cleared run. With it, shot 2 at stage 6 loads end02b.end and writes
// clear marks; with no flags, shot 0 loads end00a.end and counts as a bad ending.
constexpr std::uint32_t kCleared = 1u << 4;

struct EndingWorld : scene_kit::SceneWorld {
  // The files must hold the .end name that follows from flags, shot and stage, or the set-up
  // fails. The defaults lead to end00a.end. Names in `without` go to the base world, which then
  // lacks them.
  explicit EndingWorld(std::vector<std::pair<std::string, tk::Bytes>> files, std::uint32_t flags = 0,
                       std::uint8_t shot = 0, std::uint64_t stage = 6, const std::vector<std::string>& without = {})
      : SceneWorld(std::move(files), without) {
    w.state.game_flags = flags;
    w.state.shot_type = shot;
    w.state.stage_index = stage;
  }
  // Valid only once install_ending has put an EndingScene in the state: for any other scene get_if
  // gives null. The first star opens the variant's pointer, the second the Box.
  EndingScene& e() { return **std::get_if<Box<EndingScene>>(&w.state.scene); }
  // The draw runs even when the calc asks for removal, and the calc's result is what comes back,
  // so a loop can stop on Remove.
  TaskResult frame(std::uint16_t keys = 0) {
    press(keys);
    const TaskResult r = ending_scene_calc(w, 0);
    ending_scene_draw(w, 0);
    return r;
  }
  // The texts of the ending's text jobs, in order.
  std::vector<std::string> lines() const {
    // Bytes are copied unchanged, so a carriage return taken into a line shows up in the
    // comparison. Tests rely on lines of earlier frames staying listed, with the newest at the
    // back.
    std::vector<std::string> out;
    for (const auto& job : w.draw_list.texture_jobs) {
      const auto* text = std::get_if<yvex_out::TextureJob::Text>(&job.job);
      if (text && std::holds_alternative<yvex_out::TextRef::Ending>(text->text.reference.value)) {
        out.emplace_back(text->text.text.begin(), text->text.text.end());
      }
    }
    return out;
  }
};

// The default break is CR LF. The CR matters: it is the byte that an odd line picks up.
std::pair<std::string, tk::Bytes> end_file(std::string name, const std::vector<std::string>& lines,
                                           std::string_view line_break = "\r\n") {
  return {std::move(name), tk::write_end(lines, line_break)};
}

TEST(EndingFile, TeamAndRouteLetter) {
  struct Case {
    std::uint8_t shot;
    bool cleared;
    std::uint64_t stage;
    const char* name;
  };
  // Shots 1, 6, 7 and 13 all give number 01, while 2 gives 02 and 10 gives 03. The letter is a for
  // a run not cleared, whatever its stage; for cleared runs stage 6 gives b, and stages 7 and 16
  // give c.
  const Case cases[] = {{1, true, 7, "end01c.end"},  {6, true, 7, "end01c.end"},  {7, true, 16, "end01c.end"},
                        {2, true, 6, "end02b.end"},  {10, false, 3, "end03a.end"}, {13, true, 6, "end01b.end"}};
  for (const Case& c : cases) EXPECT_EQ(ending_file_name(c.shot, c.cleared, c.stage), c.name) << int(c.shot);
}

TEST(EndingSetup, PresentsTwoWhiteFramesAndLoadsTheFile) {
  EndingWorld e({end_file("end00a.end", {"hello"})});
  // Building the world may already have presented frames, so the test counts from here rather than
  // from zero.
  const std::size_t frames = e.session.draw->frames.size();
  ASSERT_TRUE(e.install_ending().ok());
  ASSERT_EQ(e.session.draw->frames.size(), frames + 2);
  const auto& cmds = e.session.draw->frames.back().commands;
  const bool white = std::any_of(cmds.begin(), cmds.end(), [](const yvex_out::DrawCmd& c) {
    const auto* clear = std::get_if<yvex_out::DrawCmd::Clear>(&c.payload);
    return clear && clear->colour == 0xFFFFFFFFu;
  });
  EXPECT_TRUE(white);
  EXPECT_EQ(e.e().known_file, 1);
  EXPECT_EQ(e.e().ending_number, 0);
  EXPECT_EQ(e.e().line_vms.size(), 15u);
}

TEST(EndingSetup, TheTwoFramesGoAlongTheBlankFramePath) {
  EndingWorld e({end_file("end00a.end", {"hello"})});
  const std::size_t frames = e.session.draw->frames.size();
  ASSERT_TRUE(e.install_ending().ok());
  ASSERT_EQ(e.session.draw->frames.size(), frames + 2);
  // Each frame is handed over whole and closed: nothing of it waits in the list.
  for (std::size_t i = frames; i < frames + 2; ++i) {
    const auto& cmds = e.session.draw->frames[i].commands;
    ASSERT_FALSE(cmds.empty());
    EXPECT_TRUE(std::holds_alternative<yvex_out::DrawCmd::EndFrame>(cmds.back().payload));
  }
  EXPECT_TRUE(e.w.draw_list.commands.empty());

  // The draw log and the frame history count them as frames.
  EndingWorld logged({end_file("end00a.end", {"hello"})});
  // The log and the history have to be in place before install_ending, as the two frames are
  // presented inside it.
  logged.w.draw_log = yvex_out::DrawLog{};
  logged.w.state.score_record.frame_history.emplace();
  ASSERT_TRUE(logged.install_ending().ok());
  EXPECT_EQ(std::get<std::vector<std::string>>(logged.w.draw_log->sink).size(), 2u);
  EXPECT_EQ(logged.w.draw_log->frame, 2u);
  EXPECT_EQ(logged.w.state.score_record.frame_history->entries.size(), 2u);
}

TEST(EndingSetup, MissingFilesFailTheSetUp) {
  EndingWorld none({});
  EXPECT_FALSE(none.install_ending().ok());
  // Here the script file exists and only staff01.anm is taken away, so the failure comes from the
  // staff sprites and not from the .end file.
  EndingWorld no_staff({end_file("end00a.end", {"x"})}, 0, 0, 6, {"staff01.anm"});
  EXPECT_FALSE(no_staff.install_ending().ok());
}

TEST(EndingRecords, BadEndingClearsTheShotsByte) {
  EndingWorld e({end_file("end00a.end", {"x"})}, 0, 0);
  // Starts at a value other than zero so that the reset by the bad ending can be told from a byte
  // nobody touched.
  e.w.state.score_record.score_data.clear_progress[0].closing = 5;
  ASSERT_TRUE(e.install_ending().ok());
  EXPECT_EQ(e.e().skip_allowed, 1);
  EXPECT_EQ(e.w.state.score_record.score_data.clear_progress[0].closing, 0);
  EXPECT_EQ(e.w.state.score_record.score_data.play_stats.flags[18], 1);
  EXPECT_EQ(e.w.state.score_record.score_data.play_stats.flags[19], 0);
}

TEST(EndingRecords, ClearMarksFollowTheContinues) {
  // Shot 2 at difficulty 1 marks entry [1] of rows 2 and 12. second_clear gets its mark in both
  // passes, first_clear only with 0 continues.
  for (std::uint8_t continues : {0, 1}) {
    EndingWorld e({end_file("end02b.end", {"x"})}, kCleared, 2, 6);
    e.w.state.difficulty = 1;
    e.w.state.continues_used = continues;
    ASSERT_TRUE(e.install_ending().ok());
    const auto& a = e.w.state.first_clear;
    const auto& b = e.w.state.second_clear;
    EXPECT_EQ(a[2][1] & 0x8000, continues == 0 ? 0x8000 : 0) << int(continues);
    EXPECT_EQ(a[12][1] & 0x8000, continues == 0 ? 0x8000 : 0) << int(continues);
    EXPECT_EQ(b[2][1] & 0x8000, 0x8000);
    EXPECT_EQ(b[12][1] & 0x8000, 0x8000);
    EXPECT_EQ(e.w.state.score_record.score_data.play_stats.counts[1].clears, 1u);
    EXPECT_EQ(e.w.state.score_record.score_data.play_stats.counts[6].clears, 1u);
    EXPECT_EQ(e.w.state.score_record.score_data.play_stats.flags[19], 1);
    // Both skips stay off even in the pass without continues, where this very run has just written
    // its own first_clear mark.
    EXPECT_EQ(e.e().skip_allowed, 0);
    EXPECT_EQ(e.e().staff_skip_allowed, 0);
  }
}

TEST(EndingRecords, EarlierClearsAllowTheSkips) {
  EndingWorld e({end_file("end01c.end", {"x"})}, kCleared, 1, 7);
  // Has to be set before install_ending, which works out both skip permissions.
  e.w.state.first_clear[1][0] = 0x4000;  // this team cleared route B before without continues
  ASSERT_TRUE(e.install_ending().ok());
  EXPECT_EQ(e.e().skip_allowed, 1);
  EXPECT_EQ(e.e().staff_skip_allowed, 1);
}

TEST(EndingScript, OddLineTakesItsLineEndIntoTheLastPair) {
  // Text is taken two bytes at a time: "ab", then "c" with the CR behind it, which gives "abc\r".
  // The 70 letters are cut at 66, or 33 pairs.
  EndingWorld e({end_file("end00a.end", {"abc", std::string(70, 'y')})});
  ASSERT_TRUE(e.install_ending().ok());
  e.frame();
  for (int i = 0; i < 10; ++i) e.frame();
  const auto lines = e.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("abc\r"));
  EXPECT_EQ(lines[1], std::string(66, 'y'));
}

TEST(EndingScript, NumbersWithBlanksAndCommas) {
  // Blanks and a comma followed by a blank both part the numbers. None of the three commands ends
  // the step, so one frame reads them all, and the wait still stands at its full 10 afterwards.
  EndingWorld e({end_file("end00a.end", {"@s 3 1", "@V 5, 0", "@w 10 20", "a"})});
  ASSERT_TRUE(e.install_ending().ok());
  e.frame();
  EXPECT_EQ(e.e().line_delay, 3);
  EXPECT_EQ(e.e().line_delay_fast, 1);
  EXPECT_EQ(e.e().scroll_speed, 0.0f);
  EXPECT_EQ(e.e().line_wait, 10);
  EXPECT_EQ(e.e().line_wait_min, 20);
}

TEST(EndingScript, SkipRunsNineIterationsOnlyWhenAllowed) {
  for (std::uint8_t allowed : {0, 1}) {
    // Twenty long waits keep the script from reaching its end within nine iterations, so `frames`
    // shows the iterations of a single call.
    EndingWorld e({end_file("end00a.end", std::vector<std::string>(20, "@w 100 0"))});
    ASSERT_TRUE(e.install_ending().ok());
    // Overwritten after the set-up, because a bad ending has already switched the skip on.
    e.e().skip_allowed = allowed;
    e.frame(keys::kSkip);
    EXPECT_EQ(e.e().frames, allowed ? 9 : 1);
  }
}

TEST(EndingScript, PageWaitOfOneClearsThePageNextIteration) {
  EndingWorld e({end_file("end00a.end", {"a", "@r 1 0", "b"})});
  ASSERT_TRUE(e.install_ending().ok());
  // Without a delay after a line, "a" and the '@r' command fall on consecutive frames and the
  // steps below can be counted exactly.
  e.e().line_delay = 0;
  e.frame();  // "a"
  ASSERT_EQ(e.e().next_line, 1u);
  e.frame();  // '@r 1 0'
  EXPECT_EQ(e.e().page_wait, 1);
  e.frame();  // the wait runs out: page cleared, then "b" on the first sprite
  // The page clear puts next_line back to 0 and "b" raises it to 1. Had the page been kept, it
  // would read 2.
  EXPECT_EQ(e.e().next_line, 1u);
  EXPECT_EQ(e.lines().back(), "b\r");  // an odd line keeps its CR
}

TEST(EndingFade, BlackFrameAndFadeSteps) {
  EndingWorld e({end_file("end00a.end", {"@0 0", "@w 50 0", "x"})});
  ASSERT_TRUE(e.install_ending().ok());
  e.frame();
  EXPECT_EQ(e.e().fade_colour, 0xFF000000u);
  e.frame();
  // Below 0x01000000 the alpha byte is zero, so the black cover lasts for exactly one frame. The
  // '@w' after it keeps the script running meanwhile.
  EXPECT_LT(e.e().fade_colour, 0x01000000u);

  EndingWorld f({end_file("end00a.end", {"@2 4", "@w 50 0", "x"})});
  ASSERT_TRUE(f.install_ending().ok());
  for (std::uint32_t step = 0; step < 4; ++step) {
    f.frame();
    // Integer division truncates: over four frames the alpha runs 255, 192, 128, 64, while the
    // colour part stays white.
    EXPECT_EQ(f.e().fade_colour >> 24, 255 - step * 255 / 4) << step;
    EXPECT_EQ(f.e().fade_colour & 0xFFFFFFu, 0xFFFFFFu);
  }
}

TEST(EndingScript, SelfChainingFileEndsAndMissingFilesWarn) {
  tk::LogCapture log;
  EndingWorld e({end_file("end00a.end", {"@Fnothere.end", "@bnothere.jpg", "@Fend00a.end", "@z"})});
  ASSERT_TRUE(e.install_ending().ok());
  TaskResult r = TaskResult::Next;
  // The bound keeps a script that chains to itself for ever from hanging the test; the result
  // checked below shows that the scene ended by itself.
  for (int i = 0; i < 100 && r == TaskResult::Next; ++i) r = e.frame();
  EXPECT_EQ(r, TaskResult::Remove);
  EXPECT_EQ(e.e().ended, 1);
  EXPECT_TRUE(log.contains("ending @F end00a.end: more than"));
  EXPECT_TRUE(log.contains("ending @b nothere.jpg"));
  EXPECT_TRUE(log.contains("ending @F nothere.end"));
}

TEST(EndingScript, CommandOnlyScriptEndsWithinAStep) {
  // None of these commands waits, so nothing in the script itself hands control back between them.
  // The scene still has to finish within the ten frames allowed.
  std::vector<std::string> lines(10000, "@c 1");
  EndingWorld e({end_file("end00a.end", lines)});
  ASSERT_TRUE(e.install_ending().ok());
  TaskResult r = TaskResult::Next;
  for (int i = 0; i < 10 && r == TaskResult::Next; ++i) r = e.frame();
  EXPECT_EQ(r, TaskResult::Remove);
}

TEST(EndingTeardown, RequestOfNineBecomesSix) {
  EndingWorld e({end_file("end00a.end", {"x"})});
  ASSERT_TRUE(e.install_ending().ok());
  e.w.state.scene_request = 9;
  // Called straight after the set-up, with no frame run in between, so the rewritten request and
  // the emptied sprite slot are the work of the teardown alone.
  ending_scene_teardown(e.w, false, 0);
  EXPECT_EQ(e.w.state.scene_request, 6u);
  EXPECT_EQ(anm_slot(e.w.state.anm_manager, 24), nullptr);
}

}  // namespace
