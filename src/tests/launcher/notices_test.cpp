/*
 * Runs the launcher's notices without a window: the crash report left by an earlier run, the
 * update card and its download job, and the notes about changed or unusable settings. Tests either
 * call the text and block builders directly or drive a whole launcher state through a rig, which
 * draws a frame, presses a button by its key and then looks at the buttons that frame registered.
 * The opener and clipboard are replaced by recorders, while update jobs run on real worker threads
 * against a loopback HTTPS server, so those tests poll the job's progress with a time limit. Two
 * tests start themselves again as a child process, because they change the environment or end the
 * program.
 */
#include "yvex_app/launcher/notices.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "yvex/file.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/child_process.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/https_server.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

// Keeps each target in the order it was asked for and starts nothing, so a test can compare the
// whole list and also prove that a refused address never got here.
struct NoticesOpener final : Opener {
  std::vector<std::string> opened;
  Result<void, std::string> open(const std::string& target) override {
    opened.push_back(target);
    return {};
  }
};

struct NoticesClipboard final : Clipboard {
  std::vector<std::string> texts;
  void set_text(const std::string& text) override { texts.push_back(text); }
};

// A launcher state on its Settings tab with a GUI context and no renderer.
struct NoticesRig {
  // Declared before the state, so it is destroyed after it: the folder is still on disk while the
  // state goes.
  yvex_testkit::TempDir dir{"notices"};
  std::unique_ptr<LauncherState> s;
  NoticesOpener opener;
  NoticesClipboard clipboard;
  fs::path cfg() const { return dir.path() / "cfg"; }
  fs::path report_path() const { return cfg() / "last_error.txt"; }

  // The report has to be on disk before launcher_start_state runs, since the state picks it up
  // there. A file written later would not show in s->last_error.
  explicit NoticesRig(std::optional<std::string> report = std::nullopt,
                      const std::function<void(PortConfig&)>& adjust = {}) {
    // Without a report the cfg folder is not created either; a test that wants something in it
    // makes the folder itself.
    if (report) {
      fs::create_directories(cfg());
      // Binary mode keeps bytes such as 0xff and the newlines as given. The stream is a temporary,
      // so it is flushed and closed at the end of this statement, before the state reads the file.
      std::ofstream(report_path(), std::ios::binary) << *report;
    }
    PortConfig config = new_config();
    config.dirs.config_dir = cfg();
    config.dirs.save_dir = cfg();
    config.update_check = false;
    // Runs after the rig's own settings and before the start, so a test can override any of them.
    if (adjust) adjust(config);
    s = launcher_start_state(config);
    s->gui.context = new_launcher_context(s->store, false);
    apply_theme(*s->gui.context, 32, false);
    s->window_input = new_gui_window_input(1);
    // Put in after the start, so it serves only what reads s->env from here on. Tests that need
    // TMPDIR replace it again before they press a button.
    s->env = yvex_testkit::fake_env({});
    s->fixed_frame_seconds = 1.0f / 60;  // the toolkit's clock goes by the passes
    s->opener = &opener;
    s->clipboard = &clipboard;
  }
  // The body runs before the members are destroyed, so ImGui's global pointer is cleared while the
  // context still exists and does not dangle into the next test.
  ~NoticesRig() { ImGui::SetCurrentContext(nullptr); }
  std::optional<AppAction> pass() { return launcher_pass(*s, 1024, 768, {0, 0, 0, 0}, 1); }
  // Queues the action as the keys would and draws one frame, which carries it out, so its effects
  // can be checked on return. The action does not have to be among the current targets for this
  // call to be made.
  std::optional<AppAction> press(std::string_view action) {
    s->pending_target = FocusTarget{FocusTarget::Kind::Action, action, 0};
    s->pending_step = 0;
    return pass();
  }
  // Looks at the targets the latest frame left behind. After a change of state, run pass() first
  // or the answer describes the old screen.
  bool has_target(std::string_view action) const {
    return std::find(s->targets.begin(), s->targets.end(), FocusTarget{FocusTarget::Kind::Action, action, 0}) !=
           s->targets.end();
  }
};

const std::string kNoticesPanic =
    "yvex 0.1.6\ntime: 2026-01-01 10:00:00\n\npanic:\nthe stage script ran away\n\nbacktrace:\n  0: main\n";

