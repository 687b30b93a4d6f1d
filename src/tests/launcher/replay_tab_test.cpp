#include <gtest/gtest.h>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../videoexport/export_fixture.hpp"
#include "launcher_rig.hpp"
#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/shell/save_lock.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/save_files.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

// A launcher on the Replays tab with its GUI context and no renderer, a save folder with a
// replay folder, scripted dialogs, and optionally a game folder.
struct ReplayTabRig : yvex_launcher_rig::LauncherRig {
  yvex_testkit::ScriptedDialogs dialogs;
  fs::path replays;

  explicit ReplayTabRig(std::optional<fs::path> game = std::nullopt, bool fake_game = true)
      : LauncherRig(yvex_launcher_rig::LauncherRigSetup{"replay-tab", std::move(game), fake_game, {"cfg/replay"}}),
        replays(dir.path() / "cfg" / "replay") {
    s->dialogs = &dialogs;
    s->tab = LauncherTab::Replays;
  }
  // The state goes before the dialogs it points to.
  ~ReplayTabRig() { s.reset(); }
  // One frame of the tab alone in an area of the given width (the launcher's own frame is never
  // narrower than 640 points).
  std::optional<AppAction> tab_frame(float width) {
    ImGui::SetCurrentContext(s->gui.context.get());
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1024, 768);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##replay tab alone", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    set_pixels_per_point(1);
    s->targets.clear();
    auto a = replays_tab(*s, *ImGui::GetWindowDrawList(), {10, 10, 10 + width, 700}, UiLanguage::English);
    ImGui::End();
    ImGui::Render();
    return a;
  }
  ReplaysTabState& tab() { return replays_tab_state(*s); }
  fs::path put(const std::string& name, std::uint32_t stored_score, std::string_view player = "PLAYER") {
    yvex_testkit::ListedReplay r;
    r.stored_score = stored_score;
    r.name = player;
    yvex_testkit::write_bytes(replays / name, yvex_testkit::listed_replay_file(r));
    return replays / name;
  }
  // Runs frames until the export has ended (its job dropped), at most two minutes.
  std::vector<std::uint64_t> run_export_to_end(bool cancel_midway = false) {
    std::vector<std::uint64_t> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (tab().export_job && std::chrono::steady_clock::now() < until) {
      const auto copy = copy_export_job(*tab().export_job->job);
      seen.push_back(copy.done);
      if (cancel_midway && copy.done > 10 && !tab().export_job->cancel->load()) {
        // Confirming the Cancel row, as the keys do.
        s->pending_target = FocusTarget{FocusTarget::Kind::Action, "cancel", 0};
        s->pending_step = 0;
        (void)pass();
        EXPECT_TRUE(tab().export_job->cancel->load());
        continue;
      }
      (void)pass();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return seen;
  }
};

const FocusTarget kRpSort{FocusTarget::Kind::Choice, "rp_sort", 0};
FocusTarget rp_row(std::size_t i) { return FocusTarget{FocusTarget::Kind::Replay, {}, i}; }

}  // namespace

