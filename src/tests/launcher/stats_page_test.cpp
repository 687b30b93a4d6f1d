/*
 * Draws the statistics tab headless in a Dear ImGui context and checks the view it loads, the
 * focus targets it registers, the height it takes and the texts of its cells. StatsPageRig owns
 * the launcher state and keeps one frame open between calls; each frame() draws the tab once and
 * opens the next frame. Input is simulated by setting pending_target and pending_step before a
 * frame: step 0 activates the target, another value moves its choice. The loaded view is cached in
 * the state, so changed files show up only after a refresh. The last two tests call the text
 * helpers directly and need no rig.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <fmt/format.h>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/launcher/scoreview.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace yvex {
namespace {

namespace tk = yvex_testkit;

// A launcher state whose save folder is `save` (none: no save folder), inside one open frame.
struct StatsPageRig {
  std::unique_ptr<LauncherState> s;
  // The save folder has to be in the store before the first frame draws, because that is when the
  // tab loads its view.
  explicit StatsPageRig(std::optional<std::filesystem::path> save) {
    PortConfig config = new_config();
    // Drops whatever folder the default config carries, so a rig without an argument really has no
    // save folder.
    config.dirs.save_dir.reset();
    s = launcher_start_state(config);
    if (save) set_current_value(find_slot(s->store, "save_dir"), SettingValue::of_text(SettingValue::Tag::Path, save->string()));
    s->gui.context = new_launcher_context(s->store, false);
    apply_theme(*s->gui.context, 32, false);
    // GetIO works on the current context, so this must come before the display size and time step
    // are set, and both are needed before NewFrame.
    ImGui::SetCurrentContext(s->gui.context.get());
    ImGui::GetIO().DisplaySize = ImVec2(1000, 700);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    set_pixels_per_point(1);
    begin();
  }
  // Position and size apply to the next Begin only, so they are set again for each frame.
  void begin() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("##stats page", nullptr, ImGuiWindowFlags_NoDecoration);
  }
  // The frame is ended without rendering, since the tests look at state and layout and not at draw
  // data.
  void end() {
    ImGui::End();
    ImGui::EndFrame();
  }
  // One frame of the tab; the height it took.
  float frame() {
    // The tab adds its targets to this list, so without clearing it the targets of earlier frames
    // would remain.
    s->targets.clear();
    // The region starts at y = 0, which makes its y after drawing equal to the height used.
    LayoutRegion r{ImGui::GetWindowDrawList(), 20, 980, 0};
    stats_tab(*s, r, 20, 960, UiLanguage::English);
    const float h = r.y;
    end();
    begin();
    return h;
  }
  // A frame is still open at this point and is closed while its context is current. The context is
  // then unset before the state that owns it is destroyed with the members.
  ~StatsPageRig() {
    end();
    ImGui::SetCurrentContext(nullptr);
  }
};

TEST(StatsPage, WithoutASaveFolderShowsTheEmptyViewAndTheHeading) {
  StatsPageRig rig(std::nullopt);
  const float h = rig.frame();
  ASSERT_TRUE(rig.s->stats_view);
  EXPECT_EQ(rig.s->stats_view->run_count, 0u);
  EXPECT_EQ(play_time_text(rig.s->stats_view->total_frames), "0:00:00");
  EXPECT_EQ(std::get<std::string>(rig.s->stats_view->score), "");
  // Refresh alone is a target: nothing below the score.dat heading.
  ASSERT_EQ(rig.s->targets.size(), 1u);
  EXPECT_EQ(rig.s->targets[0], (FocusTarget{FocusTarget::Kind::Action, "rp_refresh", 0}));
  // The play-time band, the two notes and the heading.
  EXPECT_GT(h, 47 + 34);
  // 47 is the play-time band and 34 the heading; the two notes have to fit in the remaining 120,
  // which leaves no room for tables.
  EXPECT_LT(h, 47 + 34 + 120);
}

// A save folder without a score file (a new install) or with a damaged one shows the score
// file's error note under its heading, the file's path in it, and nothing of the score part below.
TEST(StatsPage, AnAbsentOrDamagedScoreFileShowsItsErrorNoteAndNothingBelow) {
  const FocusTarget shot{FocusTarget::Kind::Choice, "st_shot", 0};
  tk::TempDir save("stats-page-new");
  // The case without a file must run first, since the damaged file stays in the shared folder.
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "no file");
    if (damaged) tk::write_bytes(save.path() / "score.dat", std::vector<std::uint8_t>(40, 3));
    StatsPageRig rig(save.path());
    const float h = rig.frame();
    ASSERT_TRUE(rig.s->stats_view);
    const auto* error = std::get_if<std::string>(&rig.s->stats_view->score);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->starts_with((save.path() / "score.dat").string() + ": ")) << *error;
    EXPECT_EQ(std::find(rig.s->targets.begin(), rig.s->targets.end(), shot), rig.s->targets.end());
    // The same view with the empty error (the no-save-folder form) draws nothing under the heading.
    StatsView empty = *rig.s->stats_view;
    // The view is shared as const, so a copy is changed and swapped in. The next frame draws it as
    // it is and does not load again.
    empty.score = std::string();
    rig.s->stats_view = std::make_shared<const StatsView>(std::move(empty));
    // The first frame has to be taller by more than 14, the room the error note takes up.
    EXPECT_GT(h, rig.frame() + 14);
  }
}

TEST(StatsPage, RefreshReloadsAndTheSelectorsDriveTheHistory) {
  tk::TempDir save("stats-page");
  yvex_formats::ScoreData data = yvex_formats::new_score_data();
  data.spell_cards[0].seen = 1;
  data.spell_cards[0].game_attempts[12] = 2;
  data.spell_cards[0].game_attempts[4] = 2;
  data.spell_cards[0].game_captures[4] = 1;
  tk::write_bytes(save.path() / "score.dat", tk::score_file(data));
  StatsPageRig rig(save.path());
  rig.frame();
  EXPECT_EQ(rig.s->stats_view->run_count, 0u);
  const FocusTarget shot{FocusTarget::Kind::Choice, "st_shot", 0};
  const FocusTarget all{FocusTarget::Kind::Choice, "st_cards_all", 0};
  EXPECT_NE(std::find(rig.s->targets.begin(), rig.s->targets.end(), shot), rig.s->targets.end());
  EXPECT_NE(std::find(rig.s->targets.begin(), rig.s->targets.end(), all), rig.s->targets.end());

  // The stats file is written after the first frame on purpose, to tell a cached view from a
  // reloaded one. 216000 frames at 60 a second are 3600 seconds, shown as 1:00:00.
  const std::string lines = run_event_json({RunEvent::Start{0, 4, 1, 0}}, 60) + "\n" +
                            run_event_json({RunEvent::End{1234, 216000, 3, 3}}, 61) + "\n";
  tk::write_bytes(save.path() / "stats.jsonl", std::vector<std::uint8_t>(lines.begin(), lines.end()));
  rig.frame();
  EXPECT_EQ(rig.s->stats_view->run_count, 0u);  // the cached view stays
  // Step 0 stands for an activation. The reload happens within the same frame, so the new run can
  // be checked right after it.
  rig.s->pending_target = FocusTarget{FocusTarget::Kind::Action, "rp_refresh", 0};
  rig.s->pending_step = 0;
  rig.frame();
  EXPECT_EQ(rig.s->stats_view->run_count, 1u);
  EXPECT_EQ(play_time_text(rig.s->stats_view->total_frames), "1:00:00");

  // A pad step on the character filter, then an activation of the switch.
  rig.s->pending_target = shot;
  rig.s->pending_step = 5;
  rig.frame();
  // Five steps end on filter 4 and not 5, because a choice's position in the row is not the filter
  // value itself.
  EXPECT_EQ(rig.s->card_filter, 4u);
  rig.s->pending_target = all;
  rig.s->pending_step = 0;
  rig.frame();
  EXPECT_TRUE(rig.s->show_unattempted);
  EXPECT_FALSE(rig.s->pending_target);
}

// The last two arguments are the current position and the number of choices. A step of +1 from 1
// of 2 is held at 1 and still returned, while an activation wraps from 1 to 0. With nothing
// pending and no activation there is no result.
TEST(StatsPage, ChoiceStepsStopAtTheEndsAndActivationWraps) {
  StatsPageRig rig(std::nullopt);
  const FocusTarget t{FocusTarget::Kind::Choice, "st_cards_all", 0};
  rig.s->pending_target = t;
  rig.s->pending_step = 1;
  EXPECT_EQ(choice_after_input(*rig.s, t, false, 1, 2), std::optional<std::size_t>(1));
  EXPECT_FALSE(rig.s->pending_target);  // consumed
  EXPECT_EQ(choice_after_input(*rig.s, t, true, 1, 2), std::optional<std::size_t>(0));
  EXPECT_EQ(choice_after_input(*rig.s, t, false, 1, 2), std::nullopt);
  // A step addressed to another row is left for it.
  rig.s->pending_target = FocusTarget{FocusTarget::Kind::Choice, "st_shot", 0};
  rig.s->pending_step = -1;
  EXPECT_EQ(choice_after_input(*rig.s, t, false, 1, 2), std::nullopt);
  EXPECT_TRUE(rig.s->pending_target);
}

TEST(StatsPage, CellTexts) {
  const UiLanguage en = UiLanguage::English;
  EXPECT_EQ(play_time_text(216000), "1:00:00");
  // Partial seconds are cut off, not rounded: 3599 / 60 is 59.98 and shows as 59.
  EXPECT_EQ(play_time_text(3599), "0:00:59");
  EXPECT_EQ(group_digits(0), "0");
  EXPECT_EQ(group_digits(1234), "1,234");
  EXPECT_EQ(group_digits(123456789), "123,456,789");
  RunSummary run;
  // Shot 14 and difficulty 7 have no word of their own, so they appear as a question mark with the
  // number.
  run.shot = 14;
  run.diff = 7;
  run.stage = 2;
  run.frames = 3599;
  run.end = kRunUnfinished;
  const auto cells = last_run_cells(run, en);
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_TRUE(cells[2].starts_with("?14 · "));
  EXPECT_TRUE(cells[2].ends_with("?7"));
  EXPECT_EQ(cells[5], "0:00:59");
  EXPECT_EQ(cells[6], "unfinished");
  EXPECT_EQ(last_run_cells(RunSummary{0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2}, en)[6], "window closed");
  const auto high = high_score_cells(HighScoreLine{"", "26/01/02", 12340, 99}, 1, en);
  EXPECT_EQ(high, (std::vector<std::string>{"1.", "-", "12,340", "All clear", "26/01/02"}));
  const std::vector<std::string> names = {"", "Named"};
  // Card 0 is shown as 001, its failures as 3 - 1 = 2. The name list is asked first, then the
  // record's own name, and the numbered text is used when both are empty.
  EXPECT_EQ(failed_card_cells(FailedCard{"", 3, 1, 0}, names, en), (std::vector<std::string>{"001", "Card No. 1", "2", "1 / 3"}));
  EXPECT_EQ(failed_card_cells(FailedCard{"Own", 3, 1, 0}, names, en)[1], "Own");
  EXPECT_EQ(failed_card_cells(FailedCard{"Own", 3, 1, 1}, names, en)[1], "Named");
  // The largest possible time cannot be shown as a date and gives a dash.
  EXPECT_EQ(run_date_text(~0ull), "-");
}

TEST(StatsPage, CardHistoryRowsFollowTheFilterAndTheSwitch) {
  const UiLanguage en = UiLanguage::English;
  std::vector<CardRow> cards(3);
  for (std::uint16_t i = 0; i < 3; ++i) cards[i].card = i;
  // Each pair is captures, then attempts. Index 12 is what makes card 0 count as attempted in the
  // rows below, whichever shot is selected.
  cards[0].story[12] = {1, 2};
  cards[0].story[3] = {1, 2};  // captured with shot 3 only
  cards[1].practice[12] = {0, 1};  // attempted in spell practice only
  const std::vector<std::string> names = {"Zero"};
  // Shot 5 has no attempts at all, yet cards 0 and 1 are listed with 0 / 0: the filter changes the
  // numbers, not the choice of rows. The name list ends after one entry, so card 1 gets the
  // numbered text.
  const auto rows = card_history_rows(cards, false, en, names, 5);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"001", "Zero", "0 / 0", "0 / 0"}));
  EXPECT_EQ(rows[1][1], "Card No. 2");
  EXPECT_EQ(card_history_rows(cards, false, en, names, 3)[0][2], "1 / 2");
  const auto shown = card_history_rows(cards, true, en, names, 12);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2][0], "003");
  EXPECT_EQ(shown[1][3], "0 / 1");
}

}  // namespace
}  // namespace yvex