TEST(LastErrorNotice, Summaries) {
  struct Case {
    std::string report;
    std::string summary;
  };
  // The heading that ends in a colon is dropped and the text runs to the next known heading, so
  // the start-up failure keeps both of its lines but not "w1". If no such heading follows the
  // header, the whole report is used, trimmed. Trimming covers the ideographic space U+3000 as
  // well, and "last warnings:" ends the text even with no blank line before it.
  const Case cases[] = {
      {kNoticesPanic, "the stage script ran away"},
      {"h: 1\n\nstart-up failure:\nno game data\nin folder x\n\nlast warnings:\nw1\n", "no game data\nin folder x"},
      {"just one line\n", "just one line"},
      {"header\n\nno colon here\n", "header\n\nno colon here"},
      {"\u3000h\n\npanic:\n\u3000text\u3000\n", "text"},
      {"h\n\npanic:\nearly\nlast warnings:\nnot this\nbacktrace:\n", "early"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_error_summary(c.report), c.summary) << c.report;
}

TEST(LastErrorNotice, UnreadableReportsShowNothingAndStay) {
  // One case for each reason to refuse: nothing but white space, U+3000 included; a byte that
  // cannot occur in UTF-8; and a length one byte over the cap.
  const std::string cases[] = {" \n\t\u3000\n", "bad \xff utf-8", std::string(kLastErrorCap + 1, 'x')};
  for (const std::string& c : cases) {
    NoticesRig rig(c);
    EXPECT_FALSE(rig.s->last_error);
    // A frame is drawn before the file is looked for, to show that drawing does not remove a
    // report that was refused.
    rig.pass();
    EXPECT_TRUE(fs::exists(rig.report_path()));
  }
  // Without a configuration folder nothing is read.
  EXPECT_FALSE(read_last_error_report(std::nullopt));
  // A FIFO is refused at once.
  NoticesRig rig;
  // This rig was given no report, so the folder that mkfifo needs does not exist yet.
  fs::create_directories(rig.cfg());
  // A plain open for reading blocks on a FIFO until something writes to it. If the reader did not
  // refuse it, this test would hang instead of failing.
  ASSERT_EQ(::mkfifo(rig.report_path().c_str(), 0600), 0);
  EXPECT_FALSE(read_last_error_report(rig.cfg()));
}

TEST(LastErrorNotice, CopyDismissAndFolder) {
  NoticesRig rig(kNoticesPanic);
  ASSERT_EQ(rig.s->last_error, kNoticesPanic);
  rig.pass();
  EXPECT_TRUE(rig.has_target("copy_report"));
  rig.press("copy_report");
  // The clipboard gets the full report, header and backtrace included, not the summary.
  EXPECT_EQ(rig.clipboard.texts, std::vector<std::string>{kNoticesPanic});
  rig.press("open_folder");
  EXPECT_EQ(rig.opener.opened, std::vector<std::string>{rig.cfg().string()});
  rig.press("dismiss");
  EXPECT_FALSE(rig.s->last_error);
  EXPECT_FALSE(fs::exists(rig.report_path()));
  // The dismissing frame may have registered its buttons before the press took effect, so absence
  // is checked on a fresh frame.
  rig.pass();
  EXPECT_FALSE(rig.has_target("copy_report"));
}

TEST(LastErrorNotice, FailedDeletionComesBackAtTheNextEntry) {
  NoticesRig rig(kNoticesPanic);
  ASSERT_TRUE(rig.s->last_error);
  // The folder the state knows no longer holds the file: the deletion fails, the notice goes.
  rig.s->store.dirs.config_dir = rig.dir.path() / "elsewhere";
  // Nothing is read again here: the notice lives in s->last_error, so it stays up although the
  // store now points to a folder without the file.
  rig.pass();
  rig.press("dismiss");
  EXPECT_FALSE(rig.s->last_error);
  EXPECT_TRUE(fs::exists(rig.report_path()));
  // A second start with the first folder plays the part of the next launch: the file that was not
  // deleted is found again.
  PortConfig config = new_config();
  config.dirs.config_dir = rig.cfg();
  config.update_check = false;
  EXPECT_EQ(launcher_start_state(config)->last_error, kNoticesPanic);
}

TEST(LastErrorNotice, PlayDeletesTheReportAndTheFirstScreenWaits) {
  NoticesRig rig(kNoticesPanic);
  ASSERT_TRUE(rig.s->last_error);
  (void)rig.s->take_config_for_play();
  // No frame was drawn in this test, so taking the configuration for play is by itself what
  // removes the file and clears the notice.
  EXPECT_FALSE(fs::exists(rig.report_path()));
  EXPECT_FALSE(rig.s->last_error);

  // A report keeps the player on the main screen, whatever else would start the game.
  EXPECT_EQ(first_launcher_screen(rig.s->store, true), LauncherScreen::Main);
}

TEST(Notices, DeveloperLabelsInTableOrder) {
  NoticesRig rig;
  std::vector<std::string> expected;
  int changed = 0;
  bool other_kind = false;
  // Slots are visited in table order and expected is filled on the way, so the final comparison
  // checks the order as well as the choice of labels.
  for (SettingSlot& slot : rig.s->store.slots) {
    if (!slot.entry->flags.developer) continue;
    SettingValue def = parse_value_of_kind(slot.entry->kind.tag, slot.entry->default_text);
    set_current_value(slot, def);  // given, but equal to its default
    // Only the first two switches are flipped. Later ones are set to their default value, so their
    // labels must not appear: the list goes by the value, not by whether one was given.
    if (changed < 2 && def.tag == SettingValue::Tag::Bool) {
      def.on = !def.on;
      set_current_value(slot, def);
      expected.emplace_back(tr_lookup(UiLanguage::English, fmt::format("entry.{}.label", slot.entry->key), slot.entry->label));
      ++changed;
    } else if ((def.tag == SettingValue::Tag::Choice || def.tag == SettingValue::Tag::Path) && !other_kind) {
      // Compared as their texts.
      def.text += def.tag == SettingValue::Tag::Path ? "/elsewhere" : "-other";
      set_current_value(slot, def);
      expected.emplace_back(tr_lookup(UiLanguage::English, fmt::format("entry.{}.label", slot.entry->key), slot.entry->label));
      other_kind = true;
    }
  }
  // Guards against a table with too few developer switches, with which the comparison below would
  // prove little.
  ASSERT_EQ(changed, 2);
  EXPECT_EQ(setting_label_list(rig.s->store.slots, UiLanguage::English), expected);
}

TEST(Notices, ProgressAndFailureTexts) {
  // Halves round to the even number: 0.125 gives 12.5 and so 12, 0.375 gives 37.5 and so 38. Both
  // fractions are exact in binary, so they are true ties; 0.426 gives 42.6 and rounds to 43.
  EXPECT_EQ(update_progress_text(0.125f), "12%");
  EXPECT_EQ(update_progress_text(0.375f), "38%");
  EXPECT_EQ(update_progress_text(0.426f), "43%");
  EXPECT_EQ(update_progress_text(std::nullopt), "");
  UpdateProgress p;
  p.stage = UpdateProgress::Stage::Failed;
  p.error = {SelfUpdateError::Kind::Network, "3 of 9 bytes"};
  EXPECT_EQ(update_failure_line(UiLanguage::English, p), "Download failed: 3 of 9 bytes");
  // The error from the failure above is still in p, yet the cancelled text does not mention it:
  // the stage decides, not a leftover error.
  p.stage = UpdateProgress::Stage::UserCancelled;
  EXPECT_EQ(update_failure_line(UiLanguage::English, p), "The update was cancelled.");
  // A stage that is still under way has no failure line at all, which is different from an empty
  // one.
  p.stage = UpdateProgress::Stage::Verifying;
  EXPECT_FALSE(update_failure_line(UiLanguage::English, p));
}

TEST(Notices, UpdateCardButtonsAndOpening) {
  NoticesRig rig;
  // The check's outcome is filled in by hand, so the card appears without any request being made.
  rig.s->update.state = UpdateCheckState::Started;
  rig.s->update.result = std::make_shared<UpdateResultSlot>();
  // The notes address is plain http and the download address is https. The first is refused and
  // logged, the second is opened.
  ReleaseInfo release{"0.1.7", "http://plain.example/", "https://d.example/x", std::string("x-windows-nsis.exe"),
                      std::string("https://d.example/sums")};
  rig.s->update.result->release = release;
  rig.pass();
  EXPECT_TRUE(rig.has_target("update_notes"));
  EXPECT_TRUE(rig.has_target("update_download"));
  EXPECT_FALSE(rig.has_target("update_install"));  // not a copy the installer put in place
  // Must exist before the press, since it can only hold what is logged while it lives.
  yvex_testkit::LogCapture log("warn");
  rig.press("update_notes");
  EXPECT_TRUE(rig.opener.opened.empty());
  EXPECT_TRUE(log.contains("http://plain.example/"));
  rig.press("update_download");
  // Exactly one entry: the notes address pressed earlier is still not among them.
  EXPECT_EQ(rig.opener.opened, std::vector<std::string>{"https://d.example/x"});

  // A job that was cancelled shows the three buttons and the line below.
  rig.s->update.installed_by_installer = true;
  // The job is made by hand from a progress record and a cancel flag. The test keeps its own
  // pointer to the record, so writing a stage there changes what the next frame shows; no worker
  // thread runs here.
  auto record = std::make_shared<UpdateProgressRecord>();
  record->progress.stage = UpdateProgress::Stage::UserCancelled;
  rig.s->self_update = std::pair(record, std::make_shared<std::atomic<bool>>(false));
  rig.pass();
  EXPECT_TRUE(rig.has_target("update_install"));
  EXPECT_TRUE(rig.has_target("update_notes"));

  // Downloading shows Cancel, which sets the flag.
  record->progress = UpdateProgress{};
  rig.pass();
  EXPECT_TRUE(rig.has_target("update_cancel"));
  rig.press("update_cancel");
  // Only the request is checked. With no worker behind the flag, the stage would not move to
  // cancelled.
  EXPECT_TRUE(rig.s->self_update->second->load());
}

TEST(Notices, UpdateRunsAJobAndInstallingEndsTheProgram) {
  yvex_testkit::HttpsServer server;
  yvex_testkit::TempDir tmp{"notices-job"};
  // Stands in for the installer: a script that can really be started and ends at once with status
  // 0.
  const std::string script = "#!/bin/sh\nexit 0\n";
  yvex_testkit::HttpsRoute file;
  file.body = script;
  server.route("/x.exe", file);
  yvex_testkit::HttpsRoute sums;
  // A checksum list line is the hex digest, two spaces and the file name. The name has to be the
  // release's asset name, "yvex-windows-nsis.exe", not the "x.exe" of the address.
  sums.body = to_hex(sha256(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()))) +
              "  yvex-windows-nsis.exe\n";
  server.route("/sums", sums);

  NoticesRig rig;
  // Sends the job's temporary files to a folder this test owns and removes.
  rig.s->env = yvex_testkit::fake_env({{"TMPDIR", tmp.path().string()}});
  // The server's certificate comes from its own authority, which the system does not know; without
  // this the download would fail at the TLS handshake.
  rig.s->update_agent.ca_pem = server.ca_pem();
  rig.s->update.state = UpdateCheckState::Started;
  rig.s->update.installed_by_installer = true;
  rig.s->update.result = std::make_shared<UpdateResultSlot>();
  rig.s->update.result->release =
      ReleaseInfo{"0.1.7", "https://p.example/", server.url("/x.exe"), std::string("yvex-windows-nsis.exe"), server.url("/sums")};
  rig.pass();
  rig.press("update_install");
  ASSERT_TRUE(rig.s->self_update);
  // While another tab shows, nothing ends; the first frame of the settings tab again does.
  rig.s->tab = LauncherTab::Statistics;
  // The worker moves through its stages on its own thread, with no frame needed. The wait is at
  // most 500 times 10 ms, 5 seconds, and the assertion after it tells success from a timeout.
  for (int i = 0; i < 500 && read_update_progress(rig.s->self_update->first).stage != UpdateProgress::Stage::Installing; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(read_update_progress(rig.s->self_update->first).stage, UpdateProgress::Stage::Installing);
  auto other = rig.pass();
  // Other actions would be allowed here; only Quit must wait until the settings tab is drawn
  // again.
  EXPECT_FALSE(other && other->kind == AppAction::Kind::Quit);
  rig.s->tab = LauncherTab::Settings;
  auto shown = rig.pass();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->kind, AppAction::Kind::Quit);
}