TEST(ReplayTab, VideoDialogChoicesAndOptions) {
  // The size: automatic 2, numbers held to 1..3 (the setting goes to 4).
  const std::pair<std::optional<std::uint32_t>, std::uint32_t> scales[] = {{std::nullopt, 2}, {0u, 1}, {1u, 1}, {3u, 3}, {4u, 3}};
  for (const auto& [setting, scale] : scales) EXPECT_EQ(video_dialog_scale(setting), scale);

  struct Case {
    std::optional<std::uint8_t> setting;  // the input display's corner
    bool dialog_inputs, dialog_hitboxes;
    std::uint8_t inputs, hitboxes;
  };
  const Case cases[] = {{1, true, false, 1, 0}, {std::nullopt, true, true, 2, 2}, {1, false, true, 255, 2},
                        {std::nullopt, false, false, 255, 0}};
  for (const auto& c : cases) {
    PortConfig config = new_config();
    config.input_display = c.setting;
    const VideoDialogState d{"/r/a.rpy", 3, c.dialog_inputs, c.dialog_hitboxes};
    const VideoExportOptions o = dialog_video_options(d, config, "/v/a.mp4");
    EXPECT_EQ(o.inputs, c.inputs);
    EXPECT_EQ(o.hitboxes, c.hitboxes);
    EXPECT_EQ(o.scale, 3u);
    EXPECT_EQ(o.output.path, fs::path("/v/a.mp4"));
    EXPECT_EQ(o.output.kind, VideoOutput::Kind::VideoFile);
    EXPECT_EQ(std::get<fs::path>(o.replay), fs::path("/r/a.rpy"));
    EXPECT_EQ(o.preset, "fast");
    EXPECT_EQ(o.crf, 18u);
    EXPECT_EQ(o.audio_rate, 44100u);
    EXPECT_FALSE(o.stage || o.last_frame);
  }

  const std::pair<std::string_view, std::string_view> names[] = {
      {"/v/run", "/v/run.mp4"}, {"/v/run.MKV", "/v/run.MKV"}, {"/v/run.avi", "/v/run.mp4"},
      {"/v/run.Mp4", "/v/run.Mp4"}, {"/v/.mkv", "/v/.mkv.mp4"}, {"/v/a.b.mkv", "/v/a.b.mkv"}};
  for (const auto& [chosen, out] : names) EXPECT_EQ(video_output_path(chosen), fs::path(out)) << chosen;

  const auto empty = export_progress_view("a.rpy", 0, 0, UiLanguage::English);
  EXPECT_EQ(empty.line, "Exporting a.rpy: frame 0 of about 1");
  EXPECT_EQ(empty.fraction, 0.0f);
  const auto ahead = export_progress_view("a.rpy", 30, 20, UiLanguage::English);  // done past the estimate
  EXPECT_EQ(ahead.line, "Exporting a.rpy: frame 30 of about 30");
  EXPECT_EQ(ahead.fraction, 1.0f);

  const VideoExportHandle h{"a.rpy", "/v/a.mp4", nullptr, nullptr};
  EXPECT_FALSE(export_end_notice(h, {5, 10, std::nullopt}, UiLanguage::English));
  const auto done = export_end_notice(h, {10, 10, ExportSummary{}}, UiLanguage::English);
  EXPECT_EQ(done->kind, 0);
  EXPECT_EQ(done->text, "Video saved to /v/a.mp4");
  const auto cancelled = export_end_notice(h, {3, 10, std::string()}, UiLanguage::English);
  EXPECT_EQ(cancelled->kind, 0);
  EXPECT_EQ(cancelled->text, "Video export cancelled");
  const auto failed = export_end_notice(h, {3, 10, std::string("ffmpeg exited with code 1")}, UiLanguage::English);
  EXPECT_EQ(failed->kind, 1);
  EXPECT_EQ(failed->text, "Video export failed: ffmpeg exited with code 1");
}

TEST(ReplayTab, TheDialogOpensWithTheStoresSettingsAndWithoutFfmpegAsksNothing) {
  ReplayTabRig rig;
  const fs::path replay = rig.put("a.rpy", 10);
  set_current_value(find_slot(rig.s->store, "scale"), SettingValue::of_int(4));
  set_current_value(find_slot(rig.s->store, "input_display"), SettingValue::of_text(SettingValue::Tag::Choice, "top-right"));
  set_current_value(find_slot(rig.s->store, "hitboxes"), SettingValue::of_text(SettingValue::Tag::Choice, "player"));
  open_video_dialog(*rig.s, replay);
  ASSERT_TRUE(rig.tab().video_dialog);
  EXPECT_EQ(rig.tab().video_dialog->scale, 3u);
  EXPECT_TRUE(rig.tab().video_dialog->input_display);
  EXPECT_TRUE(rig.tab().video_dialog->hitboxes);
  EXPECT_TRUE(replays_modal_open(*rig.s));
  (void)rig.pass();  // drawn as a modal

  // Confirming Save as… closes the dialog; ffmpeg missing gives its notice and no save dialog.
  rig.tab().ffmpeg = (rig.dir.path() / "no-such-ffmpeg").string();
  rig.s->pending_target = FocusTarget{FocusTarget::Kind::Action, "rp_video_save", 0};
  rig.s->pending_step = 0;
  (void)rig.pass();
  EXPECT_FALSE(rig.tab().video_dialog);
  EXPECT_FALSE(rig.tab().export_job);
  EXPECT_EQ(rig.s->replays_notice.kind, 1);
  EXPECT_EQ(rig.s->replays_notice.text, tr(UiLanguage::English, "rp_video_no_ffmpeg"));
  EXPECT_TRUE(rig.dialogs.asked.empty());

  // Escape closes a dialog without leaving the launcher.
  open_video_dialog(*rig.s, replay);
  rig.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(rig.pass());
  EXPECT_FALSE(rig.tab().video_dialog);
}

