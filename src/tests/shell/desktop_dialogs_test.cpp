#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>

#include "yvex_app/shell/desktop_dialogs.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;

namespace {

TEST(DesktopDialogs, OnePathPerAnswerOrNothing) {
  yvex_testkit::LogCapture log("warn");
  EXPECT_EQ(dialog_answer("/games/vesper\n"), std::filesystem::path("/games/vesper"));
  EXPECT_EQ(dialog_answer("/games/vesper"), std::filesystem::path("/games/vesper"));
  EXPECT_FALSE(dialog_answer(""));
  EXPECT_FALSE(dialog_answer("\n"));
  EXPECT_FALSE(dialog_answer("/a\n/b\n"));
  EXPECT_FALSE(dialog_answer("relative/dir\n"));
}

// Several files: zenity gives one path a line; a line that is not an absolute path (a name with
// a line break in it came apart) refuses the whole answer.
TEST(DesktopDialogs, SeveralFilesAreOneAbsolutePathALine) {
  yvex_testkit::LogCapture log("warn");
  using Paths = std::vector<std::filesystem::path>;
  EXPECT_EQ(dialog_answers("/a/x.rpy\n/b/y z.rpy\n"), (Paths{"/a/x.rpy", "/b/y z.rpy"}));
  EXPECT_EQ(dialog_answers("/a/x.rpy"), (Paths{"/a/x.rpy"}));
  EXPECT_EQ(dialog_answers(""), Paths{});
  EXPECT_EQ(dialog_answers("/a/x\nrpy\n"), Paths{});
  EXPECT_EQ(dialog_answers("/a/x.rpy\n\n/b\n"), Paths{});
  FileDialog d{"Import replays…", {{"rpy", {"rpy", "RPY"}}}, std::nullopt, {}};
  EXPECT_EQ(zenity_arguments(d, DialogKind::OpenMany),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Import replays…", "--multiple",
                                      "--separator=\n", "--file-filter=rpy | *.rpy *.RPY"}));
}

TEST(DesktopDialogs, ArgumentsAreSeparateWordsNeverAShellLine) {
  FileDialog d{"Pick; rm -rf $HOME", {{"Replays", {"rpy"}}}, std::filesystem::path("/tmp/a b"), "x.rpy"};
  const auto a = zenity_arguments(d, DialogKind::Open);
  EXPECT_EQ(a, (std::vector<std::string>{"zenity", "--file-selection", "--title=Pick; rm -rf $HOME",
                                         "--filename=/tmp/a b/x.rpy", "--file-filter=Replays | *.rpy"}));
  EXPECT_EQ(zenity_arguments(FileDialog{"t", {}, std::nullopt, {}}, DialogKind::Folder).back(), "--directory");
}

// The save dialog proposes its file name and asks before it lets an existing file be chosen.
TEST(DesktopDialogs, SaveDialogProposesTheNameAndConfirmsAnOverwrite) {
  FileDialog d{"Export saves…", {{"zip", {"zip"}}}, std::nullopt, "yvex-saves-2024-03-09.zip"};
  EXPECT_EQ(zenity_arguments(d, DialogKind::Save),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Export saves…", "--save",
                                      "--confirm-overwrite", "--filename=yvex-saves-2024-03-09.zip",
                                      "--file-filter=zip | *.zip"}));
}

TEST(DesktopDialogs, ProgramOutputIsCappedAndFailuresAreNothing) {
  EXPECT_EQ(run_for_output({"printf", "%s", "/x\n"}, 100), "/x\n");
  EXPECT_EQ(run_for_output({"printf", "%s", "0123456789"}, 4), "0123");
  EXPECT_FALSE(run_for_output({"false"}, 100));
  EXPECT_FALSE(run_for_output({"no-such-program-for-yvex"}, 100));
}

std::atomic<int> terms_seen{0};

// A SIGTERM while a dialog is up ends the dialog at once and then reaches the program's own
// handler (the event loop's quit), instead of waiting behind the dialog.
TEST(DesktopDialogs, ASignalWhileADialogIsUpEndsItAndReachesTheProgram) {
  struct sigaction mine {}, before {};
  mine.sa_handler = [](int) { terms_seen.fetch_add(1); };
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &mine, &before), 0);
  // The dialog stands in as a program that sends the signal to us and then waits for ever.
  const ChildRun run = run_child({"sh", "-c", "kill -TERM $PPID; exec sleep 1000"}, 100);
  ::sigaction(SIGTERM, &before, nullptr);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.stopped);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM);
  EXPECT_EQ(terms_seen.load(), 1);
}

}  // namespace