// The child's part of the test below, whose search path it is handed: the environment is
// changed only in a process of one thread, where no other thread can be reading it.
[[noreturn]] void open_with_the_path(const std::vector<std::string>& notes) {
  // The notes are, in order, the search path with the fake opener, the file it records to, and a
  // path with no opener. Each failure has its own exit status: 2 for wrong notes, 3 for a wrong
  // record, 4 for a missing log line.
  if (notes.size() != 3) std::exit(2);
  const fs::path record = notes[1];
  ::setenv("PATH", notes[0].c_str(), 1);
  yvex_testkit::LogCapture log("warn");
  // The space matters: had the address gone through a shell unquoted, the opener would have
  // counted two arguments.
  open_network_address(system_opener(), "https://p.example/a b");
  // The opener runs on by itself; its record comes when it is done (the limit only ends a failure).
  for (int i = 0; i < 6000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The script writes its argument count, a colon and its first argument, so "1:" proves that the
  // address came as one piece.
  if (yvex_testkit::read_text(record) != "1:https://p.example/a b\n") std::exit(3);
  // No opener on the path: the start fails and is logged at once.
  ::setenv("PATH", notes[2].c_str(), 1);
  open_with_system(system_opener(), "/some/folder");
  std::exit(log.contains("/some/folder: ") ? 0 : 4);
}

TEST(Notices, SystemOpenerStartsXdgOpenWithTheOneArgument) {
  // In the child this same test starts again and turns off here; the call ends the process, so the
  // code below runs only in the parent.
  if (const auto notes = yvex_testkit::child_notes()) open_with_the_path(*notes);
  yvex_testkit::TempDir dir{"notices-opener"};
  const fs::path record = dir.path() / "args";
  {
    // The inner block closes the stream before the child runs the script. Until then its text may
    // be unwritten, and Linux refuses to execute a file that is open for writing.
    std::ofstream script(dir.path() / "xdg-open");
    // The record is written under another name and then renamed. A rename within one folder is
    // atomic, so the child, which waits for the file to exist, cannot read half of it.
    script << "#!/bin/sh\necho \"$#:$1\" > '" << record.string() << ".part'\nmv '" << record.string() << ".part' '"
           << record.string() << "'\n";
  }
  fs::permissions(dir.path() / "xdg-open", fs::perms::owner_all);
  // getenv may return null, which a std::string cannot be built from. The old path is kept behind
  // the test's folder because the script itself needs mv; the folder in front makes its xdg-open
  // the one found.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto end = yvex_testkit::run_this_test_in_child(
      {dir.path().string() + ":" + old_path, record.string(), (dir.path() / "none").string()});
  EXPECT_TRUE(yvex_testkit::child_exited_with(end, 0));
  EXPECT_EQ(yvex_testkit::read_text(record), "1:https://p.example/a b\n");
}

}  // namespace