// Without a dialog program, Import replays…, a row's Export… and the video's Save as… ask for
// no dialog: the tab's notice says so in the one text naming zenity, and the log names the control.
TEST(ReplayTab, EveryDialogWithoutADialogProgramSaysSo) {
  yvex_launcher_rig::NoDialogs none;  // outlives the launcher that points to it
  ReplayTabRig rig;
  rig.s->dialogs = &none;
  const std::string text(tr(UiLanguage::English, "dialog_missing"));
  const auto said = [&](const yvex_testkit::LogCapture& log, std::string_view control) {
    EXPECT_EQ(rig.s->replays_notice.kind, 1) << control;
    EXPECT_EQ(rig.s->replays_notice.text, text) << control;
    EXPECT_TRUE(log.has(fmt::format("yvex::launcher: no file dialog for {}: zenity was not found on the search path", control)))
        << control;
    rig.s->replays_notice = {};
  };
  const fs::path replay = rig.put("a.rpy", 10);
  (void)rig.pass();
  {
    yvex_testkit::LogCapture log("warn");
    rig.s->focus_mode = FocusMode::Keys;
    rig.s->focus = kRpSort;
    rig.key(SDL_SCANCODE_Z);
    (void)rig.pass();
    said(log, "Action(\"rp_import\")");
  }
  {
    // The row's third button, after Watch and Export video…, clicked with the pointer.
    yvex_testkit::LogCapture log("warn");
    rig.s->focus_mode = FocusMode::Pointer;
    rig.s->target_areas.clear();
    (void)rig.tab_frame(900);
    const auto row = yvex_launcher_rig::area_of(*rig.s, rp_row(0));
    ASSERT_TRUE(row);
    const auto button = [](std::string_view key) {
      return measure_text(fix_ellipsis(tr(UiLanguage::English, key)), 16, GuiFamily::Proportional).width + 22.4f;
    };
    const float x = 10 + button("rp_watch") + button("rp_video") + button("rp_export") / 2, y = row->y1 - 6 - 15.2f;
    ImGuiIO& io = ImGui::GetIO();
    for (const bool down : {false, true, false}) {
      io.MousePos = ImVec2(x, y);
      io.MouseDown[0] = down;
      rig.s->target_areas.clear();
      (void)rig.tab_frame(900);
    }
    said(log, "Replay(0)");
  }
  {
    yvex_testkit::LogCapture log("warn");
    open_video_dialog(*rig.s, replay);
    rig.tab().ffmpeg = "true";  // a program that answers -version
    rig.s->pending_target = FocusTarget{FocusTarget::Kind::Action, "rp_video_save", 0};
    rig.s->pending_step = 0;
    (void)rig.pass();
    EXPECT_FALSE(rig.tab().export_job);
    said(log, "Action(\"rp_video_save\")");
  }
  EXPECT_EQ(none.shown, 0);
}

// A row's Export… clicked without a dialog program: the frame that sets the notice asks for the
// next one at once (the pointer resting, nothing else would draw it), and the notice appears
// without moving the rows under the pointer.
TEST(ReplayTab, ARowsExportNoticeIsDrawnAtOnceAndLeavesTheRowsInPlace) {
  yvex_launcher_rig::NoDialogs none;
  ReplayTabRig rig;
  rig.s->dialogs = &none;
  rig.put("a.rpy", 20);
  rig.put("b.rpy", 10);
  const auto frame = [&] {
    rig.s->repaint_at_time.reset();  // as the launcher's frame does before its pass
    (void)rig.pass();
  };
  const auto rows = [&] {
    std::vector<std::optional<TargetArea>> out;
    for (std::size_t i = 0; i < 2; ++i) out.push_back(yvex_launcher_rig::area_of(*rig.s, rp_row(i)));
    return out;
  };
  const auto rect_eq = [](const std::optional<TargetArea>& a, const std::optional<TargetArea>& b) {
    return a && b && a->x0 == b->x0 && a->y0 == b->y0 && a->x1 == b->x1 && a->y1 == b->y1;
  };
  frame();
  const auto row = yvex_launcher_rig::area_of(*rig.s, rp_row(0));
  ASSERT_TRUE(row);
  ImGui::SetCurrentContext(rig.s->gui.context.get());  // the texts are measured with the launcher's fonts
  const auto button = [](std::string_view key) {
    return measure_text(fix_ellipsis(tr(UiLanguage::English, key)), 16, GuiFamily::Proportional).width + 22.4f;
  };
  // The row's area starts 10 points left of its texts; its buttons' line ends 6 points above its bottom.
  const float x = row->x0 + 10 + button("rp_watch") + button("rp_video") + button("rp_export") / 2;
  const float y = row->y1 - 6 - 15.2f;
  const float px = x * rig.s->zoom, py = y * rig.s->zoom;
  rig.s->input(yvex_launcher_rig::mouse_event(SDL_MOUSEMOTION, px, py));
  for (int i = 0; i < 3; ++i) frame();  // the hover settles
  EXPECT_FALSE(rig.s->repaint_at()) << "a resting pointer asks for no frame";
  const auto before = rows();

  bool asked = false;
  for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    const bool had = !rig.s->replays_notice.text.empty();
    rig.s->input(yvex_launcher_rig::mouse_event(type, px, py));
    frame();
    if (!had && !rig.s->replays_notice.text.empty()) {
      asked = rig.s->repaint_at() && *rig.s->repaint_at() <= MonoClock::now();
    }
  }
  EXPECT_EQ(rig.s->replays_notice.text, tr(UiLanguage::English, "dialog_missing"));
  EXPECT_TRUE(asked) << "the frame that set the notice asks for the next one now";
  frame();  // the frame asked for, with no input: the notice is drawn
  const auto after = rows();
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(before[i] && after[i]) << "row " << i;
    EXPECT_TRUE(rect_eq(before[i], after[i])) << "row " << i << " moved: " << before[i]->y0 << " -> " << after[i]->y0;
  }
  EXPECT_EQ(none.shown, 0);
}

