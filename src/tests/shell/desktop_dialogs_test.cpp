#include <gtest/gtest.h>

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

TEST(DesktopDialogs, ArgumentsAreSeparateWordsNeverAShellLine) {
  FileDialog d{"Pick; rm -rf $HOME", {{"Replays", {"rpy"}}}, std::filesystem::path("/tmp/a b"), "x.rpy"};
  const auto a = zenity_arguments(d, false);
  EXPECT_EQ(a, (std::vector<std::string>{"zenity", "--file-selection", "--title=Pick; rm -rf $HOME",
                                         "--filename=/tmp/a b/x.rpy", "--file-filter=Replays | *.rpy"}));
  EXPECT_EQ(zenity_arguments(FileDialog{"t", {}, std::nullopt, {}}, true).back(), "--directory");
}

TEST(DesktopDialogs, ProgramOutputIsCappedAndFailuresAreNothing) {
  EXPECT_EQ(run_for_output({"printf", "%s", "/x\n"}, 100), "/x\n");
  EXPECT_EQ(run_for_output({"printf", "%s", "0123456789"}, 4), "0123");
  EXPECT_FALSE(run_for_output({"false"}, 100));
  EXPECT_FALSE(run_for_output({"no-such-program-for-yvex"}, 100));
}

}  // namespace