namespace {

// A notice's lines as texts: each item as it reads, a button as "[key]", items joined by " | ".
std::vector<std::string> notices_lines(const NoticeBlock& block) {
  std::vector<std::string> out;
  for (const auto& line : block.lines) {
    std::string joined;
    for (const auto& item : line) {
      if (!joined.empty()) joined += " | ";
      joined += item.kind == NoticeItem::Kind::Button ? "[" + std::string(item.key) + "]" : item.text;
    }
    out.push_back(joined);
  }
  return out;
}

UpdateProgress notices_stage(UpdateProgress::Stage stage, std::optional<float> fraction = std::nullopt,
                             SelfUpdateError error = {}) {
  UpdateProgress p;
  p.stage = stage;
  p.fraction = fraction;
  p.error = std::move(error);
  return p;
}

// targets and target_areas run in parallel, the same index meaning the same control. The loop
// stops at the shorter list, and a key that is not on screen gives nullopt.
std::optional<TargetArea> notices_target_area(const LauncherState& s, std::string_view key) {
  for (std::size_t i = 0; i < s.targets.size() && i < s.target_areas.size(); ++i) {
    if (s.targets[i] == FocusTarget{FocusTarget::Kind::Action, key, 0}) return s.target_areas[i];
  }
  return std::nullopt;
}

// A launcher with the installer flag set and a newer release whose installer the loopback
// server stops sending after its first KiB.
struct NoticesStalledUpdate {
  // The order of these members matters: the rig is destroyed first, while the server and the
  // temporary folder that its job uses are still there.
  yvex_testkit::HttpsServer server;
  yvex_testkit::TempDir tmp{"notices-stall"};
  NoticesRig rig;