// Rows are taller in the touch look: the first finger tap from the mouse look watches the row
// drawn where it touched, not the one the touch look later puts there.
TEST(ReplayTab, AFirstFingerTapFromTheMouseLookWatchesTheRowItTouched) {
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(fmt::format("row {}", i));
    ReplayTabRig rig;
    for (const char* name : {"a.rpy", "b.rpy", "c.rpy"}) rig.put(name, 10);
    (void)rig.pass();
    rig.s->input(yvex_launcher_rig::mouse_event(SDL_MOUSEMOTION, 4, 4));
    for (int n = 0; n < 3; ++n) (void)rig.pass();
    ASSERT_EQ(rig.s->focus_mode, FocusMode::Pointer);
    ASSERT_EQ(rig.tab().replays.size(), 3u);
    const auto row = yvex_launcher_rig::area_of(*rig.s, rp_row(i));
    ASSERT_TRUE(row);
    // On the title line, left of the row's buttons.
    rig.tap(row->x0 + 30, row->y0 + 10);
    std::optional<AppAction> played;
    for (int n = 0; n < 3 && !played; ++n) played = rig.pass();
    ASSERT_TRUE(played);
    EXPECT_EQ(played->kind, AppAction::Kind::Play);
    EXPECT_EQ(setting_value_text(find_slot(rig.s->store, "replay").current),
              utf8_lossy(rig.tab().replays[i].path.native()));
  }
}

// A first finger tap on the sort order's "Date" from the mouse look picks it; the touch look that
// follows lays the choices out anew, and the lifted finger lights none of them, not "Score"
// that now lies under the point it left.
TEST(ReplayTab, ALiftedFingerLightsNoSortChoice) {
  ReplayTabRig rig;
  for (const char* name : {"a.rpy", "b.rpy"}) rig.put(name, 10);
  rig.tab().sort_by_score = true;
  (void)rig.pass();
  rig.s->input(yvex_launcher_rig::mouse_event(SDL_MOUSEMOTION, 4, 4));
  for (int n = 0; n < 3; ++n) (void)rig.pass();
  ASSERT_EQ(rig.s->focus_mode, FocusMode::Pointer);
  const auto bar = yvex_launcher_rig::area_of(*rig.s, kRpSort);
  ASSERT_TRUE(bar);
  // The choices are the last two controls on the bar's middle line, "Date" then "Score".
  const float y = (bar->y0 + bar->y1) / 2;
  std::vector<std::pair<ImGuiID, float>> runs;  // each control met left to right, and its first x
  for (float x = bar->x0; x < bar->x1; x += 2) {
    rig.s->input(yvex_launcher_rig::mouse_event(SDL_MOUSEMOTION, x * rig.s->zoom, y * rig.s->zoom));
    (void)rig.pass();
    const ImGuiID id = rig.s->gui.context->HoveredId;
    if (id != 0 && (runs.empty() || runs.back().first != id)) runs.emplace_back(id, x);
  }
  ASSERT_GE(runs.size(), 3u);
  const float date_x = runs[runs.size() - 2].second + 6;
  rig.s->input(yvex_launcher_rig::mouse_event(SDL_MOUSEMOTION, 4, 4));
  for (int n = 0; n < 3; ++n) (void)rig.pass();
  rig.tap(date_x, y);
  for (int n = 0; n < 6; ++n) (void)rig.pass();
  EXPECT_FALSE(rig.tab().sort_by_score);
  EXPECT_EQ(rig.s->focus_mode, FocusMode::Touch);
  const auto touch_bar = yvex_launcher_rig::area_of(*rig.s, kRpSort);
  ASSERT_TRUE(touch_bar);
  EXPECT_FALSE(yvex_test_gui::painted_colour_in(*rig.s->gui.context, touch_bar->x0, touch_bar->y0, touch_bar->x1,
                                                touch_bar->y1, theme_colour(palette::kFocusFillPressed)))
      << "a choice is lit under the lifted finger";
}

