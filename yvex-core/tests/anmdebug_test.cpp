/*
 * Tests the sprite viewer, which parses a text of file, script list and options, starts one sprite
 * per listed script and registers its tasks in the world. The tests build it on a synthetic file,
 * then read its state directly or drive it through run_task_list and calc_task. The emission tests
 * compare the commands left in the world's draw list.
 */
#include <gtest/gtest.h>

#include "anm_fixture.hpp"
#include "yvex_core/anmdebug.hpp"
#include "yvex_core/emit.hpp"

namespace {

using namespace anm_fixture;
using yvex_testkit::ai;

// Gives each test a world with a file of six scripts, but builds no viewer; viewer() may be used
// only after new_anm_debug_viewer has succeeded.
struct Viewer : ::testing::Test {
  World w;
  void SetUp() override {
    std::vector<std::vector<std::uint8_t>> scripts;
    // Each script stores its own number in user_word, which shows later which script a sprite
    // runs. Alpha turns to 7 at time 1, so a sprite that still has 255 has run a single frame.
    for (int i = 0; i < 6; ++i) scripts.push_back(AnmAsm().op(3, {ai(0)}).op(25, {ai(i)}).at(1).op(8, {ai(7)}).op(20).code());
    w.content.game_data = yvex_testkit::game_data_of(
        {{"view.anm", yvex_testkit::anm_file(32, 32, {255, 255, 255, 255}, {{0, 0, 32, 32}}, scripts)}});
    w.draw_list = yvex_out::new_draw_list();
  }
  const AnmDebugViewer& viewer() { return *w.state.anm_debug; }
};

// The sprites follow the order of the text, not that of the file: "3-5,1" gives 3, 4, 5, 1.
TEST_F(Viewer, RangesStartOneSpritePerScriptInOrder) {
  ASSERT_TRUE(new_anm_debug_viewer(w, "view.anm:3-5,1").ok());
  std::vector<std::uint16_t> words;
  for (const AnmVm& vm : viewer().vms) words.push_back(vm.user_word);
  EXPECT_EQ(words, (std::vector<std::uint16_t>{3, 4, 5, 1}));
  EXPECT_EQ(vm_alpha(viewer().vms[0]), 255);  // the first frame ran once only
  EXPECT_EQ(w.state.calc_tasks.size(), 1u);
  EXPECT_EQ(w.state.draw_tasks[0].priority, 3);
}

TEST_F(Viewer, ScriptListsAndTheirErrors) {
  struct Case {
    const char* text;
    std::size_t vms;
    const char* error;
  };
  // A reversed range such as 5-3 asks for no sprites, a leading plus sign is accepted, and script
  // 9 counts as a sprite although the file has six scripts. The range up to the largest 64-bit
  // number has to be refused by the limit of 4096.
  for (const Case& c : {Case{"view.anm", 1, ""}, Case{"view.anm:5-3", 0, ""}, Case{"view.anm:+2,9", 2, ""},
                        Case{"view.anm:1-", 0, "cannot parse integer from empty string"},
                        Case{"view.anm:x", 0, "invalid digit found in string"},
                        Case{"view.anm:99999999999999999999", 0, "number too large to fit in target type"},
                        Case{"view.anm:0-18446744073709551615", 0, "more than 4096 sprites"},
                        Case{"", 0, "YVEX_ANM: file"}, Case{"none.anm", 0, "not in archive"}}) {
    // A fresh world for each case keeps the viewer and the tasks of the case before out of the
    // result.
    World v;
    v.content.game_data = w.content.game_data;
    auto r = new_anm_debug_viewer(v, c.text);
    if (*c.error) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_NE(r.error().chain().find(c.error), std::string::npos) << r.error().chain();
    } else {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().chain();
      EXPECT_EQ(v.state.anm_debug->vms.size(), c.vms) << c.text;
    }
  }
  World v;
  v.content.game_data = w.content.game_data;
  ASSERT_TRUE(new_anm_debug_viewer(v, "view.anm:9").ok());
  EXPECT_FALSE(v.state.anm_debug->vms[0].script);  // beyond the file: a blank sprite
}

TEST_F(Viewer, PositionsAndInterruptsComeFromTheSessionOptions) {
  w.session_options.anm_pos = {100, 200, 32};
  w.session_options.anm_int = {AnmDebugInterrupt{1, 2}};
  w.session_options.anm_mode = 1;
  ASSERT_TRUE(new_anm_debug_viewer(w, "view.anm:0-2:pf").ok());
  // The third number of anm_pos is the distance between sprites: the sprite at index 2 stands at
  // 100 + 2 × 32 = 164.
  EXPECT_EQ(viewer().vms[2].pos, (Vec3f{164, 200, 0}));
  EXPECT_EQ(viewer().pf, 1);
  EXPECT_EQ(viewer().draw_mode, 1);
  w.state.anm_debug->vms[0].angular_speed.z = 0;  // run once through the dispatcher
  EXPECT_EQ(calc_task(w, TaskKind::AnmDebug, 0), TaskResult::Next);
  EXPECT_EQ(viewer().frame, 1u);
  EXPECT_EQ(viewer().vms[1].pending_interrupt, 0);  // taken by the run
  // Without the interrupt this run would have gone on to op 20 and set the wait flag.
  EXPECT_FALSE(viewer().vms[1].flags & anm_flag::kWaitInterrupt);
}

TEST_F(Viewer, EmissionFillsTheViewportAndLeavesTheFullScreen) {
  w.session_options.anm_pos = {100, 100};
  ASSERT_TRUE(new_anm_debug_viewer(w, "view.anm:0:pf").ok());
  // No calc pass is needed first, because building the viewer has already run the first frame of
  // each sprite.
  run_task_list(w, true);
  const auto& cmds = w.draw_list.commands;
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].payload, (yvex_out::DrawCmd::Payload{yvex_out::DrawCmd::Viewport{32, 16, 384, 448}}));
  EXPECT_EQ(cmds[1].payload, (yvex_out::DrawCmd::Payload{yvex_out::DrawCmd::FillViewport{0xFF402020}}));
  EXPECT_EQ(cmds[2].tag(), 7u);
  EXPECT_EQ(cmds[3].payload, (yvex_out::DrawCmd::Payload{yvex_out::DrawCmd::Viewport{0, 0, 640, 480}}));
  EXPECT_EQ(w.draw_list.last_viewport, (std::array<float, 4>{0, 0, 640, 480}));
}

TEST_F(Viewer, WithTheEmitFlagClearTheDrawListStaysUntouched) {
  ASSERT_TRUE(new_anm_debug_viewer(w, "view.anm:0").ok());
  w.emit = false;
  // Counted after the viewer is built, since loading the file queues texture jobs of its own.
  const auto jobs = w.draw_list.texture_jobs.size();
  // The draw callback still runs; run_callback leaves out only the emission.
  run_task_list(w, true);
  EXPECT_TRUE(w.draw_list.commands.empty());
  EXPECT_EQ(w.draw_list.texture_jobs.size(), jobs);
}

// The fixture has built no viewer here, and calc_task goes straight to the row, whose callback
// throws instead of answering Next.
TEST_F(Viewer, AMissingViewerIsFatal) {
  EXPECT_THROW(calc_task(w, TaskKind::AnmDebug, 0), yvex::Panic);
}

}  // namespace