  NoticesStalledUpdate() {
    yvex_testkit::HttpsRoute file;
    // 4096 bytes are announced and 1024 sent, so the job knows the total, can report a fraction,
    // and then waits.
    file.body = std::string(4096, 'x');
    file.stall_after_bytes = 1024;
    server.route("/x.exe", file);
    yvex_testkit::HttpsRoute sums;
    sums.body = std::string(64, '0') + "  yvex-windows-nsis.exe\n";
    server.route("/sums", sums);
    rig.s->env = yvex_testkit::fake_env({{"TMPDIR", tmp.path().string()}});
    rig.s->update_agent.ca_pem = server.ca_pem();
    rig.s->update.state = UpdateCheckState::Started;
    rig.s->update.installed_by_installer = true;
    rig.s->update.result = std::make_shared<UpdateResultSlot>();
    rig.s->update.result->release = ReleaseInfo{"0.1.7", "https://p.example/", server.url("/x.exe"),
                                                std::string("yvex-windows-nsis.exe"), server.url("/sums")};
  }
  // Reads through self_update, so it may be called only once a press has started the job.
  UpdateProgress stage() const { return read_update_progress(rig.s->self_update->first); }
  // Update clicked; whether the job got inside the stalled body (it has a fraction there).
  bool reach_stall() {
    rig.pass();
    rig.press("update_install");
    if (!rig.s->self_update) return false;
    // Waits at most 10 seconds for the first fraction. If the job failed without one, the wait
    // runs out and the check of the stage below returns false.
    for (int i = 0; i < 1000 && !stage().fraction; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return stage().stage == UpdateProgress::Stage::Downloading && stage().fraction.has_value();
  }
};

}  // namespace

TEST(Notices, WhatTheCardShowsByStage) {
  using Stage = UpdateProgress::Stage;
  const ReleaseInfo release{"0.1.7", "https://p.example/", "https://p.example/", std::string("yvex-windows-nsis.exe"),
                            std::string("https://p.example/sums")};
  const std::string heading = "Version 0.1.7 is available";
  struct Case {
    std::optional<UpdateProgress> stage;
    bool installed;
    std::vector<std::string> lines;
  };
  // No stage means that no job was started. Cancel is offered only while downloading; checking and
  // installing show no button. After a cancel or a failure the buttons return with a second line
  // giving the reason. With no fraction the percentage is empty, which leaves two spaces before
  // the separator.
  const Case cases[] = {
      {std::nullopt, false, {heading + " | [update_notes] | [update_download]"}},
      {std::nullopt, true, {heading + " | [update_notes] | [update_install] | [update_download]"}},
      {notices_stage(Stage::Downloading, 0.125f), true, {heading + " | Downloading version 0.1.7… 12% | [update_cancel]"}},
      {notices_stage(Stage::Downloading, 0.375f), true, {heading + " | Downloading version 0.1.7… 38% | [update_cancel]"}},
      {notices_stage(Stage::Downloading), true, {heading + " | Downloading version 0.1.7…  | [update_cancel]"}},
      {notices_stage(Stage::Verifying), true, {heading + " | Checking the download…"}},
      {notices_stage(Stage::Installing), true,
       {heading + " | Installing… the launcher closes now and the game starts again when the update is in."}},
      {notices_stage(Stage::UserCancelled), true,
       {heading + " | [update_notes] | [update_install] | [update_download]", "The update was cancelled."}},
      {notices_stage(Stage::Failed, std::nullopt, {SelfUpdateError::Kind::Hash, ""}), false,
       {heading + " | [update_notes] | [update_download]",
        "The download does not match its SHA-256 checksum and was deleted."}},
      {notices_stage(Stage::Failed, std::nullopt, {SelfUpdateError::Kind::Install, "no such file"}), true,
       {heading + " | [update_notes] | [update_install] | [update_download]", "The installer could not start: no such file"}},
  };
  for (const Case& c : cases) {
    const NoticeBlock card = update_card_block(UiLanguage::English, release, c.stage, c.installed);
    EXPECT_TRUE(card.framed);
    EXPECT_EQ(notices_lines(card), c.lines) << (c.stage ? static_cast<int>(c.stage->stage) : -1);
  }
  // Without the installer asset and the checksum list, the flag alone offers no Update.
  ReleaseInfo bare = release;
  // The asset name is still there; losing the checksum list alone is enough to take Update away.
  bare.sums_url.reset();
  EXPECT_EQ(notices_lines(update_card_block(UiLanguage::English, bare, std::nullopt, true)),
            std::vector<std::string>{heading + " | [update_notes] | [update_download]"});
}

// The files start-up could not use: a line each in the screen's language, the setting by its
// label, the file with the home folder as "~", the fault and the default taken.
TEST(Notices, EachFileStartUpCouldNotUseHasItsLine) {
  const auto env = yvex_testkit::fake_env({{"HOME", "/home/u"}});
  // Only a path under HOME is shortened: /srv/gm.sf2 and the relative bad.ttf appear as they are.
  // The details "Permission denied" and "not a font" do not reach the notice's text.
  const std::vector<SettingFileFault> faults{
      {"font", ValueSource::CommandLine, "/home/u/fonts/none.ttf", FileFault::Missing, {}},
      {"soundfont", ValueSource::PortCfg, "/srv/gm.sf2", FileFault::Unreadable, "Permission denied"},
      {"font", ValueSource::Env, "bad.ttf", FileFault::Malformed, "not a font"}};
  const auto english = setting_files_block(UiLanguage::English, faults, env);
  EXPECT_EQ(english.kind, NoticeBlock::Kind::FileNote);
  EXPECT_EQ(notices_lines(english), (std::vector<std::string>{
                                        "Dialogue font: ~/fonts/none.ttf was not found; the default is used.",
                                        "SoundFont: /srv/gm.sf2 cannot be read; the default is used.",
                                        "Dialogue font: bad.ttf is not a file of the right kind; the default is used.",
                                    }));
  EXPECT_EQ(notices_lines(setting_files_block(UiLanguage::Japanese, faults, env)).front(),
            "会話のフォント：~/fonts/none.ttf が見つかりません。初期設定を使います。");
}

TEST(Notices, ColumnOrderAndTheDeveloperToggle) {
  NoticesRig rig(kNoticesPanic);
  rig.s->update.state = UpdateCheckState::Started;
  rig.s->update.result = std::make_shared<UpdateResultSlot>();
  // With neither an asset nor a checksum list the card has just two buttons, the ones whose places
  // are compared below.
  rig.s->update.result->release =
      ReleaseInfo{"0.1.7", "https://p.example/", "https://p.example/", std::nullopt, std::nullopt};
  bool developer = false, cheat = false;
  for (SettingSlot& slot : rig.s->store.slots) {
    SettingValue v = parse_value_of_kind(slot.entry->kind.tag, slot.entry->default_text);
    if (v.tag != SettingValue::Tag::Bool) continue;
    const bool cheats_page = slot.entry->flags.page == static_cast<std::uint8_t>(SettingsPage::Cheats);
    // Flips the first developer switch outside the cheats page and the first switch on it. A
    // developer switch on the cheats page counts as a cheat, so that each of the two notes has a
    // cause of its own.
    if ((slot.entry->flags.developer && !cheats_page && !developer) || (cheats_page && !cheat)) {
      (cheats_page ? cheat : developer) = true;
      v.on = !v.on;
      set_current_value(slot, v);
    }
  }
  ASSERT_TRUE(developer && cheat);
  rig.s->store.game_dir_found = true;
  rig.s->file_faults = {{"font", ValueSource::CommandLine, "none.ttf", FileFault::Missing, {}}};
  using K = NoticeBlock::Kind;
  // Builds the column anew from the state at each call, so the second call sees the toggle changed
  // in between.
  const auto kinds = [&] {
    std::vector<K> out;
    for (const auto& b : notice_column(*rig.s, UiLanguage::English, read_update_result(rig.s->update.result), std::nullopt))
      out.push_back(b.kind);
    return out;
  };
  EXPECT_EQ(kinds(),
            (std::vector<K>{K::UpdateCard, K::LastError, K::FileNote, K::DeveloperNote, K::CheatsNote, K::ShippedNote}));
  // Once developer settings are shown, only their note goes; the other blocks keep their order.
  rig.s->store.show_developer = true;
  EXPECT_EQ(kinds(), (std::vector<K>{K::UpdateCard, K::LastError, K::FileNote, K::CheatsNote, K::ShippedNote}));

  // Drawn: the card above the report, each one's buttons side by side on one line.
  rig.pass();
  const auto notes_at = notices_target_area(*rig.s, "update_notes"), download_at = notices_target_area(*rig.s, "update_download"),
             copy_at = notices_target_area(*rig.s, "copy_report"), open_at = notices_target_area(*rig.s, "open_folder"),
             dismiss_at = notices_target_area(*rig.s, "dismiss");
  // Stops the test before the optionals are dereferenced if a button was not drawn.
  ASSERT_TRUE(notes_at && download_at && copy_at && open_at && dismiss_at);
  const TargetArea notes = *notes_at, download = *download_at, copy = *copy_at, open = *open_at, dismiss = *dismiss_at;
  // Equal tops mean one line, and a right edge left of the next left edge means no overlap. The
  // report's buttons must start at or below the bottom of the card's.
  EXPECT_EQ(notes.y0, download.y0);
  EXPECT_LT(notes.x1, download.x0);
  EXPECT_GE(copy.y0, notes.y1);
  EXPECT_EQ(copy.y0, open.y0);
  EXPECT_EQ(open.y0, dismiss.y0);
  EXPECT_LT(copy.x1, open.x0);
  EXPECT_LT(open.x1, dismiss.x0);
}

TEST(Notices, CancelOfAStalledDownloadBringsTheButtonsBack) {
  NoticesStalledUpdate job;
  ASSERT_TRUE(job.reach_stall());
  NoticesRig& rig = job.rig;
  const auto stage = [&] { return job.stage(); };
  rig.pass();
  ASSERT_TRUE(rig.has_target("update_cancel"));
  EXPECT_FALSE(rig.has_target("update_notes"));
  rig.press("update_cancel");
  // The press only sets the flag; the worker has to notice it in the middle of the stalled read
  // and then record the stage, so the test waits up to 10 seconds.
  for (int i = 0; i < 1000 && stage().stage != UpdateProgress::Stage::UserCancelled; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(stage().stage, UpdateProgress::Stage::UserCancelled);
  rig.pass();
  for (const char* key : {"update_notes", "update_install", "update_download"}) EXPECT_TRUE(rig.has_target(key)) << key;
  const auto column = notice_column(*rig.s, UiLanguage::English, read_update_result(rig.s->update.result), stage());
  ASSERT_FALSE(column.empty());
  EXPECT_EQ(notices_lines(column.front()).back(), "The update was cancelled.");
  // The job got its TMPDIR from this folder, so a partial download left behind would show up here.
  EXPECT_TRUE(fs::is_empty(job.tmp.path()));  // the job's private folder went with it
}

namespace {

// The child's part of the test below: the program, its self-update stalled, ends. The download
// has no stall limit of its own here, and the server's stall outlasts the test's guard, so only
// the exit's cancel can end the download and let the process go.
[[noreturn]] void end_while_stalled() {
  yvex_testkit::skip_leak_check_at_exit();
  NoticesStalledUpdate job;
  job.rig.s->update_agent.low_speed_window = std::chrono::seconds(0);
  yvex_testkit::child_step("reaching the stall");
  if (!job.reach_stall()) std::exit(3);
  // As the program ends: the launcher's state goes with its loop, then the process.
  yvex_testkit::child_step("closing the launcher and stopping the workers");
  // The state goes before the workers are stopped, the order a real exit follows. The job must not
  // rely on the launcher still being there.
  job.rig.s.reset();
  stop_workers_before_exit();
  // Checked before the clean-up below, which would hide a partial file; status 4 tells this
  // failure from a stall that was never reached, 3.
  if (!fs::is_empty(job.tmp.path())) std::exit(4);
  // std::exit runs no destructor of this frame: the folders go here.
  std::error_code ec;
  // The error_code form does not throw, so a folder that cannot be removed does not change the
  // exit status.
  fs::remove_all(job.tmp.path(), ec);
  fs::remove_all(job.rig.dir.path(), ec);
  yvex_testkit::child_step("exiting");
  std::exit(0);
}

}  // namespace

// The program's end while its self-update waits on a server that sends nothing more: the
// launcher goes, the exit cancels the download (its partial file removed) and the process ends,
// with status 0; a child still waiting at the guard says where it is.
TEST(NoticesProgram, EndingWhileASelfUpdateStallsExitsAtOnce) {
  // The child is started with an empty list of notes, so the test is whether there are notes at
  // all, not what they hold.
  if (yvex_testkit::child_notes()) end_while_stalled();
  EXPECT_TRUE(yvex_testkit::child_exited_with(yvex_testkit::run_this_test_in_child({}), 0));
}