TEST(ReplayTab, RowsDamagedEntriesAndTheGameCheck) {
  ReplayTabRig rig(std::nullopt, false);  // no game data
  rig.put("a.rpy", 1234567);
  yvex_testkit::write_bytes(rig.replays / "broken.rpy", {1, 2, 3});
  (void)rig.pass();
  const auto& list = rig.tab().replays;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(entry_header(list[0]));
  EXPECT_EQ(list[1].file_name, "broken.rpy");
  EXPECT_FALSE(entry_header(list[1]));
  const std::vector<ReplayRowButton> only_delete = {{3, true}};
  EXPECT_EQ(replay_row_buttons(list[1], true, false), only_delete);
  const std::vector<ReplayRowButton> no_game = {{0, false}, {1, false}, {2, true}, {3, true}};
  EXPECT_EQ(replay_row_buttons(list[0], replay_start_allowed(*rig.s), false), no_game);
  const std::vector<ReplayRowButton> exporting = {{0, true}, {1, false}, {2, true}, {3, true}};
  EXPECT_EQ(replay_row_buttons(list[0], true, true), exporting);
  EXPECT_EQ(group_replay_score(12345670), "12,345,670");
  EXPECT_EQ(group_replay_score(0), "0");
  EXPECT_EQ(group_replay_score(999), "999");
  EXPECT_EQ(group_replay_score(1000), "1,000");

  // Activating either row without game data does nothing.
  for (std::size_t i : {0u, 1u}) {
    rig.s->focus_mode = FocusMode::Keys;
    rig.s->focus = rp_row(i);
    rig.key(SDL_SCANCODE_Z);
    EXPECT_FALSE(rig.pass());
    EXPECT_FALSE(find_slot(rig.s->store, "replay").changed);
  }
  ReplayHeader h;
  h.player = 40;
  h.rank = 1;
  h.stage = std::nullopt;
  h.practice = true;
  const std::string sub = replay_subtitle(h, UiLanguage::English);
  EXPECT_TRUE(sub.starts_with("?40 · ")) << sub;
  EXPECT_NE(sub.find(" · - · practice"), std::string::npos) << sub;
}

TEST(ReplayTab, ToolbarByKeysAndWatch) {
  ReplayTabRig rig;
  const fs::path low = rig.put("low.rpy", 5);
  const fs::path high = rig.put("high.rpy", 900);
  (void)rig.pass();
  rig.s->focus_mode = FocusMode::Keys;
  rig.s->focus = kRpSort;
  rig.key(SDL_SCANCODE_RIGHT);
  (void)rig.pass();
  EXPECT_TRUE(rig.tab().sort_by_score);
  EXPECT_EQ(rig.tab().replays.front().path, high);
  rig.key(SDL_SCANCODE_LEFT);
  (void)rig.pass();
  EXPECT_FALSE(rig.tab().sort_by_score);
  EXPECT_FALSE(rig.s->pending_target);

  // Confirming the toolbar opens the import dialog; the chosen file is imported.
  yvex_testkit::TempDir outside("replay-tab-import");
  const fs::path incoming = outside.path() / "from elsewhere.rpy";
  yvex_testkit::write_bytes(incoming, yvex_testkit::read_bytes(low));
  rig.dialogs.file_lists.push_back({incoming});
  rig.key(SDL_SCANCODE_Z);
  (void)rig.pass();
  ASSERT_EQ(rig.dialogs.asked.size(), 1u);
  EXPECT_EQ(rig.dialogs.asked[0].first, yvex_testkit::DialogAsked::OpenMany);
  EXPECT_EQ(rig.dialogs.asked[0].second.title, "Import replays…");
  ASSERT_EQ(rig.dialogs.asked[0].second.filters.size(), 1u);
  EXPECT_EQ(rig.dialogs.asked[0].second.filters[0].name, "rpy");
  EXPECT_EQ(rig.s->replays_notice.text, "1 replays imported");
  (void)rig.pass();
  EXPECT_EQ(rig.tab().replays.size(), 3u);

  // Watch: the row confirmed puts its path into `replay` and asks for the start.
  const std::size_t at = static_cast<std::size_t>(
      std::find_if(rig.tab().replays.begin(), rig.tab().replays.end(), [&](auto& e) { return e.path == high; }) -
      rig.tab().replays.begin());
  rig.s->focus = rp_row(at);
  rig.key(SDL_SCANCODE_Z);
  const auto a = rig.pass();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, AppAction::Kind::Play);
  const SettingSlot& slot = find_slot(rig.s->store, "replay");
  EXPECT_TRUE(slot.changed);
  EXPECT_EQ(setting_value_text(slot.current), high.string());
}

// Twenty files chosen at once, three of them damaged: the seventeen land, the notice names the
// three in the order they were chosen.
TEST(ReplayTab, SeveralFilesImportedAtOnceNameTheOnesThatFailed) {
  ReplayTabRig rig;
  yvex_testkit::TempDir outside("replay-tab-import-many");
  const auto good = yvex_testkit::listed_replay_file({});
  std::vector<fs::path> chosen;
  for (int i = 0; i < 20; ++i) {
    const fs::path p = outside.path() / fmt::format("run {:02}.rpy", i);
    auto bytes = good;
    if (i == 3) bytes.resize(bytes.size() / 2);
    if (i == 9) bytes[bytes.size() / 2] ^= 0x55;
    if (i == 15) bytes.assign({'t', 'e', 'x', 't'});
    yvex_testkit::write_bytes(p, bytes);
    chosen.push_back(p);
  }
  rig.dialogs.file_lists.push_back(chosen);
  (void)rig.pass();
  rig.s->focus_mode = FocusMode::Keys;
  rig.s->focus = kRpSort;
  rig.key(SDL_SCANCODE_Z);
  (void)rig.pass();
  const auto& notice = rig.s->replays_notice;
  EXPECT_EQ(notice.kind, 1);
  const auto lines = [&] {
    std::vector<std::string> out;
    std::string_view t = notice.text;
    for (auto cut = t.find('\n'); ; cut = t.find('\n')) {
      out.emplace_back(t.substr(0, cut));
      if (cut == std::string_view::npos) break;
      t.remove_prefix(cut + 1);
    }
    return out;
  }();
  ASSERT_EQ(lines.size(), 4u) << notice.text;
  EXPECT_EQ(lines[0], "17 replays imported");
  EXPECT_TRUE(lines[1].starts_with("run 03.rpy not imported: ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("run 09.rpy not imported: ")) << lines[2];
  EXPECT_EQ(lines[3], "run 15.rpy not imported: not a yvex replay");
  (void)rig.pass();
  EXPECT_EQ(rig.tab().replays.size(), 17u);
  for (const auto& e : rig.tab().replays) EXPECT_TRUE(entry_header(e)) << e.file_name;
}

TEST(ReplayTab, TouchLayoutOnANarrowAreaOpensARowFirst) {
  ReplayTabRig rig;
  rig.put("a.rpy", 5);
  rig.put("b.rpy", 6);
  rig.s->touch_device = true;
  rig.s->focus_mode = FocusMode::Touch;
  for (float width : {400.0f, 419.0f}) {
    (void)rig.tab_frame(width);
    // Only the selected row keeps its buttons; a tap (an activation) selects a row instead of
    // starting it.
    rig.s->focus = rp_row(1);
    rig.s->pending_target = rp_row(0);
    rig.s->pending_step = 0;
    EXPECT_FALSE(rig.tab_frame(width));
    EXPECT_FALSE(find_slot(rig.s->store, "replay").changed);
  }
  const auto narrow_heights = rig.tab().row_heights;
  ASSERT_EQ(narrow_heights.size(), 2u);
  EXPECT_GT(narrow_heights[1], narrow_heights[0]);  // row 1 selected: its buttons show
  // On a wide area the same activation watches.
  rig.s->pending_target = rp_row(0);
  rig.s->pending_step = 0;
  const auto a = rig.tab_frame(420);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, AppAction::Kind::Play);
}

TEST(ReplayTab, DeletionIsConfirmedAndStaysInTheFolder) {
  ReplayTabRig rig;
  const fs::path a = rig.put("a.rpy", 5);
  (void)rig.pass();
  // Escape on the confirmation deletes nothing.
  rig.tab().pending_delete = a;
  rig.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(rig.pass());
  EXPECT_FALSE(rig.tab().pending_delete);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(rig.tab().replays.size(), 1u);

  // Confirmed: the file goes, the notice says so and the list is read again.
  rig.tab().pending_delete = a;
  rig.s->pending_target = FocusTarget{FocusTarget::Kind::Action, "rp_delete", 0};
  rig.s->pending_step = 0;
  (void)rig.pass();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(rig.s->replays_notice.kind, 0);
  EXPECT_EQ(rig.s->replays_notice.text, "a.rpy deleted");
  (void)rig.pass();
  EXPECT_TRUE(rig.tab().replays.empty());

  // A row whose file became a link, a path outside the folder, a file already gone: refused.
  yvex_testkit::TempDir outside("replay-tab-outside");
  const fs::path victim = outside.path() / "keep.rpy";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(::symlink(victim.c_str(), (rig.replays / "link.rpy").c_str()), 0);
  const std::optional<fs::path> folder = rig.replays;
  for (const fs::path& p : {rig.replays / "link.rpy", victim, rig.replays / "gone.rpy",
                            rig.replays / ".." / "replay" / ".." / "x.rpy"}) {
    const ReplaysNotice n = delete_replay_file(p, folder, UiLanguage::English);
    EXPECT_EQ(n.kind, 1) << p;
  }
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::is_symlink(rig.replays / "link.rpy"));
  EXPECT_NE(delete_replay_file(rig.replays / "gone.rpy", folder, UiLanguage::English).text.find("No such file"),
            std::string::npos);
  EXPECT_EQ(delete_replay_file(victim, std::nullopt, UiLanguage::English).kind, 1);
}

// Another running copy holds the save folder: an import or a deletion changes nothing in its
// replay folder and the notice says why; once that copy has gone, both go ahead.
TEST(ReplayTab, ASaveFolderAnotherCopyHoldsKeepsItsReplays) {
  ReplayTabRig rig;
  const fs::path kept = rig.put("kept.rpy", 5);
  yvex_testkit::TempDir outside("replay-tab-in-use");
  yvex_testkit::write_bytes(outside.path() / "new.rpy", yvex_testkit::listed_replay_file({}));
  const std::vector<fs::path> incoming{outside.path() / "new.rpy"};
  const std::optional<fs::path> folder = rig.replays;
  SaveLockAttempt other = lock_save_folder(rig.replays.parent_path());
  ASSERT_EQ(other.status, SaveLockStatus::Held);
  const std::string why = "is in use by another running copy of yvex: nothing was written there";

  import_replays(*rig.s, incoming, UiLanguage::English);
  EXPECT_EQ(rig.s->replays_notice.kind, 1);
  EXPECT_NE(rig.s->replays_notice.text.find(why), std::string::npos) << rig.s->replays_notice.text;
  const ReplaysNotice deleted = delete_replay_file(kept, folder, UiLanguage::English);
  EXPECT_EQ(deleted.kind, 1);
  EXPECT_NE(deleted.text.find(why), std::string::npos) << deleted.text;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(rig.replays)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"kept.rpy"});

  other.lock = SaveFolderLock();
  import_replays(*rig.s, incoming, UiLanguage::English);
  EXPECT_EQ(rig.s->replays_notice.text, "1 replays imported");
  EXPECT_EQ(delete_replay_file(kept, folder, UiLanguage::English).text, "kept.rpy deleted");
  EXPECT_TRUE(fs::exists(rig.replays / "new.rpy"));
}

TEST(ReplayTab, AVanishedFolderListsNothing) {
  ReplayTabRig rig;
  rig.put("a.rpy", 5);
  (void)rig.pass();
  EXPECT_EQ(rig.tab().replays.size(), 1u);
  fs::remove_all(rig.replays);
  rig.key(SDL_SCANCODE_DOWN);  // frames go on over the old list
  (void)rig.pass();
  rig.s->replays_cached = false;
  (void)rig.pass();
  EXPECT_TRUE(rig.tab().replays.empty());
}

TEST(ReplayTab, ExportThroughTheRealFfmpegAndItsCancel) {
  const auto& game = yvex_export_fixture::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  ReplayTabRig rig(game.folder);
  yvex_testkit::write_bytes(rig.replays / "run.rpy", game.replay_bytes);
  (void)rig.pass();
  ASSERT_EQ(rig.tab().replays.size(), 1u);
  ASSERT_TRUE(entry_header(rig.tab().replays[0])) << std::get<std::string>(rig.tab().replays[0].header);
  yvex_testkit::TempDir out("replay-tab-video");

  rig.dialogs.answers.push_back(out.path() / "run");
  start_dialog_export(*rig.s, VideoDialogState{rig.replays / "run.rpy", 1, false, false});
  ASSERT_TRUE(rig.tab().export_job);
  EXPECT_EQ(rig.dialogs.asked.at(0).second.file_name, "run.mp4");
  ASSERT_EQ(rig.dialogs.asked.at(0).second.filters.size(), 2u);
  EXPECT_EQ(rig.dialogs.asked.at(0).second.filters[1].name, "MKV");
  // A second export while one runs is refused.
  start_dialog_export(*rig.s, VideoDialogState{rig.replays / "run.rpy", 1, false, false});
  EXPECT_EQ(rig.dialogs.asked.size(), 1u);
  EXPECT_EQ(rig.s->replays_notice.text, "Video export failed: another video export is running");
  const auto seen = rig.run_export_to_end();
  ASSERT_FALSE(rig.tab().export_job);
  EXPECT_EQ(rig.s->replays_notice.kind, 0) << rig.s->replays_notice.text;
  EXPECT_EQ(rig.s->replays_notice.text, "Video saved to " + (out.path() / "run.mp4").string());
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](std::uint64_t d) { return d > 0; }));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The video holds every frame the replay's playback plays.
  ASSERT_GT(game.played_frames, 0u);
  EXPECT_LE(seen.back(), game.played_frames);
  EXPECT_EQ(yvex_export_fixture::export_probe(out.path() / "run.mp4", "v:0", "nb_read_frames"),
            fmt::format("nb_read_frames={}\n", game.played_frames));

  // Cancelled mid-way: the Cancel row goes at once, the end is an info notice, nothing is left.
  yvex_testkit::TempDir out2("replay-tab-video-cancel");
  rig.dialogs.answers.push_back(out2.path() / "cut.mkv");
  start_dialog_export(*rig.s, VideoDialogState{rig.replays / "run.rpy", 1, false, false});
  ASSERT_TRUE(rig.tab().export_job);
  (void)rig.run_export_to_end(true);
  EXPECT_EQ(rig.s->replays_notice.kind, 0);
  EXPECT_EQ(rig.s->replays_notice.text, "Video export cancelled");
  EXPECT_TRUE(fs::is_empty(out2.path()));
}

// Watch or Play leave the launcher while an export runs: the export goes on while the game
// plays, and the launcher that comes back shows it running, then its outcome.
TEST(ReplayTab, AnExportGoesOnWhileTheLauncherIsLeftAndTheNextLauncherShowsIt) {
  const auto& game = yvex_export_fixture::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir out("replay-tab-video-leave");
  // The exported replay outlives each launcher's folders (the worker reads it once it starts).
  yvex_testkit::write_bytes(out.path() / "exported.rpy", game.replay_bytes);
  auto carried = std::make_shared<CarriedVideoExport>();
  std::shared_ptr<VideoExportJob> job;
  std::shared_ptr<std::atomic<bool>> cancel;
  {
    ReplayTabRig rig(game.folder);
    rig.s->carried_export = carried;
    yvex_testkit::write_bytes(rig.replays / "run.rpy", game.replay_bytes);
    (void)rig.pass();
    rig.dialogs.answers.push_back(out.path() / "left.mp4");
    start_dialog_export(*rig.s, VideoDialogState{out.path() / "exported.rpy", 1, false, false});
    ASSERT_TRUE(rig.tab().export_job);
    job = rig.tab().export_job->job;
    cancel = rig.tab().export_job->cancel;
    // Watch while it runs: the launcher goes.
    ASSERT_EQ(rig.tab_frame(800), std::nullopt);
    rig.s->focus = rp_row(0);
    rig.s->pending_target = rp_row(0);
    rig.s->pending_step = 0;
    const auto start = rig.tab_frame(800);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->kind, AppAction::Kind::Play);
  }
  EXPECT_FALSE(cancel->load());
  ASSERT_TRUE(carried->handle);
  {
    // The game ends while the export still runs: the new launcher's tab shows its progress.
    ReplayTabRig rig(game.folder);
    rig.s->carried_export = carried;
    (void)rig.pass();
    EXPECT_FALSE(carried->handle);
    ASSERT_TRUE(rig.tab().export_job);
    EXPECT_EQ(rig.tab().export_job->job, job);
  }
  ASSERT_TRUE(carried->handle);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!copy_export_job(*job).result && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(copy_export_job(*job).result);
  EXPECT_TRUE(std::holds_alternative<ExportSummary>(*copy_export_job(*job).result));
  ReplayTabRig rig(game.folder);
  rig.s->carried_export = carried;
  (void)rig.pass();
  EXPECT_EQ(rig.s->replays_notice.kind, 0) << rig.s->replays_notice.text;
  EXPECT_EQ(rig.s->replays_notice.text, "Video saved to " + (out.path() / "left.mp4").string());
  EXPECT_FALSE(rig.tab().export_job);
  EXPECT_EQ(yvex_export_fixture::export_probe(out.path() / "left.mp4", "v:0", "nb_read_frames"),
            fmt::format("nb_read_frames={}\n", game.played_frames));
}

// At the program's end (the carried export's last holder goes, or a launcher without one) the
// export is asked to stop, and it leaves nothing behind.
TEST(ReplayTab, AnExportStillRunningAtTheProgramsEndStopsAndLeavesNothing) {
  const auto& game = yvex_export_fixture::export_game();
  ASSERT_TRUE(game.error.empty()) << game.error;
  yvex_testkit::TempDir out("replay-tab-video-end");
  std::shared_ptr<VideoExportJob> job;
  {
    auto carried = std::make_shared<CarriedVideoExport>();
    ReplayTabRig rig(game.folder);
    rig.s->carried_export = carried;
    yvex_testkit::write_bytes(rig.replays / "run.rpy", game.replay_bytes);
    rig.dialogs.answers.push_back(out.path() / "ended.mp4");
    start_dialog_export(*rig.s, VideoDialogState{rig.replays / "run.rpy", 1, false, false});
    ASSERT_TRUE(rig.tab().export_job);
    job = rig.tab().export_job->job;
    rig.s.reset();
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!copy_export_job(*job).result && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto end = copy_export_job(*job);
  ASSERT_TRUE(end.result);
  EXPECT_TRUE(std::holds_alternative<std::string>(*end.result));
  EXPECT_TRUE(fs::is_empty(out.path()));
}
